// ROrbTexUVFrames, object type "OrbTexUVFrames": frames of texture coordinates (u, v)
// for one texture stage, indexed by a vertex's texture-UV index of that stage. The
// model names one texture-UV frames object per stage and lets it fill that stage's
// buffer of a vertex evaluation.
//
// All frames hold the same number of coordinates: the first frame's count stands
// for all. Data block, version 1, little-endian; F = "FrameCount", T = "TexUVCount":
//   F x T pairs (u, v: f32), frame after frame     F x T x 8 bytes
// A frame with fewer pairs than T is saved padded with zeros.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbObject.h"

namespace TRV {

class CEntVertexEval;
class REntEntity;

class ROrbTexUVFramesData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbTexUVFramesData, ROrbObjectDataClass)

 public:
  ROrbTexUVFramesData() = default;
  ~ROrbTexUVFramesData() override = default;
  ROrbTexUVFramesData(const ROrbTexUVFramesData&) = delete;
  ROrbTexUVFramesData& operator=(const ROrbTexUVFramesData&) = delete;

  // Refuses a null stream, a version other than 1 and a block shorter than the
  // counts call for (logged; no frame is then kept).
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // False for a null stream or a failed write; `fixups` is untouched.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  TDatArray<TDatArray<SOrbTexUV>>& TexUVFramesGetFrames() { return mFrames; }

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  TDatArray<TDatArray<SOrbTexUV>> mFrames;
  bool mLoading = false;
};

class ROrbTexUVFrames : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbTexUVFrames, ROrbObjectClass)

 public:
  ROrbTexUVFrames() = default;
  ~ROrbTexUVFrames() override = default;
  ROrbTexUVFrames(const ROrbTexUVFrames&) = delete;
  ROrbTexUVFrames& operator=(const ROrbTexUVFrames&) = delete;

  // Creates "FrameCount" and "TexUVCount" when absent.
  void OrbObjInitAttributes() override;
  // Refreshes "FrameCount" and "TexUVCount" from the loaded data. True.
  bool OrbObjAttributeGet(uint32_t handle) override;
  // True; nothing follows the attributes.
  bool OrbObjAttributeSet(uint32_t handle) override;

  // Copies frame 0's (u, v) pairs over the range of the wanted buffer of texture
  // stage `stage` (0 to 7; only the entries frame 0 holds). `frame` is not used.
  // False for a null entity, another stage, a buffer that is not wanted or has no
  // data, or no frame (the data is loaded when needed).
  bool TexUVFramesEval(REntEntity* entity, CEntVertexEval& eval, float frame, uint32_t stage);

  ROrbTexUVFramesData* OrbTexUVFramesGetData(bool loadedOnly);
};

}  // namespace TRV
