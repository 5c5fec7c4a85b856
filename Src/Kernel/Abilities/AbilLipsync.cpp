/*
 * Drives face nodes from a lip-sync curve. AbilityInit binds each bone of the viseme bone frames
 * to the entity node of the same name and stores its pose in every viseme frame, sampled through
 * BoneFramesEval. AbilityEval reads the curve's viseme weights at the item's time, blends each
 * bone's stored poses with BlendVisemePoses and lays the result over the node's current
 * coordinates. mCurve and mFrames hold the two objects by reference; mBones, filled only by
 * AbilityInit, carries the bindings between calls.
 */
#include "Abilities/AbilLipsync.h"

#include <algorithm>
#include <cmath>

#include "Abilities/AbilBoneFrames.h"
#include "Abilities/AbilParams.h"
#include "Abilities/AbilRotation.h"
#include "Abilities/OrbLipsyncCurve.h"
#include "Core/Log.h"
#include "Orb/AttrTable.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"
#include "Orb/OrbBoneFrames.h"

namespace TRV {

namespace {

// The product A . B of two axis sets: each axis of A taken in B's axes.
VAxes3 Product(const VAxes3& a, const VAxes3& b) {
  // v's components weight b's axes, so each axis of a is expressed in b's frame.
  auto turn = [&](const VVec3& v) { return b.x * v.x + b.y * v.y + b.z * v.z; };
  return VAxes3(turn(a.x), turn(a.y), turn(a.z));
}

// Rotation by a radians about Z with its rows as the turned axes; TurnX and TurnY do the same
// about X and Y.
VAxes3 TurnZ(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return VAxes3(VVec3(c, s, 0.0f), VVec3(-s, c, 0.0f), VVec3(0.0f, 0.0f, 1.0f));
}
VAxes3 TurnX(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return VAxes3(VVec3(1.0f, 0.0f, 0.0f), VVec3(0.0f, c, s), VVec3(0.0f, -s, c));
}
VAxes3 TurnY(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return VAxes3(VVec3(c, 0.0f, -s), VVec3(0.0f, 1.0f, 0.0f), VVec3(s, 0.0f, c));
}

// Gives fallback when the object or its attribute table is missing.
int32_t IntAttribute(ROrbObject* object, const char* name, int32_t fallback) {
  IOrbAttrTable* table = object ? object->OrbObjGetAttributes() : nullptr;
  return table ? table->AttrTableGetIntNamed(name, 0, fallback) : fallback;
}

}  // namespace

TRV_IMPLEMENT_ABILITY(AApplyLipsyncCurve)

void AApplyLipsyncCurve::StaticClassInit() {
  sClass->AbilityClassSetNames("ApplyLipsyncCurve", "Apply Lipsync Curve");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription("Applies viseme frame transforms based on a lipsync curve object");
  sClass->AbilityClassAddParamObject("LipsyncCurve", 1, "Lipsinc Curve object to apply");
  sClass->AbilityClassAddParamObject("VisemeBoneFrames", 1, "Bone frames object with viseme base poses");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat(
                        "RateMultiplier", 1,
                        "Multiplies the script playrate by this amount to determine sequence playrate"),
                    1.0f);
  ABIL_DefaultFloat(
      sClass->AbilityClassAddParamFloat("StartFrame", 1, "Frame from which to start playing the animation sequence"),
      0.0f);
}

ROrbBoneFramesData* AApplyLipsyncCurve::GetFramesData() {
  ROrbBoneFrames* frames = ObjCast<ROrbBoneFrames>(mFrames.GetObject());
  return frames ? ObjCast<ROrbBoneFramesData>(frames->OrbObjGetData(false)) : nullptr;
}

