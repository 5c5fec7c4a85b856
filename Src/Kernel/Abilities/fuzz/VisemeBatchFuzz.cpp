// "BatchImportVisemeText" by path, on whatever a hostile folder holds at the chosen
// file's name (the first byte: bit 0 the format, .sync or .lip, the rest what is
// planted, see PlantedPath.h). The user answers every box. A file, a link to one or
// a sparse file makes a curve object and a script exactly when its bytes import
// into a curve of their own (a text that is refused leaves nothing behind); a
// FIFO, a folder or a dangling link makes nothing and never blocks.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Abilities/OrbLipsyncCurve.h"
#include "Core/fuzz/CorpusSeeds.h"
#include "Core/fuzz/FuzzLogTarget.h"
#include "Core/fuzz/PlantedPath.h"
#include "Ent/OrbScripts.h"
#include "Orb/OrbBoneFrames.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "win32/TestDriver.h"

using namespace TRV;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

RObject* sBones = nullptr;

bool ChooseBones(RObject*& result, const char*, ROrbTreeItem*, RObject*, ED_EntryFilter, uint32_t, const char*) {
  result = sBones;
  return true;
}

// A new object under `parent` (none: null) named `name`, its attributes made.
template <class T>
T* Named(ROrbTreeItem* parent, const char* name) {
  auto* made = static_cast<T*>(T::StaticNew());
  made->OrbItemSetName(COrbRefString(name));
  made->OrbObjInitAttributes();
  if (parent) made->OrbItemSetParent(parent);
  return made;
}

// Whether the bytes import into a curve of their own.
bool Imports(const uint8_t* data, size_t size, const char* path) {
  // As the whole-file reader hands them on: every byte, then a NUL.
  std::vector<char> bytes(data, data + size);
  bytes.push_back(0);
  auto* curve = Named<ROrbLipsyncCurve>(nullptr, "Reference");
  const bool ok = curve->OrbLipsyncImport(bytes.data(), uint32_t(size), path);
  delete curve;
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string sync = "Echo curve\n24.0 100\nBump 2\n0 50 0\n10 100 0\n";
  const std::string lip = "AniMeter\n200 Function Curve 1 Cage 0\nCage 2 0 0.5 0 100 1 0\n";
  std::vector<uint8_t> syncFile{uint8_t(plantedpath::kFile << 1)}, lipLink{uint8_t(plantedpath::kLinkToFile << 1 | 1)};
  syncFile.insert(syncFile.end(), sync.begin(), sync.end());
  lipLink.insert(lipLink.end(), lip.begin(), lip.end());
  fuzzseeds::SeedCorpusFolders(*argc, *argv, {{"seed_sync_file", syncFile}, {"seed_lip_link", lipLink}});
  static SOrbEditorServices services;
  services.workspaceBox = &ChooseBones;
  ORB_SetEditorServices(&services);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  if (size < 1) return 0;
  const uint8_t kind = data[0] >> 1;
  const char* name = (data[0] & 1) ? "Speech.lip" : "Speech.sync";
  const std::string path = plantedpath::Plant("viseme_batch", name, kind, data + 1, size - 1);
  const std::string folder = path.substr(0, path.rfind('/'));

  auto* workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
  workspace->OrbItemSetName(COrbRefString("Fuzz"));
  workspace->OrbWorkspaceSetRoot(folder.c_str());
  auto* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  file->OrbItemSetParent(workspace);
  file->OrbItemSetName(COrbRefString("Faces.orb"));
  auto* scripts = Named<ROrbScripts>(file, "Talk");
  sBones = Named<ROrbBoneFrames>(file, "Visemes");

  namespace user = win32::user;
  win32::ScriptedUser::Reset();
  win32::ScriptedUser::Queue(user::Answer(IDYES), user::OpenFiles(folder, {name}), user::Key(VK_RETURN),
                             user::Answer(IDOK));
  Check(scripts->ExecuteCommandf("BatchImportVisemeText"));
  Check(win32::ScriptedUser::Pending() == 0);
  win32::ScriptedUser::Reset();

  bool made = false;
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) made = made || ObjCast<ROrbLipsyncCurve>(*it) != nullptr;
  const bool scripted = scripts->OrbScriptsGetData()->ScriptsGetCount() != 0;
  switch (kind % plantedpath::kKindCount) {
    case plantedpath::kFile:
    case plantedpath::kLinkToFile: {
      const bool imports = Imports(data + 1, size - 1, path.c_str());
      Check(made == imports && scripted == imports);
      break;
    }
    case plantedpath::kFifo:
    case plantedpath::kFolder:
    case plantedpath::kDanglingLink: Check(!made && !scripted); break;
    default: Check(made == scripted); break;
  }
  delete workspace;
  sBones = nullptr;
  return 0;
}
