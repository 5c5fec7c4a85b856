/*
 * Registers the class records of two vertex-animation object types and their data types, and moves
 * their frames between data blocks and memory. Each object keeps its "Vertices" and "NormalFrames"
 * attributes mirrored in two CRefPtr members, set on init and again whenever either attribute
 * changes. The count attributes ("FrameCount", "PointCount" and, for the quantized type,
 * "GroupCount") drive both directions: load and save size the block from them, and reading an
 * attribute refreshes them from the loaded frames. The count attributes must therefore hold their
 * values before a data block is loaded.
 */
#include "Orb/OrbPointFrames.h"

#include "Core/Lib.h"
#include "Orb/OrbVertices.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbPointFrames, ROrbPointFramesBase, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbPointFrames)
TRV_IMPLEMENT_CLASS_RECORD(ROrbQuantPointFrames, ROrbPointFramesBase, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbQuantPointFrames)
TRV_IMPLEMENT_CLASS_RECORD(ROrbPointFramesData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbPointFramesData)
TRV_IMPLEMENT_CLASS_RECORD(ROrbQuantPointFramesData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbQuantPointFramesData)

namespace {

// Both data types are registered with this version, and their loads hand it to
// ORB_BlockLoadAccepts together with the block's own version.
constexpr uint32_t kOrbPointFramesDataVersion = 1;
// Bitmap resource id shown by both classes, looked up in this library's own module.
constexpr uint32_t kOrbPointFramesImage = 142;
// One frame's bounds: a min and a max VVec3 of three 4-byte floats each, 2 x 12 = 24 bytes.
constexpr uint32_t kBoundsBytes = 24;

// Shared by both attribute lists, so both end with the same six bound attributes in the same
// order.
#define ORB_POINT_FRAMES_BOUNDS                                 \
  {"BoundMinX", IOrbAttrTable::ATTR_FLOAT, 0.0f, 0x14},         \
      {"BoundMinY", IOrbAttrTable::ATTR_FLOAT, 0.0f, 0x14},     \
      {"BoundMinZ", IOrbAttrTable::ATTR_FLOAT, 0.0f, 0x14},     \
      {"BoundMaxX", IOrbAttrTable::ATTR_FLOAT, 0.0f, 0x14},     \
      {"BoundMaxY", IOrbAttrTable::ATTR_FLOAT, 0.0f, 0x14},     \
      {"BoundMaxZ", IOrbAttrTable::ATTR_FLOAT, 0.0f, 0x14}

// Standard attributes of "OrbPointFrames", 11 in all, added to the class in this order.
const SOrbStdAttrSpec kOrbPointFramesStdAttrs[] = {
    {"PlayRate", IOrbAttrTable::ATTR_FLOAT, 1.0f, 0},
    {"Vertices", IOrbAttrTable::ATTR_OBJECT, 0.0f, 0x2},
    {"NormalFrames", IOrbAttrTable::ATTR_OBJECT, 0.0f, 0x2},
    {"FrameCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"PointCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    ORB_POINT_FRAMES_BOUNDS,
};
// Standard attributes of "OrbQuantPointFrames": the same as above with "GroupCount" after
// "FrameCount", 12 in all.
const SOrbStdAttrSpec kQuantStdAttrs[] = {
    {"PlayRate", IOrbAttrTable::ATTR_FLOAT, 1.0f, 0},
    {"Vertices", IOrbAttrTable::ATTR_OBJECT, 0.0f, 0x2},
    {"NormalFrames", IOrbAttrTable::ATTR_OBJECT, 0.0f, 0x2},
    {"FrameCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"GroupCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"PointCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    ORB_POINT_FRAMES_BOUNDS,
};
#undef ORB_POINT_FRAMES_BOUNDS
// Counted from the arrays themselves, so adding an entry above needs no other change.
constexpr uint32_t kOrbPointFramesStdAttrCount = sizeof(kOrbPointFramesStdAttrs) / sizeof(kOrbPointFramesStdAttrs[0]);
constexpr uint32_t kQuantStdAttrCount = sizeof(kQuantStdAttrs) / sizeof(kQuantStdAttrs[0]);

// Fills a class record; the two types differ only in the arguments, and both show the same
// picture.
void InitClass(ROrbObjectClass* c, const char* type, const char* label, const char* description,
               ROrbObjectDataClass* dataClass, const SOrbStdAttrSpec* attrs, uint32_t attrCount) {
  c->OrbObjClassSetTypeName(type);
  c->OrbObjClassSetLabelText(label);
  c->OrbObjClassSetDescription(description);
  c->OrbObjClassSetImage(kOrbPointFramesImage, LIB_GetLibraryHandle());
  c->OrbObjClassSetDataClass(dataClass);
  ORB_AddStdAttrs(c, attrs, attrCount);
}

// Both types follow their "Vertices" and "NormalFrames" attributes alike.
void FollowReference(ROrbObject* object, const char* name, CRefPtr& reference, bool vertices) {
  // `vertices` chooses the type the value is cast to: ROrbVertices for "Vertices",
  // ROrbNormalFramesBase for "NormalFrames".
  ROrbObject* value = object->OrbObjGetAttributes()->AttrTableGetObjectNamed(name, 0, nullptr);
  if (vertices)
    reference.Set(ObjCast<ROrbVertices>(value));
  else
    reference.Set(ObjCast<ROrbNormalFramesBase>(value));
}

void FollowReferences(ROrbObject* object, CRefPtr& vertices, CRefPtr& normalFrames) {
  FollowReference(object, "Vertices", vertices, true);
  FollowReference(object, "NormalFrames", normalFrames, false);
}

// Only the two reference attributes are followed; a change to any other attribute leaves both
// members as they are.
void FollowChangedReference(ROrbObject* object, uint32_t handle, CRefPtr& vertices, CRefPtr& normalFrames) {
  if (ORB_IsAttr(object, handle, "Vertices"))
    FollowReference(object, "Vertices", vertices, true);
  else if (ORB_IsAttr(object, handle, "NormalFrames"))
    FollowReference(object, "NormalFrames", normalFrames, false);
}

// Bytes of a block of `frameCount` frames, each with its bounds, `groupBytes` and
// `pointBytes` (each below 2^37, from 31-bit counts).
uint64_t FramesBlockSize(uint32_t frameCount, uint64_t groupBytes, uint64_t pointBytes) {
  // 64-bit size of the whole block. For example, with 10 frames and 100 float points, each frame
  // takes 24 + 100 x 12 = 1224 bytes, so the block is 12240 bytes; quantized with 2 groups and 100
  // points, each frame takes 24 + 48 + 400 = 472 bytes, so the block is 4720 bytes.
  return ORB_BlockMul(frameCount, kBoundsBytes + groupBytes + pointBytes);
}

// Min before max; PutBounds writes in the same order.
void GetBounds(COrbBlockReader& in, VVec3& boundMin, VVec3& boundMax) {
  in.Get(boundMin);
  in.Get(boundMax);
}

void PutBounds(COrbBlockWriter& out, const VVec3& boundMin, const VVec3& boundMax) {
  out.Put(boundMin);
  out.Put(boundMax);
}

}  // namespace

// --- ROrbPointFrames ---------------------------------------------------------

void ROrbPointFrames::StaticClassInit() {
  InitClass(sClass, "OrbPointFrames", "Point Position Frames",
            "These objects contain a set of frames with uncompressed point positions,\n"
            "used for vertex animation.\n",
            ROrbPointFramesData::StaticGetClass(), kOrbPointFramesStdAttrs, kOrbPointFramesStdAttrCount);
}

void ROrbPointFramesData::StaticClassInit() {
  sClass->OrbObjDataClassSetVersion(kOrbPointFramesDataVersion);
  sClass->OrbObjDataClassSetFlushable(true);
}

void ROrbPointFrames::OrbObjInitAttributes() {
  ORB_InitStdAttrs(this, kOrbPointFramesStdAttrs, kOrbPointFramesStdAttrCount);
  FollowReferences(this, mVertices, mNormalFrames);
}

bool ROrbPointFrames::OrbObjAttributeGet(uint32_t handle) {
  ROrbPointFramesData* data = OrbPointFramesGetData(true);
  // Without loaded data, or while OrbObjDataLoad is reading the counts and filling frames it has
  // just cleared, the attributes are left as stored rather than overwritten from an empty or
  // partly filled array.
  if (!data || data->ModelDataIsLoading()) return true;
  TDatArray<ROrbPointFramesData::CFrame>& frames = data->PointFramesGetFrames();
  if (ORB_IsAttr(this, handle, "FrameCount"))
    ORB_SetCountAttr(this, handle, frames.GetCount());
  else if (ORB_IsAttr(this, handle, "PointCount"))
    ORB_SetCountAttr(this, handle, frames.GetCount() ? frames[0].points.GetCount() : 0);
  return true;
}

bool ROrbPointFrames::OrbObjAttributeSet(uint32_t handle) {
  FollowChangedReference(this, handle, mVertices, mNormalFrames);
  return true;
}

ROrbVertices* ROrbPointFrames::OrbPointFramesGetVertices() { return ObjCast<ROrbVertices>(mVertices.GetObject()); }

ROrbNormalFramesBase* ROrbPointFrames::OrbPointFramesGetNormalFrames() {
  return ObjCast<ROrbNormalFramesBase>(mNormalFrames.GetObject());
}

ROrbPointFramesData* ROrbPointFrames::OrbPointFramesGetData(bool loadedOnly) {
  return ObjCast<ROrbPointFramesData>(OrbObjGetData(loadedOnly));
}

bool ROrbPointFramesData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  // Whatever happens, the item holds only what this block gives it.
  mFrames.Clear();
  // Refuses a null stream or a version other than the current one; mFrames is already empty by
  // then.
  if (!ORB_BlockLoadAccepts(file, version, kOrbPointFramesDataVersion, "ROrbPointFramesData")) return false;
  // Keeps mLoading raised while the frames are filled, so OrbObjAttributeGet leaves the count
  // attributes alone in the meantime.
  COrbLoadingFlag loading(mLoading);
  ROrbObject* object = OrbObjDataGetObject();
  // The counts come from the object's attributes, not from the block, so they must already be
  // loaded.
  uint32_t frameCount = ORB_GetCountAttr(object, "FrameCount");
  uint32_t pointCount = ORB_GetCountAttr(object, "PointCount");
  // A count of zero frames reads nothing and keeps no frames, which counts as success.
  if (!frameCount) return true;
  TDatArray<uint8_t> bytes;
  // Multiplying by a 64-bit 12 (three floats per point) keeps a large point count from overflowing
  // 32 bits.
  if (!ORB_ReadBlockBytes(file, FramesBlockSize(frameCount, 0, pointCount * uint64_t(12)), bytes, "ROrbPointFramesData"))
    return false;
  COrbBlockReader in(bytes.GetData());
  mFrames.AddDefault(frameCount);
  // The block holds every frame's bounds first and only then every frame's points, frame after
  // frame, not bounds and points interleaved.
  for (uint32_t f = 0; f < frameCount; ++f) GetBounds(in, mFrames[f].boundMin, mFrames[f].boundMax);
  // With zero points, each frame keeps an empty points array.
  if (pointCount)
    for (uint32_t f = 0; f < frameCount; ++f) ORB_GetRecords(in, mFrames[f].points, pointCount);
  return true;
}

bool ROrbPointFramesData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  if (!file) return false;
  ROrbObject* object = OrbObjDataGetObject();
  uint32_t frameCount = ORB_GetCountAttr(object, "FrameCount");
  uint32_t pointCount = ORB_GetCountAttr(object, "PointCount");
  // With zero frames nothing is written, matching a load that reads nothing.
  if (!frameCount) return true;
  TDatArray<uint8_t> bytes;
  if (!ORB_SizeBlockBytes(FramesBlockSize(frameCount, 0, pointCount * uint64_t(12)), bytes, "ROrbPointFramesData"))
    return false;
  COrbBlockWriter out(bytes.GetData());
  // Stands in for frames beyond mFrames, with zero bounds and no points, so the block still covers
  // every frame the count calls for.
  const CFrame none;
  auto frame = [&](uint32_t f) -> const CFrame& { return f < mFrames.GetCount() ? mFrames[f] : none; };
  for (uint32_t f = 0; f < frameCount; ++f) PutBounds(out, frame(f).boundMin, frame(f).boundMax);
  if (pointCount)
    for (uint32_t f = 0; f < frameCount; ++f) ORB_PutRecords(out, frame(f).points, pointCount);
  return ORB_WriteBlockBytes(file, bytes, "ROrbPointFramesData");
}

