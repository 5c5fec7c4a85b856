// Point frames: vertex animation as one set of point positions per frame, with a
// bounding box per frame. ROrbPointFrames ("OrbPointFrames") keeps the positions as
// floats; ROrbQuantPointFrames ("OrbQuantPointFrames") keeps one packed 32-bit value
// per point plus 24-byte group records per frame, which are stored and copied but
// not decoded here. Both follow their "Vertices" and "NormalFrames" attributes with
// weak references.
//
// All frames of an object hold the same number of points (and groups): the first
// frame's counts stand for all. Data blocks, version 1, little-endian; F =
// "FrameCount", P = "PointCount", G = "GroupCount" of the object's attributes:
//   ROrbPointFramesData:       F x (bounds min x, y, z, max x, y, z: f32)   F x 24 bytes
//                              F x P points (x, y, z: f32)                 F x P x 12 bytes
//   ROrbQuantPointFramesData:  F x bounds                                  F x 24 bytes
//                              F x G group records                         F x G x 24 bytes
//                              F x P packed points (u32)                   F x P x 4 bytes
// A frame with fewer points (or groups) than the count is saved padded with zeros.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/RefPtr.h"
#include "Core/Vec.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbEntityBases.h"

namespace TRV {

class ROrbPointFramesData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbPointFramesData, ROrbObjectDataClass)

 public:
  struct CFrame {
    TDatArray<VVec3> points;
    VVec3 boundMin{0.0f, 0.0f, 0.0f};
    VVec3 boundMax{0.0f, 0.0f, 0.0f};
  };

  ROrbPointFramesData() = default;
  ~ROrbPointFramesData() override = default;
  ROrbPointFramesData(const ROrbPointFramesData&) = delete;
  ROrbPointFramesData& operator=(const ROrbPointFramesData&) = delete;

  // Refuses a null stream, a version other than 1 and a block shorter than the
  // counts call for (logged; no frame is then kept).
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // False for a null stream or a failed write; `fixups` is untouched.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  TDatArray<CFrame>& PointFramesGetFrames() { return mFrames; }

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  TDatArray<CFrame> mFrames;
  bool mLoading = false;
};

class ROrbQuantPointFramesData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbQuantPointFramesData, ROrbObjectDataClass)

 public:
  struct CFrame {
    TDatArray<uint32_t> points;             // packed positions
    TDatArray<SOrbQuantPointGroup> groups;  // 24-byte records
    VVec3 boundMin{0.0f, 0.0f, 0.0f};
    VVec3 boundMax{0.0f, 0.0f, 0.0f};
  };

  ROrbQuantPointFramesData() = default;
  ~ROrbQuantPointFramesData() override = default;
  ROrbQuantPointFramesData(const ROrbQuantPointFramesData&) = delete;
  ROrbQuantPointFramesData& operator=(const ROrbQuantPointFramesData&) = delete;

  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  TDatArray<CFrame>& PointFramesGetFrames() { return mFrames; }

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  TDatArray<CFrame> mFrames;
  bool mLoading = false;
};

class ROrbPointFrames : public ROrbPointFramesBase {
  TRV_DECLARE_CLASS(ROrbPointFrames, ROrbObjectClass)

 public:
  ROrbPointFrames() = default;
  ~ROrbPointFrames() override = default;
  ROrbPointFrames(const ROrbPointFrames&) = delete;
  ROrbPointFrames& operator=(const ROrbPointFrames&) = delete;

  // Creates "PlayRate", "Vertices", "NormalFrames", "FrameCount", "PointCount" and
  // the six bound attributes when absent, then follows the two references.
  void OrbObjInitAttributes() override;
  // Refreshes "FrameCount" and "PointCount" from the loaded data. True.
  bool OrbObjAttributeGet(uint32_t handle) override;
  // Follows a new "Vertices" or "NormalFrames" value. True.
  bool OrbObjAttributeSet(uint32_t handle) override;
  ROrbVertices* OrbPointFramesGetVertices() override;
  ROrbNormalFramesBase* OrbPointFramesGetNormalFrames() override;

  ROrbPointFramesData* OrbPointFramesGetData(bool loadedOnly);

 private:
  CRefPtr mVertices;      // follows "Vertices"
  CRefPtr mNormalFrames;  // follows "NormalFrames"
};

class ROrbQuantPointFrames : public ROrbPointFramesBase {
  TRV_DECLARE_CLASS(ROrbQuantPointFrames, ROrbObjectClass)

 public:
  ROrbQuantPointFrames() = default;
  ~ROrbQuantPointFrames() override = default;
  ROrbQuantPointFrames(const ROrbQuantPointFrames&) = delete;
  ROrbQuantPointFrames& operator=(const ROrbQuantPointFrames&) = delete;

  // As ROrbPointFrames, with "GroupCount" after "FrameCount".
  void OrbObjInitAttributes() override;
  // Refreshes "FrameCount", "GroupCount" and "PointCount" from the loaded data.
  bool OrbObjAttributeGet(uint32_t handle) override;
  bool OrbObjAttributeSet(uint32_t handle) override;
  ROrbVertices* OrbPointFramesGetVertices() override;
  ROrbNormalFramesBase* OrbPointFramesGetNormalFrames() override;

  ROrbQuantPointFramesData* OrbPointFramesGetData(bool loadedOnly);

 private:
  CRefPtr mVertices;
  CRefPtr mNormalFrames;
};

}  // namespace TRV
