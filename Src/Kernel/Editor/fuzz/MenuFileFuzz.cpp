// The menu file is read at start-up from beside the application, where anyone may
// have put it. Arbitrary text is loaded into a root, every node is queried (which
// collects auto submenus against one registered entry) and the tree destroyed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/fuzz/CorpusSeeds.h"
#include "Core/fuzz/FuzzLogTarget.h"
#include "Editor/MnuAutoItem.h"
#include "Editor/MnuItem.h"

namespace {

TRV::CMnuAutoItem sEntry("Fuzz", "Entry", "Command");

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A text past 16 KB: many menus, each inheriting the one before.
  std::string text = "category C {\n menu M0 { item \"x\" { command \"Run\"; } auto; }\n";
  for (int k = 1; k < 300; ++k)
    text += " menu M" + std::to_string(k) + " { inherit M" + std::to_string(k - 1) + "; separator; item \"entry " +
            std::to_string(k) + " of the long menu\" { command \"Run\"; } }\n";
  text += "}\n";
  fuzzseeds::SeedCorpusFolders(*argc, *argv, {{"seed_long_menu", std::vector<uint8_t>(text.begin(), text.end())}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  std::string text(reinterpret_cast<const char*>(data), size);
  TRV::CMnuItem* root = new TRV::CMnuItem();
  if (root->LoadText("fuzz.mnu", text.c_str())) {
    std::vector<TRV::IMnuItem*> pending{root};
    while (!pending.empty()) {
      TRV::IMnuItem* node = pending.back();
      pending.pop_back();
      for (uint32_t i = 0, n = node->MnuGetCommandCount(); i < n; ++i)
        if (!node->MnuGetCommand(i)) __builtin_trap();
      node->MnuGetChildNamed(node->MnuGetName());
      for (TRV::TDatTreeIter<TRV::IMnuItem> child(node); child; ++child) pending.push_back(*child);
    }
  }
  root->MnuDestroy();
  return 0;
}
