// Animation-table classes come from the game's source tree, written by hand or by
// tools. Arbitrary text is merged into a group's items and the default slot rows,
// and the merged tables are checked for what the extractor relies on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/fuzz/FuzzLogTarget.h"
#include "Editor/AnimTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TRV::SAnimItem> items(2);
  items[0].baseName = "Walk01";
  items[0].slotName = "Walk";
  items[1].baseName = "Wave";
  items[1].slotName = "Wave";
  std::vector<TRV::SSlotItem> slots = TRV::ANIM_DefaultSlots();
  TRV::ImportAnimTableText(text.c_str(), "fuzz.uc", items, slots);
  // What a merge adds names something: rows and items come from identifiers, and an
  // item the table brings has no scripts and no variants.
  if (slots.size() < 69 || items.size() < 2) __builtin_trap();
  for (size_t i = 69; i < slots.size(); ++i)
    if (slots[i].origName.GetLength() == 0) __builtin_trap();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].variants != 0 || !items[i].scripts.empty()) __builtin_trap();
    if (i >= 2 && (items[i].baseName.GetLength() == 0 || items[i].slotName.GetLength() == 0)) __builtin_trap();
  }
  return 0;
}
