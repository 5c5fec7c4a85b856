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

// The multi-select result being handed out, whole.
std::string sMultiFirst;           // the folder, or the single file's path
const char* sMultiNext = nullptr;  // the next name in sFileBuffer; null: nothing to hand out
bool sMultiFirstFetch = false;
std::string sMultiPath;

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
  if (kind == FILE_BOX_SAVE && initialName) {
    // A cut name would be proposed, and saved under, as if it were the one meant.
    if (std::strlen(initialName) >= DISK_BOX_RESULT_SIZE) {
      LOG_Errorf("%s: the name \"%s\" is longer than the %u characters the box takes; nothing was saved",
                 title ? title : "Save As", initialName, unsigned(DISK_BOX_RESULT_SIZE - 1));
      return false;
    }
    CopyBounded(sFileBuffer, initialName, DISK_BOX_RESULT_SIZE);
  }
  if (!sBoxPath[0]) DISK_SetBoxPath(nullptr);

  OPENFILENAMEA ofn;
  std::memset(&ofn, 0, sizeof(ofn));
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = WIN_GetMainWindowHandle();
  ofn.lpstrFilter = filters;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = sFileBuffer;
  ofn.nMaxFile = kind == FILE_BOX_MULTI ? DISK_BOX_FILE_SIZE : DISK_BOX_RESULT_SIZE;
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
  // A choice the box cannot give back is no cancel: the person is told why
  // nothing happens.
  if (!chosen && CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
    if (kind == FILE_BOX_MULTI)
      LOG_Errorf("%s: the files chosen make a list longer than the %u characters the box can give back; none was "
                 "taken", title ? title : "Open", unsigned(ofn.nMaxFile - 1));
    else
      LOG_Errorf("%s: the path chosen is longer than the %u characters the box can give back; it was not taken",
                 title ? title : (kind == FILE_BOX_SAVE ? "Save As" : "Open"), unsigned(ofn.nMaxFile - 1));
  }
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
  sMultiFirst = sFileBuffer;
  sMultiNext = sFileBuffer + sMultiFirst.size() + 1;
  sMultiFirstFetch = true;
  if (*sMultiNext) {
    std::string folder = sMultiFirst;
    if (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
    DISK_SetBoxPath(folder.c_str());
  } else {
    SetBoxPathToFolderOf(sMultiFirst.c_str());
  }
  return true;
}

char* DISK_OpenBoxMultiGet() {
  if (!sMultiNext) return nullptr;
  if (sMultiFirstFetch && !*sMultiNext) {
    sMultiFirstFetch = false;
    sMultiPath = sMultiFirst;
    return sMultiPath.data();
  }
  sMultiFirstFetch = false;
  // Names are joined with the separator the folder already uses.
  const bool endsInSeparator = !sMultiFirst.empty() && IsSeparator(sMultiFirst.back());
  const char separator =
      (sMultiFirst.find('/') != std::string::npos && sMultiFirst.find('\\') == std::string::npos) ? '/' : '\\';
  const char* end = sFileBuffer + sizeof(sFileBuffer);
  if (sMultiNext < end && *sMultiNext) {
    const char* name = sMultiNext;
    const size_t nameLength = strnlen(name, size_t(end - name));
    sMultiNext = name + nameLength + 1;
    sMultiPath = sMultiFirst;
    if (!endsInSeparator) sMultiPath += separator;
    sMultiPath.append(name, nameLength);
    return sMultiPath.data();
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
  if (!ok) {
    // Only file-system folders are offered: one whose path does not come back is
    // longer than the browser gives. The person is told, not left to think the
    // choice was taken or cancelled.
    LOG_Errorf("%s: the path of the folder \"%s\" is longer than the %u characters the folder box can give back; "
               "it was not taken",
               title ? title : "Browse For Folder", displayName, unsigned(MAX_PATH - 1));
    return nullptr;
  }
  CopyBounded(sDirPath, path, sizeof(sDirPath));
  return sDirPath;
}

}  // namespace TRV
