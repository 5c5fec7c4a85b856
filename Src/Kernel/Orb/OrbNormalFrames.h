// Normal frames: one set of point normals per frame, the lighting companion of point
// frames. ROrbNormalFrames ("OrbNormalFrames") keeps each normal as three floats;
// ROrbQuantNormalFrames ("OrbQuantNormalFrames") as one packed 16-bit value, stored
// and copied but not decoded here. Both follow their "Vertices" attribute with a
// weak reference.
//
// All frames of an object hold the same number of normals: the first frame's count
// stands for all. Data blocks, version 1, little-endian; F = "FrameCount", N =
// "NormalCount" of the object's attributes:
//   ROrbNormalFramesData:       F x N normals (x, y, z: f32)   F x N x 12 bytes
//   ROrbQuantNormalFramesData:  F x N packed normals (u16)     F x N x 2 bytes
// A frame with fewer normals than N is saved padded with zeros.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/RefPtr.h"
#include "Core/Vec.h"
#include "Orb/OrbEntityBases.h"

namespace TRV {

class ROrbNormalFramesData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbNormalFramesData, ROrbObjectDataClass)

 public:
  ROrbNormalFramesData() = default;
  ~ROrbNormalFramesData() override = default;
  ROrbNormalFramesData(const ROrbNormalFramesData&) = delete;
  ROrbNormalFramesData& operator=(const ROrbNormalFramesData&) = delete;

  // Refuses a null stream, a version other than 1 and a block shorter than the
  // counts call for (logged; no frame is then kept).
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // False for a null stream or a failed write; `fixups` is untouched.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  TDatArray<TDatArray<VVec3>>& NormalFramesGetFrames() { return mFrames; }

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  TDatArray<TDatArray<VVec3>> mFrames;
  bool mLoading = false;
};

class ROrbQuantNormalFramesData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbQuantNormalFramesData, ROrbObjectDataClass)

 public:
  ROrbQuantNormalFramesData() = default;
  ~ROrbQuantNormalFramesData() override = default;
  ROrbQuantNormalFramesData(const ROrbQuantNormalFramesData&) = delete;
  ROrbQuantNormalFramesData& operator=(const ROrbQuantNormalFramesData&) = delete;

  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  TDatArray<TDatArray<uint16_t>>& NormalFramesGetFrames() { return mFrames; }

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  TDatArray<TDatArray<uint16_t>> mFrames;
  bool mLoading = false;
};

class ROrbNormalFrames : public ROrbNormalFramesBase {
  TRV_DECLARE_CLASS(ROrbNormalFrames, ROrbObjectClass)

 public:
  ROrbNormalFrames() = default;
  ~ROrbNormalFrames() override = default;
  ROrbNormalFrames(const ROrbNormalFrames&) = delete;
  ROrbNormalFrames& operator=(const ROrbNormalFrames&) = delete;

  // Creates "PlayRate", "Vertices", "FrameCount" and "NormalCount" when absent, then
  // follows "Vertices".
  void OrbObjInitAttributes() override;
  // Refreshes "FrameCount" and "NormalCount" from the loaded data. True.
  bool OrbObjAttributeGet(uint32_t handle) override;
  // Follows a new "Vertices" value. True.
  bool OrbObjAttributeSet(uint32_t handle) override;
  ROrbVertices* OrbNormalFramesGetVertices() override;

  ROrbNormalFramesData* OrbNormalFramesGetData(bool loadedOnly);

 private:
  CRefPtr mVertices;  // follows "Vertices"
};

class ROrbQuantNormalFrames : public ROrbNormalFramesBase {
  TRV_DECLARE_CLASS(ROrbQuantNormalFrames, ROrbObjectClass)

 public:
  ROrbQuantNormalFrames() = default;
  ~ROrbQuantNormalFrames() override = default;
  ROrbQuantNormalFrames(const ROrbQuantNormalFrames&) = delete;
  ROrbQuantNormalFrames& operator=(const ROrbQuantNormalFrames&) = delete;

  void OrbObjInitAttributes() override;
  bool OrbObjAttributeGet(uint32_t handle) override;
  bool OrbObjAttributeSet(uint32_t handle) override;
  ROrbVertices* OrbNormalFramesGetVertices() override;

  ROrbQuantNormalFramesData* OrbNormalFramesGetData(bool loadedOnly);

 private:
  CRefPtr mVertices;
};

}  // namespace TRV
