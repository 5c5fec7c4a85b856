// Invalid areas and painting: InvalidateRect, BeginPaint, UpdateWindow and kin.
#include "Gdi.h"

namespace win32::detail {

namespace {

// The result is in client coordinates. The rect is clipped to the client area and merged into the
// single update rectangle. For example, with a 100x50 client, {90,40,120,60} adds {90,40,100,50}.
// A rect that clips to nothing changes no state at all.
void InvalidateClient(Window* w, const RECT* rect, bool erase) {
  RECT c = ClientRectOnScreen(w);
  RECT client{0, 0, Width(c), Height(c)};
  RECT area = rect ? Intersect(*rect, client) : client;
  if (RectEmpty(area)) return;
  w->update = Union(w->update, area);
  if (erase) w->erase = true;
  w->paintGiven = false;
}

// Only a null rect, or one covering the whole update rectangle, empties it and drops the pending
// erase.
void Validate(Window* w, const RECT* rect) {
  // The invalid area is one rectangle: validating part of it keeps all of it.
  if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right &&
                rect->bottom >= w->update.bottom)) {
    w->update = RECT{0, 0, 0, 0};
    w->erase = false;
  }
}

// Handles are copied before recursing, so that sending WM_PAINT cannot change the list being
// walked. Each child is looked up again by its handle.
void UpdateTree(HWND hwnd, bool children) {
  UpdateWindow(hwnd);
  Window* w = Win(hwnd);
  if (!w || !children) return;
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->hwnd);
  for (HWND c : kids) UpdateTree(c, true);
}

}  // namespace

// Hidden children are skipped along with their whole subtrees.
void InvalidateTree(Window* w, bool erase) {
  InvalidateClient(w, nullptr, erase);
  for (Window* c : w->children)
    if (c->style & WS_VISIBLE) InvalidateTree(c, erase);
}

}  // namespace win32::detail

using namespace win32::detail;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  // With a null window, every top-level tree is invalidated whole, and rect is ignored.
  if (!hwnd) {
    for (Window* t : S().topLevels) InvalidateTree(t, erase != FALSE);
    return TRUE;
  }
  Window* w = WinOrError(hwnd);
  if (!w) return FALSE;
  InvalidateClient(w, rect, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = WinOrError(hwnd);
  if (!w) return FALSE;
  Validate(w, rect);
  return TRUE;
}

// The update rectangle is copied out even when it is empty. The pending erase is sent at most
// once, so a later BeginPaint does not erase again.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  Window* w = WinOrError(hwnd);
  if (!w) return FALSE;
  RECT area = w->update;
  if (rect) *rect = area;
  if (RectEmpty(area)) return FALSE;
  if (erase && w->erase) {
    w->erase = false;
    HDC dc = NewWindowDC(hwnd, area);
    Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseWindowDC(dc);
  }
  return TRUE;
}

// WM_PAINT is sent synchronously, and the update area is left as it is. The handler must call
// BeginPaint or ValidateRect, or the area stays invalid.
BOOL UpdateWindow(HWND hwnd) {
  Window* w = WinOrError(hwnd);
  if (!w) return FALSE;
  if (!RectEmpty(w->update) && IsVisibleTree(w)) Send(w, WM_PAINT, 0, 0);
  return TRUE;
}

// The region argument is ignored. For each target, the steps run in this order: invalidate, then
// validate, then update now.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  std::vector<HWND> targets;
  if (!hwnd) {
    for (Window* t : S().topLevels) targets.push_back(t->hwnd);
  } else {
    if (!WinOrError(hwnd)) return FALSE;
    targets.push_back(hwnd);
  }
  bool all = (flags & RDW_ALLCHILDREN) != 0;
  for (HWND h : targets) {
    Window* w = Win(h);
    if (!w) continue;
    if (flags & RDW_INVALIDATE) {
      bool erase = (flags & RDW_ERASE) != 0;
      if (all) {
        InvalidateTree(w, erase);
        if (rect) {
          // The target's own area is reset to just rect, while its visible descendants stay wholly
          // invalid.
          w->update = RECT{0, 0, 0, 0};
          InvalidateClient(w, rect, erase);
        }
      } else {
        InvalidateClient(w, rect, erase);
      }
    }
    if (flags & RDW_VALIDATE) Validate(w, rect);
    if (flags & RDW_UPDATENOW) UpdateTree(h, all);
  }
  return TRUE;
}

// The update area and the erase flag are taken and cleared before WM_ERASEBKGND is sent. fErase is
// TRUE only when an erase was pending and the handler returned zero. Otherwise it keeps the zeroed
// FALSE.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  Window* w = WinOrError(hwnd);
  if (!w || !ps) return nullptr;
  RECT area = w->update;
  bool erase = w->erase;
  w->update = RECT{0, 0, 0, 0};
  w->erase = false;
  w->paintGiven = false;
  HDC dc = NewWindowDC(hwnd, area);
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  ps->rcPaint = area;
  if (erase && !RectEmpty(area)) ps->fErase = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

// The window is not consulted; only the DC from ps is released.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseWindowDC(ps->hdc);
  return TRUE;
}
