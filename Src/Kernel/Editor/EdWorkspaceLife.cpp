// The workspace life cycle of the main window: new, open, close and the layout of
// the three editor windows in the section "Editor" of the workspace file.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "Core/Disk.h"
#include "Core/DiskNative.h"
#include "Core/DiskSave.h"
#include "Core/File.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Progress.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/EdDefaultLayout.h"
#include "Editor/EdDlgNewWorkspace.h"
#include "Editor/EdEntityWindowBase.h"
#include "Editor/EdMainWindow.h"
#include "Editor/EdPrefs.h"
#include "Editor/EdWorkspaceWindowBase.h"
#include "Orb/OrbRefString.h"
#include "Orb/OrbWorkspace.h"
#include "View/EdRenderWindowBase.h"
#include "win32/ErrHandlingApi.h"
#include "win32/FileLock.h"
#include "win32/FileSave.h"
#include "win32/Profile.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

constexpr const char* kLayoutSection = "Editor";
// The source-control keys of the section "Workspace" that a new workspace gets.
constexpr const char* kVssKeys[3] = {"VssIniPath", "VssProjectRoot", "VssUserName"};

// Four keys of the section "Editor": position x and y, size x and y.
struct SLayoutKeys {
  const char* keys[4];
};
constexpr SLayoutKeys kWorkspaceKeys = {
    {"WorkspaceDialogPosX", "WorkspaceDialogPosY", "WorkspaceDialogDimX", "WorkspaceDialogDimY"}};
constexpr SLayoutKeys kEntityKeys = {{"EntityDialogPosX", "EntityDialogPosY", "EntityDialogDimX", "EntityDialogDimY"}};
constexpr SLayoutKeys kRenderKeys = {{"RenderWindowPosX", "RenderWindowPosY", "RenderWindowDimX", "RenderWindowDimY"}};

// A placement must show at least this much of a window, in pixels each way, to be
// kept: less cannot be seen or grabbed.
constexpr int64_t kMinShown = 32;
// A size past this is no window's, whatever the file says.
constexpr int64_t kMaxDim = 16384;
// The render window's client size when it has no placement of its own.
constexpr LONG kRenderWidth = 640, kRenderHeight = 480;

bool ParseInt32(const char* text, int32_t& value) {
  char* end = nullptr;
  errno = 0;
  const long long read = std::strtoll(text, &end, 10);
  if (end == text || *end || errno || read < INT32_MIN || read > INT32_MAX) return false;
  value = int32_t(read);
  return true;
}

// The placement kept in the four keys (for the render window its client area): true
// when every key holds a whole number, the size is positive and sane and enough of
// the rectangle lies on the screen. False for a first start, whose keys are not
// there yet, and for a placement left from a larger or another screen.
bool ReadLayout(const char* file, const SLayoutKeys& keys, RECT& rect) {
  int32_t v[4];
  for (int i = 0; i < 4; ++i) {
    char text[256];
    GetPrivateProfileStringA(kLayoutSection, keys.keys[i], "", text, sizeof(text), file);
    if (!ParseInt32(text, v[i])) return false;
  }
  if (v[2] <= 0 || v[3] <= 0 || v[2] > kMaxDim || v[3] > kMaxDim) return false;
  const int64_t left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int64_t right = left + GetSystemMetrics(SM_CXVIRTUALSCREEN), bottom = top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const int64_t shownX = std::min<int64_t>(right, int64_t(v[0]) + v[2]) - std::max<int64_t>(left, v[0]);
  const int64_t shownY = std::min<int64_t>(bottom, int64_t(v[1]) + v[3]) - std::max<int64_t>(top, v[1]);
  if (shownX < std::min<int64_t>(kMinShown, v[2]) || shownY < std::min<int64_t>(kMinShown, v[3])) return false;
  rect = RECT{LONG(v[0]), LONG(v[1]), LONG(v[0] + v[2]), LONG(v[1] + v[3])};
  return true;
}

// A folder of its own under the temporary folder, holding the one file a new
// workspace's keys are first written into; removed with what it holds.
struct SScratchWorkspace {
  std::string folder, file;
  SScratchWorkspace() = default;
  SScratchWorkspace(const SScratchWorkspace&) = delete;
  SScratchWorkspace& operator=(const SScratchWorkspace&) = delete;
  ~SScratchWorkspace() {
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  bool Make() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trv-workspace-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    folder = pattern;
    file = folder + "/new.tws";
    return true;
  }
};

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// Moves `rect` into `area`, then cuts what still passes it: a placement kept at
// another screen size lies wholly on this screen, its edges and buttons in reach.
RECT FitWithin(const RECT& rect, const RECT& area) {
  const LONG width = std::min(Width(rect), Width(area)), height = std::min(Height(rect), Height(area));
  const LONG left = std::clamp(rect.left, area.left, area.right - width);
  const LONG top = std::clamp(rect.top, area.top, area.bottom - height);
  return RECT{left, top, left + width, top + height};
}

