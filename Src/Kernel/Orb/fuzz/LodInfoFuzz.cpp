// The level-of-detail block loader on arbitrary blocks and counts, then the imprint
// of what loaded into a small triangles object. Each input gives the five counts
// the attributes claim, a vertex count, level 0's triangles and the wanted triangle
// count, then the bytes of the block. A block that loads is saved, loaded again and
// saved again, which must give the same bytes; the imprinted level must only name
// vertices of the vertices object and keep its counts in step with its triangles.
// Any outcome but a crash or a read outside an array is fine.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Mem.h"
#include "Core/WinBoxes.h"
#include "Orb/OrbLodInfo.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"

using namespace TRV;

namespace {

// Small counts are the interesting ones; the top bit lets huge ones in.
int32_t Count(uint8_t byte, uint8_t high) { return (high & 0x80) ? int32_t(((high & 0x7F) << 24) | byte) : byte & 0x3F; }

std::vector<uint8_t> Save(ROrbObjectData* data, bool& ok) {
  IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
  ok = data->OrbObjDataSave(out, nullptr);
  std::vector<uint8_t> bytes(out->FileSize());
  if (!bytes.empty()) std::memcpy(bytes.data(), out->FileGetBuffer(), bytes.size());
  out->FileClose();
  return bytes;
}

bool Load(ROrbObjectData* data, const std::vector<uint8_t>& bytes) {
  IFileReadWrite* in = bytes.empty() ? MEM_CreateMemoryFile(nullptr, 0)
                                     : MEM_CreateMemoryFile(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()));
  bool loaded = data->OrbObjDataLoad(in, 1);
  in->FileClose();
  return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  constexpr size_t kHeader = 10 + 3;
  if (size < kHeader) return 0;
  // The progress box stays up, as around a long operation, so that each imprint
  // does not make and destroy its window.
  static const bool sBoxShown = WIN_ProgressBox(true, false);
  (void)sBoxShown;
  ROrbLodInfo* lod = static_cast<ROrbLodInfo*>(ROrbLodInfo::StaticNew());
  lod->OrbObjInitAttributes();
  IOrbAttrTable* table = lod->OrbObjGetAttributes();
  static const char* const kCounts[5] = {"LodTriCount", "LodCollapseCount", "LodVertexCount", "LodPointCount",
                                         "LodNormalCount"};
  for (int i = 0; i < 5; ++i) table->AttrTableSetIntNamed(kCounts[i], 0, Count(input[2 * i], input[2 * i + 1]));
  uint32_t vertexCount = input[10] & 0x1F;
  uint32_t level0Count = input[11] & 0x0F;
  uint32_t wanted = input[12] & 0x1F;
  size_t at = kHeader;

  ROrbTriangles* tris = static_cast<ROrbTriangles*>(ROrbTriangles::StaticNew());
  ROrbVertices* vertices = static_cast<ROrbVertices*>(ROrbVertices::StaticNew());
  for (uint32_t v = 0; v < vertexCount; ++v)
    vertices->OrbVerticesGetData(false)->VerticesGetVertices().AddItem({uint16_t(v), uint16_t(v / 2), 0, 0});
  ROrbTrianglesData* tdata = tris->OrbTrianglesGetData(false);
  tdata->TrianglesAddLevels(2);
  for (uint32_t t = 0; t < level0Count && at + 3 <= size; ++t, at += 3)
    tdata->TrianglesGetLevels()[0].LevelGetTriArray().AddItem(
        {0, {uint16_t(input[at] & 0x1F), uint16_t(input[at + 1] & 0x1F), uint16_t(input[at + 2] & 0x1F)}});

  ROrbLodInfoData* data = lod->OrbLodInfoGetData(false);
  std::vector<uint8_t> block(input + at, input + size);
  if (Load(data, block)) {
    bool saved = false;
    std::vector<uint8_t> first = Save(data, saved);
    if (!saved || !Load(data, first)) abort();
    bool again = false;
    if (Save(data, again) != first || !again) abort();

    if (data->Imprint(tris, vertices, 1, wanted)) {
      ROrbTrianglesData::CTriLevel& level = tdata->TrianglesGetLevels()[1];
      uint32_t highest = 0;
      for (const SEntModelTrisTri& tri : level.LevelGetTriArray())
        for (uint16_t v : tri.vertex) {
          if (v >= vertexCount) abort();
          if (v + 1u > highest) highest = v + 1u;
        }
      if (level.LevelGetVertexCount() != highest) abort();
    }
  }
  delete tris;
  delete vertices;
  delete lod;
  return 0;
}
