// The workspace file (.tws): opening a workspace from it, saving it, the
// source-control binding it names and the mirror of the root folder's tree.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Disk.h"
#include "Core/DiskNative.h"
#include "Core/File.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Progress.h"
#include "Core/Str.h"
#include "Core/Sys.h"
#include "Orb/OrbDisk.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "Orb/Vss.h"
#include "Orb/VssSourceSafe.h"
#include "win32/DriveType.h"
#include "win32/ErrHandlingApi.h"
#include "win32/FileLock.h"
#include "win32/FileSave.h"
#include "win32/Profile.h"
#include "win32/Registry.h"
#include "textline/LineEnd.h"

namespace TRV {

namespace {

constexpr char kSection[] = "Workspace";
// Values are first read into buffers of this many characters.
constexpr uint32_t kValueSize = 256;
// Where the pass phrases of source-control users are kept, one value per
// database and user.
constexpr char kPasswordKey[] = "HKEY_CURRENT_USER\\Software\\Quillon Entertainment\\Torva\\Torva Studio\\VssPasswords\\";

const char kNoEditText[] =
    "This workspace is marked as \"NoEdit\", meaning that it is\nintended for read-only use by another "
    "application.  Continuing\nto use this workspace may produce undesirable behavior.\n\nAre you sure you want "
    "to continue loading this workspace?";
const char kBindText[] = "Unable to bind to source control project.\nDo you want to continue to load and work disconnected?";
const char kReadOnlyText[] =
    "This workspace is being loaded in read-only mode.  You will not be allowed\nto add, rename, or delete "
    "files/folders, nor will you be allowed to save the\ncontents of modified files.  You may make modifications "
    "to files in memory,\nbut these changes will be lost when the workspace is closed.\n\n";
const char kUnknownDriveText[] =
    "Read-only mode is being set because the workspace root's drive type is unrecognized.";
const char kRemoteDriveText[] =
    "Read-only mode is being set because the workspace root is on a networked\ndrive, and may be accessed by other "
    "users while the workspace is open.\nIf you wish to make changes to workspace data and propogate these "
    "changes\nto a network, you should edit the data using a mirror on a local drive.";
const char kCdromDriveText[] = "Read-only mode is being set because the workspace root is on a CD-ROM drive.";

// Reads one value of the "Workspace" section whole, however long: a cut root
// would open another folder, and a cut title would be written back cut. Unless
// `named`, "NULL" in any case reads as "" (the file's word for no value); a name
// (the title) is read as it stands, so that a workspace called "Null" keeps it.
CDatString ReadValue(const char* file, const char* key, const char* fallback, bool named = false) {
  // The profile layer reads at most PROFILE_MAX_FILE_SIZE bytes, so no value is
  // longer; a value that fills the buffer may have been cut and is read again.
  std::vector<char> value(kValueSize);
  for (;;) {
    DWORD length = GetPrivateProfileStringA(kSection, key, fallback, value.data(), DWORD(value.size()), file);
    if (length + 1 < value.size() || value.size() > PROFILE_MAX_FILE_SIZE) break;
    value.resize(value.size() * 2);
  }
  if (!named && strcasecmp(value.data(), "NULL") == 0) value[0] = '\0';
  return CDatString(value.data());
}

// The lines of the section "Workspace" that opening does not read, each said with
// its line: one that is no setting of a workspace (a damaged key name reads as
// none, and its value would be lost without a word), a key given again and a
// section given again (the first of each is read). The file is left as it is; a
// save writes only its own keys, so such lines stay.
void SayUnreadLines(const char* path, const std::string& bytes) {
  static const char* const kKeys[] = {"RootFolder", "Title",          "TexturesRoot", "NoEdit",
                                      "VssIniPath", "VssProjectRoot", "VssUserName",  "VssPassword"};
  // Blanks as the profile layer trims them.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  auto trim = [&](std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
  };
  auto same = [](std::string_view a, const char* b) {
    return a.size() == strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
  };
  uint32_t keyLines[sizeof kKeys / sizeof kKeys[0]] = {};
  uint32_t sectionLine = 0;
  bool inSection = false;
  const char* const end = bytes.data() + bytes.size();
  const char* at = bytes.data();
  for (uint32_t line = 1; at < end; ++line) {
    const char* next;
    const char* eol = textline::LineEnd(at, end, &next);
    const std::string_view text(at, size_t(eol - at));
    at = next;
    const std::string_view trimmed = trim(text);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    if (trimmed.front() == '[') {
      std::string_view name = trimmed.substr(1);
      name = trim(name.substr(0, name.find(']')));
      inSection = same(name, kSection);
      if (!inSection) continue;
      if (sectionLine) {
        LOG_Warnf("The workspace file \"%s\": line %u opens the section \"%s\" again (first on line %u); only the "
                  "first is read, and the file is left as it is",
                  path, line, kSection, sectionLine);
        return;
      }
      sectionLine = line;
      continue;
    }
    if (!inSection) continue;
    const size_t equals = text.find('=');
    const std::string_view key = equals == std::string_view::npos ? std::string_view() : trim(text.substr(0, equals));
    size_t known = 0;
    while (known < sizeof kKeys / sizeof kKeys[0] && !same(key, kKeys[known])) ++known;
    if (key.empty() || known == sizeof kKeys / sizeof kKeys[0]) {
      LOG_Warnf("The workspace file \"%s\": line %u (\"%.*s\") of its section \"%s\" is no setting of a workspace; "
                "it is not read, and the file is left as it is",
                path, line, int(text.size()), text.data(), kSection);
    } else if (keyLines[known]) {
      LOG_Warnf("The workspace file \"%s\": line %u sets \"%s\" again (first on line %u); only the first is read, "
                "and the file is left as it is",
                path, line, kKeys[known], keyLines[known]);
    } else {
      keyLines[known] = line;
    }
  }
}

void RemoveTrailing(CDatString& text, char c) {
  uint32_t n = text.GetLength();
  if (n > 0 && text[n - 1] == c) {
    CDatString cut;
    cut.Setf("%.*s", int(n - 1), *text);
    text = cut;
  }
}

// The value name of a pass phrase: the user and the settings file's full path,
// with no backslash (which would end the key path).
bool PasswordPath(const char* ini, const char* user, CDatString& path) {
  if (!ini || !*ini) return false;
  const char* full = DISK_GetFullPath(ini);
  if (!full) return false;
  CDatString name;
  name.Setf("%s@%s", user ? user : "", full);
  for (uint32_t i = 0; i < name.GetLength(); ++i)
    if (name[i] == '\\') name[i] = '/';
  path.Setf("%s%s", kPasswordKey, *name);
  return path.GetLength() <= SYS_REG_PATH_MAX;
}

// The native form of a workspace file path: an existing file in any case.
bool NativeFile(const char* path, char native[DISK_NATIVE_PATH_SIZE], bool create) {
  return create ? DISK_ResolveForCreate(path, native) : DISK_ResolvePath(path, native);
}

// `full` with its letters as the disk spells the file `native` it resolved to,
// its separators as given: the name every later write of the workspace (its
// layout, its keys) goes to, so that a workspace opened in other letters is still
// one file. `full` itself when the two differ in more than letter case.
CDatString DiskSpelled(const CDatString& full, const char* native) {
  std::string spelled(*full);
  if (spelled.size() != std::strlen(native)) return full;
  for (size_t i = 0; i < spelled.size(); ++i) {
    const char disk = native[i];
    if ((spelled[i] == '\\' || spelled[i] == '/') && disk == '/') continue;
    if (std::tolower(static_cast<unsigned char>(spelled[i])) != std::tolower(static_cast<unsigned char>(disk)))
      return full;
    spelled[i] = disk;
  }
  return CDatString(spelled.c_str());
}

// The longest listing pattern the scan gives a folder: its path, '/', "*.orb".
constexpr size_t kLongestPattern = sizeof "/*.orb" - 1;

// Whether the scan can list a folder at the native path `folder`: the listing takes
// paths of at most DISK_NATIVE_PATH_SIZE - 1 characters, as the system does.
bool FolderCanBeListed(const CDatString& folder) {
  return size_t(folder.GetLength()) + kLongestPattern < DISK_NATIVE_PATH_SIZE;
}

// Told of each entry the scan leaves out that would have been an item (a folder, or
// a file the scan looks for), by its native path and why, for the open's box.
using LeftOutNote = std::function<void(const CDatString& path, const char* why)>;

// Whether `name` ends in ".orb", letter case aside.
bool IsOrbName(const char* name) {
  const size_t length = std::strlen(name);
  return length >= 4 && strcasecmp(name + length - 4, ".orb") == 0;
}

// Whether the entry `name` of the native folder `folder` would have been an item
// of the workspace: a folder, or an .orb file.
bool WouldBeItem(const CDatString& folder, const char* name) {
  if (IsOrbName(name)) return true;
  CDatString path;
  path.Setf("%s/%s", *folder, name);
  struct stat st;
  return lstat(*path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Names in the log an entry the scan leaves out for the length of its path. The
// reason and the name come first: a line of the log holds 4095 characters, and the
// folder's path after them may be nearly as long.
void LogTooDeep(const char* name, const CDatString& folder, size_t longest, const LeftOutNote& note) {
  LOG_Logf("Left out of the workspace, its path being longer than the %u characters a path may hold: \"%s\" in \"%s\"",
           unsigned(longest), name, *folder);
  if (!WouldBeItem(folder, name)) return;
  CDatString path;
  path.Setf("%s/%s", *folder, name);
  const CDatString why(STR_Va("its path is longer than the %u characters a path may hold", unsigned(longest)));
  note(path, *why);
}

// The entries of the folder `folder` (a native path) matching `wild`, folders or
// not as `folders` says, without "." and "..", in the listing's order. Entries
// that cannot be items are left out, each named in the log once:
// - a name holding '\': full names join names with '\', so the item's path would
//   name another entry (Meshes\Shapes.orb is the file Shapes.orb in Meshes);
// - an entry whose path is longer than the system takes: it could be neither read
//   nor saved;
// - a link to a folder: a delete, rename or save inside it would reach whatever
//   the link names, the workspace's own folders or ones above the root among them.
void ListEntries(const CDatString& folder, const char* wild, bool folders, TDatArray<SDiskNativeEntry>& out,
                 const LeftOutNote& note) {
  out.Clear();
  CDatString pattern;
  pattern.Setf("%s/%s", *folder, wild);
  TDatArray<SDiskNativeEntry> entries;
  TDatArray<CDatString> leftOut;  // named here, in the workspace's words, not by the listing
  if (!DISK_ListNative(*pattern, entries, &leftOut)) {
    // A folder whose entries cannot be had leaves out all of them: said once, by
    // the folders' pass.
    if (folders) {
      LOG_Logf("\"%s\" is left out of the workspace: its entries cannot be listed", *folder);
      note(folder, "its entries cannot be listed");
    }
    return;
  }
  // The listing leaves out names holding '\' and paths too long without saying what
  // they were; the folders' pass lists every name, so it names each one once.
  if (folders)
    for (const CDatString& name : leftOut) {
      if (DISK_NameMayBeListed(*name)) {
        LogTooDeep(*name, folder, DISK_NATIVE_PATH_SIZE - 1, note);
      } else {
        LOG_Logf("\"%s/%s\" is left out of the workspace: a name holding '\\' cannot be an item", *folder, *name);
        if (WouldBeItem(folder, *name)) {
          CDatString path;
          path.Setf("%s/%s", *folder, *name);
          note(path, "a name holding '\\' cannot be an item");
        }
      }
    }
  for (const SDiskNativeEntry& e : entries) {
    if (std::strcmp(*e.name, ".") == 0 || std::strcmp(*e.name, "..") == 0) continue;
    if (((e.flags & DISK_ATTR_FOLDER) != 0) != folders) continue;
    if (folders && e.isLink) {
      LOG_Logf("\"%s/%s\" is left out of the workspace: links to folders are not followed", *folder, *e.name);
      CDatString path;
      path.Setf("%s/%s", *folder, *e.name);
      note(path, "links to folders are not followed");
      continue;
    }
    out.AddItem(e);
  }
}

// A folder by what it is, not by the path it was reached by: (device, inode).
using FolderId = std::pair<uint64_t, uint64_t>;

FolderId IdOf(const struct stat& st) { return {uint64_t(st.st_dev), uint64_t(st.st_ino)}; }

// Whether `name` ends in ".tws", letter case aside.
bool IsWorkspaceFileName(const char* name) {
  const size_t length = std::strlen(name);
  return length >= 4 && strcasecmp(name + length - 4, ".tws") == 0;
}

// Names compared as the disk functions compare them: in other letters as one.
bool SameName(const std::string& a, const std::string& b) { return DISK_CompareNames(a.c_str(), b.c_str()) == 0; }

// What a folder holds that makes it a workspace's root, for telling a copy of one:
// the names of its .orb and .tws files and of its folders (links to folders are
// never items; folders in `skip` are left out), in the disk's order of names.
// Empty when it cannot be listed.
std::vector<std::string> RootNamesOf(const std::string& folder, const std::set<FolderId>& skip = {}) {
  std::vector<std::string> names;
  TDatArray<SDiskNativeEntry> entries;
  TDatArray<CDatString> leftOut;  // named by the scan, not here
  if (!DISK_ListNative((folder + "/*.*").c_str(), entries, &leftOut)) return names;
  for (const SDiskNativeEntry& e : entries) {
    const char* name = *e.name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const bool folderEntry = (e.flags & DISK_ATTR_FOLDER) != 0;
    if (folderEntry ? !e.isLink && !skip.count({uint64_t(e.device), uint64_t(e.inode)})
                    : IsOrbName(name) || IsWorkspaceFileName(name))
      names.emplace_back(name);
  }
  std::sort(names.begin(), names.end(), SDiskNameLess());
  return names;
}

// Whether two lists of names in the disk's order are the same names.
bool SameNames(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameName);
}

// The places of the .orb files below a root folder, as the scan finds them
// (links to folders are not followed), for telling whether another folder holds
// any of them at the same place: one node per folder that holds one at or below
// it, the root's first (kept when it holds none). Names in other letters are one
// name, as every look-up of the disk takes them: folders so spelt share a node.
struct SOrbPlace {
  std::map<std::string, size_t, SDiskNameLess> folders;  // name -> node of the folder below
  std::set<std::string, SDiskNameLess> files;            // names of the .orb files it holds
};

// The entries of the native folder `path` but "." and "..", into `entries`: false
// when it is gone, cannot be listed, or was entered before (by (device, inode), in
// `visited`, where it is added). What the listing leaves out is named by the scan.
bool ListFolderOnce(const std::string& path, std::set<FolderId>& visited, TDatArray<SDiskNativeEntry>& entries) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !visited.insert(IdOf(st)).second) return false;
  TDatArray<SDiskNativeEntry> listed;
  TDatArray<CDatString> leftOut;
  if (!FolderCanBeListed(CDatString(path.c_str())) || !DISK_ListNative((path + "/*.*").c_str(), listed, &leftOut))
    return false;
  for (const SDiskNativeEntry& e : listed)
    if (std::strcmp(*e.name, ".") != 0 && std::strcmp(*e.name, "..") != 0) entries.AddItem(e);
  return true;
}

