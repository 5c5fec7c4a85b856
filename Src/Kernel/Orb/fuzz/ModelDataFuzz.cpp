// The model data loaders on arbitrary blocks and counts: vertices, point, normal,
// colour and texture-UV frames. Each input picks a type, the counts its attributes
// claim and the bytes of the block; the block is loaded, saved again and, for colour
// and texture-UV frames, evaluated into a buffer over an input-chosen range. Any
// outcome but a crash or a read outside a block is fine; a block that loads must save
// back to exactly the bytes its counts describe.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/EntTestDoubles.h"
#include "Core/Mem.h"
#include "Orb/EntVertexEval.h"
#include "Orb/OrbColorFrames.h"
#include "Orb/OrbNormalFrames.h"
#include "Orb/OrbPointFrames.h"
#include "Orb/OrbTexUVFrames.h"
#include "Orb/OrbVertices.h"

using namespace TRV;

namespace {

struct SType {
  RClass* (*objectClass)();
  const char* counts[3];  // attributes the block's size depends on
};

RClass* Vertices() { return ROrbVertices::StaticGetClass(); }
RClass* PointFrames() { return ROrbPointFrames::StaticGetClass(); }
RClass* QuantPointFrames() { return ROrbQuantPointFrames::StaticGetClass(); }
RClass* NormalFrames() { return ROrbNormalFrames::StaticGetClass(); }
RClass* QuantNormalFrames() { return ROrbQuantNormalFrames::StaticGetClass(); }
RClass* ColorFrames() { return ROrbColorFrames::StaticGetClass(); }
RClass* TexUVFrames() { return ROrbTexUVFrames::StaticGetClass(); }

const SType kTypes[] = {
    {Vertices, {"VertexCount", "TextureStageCount", nullptr}},
    {PointFrames, {"FrameCount", "PointCount", nullptr}},
    {QuantPointFrames, {"FrameCount", "GroupCount", "PointCount"}},
    {NormalFrames, {"FrameCount", "NormalCount", nullptr}},
    {QuantNormalFrames, {"FrameCount", "NormalCount", nullptr}},
    {ColorFrames, {"FrameCount", "ColorCount", nullptr}},
    {TexUVFrames, {"FrameCount", "TexUVCount", nullptr}},
};
constexpr uint32_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Small counts are the interesting ones; the top bit of each word lets huge ones in.
int32_t Count(uint32_t word) { return (word & 0x80000000u) ? int32_t(word & 0x7FFFFFFFu) : int32_t(word & 0xFF); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  constexpr size_t kHeader = 1 + 12 + 1 + 2;
  if (size < kHeader) return 0;
  const SType& type = kTypes[input[0] % kTypeCount];
  ROrbObject* object = ObjCast<ROrbObject>(type.objectClass()->New());
  if (!object) abort();
  object->OrbObjInitAttributes();
  IOrbAttrTable* table = object->OrbObjGetAttributes();
  for (int i = 0; i < 3; ++i)
    if (type.counts[i]) table->AttrTableSetIntNamed(type.counts[i], 0, Count(ReadU32(input + 1 + 4 * i)));
  uint32_t version = (input[13] & 0x80) ? input[13] : 1;
  uint8_t evalFirst = input[14], evalCount = input[15];

  ROrbObjectData* data = object->OrbObjGetData(false);
  std::vector<uint8_t> block(input + kHeader, input + size);
  IFileReadWrite* in = block.empty() ? MEM_CreateMemoryFile(nullptr, 0)
                                     : MEM_CreateMemoryFile(block.data(), uint32_t(block.size()));
  bool loaded = data->OrbObjDataLoad(in, version);
  uint32_t consumed = in->FileTell();
  in->FileClose();

  IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
  bool saved = data->OrbObjDataSave(out, nullptr);
  // What loaded is written back as it was read.
  if (loaded && saved &&
      (out->FileSize() != consumed || (consumed && std::memcmp(out->FileGetBuffer(), block.data(), consumed))))
    abort();
  out->FileClose();

  enttest::REntEntityDouble* entity = new enttest::REntEntityDouble();
  CEntVertexEval eval;
  uint64_t buffer[64] = {};  // room for the range at the largest element (a texture coordinate)
  for (CEntVertexEval::SBuffer& b : eval.buffers) b.BufferSet(1, buffer, nullptr, evalFirst % 32, evalCount % 33, 0);
  if (ROrbColorFrames* colors = ObjCast<ROrbColorFrames>(object)) colors->ColorFramesEval(entity, eval, 0.0f);
  if (ROrbTexUVFrames* uvs = ObjCast<ROrbTexUVFrames>(object)) uvs->TexUVFramesEval(entity, eval, 0.0f, input[14] % 9);
  delete entity;
  delete object;
  return 0;
}
