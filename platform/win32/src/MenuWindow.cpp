// Popup menus as windows: one "#32768" window a level, items of a fixed height, the
// item under the mouse (or chosen with the arrow keys) highlighted, submenus opened
// beside their item.
#include "MenuWindow.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "Controls.h"
#include "win32/Windows.h"

namespace win32::detail {

namespace {

constexpr int kItemHeight = kMenuBar;  // a popup item: one line of text with the bar's margins
constexpr int kSeparatorHeight = 8;
constexpr int kMargin = 20;  // beside the text: check mark on the left, arrow on the right

struct Level {
  HWND hwnd = nullptr;
  HMENU menu = nullptr;
  int hot = -1;
};

struct Track {
  HWND owner = nullptr;
  bool notify = false;
  ModalFrame* frame = nullptr;
  UINT* chosen = nullptr;
  BarExit* barExit = nullptr;  // a popup of a menu bar: how the keys left it
  std::vector<Level> levels;
  Track* outer = nullptr;  // a menu tracked while this one is up
};

Track* gTrack = nullptr;

struct ItemInfo {
  std::string label, accelerator;
  std::string marked;  // the label with its '&' marks, drawn with the marked letter underlined
  char mnemonic = 0;  // the letter after a single '&', lower case; 0 for none
  UINT state = 0;
  HMENU popup = nullptr;
  UINT id = 0;
  bool Separator() const { return (state & MF_SEPARATOR) != 0; }
  bool Grey() const { return (state & (MF_GRAYED | MF_DISABLED)) != 0; }
};

// The whole text of a menu's item, '&' marks and accelerator and all.
std::string ItemText(HMENU menu, int i) {
  const int length = GetMenuStringA(menu, static_cast<UINT>(i), nullptr, 0, MF_BYPOSITION);
  std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  text.resize(static_cast<size_t>(
      std::max(GetMenuStringA(menu, static_cast<UINT>(i), text.data(), static_cast<int>(text.size()), MF_BYPOSITION), 0)));
  return text;
}

ItemInfo InfoOf(HMENU menu, int i) {
  ItemInfo info;
  info.state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
  info.popup = GetSubMenu(menu, i);
  // A submenu's state holds its item count above the low byte, where the count
  // would read as flags (eight items as MF_SEPARATOR): only the low byte is flags.
  if (info.popup) info.state &= 0xFF;
  info.id = info.popup ? 0 : GetMenuItemID(menu, i);
  std::string all = ItemText(menu, i);
  size_t tab = all.find('\t');
  if (tab != std::string::npos) {
    info.accelerator = all.substr(tab + 1);
    all.resize(tab);
  }
  info.mnemonic = MnemonicOf(all);
  info.label = ShownLabel(all);
  info.marked = std::move(all);
  return info;
}

// Item rectangles in the level's client coordinates.
std::vector<RECT> ItemRects(HMENU menu, int width) {
  std::vector<RECT> rects;
  int y = 0, count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    int h = InfoOf(menu, i).Separator() ? kSeparatorHeight : kItemHeight;
    rects.push_back(RECT{0, y, width, y + h});
    y += h;
  }
  return rects;
}

SIZE ClientSizeOf(HMENU menu) {
  int count = GetMenuItemCount(menu), labels = 0, accelerators = 0, height = 0;
  for (int i = 0; i < count; ++i) {
    ItemInfo info = InfoOf(menu, i);
    labels = std::max(labels, TextWidth(info.label));
    accelerators = std::max(accelerators, TextWidth(info.accelerator));
    height += info.Separator() ? kSeparatorHeight : kItemHeight;
  }
  int width = kMargin + labels + (accelerators ? 2 * kCharWidth + accelerators : 0) + kMargin;
  return SIZE{std::max(width, 8 * kCharWidth), std::max(height, kItemHeight)};
}

int LevelOf(Track& t, HWND hwnd) {
  for (size_t i = 0; i < t.levels.size(); ++i)
    if (t.levels[i].hwnd == hwnd) return static_cast<int>(i);
  return -1;
}

void CloseFrom(Track& t, size_t level) {
  while (t.levels.size() > level) {
    HWND h = t.levels.back().hwnd;
    t.levels.pop_back();
    if (IsWindow(h)) DestroyWindow(h);
  }
}

void OpenLevel(Track& t, HMENU menu, int x, int y) {
  SIZE client = ClientSizeOf(menu);
  int width = client.cx + 2 * kBorder, height = client.cy + 2 * kBorder;
  x = std::clamp(x, 0, std::max(0, ScreenWidth() - width));
  y = std::clamp(y, 0, std::max(0, ScreenHeight() - height));
  HWND h = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "#32768", "", WS_POPUP | WS_BORDER, x, y, width, height,
                           t.owner, nullptr, nullptr, nullptr);
  if (!h) return;
  t.levels.push_back(Level{h, menu, -1});
  ShowWindow(h, SW_SHOWNOACTIVATE);
  if (t.levels.size() == 1) SetCapture(h);
}