// A folder's entries as a walk hands them to its visitor: null when the folder
// could not be listed or was entered before.
using FolderEntries = const TDatArray<SDiskNativeEntry>*;

// Walks the native folder `start` and the folders below it that `visit` enters,
// with a stack of its own, not the call stack, each folder entered once (by
// identity, in `visited`, which a caller seeds with folders never to enter).
// `visit(tag, entries, enter)` is handed each folder's tag and entries, and
// `enter(name, tag)` for a folder below it to walk; it returns false to end the
// walk, which then returns false.
template <typename Tag, typename Visit>
bool WalkFolders(const std::string& start, const Tag& tag, std::set<FolderId>& visited, Visit visit) {
  std::vector<std::pair<std::string, Tag>> pending{{start, tag}};
  while (!pending.empty()) {
    const std::pair<std::string, Tag> at = pending.back();
    pending.pop_back();
    TDatArray<SDiskNativeEntry> entries;
    const bool listed = ListFolderOnce(at.first, visited, entries);
    const auto enter = [&pending, &at](const char* name, const Tag& below) {
      pending.push_back({at.first + "/" + name, below});
    };
    if (!visit(at.second, listed ? &entries : nullptr, enter)) return false;
  }
  return true;
}

// Each folder below `root` (a native path) is listed once, by (device, inode);
// the folders in `skip` are not entered (a copy inside the root is none of it).
std::vector<SOrbPlace> OrbPlacesOf(const std::string& root, std::set<FolderId> skip = {}) {
  std::vector<SOrbPlace> places(1);
  WalkFolders(root, size_t(0), skip, [&places](size_t at, FolderEntries entries, const auto& enter) {
    if (!entries) return true;
    for (const SDiskNativeEntry& e : *entries) {
      const char* name = *e.name;
      if ((e.flags & DISK_ATTR_FOLDER) == 0) {
        if (IsOrbName(name)) places[at].files.insert(name);
      } else if (!e.isLink) {
        const size_t next = places.size();
        const auto found = places[at].folders.try_emplace(name, next);
        const size_t node = found.first->second;
        if (found.second) places.emplace_back();
        enter(name, node);
      }
    }
    return true;
  });
  // Folders with no .orb file at or below them are dropped: nothing there tells
  // a copy. A folder's node comes after its parent's, so the last are settled first.
  for (size_t i = places.size(); i-- > 0;)
    for (auto it = places[i].folders.begin(); it != places[i].folders.end();) {
      const SOrbPlace& below = places[it->second];
      it = below.files.empty() && below.folders.empty() ? places[i].folders.erase(it) : std::next(it);
    }
  return places;
}

