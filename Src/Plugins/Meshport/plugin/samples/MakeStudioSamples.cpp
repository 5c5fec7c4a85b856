// Writes what the studio's import sample runs on, into the folder it is given:
// a mesh "Dude.psk" and its animation "Walk.psa" (two bones each), the mesh cut in
// half as "Cut.psk", and a workspace "ws/Scene.tws" with two empty files,
// "Art.orb" (the import's target) and "Spare.orb" (the cut file's); and a large
// mesh "Big.psk" (60,000 points and 59,000 triangles), for runs short of memory.
//
//   MakeStudioSamples FOLDER
//
// A relative FOLDER is taken from the working folder; the workspace names its root
// by the absolute path, so that it opens from anywhere. A file already there is
// never replaced: one holding the sample's bytes is kept, one holding anything
// else (a workspace edited since, an object file an import changed) is left as it
// is and named. Exit code 0 when every file is in place, 1 when one is not (left,
// or not written), 2 for a usage error (an option among them: the program has
// none).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ChunkFileWriter.h"
#include "win32/FileSave.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbRefString.h"
#include "Orb/OrbWorkspace.h"
#include "programexit/ProgramExit.h"

namespace {

// Puts `bytes` at `path` where nothing is yet. A file there that holds exactly
// these bytes is kept; one that holds anything else is the user's now and is left
// as it is, named on standard error; a link there is never written through.
// True when the sample is in place.
bool Place(const std::string& asked, const std::string& bytes) {
  // A name the folder holds in other letters is that file: it is looked at, and
  // kept or named, as a file of the sample's own spelling would be.
  const std::string path = win32::DiskSpelling(asked);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    std::string there;
    if (win32::ReadRegularFile(path.c_str(), bytes.size(), there)) {
      if (there == bytes) return true;
    } else if (errno != EFBIG) {
      std::fprintf(stderr, "MakeStudioSamples: %s was left as it is: it could not be read (%s)\n", path.c_str(),
                   std::strerror(errno));
      return false;
    }
    std::fprintf(stderr,
                 "MakeStudioSamples: %s was left as it is: it holds something other than the sample (remove it to "
                 "have the sample written again)\n",
                 path.c_str());
    return false;
  }
  // Written only where nothing is: a file made meanwhile is another program's,
  // and nobody is here to be asked about it.
  win32::FileSave save;
  bool existed = false;
  if (save.Begin(path, 0644, win32::FileStamp()) && save.Write(bytes.data(), bytes.size()) && save.CommitNew(existed))
    return true;
  existed = existed || save.Changed();
  if (existed)
    std::fprintf(stderr, "MakeStudioSamples: %s was left as it is: another program made it while the sample was "
                 "written\n", path.c_str());
  else
    std::fprintf(stderr, "MakeStudioSamples: %s was not written: %s\n", path.c_str(), save.Reason().c_str());
  return false;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The bytes of an empty object file named `names[i]`, saved by the object layer
// itself into a scratch folder of the temporary folder, which is removed after.
// False (said on standard error) when they could not be made.
bool EmptyOrbFiles(const std::vector<std::string>& names, std::vector<std::string>& bytes) {
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/MakeStudioSamples-XXXXXX";
  if (!mkdtemp(scratch.data())) {
    std::fprintf(stderr, "MakeStudioSamples: no scratch folder in %s: %s\n", scratch.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = true;
  {
    TRV::ROrbWorkspaceFolder maker;
    maker.OrbWorkspaceSetRoot(scratch.c_str());
    for (const std::string& name : names) {
      auto* file = new TRV::ROrbFile;
      file->OrbItemSetName(TRV::COrbRefString(name.c_str()));
      file->OrbItemSetParent(&maker);
      std::string made;
      if (!file->OrbFileSave() || !win32::ReadRegularFile((scratch + "/" + name).c_str(), 1 << 20, made)) {
        std::fprintf(stderr, "MakeStudioSamples: the object file %s could not be made\n", name.c_str());
        ok = false;
      }
      bytes.push_back(made);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return ok;
}

}  // namespace

namespace {

int Run(int argc, char** argv) {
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
  struct Sample {
    std::string path;
    std::string bytes;
  };
  std::vector<Sample> samples = {
      {folder + "/Dude.psk", Text(psk)},
      {folder + "/Walk.psa", Text(meshport_test::SamplePsa(2, 4))},
      {folder + "/Cut.psk", Text(cut)},
      {folder + "/Big.psk", Text(meshport_test::SamplePsk(60000, 60000, 59000, 4, 2, 60000))},
  };
  const std::vector<std::string> orbNames = {"Art.orb", "Spare.orb"};
  std::vector<std::string> orbBytes;
  bool ok = EmptyOrbFiles(orbNames, orbBytes);
  if (ok)
    for (size_t i = 0; i < orbNames.size(); ++i) samples.push_back({root + "/" + orbNames[i], orbBytes[i]});
  samples.push_back({root + "/Scene.tws", "[Workspace]\r\nRootFolder=" + root + "\r\nTitle=Scene\r\n"});
  for (const Sample& sample : samples) ok = Place(sample.path, sample.bytes) && ok;
  if (!ok) std::fprintf(stderr, "MakeStudioSamples: could not write every file into %s\n", folder.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return programexit::Main("MakeStudioSamples", Run, argc, argv); }
