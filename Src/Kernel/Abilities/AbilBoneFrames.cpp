/*
 * Plays a stored skeletal animation onto an entity's nodes. AbilityInit resolves each bone name of
 * the bone-frames data to an entity node index once, honouring both exclusion lists. Each
 * AbilityEval decodes frame 0 and the two frames around the playback position into process-wide
 * scratch arrays. It overlays each sampled frame on frame 0, composes it into the node's rest
 * pose, interpolates the pair and blends the result with the current pose. Unless the filter is
 * used only for exclusion, the world poses of nodes whose filter value is below 1 are saved before
 * the bone loop and partly restored after it.
 */
#include "Abilities/AbilBoneFrames.h"

#include <algorithm>
#include <cmath>

#include "Abilities/AbilParams.h"
#include "Abilities/AbilRotation.h"
#include "Core/Vec.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"
#include "Orb/OrbBoneFrames.h"

namespace TRV {

namespace {

// Grow-only working storage shared by every instance.
struct SBoneFramesWork {
  // Sized to at least the largest bone count seen; entries past the current `bones` are left from
  // earlier evaluations and are never read.
  TDatArray<VCoords3> frameZ, frameA, frameB;  // decoded frames, by bone
  // Each evaluation writes only the entries of nodes whose filter value is below 1, and the
  // restore loop reads only those same entries.
  TDatArray<VCoords3> backup;                  // world coordinates by node index
  // Reused for each restored node, indexed by child position up to the first missing child link.
  TDatArray<VCoords3> childBackup;             // world coordinates in child order

  // Adds default entries only when the array is short and never shrinks it, so a smaller entity
  // later reuses the larger storage.
  static void Fit(TDatArray<VCoords3>& a, uint32_t n) {
    if (a.GetCount() < n) a.AddDefault(n - a.GetCount());
  }
};

SBoneFramesWork& Work() {
  // Created on the first call and never freed; every instance in the process shares this one
  // object.
  static SBoneFramesWork* work = new SBoneFramesWork;  // never destroyed
  return *work;
}

// Sets the mask byte of `node` and, recursively, of every node below it. An index past the mask is
// skipped, but its children are still visited; a null node ends that branch.
void MarkTree(REntNode* node, TDatArray<uint8_t>& mask) {
  if (!node) return;
  if (node->NodeGetIndex() < mask.GetCount()) mask[node->NodeGetIndex()] = 1;
  for (uint32_t i = 0, n = node->TreeGetChildCount(); i < n; ++i) MarkTree(node->TreeGetChild(i), mask);
}

// Frame k of an animation of `count` frames, looping in both directions.
uint32_t WrapFrame(double k, double count) {
  // Example with count 10: k = 13 gives 3; k = -1 gives 10 - fmod(10, 10) - 1 = 9, and k = -3
  // gives 10 - 2 - 1 = 7, so negative positions count back from the last frame.
  const double w = k >= 0.0 ? std::fmod(k, count) : count - std::fmod(count - k - 1.0, count) - 1.0;
  return uint32_t(w);
}

// `child` given relative to `rest`, expressed in rest's parent.
VCoords3 ComposeIntoRest(const VCoords3& child, const VCoords3& rest) {
  VCoords3 c;
  // The child offset is scaled by rest's per-axis scale before being turned into rest's axes; the
  // axes are only turned, not scaled, and the child keeps its own scale.
  c.origin = rest.origin + rest.axes.x * (child.origin.x * rest.scale.x) + rest.axes.y * (child.origin.y * rest.scale.y) +
             rest.axes.z * (child.origin.z * rest.scale.z);
  auto axis = [&](const VVec3& a) { return rest.axes.x * a.x + rest.axes.y * a.y + rest.axes.z * a.z; };
  c.axes = VAxes3(axis(child.axes.x), axis(child.axes.y), axis(child.axes.z));
  c.scale = child.scale;
  return c;
}

VVec3 Mix(const VVec3& a, float wa, const VVec3& b, float wb) { return a * wa + b * wb; }

}  // namespace

VCoords3 ABIL_OverlayFrame(ROrbBoneFramesData* data, const VCoords3& base, const VCoords3& frame, uint32_t index,
                           uint32_t bone) {
  // Each mask is tested on its own, so a frame may replace the position but keep base's rotation
  // and scale.
  VCoords3 c = base;
  if (data->BoneFramesGetBit(data->BoneFramesGetTranslateMask(), index, bone)) c.origin = frame.origin;
  if (data->BoneFramesGetBit(data->BoneFramesGetRotateMask(), index, bone)) c.axes = frame.axes;
  if (data->BoneFramesGetBit(data->BoneFramesGetScaleMask(), index, bone)) c.scale = frame.scale;
  return c;
}

TRV_IMPLEMENT_ABILITY(AApplyBoneFrames)

void AApplyBoneFrames::StaticClassInit() {
  sClass->AbilityClassSetNames("ApplyBoneFrames", "Apply Bone Frames");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription("Applies data from a bone frames object to the current bone state");
  // The defaults registered here match the fallbacks AbilityInit passes when it reads the same
  // parameter names.
  sClass->AbilityClassAddParamObject("BoneFrames", 1, "Bone Frames object to apply");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat(
                        "RateMultiplier", 1,
                        "Multiplies the script playrate by this amount to determine actual playrate"),
                    1.0f);
  ABIL_DefaultFloat(
      sClass->AbilityClassAddParamFloat("StartFrame", 1, "Frame within the frames object from which to start playing"),
      0.0f);
  sClass->AbilityClassAddParamString("Exclude", 0, "Exclude the given bones when animating");
  sClass->AbilityClassAddParamString("ExcludeTree", 0, "Exclude the given bones and their children when animating");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat(
                        "BlendFactor", 1,
                        "Maximum blending factor to use between 0.0 and 1.0,\n\teither set immediately or ramped via "
                        "BlendIn/BlendOut parameters"),
                    1.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat(
                        "BlendInFrameCount", 1,
                        "Number of frames used to blend in animation after ability start, or zero if blending is not "
                        "used"),
                    0.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat(
                        "BlendOutStartFrame", 1,
                        "Frame number at which to start blending out animation,\n\tused only if BlendOutFrameCount is "
                        "not zero"),
                    0.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat(
                        "BlendOutFrameCount", 1,
                        "Number of frames used to blend out animation after BlendOutStartFrame,\n\tor zero if blending "
                        "is not used"),
                    0.0f);
  ABIL_DefaultInt(sClass->AbilityClassAddParamBoolean(
                      "UseFilterAsExclusion", 1,
                      "If true, uses current Node Filter settings for exclusion purposes only,\n\tnot as a full bone "
                      "transformation filter"),
                  0);
}