void Finish(Track& t, UINT command) {
  *t.chosen = command;
  t.frame->ended = true;
}

// Makes item the highlighted one of level, opening its submenu (and closing deeper
// levels) as the mouse or the keys ask.
void SetHot(Track& t, size_t level, int item, bool openSubmenu) {
  Level& l = t.levels[level];
  if (l.hot != item) {
    l.hot = item;
    InvalidateRect(l.hwnd, nullptr, TRUE);
    CloseFrom(t, level + 1);
  }
  if (item < 0 || !openSubmenu || t.levels.size() > level + 1) return;
  ItemInfo info = InfoOf(l.menu, item);
  if (!info.popup || info.Grey()) return;
  if (t.notify && IsWindow(t.owner))
    SendMessageA(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(info.popup), MAKELPARAM(item, FALSE));
  RECT r;
  GetWindowRect(t.levels[level].hwnd, &r);
  RECT client;
  GetClientRect(t.levels[level].hwnd, &client);
  std::vector<RECT> rects = ItemRects(l.menu, client.right);
  OpenLevel(t, info.popup, r.right - 2, r.top + rects[static_cast<size_t>(item)].top);
}

void Activate(Track& t, size_t level, int item) {
  if (item < 0) return;
  ItemInfo info = InfoOf(t.levels[level].menu, item);
  if (info.Separator() || info.Grey()) return;
  if (info.popup) SetHot(t, level, item, true);
  else Finish(t, info.id);
}

// The level and item under a screen point; level -1 outside every level.
std::pair<int, int> HitTest(Track& t, POINT screen) {
  for (int level = static_cast<int>(t.levels.size()) - 1; level >= 0; --level) {
    HWND h = t.levels[static_cast<size_t>(level)].hwnd;
    RECT r;
    GetWindowRect(h, &r);
    if (!Contains(r, screen)) continue;
    POINT local = screen;
    ScreenToClient(h, &local);
    RECT client;
    GetClientRect(h, &client);
    std::vector<RECT> rects = ItemRects(t.levels[static_cast<size_t>(level)].menu, client.right);
    for (size_t i = 0; i < rects.size(); ++i)
      if (Contains(rects[i], local)) return {level, static_cast<int>(i)};
    return {level, -1};
  }
  return {-1, -1};
}

// The items of menu that a letter or digit marks, in menu order, of the enabled
// ones only when `enabledOnly`.
std::vector<int> ItemsOfMnemonic(HMENU menu, WPARAM key, bool enabledOnly = false) {
  std::vector<int> items;
  if (key > 0x7F || !std::isalnum(static_cast<int>(key))) return items;
  const char ch = static_cast<char>(std::tolower(static_cast<int>(key)));
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    const ItemInfo info = InfoOf(menu, i);
    if (info.mnemonic == ch && !(enabledOnly && info.Grey())) items.push_back(i);
  }
  return items;
}

// Of the items a letter marks, the one it lights now: the first after the lit one
// (round to the first); -1 when it marks none.
int NextMarked(const std::vector<int>& marked, int hot) {
  if (marked.empty()) return -1;
  auto next = std::upper_bound(marked.begin(), marked.end(), hot);
  return next == marked.end() ? marked.front() : *next;
}

int Step(HMENU menu, int from, int direction) {
  int count = GetMenuItemCount(menu);
  for (int k = 1; k <= count; ++k) {
    int i = ((from < 0 && direction < 0 ? 0 : from) + direction * k + count * 2) % count;
    if (!InfoOf(menu, i).Separator()) return i;
  }
  return -1;
}

