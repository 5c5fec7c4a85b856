/*
 * Implements two node abilities that change node coordinates directly. ANodeScale reads its
 * factors once in AbilityInit; each AbilityEval turns the thread frame and, optionally, the
 * process blend into one scale and passes it to ApplyScale, which gives matching nodes a uniform
 * local scale. AbilityExit calls ApplyScale(1, 1), so the listed nodes go back to unit scale.
 * ANodeGravity reads its radius and strength at init. Each eval first copies the world coordinates
 * of every node that has a parent, then pulls each of those nodes towards the gravity node's world
 * origin.
 */
#include "Abilities/AbilNodeScale.h"

#include <strings.h>

#include <cmath>

#include "Abilities/AbilParams.h"
#include "Core/DatArray.h"
#include "Core/Vec.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"

namespace TRV {

TRV_IMPLEMENT_ABILITY(ANodeScale)

void ANodeScale::StaticClassInit() {
  // The defaults set here become value 0 of each parameter, and the fallbacks in AbilityInit
  // repeat them for items that lack the parameter.
  sClass->AbilityClassSetNames("NodeScale", "Node Scaler");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription("Scales a set of nodes (and their children) over time, between two scale factors");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("ScaleStart", 1, "Starting scale factor"), 1.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("ScaleEnd", 1, "Ending scale factor"), 1.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat(
                        "FrameCount", 1, "Number of frames between start and end; zero means use ScaleEnd instantly"),
                    0.0f);
  sClass->AbilityClassAddParamString("NodeNames", 0, "Names of nodes to scale");
  ABIL_DefaultInt(sClass->AbilityClassAddParamBoolean(
                      "UseProcessBlend", 1,
                      "Whether or not to factor in the process blending value.\n"
                      "For backward compatibility, the default is false (do not use blending)."),
                  0);
}

bool ANodeScale::AbilityInit() {
  mScaleStart = ABIL_ParamFloat(this, "ScaleStart", 1.0f);
  mScaleEnd = ABIL_ParamFloat(this, "ScaleEnd", 1.0f);
  mFrameCount = ABIL_ParamFloat(this, "FrameCount", 0.0f);
  // The boolean parameter is read as an int; any nonzero value turns blending on.
  mUseProcessBlend = ABIL_ParamInt(this, "UseProcessBlend", 0) != 0;
  return true;
}

bool ANodeScale::AbilityEval() {
  IEntScriptThread* thread = AbilityGetThread();
  float blend = 1.0f;
  if (mUseProcessBlend) {
    IEntScriptProcess* process = thread ? thread->EntScriptThreadGetProcess() : nullptr;
    // Without a thread or process the blend is 0, so the next line returns and nothing is scaled.
    blend = process ? process->EntScriptProcessGetBlend() : 0.0f;
    // The negated test also returns on a NaN blend, because every comparison with NaN is false.
    if (!(blend > 0.0f)) return true;
    // Capping at 1 sends ApplyScale down its direct path instead of weighting.
    if (blend > 1.0f) blend = 1.0f;
  }
  float scale = mScaleEnd;
  if (mFrameCount > 0.0f) {
    // The division is done in double, and fmod keeps the fraction of a period. Example: FrameCount
    // 30 at frame 45 gives 1.5 and g = 0.5; ScaleStart 1 and ScaleEnd 2 then give 1.5. At frame
    // 30, g is 0 again, so the ramp jumps back to ScaleStart.
    const float g = float(std::fmod(double(thread ? thread->EntScriptThreadGetFrame() : 0.0f) / double(mFrameCount), 1.0));
    scale = (1.0f - g) * mScaleStart + g * mScaleEnd;
  }
  return ApplyScale(scale, blend);
}

// Exit writes unit scale at full blend whatever ScaleStart and ScaleEnd were.
bool ANodeScale::AbilityExit() { return ApplyScale(1.0f, 1.0f); }

