// Opening a workspace over a folder tree the input builds in memory (/dev/shm where
// the machine has it): folders, object files with the input's bytes, links to
// folders already made (back up the tree or side by side), and FIFOs. Whatever the
// tree, the scan ends, reads each folder once and never waits on a FIFO.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/fuzz/FuzzFolder.h"
#include "Orb/OrbWorkspace.h"

using namespace TRV;

namespace {

const std::string& Folder() { return fuzzfolder::Get("wsfuzz"); }

}  // namespace

// Input: records of [op][name byte][length][bytes...]. op % 5: 0 a folder (entered),
// 1 an .orb file holding the bytes, 2 a link to an earlier folder, 3 back up one
// folder, 4 a FIFO named like an object file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string kNames[] = {"a", "B", "c.orb", "Deep", "e e", "f.ORB"};
  const std::string root = Folder() + "/root";
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::filesystem::create_directory(root, ec);
  std::vector<std::string> folders = {root};
  std::vector<std::string> path = {root};
  int made = 0;
  for (size_t at = 0; at + 3 <= size && made < 24; ++made) {
    uint8_t op = data[at] % 5;
    std::string name = kNames[data[at + 1] % 6] + std::to_string(made);
    size_t length = data[at + 2];
    at += 3;
    if (length > size - at) length = size - at;
    const std::string here = path.back() + "/" + name;
    switch (op) {
      case 0:
        if (mkdir(here.c_str(), 0700) == 0) {
          folders.push_back(here);
          path.push_back(here);
        }
        break;
      case 1:
        if (FILE* out = std::fopen((here + ".orb").c_str(), "wb")) {
          std::fwrite(data + at, 1, length, out);
          std::fclose(out);
        }
        break;
      case 2:
        if (symlink(folders[length % folders.size()].c_str(), here.c_str()) != 0) {
        }
        break;
      case 3:
        if (path.size() > 1) path.pop_back();
        break;
      case 4: mkfifo((here + ".orb").c_str(), 0600); break;
    }
    if (op == 1) at += length;
  }
  const std::string tws = Folder() + "/w.tws";
  if (FILE* out = std::fopen(tws.c_str(), "wb")) {
    std::fprintf(out, "[Workspace]\r\nRootFolder=%s\r\nTitle=Fuzz\r\n", root.c_str());
    std::fclose(out);
  }
  CDatString cwd(DISK_GetCurrentFolder());
  ROrbWorkspaceFolder* workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
  workspace->OrbWorkspaceLoad(tws.c_str());
  delete workspace;
  DISK_SetCurrentFolder(*cwd);
  return 0;
}