void Paint(HWND hwnd, Track* t) {
  PaintWith(hwnd, [&](HDC dc, const RECT& client) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    int level = t ? LevelOf(*t, hwnd) : -1;
    if (level < 0) return;
    const Level& l = t->levels[static_cast<size_t>(level)];
    std::vector<RECT> rects = ItemRects(l.menu, client.right);
    for (size_t i = 0; i < rects.size(); ++i) {
      ItemInfo info = InfoOf(l.menu, static_cast<int>(i));
      RECT r = rects[i];
      if (info.Separator()) {
        RECT line{r.left + 2, r.top + 3, r.right - 2, r.top + 4};
        FillRect(dc, &line, GetSysColorBrush(COLOR_3DSHADOW));
        line = RECT{r.left + 2, r.top + 4, r.right - 2, r.top + 5};
        FillRect(dc, &line, GetSysColorBrush(COLOR_3DHIGHLIGHT));
        continue;
      }
      bool hot = static_cast<int>(i) == l.hot;
      if (hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      COLORREF ink = GetSysColor(info.Grey() ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
      RECT text{r.left + kMargin, r.top, r.right - kMargin, r.bottom};
      DrawLabel(dc, text, info.marked, DT_LEFT | DT_VCENTER, ink);
      if (!info.accelerator.empty()) DrawLabel(dc, text, info.accelerator, DT_RIGHT | DT_VCENTER | DT_NOPREFIX, ink);
      HBRUSH mark = CreateSolidBrush(ink);
      int cy = (r.top + r.bottom) / 2;
      if (info.state & MF_CHECKED) {
        // A check mark: a short stroke down, a long one up.
        for (int k = 0; k < 7; ++k) {
          int x = r.left + 5 + k, y = k < 3 ? cy - 1 + k : cy + 1 - (k - 2);
          RECT p{x, y, x + 1, y + 2};
          FillRect(dc, &p, mark);
        }
      }
      if (info.popup) {
        for (int k = 0; k < 4; ++k) {
          RECT p{r.right - 10 + k, cy - 3 + k, r.right - 9 + k, cy + 4 - k};
          FillRect(dc, &p, mark);
        }
      }
      DeleteObject(mark);
    }
  });
}

LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Track* t = gTrack;
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd, t);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      if (!t || t->levels.empty()) return 0;
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &p);
      auto [level, item] = HitTest(*t, p);
      if (level < 0) {
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) Finish(*t, 0);
        return 0;
      }
      size_t l = static_cast<size_t>(level);
      if (msg == WM_MOUSEMOVE) SetHot(*t, l, item, true);
      else if (msg == WM_LBUTTONUP || msg == WM_RBUTTONUP) Activate(*t, l, item);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      if (!t || t->levels.empty()) return 0;
      // The repeats of a key still held from opening the menu (Shift+F10) do not
      // close it.
      if ((wParam == VK_F10 || wParam == VK_MENU) && (lParam & (static_cast<LPARAM>(1) << 30))) return 0;
      size_t l = t->levels.size() - 1;
      Level& level = t->levels[l];
      // Leaving a popup of a menu bar sideways or back to its bar item.
      auto leave = [t](BarExit how) {
        if (t->barExit) *t->barExit = how;
        Finish(*t, 0);
      };
      switch (wParam) {
        case VK_UP:
        case VK_DOWN: SetHot(*t, l, Step(level.menu, level.hot, wParam == VK_DOWN ? 1 : -1), false); break;
        case VK_RIGHT:
          if (level.hot >= 0 && InfoOf(level.menu, level.hot).popup) {
            SetHot(*t, l, level.hot, true);
            if (t->levels.size() > l + 1) SetHot(*t, l + 1, Step(t->levels[l + 1].menu, -1, 1), false);
          } else if (t->barExit) {
            leave(BarExit::Next);
          }
          break;
        case VK_LEFT:
          if (l > 0) CloseFrom(*t, l);
          else if (t->barExit) leave(BarExit::Previous);
          break;
        case VK_RETURN: Activate(*t, l, level.hot); break;
        case VK_ESCAPE:
          if (l > 0) CloseFrom(*t, l);
          else leave(BarExit::Back);
          break;
        case VK_MENU:
        case VK_F10: leave(BarExit::Closed); break;
        default: {
          // A letter chooses the item it marks; a submenu opens with its first item
          // lit. A grey item that marks it too does not hide the one that acts.
          // Where several items that act mark it, the letter only lights the next
          // of them, each time it is struck, and Enter runs the lit one.
          const std::vector<int> marked = ItemsOfMnemonic(level.menu, wParam, true);
          if (marked.size() > 1) {
            SetHot(*t, l, NextMarked(marked, level.hot), false);
            break;
          }
          if (marked.empty()) break;
          const int item = marked.front();
          ItemInfo info = InfoOf(level.menu, item);
          SetHot(*t, l, item, false);
          Activate(*t, l, item);
          if (info.popup && t->levels.size() > l + 1) SetHot(*t, l + 1, Step(t->levels[l + 1].menu, -1, 1), false);
          break;
        }
      }
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