// Whether the native folder `folder` holds, at the same place below it, any of
// the .orb files whose places are `places` (their folders only: none without an
// .orb file at or below it): a file there, reached through folders that are no
// links, as the scan of that folder would take it. The folder `root` (the root
// itself, by identity) is never entered: it is no copy of itself.
bool HoldsAnOrbPlace(const std::string& folder, const std::vector<SOrbPlace>& places, const struct stat& root) {
  std::set<FolderId> visited{IdOf(root)};
  return !WalkFolders(folder, size_t(0), visited, [&places](size_t at, FolderEntries entries, const auto& enter) {
    const SOrbPlace& place = places[at];
    if (!entries) return true;
    for (const SDiskNativeEntry& e : *entries) {
      const char* name = *e.name;
      if ((e.flags & DISK_ATTR_FOLDER) == 0) {
        if (place.files.count(name)) return false;
      } else if (!e.isLink) {
        const auto below = place.folders.find(name);
        if (below != place.folders.end()) enter(name, below->second);
      }
    }
    return true;
  });
}

// The folders below a root that holds no .orb file, which are then all a copy of
// it shares with it besides its workspace file: each folder's path below the root
// ("Meshes/Old"), and the folders holding a workspace file ("" for the root), by
// any name (a copy's may have been renamed). Names in other letters are one; links
// to folders are not followed, as the scan does not follow them.
struct SFolderLayout {
  std::set<std::string, SDiskNameLess> folders;
  std::set<std::string, SDiskNameLess> workspaceFiles;
};

// The path below a walk's first folder of the entry `name` of the folder `at`.
std::string PathBelow(const std::string& at, const char* name) { return at.empty() ? name : at + "/" + name; }

// The layout of the native folder `root`, without the folders in `skip`.
SFolderLayout FolderLayoutOf(const std::string& root, std::set<FolderId> skip = {}) {
  SFolderLayout layout;
  std::set<FolderId>& visited = skip;
  WalkFolders(root, std::string(), visited,
              [&layout, &visited](const std::string& at, FolderEntries entries, const auto& enter) {
                if (!entries) return true;
                for (const SDiskNativeEntry& e : *entries) {
                  const char* name = *e.name;
                  if ((e.flags & DISK_ATTR_FOLDER) == 0) {
                    if (IsWorkspaceFileName(name)) layout.workspaceFiles.insert(at);
                  } else if (!e.isLink && !visited.count({uint64_t(e.device), uint64_t(e.inode)})) {
                    layout.folders.insert(PathBelow(at, name));
                    enter(name, PathBelow(at, name));
                  }
                }
                return true;
              });
  return layout;
}

