#include "Core/Window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/Command.h"
#include "Core/Dialog.h"
#include "Core/Lib.h"
#include "win32/Windows.h"

namespace TRV {

// ---- WClass ---------------------------------------------------------------------

TRV_IMPLEMENT_CLASS(WClass, RClass, RClass)

WClass::WClass() = default;
WClass::~WClass() = default;

const char* WClass::WindowClassGetClassName() {
  if (mWindowClassName.GetLength() == 0) mWindowClassName.Setf("%s%s", kClassNamePrefix, GetName());
  return *mWindowClassName;
}

bool WClass::WindowClassRegisterExisting(const char* name) {
  mWindowClassName = name;
  mRegistered = true;
  return true;
}

bool WClass::WindowClassRegister() {
  if (mRegistered) return true;
  HINSTANCE application = LIB_GetApplicationHandle();
  HINSTANCE resources = mMenuInstance ? mMenuInstance : application;
  WNDCLASSEXA wc;
  std::memset(&wc, 0, sizeof(wc));
  wc.cbSize = sizeof(wc);
  wc.style = mStyle;
  wc.lpfnWndProc = &WWindow::StaticWindowProc;
  wc.hInstance = application;
  if (mIconID) {
    wc.hIcon = LoadIconA(resources, MAKEINTRESOURCEA(mIconID));
    wc.hIconSm = static_cast<HICON>(LoadImageA(resources, MAKEINTRESOURCEA(mIconID), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  }
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  if (mBackgroundBrush) wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(int(mBackgroundBrush)));
  wc.lpszClassName = WindowClassGetClassName();
  if (!RegisterClassExA(&wc)) return false;
  mRegistered = true;
  return true;
}

bool WClass::WindowClassRegisterCommandHandler(const char* name, WindowCommandHandler handler) {
  mHandlers.AddItem(SHandler{name, STR_Hashi(name), handler});
  return true;
}

WindowCommandHandler WClass::WindowClassGetCommandHandler(const char* name) {
  if (!name || mHandlers.IsEmpty()) return nullptr;
  const uint32_t hash = STR_Hashi(name);
  for (const SHandler& h : mHandlers)
    if (h.nameHash == hash && h.name && strcasecmp(h.name, name) == 0) return h.handler;
  return nullptr;
}

// ---- WWindow --------------------------------------------------------------------

namespace {

// "OnWindowSize": records the new size and passes the change on to the children.
bool OnWindowSize(RObject* object, uint32_t, char**) {
  WWindow* window = static_cast<WWindow*>(object);
  const float oldWidth = window->WindowGetCurWidth();
  const float oldHeight = window->WindowGetCurHeight();
  window->WindowUpdateCurSize();
  const int32_t dx = int32_t(window->WindowGetCurWidth() - oldWidth);
  const int32_t dy = int32_t(window->WindowGetCurHeight() - oldHeight);
  for (TDatTreeIter<WWindow> child(window); child; ++child)
    child->WindowCommandf("OnWindowAutoResize %d %d", int(dx), int(dy));
  return true;
}

// "OnWindowAutoResize dx dy": follows the parent's change where the window is set to.
bool OnWindowAutoResize(RObject* object, uint32_t argc, char** argv) {
  WWindow* window = static_cast<WWindow*>(object);
  bool followX = false, followY = false;
  window->WindowGetAutoResize(followX, followY);
  HWND hwnd = window->WindowGetHandle();
  if (argc < 3 || (!followX && !followY) || !hwnd) return true;
  RECT rect;
  if (!GetWindowRect(hwnd, &rect)) return true;
  if (followX) rect.right += atoi(argv[1]);
  if (followY) rect.bottom += atoi(argv[2]);
  const VVec2 minimum = window->WindowGetMinSize();
  const LONG width = std::max<LONG>(rect.right - rect.left, LONG(minimum.x));
  const LONG height = std::max<LONG>(rect.bottom - rect.top, LONG(minimum.y));
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  window->WindowCommandf("OnWindowSize");
  return true;
}

// "OnWindowClose": the window object goes, and with it the Win32 window.
bool OnWindowClose(RObject* object, uint32_t, char**) {
  delete static_cast<WWindow*>(object);
  return false;
}

// Shared by every window: texts are handed out, whole, until the next call.
std::string sWindowText;

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(WWindow, RObject, WClass)
TRV_IMPLEMENT_CLASS_NO_NEW(WWindow)

void WWindow::StaticClassInit() {
  WClass* record = sClass;
  record->WindowClassRegisterCommandHandler("OnWindowSize", &OnWindowSize);
  record->WindowClassRegisterCommandHandler("OnWindowAutoResize", &OnWindowAutoResize);
  record->WindowClassRegisterCommandHandler("OnWindowClose", &OnWindowClose);
}

WWindow::WWindow() = default;

WWindow::~WWindow() { WWindow::WindowDestroy(); }

bool WWindow::WindowCreate(WWindow* parent, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                           const char* title, uint32_t style, uint32_t exStyle, uintptr_t menu) {
  WClass* cls = GetClass();
  if (!cls || !cls->WindowClassRegister()) return false;

  const bool defaultX = x == kDefault, defaultY = y == kDefault;
  const bool defaultWidth = width == kDefault, defaultHeight = height == kDefault;
  if (width == 0) width = 640;
  if (height == 0) height = 480;
  const bool classMenu = menu == 0 && cls->WindowClassGetMenuID() != 0;

  // Width and height name the client area: grow them by the frame.
  RECT rect;
  rect.left = defaultX ? 0 : LONG(x);
  rect.top = defaultY ? 0 : LONG(y);
  rect.right = rect.left + (defaultWidth ? 0 : LONG(width));
  rect.bottom = rect.top + (defaultHeight ? 0 : LONG(height));
  AdjustWindowRectEx(&rect, style, classMenu ? TRUE : FALSE, exStyle);

  TreeSetParent(parent);

  HMENU hmenu = reinterpret_cast<HMENU>(menu);
  if (classMenu) {
    HINSTANCE instance = cls->WindowClassGetMenuInstance() ? cls->WindowClassGetMenuInstance()
                                                           : LIB_GetApplicationHandle();
    hmenu = LoadMenuA(instance, MAKEINTRESOURCEA(cls->WindowClassGetMenuID()));
  }

  HWND hwnd = CreateWindowExA(exStyle, cls->WindowClassGetClassName(), title ? title : "Unnamed Window", style,
                              defaultX ? CW_USEDEFAULT : int(x), defaultY ? CW_USEDEFAULT : int(y),
                              defaultWidth ? CW_USEDEFAULT : int(rect.right - rect.left),
                              defaultHeight ? CW_USEDEFAULT : int(rect.bottom - rect.top),
                              parent ? parent->WindowGetHandle() : nullptr, hmenu, LIB_GetApplicationHandle(), this);
  if (!hwnd) return false;
  // WM_CREATE bound the object already; a window procedure of another kind did not.
  if (!mHwnd) {
    WindowSetHandle(hwnd);
    WindowUpdateCurSize();
  }
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  return true;
}

bool WWindow::WindowDestroy() {
  // Each child's destructor unlinks it from this window.
  while (WWindow* child = TreeGetFirstChild()) delete child;
  TreeSetParent(nullptr);
  if (mHwnd) {
    HWND hwnd = mHwnd;
    // The object is going: the messages of the window's own destruction must not
    // reach it.
    WindowReleaseHandle();
    DestroyWindow(hwnd);
  }
  return true;
}

void WWindow::WindowReleaseHandle() {
  if (mHwnd && StaticWindowGetObject(mHwnd) == this) SetWindowLongPtrA(mHwnd, GWLP_USERDATA, 0);
  mHwnd = nullptr;
}

LRESULT WWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  switch (msg) {
    case WM_MOVE:
      for (TDatTreeIter<WWindow> child(this); child; ++child) child->WindowCommandf("OnParentMove");
      WindowCommandf("OnWindowMove");
      break;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) WindowCommandf("OnWindowSize");
      break;
    case WM_CLOSE:
      // The handler may delete the object: nothing of it is touched afterwards.
      WindowCommandf("OnWindowClose");
      return 0;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header) break;
      WWindow* sender = StaticWindowGetObject(header->hwndFrom);
      WControl* control = ObjCast<WControl>(sender);
      LRESULT result = control ? control->ControlOnWmNotify(header->code, const_cast<NMHDR*>(header)) : 0;
      if (!control || result == 0)
        result = OnWmNotify(uint32_t(header->idFrom), sender, header->code, const_cast<NMHDR*>(header));
      if (WDialog* dialog = ObjCast<WDialog>(this)) dialog->DialogSetMsgResult(result);
      return result;
    }
    case WM_CONTEXTMENU: {
      // The menu key or Shift+F10 (no point of the mouse) on a control of this
      // window: the control answers as to a right click on its entry. Answered
      // (TRUE, for a dialog), it goes no further up.
      const HWND from = reinterpret_cast<HWND>(wParam);
      if (GET_X_LPARAM(lParam) != -1 || GET_Y_LPARAM(lParam) != -1 || from == hwnd || GetParent(from) != hwnd) break;
      if (WControl* control = ObjCast<WControl>(StaticWindowGetObject(from)); control && control->ControlOnKeyboardMenu())
        return TRUE;
      break;
    }
    case WM_COMMAND: {
      WWindow* sender = StaticWindowGetObject(reinterpret_cast<HWND>(lParam));
      const uint32_t code = HIWORD(wParam);
      WControl* control = ObjCast<WControl>(sender);
      // A control's handler may delete this window and then reports the command
      // handled, so the window is asked only when the control declined.
      if (control && control->ControlOnWmCommand(code)) return 0;
      if (OnWmCommand(LOWORD(wParam), sender, code)) return 0;
      break;
    }
    case WM_SIZING: {
      RECT* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect) break;
      if (rect->right - rect->left < LONG(mMinSize.x)) rect->right = rect->left + LONG(mMinSize.x);
      if (rect->bottom - rect->top < LONG(mMinSize.y)) rect->bottom = rect->top + LONG(mMinSize.y);
      break;
    }
    case WM_NCDESTROY:
      // Destroyed from outside (with its parent, or by the system): the handle is
      // forgotten so that the object never reaches a window that is gone.
      if (hwnd == mHwnd) mHwnd = nullptr;
      break;
    default:
      break;
  }
  return callDefault ? DefWindowProcA(hwnd, msg, wParam, lParam) : 0;
}