void RegisterMenuClass() {
  if (!FindClass("#32768")) AddSystemClass("#32768", MenuWindowProc, CS_SAVEBITS, 0, nullptr, nullptr);
}

// A menu bar worked by the keys: its window, the item highlighted, and while no
// popup is open, the hidden window that takes the keys and the mouse.
struct BarTrack {
  HWND top = nullptr;
  int item = -1;
  HWND keys = nullptr;
  ModalFrame* frame = nullptr;  // the wait while only the bar item is highlighted
  // How that wait ended: left, the item asked for (Enter, a letter, a click), or
  // moved to by the arrows while the popups were open (a command on the bar passed).
  enum class Ask { Leave, Open, Moved } ask = Ask::Leave;
  bool openOnMove = false;  // the arrows open the item they reach
};

BarTrack* gBar = nullptr;

const char kBarKeysClass[] = "TrvMenuBarKeys";

LRESULT CALLBACK BarKeysProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  BarTrack* b = gBar;
  Window* top = b ? Win(b->top) : nullptr;
  if (!b || !b->frame || !top || !top->HasMenuBar()) return DefWindowProcA(hwnd, msg, wParam, lParam);
  const int count = GetMenuItemCount(top->menu);
  auto end = [b](BarTrack::Ask ask) {
    b->ask = ask;
    b->frame->ended = true;
  };
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if ((wParam == VK_F10 || wParam == VK_MENU) && (lParam & (static_cast<LPARAM>(1) << 30))) return 0;
      switch (wParam) {
        case VK_LEFT:
        case VK_RIGHT:
          b->item = (b->item + count + (wParam == VK_RIGHT ? 1 : -1)) % count;
          if (b->openOnMove) end(BarTrack::Ask::Moved);
          break;
        case VK_UP:
        case VK_DOWN:
        case VK_RETURN: end(BarTrack::Ask::Open); break;
        case VK_ESCAPE:
        case VK_MENU:
        case VK_F10: end(BarTrack::Ask::Leave); break;
        default: {
          // A letter of one bar item opens it; one that several mark goes on to the
          // next of them, lit and still closed.
          const std::vector<int> marked = ItemsOfMnemonic(top->menu, wParam);
          if (marked.empty()) break;
          b->item = NextMarked(marked, b->item);
          if (marked.size() == 1) end(BarTrack::Ask::Open);
          break;
        }
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // The hidden window lies at the screen's origin: its points are the screen's.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &p);
      std::vector<RECT> items = MenuBarItemRects(top);
      for (size_t i = 0; i < items.size(); ++i)
        if (Contains(items[i], p)) {
          b->item = static_cast<int>(i);
          end(BarTrack::Ask::Open);
          return 0;
        }
      end(BarTrack::Ask::Leave);
      return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

// Waits with the bar item highlighted; says how the person went on.
BarTrack::Ask WaitOnBarItem(BarTrack& bar) {
  if (!FindClass(kBarKeysClass)) AddSystemClass(kBarKeysClass, BarKeysProc, 0, 0, nullptr, nullptr);
  ModalFrame frame(ModalKind::Menu, nullptr, "menu bar");
  frame.answer = [&frame](const UserAction& action) {
    if (action.kind != UserAction::Kind::Cancel) return false;
    frame.ended = true;
    return true;
  };
  bar.frame = &frame;
  bar.ask = BarTrack::Ask::Leave;
  bar.keys = CreateWindowExA(WS_EX_TOOLWINDOW, kBarKeysClass, "", WS_POPUP, 0, 0, 0, 0, bar.top, nullptr, nullptr,
                             nullptr);
  if (bar.keys) SetCapture(bar.keys);
  RunModalLoop(frame);
  HWND keys = bar.keys;
  bar.keys = nullptr;
  bar.frame = nullptr;
  if (keys && GetCapture() == keys) ReleaseCapture();
  if (keys && IsWindow(keys)) DestroyWindow(keys);
  return frame.quit ? BarTrack::Ask::Leave : bar.ask;
}

}  // namespace

MenuTracker::MenuTracker(HMENU menu, HWND owner, int x, int y, bool notify, ModalFrame& frame, UINT* chosen,
                         BarExit* barExit, bool firstHot) {
  RegisterMenuClass();
  auto* t = new Track;
  t->owner = owner;
  t->notify = notify;
  t->frame = &frame;
  t->chosen = chosen;
  t->barExit = barExit;
  t->outer = gTrack;
  gTrack = t;
  OpenLevel(*t, menu, x, y);
  if (firstHot && !t->levels.empty()) SetHot(*t, 0, Step(menu, -1, 1), false);
}

