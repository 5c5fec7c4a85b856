// ROrbColorFrames, object type "OrbColorFrames": frames of 32-bit ARGB colours,
// indexed by a vertex's colour index. The model names one colour frames object and
// lets it fill the colours buffer of a vertex evaluation.
//
// All frames hold the same number of colours: the first frame's count stands for
// all. Data block, version 1, little-endian; F = "FrameCount", C = "ColorCount":
//   F x C colours (u32 ARGB), frame after frame     F x C x 4 bytes
// A frame with fewer colours than C is saved padded with zeros.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Orb/OrbObject.h"

namespace TRV {

class CEntVertexEval;
class REntEntity;

class ROrbColorFramesData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbColorFramesData, ROrbObjectDataClass)

 public:
  ROrbColorFramesData() = default;
  ~ROrbColorFramesData() override = default;
  ROrbColorFramesData(const ROrbColorFramesData&) = delete;
  ROrbColorFramesData& operator=(const ROrbColorFramesData&) = delete;

  // Refuses a null stream, a version other than 1 and a block shorter than the
  // counts call for (logged; no frame is then kept).
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // False for a null stream or a failed write; `fixups` is untouched.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  TDatArray<TDatArray<uint32_t>>& ColorFramesGetFrames() { return mFrames; }

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  TDatArray<TDatArray<uint32_t>> mFrames;
  bool mLoading = false;
};

class ROrbColorFrames : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbColorFrames, ROrbObjectClass)

 public:
  ROrbColorFrames() = default;
  ~ROrbColorFrames() override = default;
  ROrbColorFrames(const ROrbColorFrames&) = delete;
  ROrbColorFrames& operator=(const ROrbColorFrames&) = delete;

  // Creates "PlayRate", "FrameCount" and "ColorCount" when absent.
  void OrbObjInitAttributes() override;
  // Refreshes "FrameCount" and "ColorCount" from the loaded data. True.
  bool OrbObjAttributeGet(uint32_t handle) override;
  // True; nothing follows the attributes.
  bool OrbObjAttributeSet(uint32_t handle) override;

  // Copies frame 0's colours over the range of the wanted colours buffer (only the
  // entries frame 0 holds; the rest of the range is left alone). `frame` is not
  // used: frame 0 is always copied. False for a null entity, a colours buffer that
  // is not wanted or has no data, or no frame (the data is loaded when needed).
  bool ColorFramesEval(REntEntity* entity, CEntVertexEval& eval, float frame);

  ROrbColorFramesData* OrbColorFramesGetData(bool loadedOnly);
};

}  // namespace TRV
