// The overlays drawn over each entity of the render window: the skeleton's node
// frames and the solids and joints of the entity's ragdoll.
#include <cmath>

#include "Core/DatString.h"
#include "Orb/AttrTable.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"
#include "Orb/EntNodeFrames.h"
#include "Physics/OrbRagdoll.h"
#include "View/EdRenderWindow.h"
#include "View/RenderLines.h"

namespace TRV {
namespace {

constexpr uint32_t kSolidColours[5] = {0, 0xFF7F00FF, 0xFFFF007F, 0xFF007FFF, 0xFFFF00FF};
constexpr uint32_t kJointColours[6] = {0, 0xFFFFFF00, 0xFF7FFF00, 0xFFFF7F00, 0xFF00FF00, 0xFFFF0000};

// A frame given relative to a bone whose frame in the entity is `bone`, placed
// where the entity stands.
VCoords3 OnBone(const VCoords3& local, const VCoords3& bone, const VCoords3& entity) {
  return (local << bone) << entity;
}

// Cone angles out of a file: a zero or negative limit still draws a visible cone
// and one near 90 degrees would reach far beyond the joint.
float ConeRadius(float degrees) {
  float c = std::fabs(degrees);
  if (c > 85.0f) c = 85.0f;
  if (!(c >= 1.0f)) c = 1.0f;  // NaN too
  return 3.0f * std::tan(VEC_DegToRad(c));
}

// The ragdoll data the entity's "DisplayRagdoll" attribute leads to, or null.
ROrbRagdollData* DisplayedRagdoll(REntEntity* entity) {
  IOrbAttrTable* table = entity->EntityGetAttributes();
  if (!table) return nullptr;
  const char* name = table->AttrTableGetStringNamed("DisplayRagdoll", 0, nullptr);
  if (!name || !*name) return nullptr;
  const CDatString attribute(name);  // the table's text buffer is not ours to keep
  ROrbRagdoll* ragdoll = ObjCast<ROrbRagdoll>(table->AttrTableGetObjectNamed(*attribute, 0, nullptr));
  if (!ragdoll) return nullptr;
  return ObjCast<ROrbRagdollData>(ragdoll->OrbObjGetData(false));
}

// The frame of the body a joint links on `bone`: that of the first solid on the
// same bone, enabled or not, else the bone's own.
VCoords3 BodyFrame(TDatArray<SOrbRagdollSolid>& solids, const COrbRefString& bone) {
  for (const SOrbRagdollSolid& solid : solids)
    if (solid.ParentBone == bone) return solid.Coords;
  return VCoords3();
}

}  // namespace

void WEdRenderWindow::RenderDrawSkeleton(REntEntity* entity) {
  if (!entity || !mBones) return;
  const VCoords3 coords = entity->EntityGetCoords();
  // Every bone's frame once, each on its parent's: a frame per bone composed up its
  // own chain would cost a deep chain the square of its length every frame.
  CEntNodeFrames frames;
  frames.Compute(entity, false);
  const uint32_t count = entity->EntityGetNodeCount();
  bool selected = false;
  for (uint32_t i = 0; i < count; ++i) {
    REntNode* node = entity->EntityGetNode(i, false);
    if (!node || !entity->EntityGetNode(i, true)) continue;
    if (!selected) RenderSelectLineState();
    selected = true;
    RenderDrawAxes(OnBone(VCoords3(), frames.Frame(i), coords), false);
  }
}

void WEdRenderWindow::RenderDrawRagdoll(REntEntity* entity) {
  const SRenderDisplaySwitches& switches = ED_RenderGetSwitches();
  if (!entity || !(switches.ragdollSolidVisible || switches.ragdollJointVisible)) return;
  ROrbRagdollData* data = DisplayedRagdoll(entity);
  if (!data) return;
  RenderSelectLineState();
  const VCoords3 coords = entity->EntityGetCoords();
  TDatArray<SOrbRagdollSolid>& solids = data->RagdollGetSolids();
  CEntNodeFrames frames;
  frames.Compute(entity, false);

  if (switches.ragdollSolidVisible) {
    const bool depth = switches.ragdollSolidUseDepth;
    for (const SOrbRagdollSolid& solid : solids) {
      if (solid.Flags & RAGDOLL_FLAG_DISABLED) continue;
      if (solid.SolidType < 1 || solid.SolidType > 4) continue;
      REntNode* node = entity->EntityGetNodeNamed(*solid.ParentBone, false);
      if (!node) continue;
      const VCoords3 frame = OnBone(solid.Coords, frames.FrameOf(node), coords);
      const float* d = solid.Dimensions;
      const uint32_t colour = kSolidColours[solid.SolidType];
      switch (EOrbRagdollSolidType(solid.SolidType)) {
        case EOrbRagdollSolidType::Sphere: RenderDrawSphere(frame, d[0], colour, depth, 16, 4); break;
        case EOrbRagdollSolidType::Cylinder: RenderDrawCylinder(frame, d[0], d[1], colour, depth, 16); break;
        case EOrbRagdollSolidType::Capsule: RenderDrawCapsule(frame, d[0], d[1], colour, depth, 16, 4); break;
        case EOrbRagdollSolidType::Box: RenderDrawBox(frame, d[0], d[1], d[2], colour, depth); break;
        default: break;
      }
    }
  }

  if (!switches.ragdollJointVisible) return;
  for (const SOrbRagdollJoint& joint : data->RagdollGetJoints()) {
    if (joint.Flags & RAGDOLL_FLAG_DISABLED) continue;
    if (joint.JointType < 1 || joint.JointType > 5) continue;
    REntNode* node = entity->EntityGetNodeNamed(*joint.ParentBone, false);
    if (!node) continue;
    const VCoords3 j = OnBone(joint.Coords, frames.FrameOf(node), coords);
    REntNode* first = entity->EntityGetNodeNamed(*joint.LinkBones.First, false);
    REntNode* second = entity->EntityGetNodeNamed(*joint.LinkBones.Second, false);
    if (!first || !second) continue;
    const VCoords3 b0 = OnBone(BodyFrame(solids, joint.LinkBones.First), frames.FrameOf(first), coords);
    const VCoords3 b1 = OnBone(BodyFrame(solids, joint.LinkBones.Second), frames.FrameOf(second), coords);
    // The shapes stand along their frame's y; turned, they stand along the joint's x.
    VCoords3 turned = j;
    turned.axes = VAxes3(-j.axes.y, j.axes.x, j.axes.z);

    const uint32_t colour = kJointColours[joint.JointType];
    const float p0 = joint.Parameters[0], p1 = joint.Parameters[1];
    switch (EOrbRagdollJointType(joint.JointType)) {
      case EOrbRagdollJointType::BallSocket: RenderDrawSphere(j, 1.0f, colour, false, 8, 2); break;
      case EOrbRagdollJointType::Universal:
        RenderDrawCylinder(turned, 1.0f, 3.0f, colour, false, 4);
        RenderDrawCylinder(j, 1.0f, 2.0f, colour, false, 4);
        break;
      case EOrbRagdollJointType::Hinge: {
        RenderDrawCylinder(turned, 1.0f, 3.0f, colour, false, 4);
        TDatArray<SRenderVertex> limits;
        for (float degrees : {p0, p1}) {
          const float a = VEC_DegToRad(degrees);
          const VVec3 tip = VVec3(10.0f * std::sin(a), 0.0f, 10.0f * std::cos(a)) << turned;
          RenderAddLine(limits, tip, turned.origin, colour);
        }
        RenderDrawLines(limits, false);
        break;
      }
      case EOrbRagdollJointType::ConeLimit: {
        const float r = ConeRadius(p0);
        RenderDrawCone(turned, r, r, 3.0f, colour, false, 12);
        break;
      }
      case EOrbRagdollJointType::Skeletal:
        RenderDrawCylinder(turned, 1.0f, 3.0f, colour, false, 4);
        RenderDrawCylinder(j, 1.0f, 2.0f, colour, false, 4);
        RenderDrawCone(turned, ConeRadius(p1), ConeRadius(p0), 3.0f, colour, false, 12);
        break;
      default: break;
    }
    TDatArray<SRenderVertex> links;
    RenderAddLine(links, j.origin, b0.origin, colour);
    RenderAddLine(links, j.origin, b1.origin, colour);
    RenderDrawLines(links, false);
  }
}

}  // namespace TRV