bool ANodeScale::ApplyScale(float scale, float blend) {
  REntEntity* entity = AbilityGetEntity();
  AClass::IParam* names = AbilityFindParam("NodeNames");
  // A NodeNames parameter with no values counts the same as a missing one.
  if (!entity || !names || names->ParamGetValueCount() == 0) return false;
  for (uint32_t i = 0, n = entity->EntityGetNodeCount(); i < n; ++i) {
    REntNode* node = entity->EntityGetNode(i, false);
    if (!node) continue;
    const char* nodeName = node->NodeGetName();
    for (uint32_t k = 0; k < names->ParamGetValueCount(); ++k) {
      // Names match in any letter case; the break after the first match means a name listed twice
      // is applied once.
      if (strcasecmp(nodeName, names->ParamGetValue(k, false)->ValueGetText()) != 0) continue;
      VCoords3 c = node->NodeGetCoords(false);
      // Only the current x scale takes part, and the result is written to all three axes. Example:
      // blend 0.25, current x scale 2 and target 1 give 0.75 × 2 + 0.25 × 1 = 1.75.
      const float s = blend >= 1.0f ? scale : (1.0f - blend) * c.scale.x + blend * scale;
      c.scale = VVec3(s, s, s);
      // The write goes back to local coordinates, the same kind that NodeGetCoords(false)
      // returned.
      node->NodeSetCoords(c, false);
      break;
    }
  }
  return true;
}

TRV_IMPLEMENT_ABILITY(ANodeGravity)

void ANodeGravity::StaticClassInit() {
  sClass->AbilityClassSetNames("NodeGravity", "Node Gravity Well");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription(
      "Experimental ability for performing a gravity effect on the\n"
      "entity's nodes.  Not very effective, and made largely obsolete\n"
      "with the addition of the (more useful) Point Gravity Well ability.");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("Radius", 1, "Unit radius of effect"), 100.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("Strength", 1, "Effect strength"), 10.0f);
  ABIL_DefaultText(sClass->AbilityClassAddParamString("GravityNode", 1, "Name of node acting as the center of gravity"),
                   "");
}

bool ANodeGravity::AbilityInit() {
  mRadius = ABIL_ParamFloat(this, "Radius", 100.0f);
  mStrength = ABIL_ParamFloat(this, "Strength", 10.0f);
  return true;
}

bool ANodeGravity::AbilityEval() {
  REntEntity* entity = AbilityGetEntity();
  if (!entity) return false;
  // GravityNode is read again on every eval, not at init, so the name is looked up each frame.
  REntNode* center = entity->EntityGetNodeNamed(ABIL_ParamText(this, "GravityNode"), false);
  if (!center) return false;
  const VVec3 g = center->NodeGetCoords(true).origin;
  // Every pull is computed from the poses before any node moved. The snapshot
  // only grows, so a steady entity allocates nothing per frame.
  static TDatArray<VCoords3> snapshot;
  const uint32_t count = entity->EntityGetNodeCount();
  // The array is a function-level static, so every ANodeGravity instance shares it; a slot is
  // rewritten below before it is read for that node.
  if (snapshot.GetCount() < count) snapshot.AddDefault(count - snapshot.GetCount());
  for (uint32_t i = 0; i < count; ++i) {
    REntNode* node = entity->EntityGetNode(i, false);
    // Roots are not copied; the second loop skips them too, so their slots are never read.
    if (node && node->TreeGetParent()) snapshot[i] = node->NodeGetCoords(true);
  }
  for (uint32_t i = 0; i < count; ++i) {
    REntNode* node = entity->EntityGetNode(i, false);
    if (!node || !node->TreeGetParent()) continue;
    VCoords3 c = snapshot[i];
    const VVec3 d(g.x - c.origin.x, g.y - c.origin.y, g.z - c.origin.z);
    const float r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The small lower bound keeps r away from the divisions below; the negated test also skips a
    // NaN distance.
    if (!(r <= mRadius && r >= 0.001f)) continue;
    // Example: radius 100 and strength 10 at r = 50 give 10 × 4 − 10 = 30. At r = 100 the pull is
    // 0, and at r = 5 it is 3990, which the next lines cap at 5.
    float m = mStrength * (mRadius / r) * (mRadius / r) - mStrength;
    if (!(m >= 0.0f)) continue;
    // Capping at r stops the node at the centre instead of carrying it past.
    if (m > r) m = r;
    c.origin.x += d.x / r * m;
    c.origin.y += d.y / r * m;
    c.origin.z += d.z / r * m;
    // The pulled origin is written as world coordinates, the same kind that were snapshotted.
    node->NodeSetCoords(c, true);
  }
  return true;
}

}  // namespace TRV
