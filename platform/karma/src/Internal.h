// The layer's objects and how they sit on ODE. Private to the layer.
#pragma once

#include "karma/Karma.h"

#include <ode/ode.h>

#include <cfloat>
#include <cstdint>
#include <vector>

// ODE is started with the first world or framework and closed with the last.
namespace karma {
void OdeAcquire();
void OdeRelease();
// Removes the first occurrence of p from v (order kept).
template <typename T>
void EraseOne(std::vector<T*>& v, T* p) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == p) {
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}
// Stiffness at or above this is a hard stop.
constexpr float kHardStiffness = FLT_MAX;
}  // namespace karma

struct MdtWorld {
  dWorldID ode = nullptr;
  dJointGroupID contacts = nullptr;  // the bridge's contacts, emptied at each update
  uint32_t maxBodies = 0, maxConstraints = 0;
  float lengthScale = 1, massScale = 1;
  float gravity[3] = {0, 0, 0};
  bool handlers = false;  // MstSetWorldHandlers: body enable/disable (un)freezes models
  std::vector<MdtBody*> bodies;
  std::vector<MdtConstraint*> constraints;
};

struct MdtBody {
  MdtWorld* world = nullptr;
  dBodyID ode = nullptr;
  float impulse[3] = {0, 0, 0};  // pending, applied at the next step
  std::vector<McdModel*> models;  // models following this body
};

struct MdtSingleLimit {
  float stop = 0;
  float stiffness = karma::kHardStiffness;
  float restitution = 0;
  MdtConstraint* owner = nullptr;
};

struct MdtLimit {
  MdtSingleLimit lower, upper;
  bool active = false;
  MdtConstraint* owner = nullptr;
};

struct MdtConstraint {
  MdtWorld* world = nullptr;
  MdtConstraintType type = MdtConstraintTypeBSJoint;
  MdtBody* body[2] = {nullptr, nullptr};
  float position[3] = {0, 0, 0};
  float primary[3] = {1, 0, 0};
  float orthogonal[3] = {0, 1, 0};
  bool enabled = false;
  dJointID joint = nullptr;  // ball, universal or hinge
  dJointID motor = nullptr;  // cone limit and skeletal: the Euler angular motor
  MdtLimit limit;            // hinge
  // Cone limit and skeletal joint. Cone: swing0 = swing1 = half-angle, no twist.
  float swing0 = 0, swing1 = 0, twist = 0;
  float coneStiffness = karma::kHardStiffness, coneDamping = 0;
  float twistStiffness = karma::kHardStiffness, twistDamping = 0;
  int32_t coneOption = 0, twistOption = 0;
};

struct MdtContactParams {
  MdtContactType type = MdtContactTypeFrictionZero;
  MdtFrictionModel model = MdtFrictionModelBox;
  float friction = 0;
};

struct McdFramework {
  uint32_t typeCapacity = 0, modelCapacity = 0, instanceCapacity = 0;
  float scale = 1;
  bool typesRegistered = false, interactionsRegistered = false;
  std::vector<McdGeometry*> geometries;
  std::vector<McdModel*> models;
  std::vector<McdSpace*> spaces;
};

struct McdGeometry {
  McdFramework* framework = nullptr;
  McdGeometryType type = McdGeometryTypeSphere;
  float size[3] = {0, 0, 0};  // radius / edge lengths / radius, height
  uint32_t users = 0;         // models made of it
};

struct McdModel {
  McdFramework* framework = nullptr;
  McdGeometry* geometry = nullptr;
  dGeomID ode = nullptr;
  MdtBody* body = nullptr;
  const float (*transform)[4] = nullptr;
  uint32_t material = 0;
  void* userData = nullptr;
  McdSpace* space = nullptr;
  bool frozen = false;
};

struct McdSpace {
  McdFramework* framework = nullptr;
  dSpaceID ode = nullptr;
  uint32_t axesMask = 0, objectCapacity = 0, pairCapacity = 0;
  std::vector<McdModel*> models;
  std::vector<std::pair<McdModel*, McdModel*>> pairs;  // found by the last update
};

struct MstBridge {
  McdFramework* framework = nullptr;
  uint32_t materials = 1;
  std::vector<MdtContactParams> params;  // materials x materials, symmetric use
};

// Shared between files.
namespace karma {
// Applies the constraint's settings to ODE (attaching, anchors, axes, limits) when
// it is enabled; called on enable and by every setter.
void ApplyConstraint(MdtConstraint* c);
// Stop softness for the current step length.
void RefreshSoftStops(MdtConstraint* c, float dt);
// Detaches a body's models (they keep their last place) before the body goes.
void DetachModels(MdtBody* b);
// A body was enabled or disabled: with world handlers, its models follow.
void FreezeBodyModels(MdtBody* b, bool frozen);
// Reads a model's place from its transform matrix (no-op while it follows a body).
void ReadTransform(McdModel* m);
// Destroys a constraint's ODE joints and frees it (world bookkeeping by the caller).
void FreeConstraint(MdtConstraint* c);
}  // namespace karma
