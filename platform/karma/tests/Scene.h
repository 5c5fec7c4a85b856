// A small physics scene for the tests: a world, a framework with the primitive
// types, an axis-sorting space, a bridge with friction, stepped the way the studio
// steps it (pairs, contacts, integration).
#pragma once

#include "karma/Karma.h"

#include <cmath>

namespace karma_test {

inline constexpr float kPi = 3.14159265f;

struct Scene {
  MdtWorldID world = MdtWorldCreate(50, 50, 1, 1);
  McdFrameworkID fw = McdInit(20, 50, 0, 1);
  McdSpaceID space = nullptr;
  MstBridgeID bridge = nullptr;

  explicit Scene(float gz = -9.81f) {
    McdPrimitivesRegisterTypes(fw);
    McdPrimitivesRegisterInteractions(fw);
    space = McdSpaceAxisSortCreate(fw, 7, 50, 100);
    bridge = MstBridgeCreate(fw, 1);
    MstSetWorldHandlers(world);
    MdtContactParamsID p = MstBridgeGetContactParams(bridge, 0, 0);
    MdtContactParamsSetType(p, MdtContactTypeFriction2D);
    MdtContactParamsSetFrictionModel(p, MdtFrictionModelNormalForce);
    MdtContactParamsSetFriction(p, 0.5f);
    MdtWorldSetGravity(world, 0, 0, gz);
  }
  ~Scene() {
    MstBridgeDestroy(bridge);
    MdtWorldDestroy(world);
    McdSpaceDestroy(space);
    McdFrameworkDestroyAllModelsAndGeometries(fw);
    McdTerm(fw);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  void Step(float dt = 1.0f / 60) {
    McdSpaceUpdate(space);
    MstBridgeUpdateContacts(bridge, space, world);
    MdtWorldStep(world, dt);
  }

  // An enabled body at p with a model of g, in the space.
  MdtBodyID Body(McdGeometryID g, float x, float y, float z, float mass = 1) {
    MdtBodyID b = MdtBodyCreate(world);
    MdtBodyEnable(b);
    MdtBodySetPosition(b, x, y, z);
    MdtBodySetMass(b, mass);
    if (g) {
      McdModelID m = McdModelCreate(g);
      McdModelSetBody(m, b);
      McdSpaceInsertModel(space, m);
    }
    return b;
  }

  // A frozen plane model placed by the matrix (kept by the caller).
  McdModelID Plane(const float (*matrix)[4]) {
    McdModelID m = McdModelCreate(McdPlaneCreate(fw));
    McdModelSetTransformPtr(m, matrix);
    McdSpaceInsertModel(space, m);
    McdSpaceFreezeModel(m);
    return m;
  }
};

inline float Z(MdtBodyID b) {
  float p[3];
  MdtBodyGetPosition(b, p);
  return p[2];
}

}  // namespace karma_test
