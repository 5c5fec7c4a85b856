// The session state, handle values, the non-client model, metrics, rectangles and
// the last error.
#include "Session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace win32::detail {

// The counter is bumped before it is returned, so the first handle handed out is 0x10010 and
// 0x10000 itself never is; values only grow, so none repeats while the counter does not wrap.
uintptr_t NewHandleValue() {
  // Handles start well above the small values that stand for system colours and
  // stock objects, and step by 16 so they look like aligned addresses.
  static uintptr_t next = 0x10000;
  next += 0x10;
  return next;
}

// Each message is prefixed with "win32: " and ends with its own newline, so callers pass a format
// without a trailing newline.
void Diagnostic(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("win32: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}

// A null b never matches, and lengths are compared first, so "Edit" against "EDIT" is true while
// "Edit" against "Edi" fails before any character is looked at.
bool EqualNoCase(const std::string& a, const char* b) {
  if (!b) return false;
  size_t n = std::strlen(b);
  if (n != a.size()) return false;
  // Characters go through unsigned char before std::tolower, so bytes above 127 are valid
  // arguments rather than negative values.
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Each byte is lowered on its own by std::tolower under the current C locale; the input is left
// untouched.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The session is allocated once and never deleted, so it stays usable during static destruction.
Session& S() {
  static Session* session = [] {
    auto* s = new Session;
    return s;
  }();
  static bool started = false;
  if (!started) {
    // The flag is set before RegisterSystemClasses runs, so a call to S() made while classes are
    // being registered returns the session instead of registering again.
    started = true;
    RegisterSystemClasses();
  }
  return *session;
}

Window* Win(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& windows = S().windows;
  auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
  // Destroyed windows can stay in the map until collected; the dead flag makes their handles look
  // unknown.
  if (it == windows.end() || it->second->dead) return nullptr;
  return it->second.get();
}

Window* WinOrError(HWND hwnd) {
  Window* w = Win(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

void CollectDeadWindows() {
  Session& s = S();
  // Freeing is put off while a send or modal loop is running, since a window procedure further up
  // the stack may still hold a Window pointer into the graveyard.
  if (s.sendDepth == 0 && s.modalDepth == 0) s.graveyard.clear();
}

// Only one frame kind counts, thick first; client and static edges add to it. Example:
// WS_THICKFRAME plus WS_CAPTION with WS_EX_CLIENTEDGE and a 20-pixel menu gives 6 on each side and
// a top of 6 + 20 + 20 = 46.
RECT NonClientInsets(DWORD style, DWORD exStyle, int menuHeight, bool scrollBars) {
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = kThickFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    frame = kDialogFrame;
  else if (style & WS_BORDER)
    frame = kBorder;
  if (exStyle & WS_EX_CLIENTEDGE) frame += kClientEdge;
  if (exStyle & WS_EX_STATICEDGE) frame += 1;
  RECT r{frame, frame, frame, frame};
  // Both WS_CAPTION bits must be set; WS_CAPTION includes WS_DLGFRAME, so a captioned window
  // without a thick frame gets kDialogFrame sides.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += (exStyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
  r.top += menuHeight;
  // Bars are counted only when asked; AdjustWindowRectEx passes false, so its results leave out
  // bar widths.
  if (scrollBars) {
    if (style & WS_VSCROLL) r.right += kScrollBar;
    if (style & WS_HSCROLL) r.bottom += kScrollBar;
  }
  return r;
}

RECT ClientRectOnScreen(const Window* w) {
  // A minimized window has an empty client area at its window's top-left corner.
  if (w->show == Window::Show::Minimized) return RECT{w->rect.left, w->rect.top, w->rect.left, w->rect.top};
  RECT in = NonClientInsets(w->style, w->exStyle, MenuBarHeight(w), true);
  RECT r{w->rect.left + in.left, w->rect.top + in.top, w->rect.right - in.right, w->rect.bottom - in.bottom};
  // A window smaller than its insets gets zero width or height rather than a negative one.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

POINT ParentOrigin(const Window* w) {
  if (w->parent) {
    RECT c = ClientRectOnScreen(w->parent);
    return POINT{c.left, c.top};
  }
  return POINT{0, 0};
}

bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Empty overlaps become all zeros: {0,0,10,10} with {20,20,30,30} gives {20,20,10,10}, then
  // {0,0,0,0}.
  if (RectEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

RECT Union(const RECT& a, const RECT& b) {
  // An empty rectangle takes no part, whatever its position, so the other comes back unchanged.
  if (RectEmpty(a)) return b;
  if (RectEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Right and bottom edges are exclusive: {0,0,10,10} holds x 9 but not x 10.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

Window* TopLevelOf(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

// Every ancestor must carry WS_VISIBLE; a null window counts as visible, as it does as enabled
// below.
bool IsVisibleTree(const Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

bool IsEnabledTree(const Window* w) {
  for (; w; w = w->parent)
    if (w->style & WS_DISABLED) return false;
  return true;
}

// A window counts as its own descendant.
bool IsDescendant(const Window* ancestor, const Window* w) {
  for (; w; w = w->parent)
    if (w == ancestor) return true;
  return false;
}

void CollectSubtree(Window* w, std::vector<HWND>& out) {
  // Pre-order: w, then each child's whole subtree in z-order, top first.
  out.push_back(w->hwnd);
  for (Window* c : w->children) CollectSubtree(c, out);
}

}  // namespace win32::detail

using namespace win32::detail;

namespace {
// Each thread has its own last error, starting at 0.
thread_local DWORD tLastError = 0;
}

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD error) { tLastError = error; }

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // The menu is taken as one row of kMenuBar, without wrapping, and scroll bars are left out.
  // Example: client {0,0,100,100} with WS_BORDER only becomes {-1,-1,101,101}.
  RECT in = NonClientInsets(style, exStyle, menu ? kMenuBar : 0, false);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXTRACK:
      return ScreenWidth();
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXTRACK:
      return ScreenHeight();
    case SM_CXFULLSCREEN:
      return ScreenWidth();
    case SM_CYFULLSCREEN:
      return ScreenHeight() - kCaption;
    case SM_CXMAXIMIZED:
      // A maximized window hangs a thick frame over each screen edge: 1280 headless gives 1288.
      return ScreenWidth() + 2 * kThickFrame;
    case SM_CYMAXIMIZED:
      return ScreenHeight() + 2 * kThickFrame;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return kScrollBar;
    case SM_CYCAPTION:
      return kCaption;
    case SM_CYSMCAPTION:
      return kSmallCaption;
    case SM_CYMENU:
      return kMenuBar;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kThickFrame;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return kClientEdge;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXSIZE:
    case SM_CYSIZE:
      return 18;
    case SM_CXMIN:
    case SM_CXMINTRACK:
      return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK:
      return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_MOUSEPRESENT:
    case SM_CMONITORS:
      return 1;
    case SM_CMOUSEBUTTONS:
      return 3;
    case SM_SWAPBUTTON:
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    // Unknown indices return 0, as SM_SWAPBUTTON does.
    default:
      return 0;
  }
}

BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID data, UINT winIni) {
  Session& s = S();
  switch (action) {
    case SPI_GETDRAGFULLWINDOWS:
      if (!data) return FALSE;
      *static_cast<BOOL*>(data) = s.dragFullWindows;
      return TRUE;
    case SPI_SETDRAGFULLWINDOWS:
      s.dragFullWindows = param ? TRUE : FALSE;
      if (winIni & SPIF_SENDCHANGE)
        for (Window* w : std::vector<Window*>(s.topLevels))
          if (Win(w->hwnd)) SendMessageA(w->hwnd, WM_SETTINGCHANGE, action, 0);
      return TRUE;
    case SPI_GETWORKAREA:
      if (!data) return FALSE;
      *static_cast<RECT*>(data) = RECT{0, 0, ScreenWidth(), ScreenHeight()};
      return TRUE;
    default:
      // Unknown actions fail with ERROR_INVALID_PARAMETER and leave data untouched.
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
// Negative dx or dy shrink the rectangle.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}
BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}
// A null rectangle counts as empty.
BOOL IsRectEmpty(const RECT* rect) { return !rect || RectEmpty(*rect); }
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  *dst = Intersect(*a, *b);
  return !RectEmpty(*dst);
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  *dst = Union(*a, *b);
  // Only two empty inputs give an empty union; FALSE then.
  if (RectEmpty(*dst)) *dst = RECT{0, 0, 0, 0};
  return !RectEmpty(*dst);
}
BOOL PtInRect(const RECT* rect, POINT point) { return rect && Contains(*rect, point); }

int lstrcmpiA(LPCSTR a, LPCSTR b) {
  // Null strings compare as empty. The terminator lowers to 0, below any other byte, so "ab" sorts
  // before "ABC".
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    int ca = std::tolower(static_cast<unsigned char>(*a));
    int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}
int lstrcmpA(LPCSTR a, LPCSTR b) {
  int r = std::strcmp(a ? a : "", b ? b : "");
  // strcmp's result is narrowed to -1, 0 or 1.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
int lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

DWORD GetCurrentThreadId() {
  // The application thread is 1; others get numbers of their own.
  if (std::this_thread::get_id() == S().thread) return 1;
  // Setting bit 1 keeps other threads' numbers from ever being 0 or 1, the application thread's
  // number.
  return static_cast<DWORD>(std::hash<std::thread::id>()(std::this_thread::get_id()) | 2u);
}
