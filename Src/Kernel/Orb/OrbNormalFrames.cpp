/*
 * Registers two normal-frame object types and their data types, which differ only in element type
 * (VVec3 or uint16_t), so the helpers here are templates shared by both. Both object types get the
 * same four standard attributes and follow "Vertices" with a weak reference, on init and on each
 * change. Reading "FrameCount" or "NormalCount" refreshes it from already loaded data, except
 * while a load is filling that data. A block is read and written by the counts the attributes
 * hold, so those must match the block.
 */
#include "Orb/OrbNormalFrames.h"

#include "Core/Lib.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbVertices.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbNormalFrames, ROrbNormalFramesBase, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbNormalFrames)
TRV_IMPLEMENT_CLASS_RECORD(ROrbQuantNormalFrames, ROrbNormalFramesBase, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbQuantNormalFrames)
TRV_IMPLEMENT_CLASS_RECORD(ROrbNormalFramesData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbNormalFramesData)
TRV_IMPLEMENT_CLASS_RECORD(ROrbQuantNormalFramesData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbQuantNormalFramesData)

namespace {

constexpr uint32_t kOrbNormalFramesDataVersion = 1;
constexpr uint32_t kOrbNormalFramesImage = 143;

// Both types share this table, so both get the same four attributes with the same flags.
const SOrbStdAttrSpec kOrbNormalFramesStdAttrs[] = {
    {"PlayRate", IOrbAttrTable::ATTR_FLOAT, 1.0f, 0},
    {"Vertices", IOrbAttrTable::ATTR_OBJECT, 0.0f, 0x2},
    {"FrameCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"NormalCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
};
// Derived from the array, so a new row reaches both registration and ORB_InitStdAttrs.
constexpr uint32_t kOrbNormalFramesStdAttrCount = sizeof(kOrbNormalFramesStdAttrs) / sizeof(kOrbNormalFramesStdAttrs[0]);

// Only the type name, label, description and data class differ between the two types.
void InitClass(ROrbObjectClass* c, const char* type, const char* label, const char* description,
               ROrbObjectDataClass* dataClass) {
  c->OrbObjClassSetTypeName(type);
  c->OrbObjClassSetLabelText(label);
  c->OrbObjClassSetDescription(description);
  c->OrbObjClassSetImage(kOrbNormalFramesImage, LIB_GetLibraryHandle());
  c->OrbObjClassSetDataClass(dataClass);
  ORB_AddStdAttrs(c, kOrbNormalFramesStdAttrs, kOrbNormalFramesStdAttrCount);
}

void InitDataClass(ROrbObjectDataClass* c) {
  c->OrbObjDataClassSetVersion(kOrbNormalFramesDataVersion);
  // A flushable data class makes OrbObjGetData re-link the object into the workspace's flush list
  // each time the data is fetched.
  c->OrbObjDataClassSetFlushable(true);
}

void FollowVertices(ROrbObject* object, CRefPtr& vertices) {
  // The reference becomes null when the attribute names no object or one that is not an
  // ROrbVertices.
  vertices.Set(ObjCast<ROrbVertices>(object->OrbObjGetAttributes()->AttrTableGetObjectNamed("Vertices", 0, nullptr)));
}

// The shared attribute refresh of both types.
template <typename T>
void RefreshCounts(ROrbObject* object, uint32_t handle, TDatArray<TDatArray<T>>& frames) {
  // Other handles are left alone. NormalCount comes from the first frame only: 3 frames of 120
  // normals give FrameCount 3 and NormalCount 120; no frames give 0 for both.
  if (ORB_IsAttr(object, handle, "FrameCount"))
    ORB_SetCountAttr(object, handle, frames.GetCount());
  else if (ORB_IsAttr(object, handle, "NormalCount"))
    ORB_SetCountAttr(object, handle, frames.GetCount() ? frames[0].GetCount() : 0);
}

template <typename T>
bool LoadFrames(ROrbObjectData* data, IFileRead* file, uint32_t version, TDatArray<TDatArray<T>>& frames,
                bool& loadingFlag, const char* owner) {
  frames.Clear();  // whatever happens, the item holds only what this block gives it
  if (!ORB_BlockLoadAccepts(file, version, kOrbNormalFramesDataVersion, owner)) return false;
  // Holds the data's loading flag for the rest of the call, so OrbObjAttributeGet does not refresh
  // the counts from half-read frames while they are read below.
  COrbLoadingFlag loading(loadingFlag);
  ROrbObject* object = data->OrbObjDataGetObject();
  // The record counts come from the attributes, not from the block: F = 2 and N = 100 call for
  // 2400 bytes of float normals, or 400 packed.
  return ORB_LoadFrameRecords(file, ORB_GetCountAttr(object, "FrameCount"), ORB_GetCountAttr(object, "NormalCount"),
                              frames, owner);
}

template <typename T>
bool SaveFrames(ROrbObjectData* data, IFileWrite* file, const TDatArray<TDatArray<T>>& frames, const char* owner) {
  if (!file) return false;
  ROrbObject* object = data->OrbObjDataGetObject();
  // Uses the same attribute counts as loading, so a save writes back exactly what a load reads.
  return ORB_SaveFrameRecords(file, ORB_GetCountAttr(object, "FrameCount"), ORB_GetCountAttr(object, "NormalCount"),
                              frames, owner);
}

}  // namespace

// --- ROrbNormalFrames --------------------------------------------------------

void ROrbNormalFrames::StaticClassInit() {
  InitClass(sClass, "OrbNormalFrames", "Point Normal Frames",
            "These objects contain a set of frames with uncompressed point normals,\n"
            "used for lighting information during vertex animation.\n",
            ROrbNormalFramesData::StaticGetClass());
}

void ROrbNormalFramesData::StaticClassInit() { InitDataClass(sClass); }

void ROrbNormalFrames::OrbObjInitAttributes() {
  ORB_InitStdAttrs(this, kOrbNormalFramesStdAttrs, kOrbNormalFramesStdAttrCount);
  FollowVertices(this, mVertices);
}

bool ROrbNormalFrames::OrbObjAttributeGet(uint32_t handle) {
  // Passing true means reading an attribute never loads the block; without loaded data the stored
  // count stands.
  ROrbNormalFramesData* data = OrbNormalFramesGetData(true);
  if (data && !data->ModelDataIsLoading()) RefreshCounts(this, handle, data->NormalFramesGetFrames());
  return true;
}

bool ROrbNormalFrames::OrbObjAttributeSet(uint32_t handle) {
  // Any other attribute is ignored.
  if (ORB_IsAttr(this, handle, "Vertices")) FollowVertices(this, mVertices);
  return true;
}

ROrbVertices* ROrbNormalFrames::OrbNormalFramesGetVertices() { return ObjCast<ROrbVertices>(mVertices.GetObject()); }

ROrbNormalFramesData* ROrbNormalFrames::OrbNormalFramesGetData(bool loadedOnly) {
  return ObjCast<ROrbNormalFramesData>(OrbObjGetData(loadedOnly));
}

bool ROrbNormalFramesData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  return LoadFrames(this, file, version, mFrames, mLoading, "ROrbNormalFramesData");
}

