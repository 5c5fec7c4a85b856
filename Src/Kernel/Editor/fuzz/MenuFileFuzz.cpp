// The menu file is read at start-up from beside the application, where anyone may
// have put it. Arbitrary text is loaded into a root, every node is queried (which
// collects auto submenus against one registered entry) and the tree destroyed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/fuzz/FuzzLogTarget.h"
#include "Editor/MnuAutoItem.h"
#include "Editor/MnuItem.h"

namespace {

TRV::CMnuAutoItem sEntry("Fuzz", "Entry", "Command");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  if (size > 16384) return 0;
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
