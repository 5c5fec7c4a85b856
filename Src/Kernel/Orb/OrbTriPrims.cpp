/*
 * Registers the obsolete "OrbTriPrims" object type and its data class, keeps three attributes that
 * report the sizes of the batch, command and index arrays, and reads and writes those arrays as
 * one data block. Load clears the arrays and reads the rest of the block. Its counts come from the
 * object's attributes, and the block must match them exactly and pass a range check, or the arrays
 * are cleared again. Save writes the three sections in the same order. LevelBuildTriPrims groups a
 * level's triangles by material and splits each material into triangle-list commands that fit the
 * 16-bit fields.
 */
#include "Orb/OrbTriPrims.h"

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbTriangles.h"
#include "Orb/TriBlock.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbTriPrims, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbTriPrims)
TRV_IMPLEMENT_CLASS_RECORD(ROrbTriPrimsData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbTriPrimsData)

namespace {

constexpr uint32_t kOrbTriPrimsDataVersion = 1;

const SOrbStdAttrSpec kOrbTriPrimsStdAttrs[] = {
    {"BatchCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"CommandCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"IndexCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
};
constexpr uint32_t kOrbTriPrimsStdAttrCount = sizeof(kOrbTriPrimsStdAttrs) / sizeof(kOrbTriPrimsStdAttrs[0]);

}  // namespace

void ROrbTriPrims::StaticClassInit() {
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbTriPrims");
  c->OrbObjClassSetLabelText("Triangle Rendering Primitives - OBSOLETE / DELETE IF INDICATED");
  c->OrbObjClassSetDescription(
      "These objects contain triangle primitives sorted into material batches\n"
      "for optimized rendering.  This information is typically generated from\n"
      "the raw triangles of a Triangles object.\n");
  c->OrbObjClassSetImage(148, LIB_GetLibraryHandle());
  c->OrbObjClassSetDataClass(ROrbTriPrimsData::StaticGetClass());
  ORB_AddStdAttrs(c, kOrbTriPrimsStdAttrs, kOrbTriPrimsStdAttrCount);
}

void ROrbTriPrimsData::StaticClassInit() { sClass->OrbObjDataClassSetVersion(kOrbTriPrimsDataVersion); }

void ROrbTriPrims::OrbObjInitAttributes() { ORB_InitStdAttrs(this, kOrbTriPrimsStdAttrs, kOrbTriPrimsStdAttrCount); }

bool ROrbTriPrims::OrbObjAttributeGet(uint32_t handle) {
  ROrbTriPrimsData* data = OrbTriPrimsGetData(true);
  // During a load the arrays have just been cleared, so counts taken from them would be zero; the
  // attribute values are left as they are.
  if (!data || data->ModelDataIsLoading()) return true;
  if (ORB_IsAttr(this, handle, "BatchCount"))
    ORB_SetCountAttr(this, handle, data->TriPrimsGetBatches().GetCount());
  else if (ORB_IsAttr(this, handle, "CommandCount"))
    ORB_SetCountAttr(this, handle, data->TriPrimsGetCommands().GetCount());
  else if (ORB_IsAttr(this, handle, "IndexCount"))
    ORB_SetCountAttr(this, handle, data->TriPrimsGetIndices().GetCount());
  return true;
}

ROrbTriPrimsData* ROrbTriPrims::OrbTriPrimsGetData(bool loadedOnly) {
  return ObjCast<ROrbTriPrimsData>(OrbObjGetData(loadedOnly));
}

bool ROrbTriPrimsData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  // Clearing before any check means every refused or failed load leaves the arrays empty,
  // including the early returns below.
  mBatches.Clear();
  mCommands.Clear();
  mIndices.Clear();
  if (!ORB_BlockLoadAccepts(file, version, kOrbTriPrimsDataVersion, "ROrbTriPrimsData")) return false;
  COrbLoadingFlag loading(mLoading);
  ROrbObject* object = OrbObjDataGetObject();
  uint32_t batches = ORB_GetCountAttr(object, "BatchCount");
  uint32_t commands = ORB_GetCountAttr(object, "CommandCount");
  uint32_t indices = ORB_GetCountAttr(object, "IndexCount");
  TDatArray<uint8_t> bytes;
  if (!ORB_ReadRestOfBlock(file, bytes, "ROrbTriPrimsData")) return false;
  COrbTriBlockReader in(bytes.GetData(), bytes.GetCount());
  const char* fault = nullptr;
  // Sections are taken in file order, count times record size each: 2 batches, 3 commands and 9
  // indices need 2*8 + 3*12 + 9*2 = 70 bytes.
  if (!in.GetRecords(mBatches, batches, ORB_BATCH_RECORD_SIZE) ||
      !in.GetRecords(mCommands, commands, ORB_COMMAND_RECORD_SIZE) ||
      !in.GetRecords(mIndices, indices, ORB_INDEX_RECORD_SIZE))
    fault = "its counts call for more bytes than the block holds";
  else if (in.Remaining())
    fault = STR_Va("%u bytes follow its records", in.Remaining());
  else
    fault = ORB_PrimsRangesFit(mBatches, mCommands, mIndices.GetCount());
  if (!fault) return true;
  ORB_LogBlockRefused("ROrbTriPrimsData", fault);
  mBatches.Clear();
  mCommands.Clear();
  mIndices.Clear();
  return false;
}