ROrbBoneFramesData* AApplyBoneFrames::GetData() {
  // Null when the parameter object is missing or is not a bone-frames object, or when its data is
  // not bone-frames data; both callers then return false.
  ROrbBoneFrames* frames = ObjCast<ROrbBoneFrames>(mFrames.GetObject());
  return frames ? ObjCast<ROrbBoneFramesData>(frames->OrbObjGetData(false)) : nullptr;
}

bool AApplyBoneFrames::AbilityInit() {
  // All parameters are read before the entity and object checks, so the fields hold their
  // configured values even when initialisation fails.
  mFrames.Set(ObjCast<ROrbBoneFrames>(ABIL_ParamObject(this, "BoneFrames")));
  mRateMultiplier = ABIL_ParamFloat(this, "RateMultiplier", 1.0f);
  mStartFrame = ABIL_ParamFloat(this, "StartFrame", 0.0f);
  mBlendFactor = ABIL_ParamFloat(this, "BlendFactor", 1.0f);
  mBlendInFrameCount = ABIL_ParamFloat(this, "BlendInFrameCount", 0.0f);
  mBlendOutStartFrame = ABIL_ParamFloat(this, "BlendOutStartFrame", 0.0f);
  mBlendOutFrameCount = ABIL_ParamFloat(this, "BlendOutFrameCount", 0.0f);
  mUseFilterAsExclusion = ABIL_ParamInt(this, "UseFilterAsExclusion", 0) != 0;
  REntEntity* entity = AbilityGetEntity();
  if (!mFrames.GetObject() || !entity) return false;

  TDatArray<uint8_t> excluded;
  // One byte per entity node, where zero means included. The first pass marks only the nodes named
  // in Exclude; the second marks the ExcludeTree nodes with all their descendants.
  excluded.AddZeroed(entity->EntityGetNodeCount());
  for (int tree = 0; tree < 2; ++tree) {
    AClass::IParam* list = AbilityFindParam(tree ? "ExcludeTree" : "Exclude");
    for (uint32_t i = 0, n = list ? list->ParamGetValueCount() : 0; i < n; ++i) {
      const char* name = list->ParamGetValue(i, false)->ValueGetText();
      // Empty names and names the entity lacks are skipped.
      REntNode* node = name[0] ? entity->EntityGetNodeNamed(name, false) : nullptr;
      if (!node) continue;
      if (tree)
        MarkTree(node, excluded);
      else if (node->NodeGetIndex() < excluded.GetCount())
        excluded[node->NodeGetIndex()] = 1;
    }
  }
  ROrbBoneFramesData* data = GetData();
  if (!data) return false;
  TDatArray<COrbRefString>& names = data->BoneFramesGetBoneNames();
  mBoneMap.Clear();
  // Sized to the data's bone count at this moment. Each slot starts at -1 and gets the node index
  // only when a node of that name exists and is not excluded.
  if (names.GetCount()) mBoneMap.Add(names.GetCount());
  for (uint32_t b = 0; b < names.GetCount(); ++b) {
    mBoneMap[b] = -1;
    REntNode* node = entity->EntityGetNodeNamed(*names[b], false);
    if (node && node->NodeGetIndex() < excluded.GetCount() && !excluded[node->NodeGetIndex()])
      mBoneMap[b] = int32_t(node->NodeGetIndex());
  }
  return true;
}

