// The materials block loader and the bitmap reader of the bump maps on arbitrary
// bytes.
//
// Byte 0 picks the reader. Materials: bytes 1-4 the material count the object's
// attribute claims, byte 5 the block's version, the rest the block. A block that
// loads is saved; what saves must load again and save to the same bytes. Bitmaps:
// the rest is the file; a bitmap that is accepted must keep its header.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Mem.h"
#include "Orb/BumpMap.h"
#include "Orb/FixupTable.h"
#include "Orb/OrbMaterials.h"

using namespace TRV;

namespace {

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Small counts are the interesting ones; the top bit lets huge ones in.
int32_t Count(uint32_t word) { return (word & 0x80000000u) ? int32_t(word & 0x7FFFFFFFu) : int32_t(word & 0x3F); }

ROrbMaterials* Load(const std::vector<uint8_t>& block, int32_t count, uint32_t version, bool& loaded) {
  ROrbMaterials* object = static_cast<ROrbMaterials*>(ROrbMaterials::StaticNew());
  object->OrbObjInitAttributes();
  object->OrbObjGetAttributes()->AttrTableSetIntNamed("MaterialCount", 0, count);
  IFileReadWrite* in = block.empty() ? MEM_CreateMemoryFile(nullptr, 0)
                                     : MEM_CreateMemoryFile(const_cast<uint8_t*>(block.data()), uint32_t(block.size()));
  loaded = object->OrbObjGetData(false)->OrbObjDataLoad(in, version);
  in->FileClose();
  return object;
}

bool Save(ROrbMaterials* object, std::vector<uint8_t>& bytes) {
  IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
  COrbFixupTable* fixups = new COrbFixupTable();
  bool saved = object->OrbObjGetData(false)->OrbObjDataSave(out, fixups);
  bytes.assign(out->FileSize(), 0);
  if (!bytes.empty()) std::memcpy(bytes.data(), out->FileGetBuffer(), bytes.size());
  if (saved && bytes.size() && !ORB_FixupRunsInside(fixups->FixupTableGetCommands(), fixups->FixupTableGetCount(),
                                                    uint32_t(bytes.size())))
    abort();
  fixups->FixupTableRelease();
  out->FileClose();
  return saved;
}

void FuzzMaterials(const uint8_t* input, size_t size) {
  if (size < 5) return;
  int32_t count = Count(ReadU32(input));
  uint32_t version = input[4] & 3;
  std::vector<uint8_t> block(input + 5, input + size);

  bool loaded = false;
  ROrbMaterials* object = Load(block, count, version, loaded);
  if (loaded) {
    std::vector<uint8_t> first;
    if (Save(object, first)) {
      // The first object keeps the strings of the saved block alive.
      bool again = false;
      ROrbMaterials* copy = Load(first, int32_t(object->MaterialsGetMatCount()), 2, again);
      std::vector<uint8_t> second;
      if (!again || !Save(copy, second) || second != first) abort();
      delete copy;
    }
  }
  delete object;
}

void FuzzBitmap(const uint8_t* input, size_t size) {
  std::vector<uint8_t> file(input, input + size);
  if (ORB_BumpMapFromBitmap(file.data(), uint32_t(file.size())) == ORB_BUMP_OK &&
      std::memcmp(file.data(), input, 34) != 0)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1) return 0;
  if (input[0] & 1)
    FuzzBitmap(input + 1, size - 1);
  else
    FuzzMaterials(input + 1, size - 1);
  return 0;
}
