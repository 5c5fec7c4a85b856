// A 15-body ragdoll (capsules, boxes, spheres; hinge, ball, universal and cone
// joints) dropped on a plane and stepped 600 times at 1/60 s: once through the
// physics layer, once written directly against ODE with the same shapes, joints,
// contacts and stepper, and once as a ragdoll description of an entity of 15 nodes
// run by the Karma driver ability (each step: impulses, the shared world's step,
// write-back through the 15 nodes, bone clamp). Reports microseconds per step.
#include "karma/Karma.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "Ent/OrbEntity.h"
#include "Ent/OrbScripts.h"
#include "Ent/tests/EntDoubles.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Physics/KarmaDriver.h"
#include "Physics/KarmaEnvironment.h"
#include "Physics/KarmaState.h"
#include "Physics/OrbRagdoll.h"

namespace TRV {

// The object the benchmark's entity is built from: it only carries the attribute
// that names the ragdoll.
class RRagdollBenchHolder : public ROrbObject {
  TRV_DECLARE_CLASS(RRagdollBenchHolder, ROrbObjectClass)
};
TRV_IMPLEMENT_CLASS_RECORD(RRagdollBenchHolder, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RRagdollBenchHolder)
void RRagdollBenchHolder::StaticClassInit() { sClass->OrbObjClassSetTypeName("RagdollBenchHolder"); }

}  // namespace TRV

