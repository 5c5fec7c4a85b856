// Draw batches of a detail level: its triangles grouped into one batch per material,
// each batch drawn by indexed commands over one shared array of 16-bit vertex
// indices. The renderer copies a level's index array into an index buffer and issues
// one indexed draw per command with the batch's material set.
//
// The records are the same in memory and in files (little-endian, written field by
// field). Limits of the records: material indices 0 to 255; a command's index count
// and vertex span are 16-bit, so one command holds at most 21,845 triangles whose
// vertex indices lie at most 65,534 apart. The build splits a material that passes
// either limit into several commands of its batch.
//
// ROrbTriPrims, object type "OrbTriPrims", is the obsolete object in which older
// files kept the same three arrays; it stays registered so that those files load, and
// the triangles object takes its content over (Orb/OrbTriangles.h).
//   Data block, version 1: BatchCount x 8 bytes batches, CommandCount x 12 bytes
//   commands, IndexCount x 2 bytes indices (counts from the object's attributes).
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Orb/OrbObject.h"

namespace TRV {

// One batch: the commands that draw one material. 8 bytes.
struct SEntModelPrimsBatch {
  uint16_t material;      // material index of the model
  uint16_t reserved;      // written 0
  uint16_t commandCount;  // number of commands of the batch
  uint16_t firstCommand;  // index of its first command in the command array
};
static_assert(sizeof(SEntModelPrimsBatch) == 8, "a batch record is 8 bytes");

// One indexed draw. 12 bytes.
struct SEntModelPrimsCommand {
  uint16_t kind;          // ENT_PRIMS_* (the renderer skips other values)
  uint16_t indexCount;    // number of indices
  uint32_t firstIndex;    // position of the first index in the index array
  uint16_t vertexSpan;    // highest minus lowest vertex index used, plus 1
  uint16_t lowestVertex;  // lowest vertex index used
};
static_assert(sizeof(SEntModelPrimsCommand) == 12, "a command record is 12 bytes");

// Primitive kinds of a command.
enum : uint16_t {
  ENT_PRIMS_TRIANGLE_LIST = 0,   // index count / 3 triangles
  ENT_PRIMS_TRIANGLE_STRIP = 1,  // index count - 2 triangles
  ENT_PRIMS_TRIANGLE_FAN = 2,    // index count - 2 triangles
};

// Most materials a level's batches can name, and the most triangles and the widest
// vertex span one command holds.
constexpr uint32_t ENT_PRIMS_MAX_MATERIALS = 256;
constexpr uint32_t ENT_PRIMS_MAX_COMMAND_TRIANGLES = 0xFFFF / 3;
constexpr uint32_t ENT_PRIMS_MAX_VERTEX_SPAN = 0xFFFF;

class ROrbTriPrimsData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbTriPrimsData, ROrbObjectDataClass)

 public:
  ROrbTriPrimsData() = default;
  ~ROrbTriPrimsData() override = default;
  ROrbTriPrimsData(const ROrbTriPrimsData&) = delete;
  ROrbTriPrimsData& operator=(const ROrbTriPrimsData&) = delete;

  // Refuses a null stream, a version other than 1 and a block shorter than its
  // counts call for (logged; the arrays are then left empty).
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // False for a null stream or a failed write. No references: `fixups` is untouched.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  TDatArray<SEntModelPrimsBatch>& TriPrimsGetBatches() { return mBatches; }
  TDatArray<SEntModelPrimsCommand>& TriPrimsGetCommands() { return mCommands; }
  TDatArray<uint16_t>& TriPrimsGetIndices() { return mIndices; }

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  TDatArray<SEntModelPrimsBatch> mBatches;
  TDatArray<SEntModelPrimsCommand> mCommands;
  TDatArray<uint16_t> mIndices;
  bool mLoading = false;
};

class ROrbTriPrims : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbTriPrims, ROrbObjectClass)

 public:
  ROrbTriPrims() = default;
  ~ROrbTriPrims() override = default;
  ROrbTriPrims(const ROrbTriPrims&) = delete;
  ROrbTriPrims& operator=(const ROrbTriPrims&) = delete;

  // Creates "BatchCount", "CommandCount" and "IndexCount" (integer 0, refreshed
  // from the data, protected) when absent.
  void OrbObjInitAttributes() override;
  // Refreshes the three counts from the data when it is loaded (never loads it). True.
  bool OrbObjAttributeGet(uint32_t handle) override;

  // The data item; with `loadedOnly` false it is made or loaded when needed.
  ROrbTriPrimsData* OrbTriPrimsGetData(bool loadedOnly);
};

}  // namespace TRV
