// Any bytes as a .dlg file on disk, opened as the editor opens one: through the
// document (the file, its size, the temporaries beside it, the read), then
// saved through the save helper and opened again. No crash, no leak, no
// allocation beyond the file's measure; the tree stays sound, and what is saved
// opens again to as many nodes.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "win32/ModulePath.h"
#include "win32/TestDriver.h"

using talkwright_fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  talkwright_fuzz::SeedCorpusFolders(*argc, *argv, talkwright_fuzz::HostileDlgSeeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    win32::SetProgramPath(TALKWRIGHT_DIR "/Talkwright");
    talkwright_fuzz::ForgetBoxes();
    return true;
  }();
  (void)ready;
  const std::string path = talkwright_fuzz::Folder() + "/Fuzz.dlg";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    Check(std::fclose(f) == 0);
  }
  size_t nodes = 0;
  {
    CTalkwrightDoc doc;
    // Refused (text without a section): told in a box, nothing kept.
    const bool opened = doc.OnOpenDocument(path.c_str());
    talkwright_fuzz::ForgetBoxes();
    if (!opened) {
      Check(doc.Nodes().empty());
      return 0;
    }
    talkwright_fuzz::CheckTree(doc);
    nodes = doc.Nodes().size();
    Check(doc.OnSaveDocument(path.c_str()));
  }
  CTalkwrightDoc again;
  Check(again.OnOpenDocument(path.c_str()) || nodes == 0);
  talkwright_fuzz::CheckTree(again);
  Check(again.Nodes().size() == nodes);
  talkwright_fuzz::ForgetBoxes();
  return 0;
}