bool ROrbTriPrimsData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  if (!file) return false;
  ROrbObject* object = OrbObjDataGetObject();
  TDatArray<uint8_t> bytes;
  COrbTriBlockWriter out(bytes);
  out.PutRecords(mBatches, ORB_GetCountAttr(object, "BatchCount"), ORB_BATCH_RECORD_SIZE);
  out.PutRecords(mCommands, ORB_GetCountAttr(object, "CommandCount"), ORB_COMMAND_RECORD_SIZE);
  out.PutRecords(mIndices, ORB_GetCountAttr(object, "IndexCount"), ORB_INDEX_RECORD_SIZE);
  // When all three arrays write nothing, no block is written and the save still succeeds.
  return bytes.IsEmpty() || ORB_WriteBlockBytes(file, bytes, "ROrbTriPrimsData");
}

// --- Building the draw arrays of a level ---------------------------------------

namespace {

// The lowest and highest corner of a triangle.
void CornerRange(const SEntModelTrisTri& tri, uint32_t& lowest, uint32_t& highest) {
  // These start values let the first corner set both bounds.
  lowest = 0xFFFFFFFFu;
  highest = 0;
  for (uint16_t v : tri.vertex) {
    if (v < lowest) lowest = v;
    if (v > highest) highest = v;
  }
}

}  // namespace

bool ROrbTrianglesData::CTriLevel::LevelBuildTriPrims() {
  // With no triangles the existing draw arrays are left untouched, because the clearing comes
  // after this test.
  if (mTris.IsEmpty()) return false;
  mBatches.Clear();
  mCommands.Clear();
  mIndices.Clear();

  uint32_t materialCount = 0;
  // The count is one past the highest material used: materials 0 and 3 give 4 lists, and lists 1
  // and 2 stay empty and are skipped below.
  for (const SEntModelTrisTri& tri : mTris)
    if (tri.material + 1u > materialCount) materialCount = tri.material + 1u;
  if (materialCount > ENT_PRIMS_MAX_MATERIALS) {
    LOG_Warnf("CTriLevel::LevelBuildTriPrims: material index %u is beyond the %u a level can draw",
              materialCount - 1, ENT_PRIMS_MAX_MATERIALS);
    return false;
  }

  // Each material's triangles in their order.
  TDatArray<TDatArray<uint32_t>> lists;
  lists.AddDefault(materialCount);
  // Triangles are appended in ascending index, so each list keeps triangle order.
  for (uint32_t t = 0; t < mTris.GetCount(); ++t) lists[mTris[t].material].AddItem(t);

  // A material's triangles run in one command while its 16-bit index count and
  // vertex span hold them; the triangle that would pass either limit starts the next
  // command of the same batch. Built aside, so a failure leaves the level without
  // draw arrays.
  TDatArray<SEntModelPrimsBatch> batches;
  TDatArray<SEntModelPrimsCommand> commands;
  TDatArray<uint16_t> indices;
  for (uint32_t m = 0; m < materialCount; ++m) {
    const TDatArray<uint32_t>& list = lists[m];
    if (list.IsEmpty()) continue;
    uint32_t firstCommand = commands.GetCount();
    for (uint32_t start = 0; start < list.GetCount();) {
      uint32_t lowest, highest;
      CornerRange(mTris[list[start]], lowest, highest);
      // A single triangle wider than one command can span fits no command, so the whole build
      // fails.
      if (highest - lowest + 1 > ENT_PRIMS_MAX_VERTEX_SPAN) {
        LOG_Warnf("CTriLevel::LevelBuildTriPrims: triangle %u spans vertices %u to %u, more than one draw holds",
                  list[start], lowest, highest);
        return false;
      }
      uint32_t end = start + 1;
      // The triangle cap keeps the index count within 16 bits (21,845 * 3 = 65,535). The running
      // bounds merge each triangle's range: with bounds 10 to 20, a triangle on 70000 to 70002
      // would span 69,993, so the loop breaks and that triangle starts the next command.
      for (; end < list.GetCount() && end - start < ENT_PRIMS_MAX_COMMAND_TRIANGLES; ++end) {
        uint32_t low, high;
        CornerRange(mTris[list[end]], low, high);
        if (low > lowest) low = lowest;
        if (high < highest) high = highest;
        if (high - low + 1 > ENT_PRIMS_MAX_VERTEX_SPAN) break;
        lowest = low;
        highest = high;
      }
      // firstIndex is the index count before this command's indices are appended, so it points at
      // its first index.
      SEntModelPrimsCommand command = {ENT_PRIMS_TRIANGLE_LIST, uint16_t((end - start) * 3), indices.GetCount(),
                                       uint16_t(highest - lowest + 1), uint16_t(lowest)};
      commands.AddItem(command);
      for (uint32_t k = start; k < end; ++k)
        for (uint16_t v : mTris[list[k]].vertex) indices.AddItem(v);
      start = end;
    }
    uint32_t commandCount = commands.GetCount() - firstCommand;
    // Batch fields are 16-bit, so both the first command's position and the batch's command count
    // must fit.
    if (firstCommand > 0xFFFF || commandCount > 0xFFFF) {
      LOG_Warnf("CTriLevel::LevelBuildTriPrims: material %u needs draw command %u, more than a batch can number", m,
                commands.GetCount() - 1);
      return false;
    }
    batches.AddItem({uint16_t(m), 0, uint16_t(commandCount), uint16_t(firstCommand)});
  }
  // The new arrays replace the level's arrays only here, after every material has succeeded.
  mBatches = static_cast<TDatArray<SEntModelPrimsBatch>&&>(batches);
  mCommands = static_cast<TDatArray<SEntModelPrimsCommand>&&>(commands);
  mIndices = static_cast<TDatArray<uint16_t>&&>(indices);
  return true;
}

}  // namespace TRV
