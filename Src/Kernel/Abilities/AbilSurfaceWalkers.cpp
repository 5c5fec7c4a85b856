/*
 * Drives the walkers of a surface-walker attachment from the script frame. Init finds the
 * attachment and fills its walker states. Each eval turns the current frame into a cumulative
 * travel distance, hands each walker the growth since the last pass, counts down its reset
 * distance and sets the emit blend. The attachment consumes that distance at its next vertex
 * update. Eval and Exit look the attachment up again by mAttachName each time, and mTravelled
 * carries the cumulative distance between passes.
 */
#include "Abilities/AbilSurfaceWalkers.h"

#include <initializer_list>

#include "Abilities/AbilParams.h"
#include "Abilities/AbilWalkerAttachment.h"
#include "Core/Log.h"
#include "Core/Random.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"

namespace TRV {

namespace {

// Value `index` of the item's float parameter `name`; `fallback` when absent.
float ParamFloatAt(AAbility* ability, const char* name, uint32_t index, float fallback) {
  // A missing parameter and a missing value at `index` both yield the fallback.
  AClass::IParam* param = ability->AbilityFindParam(name);
  AClass::IParamValue* value = param ? param->ParamGetValue(index, false) : nullptr;
  return value ? value->ValueGetFloat() : fallback;
}

// Writes the values into slots 0, 1, 2, ... in list order; a null param writes nothing.
void DefaultFloats(AClass::IParam* param, std::initializer_list<float> values) {
  uint32_t i = 0;
  if (param)
    for (float v : values) param->ParamGetValue(i++, true)->ValueSetFloat(v);
}

}  // namespace

TRV_IMPLEMENT_ABILITY(ASurfaceWalkers)

void ASurfaceWalkers::StaticClassInit() {
  sClass->AbilityClassSetNames("SurfaceWalkers", "Surface Walkers");
  sClass->AbilityClassSetCategoryName("Attachment Abilities");
  sClass->AbilityClassSetDescription(
      "Creates a set of attached entities based on a given attachment name,\n"
      "which will walk along the edges of the parent entity's mesh surface\n"
      "while the ability is active.");
  // The count argument matches the values each parameter holds: 2 for ResetDistance (min, max) and
  // 3 for WalkerOffset (x, y, z).
  ABIL_DefaultInt(sClass->AbilityClassAddParamInteger("WalkerCount", 1, "Number of walkers to create"), 1);
  ABIL_DefaultText(sClass->AbilityClassAddParamString(
                       "AttachName", 1,
                       "Name of attachment to use for walkers.  The attachment must have an AttachClass of "
                       "\"RSurfaceWalkerAttachment\"."),
                   "");
  ABIL_DefaultFloat(
      sClass->AbilityClassAddParamFloat(
          "MoveDistance", 1, "Number of units each walker should move by, over the course of MoveFrameCount frames"),
      1.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("MoveFrameCount", 1,
                                                      "Number of frames over which each walker should move by MoveDistance"),
                    30.0f);
  DefaultFloats(sClass->AbilityClassAddParamFloat("ResetDistance", 2,
                                                  "Number of units (random range) that each walker should move before "
                                                  "being reset to a random position (use zero for no resets)"),
                {0.0f, 0.0f});
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("WalkerScale", 1, "Walker attachment scale factor"), 1.0f);
  DefaultFloats(
      sClass->AbilityClassAddParamFloat("WalkerOffset", 3, "Walker origin offset used as a translation adjustment"),
      {0.0f, 0.0f, 0.0f});
  ABIL_DefaultText(sClass->AbilityClassAddParamString(
                       "EmitNodeName", 1, "Optional node name where walkers emit from before interpolating to surface"),
                   "");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("EmitFrameCount", 1,
                                                      "Number of frames over which walkers should move from EmitNode to surface"),
                    30.0f);
}

RSurfaceWalkerAttachment* ASurfaceWalkers::FindAttachment() {
  REntEntity* entity = AbilityGetEntity();
  // An empty name and a name whose first character is the terminator both mean no attachment.
  if (!entity || mAttachName.IsEmpty() || (*mAttachName)[0] == '\0') return nullptr;
  return ObjCast<RSurfaceWalkerAttachment>(entity->EntityGetAttachmentNamed(*mAttachName));
}

// For example, min 5, max 15 and a unit draw of 0.5 give 10; with both bounds 0 every draw is 0,
// which means the walker never resets.
float ASurfaceWalkers::DrawReset() const { return mResetMin + MATH_RandUnit() * (mResetMax - mResetMin); }