// The styles of a window whose keys hold its client area (the render window's).
struct SFrameStyle {
  DWORD style, exStyle;
};
constexpr SFrameStyle kRenderFrame = {WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW};

// The kept placement of a window (ReadLayout), fitted to `area` (the editor's,
// below the main window's menu bar). With `client`, the keys hold the client area
// of a window of that frame, and the frame must fit as well.
bool ReadPlacement(const char* file, const SLayoutKeys& keys, const RECT& area, RECT& rect,
                   const SFrameStyle* client = nullptr) {
  if (!ReadLayout(file, keys, rect)) return false;
  if (!client) {
    rect = FitWithin(rect, area);
    return true;
  }
  RECT outer = rect;
  if (!AdjustWindowRectEx(&outer, client->style, FALSE, client->exStyle)) return false;
  const RECT fitted = FitWithin(outer, area);
  // The frame's own widths, kept while the outer rectangle moves and shrinks.
  rect = RECT{fitted.left + (rect.left - outer.left), fitted.top + (rect.top - outer.top),
              fitted.right - (outer.right - rect.right), fitted.bottom - (outer.bottom - rect.bottom)};
  return Width(rect) > 0 && Height(rect) > 0;
}

// The screen area the editor's windows share: the work area below the main
// window's caption and menu bar, when the main window shows, so that none covers
// its menus. The main window's own size does not matter: it may be small.
RECT EditorArea(HWND main) {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  POINT clientTop{0, 0};
  if (main && IsWindowVisible(main) && !IsIconic(main) && ClientToScreen(main, &clientTop) &&
      clientTop.y > area.top && area.bottom - clientTop.y >= ED_kMinTreeSize)
    area.top = clientTop.y;
  return area;
}