namespace {

enum Shape { kSphere, kBox, kCapsule };
enum Joint { kNone, kBall, kHinge, kUniversal, kCone };

struct Part {
  Shape shape;
  float a, b, c;  // sphere: radius; box: edges; capsule: radius, straight length
  float x, y, z;  // centre; capsules lie along their third axis (world z here)
  int parent;
  Joint joint;
  float jx, jy, jz;  // joint position
};

// Standing along z, feet 0.5 above the plane.
const Part kParts[] = {
    {kBox, 0.35f, 0.2f, 0.2f, 0, 0, 1.5f, -1, kNone, 0, 0, 0},                 // 0 pelvis
    {kBox, 0.4f, 0.25f, 0.5f, 0, 0, 1.9f, 0, kUniversal, 0, 0, 1.62f},        // 1 chest
    {kSphere, 0.12f, 0, 0, 0, 0, 2.32f, 1, kBall, 0, 0, 2.18f},              // 2 head
    {kCapsule, 0.05f, 0.2f, 0, -0.28f, 0, 1.95f, 1, kCone, -0.28f, 0, 2.1f},  // 3 upper arm L
    {kCapsule, 0.05f, 0.2f, 0, 0.28f, 0, 1.95f, 1, kCone, 0.28f, 0, 2.1f},    // 4 upper arm R
    {kCapsule, 0.04f, 0.2f, 0, -0.28f, 0, 1.63f, 3, kHinge, -0.28f, 0, 1.8f}, // 5 forearm L
    {kCapsule, 0.04f, 0.2f, 0, 0.28f, 0, 1.63f, 4, kHinge, 0.28f, 0, 1.8f},   // 6 forearm R
    {kSphere, 0.05f, 0, 0, -0.28f, 0, 1.42f, 5, kBall, -0.28f, 0, 1.47f},    // 7 hand L
    {kSphere, 0.05f, 0, 0, 0.28f, 0, 1.42f, 6, kBall, 0.28f, 0, 1.47f},      // 8 hand R
    {kCapsule, 0.07f, 0.3f, 0, -0.1f, 0, 1.15f, 0, kCone, -0.1f, 0, 1.38f},   // 9 thigh L
    {kCapsule, 0.07f, 0.3f, 0, 0.1f, 0, 1.15f, 0, kCone, 0.1f, 0, 1.38f},     // 10 thigh R
    {kCapsule, 0.05f, 0.3f, 0, -0.1f, 0, 0.72f, 9, kHinge, -0.1f, 0, 0.92f},  // 11 shin L
    {kCapsule, 0.05f, 0.3f, 0, 0.1f, 0, 0.72f, 10, kHinge, 0.1f, 0, 0.92f},   // 12 shin R
    {kBox, 0.1f, 0.22f, 0.06f, -0.1f, 0.05f, 0.53f, 11, kUniversal, -0.1f, 0, 0.56f},  // 13 foot L
    {kBox, 0.1f, 0.22f, 0.06f, 0.1f, 0.05f, 0.53f, 12, kUniversal, 0.1f, 0, 0.56f},    // 14 foot R
};
constexpr int kSteps = 600;
constexpr float kDt = 1.0f / 60;
constexpr float kDeg = 3.14159265f / 180;

// ---- through the layer ----

struct LayerRagdoll {
  MdtWorldID world = MdtWorldCreate(200, 200, 1, 1);
  McdFrameworkID fw = McdInit(20, 200, 0, 1);
  McdSpaceID space = nullptr;
  MstBridgeID bridge = nullptr;
  float plane[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  std::vector<MdtBodyID> bodies;

  LayerRagdoll() {
    McdPrimitivesRegisterTypes(fw);
    McdPrimitivesRegisterInteractions(fw);
    space = McdSpaceAxisSortCreate(fw, 7, 200, 400);
    bridge = MstBridgeCreate(fw, 1);
    MstSetWorldHandlers(world);
    MdtContactParamsID p = MstBridgeGetContactParams(bridge, 0, 0);
    MdtContactParamsSetType(p, MdtContactTypeFriction2D);
    MdtContactParamsSetFrictionModel(p, MdtFrictionModelNormalForce);
    MdtContactParamsSetFriction(p, 0.5f);
    MdtWorldSetGravity(world, 0, 0, -9.81f);
    McdModelID ground = McdModelCreate(McdPlaneCreate(fw));
    McdModelSetTransformPtr(ground, plane);
    McdSpaceInsertModel(space, ground);
    McdSpaceFreezeModel(ground);
    for (const Part& part : kParts) {
      MdtBodyID b = MdtBodyCreate(world);
      MdtBodyEnable(b);
      MdtBodySetPosition(b, part.x, part.y, part.z);
      MdtBodySetMass(b, 2);
      McdGeometryID g = part.shape == kSphere ? McdSphereCreate(fw, part.a)
                        : part.shape == kBox  ? McdBoxCreate(fw, part.a, part.b, part.c)
                                              : McdSphylCreate(fw, part.a, part.b);
      McdModelID m = McdModelCreate(g);
      McdModelSetBody(m, b);
      McdSpaceInsertModel(space, m);
      bodies.push_back(b);
      if (part.parent < 0) continue;
      MdtConstraintID c = nullptr;
      switch (part.joint) {
        case kBall: c = MdtBSJointCreate(world); break;
        case kUniversal:
          c = MdtUniversalCreate(world);
          MdtConstraintSetAxes(c, 1, 0, 0, 0, 1, 0);
          break;
        case kHinge: {
          c = MdtHingeCreate(world);
          MdtConstraintSetAxis(c, 1, 0, 0);
          MdtLimitID l = MdtHingeGetLimit(c);
          MdtSingleLimitSetStop(MdtLimitGetLowerLimit(l), -120 * kDeg);
          MdtSingleLimitSetStop(MdtLimitGetUpperLimit(l), 0);
          MdtLimitActivateLimits(l, true);
          break;
        }
        case kCone:
          c = MdtConeLimitCreate(world);
          MdtConstraintSetAxis(c, 0, 0, -1);
          MdtConeLimitSetConeHalfAngle(c, 60 * kDeg);
          MdtConeLimitSetDamping(c, 0.1f);
          break;
        case kNone: break;
      }
      MdtConstraintSetBodies(c, bodies[size_t(part.parent)], b);
      MdtConstraintSetPosition(c, part.jx, part.jy, part.jz);
      MdtConstraintEnable(c);
    }
  }
  ~LayerRagdoll() {
    MstBridgeDestroy(bridge);
    MdtWorldDestroy(world);
    McdSpaceDestroy(space);
    McdTerm(fw);
  }
  void Step() {
    McdSpaceUpdate(space);
    MstBridgeUpdateContacts(bridge, space, world);
    MdtWorldStep(world, kDt);
  }
  float PelvisHeight() const {
    float p[3];
    MdtBodyGetPosition(bodies[0], p);
    return p[2];
  }
};

// ---- plain ODE ----

struct PlainRagdoll {
  dWorldID world;
  dSpaceID space;
  dJointGroupID contacts;
  std::vector<dGeomID> geoms;
  std::vector<dBodyID> bodies;

