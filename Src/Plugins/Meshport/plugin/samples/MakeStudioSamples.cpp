// Writes what the studio's import sample runs on, into the folder it is given:
// a mesh "Dude.psk" and its animation "Walk.psa" (two bones each), the mesh cut in
// half as "Cut.psk", and a workspace "ws/Scene.tws" with two empty files,
// "Art.orb" (the import's target) and "Spare.orb" (the cut file's); and a large
// mesh "Big.psk" (60,000 points and 59,000 triangles), for runs short of memory.
//
//   MakeStudioSamples FOLDER
//
// A relative FOLDER is taken from the working folder; the workspace names its root
// by the absolute path, so that it opens from anywhere. Exit code 0 when everything
// was written, 1 when a file could not be, 2 for a usage error (an option among
// them: the program has none).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ChunkFileWriter.h"
#include "win32/FileSave.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbRefString.h"
#include "Orb/OrbWorkspace.h"

namespace {

// Puts `bytes` in place at `path` whole, or says why not: a file there is replaced,
// a link there is never written through.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  win32::FileSave save;
  if (save.Begin(path, 0644) && save.Write(bytes.data(), bytes.size()) && save.Commit()) return true;
  std::fprintf(stderr, "MakeStudioSamples: %s was not written: %s\n", path.c_str(), save.Error().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !argv[1][0]) {
    std::fprintf(stderr, "usage: MakeStudioSamples FOLDER\n");
    return 2;
  }
  if (argv[1][0] == '-' && argv[1][1]) {
    std::fprintf(stderr,
                 "MakeStudioSamples: unknown option %s (a folder whose name starts with '-' is given with its parent: "
                 "./%s)\nusage: MakeStudioSamples FOLDER\n",
                 argv[1], argv[1]);
    return 2;
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(argv[1], error);
  if (error) {
    std::fprintf(stderr, "MakeStudioSamples: %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  const std::string folder = absolute.string(), root = folder + "/ws";
  // The folder takes the files, or none is written.
  const std::string why = win32::WhyNotWritableFolder(folder, true);
  if (!why.empty()) {
    std::fprintf(stderr, "MakeStudioSamples: cannot write the samples into %s: %s; nothing was written\n",
                 folder.c_str(), why.c_str());
    return 1;
  }
  std::filesystem::create_directories(root, error);

  // Every index within its chunk: triangle i uses vertices i to i + 2 and material i.
  const std::vector<uint8_t> psk = meshport_test::SamplePsk(4, 4, 2, 4, 2, 4);
  std::vector<uint8_t> cut = psk;
  cut.resize(cut.size() / 2);
  bool ok = Write(folder + "/Dude.psk", psk) && Write(folder + "/Walk.psa", meshport_test::SamplePsa(2, 4)) &&
            Write(folder + "/Cut.psk", cut) &&
            Write(folder + "/Big.psk", meshport_test::SamplePsk(60000, 60000, 59000, 4, 2, 60000));

  TRV::ROrbWorkspaceFolder maker;
  maker.OrbWorkspaceSetRoot(root.c_str());
  for (const char* name : {"Art.orb", "Spare.orb"}) {
    auto* file = new TRV::ROrbFile;
    file->OrbItemSetName(TRV::COrbRefString(name));
    file->OrbItemSetParent(&maker);
    ok = file->OrbFileSave() && ok;
  }
  const std::string workspace = "[Workspace]\r\nRootFolder=" + root + "\r\nTitle=Scene\r\n";
  ok = Write(root + "/Scene.tws", std::vector<uint8_t>(workspace.begin(), workspace.end())) && ok;
  if (!ok) std::fprintf(stderr, "MakeStudioSamples: could not write every file into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