MenuTracker::~MenuTracker() {
  Track* t = gTrack;
  if (!t) return;
  gTrack = t->outer;
  if (!t->levels.empty() && GetCapture() == t->levels.front().hwnd) ReleaseCapture();
  CloseFrom(*t, 0);
  delete t;
}

HWND MenuKeyWindow() {
  if (gTrack && !gTrack->levels.empty()) return gTrack->levels.back().hwnd;
  return gBar && gBar->keys ? gBar->keys : nullptr;
}

std::vector<int> MenuItemsOfMnemonic(HMENU menu, char ch) {
  return ItemsOfMnemonic(menu, static_cast<unsigned char>(ch));
}

int HotMenuBarItem(const Window* w) { return gBar && w && gBar->top == w->hwnd ? gBar->item : -1; }

void TrackMenuBar(HWND top, int item, bool open, bool byKeys) {
  Window* t = Win(top);
  if (gBar || !t || !t->HasMenuBar()) return;
  HMENU bar = t->menu;
  const int count = GetMenuItemCount(bar);
  if (item < 0 || item >= count) return;
  BarTrack state;
  state.top = top;
  state.item = item;
  gBar = &state;
  struct Leave {
    ~Leave() { gBar = nullptr; }
  } leave;
  SendMessageA(top, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  UINT chosen = 0;
  bool asked = open;  // the item was asked for (Enter, a letter, a click), not reached by the arrows
  for (;;) {
    t = Win(top);
    if (!t || t->menu != bar) break;
    if (!open) {
      const BarTrack::Ask ask = WaitOnBarItem(state);
      if (ask == BarTrack::Ask::Leave) break;
      open = byKeys = true;
      asked = ask == BarTrack::Ask::Open;
      continue;
    }
    ItemInfo info = InfoOf(bar, state.item);
    if (!info.popup || info.Grey()) {
      // A command on the bar itself runs when asked for; the arrows pass over it, or
      // over a greyed item, leaving it highlighted, and open the next item they reach.
      if (asked && !info.popup && !info.Grey()) chosen = info.id;
      if (asked) break;
      open = false;
      state.openOnMove = true;
      continue;
    }
    state.openOnMove = false;
    std::vector<RECT> rects = MenuBarItemRects(t);
    const RECT& r = rects[static_cast<size_t>(state.item)];
    BarExit exit = BarExit::Closed;
    chosen = TrackMenu(info.popup, TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, top,
                       static_cast<UINT>(state.item), &exit, byKeys);
    if (chosen || exit == BarExit::Closed) break;
    asked = false;
    byKeys = true;
    if (exit == BarExit::Back) open = state.openOnMove = false;
    else state.item = (state.item + count + (exit == BarExit::Next ? 1 : -1)) % count;
  }
  gBar = nullptr;
  if (chosen && IsWindow(top)) PostMessageA(top, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

std::string MenuTitle(HMENU menu, int position, size_t* marked) {
  std::string text = ItemText(menu, position);
  return ShownLabel(text.substr(0, text.find('\t')), marked);
}

std::vector<RECT> MenuBarItemRects(const Window* w) {
  std::vector<RECT> rects;
  // A bar destroyed while still set keeps its one row and sets no error.
  if (!w->HasMenuBar() || !IsMenu(w->menu)) return rects;
  // The bar lies under the frame and caption, above the client edges, as wide as
  // the window inside its frame. An item that would pass the bar's right end
  // starts a row of its own below, unless it is the first of its row already.
  RECT in = NonClientInsets(w->style, w->exStyle, 0, false);
  int edges = ((w->exStyle & WS_EX_CLIENTEDGE) ? kClientEdge : 0) + ((w->exStyle & WS_EX_STATICEDGE) ? 1 : 0);
  int top = w->rect.top + in.top - edges;
  const int start = w->rect.left + in.left - edges + 2, end = w->rect.right - in.right + edges;
  int x = start;
  int count = GetMenuItemCount(w->menu);
  for (int i = 0; i < count; ++i) {
    // The title, with a character's width either side.
    int width = TextWidth(MenuTitle(w->menu, i)) + 2 * kCharWidth;
    if (x > start && x + width > end) {
      x = start;
      top += kMenuBar;
    }
    rects.push_back(RECT{x, top, x + width, top + kMenuBar});
    x += width;
  }
  return rects;
}

int MenuBarHeight(const Window* w) {
  if (!w->HasMenuBar()) return 0;
  std::vector<RECT> rects = MenuBarItemRects(w);
  return rects.empty() ? kMenuBar : rects.back().bottom - rects.front().top;
}

}  // namespace win32::detail
