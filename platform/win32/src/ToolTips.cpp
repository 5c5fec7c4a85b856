// Tool tips: tools (windows or rectangles of a window) with texts given or asked
// for, and the tip shown while the mouse rests on a tool.
#include <algorithm>
#include <cstring>

#include "Controls.h"
#include "win32/CommCtrl.h"

namespace win32::detail {

namespace {

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  std::string text;
  bool callback = false;
  LPARAM param = 0;
};

// Per-tip state. `current` indexes `tools`, so every erase at or before it must clear or shift it.
// `back` and `ink` at 0xFFFFFFFF mean "not set", and the system info colours stand in. `delays` is
// only stored and returned, by index 0 to 3.
struct TipState : ControlState {
  std::vector<Tool> tools;
  bool active = true;
  int maxWidth = -1;
  int current = -1;  // the tool whose tip is shown
  COLORREF back = 0xFFFFFFFF, ink = 0xFFFFFFFF;
  int delays[4] = {500, 500, 5000, 500};
};

// Every live tool tip window: added at WM_NCCREATE and removed at WM_NCDESTROY.
// ToolTipsCursorMoved and ToolTipsForget walk it.
std::vector<HWND>& AllTips() {
  static std::vector<HWND> tips;
  return tips;
}

TipState* StateOfTips(HWND hwnd) { return StateOf<TipState>(hwnd); }

// The window whose mouse messages matter for the tool: the id itself with TTF_IDISHWND, else the
// window the tool belongs to.
HWND Watched(const Tool& t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

// Tools are identified by the pair of window and id; the first match wins.
int FindTool(const TipState& s, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < s.tools.size(); ++i)
    if (s.tools[i].hwnd == hwnd && s.tools[i].id == id) return static_cast<int>(i);
  return -1;
}

// Keeps `tip` at most once in the window's list: it is always removed first and appended again
// only when `on`. So repeated watching never duplicates it, and ToolTipsObserve routes that
// window's mouse messages through this list.
void Watch(HWND tip, HWND window, bool on) {
  Window* w = Win(window);
  if (!w) return;
  auto& list = w->toolTips;
  list.erase(std::remove(list.begin(), list.end(), tip), list.end());
  if (on) list.push_back(tip);
}

// Unwatching one tool's window can unhook a window another subclassing tool of the same tip still
// needs, so every such tool is watched again afterwards.
void RewatchAll(HWND tip) {
  TipState* s = StateOfTips(tip);
  if (!s) return;
  for (const Tool& t : s->tools)
    if (t.flags & TTF_SUBCLASS) Watch(tip, Watched(t), true);
}

// A window tool covers the whole window; a rectangle tool needs both its window and the client
// point inside `rect`.
bool ToolContains(const Tool& t, HWND window, POINT client) {
  if (t.flags & TTF_IDISHWND) return reinterpret_cast<HWND>(t.id) == window;
  return t.hwnd == window && Contains(t.rect, client);
}

// lParam is written only when the caller's struct is larger than the first version. Text goes into
// the caller's buffer, cut to 80 characters, unless the caller passed no buffer or the callback
// marker.
void FillInfo(const Tool& t, TOOLINFOA* ti) {
  ti->uFlags = t.flags;
  ti->hwnd = t.hwnd;
  ti->uId = t.id;
  ti->rect = t.rect;
  ti->hinst = t.hinst;
  if (ti->cbSize > TTTOOLINFOA_V1_SIZE) ti->lParam = t.param;
  if (t.callback)
    ti->lpszText = LPSTR_TEXTCALLBACKA;
  else if (ti->lpszText && ti->lpszText != LPSTR_TEXTCALLBACKA)
    CopyOut(t.text, ti->lpszText, 80);
}

// The tool is copied and `current` cleared before anything is sent. The TTN_POP handler may add or
// delete tools, and a reentrant Track must then see no tip shown.
void Pop(HWND tip) {
  TipState* s = StateOfTips(tip);
  if (!s || s->current < 0) return;
  Tool t = s->tools[static_cast<size_t>(s->current)];
  s->current = -1;
  SetWindowPos(tip, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  NMHDR hdr{tip, t.id, TTN_POP};
  if (IsWindow(t.hwnd)) SendMessageA(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&hdr));
}

// For a callback tool the owner answers either in `szText` or with a string of its own. With
// TTF_DI_SETITEM the answer is kept as fixed text, so the owner is not asked again.
std::string TextFor(HWND tip, int index) {
  TipState* s = StateOfTips(tip);
  Tool& t = s->tools[static_cast<size_t>(index)];
  if (!t.callback) return t.text;
  NMTTDISPINFOA info{};
  info.hdr = NMHDR{tip, t.id, TTN_GETDISPINFOA};
  info.lpszText = info.szText;
  info.hinst = t.hinst;
  info.uFlags = static_cast<int>(t.flags);
  info.lParam = t.param;
  HWND to = t.hwnd;
  // The handler may destroy the tip or change its tools, so nothing from `s` or `t` is used after
  // this call.
  if (IsWindow(to)) SendMessageA(to, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&info));
  std::string text;
  if (info.lpszText && !IS_INTRESOURCE(info.lpszText) && info.lpszText != LPSTR_TEXTCALLBACKA)
    text = info.lpszText == info.szText ? std::string(info.szText, strnlen(info.szText, sizeof info.szText))
                                        : std::string(info.lpszText);
  // State and index are checked again because the notification may have destroyed the tip or
  // shrunk `tools`.
  if ((s = StateOfTips(tip)) != nullptr && (info.uFlags & TTF_DI_SETITEM) && index < static_cast<int>(s->tools.size())) {
    s->tools[static_cast<size_t>(index)].text = text;
    s->tools[static_cast<size_t>(index)].callback = false;
  }
  return text;
}

