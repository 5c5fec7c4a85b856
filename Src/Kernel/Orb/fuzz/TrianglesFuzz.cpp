// The triangle loaders on arbitrary blocks and counts: triangles of every stored
// version, and the obsolete draw-batch and adjacency objects. Each input picks a
// type, a version, the counts its attributes claim and the bytes of the block. A
// block that loads is saved, loaded again and saved again, which must give the same
// bytes; the levels of a triangles block are then rebuilt (draw batches, adjacency
// over a vertex array the input describes) and every record they hand out is read.
// Any outcome but a crash or a read outside an array is fine.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Mem.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"

using namespace TRV;

namespace {

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Small counts are the interesting ones; the top bit of each word lets huge ones in.
int32_t Count(uint32_t word) { return (word & 0x80000000u) ? int32_t(word & 0x7FFFFFFFu) : int32_t(word & 0xFF); }

std::vector<uint8_t> Save(ROrbObjectData* data, bool& ok) {
  IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
  COrbFixupTable* fixups = new COrbFixupTable();
  ok = data->OrbObjDataSave(out, fixups);
  fixups->FixupTableRelease();
  std::vector<uint8_t> bytes(out->FileSize());
  if (!bytes.empty()) std::memcpy(bytes.data(), out->FileGetBuffer(), bytes.size());
  out->FileClose();
  return bytes;
}

bool Load(ROrbObjectData* data, const std::vector<uint8_t>& bytes, uint32_t version) {
  IFileReadWrite* in = bytes.empty() ? MEM_CreateMemoryFile(nullptr, 0)
                                     : MEM_CreateMemoryFile(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()));
  bool loaded = data->OrbObjDataLoad(in, version);
  in->FileClose();
  return loaded;
}

// Reads every record a level hands out, so that a count beyond its array shows.
uint32_t Touch(IEntModelLevel* level) {
  uint32_t sum = 0;
  if (IEntModelTris* tris = level->LevelGetTris())
    for (uint32_t i = 0; i < tris->TrisGetTriangleCount(); ++i) sum += tris->TrisGetTriangles()[i].vertex[2];
  if (IEntModelPrims* prims = level->LevelGetPrims()) {
    for (uint32_t i = 0; i < prims->PrimsGetBatchCount(); ++i) sum += prims->PrimsGetBatches()[i].firstCommand;
    for (uint32_t i = 0; i < prims->PrimsGetCommandCount(); ++i) sum += prims->PrimsGetCommands()[i].lowestVertex;
    for (uint32_t i = 0; i < prims->PrimsGetIndexCount(); ++i) sum += prims->PrimsGetIndices()[i];
  }
  if (IEntModelLinks* links = level->LevelGetLinks()) {
    for (uint32_t i = 0; i < links->LinksGetPointCount(); ++i) sum += links->LinksGetPoints()[i].triList;
    for (uint32_t i = 0; i < links->LinksGetEdgeCount(); ++i) sum += links->LinksGetEdges()[i].opposite;
    for (uint32_t i = 0; i < links->LinksGetTriCount(); ++i) sum += links->LinksGetTris()[i].edges[0];
    for (uint32_t i = 0; i < links->LinksGetConnectCount(); ++i) sum += links->LinksGetConnects()[i];
  }
  return sum;
}

