// The scripts payload loader on arbitrary counts and block bytes. The input holds
// the four count attributes (16 bytes), then the block. Whatever loads is saved
// again, and the saved block must load back to the same bytes. Anything but a
// crash, a leak, a hang or a read outside the block is fine.
//
// A script has one track per thread number up to its highest, so the thread field
// of the item records is kept below 64 here: a thread of 65535 costs a megabyte of
// empty tracks per script and would slow the runs a hundredfold. The unit tests
// cover the highest thread number.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Mem.h"
#include "Ent/Ability.h"
#include "Ent/OrbScripts.h"
#include "Orb/FixupTable.h"
#include "Orb/OrbFileFormat.h"

using namespace TRV;

namespace {

// Small counts are the interesting ones; the top bit of a word lets huge ones in.
int32_t Count(uint32_t word) { return (word & 0x80000000u) ? int32_t(word & 0x7FFFFFFFu) : int32_t(word & 0x3F); }

// An ability with one parameter of each kind, whose names have small handles that
// block bytes hit.
class AFuzzAbility : public AAbility {
  TRV_DECLARE_CLASS(AFuzzAbility, AClass)
};
TRV_IMPLEMENT_ABILITY(AFuzzAbility)
void AFuzzAbility::StaticClassInit() {
  sClass->AbilityClassSetNames("F", "Fuzz");
  sClass->AbilityClassAddParamInteger("I", 1, nullptr);
  sClass->AbilityClassAddParamFloat("R", 2, nullptr);
  sClass->AbilityClassAddParamString("S", 0, nullptr);
  sClass->AbilityClassAddParamObject("O", 1, nullptr);
}

ROrbScripts* Group() {
  static ROrbScripts* group = [] {
    auto* g = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    g->OrbItemSetName(COrbRefString("FuzzGroup"));
    g->OrbObjInitAttributes();
    return g;
  }();
  return group;
}

std::vector<uint8_t> SaveBlock(ROrbScriptsData* data, bool& ok) {
  IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
  COrbFixupTable fixups;
  ok = data->OrbObjDataSave(out, &fixups);
  const uint8_t* p = static_cast<const uint8_t*>(out->FileGetBuffer());
  std::vector<uint8_t> bytes(p, p + out->FileSize());
  out->FileClose();
  return bytes;
}

bool LoadBlock(ROrbScriptsData* data, const uint8_t* bytes, size_t size, const int32_t counts[4]) {
  IOrbAttrTable* t = Group()->OrbObjGetAttributes();
  data->ScriptsClear();
  const char* names[4] = {"ScriptCount", "ItemCount", "ParamCount", "ValueCount"};
  for (int i = 0; i < 4; ++i) t->AttrTableSetIntNamed(names[i], 0, counts[i]);
  std::vector<uint8_t> copy(bytes, bytes + size);
  copy.push_back(0);  // a memory stream needs a byte
  IFileReadWrite* in = MEM_CreateMemoryFile(copy.data(), uint32_t(size ? size : 1));
  bool ok = data->OrbObjDataLoad(in, 1);
  in->FileClose();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (AFuzzAbility::StaticGetClass(), true);
  (void)init;
  if (size < 16) return 0;
  int32_t counts[4];
  for (int i = 0; i < 4; ++i) counts[i] = Count(ORB_GetU32(data + 4 * i));
  std::vector<uint8_t> block(data + 16, data + size);
  const uint64_t itemsAt = uint64_t(counts[0]) * 48;
  for (uint64_t k = 0; k < uint64_t(counts[1]); ++k) {
    const uint64_t thread = itemsAt + 32 * k + 8;
    if (thread + 2 > block.size()) break;
    block[thread] &= 0x3F;
    block[thread + 1] = 0;
  }
  ROrbScriptsData* payload = Group()->OrbScriptsGetData();
  if (!LoadBlock(payload, block.data(), block.size(), counts)) return 0;
  bool saved = false;
  std::vector<uint8_t> first = SaveBlock(payload, saved);
  if (!saved) return 0;
  // What was saved loads again and saves to the same bytes.
  int32_t again[4] = {int32_t(payload->ScriptsGetCount()), int32_t(payload->ScriptsCountItems()),
                      int32_t(payload->ScriptsCountRecords()), int32_t(payload->ScriptsCountValues())};
  if (!LoadBlock(payload, first.data(), first.size(), again)) abort();
  bool savedAgain = false;
  if (SaveBlock(payload, savedAgain) != first || !savedAgain) abort();
  payload->ScriptsClear();
  return 0;
}