// Whether the native folder `folder` has the layout `layout` exactly: its folders
// and no other, a workspace file where the root has one and nowhere else. The walk
// follows the layout, so it lists no more folders than the root holds; the folder
// `root` (by identity) is never entered.
bool HasTheLayout(const std::string& folder, const SFolderLayout& layout, const struct stat& root) {
  std::set<FolderId> visited{IdOf(root)};
  size_t folders = 0;
  const auto visit = [&layout, &folders](const std::string& at, FolderEntries entries, const auto& enter) {
    if (!entries) return false;
    bool workspaceFile = false;
    for (const SDiskNativeEntry& e : *entries) {
      const char* name = *e.name;
      if ((e.flags & DISK_ATTR_FOLDER) == 0) {
        workspaceFile = workspaceFile || IsWorkspaceFileName(name);
      } else if (!e.isLink) {
        if (!layout.folders.count(PathBelow(at, name))) return false;
        ++folders;
        enter(name, PathBelow(at, name));
      }
    }
    return workspaceFile == (layout.workspaceFiles.count(at) != 0);
  };
  return WalkFolders(folder, std::string(), visited, visit) && folders == layout.folders.size();
}

// The folder above the native folder path `folder` ("/" stays "/").
std::string ParentFolder(const std::string& folder) {
  const size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
}

const char kCopyText[] =
    "The workspace file \"%s\" lies outside its root folder \"%s\", and the folder \"%s\" holds its "
    "files at the same places: the workspace was copied or moved.\n\nYes: work on the files in \"%s\" (the "
    "workspace file names it as its root from now on).\nNo: work on the files in \"%s\", which saves write.";
const char kCopyBelowText[] =
    "The workspace file \"%s\" lies in a folder below its root folder \"%s\", and the folder \"%s\" holds the "
    "root's files again at the same places: the workspace was copied into its own folder.\n\nYes: work on the "
    "files in \"%s\" (the workspace file names it as its root from now on).\nNo: work on the files in \"%s\", "
    "which saves write.";
const char kMissingRootText[] =
    "The root folder \"%s\" of the workspace file \"%s\" is not there, and the workspace file lies in the "
    "folder \"%s\": the workspace was moved, or its folder removed.\n\nYes: work on the files in \"%s\" (the "
    "workspace file names it as its root from now on).\nNo: do not open the workspace.";

}  // namespace

// ---- Pass phrases ------------------------------------------------------------------

const char* ORB_VssGetPassword(const char* ini, const char* user) {
  // Read whole: a pass phrase is stored as typed, and one cut short no longer
  // opens the database.
  static CDatString password;
  CDatString path;
  if (!PasswordPath(ini, user, path)) return nullptr;
  if (!SYS_RegKeyGetText(*path, password)) return nullptr;
  return *password;
}