// --- ROrbQuantPointFrames ----------------------------------------------------

void ROrbQuantPointFrames::StaticClassInit() {
  // Same record as the float type, but with the quantized data class and the 12-attribute list.
  InitClass(sClass, "OrbQuantPointFrames", "Quantized Point Position Frames",
            "These objects contain a set of frames with quantized (compressed) point\n"
            "positions, used for vertex animation.\n",
            ROrbQuantPointFramesData::StaticGetClass(), kQuantStdAttrs, kQuantStdAttrCount);
}

void ROrbQuantPointFramesData::StaticClassInit() {
  sClass->OrbObjDataClassSetVersion(kOrbPointFramesDataVersion);
  sClass->OrbObjDataClassSetFlushable(true);
}

void ROrbQuantPointFrames::OrbObjInitAttributes() {
  ORB_InitStdAttrs(this, kQuantStdAttrs, kQuantStdAttrCount);
  FollowReferences(this, mVertices, mNormalFrames);
}

// As ROrbPointFrames::OrbObjAttributeGet, with "GroupCount" also taken from the first frame.
bool ROrbQuantPointFrames::OrbObjAttributeGet(uint32_t handle) {
  ROrbQuantPointFramesData* data = OrbPointFramesGetData(true);
  if (!data || data->ModelDataIsLoading()) return true;
  TDatArray<ROrbQuantPointFramesData::CFrame>& frames = data->PointFramesGetFrames();
  if (ORB_IsAttr(this, handle, "FrameCount"))
    ORB_SetCountAttr(this, handle, frames.GetCount());
  else if (ORB_IsAttr(this, handle, "PointCount"))
    ORB_SetCountAttr(this, handle, frames.GetCount() ? frames[0].points.GetCount() : 0);
  else if (ORB_IsAttr(this, handle, "GroupCount"))
    ORB_SetCountAttr(this, handle, frames.GetCount() ? frames[0].groups.GetCount() : 0);
  return true;
}