// The fixup table is not used, as normal frames hold no references.
bool ROrbNormalFramesData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  return SaveFrames(this, file, mFrames, "ROrbNormalFramesData");
}

// --- ROrbQuantNormalFrames ---------------------------------------------------

void ROrbQuantNormalFrames::StaticClassInit() {
  InitClass(sClass, "OrbQuantNormalFrames", "Quantized Point Normal Frames",
            "These objects contain a set of frames with quantized (compressed) point\n"
            "normals, used for lighting information during vertex animation.\n",
            ROrbQuantNormalFramesData::StaticGetClass());
}

void ROrbQuantNormalFramesData::StaticClassInit() { InitDataClass(sClass); }

void ROrbQuantNormalFrames::OrbObjInitAttributes() {
  ORB_InitStdAttrs(this, kOrbNormalFramesStdAttrs, kOrbNormalFramesStdAttrCount);
  FollowVertices(this, mVertices);
}

bool ROrbQuantNormalFrames::OrbObjAttributeGet(uint32_t handle) {
  // Same steps as the float type; only the element type of the frames differs.
  ROrbQuantNormalFramesData* data = OrbNormalFramesGetData(true);
  if (data && !data->ModelDataIsLoading()) RefreshCounts(this, handle, data->NormalFramesGetFrames());
  return true;
}

bool ROrbQuantNormalFrames::OrbObjAttributeSet(uint32_t handle) {
  if (ORB_IsAttr(this, handle, "Vertices")) FollowVertices(this, mVertices);
  return true;
}

ROrbVertices* ROrbQuantNormalFrames::OrbNormalFramesGetVertices() {
  return ObjCast<ROrbVertices>(mVertices.GetObject());
}

ROrbQuantNormalFramesData* ROrbQuantNormalFrames::OrbNormalFramesGetData(bool loadedOnly) {
  return ObjCast<ROrbQuantNormalFramesData>(OrbObjGetData(loadedOnly));
}

bool ROrbQuantNormalFramesData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  return LoadFrames(this, file, version, mFrames, mLoading, "ROrbQuantNormalFramesData");
}

// Writes F x N packed values under the same counts the load uses.
bool ROrbQuantNormalFramesData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  return SaveFrames(this, file, mFrames, "ROrbQuantNormalFramesData");
}

}  // namespace TRV