float AApplyBoneFrames::BlendRamp(float t) const {
  // Blend-in wins while t is below its count: with 10 frames, t = 4 gives 0.4. Past its start,
  // blend-out applies: start 50 and count 20 give 0.5 at t = 60 and 0 from t = 70 on. Otherwise,
  // or when a count is 0, the ramp is 1.
  if (mBlendInFrameCount > 0.0f && t < mBlendInFrameCount) return t / mBlendInFrameCount;
  if (mBlendOutFrameCount > 0.0f && t > mBlendOutStartFrame)
    return std::fmax(1.0f - (t - mBlendOutStartFrame) / mBlendOutFrameCount, 0.0f);
  return 1.0f;
}

bool AApplyBoneFrames::AbilityEval() {
  IEntScriptThread* thread = AbilityGetThread();
  IEntScriptProcess* process = thread ? thread->EntScriptThreadGetProcess() : nullptr;
  const float t = thread ? thread->EntScriptThreadGetFrame() : 0.0f;
  // Without a process the weight is 0. The test below also rejects a NaN weight, so in both cases
  // the nodes stay untouched and the result is true.
  const float w = BlendRamp(t) * mBlendFactor * (process ? process->EntScriptProcessGetBlend() : 0.0f);
  if (!(w > 0.0f)) return true;
  REntEntity* entity = AbilityGetEntity();
  ROrbBoneFramesData* data = entity ? GetData() : nullptr;
  if (!data) return false;
  const uint32_t frameCount = data->BoneFramesGetFrames().GetCount();
  // The map was built for the bones the data had then; after a reload with another
  // bone count only the bones both know are walked.
  const uint32_t bones = std::min(mBoneMap.GetCount(), data->BoneFramesGetBoneNames().GetCount());
  if (frameCount == 0 || bones == 0) return true;
  // Example: t = 10, rate 1.5 and start 2.25 give p = 17.25. With 10 frames the pair is frames 7
  // and 8, with weights 0.75 and 0.25.
  const double p = double(t) * double(mRateMultiplier) + double(mStartFrame);
  if (!std::isfinite(p)) return true;  // a position from broken parameters plays nothing
  const double i = std::trunc(p);
  const uint32_t frameA = WrapFrame(i, frameCount), frameB = WrapFrame(i + 1.0, frameCount);
  const float f = float(p - i), wA = 1.0f - f, wB = f;

  SBoneFramesWork& work = Work();
  SBoneFramesWork::Fit(work.frameZ, bones);
  SBoneFramesWork::Fit(work.frameA, bones);
  SBoneFramesWork::Fit(work.frameB, bones);
  // Frame 0 is decoded as well because every sampled frame is overlaid on it; all three decodes
  // cover only the first `bones` bones.
  data->BoneFramesDecode(0, work.frameZ.GetData(), bones);
  data->BoneFramesDecode(frameA, work.frameA.GetData(), bones);
  data->BoneFramesDecode(frameB, work.frameB.GetData(), bones);

  const uint32_t nodeCount = entity->EntityGetNodeCount();
  if (!mUseFilterAsExclusion) {
    // Saves the world pose of each node whose filter value is below 1 before any bone moves, using
    // the same test as the restore loop below.
    SBoneFramesWork::Fit(work.backup, nodeCount);
    for (uint32_t k = 0; k < nodeCount; ++k) {
      REntNode* node = entity->EntityGetNode(k, false);
      if (node && node->NodeGetBlend() < 1.0f) work.backup[k] = node->NodeGetCoords(true);
    }
  }

  for (uint32_t b = 0; b < bones; ++b) {
    const int32_t index = mBoneMap[b];
    if (index < 0) continue;
    REntNode* node = entity->EntityGetNode(uint32_t(index), false);
    // With UseFilterAsExclusion, a node whose filter value is 0 or NaN is left as it is. Otherwise
    // every mapped node is animated here, and the filter is applied afterwards.
    if (!node || (mUseFilterAsExclusion && !(node->NodeGetBlend() > 0.0f))) continue;
    REntNode* restNode = entity->EntityGetNode(uint32_t(index), true);
    if (!restNode) continue;
    // The rest node's local pose is the frame that both sampled bone poses are composed into.
    const VCoords3 rest = restNode->NodeGetCoords(false);
    const VCoords3 a = ComposeIntoRest(ABIL_OverlayFrame(data, work.frameZ[b], work.frameA[b], frameA, b), rest);
    const VCoords3 c = ComposeIntoRest(ABIL_OverlayFrame(data, work.frameZ[b], work.frameB[b], frameB, b), rest);
    // The rotation is interpolated by the fraction f and the position is mixed with the same
    // weights; the result's scale is unit.
    VCoords3 result(ABIL_InterpolateAxes(a.axes, c.axes, f), Mix(a.origin, wA, c.origin, wB), VVec3(1, 1, 1));
    // Below full weight, the animated pose is blended toward the node's current local pose, scale
    // included.
    if (w < 1.0f) {
      const VCoords3 now = node->NodeGetCoords(false);
      result = VCoords3(ABIL_InterpolateAxes(now.axes, result.axes, w), Mix(now.origin, 1.0f - w, result.origin, w),
                        Mix(now.scale, 1.0f - w, result.scale, w));
    }
    node->NodeSetCoords(result, false);
  }

  // With the filter used only for exclusion no backup was taken, so nothing is restored.
  if (mUseFilterAsExclusion) return true;
  for (uint32_t k = 0; k < nodeCount; ++k) {
    REntNode* node = entity->EntityGetNode(k, false);
    if (!node) continue;
    const float v = node->NodeGetBlend();
    if (!(v < 1.0f)) continue;
    uint32_t children = 0;  // the walk stops at a child link without a node
    while (children < node->TreeGetChildCount() && node->TreeGetChild(children)) ++children;
    SBoneFramesWork::Fit(work.childBackup, children);
    // The children's world poses are saved before the parent is changed, so their animated
    // orientation can be written back afterwards.
    for (uint32_t c = 0; c < children; ++c) work.childBackup[c] = node->TreeGetChild(c)->NodeGetCoords(true);
    const VCoords3& before = work.backup[k];
    VCoords3 n = node->NodeGetCoords(true);
    // A filter value v between 0 and 1 keeps the saved position and scale and turns the saved axes
    // v of the way toward the animated ones; a value of 0 restores the saved pose entirely.
    n = v > 0.0f ? VCoords3(ABIL_InterpolateAxes(before.axes, n.axes, v), before.origin, before.scale) : before;
    // Rebuilds the axes from the normalised x and y: z is x cross y, and the new y is z cross x,
    // so y is made perpendicular to both x and z.
    VVec3 x = n.axes.x, y = n.axes.y;
    x.Normalize();
    y.Normalize();
    const VVec3 z = x ^ y;
    n.axes = VAxes3(x, z ^ x, z);
    node->NodeSetCoords(n, true);
    for (uint32_t c = 0; c < children; ++c) {
      REntNode* child = node->TreeGetChild(c);
      VCoords3 cc = child->NodeGetCoords(true);
      // Each child keeps the position it has after the parent was set but gets back its animated
      // world orientation.
      cc.axes = work.childBackup[c].axes;
      child->NodeSetCoords(cc, true);
    }
  }
  return true;
}

}  // namespace TRV