void Show(HWND tip, int index) {
  TipState* s = StateOfTips(tip);
  Window* w = Win(tip);
  if (!s || !w) return;
  Tool t = s->tools[static_cast<size_t>(index)];
  // Without TTS_ALWAYSTIP the tip shows only while the tool's top-level window is the active one.
  if (!(w->style & TTS_ALWAYSTIP)) {
    Window* tool = Win(Watched(t));
    if (!tool || TopLevelOf(tool)->hwnd != GetActiveWindow()) return;
  }
  std::string text = TextFor(tip, index);
  // An empty text shows nothing, and `current` stays -1.
  if (!(s = StateOfTips(tip)) || text.empty()) return;
  s->current = index;
  w->text = text;
  int width = TextWidth(text) + 8;
  int lines = 1;
  // A text wider than the maximum wraps onto more lines, rounded up. For example, width 250 with
  // maxWidth 100 gives lines = (250 + 99) / 100 = 3 and width 100, so the height is 3 *
  // kCharHeight + 4.
  if (s->maxWidth > 0 && width > s->maxWidth) {
    lines = (width + s->maxWidth - 1) / s->maxWidth;
    width = s->maxWidth;
  }
  POINT at;
  GetCursorPos(&at);
  // The tip sits 20 pixels below the cursor and is shown without activation.
  SetWindowPos(tip, HWND_TOPMOST, at.x, at.y + 20, width, lines * kCharHeight + 4,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  NMHDR hdr{tip, t.id, TTN_SHOW};
  if (IsWindow(t.hwnd)) SendMessageA(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&hdr));
}

// A mouse message reached window (client point pt) under this tool tip's eye.
void Track(HWND tip, HWND window, UINT msg, POINT pt) {
  TipState* s = StateOfTips(tip);
  if (!s) return;
  // Any mouse message other than a move, such as a button press, hides the tip.
  if (msg != WM_MOUSEMOVE) {
    Pop(tip);
    return;
  }
  int found = -1;
  // Where tools overlap, the last one added wins.
  for (size_t i = 0; i < s->tools.size(); ++i)
    if (ToolContains(s->tools[i], window, pt)) found = static_cast<int>(i);
  // Staying on the shown tool changes nothing, so the tip does not flicker on every move.
  if (found == s->current) return;
  Pop(tip);
  // An inactive tip still hides on leaving a tool but never shows.
  if (found >= 0 && (s = StateOfTips(tip)) != nullptr && s->active) Show(tip, found);
}

void PaintTip(HWND hwnd, const TipState& s, const std::string& text) {
  PaintWith(hwnd, [&](HDC dc, const RECT& rc) {
    HBRUSH back = CreateSolidBrush(s.back != 0xFFFFFFFF ? s.back : GetSysColor(COLOR_INFOBK));
    FillRect(dc, &rc, back);
    DeleteObject(back);
    FrameRect(dc, &rc, GetSysColorBrush(COLOR_INFOTEXT));
    RECT r = rc;
    InflateRect(&r, -2, -2);
    SetTextColor(dc, s.ink != 0xFFFFFFFF ? s.ink : GetSysColor(COLOR_INFOTEXT));
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text.c_str(), -1, &r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  });
}