  PlainRagdoll() {
    dInitODE2(0);
    world = dWorldCreate();
    space = dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XYZ);
    contacts = dJointGroupCreate(0);
    dWorldSetGravity(world, 0, 0, -9.81f);
    geoms.push_back(dCreatePlane(space, 0, 0, 1, 0));
    for (const Part& part : kParts) {
      dBodyID b = dBodyCreate(world);
      dBodySetPosition(b, part.x, part.y, part.z);
      dMass m;
      dMassSetSphereTotal(&m, 2, 1);
      dBodySetMass(b, &m);
      dGeomID g = part.shape == kSphere ? dCreateSphere(space, part.a)
                  : part.shape == kBox  ? dCreateBox(space, part.a, part.b, part.c)
                                        : dCreateCapsule(space, part.a, part.b);
      dGeomSetBody(g, b);
      geoms.push_back(g);
      bodies.push_back(b);
      if (part.parent < 0) continue;
      dBodyID parent = bodies[size_t(part.parent)];
      switch (part.joint) {
        case kBall: {
          dJointID j = dJointCreateBall(world, nullptr);
          dJointAttach(j, parent, b);
          dJointSetBallAnchor(j, part.jx, part.jy, part.jz);
          break;
        }
        case kUniversal: {
          dJointID j = dJointCreateUniversal(world, nullptr);
          dJointAttach(j, parent, b);
          dJointSetUniversalAnchor(j, part.jx, part.jy, part.jz);
          dJointSetUniversalAxis1(j, 1, 0, 0);
          dJointSetUniversalAxis2(j, 0, 1, 0);
          break;
        }
        case kHinge: {
          dJointID j = dJointCreateHinge(world, nullptr);
          dJointAttach(j, parent, b);
          dJointSetHingeAnchor(j, part.jx, part.jy, part.jz);
          dJointSetHingeAxis(j, 1, 0, 0);
          dJointSetHingeParam(j, dParamLoStop, -120 * kDeg);
          dJointSetHingeParam(j, dParamHiStop, 0);
          break;
        }
        case kCone: {
          dJointID j = dJointCreateBall(world, nullptr);
          dJointAttach(j, parent, b);
          dJointSetBallAnchor(j, part.jx, part.jy, part.jz);
          dJointID a = dJointCreateAMotor(world, nullptr);
          dJointAttach(a, parent, b);
          dJointSetAMotorMode(a, dAMotorEuler);
          dJointSetAMotorAxis(a, 0, 1, 0, 1, 0);
          dJointSetAMotorAxis(a, 2, 2, 0, 0, -1);
          for (int axis = 0; axis < 3; ++axis) {
            const int g = axis * dParamGroup;
            const dReal stop = axis == 2 ? dInfinity : 60 * kDeg;
            dJointSetAMotorParam(a, dParamLoStop + g, -stop);
            dJointSetAMotorParam(a, dParamHiStop + g, stop);
            dJointSetAMotorParam(a, dParamVel + g, 0);
            dJointSetAMotorParam(a, dParamFMax + g, axis == 2 ? 0.0f : 0.1f);
          }
          break;
        }
        case kNone: break;
      }
    }
  }
  ~PlainRagdoll() {
    dJointGroupDestroy(contacts);
    for (dGeomID g : geoms) dGeomDestroy(g);
    dSpaceDestroy(space);
    dWorldDestroy(world);
    dCloseODE();
  }

  static void Near(void* data, dGeomID o1, dGeomID o2) {
    auto* self = static_cast<PlainRagdoll*>(data);
    dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
    if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact)) return;
    dContactGeom cg[4];
    int n = dCollide(o1, o2, 4, cg, sizeof(dContactGeom));
    for (int i = 0; i < n; ++i) {
      dContact c{};
      c.surface.mode = dContactApprox1 | dContactMu2;
      c.surface.mu = c.surface.mu2 = 0.5;
      c.geom = cg[i];
      dJointAttach(dJointCreateContact(self->world, self->contacts, &c), b1, b2);
    }
  }
  void Step() {
    dJointGroupEmpty(contacts);
    dSpaceCollide(space, this, Near);
    dWorldStep(world, kDt);
  }
  float PelvisHeight() const { return float(dBodyGetPosition(bodies[0])[2]); }
};

// ---- through the driver ----

// The same ragdoll described on an entity: one bone per part at its centre, the
// solids centred on their bones, each joint on the part's own bone. The studio's
// Karma frame puts Karma point (x, y, z) at world (-50 y, 50 z, 50 x).
struct DriverRagdoll {
  static TRV::VVec3 World(float x, float y, float z) { return TRV::VVec3(-50 * y, 50 * z, 50 * x); }
  // A Karma direction as a world direction.
  static TRV::VVec3 WorldDir(float x, float y, float z) { return World(x, y, z); }
  static TRV::VAxes3 Frame(TRV::VVec3 primary, TRV::VVec3 orthogonal) {
    primary.Normalize();
    orthogonal.Normalize();
    return TRV::VAxes3(primary, orthogonal, primary ^ orthogonal);
  }

