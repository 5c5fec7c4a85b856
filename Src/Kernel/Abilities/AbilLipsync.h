// AApplyLipsyncCurve ("Apply Lipsync Curve"): moves a face by a lip-sync curve.
//
// A bone-frames object holds the viseme poses: frame 0 the neutral pose, frames 1
// to 15 the visemes in the order of the curve's tracks. AbilityInit samples those
// 16 frames once for every bone that drives a node of the entity; each evaluation
// takes the 16 viseme weights of the curve at the item's time (looping over the
// curve's whole frames), blends each bone's 16 poses with them and lays the blend
// over the node's current pose. Nothing is weighted by the process blend.
#pragma once

#include <cstdint>

#include "Abilities/LipsyncCurve.h"
#include "Core/DatArray.h"
#include "Core/RefPtr.h"
#include "Core/Vec.h"
#include "Ent/Ability.h"

namespace TRV {

class ROrbBoneFramesData;

// One bone of the viseme bone frames.
struct SVisemeBone {
  int32_t node = -1;    // the entity node it drives; -1: none
  float weight = 0.0f;  // 1 once bound to a node
  VCoords3 poses[LIPSYNC_VISEME_COUNT];  // its pose in viseme frames 0 to 15
};

class AApplyLipsyncCurve : public AAbility {
  TRV_DECLARE_CLASS(AApplyLipsyncCurve, AClass)

 public:
  AApplyLipsyncCurve() = default;

  // Binds every bone of "VisemeBoneFrames" to the entity's node of its name and
  // samples its 16 poses. False without curve, bone frames (or their data) or
  // entity; false with the warning "Viseme animation needs 16 frames" when the
  // bone-frames object's "FrameCount" is below 16.
  bool AbilityInit() override;
  // Lays the blended poses over the bound nodes. False (nodes untouched) without
  // entity, curve or curve data, or for a curve of length 0; true, nodes untouched,
  // when the item's time is not a finite number.
  bool AbilityEval() override;

  // One bone's pose blended by `weights`: origins summed by weight; axes from the
  // weighted sums of each pose's roll, pitch and yaw (taken as they are, no
  // unwrapping; yaw 0 where |Z.y| reaches 0.999); scale 1. One pose of weight 1
  // gives back its own axes away from that limit.
  static VCoords3 BlendVisemePoses(const float weights[LIPSYNC_VISEME_COUNT],
                                   const VCoords3 poses[LIPSYNC_VISEME_COUNT]);

  const TDatArray<SVisemeBone>& GetBones() const { return mBones; }

 protected:
  // The viseme bone frames at `frame` into `coords`, one entry per entity node: the
  // model's rest pose (identity without a rest node), with each bound bone's
  // interpolated frame in place of its node's entry (scale 1, not composed with the
  // rest pose). Frames are taken modulo the frames the data holds. False without
  // entity, bone frames or data.
  bool BoneFramesEval(float frame, TDatArray<VCoords3>& coords);

 private:
  ROrbBoneFramesData* GetFramesData();

  CRefPtr mCurve;   // the ROrbLipsyncCurve
  CRefPtr mFrames;  // the viseme ROrbBoneFrames
  TDatArray<SVisemeBone> mBones;  // one per bone of the bone-frames data
  float mStartFrame = 0.0f;
  float mRateMultiplier = 1.0f;
};

}  // namespace TRV