bool ORB_VssSetPassword(const char* ini, const char* user, const char* password) {
  CDatString path;
  if (!PasswordPath(ini, user, path)) {
    // Said here, where the pass phrase the person typed is about to be lost.
    if (password && ini && *ini)
      LOG_Warnf("The source-control password of \"%s\" for \"%s\" cannot be kept: the settings file's full path "
                "and the user name together are longer than the private settings take (the path at most %u "
                "characters)",
                user ? user : "", ini, DISK_PATH_SIZE - 1);
    return false;
  }
  if (password) return SYS_RegKeySetValueString(*path, password);
  // Removing: the store's own call, since the kernel's registry helpers only set.
  CDatString key;
  key.Setf("%.*s", int(sizeof kPasswordKey - 2), kPasswordKey);  // without the last backslash
  const char* sub = *key + strlen("HKEY_CURRENT_USER\\");
  SYS_RegKeySayDamage();
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, sub, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return true;
  LSTATUS status = RegDeleteValueA(handle, *path + strlen(kPasswordKey));
  RegCloseKey(handle);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// ---- Source-control items -----------------------------------------------------------

RVssItem* ORB_CreateVssItem(ROrbTreeItem* item) {
  ROrbWorkspaceFolder* workspace = item ? item->OrbItemGetWorkspace() : nullptr;
  RVssDatabase* database = workspace ? workspace->OrbWorkspaceGetVssDatabase() : nullptr;
  if (!database) return nullptr;
  CDatString path;
  for (ROrbTreeItem* at = item; at && at != workspace; at = at->OrbItemGetParent()) {
    CDatString below(path);
    path.Setf("/%s%s", at->OrbItemGetName(), *below);
  }
  CDatString full;
  full.Setf("%s%s", workspace->OrbWorkspaceGetVssProjectRoot(), *path);
  RVssItem* found = database->VssDbCreateItem(*full);
  // The store finds names without regard to case, but on this file system
  // "Shapes.orb" and "shapes.orb" are two files: an item is this file or folder
  // only when the store spells its name as the disk does. Another file of the
  // name in another case is never taken for it, fetched over or checked in.
  if (found && item != workspace) {
    const char* stored = found->VssItemGetName(false);
    if (!stored || strcmp(stored, item->OrbItemGetName()) != 0) {
      delete found;
      return nullptr;
    }
  }
  return found;
}

CDatString ORB_VssCheckedOutElsewhere(ROrbTreeItem* item, RVssFile* vss, const char* local) {
  ROrbWorkspaceFolder* workspace = item ? item->OrbItemGetWorkspace() : nullptr;
  RVssDatabase* database = workspace ? workspace->OrbWorkspaceGetVssDatabase() : nullptr;
  const char* userText = database && vss && local ? database->VssDbGetUserName() : nullptr;
  if (!userText) return CDatString();
  const CDatString user(userText);
  TDatArray<RVssFile::SCheckout> records;
  const uint32_t count = vss->VssFileGetCheckoutInfo(records);
  for (uint32_t i = 0; i < count && i < records.GetCount(); ++i) {
    if (strcasecmp(*records[i].userName, *user) != 0) continue;
    const CDatString copy = records[i].localPath;
    char localNative[DISK_NATIVE_PATH_SIZE], copyNative[DISK_NATIVE_PATH_SIZE];
    struct stat a, b;
    if (DISK_ResolvePath(local, localNative) && DISK_ResolvePath(*copy, copyNative) &&
        (strcmp(localNative, copyNative) == 0 ||
         (stat(localNative, &a) == 0 && stat(copyNative, &b) == 0 && S_ISREG(b.st_mode) && a.st_dev == b.st_dev &&
          a.st_ino == b.st_ino)))
      return CDatString();
    return copy.GetLength() ? copy : CDatString("(no file)");
  }
  return CDatString();
}

// ---- Opening ----------------------------------------------------------------------------

bool ROrbWorkspaceFolder::OrbWorkspaceLoad(const char* path) {
  OrbWorkspaceClose();
  mLoadFailure = nullptr;
  mLoadDeclined = nullptr;
  LIB_SetProgress(0, "Reading workspace...", nullptr);
  if (!path) {
    mLoadFailure = "no file was named";
    return false;
  }
  const char* fullPath = DISK_GetFullPath(path);
  if (!fullPath) {
    LOG_Warnf("The workspace \"%s\" cannot be opened: its full path is longer than %u characters", path,
              DISK_PATH_SIZE - 1);
    mLoadFailure.Setf("its full path is longer than %u characters", DISK_PATH_SIZE - 1);
    return false;
  }
  CDatString full(fullPath);
  char file[DISK_NATIVE_PATH_SIZE];
  IFileRead* probe = DISK_OpenFileRead(*full);
  if (!probe) {
    struct stat st;
    if (!NativeFile(*full, file, false) || stat(file, &st) != 0)
      mLoadFailure = "the file does not exist";
    else if (S_ISDIR(st.st_mode))
      mLoadFailure = "it is a folder, not a workspace file";
    else
      mLoadFailure = "the file cannot be read";
    return false;
  }
  probe->FileClose();
  if (!NativeFile(*full, file, false)) {
    mLoadFailure = "the file cannot be read";
    return false;
  }

  // Taken before any value is read: a change made while the file is read makes
  // the next save ask, never pass unseen.
  const win32::FileStamp stamp = win32::FileStamp::Of(file, PROFILE_MAX_FILE_SIZE);
  // A NUL byte cuts the line it is on, so values would be read cut and saved back
  // so: the file is damaged and is left as it is.
  std::string bytes;
  if (win32::ReadRegularFile(file, PROFILE_MAX_FILE_SIZE, bytes)) {
    const size_t nul = bytes.find('\0');
    if (nul != std::string::npos) {
      uint32_t line = 1;
      for (size_t i = 0; i < nul; ++i)
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= nul || bytes[i + 1] != '\n'))) ++line;
      mLoadFailure.Setf("it holds a NUL byte on line %u, which no workspace file holds (it is left as it is)", line);
      return false;
    }
    SayUnreadLines(*full, bytes);
  }

  CDatString root = ReadValue(file, "RootFolder", "NULL");
  if (root.GetLength() == 0) {
    mLoadFailure = "it names no root folder (no \"RootFolder\" in its section \"Workspace\")";
    return false;
  }
  RemoveTrailing(root, '\\');
  OrbWorkspaceSetRoot(*root);
  if (!mRoot.GetLength()) {
    OrbWorkspaceClose();
    mLoadFailure.Setf("the full path of its root folder \"%s\" is longer than %u characters", *root,
                      DISK_PATH_SIZE - 1);
    return false;
  }
  CDatString title = ReadValue(file, "Title", "Untitled", true);
  // Spelt as the file spells it, which a save writes back: a shared name another
  // holder spells in other letters would change the title.
  OrbItemSetDiskName(*title);
  mFileName = DiskSpelled(full, file);
  mFileStamp = stamp;
  CDatString textures = ReadValue(file, "TexturesRoot", "NULL");
  OrbWorkspaceSetTexturesRoot(textures.GetLength() ? *textures : nullptr);
  if (!mTexturesRoot.GetLength()) {
    OrbWorkspaceClose();
    mLoadFailure.Setf("the full path of its textures root \"%s\" is longer than %u characters", *textures,
                      DISK_PATH_SIZE - 1);
    return false;
  }

  if (strcasecmp(LIB_GetAppName(false), "TrvEd") == 0) {
    CDatString noEdit = ReadValue(file, "NoEdit", "false");
    if (strcasecmp(*noEdit, "true") == 0 && !ORB_YesNoBox("Load Workspace", kNoEditText)) {
      OrbWorkspaceClose();
      mLoadDeclined = "it is marked \"NoEdit\", and \"Load Workspace\" was answered No";
      return false;
    }
  }

  if (!OrbWorkspaceChooseRoot(file)) {
    OrbWorkspaceClose();
    return false;
  }

  CDatString previous(DISK_GetCurrentFolder());
  if (!DISK_SetCurrentFolder(*mRoot)) {
    const CDatString rootPath(mRoot);
    OrbWorkspaceClose();
    mLoadFailure.Setf("its root folder \"%s\" cannot be entered (%s)", *rootPath, DISK_GetLastError());
    return false;
  }
  if (!LIB_ArgOption("novss", 0) && !OrbWorkspaceBind(file)) {
    OrbWorkspaceClose();
    mLoadDeclined = "it could not be bound to its source-control project, and \"Load Workspace\" was answered No";
    // The working folder is put back as it was found.
    DISK_SetCurrentFolder(*previous);
    return false;
  }

  OrbWorkspaceBeginFileLoading();
  LIB_SetProgress(0, "Loading files...", nullptr);
  std::set<std::pair<uint64_t, uint64_t>> visited;
  char rootNative[DISK_NATIVE_PATH_SIZE];
  if (DISK_ResolvePath(*mRoot, rootNative)) OrbWorkspaceScanFolder(this, CDatString(rootNative), visited);
  OrbWorkspaceEndFileLoading(true);
  DISK_SetCurrentFolder(*previous);

  // The drive that holds the root decides. The platform names drives by their
  // root ("C:\"); here the file system of the root folder itself answers.
  const char* reason = nullptr;
  switch (GetDriveTypeA(*mRoot)) {
    case DRIVE_UNKNOWN:
    case DRIVE_NO_ROOT_DIR: reason = kUnknownDriveText; break;
    case DRIVE_REMOTE: reason = kRemoteDriveText; break;
    case DRIVE_CDROM: reason = kCdromDriveText; break;
    default: break;
  }
  mReadOnly = reason != nullptr;
  if (mReadOnly) {
    CDatString text;
    text.Setf("%s%s", kReadOnlyText, reason);
    ORB_OkBox("Read-Only Mode", *text);
  }
  return true;
}