  DriverRagdoll() {
    using namespace TRV;
    const uint32_t n = uint32_t(std::size(kParts));
    holder = static_cast<RRagdollBenchHolder*>(RRagdollBenchHolder::StaticNew());
    ragdoll = static_cast<ROrbRagdoll*>(ROrbRagdoll::StaticNew());
    ragdoll->OrbObjInitAttributes();
    IOrbAttrTable* attributes = holder->OrbObjGetAttributes();
    attributes->AttrTableSetObject(attributes->AttrTableFindOrAdd("Ragdoll", 0), ragdoll);
    ROrbRagdollData* data = ragdoll->RagdollGetData(false);
    model = new Model;
    entity = static_cast<ROrbEntity*>(ROrbEntity::StaticNew());
    entity->EntitySetModel(model);
    entity->EntitySetBlueprint(holder);

    // Solid axes that give every body the identity orientation in Karma space (the
    // frame is mirrored, so the third row is flipped); cylinders and capsules turn
    // their rows once more at set-up.
    const VAxes3 bodyAxes(VVec3(0, 0, 1), VVec3(-1, 0, 0), VVec3(0, -1, 0));
    const VAxes3 capsuleAxes(VVec3(0, 1, 0), VVec3(0, 0, -1), VVec3(-1, 0, 0));
    for (uint32_t i = 0; i < n; ++i) {
      const Part& part = kParts[i];
      const VVec3 at = World(part.x, part.y, part.z);
      VVec3 local = at;
      if (part.parent >= 0) {
        const Part& up = kParts[part.parent];
        local = at - World(up.x, up.y, up.z);
      }
      const std::string name = "Bone" + std::to_string(i);
      for (int copy = 0; copy < 2; ++copy) {
        auto* node = new ROrbBoneHierarchyNode();
        node->NodeSetName(name.c_str());
        node->NodeSetCoords(VCoords3(VAxes3(), local, VVec3(1, 1, 1)), false);
        if (copy == 0) {
          if (part.parent >= 0) node->TreeSetParent(entity->EntityGetNode(uint32_t(part.parent), false));
          entity->EntitySetNode(i, node);
        } else {
          node->NodeSetIndex(i);
          if (part.parent >= 0) node->TreeSetParent(model->nodes[size_t(part.parent)]);
          model->nodes.push_back(node);
        }
      }

      SOrbRagdollSolid& solid = data->RagdollGetSolids()[data->RagdollGetSolids().AddDefault(1)];
      solid.ParentBone = name.c_str();
      solid.Mass = 2;
      solid.Coords.axes = bodyAxes;
      if (part.shape == kSphere) {
        solid.SolidType = uint32_t(EOrbRagdollSolidType::Sphere);
        solid.Dimensions[0] = part.a * 50;
      } else if (part.shape == kBox) {
        solid.SolidType = uint32_t(EOrbRagdollSolidType::Box);
        solid.Dimensions[0] = part.a * 25;
        solid.Dimensions[1] = part.b * 25;
        solid.Dimensions[2] = part.c * 25;
      } else {
        solid.SolidType = uint32_t(EOrbRagdollSolidType::Capsule);
        solid.Coords.axes = capsuleAxes;
        solid.Dimensions[0] = part.a * 50;
        solid.Dimensions[1] = part.b * 25;
      }
      if (part.parent < 0) continue;

      SOrbRagdollJoint& joint = data->RagdollGetJoints()[data->RagdollGetJoints().AddDefault(1)];
      joint.ParentBone = name.c_str();
      joint.LinkBones.First = ("Bone" + std::to_string(part.parent)).c_str();
      joint.LinkBones.Second = name.c_str();
      joint.Coords.origin = World(part.jx, part.jy, part.jz) - at;
      switch (part.joint) {
        case kBall: joint.JointType = uint32_t(EOrbRagdollJointType::BallSocket); break;
        case kUniversal:
          joint.JointType = uint32_t(EOrbRagdollJointType::Universal);
          joint.Coords.axes = Frame(WorldDir(1, 0, 0), WorldDir(0, 1, 0));
          break;
        case kHinge:
          joint.JointType = uint32_t(EOrbRagdollJointType::Hinge);
          joint.Coords.axes = Frame(WorldDir(1, 0, 0), WorldDir(0, 1, 0));
          joint.Parameters[0] = -120;
          joint.Parameters[1] = 0;
          break;
        case kCone:
          joint.JointType = uint32_t(EOrbRagdollJointType::ConeLimit);
          joint.Coords.axes = Frame(WorldDir(0, 0, -1), WorldDir(1, 0, 0));
          joint.Parameters[0] = 60;
          joint.Parameters[6] = 0.1f;
          break;
        case kNone: break;
      }
    }

    group = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    group->OrbObjInitAttributes();
    ROrbScriptsData::CScript* script = group->OrbScriptsGetData()->ScriptsAppend("Fall");
    script->ScriptSetFrameCount(1e6f);
    script->ScriptSetFrameRate(30);
    script->ScriptEditBegin();
    ROrbScriptsData::SScriptItem* item = script->ScriptAddItem();
    item->ItemSetClass(AKarmaDriver::StaticGetClass());
    // The ground through the world's origin: Karma's plane z = 0.
    item->params.ParamListFindNamed("GroundPlaneOffset")->ParamGetValue(1, true)->ValueSetFloat(0);
    script->ScriptEditEnd();
    entity->EntityAddScriptGroup(group, nullptr);
    process = script->EntScriptSpawnProcess(entity);
    entity->EntitySetProcess(0, process, false);
    process->EntScriptProcessEval();  // set-up
    IEntProperty* property = entity->EntityFindProperty("KarmaState");
    state = property ? ObjCast<RKarmaEntityState>(property->PropertyGetObject()) : nullptr;
  }
  ~DriverRagdoll() {
    delete entity;
    delete model;
    delete group;
    delete ragdoll;
    delete holder;
  }
  void Step() {
    frame += 0.5f;  // 1/60 s at 30 frames a second
    process->EntScriptProcessSetFrame(frame);
    process->EntScriptProcessEval();
  }
  float PelvisHeight() const {
    if (!state) return 1e9f;
    float p[3];
    MdtBodyGetPosition(state->KarmaStateGetNodeBody(0), p);
    return p[2];
  }