// State is created at WM_NCCREATE; messages before it, or without state, go to DefWindowProcA.
// `validInfo` demands at least a first-version TOOLINFOA.
LRESULT CALLBACK ToolTipsProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  if (msg == WM_NCCREATE) {
    w->control = std::make_unique<TipState>();
    AllTips().push_back(hwnd);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  TipState* sp = StateOfTips(hwnd);
  if (!sp) return DefWindowProcA(hwnd, msg, wParam, lParam);
  TipState& s = *sp;
  auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
  auto validInfo = [ti] { return ti && ti->cbSize >= TTTOOLINFOA_V1_SIZE; };
  switch (msg) {
    case TTM_ADDTOOLA: {
      if (!validInfo()) return FALSE;
      Tool t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      t.hinst = ti->hinst;
      t.callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
      if (ti->lpszText && !t.callback && !IS_INTRESOURCE(ti->lpszText)) t.text = ti->lpszText;
      if (ti->cbSize > TTTOOLINFOA_V1_SIZE) t.param = ti->lParam;
      s.tools.push_back(t);
      if (t.flags & TTF_SUBCLASS) Watch(hwnd, Watched(t), true);
      return TRUE;
    }
    case TTM_DELTOOLA: {
      if (!validInfo()) return 0;
      int i = FindTool(s, ti->hwnd, ti->uId);
      if (i < 0) return 0;
      // Pop reads `tools[current]`, so it must run before the erase. Because it notifies, the
      // state is looked up again afterwards.
      if (s.current == i) Pop(hwnd);
      TipState* again = StateOfTips(hwnd);
      if (!again) return 0;
      Tool gone = again->tools[static_cast<size_t>(i)];
      again->tools.erase(again->tools.begin() + i);
      // Items after the erased one move down by one, so a shown tool past it keeps its index
      // right.
      if (again->current > i) --again->current;
      Watch(hwnd, Watched(gone), false);
      RewatchAll(hwnd);
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(s.tools.size());
    case TTM_ENUMTOOLSA:
      if (!validInfo() || wParam >= s.tools.size()) return FALSE;
      FillInfo(s.tools[wParam], ti);
      return TRUE;
    case TTM_GETTOOLINFOA:
    case TTM_GETCURRENTTOOLA: {
      // Without a struct, the answer is only whether a tip is currently shown.
      if (msg == TTM_GETCURRENTTOOLA && !ti) return s.current >= 0;
      if (!validInfo()) return FALSE;
      int i = msg == TTM_GETCURRENTTOOLA ? s.current : FindTool(s, ti->hwnd, ti->uId);
      if (i < 0) return FALSE;
      FillInfo(s.tools[static_cast<size_t>(i)], ti);
      return TRUE;
    }
    case TTM_SETTOOLINFOA:
    case TTM_UPDATETIPTEXTA:
    case TTM_NEWTOOLRECTA: {
      if (!validInfo()) return 0;
      int i = FindTool(s, ti->hwnd, ti->uId);
      if (i < 0) return 0;
      Tool& t = s.tools[static_cast<size_t>(i)];
      if (msg == TTM_SETTOOLINFOA) {
        t.flags = ti->uFlags;
        t.rect = ti->rect;
        t.hinst = ti->hinst;
        if (ti->cbSize > TTTOOLINFOA_V1_SIZE) t.param = ti->lParam;
      }
      if (msg == TTM_NEWTOOLRECTA) t.rect = ti->rect;
      if (msg != TTM_NEWTOOLRECTA) {
        t.callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
        t.text = (ti->lpszText && !t.callback && !IS_INTRESOURCE(ti->lpszText)) ? ti->lpszText : "";
        // A tool switched to callback keeps the shown text until it is next shown.
        if (s.current == i) w->text = t.callback ? w->text : t.text;
      }
      // TTF_SUBCLASS may have just been set, so the watched windows are refreshed.
      RewatchAll(hwnd);
      return 0;
    }
    case TTM_GETTEXTA: {
      if (!validInfo() || !ti->lpszText) return 0;
      int i = FindTool(s, ti->hwnd, ti->uId);
      if (i < 0) {
        ti->lpszText[0] = 0;
        return 0;
      }
      std::string text = s.tools[static_cast<size_t>(i)].callback ? TextFor(hwnd, i) : s.tools[static_cast<size_t>(i)].text;
      // A zero wParam means an 80-character buffer. The full text length is returned even when the
      // copy was cut.
      CopyOut(text, ti->lpszText, wParam ? static_cast<int>(wParam) : 80);
      return static_cast<LRESULT>(text.size());
    }
    case TTM_HITTESTA: {
      auto* hit = reinterpret_cast<TTHITTESTINFOA*>(lParam);
      if (!hit) return FALSE;
      for (const Tool& t : s.tools)
        if (ToolContains(t, hit->hwnd, hit->pt)) {
          hit->ti.cbSize = sizeof(TOOLINFOA);
          FillInfo(t, &hit->ti);
          return TRUE;
        }
      return FALSE;
    }
    case TTM_WINDOWFROMPOINT:
      return lParam ? reinterpret_cast<LRESULT>(WindowFromPoint(*reinterpret_cast<const POINT*>(lParam))) : 0;
    case TTM_RELAYEVENT: {
      auto* m = reinterpret_cast<const MSG*>(lParam);
      // Only mouse messages are tracked. The point is taken from the message's lParam as client
      // coordinates of `m->hwnd`.
      if (m && m->message >= WM_MOUSEFIRST && m->message <= WM_MOUSELAST)
        Track(hwnd, m->hwnd, m->message, POINT{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)});
      return 0;
    }
    case TTM_ACTIVATE:
      // Deactivating hides any shown tip at once.
      s.active = wParam != 0;
      if (!s.active) Pop(hwnd);
      return 0;
    case TTM_POP:
      Pop(hwnd);
      return 0;
    case TTM_UPDATE:
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      int old = s.maxWidth;
      s.maxWidth = static_cast<int>(lParam);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return s.maxWidth;
    case TTM_SETDELAYTIME:
      // The low word is read as a signed short, so -1 stays -1 rather than becoming 65535.
      if (wParam <= 3) s.delays[wParam] = static_cast<int>(static_cast<SHORT>(LOWORD(lParam)));
      return 0;
    case TTM_GETDELAYTIME:
      return wParam <= 3 ? s.delays[wParam] : 0;
    case TTM_SETTIPBKCOLOR:
      s.back = static_cast<COLORREF>(wParam);
      return 0;
    case TTM_SETTIPTEXTCOLOR:
      s.ink = static_cast<COLORREF>(wParam);
      return 0;
    case TTM_GETTIPBKCOLOR:
      return s.back != 0xFFFFFFFF ? s.back : GetSysColor(COLOR_INFOBK);
    case TTM_GETTIPTEXTCOLOR:
      return s.ink != 0xFFFFFFFF ? s.ink : GetSysColor(COLOR_INFOTEXT);
    // Each watched window is unhooked so that its list keeps no dead tip handle.
    case WM_NCDESTROY: {
      auto& tips = AllTips();
      tips.erase(std::remove(tips.begin(), tips.end(), hwnd), tips.end());
      for (const Tool& t : s.tools) Watch(hwnd, Watched(t), false);
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_PAINT:
      PaintTip(hwnd, s, w->text);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEACTIVATE:
      return 3;  // MA_NOACTIVATE
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterToolTipsClass() {
  AddSystemClass("tooltips_class32", ToolTipsProc, CS_DBLCLKS | CS_SAVEBITS, 0, nullptr, nullptr);
}

// The list is copied because Track notifies, and a handler may change `w->toolTips`. Both windows
// are checked alive on each round.
void ToolTipsObserve(Window* w, UINT msg, WPARAM, LPARAM lParam) {
  HWND window = w->hwnd;
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  for (HWND tip : std::vector<HWND>(w->toolTips))
    if (IsWindow(tip) && IsWindow(window)) Track(tip, window, msg, pt);
}

// Hides any shown tip whose tool no longer holds the cursor. A window tool is tested against the
// window's rect with the screen point; a rectangle tool is tested with the point converted to
// client coordinates.
void ToolTipsCursorMoved() {
  POINT cursor;
  GetCursorPos(&cursor);
  // Pop notifies owners, so the walk runs over a copy of the tip list.
  for (HWND tip : std::vector<HWND>(AllTips())) {
    TipState* s = StateOfTips(tip);
    if (!s || s->current < 0) continue;
    const Tool& t = s->tools[static_cast<size_t>(s->current)];
    HWND window = Watched(t);
    Window* w = Win(window);
    bool inside = false;
    if (w) {
      if (t.flags & TTF_IDISHWND) {
        inside = Contains(w->rect, cursor);
      } else {
        POINT p = cursor;
        ScreenToClient(window, &p);
        inside = Contains(t.rect, p);
      }
    }
    if (!inside) Pop(tip);
  }
}

// When a window goes, every other tip drops the tools that belong to it or watch it. The walk runs
// backwards so an erase skips nothing, and `current` is cleared or shifted without sending
// TTN_POP.
void ToolTipsForget(HWND hwnd) {
  for (HWND tip : AllTips()) {
    if (tip == hwnd) continue;
    TipState* s = StateOfTips(tip);
    if (!s) continue;
    for (size_t i = s->tools.size(); i-- > 0;) {
      const Tool& t = s->tools[i];
      if (t.hwnd == hwnd || Watched(t) == hwnd) {
        if (s->current == static_cast<int>(i)) s->current = -1;
        else if (s->current > static_cast<int>(i)) --s->current;
        s->tools.erase(s->tools.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

}  // namespace win32::detail
