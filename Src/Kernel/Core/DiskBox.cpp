#include "Core/DiskBox.h"

#include <cstring>
#include <string>

#include "Core/Disk.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Core/WinApp.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

enum EFileBoxKind { FILE_BOX_OPEN, FILE_BOX_MULTI, FILE_BOX_SAVE, FILE_BOX_KINDS };

char sBoxPath[DISK_BOX_PATH_SIZE];
char sFileBuffer[DISK_BOX_FILE_SIZE];
// One more byte than a filter may fill, so the list always ends in an empty text.
char sFilters[FILE_BOX_KINDS][DISK_BOX_FILTER_SIZE + 1];

// The multi-select result being handed out.
char sMultiFirst[DISK_BOX_PATH_SIZE];  // the folder, or the single file's path
const char* sMultiNext = nullptr;      // the next name in sFileBuffer; null: nothing to hand out
bool sMultiFirstFetch = false;
char sMultiPath[DISK_BOX_PATH_SIZE];

char sDirPath[DISK_BOX_PATH_SIZE];

// Copies at most size - 1 characters and a NUL.
void CopyBounded(char* to, const char* from, size_t size) {
  const size_t n = strnlen(from, size - 1);
  std::memcpy(to, from, n);
  to[n] = 0;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The folder of `path` without a trailing separator; a file in a drive's root
// leaves the drive ("C:"), the root folder itself stays "/".
void SetBoxPathToFolderOf(const char* path) {
  std::string folder(STR_FilePath(path, true));
  if (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  DISK_SetBoxPath(folder.c_str());
}

// The semicolon-separated filter as the NUL-separated list the dialogs take; null
// for no filter.
const char* PrepareFilter(EFileBoxKind kind, const char* filter) {
  if (!filter) return nullptr;
  char* buffer = sFilters[kind];
  std::memset(buffer, 0, sizeof(sFilters[kind]));
  CopyBounded(buffer, filter, DISK_BOX_FILTER_SIZE);
  for (char* c = buffer; *c; ++c)
    if (*c == ';') *c = 0;
  return buffer;
}

// While a file dialog is up the main window and its views stop taking keys.
UINT_PTR CALLBACK FileBoxFocusHook(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  HWND main = WIN_GetMainWindowHandle();
  if (!main) return 0;
  HWND dialog = GetParent(hwnd) ? GetParent(hwnd) : hwnd;
  if (msg == WM_INITDIALOG) SendMessageA(main, WM_KILLFOCUS, reinterpret_cast<WPARAM>(dialog), 0);
  else if (msg == WM_DESTROY) SendMessageA(main, WM_SETFOCUS, reinterpret_cast<WPARAM>(dialog), 0);
  return 0;
}

// Runs one of the three file dialogs on sFileBuffer; true when the user chose.
bool RunFileBox(EFileBoxKind kind, const char* filter, const char* title, const char* defaultExtension,
                const char* initialName) {
  // Whatever a multi-selection left in the shared buffer is about to go.
  sMultiNext = nullptr;
  sMultiFirstFetch = false;

  const char* filters = PrepareFilter(kind, filter);
  std::memset(sFileBuffer, 0, sizeof(sFileBuffer));
  if (kind == FILE_BOX_SAVE && initialName) CopyBounded(sFileBuffer, initialName, DISK_BOX_PATH_SIZE);
  if (!sBoxPath[0]) DISK_SetBoxPath(nullptr);

  OPENFILENAMEA ofn;
  std::memset(&ofn, 0, sizeof(ofn));
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = WIN_GetMainWindowHandle();
  ofn.lpstrFilter = filters;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = sFileBuffer;
  ofn.nMaxFile = kind == FILE_BOX_MULTI ? DISK_BOX_FILE_SIZE : DISK_BOX_PATH_SIZE;
  ofn.lpstrInitialDir = sBoxPath;
  ofn.lpstrTitle = title;
  ofn.lpstrDefExt = defaultExtension;
  ofn.Flags = OFN_EXPLORER | OFN_LONGNAMES | OFN_HIDEREADONLY;
  switch (kind) {
    case FILE_BOX_OPEN:
      ofn.Flags |= OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLEHOOK;
      break;
    case FILE_BOX_MULTI:
      ofn.Flags |= OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
      break;
    default:
      ofn.Flags |= OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK;
      break;
  }
  if (ofn.Flags & OFN_ENABLEHOOK) ofn.lpfnHook = &FileBoxFocusHook;

  const bool chosen = kind == FILE_BOX_SAVE ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  // The buffer always ends in NULs, whatever the dialog left.
  sFileBuffer[DISK_BOX_FILE_SIZE - 2] = sFileBuffer[DISK_BOX_FILE_SIZE - 1] = 0;
  return chosen;
}

}  // namespace

char* DISK_GetBoxPath() { return sBoxPath; }

bool DISK_SetBoxPath(const char* path) {
  const char* folder = path ? path : DISK_GetCurrentFolder();
  // A cut folder would open the boxes in another folder, one that merely starts
  // with the same characters.
  if (std::strlen(folder) >= sizeof(sBoxPath)) {
    LOG_Logf("The file boxes stay in \"%s\": the folder \"%s\" is longer than the %u characters they take", sBoxPath,
             folder, unsigned(sizeof(sBoxPath) - 1));
    return false;
  }
  CopyBounded(sBoxPath, folder, sizeof(sBoxPath));
  return true;
}

char* DISK_OpenBox(const char* filter, const char* title, const char* defaultExtension) {
  if (!RunFileBox(FILE_BOX_OPEN, filter, title, defaultExtension, nullptr)) return nullptr;
  SetBoxPathToFolderOf(sFileBuffer);
  return sFileBuffer;
}

char* DISK_SaveBox(const char* filter, const char* title, const char* defaultExtension, const char* initialName) {
  if (!RunFileBox(FILE_BOX_SAVE, filter, title, defaultExtension, initialName)) return nullptr;
  SetBoxPathToFolderOf(sFileBuffer);
  return sFileBuffer;
}

bool DISK_OpenBoxMulti(const char* filter, const char* title, const char* defaultExtension) {
  if (!RunFileBox(FILE_BOX_MULTI, filter, title, defaultExtension, nullptr)) return false;
  // The first text is the folder when names follow it, else the one file's path.
  const size_t firstLength = std::strlen(sFileBuffer);
  if (firstLength >= sizeof(sMultiFirst)) {
    LOG_Warnf("The files chosen lie in a folder whose path is longer than %u characters",
              unsigned(sizeof(sMultiFirst) - 1));
    return false;
  }
  std::memcpy(sMultiFirst, sFileBuffer, firstLength + 1);
  sMultiNext = sFileBuffer + firstLength + 1;
  sMultiFirstFetch = true;
  if (*sMultiNext) {
    char folder[DISK_BOX_PATH_SIZE];
    CopyBounded(folder, sMultiFirst, sizeof(folder));
    size_t n = std::strlen(folder);
    if (n > 1 && IsSeparator(folder[n - 1])) folder[--n] = 0;
    DISK_SetBoxPath(folder);
  } else {
    SetBoxPathToFolderOf(sMultiFirst);
  }
  return true;
}

char* DISK_OpenBoxMultiGet() {
  if (!sMultiNext) return nullptr;
  if (sMultiFirstFetch && !*sMultiNext) {
    sMultiFirstFetch = false;
    CopyBounded(sMultiPath, sMultiFirst, sizeof(sMultiPath));
    return sMultiPath;
  }
  sMultiFirstFetch = false;
  // Names are joined with the separator the folder already uses.
  const size_t folderLength = std::strlen(sMultiFirst);
  const bool endsInSeparator = folderLength > 0 && IsSeparator(sMultiFirst[folderLength - 1]);
  const char separator = (std::strchr(sMultiFirst, '/') && !std::strchr(sMultiFirst, '\\')) ? '/' : '\\';
  const char* end = sFileBuffer + sizeof(sFileBuffer);
  while (sMultiNext < end && *sMultiNext) {
    const char* name = sMultiNext;
    const size_t nameLength = strnlen(name, size_t(end - name));
    sMultiNext = name + nameLength + 1;
    const size_t length = folderLength + (endsInSeparator ? 0 : 1) + nameLength;
    if (length >= sizeof(sMultiPath)) {
      LOG_Warnf("Skipped the chosen file \"%s\": its path would be longer than %u characters", name,
                unsigned(sizeof(sMultiPath) - 1));
      continue;
    }
    char* out = sMultiPath;
    std::memcpy(out, sMultiFirst, folderLength);
    out += folderLength;
    if (!endsInSeparator) *out++ = separator;
    std::memcpy(out, name, nameLength);
    out[nameLength] = 0;
    return sMultiPath;
  }
  sMultiNext = nullptr;
  return nullptr;
}

char* DISK_DirBox(const char* title) {
  PIDLIST_ABSOLUTE drives = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(WIN_GetMainWindowHandle(), CSIDL_DRIVES, &drives))) drives = nullptr;
  char displayName[MAX_PATH] = "";
  BROWSEINFOA browse;
  std::memset(&browse, 0, sizeof(browse));
  browse.hwndOwner = WIN_GetMainWindowHandle();
  browse.pidlRoot = drives;
  browse.pszDisplayName = displayName;
  browse.lpszTitle = title;
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&browse);
  if (drives) ILFree(drives);
  if (!chosen) return nullptr;
  char path[MAX_PATH] = "";
  const bool ok = SHGetPathFromIDListA(chosen, path) != FALSE;
  ILFree(chosen);
  if (!ok) return nullptr;
  CopyBounded(sDirPath, path, sizeof(sDirPath));
  return sDirPath;
}

}  // namespace TRV