bool AApplyLipsyncCurve::AbilityInit() {
  ROrbLipsyncCurve* curve = ObjCast<ROrbLipsyncCurve>(ABIL_ParamObject(this, "LipsyncCurve"));
  mCurve.Set(curve);
  // Bone frames are taken only when a curve was found, so a missing curve leaves mFrames empty and
  // the next check fails.
  mFrames.Set(curve ? ObjCast<ROrbBoneFrames>(ABIL_ParamObject(this, "VisemeBoneFrames")) : nullptr);
  mRateMultiplier = ABIL_ParamFloat(this, "RateMultiplier", 1.0f);
  mStartFrame = ABIL_ParamFloat(this, "StartFrame", 0.0f);
  REntEntity* entity = AbilityGetEntity();
  ROrbBoneFrames* frames = ObjCast<ROrbBoneFrames>(mFrames.GetObject());
  if (!frames || !entity) return false;
  // Frames 0 to 15 are sampled below, so the object must claim at least that many.
  if (IntAttribute(frames, "FrameCount", 0) < int32_t(LIPSYNC_VISEME_COUNT)) {
    LOG_Warnf("Viseme animation needs %d frames", int32_t(LIPSYNC_VISEME_COUNT));
    return false;
  }
  ROrbBoneFramesData* data = GetFramesData();
  if (!data) return false;
  const TDatArray<COrbRefString>& names = data->BoneFramesGetBoneNames();
  mBones.Clear();
  // One record per bone name in data order, so decoded bone b matches mBones[b]; names with no
  // node keep node -1 and weight 0.
  mBones.AddDefault(names.GetCount());
  for (uint32_t b = 0; b < names.GetCount(); ++b) {
    REntNode* node = entity->EntityGetNodeNamed(*names[b], false);
    if (!node) continue;
    mBones[b].node = int32_t(node->NodeGetIndex());
    mBones[b].weight = 1.0f;
  }
  TDatArray<VCoords3> coords;
  for (uint32_t i = 0; i < LIPSYNC_VISEME_COUNT; ++i) {
    // A viseme frame that cannot be evaluated leaves that pose default-constructed in every bone.
    if (!BoneFramesEval(float(i), coords)) continue;
    for (SVisemeBone& bone : mBones)
      if (bone.node >= 0 && uint32_t(bone.node) < coords.GetCount()) bone.poses[i] = coords[uint32_t(bone.node)];
  }
  return true;
}

bool AApplyLipsyncCurve::BoneFramesEval(float frame, TDatArray<VCoords3>& coords) {
  REntEntity* entity = AbilityGetEntity();
  ROrbBoneFramesData* data = entity ? GetFramesData() : nullptr;
  if (!data) return false;
  const uint32_t nodeCount = entity->EntityGetNodeCount();
  coords.Clear();
  coords.AddDefault(nodeCount);
  // Every entry starts from the rest pose so nodes without a bound bone still get a value.
  for (uint32_t k = 0; k < nodeCount; ++k)
    if (REntNode* rest = entity->EntityGetNode(k, true)) coords[k] = rest->NodeGetCoords(false);
  // Indices are taken modulo the frames the data holds, whatever the object's
  // "FrameCount" says, so sampling never reaches past them.
  const uint32_t frameCount = data->BoneFramesGetFrames().GetCount();
  if (frameCount == 0) return true;
  // Example: frame 2.25 with 4 frames held gives frameA 2, frameB 3 and f 0.25; frame 3.5 wraps
  // frameB to 0.
  const uint32_t i = uint32_t(frame);
  const uint32_t frameA = i % frameCount, frameB = (i + 1) % frameCount;
  const float f = frame - float(i);
  // The records were made for the bones the data had at start; a reloaded object
  // is walked over the bones both know.
  const uint32_t bones = std::min(mBones.GetCount(), data->BoneFramesGetBoneNames().GetCount());
  if (bones == 0) return true;
  TDatArray<VCoords3> frameZ(bones), frameA_(bones), frameB_(bones);
  // Frame 0 is decoded alongside the two sampled frames and passed to ABIL_OverlayFrame with each
  // of them.
  data->BoneFramesDecode(0, frameZ.GetData(), bones);
  data->BoneFramesDecode(frameA, frameA_.GetData(), bones);
  data->BoneFramesDecode(frameB, frameB_.GetData(), bones);
  for (uint32_t b = 0; b < bones; ++b) {
    const int32_t index = mBones[b].node;
    if (index < 0 || uint32_t(index) >= nodeCount) continue;
    // Both the entity's own node and its rest node must exist, as AbilityEval also requires.
    if (!entity->EntityGetNode(uint32_t(index), false) || !entity->EntityGetNode(uint32_t(index), true)) continue;
    const VCoords3 a = ABIL_OverlayFrame(data, frameZ[b], frameA_[b], frameA, b);
    const VCoords3 c = ABIL_OverlayFrame(data, frameZ[b], frameB_[b], frameB, b);
    coords[uint32_t(index)] = VCoords3(ABIL_InterpolateAxes(a.axes, c.axes, f), a.origin * (1.0f - f) + c.origin * f,
                                       VVec3(1.0f, 1.0f, 1.0f));
  }
  return true;
}