bool ASurfaceWalkers::AbilityInit() {
  const int32_t count = ABIL_ParamInt(this, "WalkerCount", 1);
  mAttachName = ABIL_ParamText(this, "AttachName");
  mMoveDistance = ABIL_ParamFloat(this, "MoveDistance", 1.0f);
  mMoveFrameCount = ABIL_ParamFloat(this, "MoveFrameCount", 30.0f);
  mResetMin = ParamFloatAt(this, "ResetDistance", 0, 0.0f);
  mResetMax = ParamFloatAt(this, "ResetDistance", 1, 0.0f);
  const float scale = ABIL_ParamFloat(this, "WalkerScale", 1.0f);
  const VVec3 offset(ParamFloatAt(this, "WalkerOffset", 0, 0.0f), ParamFloatAt(this, "WalkerOffset", 1, 0.0f),
                     ParamFloatAt(this, "WalkerOffset", 2, 0.0f));
  mEmitFrameCount = ABIL_ParamFloat(this, "EmitFrameCount", 30.0f);
  // Starting from 0 makes the first eval's delta the travel from frame 0.
  mTravelled = 0.0f;
  // An inverted range disables resets instead of drawing negative distances, e.g. 10..5 becomes
  // 0..0.
  if (mResetMax < mResetMin) mResetMin = mResetMax = 0.0f;
  if (count < 0 || count > kMaxWalkers) {
    LOG_Logf("SurfaceWalkers: WalkerCount %d is outside 0 to %d; no walkers are made", count, kMaxWalkers);
    return false;
  }
  RSurfaceWalkerAttachment* attachment = FindAttachment();
  if (count == 0 || !attachment) return false;
  TDatArray<SSurfaceWalker>& walkers = attachment->GetWalkers();
  // Fresh walkers keep edge -1, so the attachment places each one on a random edge at its next
  // update.
  walkers.Clear();
  walkers.AddDefault(uint32_t(count));
  for (SSurfaceWalker& w : walkers) {
    w.coords.scale = VVec3(scale, scale, scale);
    // The offset is applied later in the walker's own edge frame, not in the entity's space.
    w.coords.origin = offset;
    w.reset = DrawReset();
  }
  attachment->SetWalkersActive(true);  // without a walker entity the walk still runs, undrawn
  return true;
}

bool ASurfaceWalkers::AbilityEval() {
  REntEntity* entity = AbilityGetEntity();
  RSurfaceWalkerAttachment* attachment = FindAttachment();
  if (!entity || !attachment) return false;
  IEntScriptThread* thread = AbilityGetThread();
  const float t = thread ? thread->EntScriptThreadGetFrame() : 0.0f;

  // The blend is reset on every pass, so without an emit node, or after emitting ended, the
  // walkers sit on the surface.
  attachment->SetEmitBlend(1.0f);
  REntNode* node = mEmitFrameCount > 0.0f ? entity->EntityGetNodeNamed(ABIL_ParamText(this, "EmitNodeName"), false)
                                          : nullptr;
  if (node) {
    // For example, frame 15 of an EmitFrameCount of 30 gives 0.5: halfway from the node's origin
    // to the surface.
    float blend = t / mEmitFrameCount;
    if (blend > 1.0f) {
      blend = 1.0f;
      mEmitFrameCount = 0.0f;  // emitting has ended for the rest of the item
    }
    attachment->SetEmitPoint(node->NodeGetCoords(true).origin);
    attachment->SetEmitBlend(blend);
  }

  // This is the cumulative distance at frame t, e.g. frame 45 with MoveFrameCount 30 and
  // MoveDistance 1 gives 1.5 units.
  const float d = mMoveFrameCount > 0.0f ? t / mMoveFrameCount * mMoveDistance : 0.0f;
  if (d < mTravelled && mMoveFrameCount > 0.0f) {
    // The script looped back: what the last round travelled stays travelled.
    IEntScriptProcess* process = thread ? thread->EntScriptThreadGetProcess() : nullptr;
    IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
    const float frames = script ? script->EntScriptGetFrameCount() : 0.0f;
    // With a 60-frame script, one round is 2 units: mTravelled 1.9 from frame 57 becomes -0.1, so
    // at frame 3 (d = 0.1) the delta is 0.2. With no script, frames is 0 and the negative delta
    // returns false.
    mTravelled -= frames / mMoveFrameCount * mMoveDistance;
  }
  const float delta = d - mTravelled;
  mTravelled = d;
  // The negated test also rejects NaN, not only zero or negative travel.
  if (!(delta > 0.0f)) return false;
  for (SSurfaceWalker& w : attachment->GetWalkers()) {
    if (w.reset > 0.0f) {
      w.reset -= delta;
      // Edge -1 makes Walk re-place the walker at random, and Walk zeroes its distance, so the
      // travel added below is dropped for that walker.
      if (w.reset <= 0.0f) {
        w.edge = -1;
        w.reset = DrawReset();
      }
    }
    // This accumulates until the attachment's vertex update walks the walker and sets the distance
    // back to 0.
    w.distance += delta;
  }
  return true;
}

bool ASurfaceWalkers::AbilityExit() {
  if (!AbilityGetEntity()) return false;
  RSurfaceWalkerAttachment* attachment = FindAttachment();
  // A missing attachment at exit is not a failure.
  if (!attachment) return true;
  attachment->GetWalkers().Clear();
  attachment->SetWalkersActive(false);
  return true;
}

}  // namespace TRV
