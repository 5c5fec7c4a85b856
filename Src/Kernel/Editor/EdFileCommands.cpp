// The commands on .orb files and folders: new objects, files and folders, saving
// and reloading one file or a whole folder tree, renaming and deleting on disk.
// Every command run by name asks its own "_Disabled" partner first, as the menu
// does, since hosts and scripts run commands without a menu.
#include "Editor/EdFileCommands.h"

#include <strings.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/Progress.h"
#include "Core/Str.h"
#include "Core/TypedField.h"
#include "Core/TypedName.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Orb/OrbDisk.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbObjectClass.h"
#include "Orb/OrbObjectName.h"
#include "Orb/OrbRefString.h"
#include "Orb/OrbWorkspace.h"
#include "Orb/Vss.h"
#include "win32/FileSave.h"

namespace TRV {

namespace {

const char kOrbExtension[] = "orb";

bool ReadOnly(ROrbTreeItem* item) {
  ROrbWorkspaceFolder* workspace = item->OrbItemGetWorkspace();
  return workspace && workspace->OrbWorkspaceIsReadOnly();
}

// A file or folder whose record cannot be read counts as in source control:
// renaming or deleting it on disk could take a checked-out edit with it.
bool FileInSourceControl(ROrbFile* file) {
  RVssFile* vss = file->OrbFileCreateVssFile();
  delete vss;
  return vss != nullptr || ED_VssLookupDamaged(file);
}

bool FolderIsProject(ROrbFolder* folder) {
  RVssProject* project = folder->OrbFolderCreateVssProject();
  delete project;
  return project != nullptr || ED_VssLookupDamaged(folder);
}

// "<folder>/<name>" with the name as the disk spells the entry it finds in the
// folder, which may differ from `name` in letter case.
std::string DiskSpelling(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  char native[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(path.c_str(), native)) return path;
  const char* slash = std::strrchr(native, '/');
  const char* found = slash ? slash + 1 : native;
  return strcasecmp(found, name.c_str()) == 0 ? folder + "/" + found : path;
}

// A name typed for a file or folder must stay one name inside its folder: a
// separator or ".." would put it elsewhere on disk than the tree shows.
bool NameStaysInFolder(const char* name) {
  return !std::strchr(name, '\\') && !std::strchr(name, '/') && !std::strstr(name, "..");
}

// The longest path the disk functions and the path texts hold; a longer one would
// be cut and name another folder.
constexpr size_t kMaxPath = DISK_PATH_SIZE - 1;

// The longest name the file system gives one folder, in bytes; a longer one fails
// on disk with no reason a person can act on.
constexpr size_t kMaxFolderName = NAME_MAX;

// The one check of every command that makes, renames or deletes a path: the reason
// the command is refused before the disk is touched, or null when it may go ahead.
// A path (`path`, or `other`, a rename's new path) longer than the path rules hold
// would be cut by the calls that take it apart, and a folder made under such a path
// could never be renamed or deleted again; a path that reaches the item through a
// link on disk would act on what the link names. The boxes give the reason first,
// since the paths after it may be too long to show whole.
const char* RefusedPathReason(ROrbTreeItem* item, const std::string& path, const std::string& other = "") {
  static CDatString reason;
  if (path.size() > kMaxPath || other.size() > kMaxPath) {
    reason.Setf("the path is longer than the %u characters a path may hold", unsigned(kMaxPath));
    return *reason;
  }
  ROrbWorkspaceFolder* workspace = item->OrbItemGetWorkspace();
  if (workspace && DISK_PathPassesLink(workspace->OrbWorkspaceGetRoot(), path.c_str()))
    return "the path passes through a link on disk";
  return nullptr;
}

// The answers to the name loops of the commands below.
struct SNameRules {
  const char* caption;
  bool forceOrb;           // a file's name, which gets the extension "orb"; else a folder's
  ROrbTreeItem* itself;    // the item being renamed: its own name is no clash
  bool checkDisk;          // a file of that name on disk is a clash as well
};

// What the name loops ask: a file's or a folder's name.
const STypedField kFileNameField{0, 0, 0, "file", EFieldHolds::kName};
const STypedField kFolderNameField{0, 0, 0, "folder", EFieldHolds::kName};
bool DeclareNameQuestions() {
  // A new object's box is captioned after its class's label ("New %s").
  FIELD_DeclareQuestion("New %s", ED_OBJECT_NAME_FIELD);
  for (const char* caption : {"New File", "Rename File"}) FIELD_DeclareQuestion(caption, kFileNameField);
  for (const char* caption : {"New Folder", "Rename Folder"}) FIELD_DeclareQuestion(caption, kFolderNameField);
  return true;
}
const bool sNameQuestionsDeclared = DeclareNameQuestions();

// Asks until the user gives a usable name or cancels: an empty name, a name with
// a separator, a sibling's name or the name of a file already on disk is refused
// with a box that says why. False on Cancel.
bool AskName(std::string& result, ROrbTreeItem* folder, const SNameRules& rules, const char* initial,
             const char* prompt, const char* promptArg) {
  for (;;) {
    const char* typed = WIN_InputBox(rules.caption, initial, prompt, promptArg);
    if (!typed) return false;
    // The rule of every typed name: "Shapes " beside "Shapes" would be another file
    // that looks the same in the tree and in every box.
    CDatString fault;
    if (double unused = 0.0; !FIELD_Read(rules.forceOrb ? kFileNameField : kFolderNameField, typed, unused, fault)) {
      ED_ShowNameRefusal(rules.caption, *fault, true);
      continue;
    }
    if (!NameStaysInFolder(typed)) {
      WIN_OkBox(rules.caption, "The name \"%s\" may not contain '\\', '/' or \"..\".  Please choose another name.",
                typed);
      continue;
    }
    std::string name = rules.forceOrb ? STR_FileForcedExt(typed, kOrbExtension) : typed;
    // A file is saved through a temporary beside it whose name adds to the file's;
    // a folder's name is held by the file system alone (the input box takes no
    // longer one today; this keeps the disk's bare failure away if it ever does).
    const size_t longest = rules.forceOrb ? win32::FileSave::kMaxTargetName : kMaxFolderName;
    if (name.size() > longest) {
      // The count, not the name: a name this long is one word no box can wrap.
      WIN_OkBox(rules.caption, "The name \"%.20s...\" has %u characters; a %s name may hold at most %u.", name.c_str(),
                unsigned(name.size()), rules.forceOrb ? "file" : "folder", unsigned(longest));
      continue;
    }
    ROrbTreeItem* sibling = folder->OrbItemFindChildNamed(COrbRefString(name.c_str()), false);
    // The one there is named as it is spelt, which may be in other letters.
    if (sibling && sibling != rules.itself) {
      WIN_OkBox(rules.caption,
                "A file or folder named \"%s\" already exists under this folder.  Please choose another name.",
                sibling->OrbItemGetName());
      continue;
    }
    if (rules.checkDisk && !(sibling && sibling == rules.itself)) {
      const std::string path = ED_ItemPath(folder) + "/" + name;
      if (ORB_FileExists(*ORB_SlashName(path.c_str()))) {
        WIN_OkBox(rules.caption, "The file \"%s\" already exists on disk.  Please choose another name.",
                  DiskSpelling(ED_ItemPath(folder), name).c_str());
        continue;
      }
    }
    result = name;
    return true;
  }
}

// ---- partners -------------------------------------------------------------

int32_t FileNewObjectDisabled(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  return !file || !file->OrbFileRequestModify() ? 1 : 0;
}

int32_t FileSaveDisabled(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (!file || !file->OrbItemGetModified() || ReadOnly(file)) return 1;
  return file->OrbFileRequestModify() ? 0 : 1;
}

int32_t FileReloadDisabled(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  return !file || file->OrbFileIsInMemoryOnly() ? 1 : 0;
}

int32_t FileRenameDisabled(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (!file || !file->OrbItemGetParent()) return 1;
  return FileInSourceControl(file) || ReadOnly(file) ? 1 : 0;
}

int32_t FolderReadOnlyDisabled(RObject* object) {
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  return !folder || ReadOnly(folder) ? 1 : 0;
}

int32_t FolderSaveAllDisabled(RObject* object) {
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  return !folder || ReadOnly(folder) || !folder->OrbItemGetModified() ? 1 : 0;
}

// The workspace root is a folder too, but renaming or deleting it would take the
// workspace from under the editor: it has no folder above it, and is refused.
int32_t FolderRenameDisabled(RObject* object) {
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  if (!folder || !folder->OrbItemGetParent() || ObjCast<ROrbWorkspaceFolder>(folder)) return 1;
  return FolderIsProject(folder) || ReadOnly(folder) ? 1 : 0;
}

// ---- files ------------------------------------------------------------------

bool AcceptLabelledObjectClass(RObject* entry) {
  ROrbObjectClass* cls = ObjCast<ROrbObjectClass>(entry);
  return cls && *cls->OrbObjClassGetLabelText();
}

void FileNewObject(RObject* object) {
  if (FileNewObjectDisabled(object)) return;
  ROrbFile* file = ObjCast<ROrbFile>(object);
  RObject* chosen = nullptr;
  if (!ED_WorkspaceBox(chosen, "New Object", file, nullptr, &AcceptLabelledObjectClass, 7,
                       "Please select the type of object to add:"))
    return;
  ROrbObjectClass* cls = ObjCast<ROrbObjectClass>(chosen);
  if (!cls) return;
  CDatString caption;
  caption.Setf("New %s", cls->OrbObjClassGetLabelText());
  std::string name;
  const CDatString prompt(STR_Va("Please enter the name for the new object to add to \"%s\":", file->OrbItemGetName()));
  if (!ED_AskObjectName(name, file, nullptr, *caption, "Noname", *prompt)) return;
  RObject* made = cls->New();
  ROrbObject* created = ObjCast<ROrbObject>(made);
  if (!created) {
    delete made;
    return;
  }
  created->OrbItemSetParent(file);
  created->OrbItemSetName(COrbRefString(name.c_str()));
  created->OrbObjInitAttributes();
  created->OrbObjSetModified();
}

const char kBrokenLinksWarning[] =
    "Prior to saving, you should make sure that the necessary links (listed in the log) are repaired.\n"
    "If the file is saved while the links are still broken, the links may be permanently lost.\n\n";

void FileSave(RObject* object) {
  if (FileSaveDisabled(object)) return;
  ROrbFile* file = ObjCast<ROrbFile>(object);
  const std::string path = ED_ItemPath(file);
  bool yes;
  if (file->OrbFileHasBrokenLinks())
    yes = WIN_YesNoBox("Save File", "This file was loaded with broken links.\n\n%sAre you sure you want to save \"%s\"?",
                       kBrokenLinksWarning, path.c_str());
  else
    yes = WIN_YesNoBox("Save File", "Are you sure you want to save \"%s\"?", path.c_str());
  if (!yes) return;
  // A No to replacing another program's change was the person's own answer.
  if (!file->OrbFileSave() && !file->OrbFileSaveDeclined())
    WIN_OkBox("Save File", "Unable to save file \"%s\": %s", path.c_str(), file->OrbFileGetSaveFailure());
}

void FileReload(RObject* object) {
  if (FileReloadDisabled(object)) return;
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (file->OrbItemGetModified() &&
      !WIN_YesNoBox("Reload File",
                    "You have made unsaved modifications to this file.  Reloading the file will\nabort these changes, "
                    "and reload all the file objects from disk.\n\nAre you sure you want to reload \"%s\"?",
                    ED_ItemPath(file).c_str()))
    return;
  ED_ReloadFileInBatch(file, "Reload File");
}

void FileRename(RObject* object) {
  if (FileRenameDisabled(object)) return;
  ROrbFile* file = ObjCast<ROrbFile>(object);
  std::string name;
  // A never-saved file renames nothing on disk, so a file already there under the
  // new name would be written over by the next save: it is refused like a sibling.
  if (!AskName(name, file->OrbItemGetParent(), {"Rename File", true, file, true}, file->OrbItemGetName(),
               "Please enter the new name for this file:", nullptr))
    return;
  const std::string from = ED_ItemPath(file);
  const std::string to = std::string(STR_FilePath(from.c_str(), true)) + name;
  if (const char* refused = RefusedPathReason(file, from, to)) {
    WIN_OkBox("Rename File", "Unable to rename file: %s.\n\"%s\" to \"%s\"", refused, from.c_str(), to.c_str());
    return;
  }
  if (!DISK_Rename(from.c_str(), to.c_str(), false)) {
    WIN_OkBox("Rename File", "Unable to rename file \"%s\" to \"%s\"\nReason: %s", from.c_str(), to.c_str(),
              DISK_GetLastError());
    return;
  }
  file->OrbItemSetDiskName(name.c_str());
}

void FileDelete(RObject* object) {
  if (FileRenameDisabled(object)) return;
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (!WIN_YesNoBox("Delete File",
                    "Deleting this file will cause the file contents to be PERMANENTLY destroyed.\n\nAre you sure you "
                    "want to delete \"%s\"?",
                    file->OrbItemGetName()))
    return;
  const std::string path = ED_ItemPath(file);
  if (const char* refused = RefusedPathReason(file, path)) {
    WIN_OkBox("Delete File", "Unable to delete file: %s.\n\"%s\"", refused, path.c_str());
    return;
  }
  if (!DISK_Delete(path.c_str(), false)) {
    WIN_OkBox("Delete File", "Unable to delete file \"%s\"\nReason: %s", path.c_str(), DISK_GetLastError());
    return;
  }
  delete file;
}

// ---- folders ----------------------------------------------------------------

void FolderNewFile(RObject* object) {
  if (FolderReadOnlyDisabled(object)) return;
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  std::string name;
  if (!AskName(name, folder, {"New File", true, nullptr, true}, "Noname",
               "Please enter the name for the new file to add in the \"%s\" folder:", folder->OrbItemGetName()))
    return;
  // Nothing is written until the file is saved, but a file under a path no later
  // command can hold would be saved where it could not be renamed or deleted.
  const std::string path = ED_ItemPath(folder) + "/" + name;
  if (const char* refused = RefusedPathReason(folder, path)) {
    WIN_OkBox("New File", "Unable to create file: %s.\n\"%s\"", refused, path.c_str());
    return;
  }
  ROrbFile* file = new ROrbFile;
  file->OrbItemSetParent(folder);
  file->OrbItemSetDiskName(name.c_str());
  file->OrbFileSetModified();
}

void FolderNewFolder(RObject* object) {
  if (FolderReadOnlyDisabled(object)) return;
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  std::string name;
  if (!AskName(name, folder, {"New Folder", false, nullptr, false}, "Noname",
               "Please enter the name for the new folder to add under the \"%s\" folder:", folder->OrbItemGetName()))
    return;
  const std::string path = ED_ItemPath(folder) + "/" + name;
  if (const char* refused = RefusedPathReason(folder, path)) {
    WIN_OkBox("New Folder", "Unable to create folder: %s.\n\"%s\"", refused, path.c_str());
    return;
  }
  if (!DISK_MakeFolder(path.c_str())) {
    WIN_OkBox("New Folder", "Unable to create physical folder \"%s\"\nReason: %s", path.c_str(), DISK_GetLastError());
    return;
  }
  ROrbFolder* made = new ROrbFolder;
  made->OrbItemSetParent(folder);
  made->OrbItemSetDiskName(name.c_str());
}

void SaveFolderFiles(ROrbFolder* folder, std::vector<std::string>& saved) {
  for (TDatTreeIter<ROrbTreeItem> it(folder); it; ++it) {
    if (ROrbFile* file = ObjCast<ROrbFile>(*it)) {
      if (!file->OrbItemGetModified() || !file->OrbFileRequestModify()) continue;
      const std::string path = ED_ItemPath(file);
      if (file->OrbFileHasBrokenLinks() &&
          !WIN_YesNoBox("Save File",
                        "The file \"%s\" was loaded with broken links.\n\n%sAre you sure you want to save \"%s\"?",
                        path.c_str(), kBrokenLinksWarning, path.c_str()))
        continue;
      if (file->OrbFileSave())
        saved.push_back(path);
      else if (!file->OrbFileSaveDeclined())
        WIN_OkBox("Save Folder", "Unable to save file \"%s\": %s", path.c_str(), file->OrbFileGetSaveFailure());
    } else if (ROrbFolder* sub = ObjCast<ROrbFolder>(*it)) {
      if (sub->OrbItemGetModified()) SaveFolderFiles(sub, saved);
    }
  }
}

void FolderSaveAll(RObject* object) {
  if (FolderSaveAllDisabled(object)) return;
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  if (!WIN_YesNoBox("Save Folder", "Are you sure you want to save all modified files within \"%s\"?",
                    ED_ItemPath(folder).c_str()))
    return;
  std::vector<std::string> saved;
  {
    // Many files of one folder are saved: the folder is looked at for what killed
    // saves left there once, not once per file.
    win32::FileSave::StaleTempBatch batch;
    SaveFolderFiles(folder, saved);
  }
  if (saved.empty()) {
    WIN_OkBox("Save Folder", "No files were saved.");
    return;
  }
  std::string report = std::to_string(saved.size()) + " file(s) were saved:\n\n";
  for (const std::string& path : saved) report += path + "\n";
  WIN_OkBox("Save Folder", "%s", report.c_str());
}

void ReloadFolderFiles(ROrbFolder* folder, std::vector<std::string>& failed) {
  std::vector<ROrbFile*> files;
  std::vector<ROrbFolder*> folders;
  ED_FolderChildren(folder, files, folders);
  const size_t count = files.size();
  for (size_t i = 0; i < count; ++i) {
    ROrbFile* file = files[i];
    if (file->OrbFileIsInMemoryOnly()) continue;
    const std::string path = ED_ItemPath(file);
    if (file->OrbItemGetModified() &&
        !WIN_YesNoBox("Reload Folder",
                      "You have made unsaved changes to \"%s\".\n\nReloading the file will abort these changes, and "
                      "reload all the file objects from disk.\n\nAre you sure you want to reload this file?",
                      path.c_str()))
      continue;
    if (!file->OrbFileLoad()) failed.push_back(path);
    CDatString text;
    text.Setf("Loaded \"%s\"", file->OrbItemGetName());
    LIB_SetProgress(uint32_t(i * 100 / count), *text, nullptr);
  }
  for (ROrbFolder* sub : folders) ReloadFolderFiles(sub, failed);
}

void FolderReloadAll(RObject* object) {
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  if (!folder) return;
  ROrbWorkspaceFolder* workspace = folder->OrbItemGetWorkspace();
  if (!workspace) return;
  if (!WIN_YesNoBox("Reload Folder", "Are you sure you want to reload all files within \"%s\"?",
                    ED_ItemPath(folder).c_str()))
    return;
  WIN_ProgressBox(true, false);
  LIB_SetProgress(0, "Loading files...", "Reload Folder");
  const bool batch = workspace->OrbWorkspaceBeginFileLoading();
  std::vector<std::string> failed;
  ReloadFolderFiles(folder, failed);
  LIB_SetProgress(100, "Resolving References (this may take a while for large reloads)...", nullptr);
  if (batch) workspace->OrbWorkspaceEndFileLoading(true);
  WIN_ProgressBox(false, false);
  // A file that could not be read keeps what is in memory; the user is told which.
  if (!failed.empty()) {
    std::string list;
    for (const std::string& path : failed) list += path + "\n";
    WIN_OkBox("Reload Folder", "Unable to reload these files (their objects in memory are kept):\n\n%s", list.c_str());
  }
}

void FolderRename(RObject* object) {
  if (FolderRenameDisabled(object)) return;
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  std::string name;
  if (!AskName(name, folder->OrbItemGetParent(), {"Rename Folder", false, folder, false}, folder->OrbItemGetName(),
               "Please enter the new name for this folder:", nullptr))
    return;
  const std::string from = ED_ItemPath(folder);
  const std::string to = std::string(STR_FilePath(from.c_str(), true)) + name;
  if (const char* refused = RefusedPathReason(folder, from, to)) {
    WIN_OkBox("Rename Folder", "Unable to rename folder: %s.\n\"%s\" to \"%s\"", refused, from.c_str(), to.c_str());
    return;
  }
  if (!DISK_Rename(from.c_str(), to.c_str(), true)) {
    WIN_OkBox("Rename Folder", "Unable to rename folder \"%s\" to \"%s\"\nReason: %s", from.c_str(), to.c_str(),
              DISK_GetLastError());
    return;
  }
  folder->OrbItemSetDiskName(name.c_str());
}

void FolderDelete(RObject* object) {
  if (FolderRenameDisabled(object)) return;
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  if (!WIN_YesNoBox("Delete Folder",
                    "Deleting this folder will cause the folder and every file\nand subfolder within it to be "
                    "PERMANENTLY destroyed.\n\nAre you sure you want to delete \"%s\"?",
                    folder->OrbItemGetName()))
    return;
  const std::string path = ED_ItemPath(folder);
  // Through a link the delete would empty whatever the link names (the workspace
  // itself, for a link up the tree): nothing is deleted, the items stay.
  if (const char* refused = RefusedPathReason(folder, path)) {
    WIN_OkBox("Delete Folder", "Unable to delete folder: %s.\n\"%s\"", refused, path.c_str());
    return;
  }
  // The items go first: what the disk keeps after a failure is reported, and the
  // tree does not show a folder half gone.
  delete folder;
  if (!DISK_DeleteFolder(path.c_str()))
    WIN_OkBox("Delete Folder", "Unable to delete folder \"%s\" entirely (one or more files/folders may remain)",
              path.c_str());
}

bool RegisterEdFileCommandsCommands() {
  RClass* file = ROrbFile::StaticGetClass();
  file->RegisterCommand(&FileNewObject, "void", "EditFileNewObject", "()");
  file->RegisterCommand(&FileNewObjectDisabled, "int", "EditFileNewObject_Disabled", "()");
  file->RegisterCommand(&FileSave, "void", "EditFileSave", "()");
  file->RegisterCommand(&FileSaveDisabled, "int", "EditFileSave_Disabled", "()");
  file->RegisterCommand(&FileReload, "void", "EditFileReload", "()");
  file->RegisterCommand(&FileReloadDisabled, "int", "EditFileReload_Disabled", "()");
  file->RegisterCommand(&FileRename, "void", "EditRename", "()");
  file->RegisterCommand(&FileRenameDisabled, "int", "EditRename_Disabled", "()");
  file->RegisterCommand(&FileDelete, "void", "EditDelete", "()");
  file->RegisterCommand(&FileRenameDisabled, "int", "EditDelete_Disabled", "()");
  RClass* folder = ROrbFolder::StaticGetClass();
  folder->RegisterCommand(&FolderNewFile, "void", "EditFolderNewFile", "()");
  folder->RegisterCommand(&FolderReadOnlyDisabled, "int", "EditFolderNewFile_Disabled", "()");
  folder->RegisterCommand(&FolderNewFolder, "void", "EditFolderNewFolder", "()");
  folder->RegisterCommand(&FolderReadOnlyDisabled, "int", "EditFolderNewFolder_Disabled", "()");
  folder->RegisterCommand(&FolderSaveAll, "void", "EditFolderSaveAll", "()");
  folder->RegisterCommand(&FolderSaveAllDisabled, "int", "EditFolderSaveAll_Disabled", "()");
  folder->RegisterCommand(&FolderReloadAll, "void", "EditFolderReloadAll", "()");
  folder->RegisterCommand(&FolderRename, "void", "EditRename", "()");
  folder->RegisterCommand(&FolderRenameDisabled, "int", "EditRename_Disabled", "()");
  folder->RegisterCommand(&FolderDelete, "void", "EditDelete", "()");
  folder->RegisterCommand(&FolderRenameDisabled, "int", "EditDelete_Disabled", "()");
  return true;
}

const bool sEdFileCommandsRegistered = RegisterEdFileCommandsCommands();

}  // namespace

// The tree joins names with '\' after a root that uses '/': a message shows one.
std::string ED_ItemPath(ROrbTreeItem* item) { return *ORB_SlashName(*item->OrbItemGetFullName(true)); }

void ED_ShowNameRefusal(const char* caption, const char* reason, bool again) {
  NAME_ShowRefusal(caption, reason, again ? ".  Please choose another name." : ".");
}

bool ED_AskObjectName(std::string& result, ROrbFile* file, const ROrbObject* itself, const char* caption,
                      const char* initial, const char* prompt) {
  for (;;) {
    const char* typed = WIN_InputBox(caption, initial, "%s", prompt);
    if (!typed) return false;
    // An empty name is refused like any other, in a box that says why.
    const std::string name(typed);  // the box's buffer is taken by the next box
    CDatString fault;
    if (double unused = 0.0; !FIELD_Read(ED_OBJECT_NAME_FIELD, name.c_str(), unused, fault)) {
      ED_ShowNameRefusal(caption, *fault, true);
      continue;
    }
    if (const char* refused = ORB_ObjectNameRefused(file, name.c_str(), itself)) {
      ED_ShowNameRefusal(caption, refused, true);
      continue;
    }
    // A name the workspace holds in other letters would be given in those: said
    // here, before anything is made or renamed. A rename to its own name in new
    // letters says it itself once it has let the old spelling go.
    const char* own = itself ? const_cast<ROrbObject*>(itself)->OrbItemGetName() : "";
    const char* spelling = strcasecmp(own, name.c_str()) == 0 ? nullptr : ORB_TypedSpellingRefused(name.c_str(), own);
    if (spelling) {
      ED_ShowNameRefusal(caption, spelling, true);
      continue;
    }
    result = name;
    return true;
  }
}

void ED_FolderChildren(ROrbFolder* folder, std::vector<ROrbFile*>& files, std::vector<ROrbFolder*>& folders) {
  for (TDatTreeIter<ROrbTreeItem> it(folder); it; ++it) {
    if (ROrbFile* file = ObjCast<ROrbFile>(*it))
      files.push_back(file);
    else if (ROrbFolder* sub = ObjCast<ROrbFolder>(*it))
      folders.push_back(sub);
  }
}

bool ED_ReloadFileInBatch(ROrbFile* file, const char* caption) {
  ROrbWorkspaceFolder* workspace = file->OrbItemGetWorkspace();
  if (!workspace) return false;
  const bool batch = workspace->OrbWorkspaceBeginFileLoading();
  const bool loaded = file->OrbFileLoad();
  if (batch) workspace->OrbWorkspaceEndFileLoading(true);
  file->OrbItemPostEvent(ROrbTreeItem::ORB_EVENT_RENAMED);
  if (!loaded) ED_ShowReloadFailure(file, caption);
  return loaded;
}

bool ED_VssLookupDamaged(ROrbTreeItem* item) {
  ROrbWorkspaceFolder* workspace = item->OrbItemGetWorkspace();
  RVssDatabase* database = workspace ? workspace->OrbWorkspaceGetVssDatabase() : nullptr;
  return database && database->VssDbGetLastFailure() == VSS_FAILURE_DAMAGED;
}

std::string ED_VssLookupFailureText(ROrbTreeItem* item) {
  ROrbWorkspaceFolder* workspace = item->OrbItemGetWorkspace();
  RVssDatabase* database = workspace ? workspace->OrbWorkspaceGetVssDatabase() : nullptr;
  const char* text = database ? database->VssDbGetLastFailureText() : nullptr;
  return text ? text : "";
}

void ED_ShowReloadFailure(ROrbFile* file, const char* caption) {
  const char* reason = file->OrbFileGetLoadFailure();
  WIN_OkBox(caption, "Unable to reload file \"%s\"\nReason: %s", ED_ItemPath(file).c_str(),
            *reason ? reason : "the file could not be read");
}

}  // namespace TRV