  class Model : public enttest::CEntTestModel {
   public:
    ~Model() override {
      for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) delete *it;
    }
    uint32_t OrbModelGetNodeCount() override { return uint32_t(nodes.size()); }
    TRV::REntNode* OrbModelGetNode(uint32_t i) override { return i < nodes.size() ? nodes[i] : nullptr; }
    std::vector<TRV::ROrbBoneHierarchyNode*> nodes;
  };

  TRV::RRagdollBenchHolder* holder;
  TRV::ROrbRagdoll* ragdoll;
  Model* model;
  TRV::ROrbEntity* entity;
  TRV::ROrbScripts* group;
  TRV::IEntScriptProcess* process;
  TRV::RKarmaEntityState* state = nullptr;
  float frame = 0;
};

// Steps one fall of a fresh ragdoll; every version must simulate the same fall: the
// ragdoll ends on the ground.
template <typename Ragdoll>
bool Fall(benchmark::State& state, bool timed) {
  Ragdoll r;
  if (timed) state.ResumeTiming();
  for (int i = 0; i < kSteps; ++i) r.Step();
  if (timed) state.PauseTiming();
  return r.PelvisHeight() < 0.5f;
}

// Each iteration runs one fall of each version, the timed one second: which of the
// two a process ran first (and so the allocator's and caches' state) once decided a
// fifth of the difference, so every timed fall follows one of the other version.
template <typename Timed, typename Other>
void RunRagdoll(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    if (!Fall<Other>(state, false) || !Fall<Timed>(state, true)) state.SkipWithError("the ragdoll did not fall");
    state.ResumeTiming();
  }
  // Shown as a time per step (seconds with an SI prefix).
  state.counters["per_step"] =
      benchmark::Counter(double(state.iterations()) * kSteps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RagdollLayer(benchmark::State& state) { RunRagdoll<LayerRagdoll, PlainRagdoll>(state); }
void BM_RagdollPlainOde(benchmark::State& state) { RunRagdoll<PlainRagdoll, LayerRagdoll>(state); }
void BM_RagdollDriver(benchmark::State& state) { RunRagdoll<DriverRagdoll, PlainRagdoll>(state); }
BENCHMARK(BM_RagdollLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RagdollDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RagdollPlainOde)->Unit(benchmark::kMillisecond);

}  // namespace