VCoords3 AApplyLipsyncCurve::BlendVisemePoses(const float weights[LIPSYNC_VISEME_COUNT],
                                              const VCoords3 poses[LIPSYNC_VISEME_COUNT]) {
  VVec3 origin(0.0f, 0.0f, 0.0f);
  float roll = 0.0f, pitch = 0.0f, yaw = 0.0f;
  for (uint32_t i = 0; i < LIPSYNC_VISEME_COUNT; ++i) {
    const float w = weights[i];
    const VAxes3& p = poses[i].axes;
    origin += poses[i].origin * w;
    // Pitch comes from Z's Y component against its length in the XZ plane, yaw from Z's X against
    // Z, and roll from the X and Y axes measured along the yaw direction u.
    const float py = -std::atan2(p.z.y, std::sqrt(p.z.x * p.z.x + p.z.z * p.z.z));
    const float yw = VEC_Abs(p.z.y) < 0.999f ? std::atan2(p.z.x, p.z.z) : 0.0f;
    const VVec3 u(std::cos(yw), 0.0f, -std::sin(yw));
    const float rl = -std::atan2(p.y | u, p.x | u);
    roll += w * rl;
    pitch += w * py;
    yaw += w * yw;
  }
  // Summing angles rather than matrices keeps the blended axes a rotation for any weights.
  return VCoords3(Product(Product(TurnZ(roll), TurnX(pitch)), TurnY(yaw)), origin, VVec3(1.0f, 1.0f, 1.0f));
}

bool AApplyLipsyncCurve::AbilityEval() {
  REntEntity* entity = AbilityGetEntity();
  ROrbLipsyncCurve* curve = ObjCast<ROrbLipsyncCurve>(mCurve.GetObject());
  ROrbLipsyncCurveData* data = entity && curve ? curve->OrbLipsyncGetData() : nullptr;
  // A length of 0, below 0 or NaN fails here, before any node is changed.
  if (!data || !(data->curve.GetLength() > 0.0f)) return false;
  IEntScriptThread* thread = AbilityGetThread();
  double t = double(thread ? thread->EntScriptThreadGetFrame() : 0.0f) * double(mRateMultiplier) + double(mStartFrame);
  if (!std::isfinite(t)) return true;  // broken rate or start frame: this frame plays nothing
  // The lip-sync loops over the curve's whole frames; a curve shorter than one frame
  // is played at t as it is.
  const int32_t frames = IntAttribute(curve, "FrameCount", 1);
  // Example: t 130 with FrameCount 120 plays at 10; fmod keeps the sign, so a negative t stays
  // negative.
  if (frames != 0) t = std::fmod(t, double(frames));
  float weights[LIPSYNC_VISEME_COUNT];
  data->curve.EvalWeights(float(t), weights);
  for (const SVisemeBone& bone : mBones) {
    if (bone.node < 0) continue;
    REntNode* node = entity->EntityGetNode(uint32_t(bone.node), false);
    if (!node || !entity->EntityGetNode(uint32_t(bone.node), true)) continue;
    const VCoords3 b = BlendVisemePoses(weights, bone.poses);
    const VCoords3 n = node->NodeGetCoords(false);
    // b laid over n as a child over its parent.
    VCoords3 laid;
    // n's axes are scaled per axis before b's origin is added, so b's offset is measured in n's
    // scaled frame.
    laid.scale = b.scale * n.scale;
    laid.origin = n.origin + n.axes.x * (b.origin.x * n.scale.x) + n.axes.y * (b.origin.y * n.scale.y) +
                  n.axes.z * (b.origin.z * n.scale.z);
    laid.axes = Product(b.axes, n.axes);
    node->NodeSetCoords(laid, false);
  }
  return true;
}

}  // namespace TRV
