// The menu file by path, on whatever a hostile folder holds at the menu file's name
// (the first byte picks it, see PlantedPath.h): a file, a link to one or a sparse
// file loads exactly as its text does in memory, unless it is larger than a menu
// file may be, when it is refused before it is read, or holds a NUL byte (the
// holes of a sparse file are NUL bytes), when it is refused: its text would end
// there; a FIFO, a folder or a dangling link is refused without blocking.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/fuzz/CorpusSeeds.h"
#include "Core/fuzz/FuzzLogTarget.h"
#include "Core/fuzz/PlantedPath.h"
#include "Editor/MnuItem.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string menu = "category C { menu M { item \"Run\" { command \"Run\"; } separator; auto; } }";
  // The second is sparse (137 % 6) and grows by 17 MiB of holes (137 >> 3): past the
  // largest menu file.
  static_assert(137 % plantedpath::kKindCount == plantedpath::kSparse && (137 >> 3) == 17);
  std::vector<uint8_t> file{plantedpath::kFile}, sparse{137};
  file.insert(file.end(), menu.begin(), menu.end());
  sparse.insert(sparse.end(), menu.begin(), menu.end());
  fuzzseeds::SeedCorpusFolders(*argc, *argv, {{"seed_menu_file", file}, {"seed_menu_sparse_17_mib", sparse}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  const std::string path = plantedpath::Plant("menu_path", "Fuzz.mnu", selector, data + 1, size - 1);
  TRV::IMnuItem* loaded = TRV::MNU_LoadMenu(path.c_str());
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (selector % plantedpath::kKindCount) {
    case plantedpath::kFile:
    case plantedpath::kLinkToFile:
    case plantedpath::kSparse: {
      const uint64_t bytes =
          selector % plantedpath::kKindCount == plantedpath::kSparse ? (size - 1) + (uint64_t(selector >> 3) << 20)
                                                                     : size - 1;
      if (bytes > TRV::CMnuItem::kLoadFileLimit || bytes > size - 1 || text.find('\0') != std::string::npos) {
        Check(loaded == nullptr);
        break;
      }
      TRV::CMnuItem* root = new TRV::CMnuItem();
      Check(root->LoadText(path.c_str(), text.c_str()) == (loaded != nullptr));
      root->MnuDestroy();
      break;
    }
    default: Check(loaded == nullptr); break;
  }
  if (loaded) loaded->MnuDestroy();
  return 0;
}
