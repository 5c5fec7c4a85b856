// Bone frames: one skeletal animation, a sequence of frames that give, for the bones
// it animates, a translation, a rotation and a scale wherever they are present. It
// names the hierarchy it was made for through "BoneHierarchy" and lists its bones by
// name, so one animation drives any skeleton with the same bone names. The
// animation importer creates these objects; the bone-frame abilities read the data
// item directly and decode frames with BoneFramesDecode.
//
// Type "OrbBoneFrames". Attributes: "PlayRate" (float 1), "BoneHierarchy" (object
// reference, changes reported), and the integers "UsedBoneCount", "FrameCount",
// "TranslateCount", "RotateCount" (rotation bytes / 5), "ScaleCount", refreshed from
// the loaded data.
//
// Each presence mask holds, per frame, B = ((UsedBoneCount - 1) >> 3) + 1 bytes:
// the bit of frame f and used bone l is bit (l & 7) of byte f x B + (l >> 3).
// Data block, version 1, little-endian, no header:
//   UsedBoneCount x 4     bone names (string references)        when UsedBoneCount != 0
//   FrameCount x B        translation mask                      when FrameCount and
//   FrameCount x B        rotation mask                           UsedBoneCount != 0
//   FrameCount x B        scale mask
//   FrameCount x 16       frame records: counts (translations, rotations and scales
//                         kept in the frame in bytes 0-2, byte 3 zero), first
//                         translation, first rotation, first scale (u32 each)
//   TranslateCount x 12   translations (3 x f32)
//   RotateCount x 5       packed rotations (Orb/BoneRotation.h)
//   ScaleCount x 12       scales (3 x f32)
// A writer lays the frames out in frame order, each frame's components in used-bone
// order, and gives each frame the running totals of the components stored before it.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/RefPtr.h"
#include "Core/Vec.h"
#include "Orb/OrbObject.h"

namespace TRV {

class ROrbBoneHierarchy;

class ROrbBoneFramesData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbBoneFramesData, ROrbObjectDataClass)

 public:
  struct SFrame {
    uint32_t reserved = 0;          // the frame's counts as the importer writes them (translations in
                                    // byte 0, rotations in byte 1, scales in byte 2); kept as read
    uint32_t firstTranslation = 0;  // index into the translations
    uint32_t firstRotation = 0;     // index into the packed rotations (not bytes)
    uint32_t firstScale = 0;        // index into the scales
  };

  ROrbBoneFramesData() = default;
  ~ROrbBoneFramesData() override = default;
  ROrbBoneFramesData(const ROrbBoneFramesData&) = delete;
  ROrbBoneFramesData& operator=(const ROrbBoneFramesData&) = delete;

  // Reads the block of the counts in the owning object's attributes. Refuses (false,
  // logged; the animation then has no frames) a null stream, a version other than 1
  // a block shorter than its counts, and a frame whose first indices and set bits
  // run past the stored components of a kind (decoding would read past them, and a
  // save without those bits would be another block).
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // Writes the block. False for a null stream, a null fixup table or a failed write.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  // Mask bytes per frame: ((UsedBoneCount - 1) >> 3) + 1 of the data's bone names; 0
  // without names.
  uint32_t BoneFramesGetMaskBytes() const;
  // Whether `mask` has the bit of frame `frame` and used bone `bone`; false past
  // the mask.
  bool BoneFramesGetBit(const TDatArray<uint8_t>& mask, uint32_t frame, uint32_t bone) const;
  // Decodes frame `frame` into per-bone coordinates: for each used bone, up to
  // `count`, the identity frame with the origin, the axes and the scale replaced by
  // the stored translation, rotation and scale where the frame has them. False when
  // the frame does not exist. Components past the stored ones are left out.
  bool BoneFramesDecode(uint32_t frame, VCoords3* out, uint32_t count) const;

  TDatArray<COrbRefString>& BoneFramesGetBoneNames() { return mBoneNames; }
  TDatArray<uint8_t>& BoneFramesGetTranslateMask() { return mTranslateMask; }
  TDatArray<uint8_t>& BoneFramesGetRotateMask() { return mRotateMask; }
  TDatArray<uint8_t>& BoneFramesGetScaleMask() { return mScaleMask; }
  TDatArray<SFrame>& BoneFramesGetFrames() { return mFrames; }
  TDatArray<VVec3>& BoneFramesGetTranslations() { return mTranslations; }
  // Five bytes per rotation.
  TDatArray<uint8_t>& BoneFramesGetRotations() { return mRotations; }
  TDatArray<VVec3>& BoneFramesGetScales() { return mScales; }

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  // Clears the bits of frames whose components of one kind run past the stored
  // ones; returns how many frames lost bits.
  uint32_t CheckFrames();

  TDatArray<COrbRefString> mBoneNames;  // position: used-bone index
  TDatArray<uint8_t> mTranslateMask;
  TDatArray<uint8_t> mRotateMask;
  TDatArray<uint8_t> mScaleMask;
  TDatArray<SFrame> mFrames;
  TDatArray<VVec3> mTranslations;
  TDatArray<uint8_t> mRotations;
  TDatArray<VVec3> mScales;
  bool mLoading = false;
};

class ROrbBoneFrames : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbBoneFrames, ROrbObjectClass)

 public:
  ROrbBoneFrames() = default;
  // Lets go of the hierarchy first.
  ~ROrbBoneFrames() override;
  ROrbBoneFrames(const ROrbBoneFrames&) = delete;
  ROrbBoneFrames& operator=(const ROrbBoneFrames&) = delete;

  // Creates the seven attributes when absent, then follows "BoneHierarchy".
  void OrbObjInitAttributes() override;
  // Refreshes the counts while the data is loaded. True.
  bool OrbObjAttributeGet(uint32_t handle) override;
  // Follows a new "BoneHierarchy" (null for anything but a hierarchy). True.
  bool OrbObjAttributeSet(uint32_t handle) override;

  // The hierarchy named by "BoneHierarchy"; null when none or gone.
  ROrbBoneHierarchy* BoneFramesGetHierarchy();
  ROrbBoneFramesData* BoneFramesGetData(bool loadedOnly);

 protected:
  // Points the hierarchy reference at `hierarchy` unless it already points there.
  void SetHierarchy(ROrbBoneHierarchy* hierarchy);

 private:
  CRefPtr mHierarchy;  // follows "BoneHierarchy"
};

}  // namespace TRV
