// The per-step half of the Karma entity state: impulses, stepping and writing the
// simulated bodies back into the entity's nodes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Ent/OrbEntity.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"
#include "Physics/KarmaEnvironment.h"
#include "Physics/KarmaFrame.h"
#include "Physics/KarmaImpulse.h"
#include "Physics/KarmaState.h"

namespace TRV {

bool RKarmaEntityState::KarmaStateEval(float dt, float blend) {
  if (!mEntity) return false;
  Notify(KarmaEventStepBegin);
  // The host's frame is read again on each step, before impulses and write-back, so both use where
  // the host's Karma frame is now; without a set-up property the frame kept from set-up stays.
  if (IEntProperty* property = mEntity->EntityFindProperty("KarmaSetup"))
    if (RKarmaSetupProp* setup = ObjCast<RKarmaSetupProp>(property->PropertyGetObject())) mKarmaFrame = setup->Coords;
  // Impulses go in before the world step so that this step integrates them.
  ApplyImpulses();
  // A slow frame slows the simulation down instead of destabilising it.
  if (mOwnsShared) KarmaEnvStep(std::min(dt, 0.1f));
  if (REntNode* root = mEntity->EntityGetNode(0, false))
    KarmaStateApplyNode(root, mNodes, mKarmaFrame, mMirrored, blend, mEntity->EntityGetCoords(), mRotationMode,
                        mTranslationMode, mScaleMode);
  // Clamping comes after the write-back so that it limits the bones Karma has just posed.
  ClampBoneLengths();
  Notify(KarmaEventStepEnd);
  return true;
}

void RKarmaEntityState::ApplyImpulses() {
  // Without a queue property of this class nothing is applied and nothing is cleared.
  IEntProperty* property = mEntity->EntityFindProperty("KarmaImpulse");
  RKarmaImpulseProp* queue = property ? ObjCast<RKarmaImpulseProp>(property->PropertyGetObject()) : nullptr;
  if (!queue) return;
  for (uint32_t i = 0; i < queue->Impulses.GetCount(); ++i) {
    const SKarmaImpulse& impulse = queue->Impulses[i];
    VVec3 v = KarmaDirFromWorld(mKarmaFrame, impulse.Vector);
    // A node without a solid (a finger) passes its push to the nearest ancestor
    // that has one.
    REntNode* node = mEntity->EntityGetNodeNamed(*impulse.NodeName, false);
    const SKarmaNode* record = nullptr;
    // The walk stops at a node whose index has no record; an impulse that reaches no body is
    // dropped.
    while (node && node->NodeGetIndex() < mNodes.GetCount()) {
      if (mNodes[node->NodeGetIndex()].HasBody) {
        record = &mNodes[node->NodeGetIndex()];
        break;
      }
      node = node->TreeGetParent();
    }
    if (!record) continue;
    // With AdjustForMass a vector of (0, 2, 0) on a body of mass 5 becomes an impulse of (0, 10,
    // 0).
    if (impulse.AdjustForMass) v *= record->Mass;
    MdtBodyAddImpulse(record->Body, v.x, v.y, v.z);
  }
  // Cleared even when some impulses found no body, so none is retried next step.
  queue->Impulses.Clear();
}

void RKarmaEntityState::KarmaStateApplyNode(REntNode* node, TDatArray<SKarmaNode>& nodes, const VCoords3& karmaFrame,
                                            bool mirrored, float blend, const VCoords3& entityCoords,
                                            int32_t rotationMode, int32_t translationMode, int32_t scaleMode) {
  // Parents before their children, children in order, without recursion.
  std::vector<REntNode*> pending = {node};
  while (!pending.empty()) {
    REntNode* n = pending.back();
    pending.pop_back();
    // Skipping here also leaves the node's children unpushed, which ends the walk below it.
    if (!n || n->NodeGetIndex() >= nodes.GetCount()) continue;
    const SKarmaNode& record = nodes[n->NodeGetIndex()];
    if (record.HasBody) {
      float p[3], r[3][3];
      MdtBodyGetPosition(record.Body, p);
      MdtBodyGetOrientation(record.Body, r);
      VCoords3 body;
      for (uint32_t i = 0; i < 3; ++i) {
        VVec3 row(r[i][0], r[i][1], r[i][2]);
        if (i == 2 && mirrored) row = -row;
        body.axes[i] = row << karmaFrame.axes;
      }
      // Karma coordinates go back through the frame itself, the exact inverse of
      // how set-up mapped them in whatever the frame's scales.
      body.origin = VVec3(p[0], p[1], p[2]) << karmaFrame;
      body.scale = entityCoords.scale;
      // The body's frame is taken into entity space and the solid's offset from its bone is taken
      // off, which leaves the bone frame that puts the solid where the body is.
      const VCoords3 target = KarmaFrameInverse(record.SolidCoords) << (body >> entityCoords);
      // For example, a node blend of 0.5 and a process blend of 0.8 give a weight of 0.4.
      const float w = n->NodeGetBlend() * blend;
      if (w >= 1.0f) {
        n->NodeSetCoords(target, true);
      } else if (w > 0.0f) {
        // Setting the target and reading it back converts it into the same form as `a`, so the mix
        // works on like frames.
        const VCoords3 a = n->NodeGetCoords(false);
        n->NodeSetCoords(target, true);
        const VCoords3 b = n->NodeGetCoords(false);
        n->NodeSetCoords(KarmaFrameBlend(a, b, w, rotationMode, translationMode, scaleMode), false);
      }
    }
    const size_t at = pending.size();
    for (TDatTreeIter<REntNode> child(n); child; ++child) pending.push_back(*child);
    // Reversing puts the first child at the back, so it is popped first.
    std::reverse(pending.begin() + std::ptrdiff_t(at), pending.end());
  }
}

// A bind offset of length 2 (bind2 = 4) against a current one of 3 (have2 = 9) scales the origin
// by sqrt(4/9) = 2/3, back to length 2; shorter bones are left alone.
void RKarmaEntityState::ClampBoneLengths() {
  const uint32_t count = mEntity->EntityGetNodeCount();
  for (uint32_t i = 0; i < count; ++i) {
    REntNode* n = mEntity->EntityGetNode(i, false);
    if (!n || !n->TreeGetParent()) continue;
    REntNode* m = mEntity->EntityGetNode(i, true);
    if (!m) continue;
    VCoords3 local = n->NodeGetCoords(false);
    const float bind2 = m->NodeGetCoords(false).origin.Length2();
    const float have2 = local.origin.Length2();
    // Passing this test means have2 is above zero, so the division cannot be by zero.
    if (have2 > bind2) {
      local.origin *= std::sqrt(bind2 / have2);
      n->NodeSetCoords(local, false);
    }
  }
}

}  // namespace TRV