bool ROrbQuantPointFrames::OrbObjAttributeSet(uint32_t handle) {
  FollowChangedReference(this, handle, mVertices, mNormalFrames);
  return true;
}

ROrbVertices* ROrbQuantPointFrames::OrbPointFramesGetVertices() {
  return ObjCast<ROrbVertices>(mVertices.GetObject());
}

ROrbNormalFramesBase* ROrbQuantPointFrames::OrbPointFramesGetNormalFrames() {
  return ObjCast<ROrbNormalFramesBase>(mNormalFrames.GetObject());
}

ROrbQuantPointFramesData* ROrbQuantPointFrames::OrbPointFramesGetData(bool loadedOnly) {
  return ObjCast<ROrbQuantPointFramesData>(OrbObjGetData(loadedOnly));
}

bool ROrbQuantPointFramesData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  // Whatever happens, the item holds only what this block gives it.
  mFrames.Clear();
  if (!ORB_BlockLoadAccepts(file, version, kOrbPointFramesDataVersion, "ROrbQuantPointFramesData")) return false;
  COrbLoadingFlag loading(mLoading);
  ROrbObject* object = OrbObjDataGetObject();
  uint32_t frameCount = ORB_GetCountAttr(object, "FrameCount");
  uint32_t groupCount = ORB_GetCountAttr(object, "GroupCount");
  uint32_t pointCount = ORB_GetCountAttr(object, "PointCount");
  if (!frameCount) return true;
  // Each group record takes 24 bytes and each packed point 4 bytes, on top of 24 bytes of bounds
  // per frame.
  uint64_t size = FramesBlockSize(frameCount, groupCount * uint64_t(24), pointCount * uint64_t(4));
  TDatArray<uint8_t> bytes;
  if (!ORB_ReadBlockBytes(file, size, bytes, "ROrbQuantPointFramesData")) return false;
  COrbBlockReader in(bytes.GetData());
  mFrames.AddDefault(frameCount);
  // Order in the block: all bounds, then all group records, then all points; OrbObjDataSave writes
  // them in the same order.
  for (uint32_t f = 0; f < frameCount; ++f) GetBounds(in, mFrames[f].boundMin, mFrames[f].boundMax);
  // With zero groups, the groups section is skipped and each frame's groups stay empty.
  if (groupCount)
    for (uint32_t f = 0; f < frameCount; ++f) ORB_GetRecords(in, mFrames[f].groups, groupCount);
  if (pointCount)
    for (uint32_t f = 0; f < frameCount; ++f) ORB_GetRecords(in, mFrames[f].points, pointCount);
  return true;
}

