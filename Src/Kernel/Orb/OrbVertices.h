// ROrbVertices, object type "OrbVertices": a model's vertices (for each vertex the
// indices of its point, normal, colour and material) and, per texture stage, one
// texture-UV index per vertex.
//
// Data block, version 1, little-endian; V = "VertexCount", S = "TextureStageCount"
// of the object's attributes:
//   V vertex records (point, normal, colour, material: u16 each)      V x 8 bytes
//   S x V texture-UV indices (u16), the V indices of stage 0 first     S x V x 2 bytes
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Orb/EntModel.h"
#include "Orb/OrbObject.h"

namespace TRV {

class ROrbVerticesData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbVerticesData, ROrbObjectDataClass)

 public:
  ROrbVerticesData() = default;
  ~ROrbVerticesData() override = default;
  ROrbVerticesData(const ROrbVerticesData&) = delete;
  ROrbVerticesData& operator=(const ROrbVerticesData&) = delete;

  // Refuses a null stream, a version other than 1 and a block shorter than the
  // counts call for (logged; the arrays are then left empty).
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // False for a null stream or a failed write. No references: `fixups` is untouched.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  TDatArray<SEntModelVertex>& VerticesGetVertices() { return mVertices; }
  // Stage-major: the indices of stage s are entries s x V to s x V + V - 1.
  TDatArray<uint16_t>& VerticesGetStageUVs() { return mStageUVs; }

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  TDatArray<SEntModelVertex> mVertices;
  TDatArray<uint16_t> mStageUVs;
  bool mLoading = false;
};

class ROrbVertices : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbVertices, ROrbObjectClass)

 public:
  ROrbVertices() = default;
  ~ROrbVertices() override = default;
  ROrbVertices(const ROrbVertices&) = delete;
  ROrbVertices& operator=(const ROrbVertices&) = delete;

  // Creates the integer attributes "VertexCount", "TextureStageCount" (both refreshed
  // from the data, protected), "PointCount", "NormalCount", "ColorCount" and
  // "TexUVCount" (protected) when absent.
  void OrbObjInitAttributes() override;
  // Refreshes "VertexCount" and "TextureStageCount" from the data when it is loaded
  // (never loads it). True.
  bool OrbObjAttributeGet(uint32_t handle) override;

  // The data item; with `loadedOnly` false it is made or loaded when needed.
  ROrbVerticesData* OrbVerticesGetData(bool loadedOnly);
};

}  // namespace TRV