// A built level's records must point inside its own arrays.
void CheckBuilt(ROrbTrianglesData::CTriLevel& level, bool prims, bool links) {
  if (prims) {
    for (uint32_t b = 0; b < level.PrimsGetBatchCount(); ++b) {
      const SEntModelPrimsBatch& batch = level.PrimsGetBatches()[b];
      if (uint32_t(batch.firstCommand) + batch.commandCount > level.PrimsGetCommandCount()) abort();
    }
    for (uint32_t c = 0; c < level.PrimsGetCommandCount(); ++c) {
      const SEntModelPrimsCommand& command = level.PrimsGetCommands()[c];
      if (uint64_t(command.firstIndex) + command.indexCount > level.PrimsGetIndexCount()) abort();
      for (uint32_t i = command.firstIndex; i < command.firstIndex + command.indexCount; ++i)
        if (level.PrimsGetIndices()[i] < command.lowestVertex ||
            level.PrimsGetIndices()[i] - command.lowestVertex >= command.vertexSpan)
          abort();
    }
  }
  if (links) {
    uint32_t edges = level.LinksGetEdgeCount();
    for (uint32_t e = 0; e < edges; ++e)
      if (level.LinksGetEdges()[e].opposite != (e ^ 1)) abort();
    for (uint32_t t = 0; t < level.LinksGetTriCount(); ++t)
      for (uint16_t e : level.LinksGetTris()[t].edges)
        if (e != ENT_LINKS_NONE && e >= edges) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  constexpr size_t kHeader = 1 + 12 + 2;
  if (size < kHeader) return 0;
  uint8_t kind = input[0] % 3;
  ROrbObject* object = kind == 0   ? static_cast<ROrbObject*>(ROrbTriangles::StaticNew())
                       : kind == 1 ? static_cast<ROrbObject*>(ROrbTriPrims::StaticNew())
                                   : static_cast<ROrbObject*>(ROrbTriLinks::StaticNew());
  object->OrbObjInitAttributes();
  IOrbAttrTable* table = object->OrbObjGetAttributes();
  static const char* const kCounts[3][4] = {
      {"LevelCount", "TriCount", "MaterialCount", nullptr},
      {"BatchCount", "CommandCount", "IndexCount", nullptr},
      {"PointCount", "EdgeCount", "TriCount", "ConnectCount"},
  };
  for (int i = 0; i < 3; ++i) table->AttrTableSetIntNamed(kCounts[kind][i], 0, Count(ReadU32(input + 1 + 4 * i)));
  if (kCounts[kind][3]) table->AttrTableSetIntNamed(kCounts[kind][3], 0, Count(ReadU32(input + 1)) >> 1);
  uint32_t version = (input[0] >> 2) % 5;  // 0 to 4: old, current and too new for the triangles
  if (kind != 0) version = version == 4 ? 2 : 1;
  uint8_t vertexCount = input[13], pointStride = input[14];

  ROrbObjectData* data = object->OrbObjGetData(false);
  std::vector<uint8_t> block(input + kHeader, input + size);
  if (Load(data, block, version)) {
    bool saved = false;
    std::vector<uint8_t> first = Save(data, saved);
    if (saved) {
      uint32_t current = data->OrbObjDataGetVersion();
      // The attributes now hold the counts the save wrote.
      if (!Load(data, first, current)) abort();
      bool again = false;
      if (Save(data, again) != first || !again) abort();
    }
  }

  if (ROrbTriangles* tris = ObjCast<ROrbTriangles>(object)) {
    ROrbVertices* vertices = static_cast<ROrbVertices*>(ROrbVertices::StaticNew());
    ROrbVerticesData* vdata = vertices->OrbVerticesGetData(false);
    for (uint32_t v = 0; v < vertexCount; ++v)
      vdata->VerticesGetVertices().AddItem({uint16_t((v * pointStride) & 0xFFFF), 0, 0, 0});
    uint32_t sum = 0;
    for (uint32_t l = 0; l < tris->TrisGetLevelCount(); ++l) {
      sum += Touch(tris->TrisGetLevel(l));
      ROrbTrianglesData::CTriLevel* level = tris->OrbTrianglesGetLevel(l);
      bool prims = level->LevelBuildTriPrims();
      bool links = level->LevelBuildTriLinks(vdata);
      CheckBuilt(*level, prims, links);
      sum += Touch(level);
    }
    if (tris->TrisGetLevelForDetail(float(sum & 0xFF) / 128.0f) == nullptr && tris->TrisGetLevelCount()) abort();
    delete vertices;
  }
  delete object;
  return 0;
}