bool ROrbQuantPointFramesData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  if (!file) return false;
  ROrbObject* object = OrbObjDataGetObject();
  uint32_t frameCount = ORB_GetCountAttr(object, "FrameCount");
  uint32_t groupCount = ORB_GetCountAttr(object, "GroupCount");
  uint32_t pointCount = ORB_GetCountAttr(object, "PointCount");
  if (!frameCount) return true;
  TDatArray<uint8_t> bytes;
  uint64_t size = FramesBlockSize(frameCount, groupCount * uint64_t(24), pointCount * uint64_t(4));
  if (!ORB_SizeBlockBytes(size, bytes, "ROrbQuantPointFramesData")) return false;
  COrbBlockWriter out(bytes.GetData());
  // Frames beyond mFrames are written as this default frame, keeping the block at the size the
  // counts give.
  const CFrame none;
  auto frame = [&](uint32_t f) -> const CFrame& { return f < mFrames.GetCount() ? mFrames[f] : none; };
  for (uint32_t f = 0; f < frameCount; ++f) PutBounds(out, frame(f).boundMin, frame(f).boundMax);
  if (groupCount)
    for (uint32_t f = 0; f < frameCount; ++f) ORB_PutRecords(out, frame(f).groups, groupCount);
  if (pointCount)
    for (uint32_t f = 0; f < frameCount; ++f) ORB_PutRecords(out, frame(f).points, pointCount);
  return ORB_WriteBlockBytes(file, bytes, "ROrbQuantPointFramesData");
}

}  // namespace TRV
