#include "Core/LogBox.h"

#include <cstring>
#include <string>

#include "Core/Controls.h"
#include "Core/Lib.h"
#include "Core/WinApp.h"
#include "Core/WinResources.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

WLogDialogTarget* sLogBox = nullptr;
uint32_t sLogHandle = 0;  // the box's log target slot, 0 while not registered

// The distance the box keeps from the screen's lower right corner.
constexpr int kScreenMargin = 50;

bool OnLogBoxClose(RObject*, uint32_t, char**) {
  WIN_LogBox(false, false);
  return false;
}

// The children follow the new size (WWindow's own handler), then the list shows its
// last line again.
bool OnLogBoxSize(RObject* object, uint32_t argc, char** argv) {
  if (WindowCommandHandler layout = WWindow::StaticGetClass()->WindowClassGetCommandHandler("OnWindowSize"))
    layout(object, argc, argv);
  WLogDialogTarget* box = static_cast<WLogDialogTarget*>(object);
  if (WListBox* list = box->LogBoxGetList()) list->ListSetThumbIndex(list->ListGetCount());
  return false;
}

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(WLogDialogTarget, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WLogDialogTarget)
void WLogDialogTarget::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_WIN_LOG);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", &OnLogBoxClose);
  sClass->WindowClassRegisterCommandHandler("OnWindowSize", &OnLogBoxSize);
}

WLogDialogTarget::WLogDialogTarget() : mTarget(this) {}

WLogDialogTarget::~WLogDialogTarget() {
  if (sLogBox == this) {
    // Deleted with its parent window: the log must not write to it any more.
    if (sLogHandle) {
      const uint32_t handle = sLogHandle;
      sLogHandle = 0;
      LOG_RemoveTarget(handle);
    }
    sLogBox = nullptr;
  }
  if (HWND hwnd = WindowGetHandle()) ShowWindow(hwnd, SW_HIDE);
}

LRESULT WLogDialogTarget::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg == WM_INITDIALOG) {
    RECT box;
    GetWindowRect(hwnd, &box);
    const int width = int(box.right - box.left), height = int(box.bottom - box.top);
    SetWindowPos(hwnd, nullptr, GetSystemMetrics(SM_CXSCREEN) - width - kScreenMargin,
                 GetSystemMetrics(SM_CYSCREEN) - height - kScreenMargin, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    WindowSetMinSize(VVec2{100.0f, 100.0f});
  }
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

bool WLogDialogTarget::OnWmCommand(uint32_t id, WWindow*, uint32_t) {
  // Enter and Escape do not close the box.
  return id == IDOK || id == IDCANCEL;
}

void WLogDialogTarget::LogBoxOpen() {
  if (HWND hwnd = WindowGetHandle()) {
    ShowWindow(hwnd, SW_SHOW);
    EnableWindow(hwnd, TRUE);
    return;
  }
  // A window destroyed from outside leaves its control objects behind.
  WindowDestroy();
  mList = nullptr;
  if (!DialogCreate(WIN_GetMainWindow(), false)) {
    LOG_Warnf("The log box could not be made");
    return;
  }
  WListBox* list = new WListBox;
  list->ControlCreate(this, IDC_WIN_LOG_LIST);
  list->ControlSetName("LogList");
  list->WindowSetAutoResize(true, true);
  mList = list;
  if (HWND hwnd = WindowGetHandle()) {
    ShowWindow(hwnd, SW_SHOW);
    EnableWindow(hwnd, TRUE);
  }
  LOG_WriteRecent(&mTarget);
}

void WLogDialogTarget::LogBoxClose() {
  if (HWND hwnd = WindowGetHandle()) {
    EnableWindow(hwnd, FALSE);
    ShowWindow(hwnd, SW_HIDE);
  }
}

void WLogDialogTarget::LogBoxWrite(const char* line) {
  if (!line || !WindowGetHandle() || !mList || !mList->WindowGetHandle()) return;
  if (mList->ListGetCount() > kMaxLines) mList->ListDeleteString(1);
  std::string text(line);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  mList->ListSetThumbIndex(mList->ListAddString(text.c_str()));
}

bool WIN_LogBox(bool show, bool query) {
  if (query) return sLogHandle != 0;
  if (!show) {
    if (sLogHandle) {
      // Cleared first: closing the target may come back here.
      const uint32_t handle = sLogHandle;
      sLogHandle = 0;
      LOG_RemoveTarget(handle);
    }
    return true;
  }
  if (!sLogBox) sLogBox = new WLogDialogTarget;
  if (sLogHandle) {
    sLogBox->LogBoxOpen();
    return true;
  }
  sLogHandle = LOG_AddTarget(&sLogBox->mTarget);
  if (!sLogHandle) {
    LOG_Warnf("The log box could not be shown: every log target slot is taken");
    return false;
  }
  return true;
}

}  // namespace TRV