bool ROrbWorkspaceFolder::OrbWorkspaceChooseRoot(const char* file) {
  // The workspace file's own folder and those above it, as the disk names them.
  char fileFolder[DISK_NATIVE_PATH_SIZE];
  const std::string fileParent = ParentFolder(file);
  if (!realpath(fileParent.c_str(), fileFolder)) return true;
  char rootNative[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(*mRoot, rootNative)) return true;
  struct stat root;
  CDatString chosen;
  if (stat(rootNative, &root) != 0) {
    // A root that is gone leaves nothing to write by mistake; the editor offers
    // the workspace file's own folder, other programs fail to open as ever.
    if ((errno != ENOENT && errno != ENOTDIR) || strcasecmp(LIB_GetAppName(false), "TrvEd") != 0) return true;
    const CDatString text(STR_Va(kMissingRootText, *mRoot, *mFileName, fileFolder, fileFolder));
    if (!ORB_YesNoBox("Load Workspace", *text)) {
      mLoadFailure = nullptr;
      mLoadDeclined.Setf("its root folder \"%s\" is gone, and \"Load Workspace\" was answered No", *mRoot);
      return false;
    }
    chosen = fileFolder;
  } else {
    if (!S_ISDIR(root.st_mode)) return true;
    // Where the native folder `folder` lies: the root itself, below it, or apart.
    enum class EWhere { kApart, kRoot, kBelow };
    const auto whereIs = [&root](const std::string& folder) {
      char real[DISK_NATIVE_PATH_SIZE];
      if (!realpath(folder.c_str(), real)) return EWhere::kRoot;  // gone since: no copy to offer
      for (std::string at = real;; at = ParentFolder(at)) {
        struct stat st;
        if (stat(at.c_str(), &st) == 0 && st.st_dev == root.st_dev && st.st_ino == root.st_ino)
          return at == real ? EWhere::kRoot : EWhere::kBelow;
        if (at == "/") return EWhere::kApart;
      }
    };
    // A workspace file in its root folder is where it was made: nothing to ask.
    const EWhere fileWhere = whereIs(fileFolder);
    if (fileWhere == EWhere::kRoot) return true;
    // Outside it on purpose (a workspace file kept apart from its data) is as
    // good; but a folder at or above the workspace file holding any of the root's
    // .orb files at the same place below it is where the workspace was copied or
    // moved to, whatever else either folder holds (its workspace file renamed, a
    // folder more or fewer, files added or removed since), and its files are what
    // the person opened: saves must not go to the other folder unasked. Names are
    // compared as the disk's look-ups compare them, in other letters as one: a
    // copy whose Shapes.orb is spelt SHAPES.orb is the same workspace to every
    // later look-up of its files.
    // A root holding no .orb file has only its folders to tell a copy by, and a
    // folder name is weak evidence: "Textures" or one empty folder is in many
    // folders that are no copy of anything. So the whole layout must agree: every
    // folder at every depth and no other, and a workspace file (by any name: a
    // copy's is often renamed) in the same folders and no other. An empty layout
    // is none: every folder holding only workspace files would match it. A folder
    // holding the same .tws files and folders by name, as the root does, is a
    // copy as well (a copy of a workspace that holds only its workspace file).
    // The copied folder may also have held the root below it, beside the
    // workspace file or above it (W.tws beside data/, the folder of both copied):
    // at each folder the root's own place below it is looked at too, by the last
    // names of the root's path ("data", "p1/data" ...), nearest and shortest first.
    // A workspace file below its root (the workspace copied into a folder of its
    // own root, and that copy's file opened) is told the same way, by the folders
    // between it and the root, each compared with the rest of the root: what lies
    // in the copy is not evidence of itself.
    std::vector<std::string> tails{""};
    for (std::string rest = rootNative; rest != "/" && !rest.empty(); rest = ParentFolder(rest)) {
      const std::string name = rest.substr(rest.rfind('/') + 1);
      tails.push_back(tails.back().empty() ? name : name + "/" + tails.back());
    }
    struct SEvidence {
      std::vector<SOrbPlace> places;
      bool holdsOrbFiles = false;
      std::vector<std::string> names;
      SFolderLayout layout;
    };
    const auto evidenceOf = [&rootNative](const std::set<FolderId>& skip) {
      SEvidence evidence;
      evidence.places = OrbPlacesOf(rootNative, skip);
      evidence.holdsOrbFiles = !evidence.places[0].files.empty() || !evidence.places[0].folders.empty();
      if (!evidence.holdsOrbFiles) {
        evidence.names = RootNamesOf(rootNative, skip);
        evidence.layout = FolderLayoutOf(rootNative, skip);
      }
      return evidence;
    };
    const auto isCopy = [&root](const std::string& folder, const SEvidence& evidence) {
      if (evidence.holdsOrbFiles) return HoldsAnOrbPlace(folder, evidence.places, root);
      return SameNames(RootNamesOf(folder), evidence.names) ||
             (!evidence.layout.folders.empty() && HasTheLayout(folder, evidence.layout, root));
    };
    // Taken once for a workspace file apart from its root; below it, per folder.
    SEvidence apart;
    if (fileWhere == EWhere::kApart) apart = evidenceOf({});
    std::string copy;
    for (std::string at = fileFolder; copy.empty(); at = ParentFolder(at)) {
      if (fileWhere == EWhere::kBelow && whereIs(at) == EWhere::kRoot) break;
      for (const std::string& tail : tails) {
        std::string candidate = at;
        struct stat st;
        if (!tail.empty()) {
          // The copy's own letters: DISK_ResolvePath finds "Data" for "data".
          char resolved[DISK_NATIVE_PATH_SIZE];
          if (!DISK_ResolvePath(((at == "/" ? "" : at) + "/" + tail).c_str(), resolved)) continue;
          candidate = resolved;
          if (stat(candidate.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        } else if (stat(candidate.c_str(), &st) != 0) {
          continue;
        }
        // A folder at or below the root is no copy of it, but for a workspace
        // file below the root: there the folders between are the ones asked about.
        const EWhere where = whereIs(candidate);
        if (where == EWhere::kRoot || (where == EWhere::kBelow && fileWhere != EWhere::kBelow)) continue;
        if (fileWhere == EWhere::kBelow ? isCopy(candidate, evidenceOf({IdOf(st)})) : isCopy(candidate, apart)) {
          copy = candidate;
          break;
        }
      }
      if (at == "/") break;
    }
    if (copy.empty()) return true;
    const char* const question = fileWhere == EWhere::kBelow ? kCopyBelowText : kCopyText;
    const CDatString text(STR_Va(question, *mFileName, *mRoot, copy.c_str(), copy.c_str(), *mRoot));
    if (!ORB_YesNoBox("Load Workspace", *text)) return true;
    chosen = copy.c_str();
  }
  // The textures root moves along when it lay in the root folder: the copy's own
  // pictures are the ones beside its files.
  const CDatString oldRoot(mRoot);
  CDatString textures(mTexturesRootText);
  const size_t rootLength = size_t(oldRoot.GetLength());
  if (textures.GetLength() && std::strncmp(*mTexturesRoot, *oldRoot, rootLength) == 0 &&
      ((*mTexturesRoot)[rootLength] == '/' || (*mTexturesRoot)[rootLength] == '\0'))
    textures.Setf("%s%s", *chosen, *mTexturesRoot + rootLength);
  LOG_Logf("%s: the workspace's root folder was \"%s\"; it is now \"%s\"", *mFileName, *oldRoot, *chosen);
  OrbWorkspaceSetRoot(*chosen);
  OrbWorkspaceSetTexturesRoot(textures.GetLength() ? *textures : nullptr);
  if (!mRoot.GetLength() || !mTexturesRoot.GetLength()) {
    mLoadFailure.Setf("the full path of the folder \"%s\" is longer than %u characters", *chosen,
                      DISK_PATH_SIZE - 1);
    return false;
  }
  return true;
}

bool ROrbWorkspaceFolder::OrbWorkspaceBind(const char* file) {
  CDatString ini = ReadValue(file, "VssIniPath", "NULL");
  CDatString project = ReadValue(file, "VssProjectRoot", "NULL");
  RemoveTrailing(project, '/');
  CDatString user = ReadValue(file, "VssUserName", "NULL");
  // A pass phrase in the workspace file is still honoured, but the per-user store
  // is asked first and is where it belongs.
  CDatString clearPassword = ReadValue(file, "VssPassword", "NULL");
  if (ini.GetLength() == 0 || project.GetLength() == 0) return true;

  LIB_SetProgress(0, "Connecting to VSS Database...", nullptr);
  const char* kept = ORB_VssGetPassword(*ini, *user);
  const bool stored = kept != nullptr;
  const CDatString storedPassword(kept ? kept : "");
  RVssDatabase* database = VSS_CreateDatabase(*ini, *user, stored ? *storedPassword : *clearPassword);
  // A password kept in the private settings that the database refuses is stale (the
  // user's password changed since): the workspace file's, when it gives another, is
  // the one the file's keys bind with, and is tried before the binding gives up.
  CDatString refusal;
  bool fileTaken = false;
  if (!database && stored && clearPassword.GetLength() && !(storedPassword == clearPassword) &&
      VSS_CreateRefusedPassword()) {
    const CDatString first(VSS_GetCreateFailure());
    database = VSS_CreateDatabase(*ini, *user, *clearPassword);
    fileTaken = database != nullptr;
    if (!database)
      refusal.Setf("with the password kept in your private settings: %s; with the workspace file's: %s", *first,
                   VSS_GetCreateFailure());
  }
  RVssItem* item = database ? database->VssDbCreateItem(*project) : nullptr;
  if (item) {
    OrbWorkspaceMatchWorkingFolder(ObjCast<RVssProject>(item), *project);
    delete item;
    mVssDatabase = database;
    mVssProjectRoot = project;
    if (fileTaken) {
      if (ORB_VssSetPassword(*ini, *user, *clearPassword))
        LOG_Warnf("%s: the source-control password kept in your private settings for \"%s\" was refused; the "
                  "workspace file's was taken, and it is now the one kept in your private settings",
                  *mFileName, *user);
      else
        LOG_Warnf("%s: the source-control password kept in your private settings for \"%s\" was refused; the "
                  "workspace file's was taken, but it could not be kept in your private settings, which keep the "
                  "refused one",
                  *mFileName, *user);
    } else if (!stored && clearPassword.GetLength()) {
      if (ORB_VssSetPassword(*ini, *user, *clearPassword))
        LOG_Warnf("%s: the source-control password is kept in the workspace file; it was moved to your private "
                  "settings and should be removed from the file",
                  *mFileName);
      else
        LOG_Warnf("%s: the source-control password is kept in the workspace file and could not be moved to your "
                  "private settings",
                  *mFileName);
    }
    return true;
  }
  // Why, where the question is asked: a log-in refused for a users' file that
  // is missing is not a user the database lacks.
  CDatString reason;
  if (!database)
    reason = refusal.GetLength() ? refusal : CDatString(VSS_GetCreateFailure());
  else if (database->VssDbGetLastFailure() == VSS_FAILURE_NOT_FOUND)
    reason.Setf("the database has no project \"%s\"", *project);
  else if (database->VssDbGetLastFailure() == VSS_FAILURE_DAMAGED)
    reason.Setf("the database's record of \"%s\" is damaged", *project);
  delete database;
  if (!reason.GetLength()) return ORB_YesNoBox("Load Workspace", kBindText);
  const char* question = std::strchr(kBindText, '\n');
  CDatString text;
  text.Setf("%.*s\n\nSourceSafe: %s.\n\n%s", int(question - kBindText), kBindText, *reason, question + 1);
  return ORB_YesNoBox("Load Workspace", *text);
}

bool ROrbWorkspaceFolder::OrbWorkspaceMatchWorkingFolder(RVssProject* project, const char* spec) {
  if (!project) return false;
  char root[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(*mRoot, root)) return false;
  size_t length = strlen(root);
  while (length > 1 && root[length - 1] == '/') root[--length] = '\0';
  const char* got = project->VssProjectGetWorkingFolder();
  const CDatString working(got ? got : "");
  if (strcmp(*working, root) == 0) return true;
  struct stat a, b;
  if (working.GetLength() && stat(*working, &a) == 0 && stat(root, &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino)
    return true;
  // The commands act on the files the person edits, and those are the
  // workspace's: a working folder left elsewhere (the workspace moved or copied,
  // or a second workspace of the same project) would have check-outs fetch into
  // that folder and check-ins store what lies there, not the edited files.
  if (!project->VssProjectSetWorkingFolder(root)) {
    LOG_Warnf("%s: the source-control working folder of %s is \"%s\", not the workspace's folder \"%s\", and "
              "cannot be changed",
              *mFileName, spec, *working, root);
    return false;
  }
  LOG_Logf("%s: the source-control working folder of %s was \"%s\"; it is now the workspace's folder \"%s\"",
           *mFileName, spec, *working, root);
  // A working folder that is still there is another workspace's (a copy, or a
  // second workspace of the same project): a studio that has it open finds its
  // commands refused from now on, so the person hears of it here, not there.
  struct stat old;
  if (working.GetLength() && stat(*working, &old) == 0 && S_ISDIR(old.st_mode)) {
    CDatString text;
    text.Setf("The source-control working folder of %s was \"%s\"; it is now this workspace's folder \"%s\".\n\n"
              "The source-control commands of a studio that has the workspace in \"%s\" open are refused until "
              "that workspace is opened again.",
              spec, *working, root, *working);
    ORB_OkBox("Load Workspace", *text);
  }
  return true;
}

void ROrbWorkspaceFolder::OrbWorkspaceScanFolder(ROrbTreeItem* parent, const CDatString& folder,
                                                 std::set<std::pair<uint64_t, uint64_t>>& visited) {
  // The scan goes by path, never through the working folder, so that a deep tree
  // is read whole; and it enters each folder once, so that a folder mounted again
  // below itself cannot make it run forever. The folders still to scan wait on a
  // stack of their own, not the call stack, taken in the order a walk by recursion
  // would take them: a folder's files, then each sub-folder with all below it.
  struct SPending {
    ROrbTreeItem* item;
    CDatString path;  // native
  };
  // Each entry left out is named in the open's box by its path below the root,
  // as the files that do not open are.
  const LeftOutNote note = [this, &folder](const CDatString& path, const char* why) {
    const size_t root = size_t(folder.GetLength());
    const bool below = size_t(path.GetLength()) > root && std::strncmp(*path, *folder, root) == 0 && (*path)[root] == '/';
    OrbWorkspaceNoteLoadProblem(
        STR_Va("%s: left out of the workspace (%s)", below ? *path + root + 1 : *path, why));
  };
  std::vector<SPending> pending{{parent, folder}};
  while (!pending.empty()) {
    const SPending at = pending.back();
    pending.pop_back();
    struct stat st;
    if (stat(*at.path, &st) != 0 || !visited.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second) continue;
    TDatArray<SDiskNativeEntry> files;
    ListEntries(at.path, "*.orb", false, files, note);
    const uint32_t count = files.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
      ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
      file->OrbItemSetParent(at.item);
      // Spelled as on disk: a name that differs only in case from another's is
      // another file, read from and saved to its own.
      file->OrbItemSetDiskName(*files[i].name);
      if (file->OrbFileLoad()) {
        LIB_SetProgress(i * 100 / count, STR_Va("Loaded \"%s\"", file->OrbItemGetName()), nullptr);
      } else {
        // Left out of the tree, and named at the end of the open with its reason:
        // in the log by its full path, in the box by its path in the workspace.
        const char* failure = file->OrbFileGetLoadFailure();
        const CDatString reason(*failure ? failure : "the file could not be read");
        LOG_Logf("\"%s/%s\" is left out of the workspace: it did not open (%s)", *at.path, *files[i].name, *reason);
        OrbWorkspaceNoteLoadProblem(STR_Va("%s: not opened (%s); it is left out of the workspace",
                                           *ORB_SlashName(*file->OrbItemGetFullName(false)), *reason));
        delete file;
      }
    }
    TDatArray<SDiskNativeEntry> folders;
    ListEntries(at.path, "*.*", true, folders, note);
    const size_t firstChild = pending.size();
    for (uint32_t i = 0; i < folders.GetCount(); ++i) {
      CDatString path;
      path.Setf("%s/%s", *at.path, *folders[i].name);
      // A folder deeper than the system takes a path could not be listed: named,
      // as the listing names the other entries it leaves out.
      if (!FolderCanBeListed(path)) {
        LogTooDeep(*folders[i].name, at.path, DISK_NATIVE_PATH_SIZE - 1 - kLongestPattern, note);
        continue;
      }
      if (access(*path, R_OK | X_OK) != 0) {
        const CDatString why(STR_Va("the folder cannot be read (%s)", std::strerror(errno)));
        LOG_Logf("\"%s\" is left out of the workspace: %s", *path, *why);
        note(path, *why);
        continue;
      }
      ROrbFolder* item = static_cast<ROrbFolder*>(ROrbFolder::StaticNew());
      item->OrbItemSetParent(at.item);
      item->OrbItemSetDiskName(*folders[i].name);
      pending.push_back({item, path});
    }
    std::reverse(pending.begin() + std::ptrdiff_t(firstChild), pending.end());
  }
}

// ---- Saving -----------------------------------------------------------------------------

bool ROrbWorkspaceFolder::OrbWorkspaceSave(const char* path) { return OrbWorkspaceSaveWith(path, {}); }

bool ROrbWorkspaceFolder::OrbWorkspaceSaveWith(const char* path, const std::vector<ProfileKeyWrite>& more) {
  mSaveFailure = "";
  mSaveDeclined = false;
  // The file the workspace read or last wrote is known as it left it; another
  // one as a file where none is.
  const CDatString known(mFileName);
  win32::FileStamp stamp = mFileStamp;
  if (path) {
    const char* full = DISK_GetFullPath(path);
    if (!full) {
      mSaveFailure.Setf("its full path is longer than %u characters", DISK_PATH_SIZE - 1);
      LOG_Warnf("The workspace \"%s\" cannot be saved: %s", path, *mSaveFailure);
      return false;
    }
    mFileName = full;
  }
  if (mFileName.GetLength() == 0) {
    mSaveFailure = "no file is named";
    return false;
  }
  char file[DISK_NATIVE_PATH_SIZE];
  if (!NativeFile(*mFileName, file, true)) {
    mSaveFailure = "its path cannot be taken";
    return false;
  }
  if (path && mFileName != known) stamp = win32::FileStamp();
  // The keys go to a file there in other letters; so do the layout's, which are
  // written by this name.
  mFileName = DiskSpelled(mFileName, file);
  // A workspace file that is a link (one file shared by a team, say) is left as it
  // is: the profile layer never writes through a link but replaces it, and the new
  // file would hold only the keys written here, losing the source-control keys and
  // everything else the shared file has.
  struct stat st;
  if (lstat(file, &st) == 0 && S_ISLNK(st.st_mode)) {
    mSaveFailure = "it is a link";
    LOG_Warnf("The workspace file \"%s\" is a link: its settings were not written, and the file it names is left "
              "as it is",
              *mFileName);
    return false;
  }
  // Each value quoted where the reader would take blanks or quotes off it: a root
  // "trail " read back as "trail" would open another folder. All keys go in one
  // save, so that a failure leaves the file as it was (no half-made .tws).
  std::vector<ProfileKeyWrite> keys = {
      {kSection, "RootFolder", ProfileQuotedValue(*mRootText)},
      {kSection, "Title", ProfileQuotedValue(OrbItemGetName())},
      {kSection, "TexturesRoot",
       mTexturesRootText.GetLength() ? ProfileQuotedValue(*mTexturesRootText) : std::string("NULL")},
  };
  keys.insert(keys.end(), more.begin(), more.end());
  SetLastError(ERROR_SUCCESS);
  const bool ok = WritePrivateProfileKeys(file, keys, stamp);
  if (ok) {
    mFileStamp = stamp;
    return true;
  }
  mSaveFailure = ProfileLastWriteFailure().c_str();
  mSaveDeclined = ProfileLastWriteDeclined();
  if (!mSaveFailure.GetLength()) mSaveFailure = "it could not be written";
  // Another program keeping the file's lock is said, with who it is: the
  // person can end that program and save again.
  if (GetLastError() == DWORD(ERROR_SHARING_VIOLATION))
    LOG_Warnf("The workspace file \"%s\" was not written: %s. Nothing was changed.", *mFileName,
              win32::LastFileLockBusy().c_str());
  else
    LOG_Logf("Unable to write the workspace file \"%s\": %s", *mFileName, *mSaveFailure);
  return false;
}

}  // namespace TRV
