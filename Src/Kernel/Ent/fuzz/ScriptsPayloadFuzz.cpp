// The scripts payload loader on arbitrary counts and block bytes. The input holds
// the four count attributes (16 bytes), then the block. Whatever loads is saved
// again, and the saved block must load back to the same bytes. Anything but a
// crash, a leak, a hang or a read outside the block is fine. The block's fields are
// taken as they come (any thread, any shared range): what a load builds must follow
// the block's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Mem.h"
#include "Core/fuzz/CorpusSeeds.h"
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

// A seed: the four counts (the top bit keeps a count as it is), then the block.
struct CSeed {
  std::vector<uint8_t> bytes;
  CSeed(uint32_t s, uint32_t i, uint32_t p, uint32_t v) {
    for (uint32_t count : {s, i, p, v}) fuzzseeds::PutU32(bytes, count | 0x80000000u);
  }
  CSeed& Script(uint32_t items, uint32_t firstItem, uint32_t attrs, uint32_t firstAttr) {
    fuzzseeds::PutU32(bytes, 0);  // no name
    fuzzseeds::PutU16(bytes, items);
    fuzzseeds::PutU16(bytes, firstItem);
    fuzzseeds::PutU32(bytes, 0x41F00000u);  // 30 frames a second
    fuzzseeds::PutU32(bytes, 0x41200000u);  // 10 frames
    fuzzseeds::PutU16(bytes, attrs);
    fuzzseeds::PutU16(bytes, firstAttr);
    for (int k = 0; k < 7; ++k) fuzzseeds::PutU32(bytes, 0);
    return *this;
  }
  CSeed& Item(uint32_t thread, uint32_t params, uint32_t firstParam, uint32_t flags) {
    fuzzseeds::PutU32(bytes, 0);  // no class
    fuzzseeds::PutU32(bytes, 0);  // frame 0
    fuzzseeds::PutU16(bytes, thread);
    fuzzseeds::PutU16(bytes, params);
    fuzzseeds::PutU32(bytes, firstParam);
    fuzzseeds::PutU32(bytes, flags);
    for (int k = 0; k < 3; ++k) fuzzseeds::PutU32(bytes, 0);
    return *this;
  }
};

// Blocks whose ranges are shared many times over, and a timeline of many items
// starting together.
fuzzseeds::Seeds Seeds() {
  CSeed sharedItem(2000, 1, 0, 0);
  for (int k = 0; k < 2000; ++k) sharedItem.Script(1, 0, 0, 0);
  sharedItem.Item(65535, 0, 0, 0);
  CSeed sharedRecords(1, 512, 8, 0);
  sharedRecords.Script(512, 0, 8, 0);
  for (int k = 0; k < 512; ++k) sharedRecords.Item(uint32_t(k), 8, 0, 0);
  for (int k = 0; k < 8 * 4; ++k) fuzzseeds::PutU32(sharedRecords.bytes, 0);  // 8 records: no name, no type
  CSeed oneFrame(1, 4096, 0, 0);
  oneFrame.Script(4096, 0, 0, 0);
  for (int k = 0; k < 4096; ++k) oneFrame.Item(0, 0, 0, uint32_t(k & 1));
  return {{"seed_scripts_share_an_item", sharedItem.bytes},
          {"seed_items_share_records", sharedRecords.bytes},
          {"seed_items_at_one_frame", oneFrame.bytes}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzseeds::SeedCorpusFolders(*argc, *argv, Seeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (AFuzzAbility::StaticGetClass(), true);
  (void)init;
  if (size < 16) return 0;
  int32_t counts[4];
  for (int i = 0; i < 4; ++i) counts[i] = Count(ORB_GetU32(data + 4 * i));
  std::vector<uint8_t> block(data + 16, data + size);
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