// A layout kept on a taller screen is moved up to fit a lower one window by window,
// which can bring a lower window's title bar under the one above it (the tree
// column over the entity window below it): whichever is in front, the title bar
// must stay where a person can take it. For each window `movedUp` marks, a window
// above it that now lies over its title bar is cut to end where it begins, when
// enough of it is left (else they stay as they are). Windows placed where they
// were kept are left as the person arranged them, overlaps and all.
void UncoverTitleBars(WWindow* const windows[3], const bool movedUp[3]) {
  constexpr LONG kLeastHeight = 100;
  for (int upper = 0; upper < 3; ++upper) {
    for (int lower = 0; lower < 3; ++lower) {
      if (upper == lower || !movedUp[lower] || !windows[upper] || !windows[lower]) continue;
      HWND above = windows[upper]->WindowGetHandle(), below = windows[lower]->WindowGetHandle();
      if (!above || !below) continue;
      RECT a{}, b{}, shared{};
      GetWindowRect(above, &a);
      GetWindowRect(below, &b);
      POINT client{0, 0};
      ClientToScreen(below, &client);
      const RECT bar{b.left, b.top, b.right, std::max(client.y, b.top + 1)};
      if (a.top >= b.top || !IntersectRect(&shared, &a, &bar) || b.top - a.top < kLeastHeight) continue;
      SetWindowPos(above, nullptr, 0, 0, Width(a), b.top - a.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
  }
}

RECT OuterRect(WWindow* window) {
  RECT rect{};
  if (window && window->WindowGetHandle()) GetWindowRect(window->WindowGetHandle(), &rect);
  return rect;
}

// The four keys of one window's placement, for the layout's one save.
void AddLayout(std::vector<ProfileKeyWrite>& out, const SLayoutKeys& keys, const RECT& rect) {
  const int32_t values[4] = {int32_t(rect.left), int32_t(rect.top), int32_t(rect.right - rect.left),
                             int32_t(rect.bottom - rect.top)};
  for (int i = 0; i < 4; ++i) {
    char text[16];
    STR_VaBuffer(text, sizeof(text), "%d", int(values[i]));
    out.push_back({kLayoutSection, keys.keys[i], std::string(text)});
  }
}

}  // namespace

bool WEdMainWindow::WorkspaceConfirmClose() {
  if (!mWorkspace || !mWorkspace->OrbItemGetModified() || mWorkspace->OrbWorkspaceIsReadOnly()) return true;
  return WIN_YesNoBox("Close Workspace",
                      "You have unsaved changes in this workspace.\n\nAre you sure you want to close \"%s\"?",
                      mWorkspace->OrbItemGetName());
}

bool WEdMainWindow::WorkspaceOpen(const char* path) {
  mOpenFailure = nullptr;
  mOpenDeclined = nullptr;
  if (!path) return false;
  // Hosts and commands open directly: unsaved changes are not dropped unasked.
  if (!WorkspaceConfirmClose()) return false;
  const CDatString file(path);  // the caller's text may live in a buffer the close reuses
  WorkspaceClose();
  mWorkspace = new ROrbWorkspaceFolder;
  LIB_SetProgress(0, "Opening workspace...", "Loading Workspace");
  WIN_ProgressBox(true, false);
  if (!mWorkspace->OrbWorkspaceLoad(*file)) {
    mOpenFailure = mWorkspace->OrbWorkspaceGetLoadFailure();
    mOpenDeclined = mWorkspace->OrbWorkspaceGetLoadDeclined();
    WIN_ProgressBox(false, false);
    delete mWorkspace;
    mWorkspace = nullptr;
    LOG_Logf("Unable to open workspace \"%s\"", *file);
    return false;
  }
  const char* fileName = mWorkspace->OrbWorkspaceGetFileName();
  ED_PrefSetString("LastWorkspace", fileName);
  WindowSetText("%s - %s", LIB_GetAppName(true), mWorkspace->OrbItemGetName());

  // Each window takes its kept placement when that is sound; the others are made at
  // their own sizes and then laid out beside one another.
  // Kept placements and the default layout share the area below the menu bar: a
  // placement kept on a taller screen would otherwise be moved up over the menus.
  const RECT area = EditorArea(WindowGetHandle());
  RECT kept[3];
  bool sound[3] = {};
  bool made[3] = {};
  if (!mWorkspaceWindow) {
    LIB_SetProgress(100, "Creating workspace dialog...", "Loading Workspace");
    sound[0] = ReadPlacement(fileName, kWorkspaceKeys, area, kept[0]);
    mWorkspaceWindow = ED_WorkspaceCreateWindow(0, 0, 0, 0, mMenuRoot);
    made[0] = true;
  }
  if (!mEntityWindow) {
    LIB_SetProgress(100, "Creating entity dialog...", "Loading Workspace");
    sound[1] = ReadPlacement(fileName, kEntityKeys, area, kept[1]);
    mEntityWindow = ED_EntityCreateWindow(0, 0, 0, 0);
    made[1] = true;
  }
  if (!mRenderWindow) {
    LIB_SetProgress(100, "Creating render window...", "Loading Workspace");
    sound[2] = ReadPlacement(fileName, kRenderKeys, area, kept[2], &kRenderFrame);
    if (sound[2])
      mRenderWindow = ED_RenderCreateWindow(uint32_t(kept[2].left), uint32_t(kept[2].top), uint32_t(Width(kept[2])),
                                            uint32_t(Height(kept[2])));
    else
      mRenderWindow = ED_RenderCreateWindow(WWindow::kDefault, WWindow::kDefault, kRenderWidth, kRenderHeight);
    if (!mRenderWindow) {
      WIN_ProgressBox(false, false);
      LIB_Errorf("Unable to create render window - please check your DirectX 8 installation and video drivers");
      return false;
    }
    made[2] = true;
  }
  WWindow* const windows[3] = {mWorkspaceWindow, mEntityWindow, mRenderWindow};
  RECT sizes[3], placed[3];
  for (int i = 0; i < 3; ++i) sizes[i] = OuterRect(windows[i]);
  ED_DefaultLayout(area, sizes, placed);
  for (int i = 0; i < 3; ++i) {
    // The render window was made at its kept client area already.
    if (!made[i] || !windows[i] || !windows[i]->WindowGetHandle() || (i == 2 && sound[i])) continue;
    const RECT& to = sound[i] ? kept[i] : placed[i];
    SetWindowPos(windows[i]->WindowGetHandle(), nullptr, to.left, to.top, Width(to), Height(to),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  }
  bool movedUp[3] = {};
  const SLayoutKeys* const keys[3] = {&kWorkspaceKeys, &kEntityKeys, &kRenderKeys};
  for (int i = 0; i < 3; ++i) {
    RECT stored{};
    movedUp[i] = made[i] && sound[i] && ReadLayout(fileName, *keys[i], stored) && kept[i].top < stored.top;
  }
  UncoverTitleBars(windows, movedUp);
  if (made[2]) mRenderWindow->RenderRequestFrames();
  WIN_ProgressBox(false, false);
  mWorkspaceLaidOut = true;
  return true;
}

bool WEdMainWindow::WorkspaceNew(const char* path) {
  mOpenFailure = nullptr;
  mOpenDeclined = nullptr;
  if (!path) return false;
  const CDatString fullPath(DISK_GetFullPath(path));
  if (!fullPath.GetLength()) {
    LOG_Warnf("The workspace \"%s\" cannot be made: its full path is longer than %u characters", path,
              DISK_PATH_SIZE - 1);
    mOpenFailure.Setf("its full path is longer than %u characters", DISK_PATH_SIZE - 1);
    return false;
  }
  // The dialog comes before anything is closed, so that Cancel keeps the open
  // workspace.
  std::unique_ptr<WEdDlgNewWorkspace> dialog(new WEdDlgNewWorkspace);
  dialog->mFileName = path;
  if (!dialog->DialogCreate(this, true) || dialog->mCancelled || !WorkspaceConfirmClose()) return false;
  WorkspaceClose();

  // The keys of the new workspace are written into a file of their own first, and
  // that file's bytes then replace the target in one save: a workspace made over a
  // file that was there (the save box asked) keeps nothing of it, neither its
  // other keys and sections nor its source-control binding, and a write that fails
  // leaves that file as it was.
  SScratchWorkspace scratch;
  const bool made = scratch.Make();
  ROrbWorkspaceFolder* created = new ROrbWorkspaceFolder;
  // The title as typed, whatever letters another holder of that name has.
  created->OrbItemSetDiskName(*dialog->mTitle);
  created->OrbWorkspaceSetRoot(*dialog->mRootFolder);
  created->OrbWorkspaceSetTexturesRoot(dialog->mTexturesRoot.GetLength() ? *dialog->mTexturesRoot : nullptr);
  bool written = made && created->OrbWorkspaceSave(scratch.file.c_str());
  delete created;
  if (written && dialog->mVssEnabled) {
    const char* file = scratch.file.c_str();
    const CDatString* vss = dialog->mVss;
    for (uint32_t i = 0; i < WEdDlgNewWorkspace::kVssPassword && written; ++i)
      written = WritePrivateProfileStringA("Workspace", kVssKeys[i], ProfileQuotedValue(*vss[i]).c_str(), file);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);
  }
  std::string bytes;
  if (written) written = win32::ReadRegularFile(scratch.file.c_str(), PROFILE_MAX_FILE_SIZE, bytes);
  bool saved = false, busy = false, declined = false;
  std::string why;  // the save's own reason: a full disk, a read-only file
  char native[DISK_NATIVE_PATH_SIZE];
  if (written && DISK_ResolveForCreate(*fullPath, native)) {
    // The lock every writer of a profile file takes: a program in the middle of a
    // change to the file that is there is waited for, a bounded time, and is not
    // written over.
    struct stat st;
    const int held = lstat(native, &st) == 0 && S_ISREG(st.st_mode) ? win32::OpenRegularFileRead(native) : -1;
    busy = held >= 0 && win32::LockFileBounded(held, native) == EWOULDBLOCK;
    if (!busy) {
      CDiskSave save;
      IFileWrite* out = save.DiskSaveBegin(*fullPath);
      saved = out && out->FileWrite(bytes.data(), uint32_t(bytes.size())) && save.DiskSaveCommit();
      if (!saved) why = DISK_GetLastReason();
      declined = save.DiskSaveDeclined();
    }
    if (held >= 0) close(held);
  }
  if (!saved && declined) {
    // The person said No to replacing another program's change: they chose, and
    // nothing more is said.
    LOG_Logf("The workspace \"%s\" was not made: another program's change to it is kept", *fullPath);
    return false;
  }
  if (!saved) {
    // The workspace asked for was not made: the file already there (read-only,
    // a link, kept by another program) is not opened in its place as if it were
    // the new one.
    struct stat st;
    if (!made) {
      why = "no scratch file could be made for it";
    } else if (!written) {
      why = "its keys could not be written";
    } else if (busy) {
      why = win32::LastFileLockBusy();
    } else if (DISK_ResolveForCreate(*fullPath, native) && lstat(native, &st) == 0 && S_ISLNK(st.st_mode)) {
      why = "it is a link, and the file it names is left as it is";
    } else if (why.empty() || why == "it could not be written") {
      const std::string seen = DISK_ResolveForCreate(*fullPath, native) ? win32::WhyNotSavable(native, false) : "";
      if (!seen.empty()) why = seen;
    }
    if (why.empty()) why = "it could not be written";
    mOpenFailure.Setf("the workspace file was not written (%s); no workspace was made", why.c_str());
    LOG_Logf("Unable to make the workspace \"%s\": %s", *fullPath, *mOpenFailure);
    return false;
  }

  if (dialog->mVssEnabled) {
    const CDatString* vss = dialog->mVss;
    // The password stays out of a file that is shared with the team: the user's own
    // store keeps it, and the binding looks there first.
    const CDatString& password = vss[WEdDlgNewWorkspace::kVssPassword];
    if (password.GetLength() &&
        !ORB_VssSetPassword(*vss[WEdDlgNewWorkspace::kVssIniPath], *vss[WEdDlgNewWorkspace::kVssUserName], *password))
      LOG_Warnf("Unable to store the VSS password of \"%s\"", *vss[WEdDlgNewWorkspace::kVssUserName]);
  }
  dialog.reset();
  return WorkspaceOpen(*fullPath);
}

bool WEdMainWindow::WorkspaceClose(bool sayFailure) {
  mCloseFailure = nullptr;
  // The workspace goes even when a box on the way is cut off (a run with nobody
  // to answer it): closed again, it would ask again where nobody can answer.
  const auto tearDown = [this] {
    delete mRenderWindow;
    mRenderWindow = nullptr;
    delete mEntityWindow;
    mEntityWindow = nullptr;
    delete mWorkspaceWindow;
    mWorkspaceWindow = nullptr;
    delete mWorkspace;
    mWorkspace = nullptr;
    mWorkspaceLaidOut = false;
  };
  struct STearDown {
    const decltype(tearDown)& run;
    ~STearDown() { run(); }
  } guard{tearDown};
  if (mWorkspace && mWorkspaceLaidOut && !WorkspaceSaveLayout()) {
    const CDatString file(mWorkspace->OrbWorkspaceGetFileName());
    LOG_Warnf("The layout of the workspace's windows was not saved in \"%s\": %s", *file, *mCloseFailure);
    // A person who said No to replacing another program's change knows.
    if (sayFailure && !mWorkspace->OrbWorkspaceSaveDeclined())
      WIN_OkBox("Close Workspace", "The layout of the workspace's windows was not saved in \"%s\": %s", *file,
                *mCloseFailure);
  }
  WindowSetText("%s", LIB_GetAppName(true));
  return true;
}

bool WEdMainWindow::WorkspaceSaveLayout() {
  mCloseFailure = nullptr;
  // A workspace cut off while it opened has windows at no placement of its own:
  // writing them would replace the kept one.
  if (!mWorkspace || !mWorkspaceLaidOut) return false;
  std::vector<ProfileKeyWrite> layout;
  RECT rect;
  WWindow* const dialogs[2] = {mWorkspaceWindow, mEntityWindow};
  const SLayoutKeys* const dialogKeys[2] = {&kWorkspaceKeys, &kEntityKeys};
  for (int i = 0; i < 2; ++i) {
    if (!dialogs[i] || !dialogs[i]->WindowGetHandle() || !GetWindowRect(dialogs[i]->WindowGetHandle(), &rect)) continue;
    AddLayout(layout, *dialogKeys[i], rect);
  }
  if (mRenderWindow && mRenderWindow->WindowGetHandle() && GetWindowRect(mRenderWindow->WindowGetHandle(), &rect)) {
    WIN_UnAdjustWindowRectEx(&rect, kRenderFrame.style, false, kRenderFrame.exStyle);
    AddLayout(layout, kRenderKeys, rect);
  }
  // The workspace's keys and the layout in one save: the file is looked at once
  // for another program's change, and a failure leaves it as it was.
  if (mWorkspace->OrbWorkspaceSaveWith(nullptr, layout)) return true;
  mCloseFailure = mWorkspace->OrbWorkspaceGetSaveFailure();
  if (!mCloseFailure.GetLength()) mCloseFailure = "it could not be written";
  return false;
}

}  // namespace TRV
