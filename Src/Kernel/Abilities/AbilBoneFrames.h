// AApplyBoneFrames: plays a skeletal animation of a bone-frames object on the nodes
// of the running entity.
//
// Each evaluation samples the animation at the item's local time (times the rate,
// plus the start frame, looping), lays the two neighbouring frames over the model's
// rest pose, interpolates them, blends the result with the node's current pose by
// the blend ramp x BlendFactor x the process blend, and then honours the node
// filter: a node whose filter value is below 1 keeps (part of) its pose from before
// this ability while its direct children keep their animated world orientation.
// With UseFilterAsExclusion the filter only excludes nodes whose value is 0.
//
// Working storage is shared by all instances and only grows, so a frame allocates
// nothing once the largest entity was seen. Not re-entrant.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/RefPtr.h"
#include "Core/Vec.h"
#include "Ent/Ability.h"

namespace TRV {

class ROrbBoneFramesData;

// `frame` (decoded frame `index` of `data`) laid over `base`: each component of bone
// `bone` that frame `index` stores replaces base's. Frames other than 0 are laid
// over frame 0 this way, so a bone a frame leaves out keeps frame 0's pose.
VCoords3 ABIL_OverlayFrame(ROrbBoneFramesData* data, const VCoords3& base, const VCoords3& frame, uint32_t index,
                           uint32_t bone);

class AApplyBoneFrames : public AAbility {
  TRV_DECLARE_CLASS(AApplyBoneFrames, AClass)

 public:
  AApplyBoneFrames() = default;

  // Reads the parameters and maps every bone of the data to the entity's node of
  // that name (-1 when there is none, or it is excluded). False without a
  // bone-frames object, entity or data.
  bool AbilityInit() override;
  // True when nothing needs doing; false when the entity, the object or its data
  // went away (nodes untouched).
  bool AbilityEval() override;

  // The ramp weight at local time `t`.
  float BlendRamp(float t) const;
  // The entity node index of each bone (-1: none).
  const TDatArray<int32_t>& BoneMap() const { return mBoneMap; }

 private:
  ROrbBoneFramesData* GetData();

  CRefPtr mFrames;  // the bone-frames object
  float mStartFrame = 0.0f;
  float mRateMultiplier = 1.0f;
  TDatArray<int32_t> mBoneMap;  // entity node index per bone; -1: none
  float mBlendFactor = 1.0f;
  float mBlendInFrameCount = 0.0f;
  float mBlendOutStartFrame = 0.0f;
  float mBlendOutFrameCount = 0.0f;
  bool mUseFilterAsExclusion = false;
};

}  // namespace TRV
