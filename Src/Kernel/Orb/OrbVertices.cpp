/*
 * Registers the "OrbVertices" object type and reads and writes its data block. The object's count
 * attributes drive both directions: load and save take V and S from "VertexCount" and
 * "TextureStageCount", size the block from them, then move V vertex records followed by S x V
 * stage indices. Reading those attributes back recomputes them from the loaded arrays, except
 * while a load is filling them.
 */
#include "Orb/OrbVertices.h"

#include "Core/Lib.h"
#include "Orb/ModelBlock.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbVertices, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbVertices)
TRV_IMPLEMENT_CLASS_RECORD(ROrbVerticesData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbVerticesData)

namespace {

constexpr uint32_t kOrbVerticesDataVersion = 1;

// The order of these entries is the order ORB_AddStdAttrs and ORB_InitStdAttrs receive them. Every
// entry is an integer attribute with a default of 0.
const SOrbStdAttrSpec kOrbVerticesStdAttrs[] = {
    {"VertexCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"TextureStageCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"PointCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x10},
    {"NormalCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x10},
    {"ColorCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x10},
    {"TexUVCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x10},
};
constexpr uint32_t kOrbVerticesStdAttrCount = sizeof(kOrbVerticesStdAttrs) / sizeof(kOrbVerticesStdAttrs[0]);

// S: the index count over V, when it divides evenly.
uint32_t StageCount(uint32_t vertexCount, uint32_t indexCount) {
  // Example: V = 10 and 30 indices give S = 3, while 25 indices give 0. A zero V returns 0 before
  // the division is reached.
  if (!vertexCount || !indexCount || indexCount % vertexCount) return 0;
  return indexCount / vertexCount;
}

// Bytes of the block: V records, then S x V indices (31-bit counts, so no overflow).
uint64_t BlockSize(uint32_t vertexCount, uint32_t stageCount) {
  // Example: V = 4 and S = 2, with the layout's 8-byte vertex record and 2-byte index, give 4 x 8
  // + 8 x 2 = 48 bytes.
  return uint64_t(vertexCount) * ORB_BlockRecordSize<SEntModelVertex>() +
         uint64_t(stageCount) * vertexCount * ORB_BlockRecordSize<uint16_t>();
}

}  // namespace

void ROrbVertices::StaticClassInit() {
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbVertices");
  c->OrbObjClassSetLabelText("Vertices");
  c->OrbObjClassSetDescription(
      "These objects contain model vertices which refer to a given point\n"
      "index, normal index, color index, and multiple texture UV indices.\n");
  c->OrbObjClassSetImage(146, LIB_GetLibraryHandle());
  c->OrbObjClassSetDataClass(ROrbVerticesData::StaticGetClass());
  ORB_AddStdAttrs(c, kOrbVerticesStdAttrs, kOrbVerticesStdAttrCount);
}

void ROrbVerticesData::StaticClassInit() {
  sClass->OrbObjDataClassSetVersion(kOrbVerticesDataVersion);
  sClass->OrbObjDataClassSetFlushable(true);
}

void ROrbVertices::OrbObjInitAttributes() { ORB_InitStdAttrs(this, kOrbVerticesStdAttrs, kOrbVerticesStdAttrCount); }

bool ROrbVertices::OrbObjAttributeGet(uint32_t handle) {
  // Passing true asks only for data that is already loaded, so reading an attribute never triggers
  // a load. Without data, the stored attribute values stay as they are.
  ROrbVerticesData* data = OrbVerticesGetData(true);
  // During a load the arrays are empty or only partly filled. Counts taken from them would
  // overwrite the very counts the load is sizing its read from.
  if (!data || data->ModelDataIsLoading()) return true;
  uint32_t vertexCount = data->VerticesGetVertices().GetCount();
  if (ORB_IsAttr(this, handle, "VertexCount"))
    ORB_SetCountAttr(this, handle, vertexCount);
  else if (ORB_IsAttr(this, handle, "TextureStageCount"))
    ORB_SetCountAttr(this, handle, StageCount(vertexCount, data->VerticesGetStageUVs().GetCount()));
  return true;
}

ROrbVerticesData* ROrbVertices::OrbVerticesGetData(bool loadedOnly) {
  return ObjCast<ROrbVerticesData>(OrbObjGetData(loadedOnly));
}

bool ROrbVerticesData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  // Whatever happens, the item holds only what this block gives it.
  mVertices.Clear();
  mStageUVs.Clear();
  if (!ORB_BlockLoadAccepts(file, version, kOrbVerticesDataVersion, "ROrbVerticesData")) return false;
  // Marks the item as loading until the function returns, so OrbObjAttributeGet leaves the counts
  // alone.
  COrbLoadingFlag loading(mLoading);
  ROrbObject* object = OrbObjDataGetObject();
  uint32_t vertexCount = ORB_GetCountAttr(object, "VertexCount");
  uint32_t stageCount = ORB_GetCountAttr(object, "TextureStageCount");
  // A V of 0 means an empty block. Nothing is read, both arrays stay empty and the load succeeds,
  // whatever S is.
  if (!vertexCount) return true;
  // The product is formed in 64 bits, so S x V cannot wrap before the block size is checked.
  uint64_t indexCount = uint64_t(stageCount) * vertexCount;
  TDatArray<uint8_t> bytes;
  // Succeeds only for a block of at most 4 GiB, so the index count fits 32 bits.
  if (!ORB_ReadBlockBytes(file, BlockSize(vertexCount, stageCount), bytes, "ROrbVerticesData")) return false;
  COrbBlockReader in(bytes.GetData());
  ORB_GetRecords(in, mVertices, vertexCount);
  // With S = 0 the block holds only vertex records, and no indices are read.
  if (indexCount) ORB_GetRecords(in, mStageUVs, uint32_t(indexCount));
  return true;
}

bool ROrbVerticesData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  if (!file) return false;
  ROrbObject* object = OrbObjDataGetObject();
  uint32_t vertexCount = ORB_GetCountAttr(object, "VertexCount");
  uint32_t stageCount = ORB_GetCountAttr(object, "TextureStageCount");
  // Matches the load: a V of 0 writes no block at all.
  if (!vertexCount) return true;
  uint64_t indexCount = uint64_t(stageCount) * vertexCount;
  TDatArray<uint8_t> bytes;
  // The buffer is sized from the attributes rather than from the arrays. The written block is
  // therefore the size a later load will expect from the same attributes.
  if (!ORB_SizeBlockBytes(BlockSize(vertexCount, stageCount), bytes, "ROrbVerticesData")) return false;
  COrbBlockWriter out(bytes.GetData());
  ORB_PutRecords(out, mVertices, vertexCount);
  if (indexCount) ORB_PutRecords(out, mStageUVs, uint32_t(indexCount));
  return ORB_WriteBlockBytes(file, bytes, "ROrbVerticesData");
}

}  // namespace TRV
