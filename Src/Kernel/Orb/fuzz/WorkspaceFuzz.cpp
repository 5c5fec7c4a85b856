// Opening a workspace over a folder tree the input builds in memory (/dev/shm where
// the machine has it): folders, object files with the input's bytes, links to
// folders already made (back up the tree or side by side), FIFOs, and names holding
// '\' that would lead outside their folder if read as paths; and a
// workspace file with a long title, a long root, or a link in its place. Whatever
// the tree, the scan ends, reads each folder once and never waits on a FIFO; a
// title comes back whole, and a linked workspace file keeps its link and keys.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  // The last two shapes name entries outside their folder if '\' were read as a
  // separator: "..\keep3" beside the folder, "..\..\keep3" above it.
  static const std::string kNames[] = {"a", "B", "c.orb", "Deep", "e e", "f.ORB", "..\\keep", "..\\..\\keep"};
  const std::string root = Folder() + "/root";
  // What those names would reach from the root and its first level: a file and a
  // folder holding a file for each number; made once, and never touched by a run.
  static const bool kept = [] {
    for (int i = 0; i < 24; ++i) {
      const std::string keep = Folder() + "/keep" + std::to_string(i);
      std::filesystem::create_directories(keep);
      for (const std::string& path : {keep + ".orb", keep + "/inner.orb"})
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
          std::fputs("kept", out);
          std::fclose(out);
        }
    }
    return true;
  }();
  (void)kept;
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::filesystem::create_directory(root, ec);
  std::vector<std::string> folders = {root};
  std::vector<std::string> path = {root};
  int made = 0;
  for (size_t at = 0; at + 3 <= size && made < 24; ++made) {
    uint8_t op = data[at] % 5;
    std::string name = kNames[data[at + 1] % 8] + std::to_string(made);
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
  // The workspace file, in the shape the input's last byte chooses: plain; with a
  // title as long as the input; a link to a team's file holding keys of its own; or
  // with a root past the path limit. Saving it back must never cut the title, nor
  // replace the link or change the file it names.
  const uint8_t shape = size ? data[size - 1] % 4 : 0;
  std::string title = "Fuzz";
  if (shape == 1)
    for (size_t i = 0; i < size; ++i) title += char('a' + data[i] % 26);
  std::string rootValue = root;
  if (shape == 3) rootValue += "/" + std::string(300, 'x');
  const std::string text = "[Workspace]\r\nRootFolder=" + rootValue + "\r\nTitle=" + title +
                           "\r\nVssProjectRoot=$/Fuzz/\r\nTeamOwnKey=kept\r\n";
  const std::string tws = Folder() + "/w.tws", team = Folder() + "/team.tws";
  std::filesystem::remove(tws, ec);
  if (FILE* out = std::fopen((shape == 2 ? team : tws).c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  if (shape == 2 && symlink(team.c_str(), tws.c_str()) != 0) return 0;
  CDatString cwd(DISK_GetCurrentFolder());
  ROrbWorkspaceFolder* workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
  if (workspace->OrbWorkspaceLoad(tws.c_str())) {
    if (title != workspace->OrbItemGetName()) std::abort();  // the title was cut
    workspace->OrbWorkspaceSave(nullptr);
  }
  delete workspace;
  DISK_SetCurrentFolder(*cwd);
  // Every listing leaves out the names holding '\': no path found below the root
  // holds one, and deleting the root reaches nothing outside it.
  TDatArray<CDatString> found;
  DISK_FindFiles((root + "/*.*").c_str(), found, false, true);
  for (const CDatString& path : found)
    if (std::strncmp(*path, root.c_str(), root.size()) != 0 || std::strchr(*path + root.size(), '\\')) std::abort();
  DISK_DeleteFolder(root.c_str());
  for (int i = 0; i < 24; ++i) {
    const std::string keep = Folder() + "/keep" + std::to_string(i);
    for (const std::string& path : {keep + ".orb", keep + "/inner.orb"}) {
      FILE* in = std::fopen(path.c_str(), "rb");
      char text[8] = {};
      const size_t n = in ? std::fread(text, 1, sizeof text, in) : 0;
      if (in) std::fclose(in);
      if (n != 4 || std::memcmp(text, "kept", 4) != 0) std::abort();  // reached through an odd name
    }
  }
  if (shape == 2) {
    std::string now;
    if (FILE* in = std::fopen(team.c_str(), "rb")) {
      char chunk[4096];
      for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) now.append(chunk, n);
      std::fclose(in);
    }
    if (!std::filesystem::is_symlink(tws, ec) || now != text) std::abort();  // the link or its keys were lost
  }
  return 0;
}
