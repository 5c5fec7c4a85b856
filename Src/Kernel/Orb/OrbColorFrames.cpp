/*
 * Holds frames of 32-bit color values that a model can play on its vertices, with the standard
 * attributes PlayRate, FrameCount and ColorCount. The data block is read and written at the size
 * given by the owning object's FrameCount and ColorCount, so those counts must be right before a
 * load. Reading either count attribute refreshes it from the loaded frames, except while a load is
 * running. Evaluation copies the first frame into the entity's color buffer.
 */
#include "Orb/OrbColorFrames.h"

#include "Core/Lib.h"
#include "Orb/EntVertexEval.h"
#include "Orb/ModelBlock.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbColorFrames, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbColorFrames)
TRV_IMPLEMENT_CLASS_RECORD(ROrbColorFramesData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbColorFramesData)

namespace {

constexpr uint32_t kOrbColorFramesDataVersion = 1;

const SOrbStdAttrSpec kOrbColorFramesStdAttrs[] = {
    {"PlayRate", IOrbAttrTable::ATTR_FLOAT, 1.0f, 0},
    {"FrameCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"ColorCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
};
constexpr uint32_t kOrbColorFramesStdAttrCount = sizeof(kOrbColorFramesStdAttrs) / sizeof(kOrbColorFramesStdAttrs[0]);

}  // namespace

// Fills the class record: type name, label, description, image, data class and the three standard
// attributes.
void ROrbColorFrames::StaticClassInit() {
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbColorFrames");
  c->OrbObjClassSetLabelText("Color/Alpha Frames");
  c->OrbObjClassSetDescription(
      "These objects contain a set of frames with 32-bit ARGB values\n"
      "capable of being animated on vertices for color & alpha effects.\n");
  c->OrbObjClassSetImage(144, LIB_GetLibraryHandle());
  c->OrbObjClassSetDataClass(ROrbColorFramesData::StaticGetClass());
  ORB_AddStdAttrs(c, kOrbColorFramesStdAttrs, kOrbColorFramesStdAttrCount);
}

void ROrbColorFramesData::StaticClassInit() {
  sClass->OrbObjDataClassSetVersion(kOrbColorFramesDataVersion);
  sClass->OrbObjDataClassSetFlushable(true);
}

void ROrbColorFrames::OrbObjInitAttributes() { ORB_InitStdAttrs(this, kOrbColorFramesStdAttrs, kOrbColorFramesStdAttrCount); }

// Always true; the counts are refreshed only while the data is loaded, and not during
// OrbObjDataLoad, since the load reads these same counts to size the block.
bool ROrbColorFrames::OrbObjAttributeGet(uint32_t handle) {
  ROrbColorFramesData* data = OrbColorFramesGetData(true);
  if (!data || data->ModelDataIsLoading()) return true;
  TDatArray<TDatArray<uint32_t>>& frames = data->ColorFramesGetFrames();
  if (ORB_IsAttr(this, handle, "FrameCount"))
    ORB_SetCountAttr(this, handle, frames.GetCount());
  else if (ORB_IsAttr(this, handle, "ColorCount"))
    ORB_SetCountAttr(this, handle, frames.GetCount() ? frames[0].GetCount() : 0);
  return true;
}

bool ROrbColorFrames::OrbObjAttributeSet(uint32_t) { return true; }

ROrbColorFramesData* ROrbColorFrames::OrbColorFramesGetData(bool loadedOnly) {
  return ObjCast<ROrbColorFramesData>(OrbObjGetData(loadedOnly));
}

// False when the entity is null, the color buffer is not wanted or has no storage, or there are no
// frames; the data is loaded on demand (loadedOnly false).
bool ROrbColorFrames::ColorFramesEval(REntEntity* entity, CEntVertexEval& eval, float) {
  CEntVertexEval::SBuffer& buffer = eval.buffers[CEntVertexEval::BUFFER_COLORS];
  if (!entity || !buffer.BufferIsWanted() || !buffer.data) return false;
  ROrbColorFramesData* data = OrbColorFramesGetData(false);
  if (!data || data->ColorFramesGetFrames().IsEmpty()) return false;
  const TDatArray<uint32_t>& frame = data->ColorFramesGetFrames()[0];
  buffer.BufferCopyRange(frame.GetData(), frame.GetCount());
  return true;
}

bool ROrbColorFramesData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  mFrames.Clear();  // whatever happens, the item holds only what this block gives it
  if (!ORB_BlockLoadAccepts(file, version, kOrbColorFramesDataVersion, "ROrbColorFramesData")) return false;
  // Marks the item as loading until the load returns, so attribute reads leave FrameCount and
  // ColorCount alone meanwhile.
  COrbLoadingFlag loading(mLoading);
  ROrbObject* object = OrbObjDataGetObject();
  return ORB_LoadFrameRecords(file, ORB_GetCountAttr(object, "FrameCount"), ORB_GetCountAttr(object, "ColorCount"),
                              mFrames, "ROrbColorFramesData");
}

// The sizes written come from the attributes, not from mFrames; the fixup table is not used.
bool ROrbColorFramesData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  if (!file) return false;
  ROrbObject* object = OrbObjDataGetObject();
  return ORB_SaveFrameRecords(file, ORB_GetCountAttr(object, "FrameCount"), ORB_GetCountAttr(object, "ColorCount"),
                              mFrames, "ROrbColorFramesData");
}

}  // namespace TRV