bool WWindow::WindowCommandf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = STR_VaList(format, args);
  va_end(args);
  // The words live in this frame, so handlers may format texts of their own.
  SRefCommandWords words;
  if (!text || REF_SplitCommandLine(text, words) == 0) return false;

  bool ran = false;
  // Up the super classes while their records are window class records.
  RClass* const windowClassRecord = WClass::StaticGetClass();
  for (RClass* c = GetClass(); c && c->GetClass()->IsDerivedFrom(windowClassRecord); c = c->GetSuper()) {
    WindowCommandHandler handler = static_cast<WClass*>(c)->WindowClassGetCommandHandler(words.words[0]);
    if (!handler) continue;
    ran = true;
    // The handler may delete the window; only class records are read afterwards.
    if (!handler(this, words.count, words.words)) break;
  }
  return ran;
}

void WWindow::WindowSetText(const char* format, ...) {
  if (!mHwnd) return;
  va_list args;
  va_start(args, format);
  const std::string text = STR_VaString(format, args);
  va_end(args);
  SendMessageA(mHwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

char* WWindow::WindowGetText() {
  if (!mHwnd) return nullptr;
  // Asked for its length first, so that the whole text comes back.
  const LRESULT length = SendMessageA(mHwnd, WM_GETTEXTLENGTH, 0, 0);
  sWindowText.assign(length > 0 ? size_t(length) : 0, '\0');
  const LRESULT copied = SendMessageA(mHwnd, WM_GETTEXT, WPARAM(sWindowText.size() + 1),
                                      reinterpret_cast<LPARAM>(sWindowText.data()));
  sWindowText.resize(copied > 0 ? std::min(size_t(copied), sWindowText.size()) : 0);
  return sWindowText.data();
}

bool WWindow::OnWmCommand(uint32_t, WWindow*, uint32_t) { return false; }

LRESULT WWindow::OnWmNotify(uint32_t, WWindow*, uint32_t, void*) { return 0; }

void WWindow::WindowSetHandle(HWND hwnd) {
  mHwnd = hwnd;
  if (hwnd) SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

WWindow* WWindow::StaticWindowGetObject(HWND hwnd) {
  if (!hwnd) return nullptr;
  return reinterpret_cast<WWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

void WWindow::WindowUpdateCurSize() {
  RECT rect;
  if (!mHwnd || !GetWindowRect(mHwnd, &rect)) return;
  mCurWidth = float(rect.right - rect.left);
  mCurHeight = float(rect.bottom - rect.top);
}

LRESULT CALLBACK WWindow::StaticWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    WWindow* window = create ? static_cast<WWindow*>(create->lpCreateParams) : nullptr;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    if (window) {
      window->WindowSetHandle(hwnd);
      window->WindowUpdateCurSize();
    }
  }
  if (WWindow* window = StaticWindowGetObject(hwnd)) return window->WindowProc(hwnd, msg, wParam, lParam, true);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool WIN_UnAdjustWindowRectEx(RECT* rect, uint32_t style, bool menu, uint32_t exStyle) {
  if (!rect) return false;
  RECT adjusted = *rect;
  if (!AdjustWindowRectEx(&adjusted, style, menu ? TRUE : FALSE, exStyle)) return false;
  rect->left = 2 * rect->left - adjusted.left;
  rect->top = 2 * rect->top - adjusted.top;
  rect->right = 2 * rect->right - adjusted.right;
  rect->bottom = 2 * rect->bottom - adjusted.bottom;
  return true;
}

}  // namespace TRV
