/*
 * Registers the texture-UV frames object and its data item, keeps the two count attributes in step
 * with the loaded frames, and copies frame 0 into one texture stage's vertex buffer. The frames
 * live in ROrbTexUVFramesData, reached through OrbTexUVFramesGetData. Loading reads FrameCount ×
 * TexUVCount records sized by the object's attributes, and saving writes them by the same counts,
 * so those attributes must hold the right counts before either runs.
 */
#include "Orb/OrbTexUVFrames.h"

#include "Core/Lib.h"
#include "Orb/EntVertexEval.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbTexUVFrames, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbTexUVFrames)
TRV_IMPLEMENT_CLASS_RECORD(ROrbTexUVFramesData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbTexUVFramesData)

namespace {

constexpr uint32_t kOrbTexUVFramesDataVersion = 1;

const SOrbStdAttrSpec kOrbTexUVFramesStdAttrs[] = {
    {"FrameCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"TexUVCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
};
constexpr uint32_t kOrbTexUVFramesStdAttrCount = sizeof(kOrbTexUVFramesStdAttrs) / sizeof(kOrbTexUVFramesStdAttrs[0]);

}  // namespace

void ROrbTexUVFrames::StaticClassInit() {
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbTexUVFrames");
  c->OrbObjClassSetLabelText("Texture UV Frames");
  c->OrbObjClassSetDescription(
      "These objects contain a set of frames with texture UV coordinates\n"
      "capable of being animated on vertices for texturing in a given\n"
      "texture stage.\n");
  c->OrbObjClassSetImage(145, LIB_GetLibraryHandle());
  c->OrbObjClassSetDataClass(ROrbTexUVFramesData::StaticGetClass());
  ORB_AddStdAttrs(c, kOrbTexUVFramesStdAttrs, kOrbTexUVFramesStdAttrCount);
}

void ROrbTexUVFramesData::StaticClassInit() {
  sClass->OrbObjDataClassSetVersion(kOrbTexUVFramesDataVersion);
  sClass->OrbObjDataClassSetFlushable(true);
}

void ROrbTexUVFrames::OrbObjInitAttributes() { ORB_InitStdAttrs(this, kOrbTexUVFramesStdAttrs, kOrbTexUVFramesStdAttrCount); }

bool ROrbTexUVFrames::OrbObjAttributeGet(uint32_t handle) {
  ROrbTexUVFramesData* data = OrbTexUVFramesGetData(true);
  // Load reads FrameCount and TexUVCount to size its records after clearing mFrames. Refreshing
  // them from the half-filled array then would set them to 0, so while the data is missing or
  // loading they keep their stored values.
  if (!data || data->ModelDataIsLoading()) return true;
  TDatArray<TDatArray<SOrbTexUV>>& frames = data->TexUVFramesGetFrames();
  if (ORB_IsAttr(this, handle, "FrameCount"))
    ORB_SetCountAttr(this, handle, frames.GetCount());
  else if (ORB_IsAttr(this, handle, "TexUVCount"))
    ORB_SetCountAttr(this, handle, frames.GetCount() ? frames[0].GetCount() : 0);
  return true;
}

bool ROrbTexUVFrames::OrbObjAttributeSet(uint32_t) { return true; }

ROrbTexUVFramesData* ROrbTexUVFrames::OrbTexUVFramesGetData(bool loadedOnly) {
  return ObjCast<ROrbTexUVFramesData>(OrbObjGetData(loadedOnly));
}

bool ROrbTexUVFrames::TexUVFramesEval(REntEntity* entity, CEntVertexEval& eval, float, uint32_t stage) {
  // The stage is an offset from BUFFER_TEXSTAGE0, so stage 2 picks buffer BUFFER_TEXSTAGE0 + 2.
  if (!entity || stage >= CEntVertexEval::TEXTURE_STAGE_COUNT) return false;
  CEntVertexEval::SBuffer& buffer = eval.buffers[CEntVertexEval::BUFFER_TEXSTAGE0 + stage];
  if (!buffer.BufferIsWanted() || !buffer.data) return false;
  ROrbTexUVFramesData* data = OrbTexUVFramesGetData(false);
  if (!data || data->TexUVFramesGetFrames().IsEmpty()) return false;
  const TDatArray<SOrbTexUV>& frame = data->TexUVFramesGetFrames()[0];
  buffer.BufferCopyRange(frame.GetData(), frame.GetCount());
  return true;
}

bool ROrbTexUVFramesData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  mFrames.Clear();  // whatever happens, the item holds only what this block gives it
  if (!ORB_BlockLoadAccepts(file, version, kOrbTexUVFramesDataVersion, "ROrbTexUVFramesData")) return false;
  // Built on mLoading, the flag that ModelDataIsLoading reports and OrbObjAttributeGet checks. It
  // spans the count reads and the record load below.
  COrbLoadingFlag loading(mLoading);
  ROrbObject* object = OrbObjDataGetObject();
  // The counts come from the object, not from the block: with FrameCount 2 and TexUVCount 4 the
  // block must hold 2 × 4 × 8 = 64 bytes.
  return ORB_LoadFrameRecords(file, ORB_GetCountAttr(object, "FrameCount"), ORB_GetCountAttr(object, "TexUVCount"),
                              mFrames, "ROrbTexUVFramesData");
}

bool ROrbTexUVFramesData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  if (!file) return false;
  ROrbObject* object = OrbObjDataGetObject();
  // Writing by the same attribute counts keeps the block in the shape that load reads back.
  return ORB_SaveFrameRecords(file, ORB_GetCountAttr(object, "FrameCount"), ORB_GetCountAttr(object, "TexUVCount"),
                              mFrames, "ROrbTexUVFramesData");
}

}  // namespace TRV
