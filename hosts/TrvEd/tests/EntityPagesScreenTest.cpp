// The entity window on a screen: its Processes page's list of 64 channels shows 13
// at a time, and a person reaches the others with the wheel and the scroll bar and
// picks channel 63 with a click; the box its Change button opens stays in front
// while the person clicks the studio's other windows. All sent with XTest to a
// private Xvfb.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/WinResources.h"
#include "Editor/EdEntityWindowBase.h"
#include "Editor/EdResources.h"
#include "Editor/MeshGenerators.h"
#include "Ent/EntScript.h"
#include "Ent/OrbScripts.h"
#include "Orb/AttrTable.h"
#include "Orb/EntEntity.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "StudioScreen.h"
#include "win32/Display.h"

// Xlib after the test framework, whose names its macros would hit.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "XPerson.h"

using namespace TRV;

namespace {

class EntityPagesScreenTest : public trvedtest::StudioScreenTest {
 protected:
  // What the X server has sent so far becomes input, then one editor pass.
  void Pass() {
    XSync(x, False);
    win32::PumpDisplay(100);
    ED_Tick();
    win32::FlushDisplay();
  }
  void Click(POINT at, unsigned button = 1) {
    XTestFakeMotionEvent(x, -1, at.x, at.y, 0);
    XTestFakeButtonEvent(x, button, True, 0);
    XTestFakeButtonEvent(x, button, False, 0);
    Pass();
  }
  static POINT CentreOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  static HWND FindControl(HWND parent, int id) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (GetDlgCtrlID(child) == id) return child;
      if (HWND inner = FindControl(child, id)) return inner;
    }
    return nullptr;
  }
  // Opens a workspace "Scene" holding the file Shapes.orb, returned empty.
  ROrbFile* OpenSceneWithShapes() {
    Init();
    const std::string scene = MakeWorkspace("scene", "Scene");
    EXPECT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
    auto* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(ED_GetWorkspace());
    file->OrbItemSetName(COrbRefString("Shapes.orb"));
    return file;
  }
  std::string Text(HWND hwnd) {
    char text[128] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
  }
};

}  // namespace

TEST_F(EntityPagesScreenTest, EveryProcessChannelCanBeScrolledToAndClicked) {
  Init();
  const std::string scene = MakeWorkspace("scene", "Scene");
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  ASSERT_NE(ED_GetEntityWindow(), nullptr);
  HWND entity = ED_GetEntityWindow()->WindowGetHandle();
  SetActiveWindow(entity);
  for (int i = 0; i < 3; ++i) Pass();
  HWND list = FindControl(entity, IDC_ED_ENTITY_SCRIPTS_LIST);
  HWND channel = FindControl(entity, IDC_ED_ENTITY_CHANNEL_TEXT);
  ASSERT_TRUE(list && channel);
  ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 64);

  // The channels pass the view: a vertical bar, whose page is the rows in view.
  ASSERT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
  const int page = int(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
  EXPECT_EQ(page, 13);
  SCROLLINFO si{sizeof si, SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 63);
  EXPECT_EQ(int(si.nPage), page);
  RECT client{};
  GetClientRect(list, &client);
  POINT origin{0, 0};
  ClientToScreen(list, &origin);
  const int barX = origin.x + client.right + 8;
  const int trackTop = origin.y + 16, trackBottom = origin.y + client.bottom - 16;

  Click(POINT{origin.x + 40, origin.y + 60}, 5);  // the wheel, a notch down
  EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 3);

  // The thumb, dragged from wherever it stands to the end of the track.
  RECT window{};
  GetWindowRect(entity, &window);
  auto thumbRows = [&] {
    const win32::Surface image = win32::ComposeWindow(entity);
    int first = -1, last = -1;
    for (int y = trackTop; y < trackBottom; ++y) {
      const COLORREF a = image.At(barX - window.left, y - window.top), b = image.At(barX + 1 - window.left, y - window.top);
      if (a == GetSysColor(COLOR_3DFACE) && b == a) {
        if (first < 0) first = y;
        last = y;
      }
    }
    return std::pair{first, last};
  };
  auto [thumbFirst, thumbLast] = thumbRows();
  ASSERT_GT(thumbFirst, trackTop) << "no thumb drawn below the track's start";
  XTestFakeMotionEvent(x, -1, barX, (thumbFirst + thumbLast) / 2, 0);
  XTestFakeButtonEvent(x, 1, True, 0);
  XTestFakeMotionEvent(x, -1, barX, trackBottom + 50, 0);
  XTestFakeButtonEvent(x, 1, False, 0);
  Pass();
  EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 64 - page);
  EXPECT_EQ(thumbRows().second, trackBottom - 2) << "the thumb is not drawn at the end of the track";

  // Channel 63, the last row, takes the click: selected, and named by the page.
  const int header = 20, row = 16;
  Click(POINT{origin.x + 20, origin.y + header + (page - 1) * row + row / 2});
  EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 63);
  EXPECT_EQ(Text(channel), "63: (no script)");

  // The screen shows the window as the layer composes it.
  const win32::Surface composed = win32::ComposeWindow(entity);
  XImage* image = XGetImage(x, win32::DisplayWindowOf(entity), 0, 0, unsigned(composed.width),
                            unsigned(composed.height), AllPlanes, ZPixmap);
  ASSERT_TRUE(image);
  int differing = 0;
  for (int y = 0; y < composed.height; ++y)
    for (int i = 0; i < composed.width; ++i) {
      unsigned long p = XGetPixel(image, i, y);
      differing += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) != composed.At(i, y);
    }
  XDestroyImage(image);
  EXPECT_EQ(differing, 0);
}

// The Select Entity Blueprint box, opened with the entity window's Change button,
// stays in front and active while the person clicks the render window, the
// workspace window and the main window's menu bar: the click reaches none of them,
// the box lies above each on the screen and its OK button shows.
TEST_F(EntityPagesScreenTest, TheBoxOfTheChangeButtonStaysInFrontOfEveryOtherWindow) {
  ROrbFile* file = OpenSceneWithShapes();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(MESH_CreateCube(file, "Cube", 100.0f));  // something to choose
  HWND entity = ED_GetEntityWindow()->WindowGetHandle();
  HWND render = ED_GetRenderWindow()->WindowGetHandle();
  HWND workspace = ED_GetWorkspaceWindow()->WindowGetHandle();
  SetActiveWindow(entity);
  for (int i = 0; i < 3; ++i) Pass();

  // Where a click lands on `target` and on no other window.
  auto pointOn = [](HWND target) {
    RECT r{};
    GetWindowRect(target, &r);
    for (int y = r.top + 30; y < r.bottom - 4; y += 16)
      for (int i = r.left + 8; i < r.right - 8; i += 16) {
        HWND hit = WindowFromPoint(POINT{i, y});
        if (hit && GetAncestor(hit, GA_ROOT) == target) return POINT{i, y};
      }
    return POINT{-1, -1};
  };
  // The X windows' stacking, bottom first.
  auto place = [this](HWND hwnd) {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    int found = -1;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return -1;
    for (unsigned i = 0; i < count; ++i)
      if (children[i] == win32::DisplayWindowOf(hwnd)) found = int(i);
    if (children) XFree(children);
    return found;
  };
  // "File", the first title of the menu bar above the main window's client area.
  POINT clientTop{0, 0};
  ClientToScreen(MainHwnd(), &clientTop);
  const POINT menuFile{clientTop.x + 16, clientTop.y - GetSystemMetrics(SM_CYMENU) / 2};
  int looked = 0;
  std::string caption;
  win32::ScriptedUser::Queue(
      win32::user::Do([&](HWND box) {
        char text[128] = "";
        GetWindowTextA(box, text, sizeof text);
        caption = text;
        RECT boxRect{}, ok{};
        GetWindowRect(box, &boxRect);
        GetWindowRect(GetDlgItem(box, IDOK), &ok);
        const struct {
          const char* what;
          HWND target;
          POINT at;
        } cases[] = {{"the render window", render, pointOn(render)},
                     {"the workspace window", workspace, pointOn(workspace)},
                     {"the main window's menu bar", MainHwnd(), menuFile}};
        for (const auto& c : cases) {
          SCOPED_TRACE(c.what);
          ASSERT_GE(c.at.x, 0) << "no point of the window is in sight";
          ASSERT_FALSE(PtInRect(&boxRect, c.at));
          Click(c.at);
          Click(c.at);
          EXPECT_EQ(GetActiveWindow(), box);
          EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr) << "a menu opened";
          EXPECT_GT(place(box), place(c.target));
          EXPECT_EQ(OffOnScreen(box, RECT{ok.left - boxRect.left, ok.top - boxRect.top, ok.right - boxRect.left,
                                          ok.bottom - boxRect.top}),
                    0)
              << "the OK button is covered";
          ++looked;
        }
        const std::string folder = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
        mkdir(folder.c_str(), 0755);
        EXPECT_TRUE(win32::WriteWindowPng(box, folder + "/box-in-front.png"));
      }),
      win32::user::Click(IDCANCEL));
  Click(CentreOf(GetDlgItem(entity, IDC_ED_ENTITY_CHANGE)));
  EXPECT_EQ(caption, "Select Entity Blueprint");
  EXPECT_EQ(looked, 3);
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);
  EXPECT_EQ(GetActiveWindow(), entity) << "the window the box was opened from";
}

// The box of the entity window's Change button at the keyboard alone: its list
// takes the focus first and by Tab, in the box's order with OK, Cancel and Select
// None; the arrows move the entry drawn lit on the screen, and Enter builds the
// entity of that entry. Escape leaves the entity as it was; Select None, and Enter
// in a box that started with no entry and was given none, take the entity away.
TEST_F(EntityPagesScreenTest, TheSelectionBoxListTakesTabAndTheArrowsAndEnterWithNothingChosenChangesNothing) {
  ROrbFile* file = OpenSceneWithShapes();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(MESH_CreateCube(file, "Alpha", 100.0f));
  ASSERT_TRUE(MESH_CreateCube(file, "Beta", 100.0f));
  auto* window = ObjCast<WEdEntityWindowBase>(ED_GetEntityWindow());
  ASSERT_NE(window, nullptr);
  HWND entity = window->WindowGetHandle();
  HWND name = GetDlgItem(entity, IDC_ED_ENTITY_NAME);
  SetActiveWindow(entity);
  for (int i = 0; i < 3; ++i) Pass();

  // Strikes the keys, Shift held for those marked so, and lets the box act.
  const auto keys = [this](std::initializer_list<std::pair<KeySym, bool>> strokes) {
    for (const auto& [sym, shifted] : strokes) {
      win32test::StrikeKey(x, {sym, false, false, shifted});
      win32::PumpDisplay(100);
      win32::ScriptedUser::RunUntilIdle();
    }
    win32::FlushDisplay();
    XSync(x, False);
  };
  // The rows of the list drawn lit on the screen (more than half their pixels in
  // the highlight colour), from the top.
  const auto litRows = [this](HWND list) {
    RECT r{};
    GetClientRect(list, &r);
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    std::vector<int> lit;
    XImage* image = XGetImage(x, DefaultRootWindow(x), origin.x, origin.y, unsigned(r.right), unsigned(r.bottom),
                              AllPlanes, ZPixmap);
    if (!image) return lit;
    const int rowHeight = int(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    for (int row = 0; rowHeight > 0 && (row + 1) * rowHeight <= r.bottom; ++row) {
      int count = 0;
      for (int y = row * rowHeight; y < (row + 1) * rowHeight; ++y)
        for (int i = 0; i < r.right - 20; ++i) {
          const unsigned long p = XGetPixel(image, i, y);
          count += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) == highlight;
        }
      if (count > rowHeight * (r.right - 20) / 2) lit.push_back(row);
    }
    XDestroyImage(image);
    return lit;
  };
  const auto blueprintName = [window]() -> std::string {
    ROrbBlueprintBase* blueprint = window->EntityGetBlueprint();
    return blueprint ? blueprint->OrbItemGetName() : "none";
  };

  const struct {
    const char* how;
    bool tabRound;  // Tab first goes round the box's stops, back to the list
    std::vector<std::pair<KeySym, bool>> keys;
    std::vector<int> lit;  // the rows drawn lit after the keys
    KeySym last;           // the key that ends the box
    const char* blueprint;
  } cases[] = {
      {"Tab round, Down onto the first entry, Enter", true, {{XK_Down, false}}, {0}, XK_Return, "Alpha"},
      {"Down from Alpha to Beta, Enter", false, {{XK_Down, false}}, {1}, XK_Return, "Beta"},
      {"Up from Beta to Alpha, Escape", false, {{XK_Up, false}}, {0}, XK_Escape, "Beta"},
      // Shift+Tab from the list is Select None, the last stop; Tab goes round to
      // the list, which then shows no entry lit. Taking away the entry the box
      // started on and confirming chooses no entity.
      {"Select None by Shift+Tab and Space, Tab back to the list, Enter",
       false,
       {{XK_Tab, true}, {XK_space, false}, {XK_Tab, false}},
       {},
       XK_Return,
       "none"},
      // A box that starts with no entry, confirmed at once, chooses no entity.
      {"Enter at once with nothing chosen", false, {}, {}, XK_Return, "none"},
      {"Down onto Alpha, Enter", false, {{XK_Down, false}}, {0}, XK_Return, "Alpha"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::vector<int> stops, lit{-1};
    bool focusedFirst = false;
    win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
      win32::FlushDisplay();
      HWND list = GetDlgItem(box, IDC_WIN_SELECT_LIST);
      focusedFirst = GetFocus() == list;
      for (int k = 0; c.tabRound && k < 4; ++k) {
        keys({{XK_Tab, false}});
        stops.push_back(GetDlgCtrlID(GetFocus()));
      }
      for (const auto& stroke : c.keys) keys({stroke});
      lit = litRows(list);
      keys({{c.last, false}});
    }));
    Click(CentreOf(GetDlgItem(entity, IDC_ED_ENTITY_CHANGE)));
    EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "no box";
    EXPECT_TRUE(focusedFirst) << "the list does not have the focus when the box opens";
    if (c.tabRound) EXPECT_EQ(stops, (std::vector<int>{IDOK, IDCANCEL, IDC_WIN_SELECT_NONE, IDC_WIN_SELECT_LIST}));
    EXPECT_EQ(lit, c.lit);
    EXPECT_EQ(blueprintName(), c.blueprint);
    EXPECT_EQ(Text(name), std::string(c.blueprint) == "none" ? "(No entity)" : c.blueprint);
  }
}

// The entity window at the keyboard alone: Tab goes on from the tabs into the
// Processes page in front (its list, its check box and its four buttons), then to
// Refresh and round again, Shift+Tab back the same way; no control of the Agent
// page behind is reached. Down in the list lights its first channel on the
// screen, Space on the check box ticks it there.
TEST_F(EntityPagesScreenTest, TabGoesFromTheTabsThroughThePageInFront) {
  Init();
  const std::string scene = MakeWorkspace("scene", "Scene");
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  ASSERT_NE(ED_GetEntityWindow(), nullptr);
  HWND entity = ED_GetEntityWindow()->WindowGetHandle();
  HWND tabs = GetDlgItem(entity, IDC_ED_ENTITY_TABS);
  HWND list = FindControl(entity, IDC_ED_ENTITY_SCRIPTS_LIST);
  HWND check = FindControl(entity, IDC_ED_ENTITY_FRAME_MANUAL);
  ASSERT_TRUE(tabs && list && check);
  SetActiveWindow(entity);
  for (int i = 0; i < 3; ++i) Pass();
  SetFocus(tabs);
  Pass();
  const auto key = [this](KeySym sym, bool shifted) {
    const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L), code = XKeysymToKeycode(x, sym);
    if (shifted) XTestFakeKeyEvent(x, shift, True, 0);
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    if (shifted) XTestFakeKeyEvent(x, shift, False, 0);
    Pass();
  };
  // The pixels of the screen over the window's rectangle r that are drawn in colour.
  const auto pixelsIn = [this](RECT r, COLORREF colour) {
    XImage* image = XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(r.right - r.left),
                              unsigned(r.bottom - r.top), AllPlanes, ZPixmap);
    int count = 0;
    for (int y = 0; image && y < r.bottom - r.top; ++y)
      for (int i = 0; i < r.right - r.left; ++i) {
        const unsigned long p = XGetPixel(image, i, y);
        count += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) == colour;
      }
    if (image) XDestroyImage(image);
    return count;
  };
  RECT listBox{}, checkBox{};
  GetWindowRect(list, &listBox);
  GetWindowRect(check, &checkBox);
  // The list's first channel, below its header, and the square of the check box.
  const RECT firstRow{listBox.left + 2, listBox.top + 22, listBox.left + 120, listBox.top + 34};
  const RECT square{checkBox.left + 2, checkBox.top + 2, checkBox.left + 10, checkBox.top + 10};
  const int litBefore = pixelsIn(firstRow, GetSysColor(COLOR_HIGHLIGHT));
  const int darkBefore = pixelsIn(square, GetSysColor(COLOR_WINDOWTEXT));

  const struct {
    KeySym sym;
    bool shifted;
    int focus;  // the control with the focus after the key
  } steps[] = {
      {XK_Tab, false, IDC_ED_ENTITY_SCRIPTS_LIST},   {XK_Down, false, IDC_ED_ENTITY_SCRIPTS_LIST},
      {XK_Tab, false, IDC_ED_ENTITY_FRAME_MANUAL},   {XK_space, false, IDC_ED_ENTITY_FRAME_MANUAL},
      {XK_Tab, false, IDC_ED_ENTITY_FRAME_PREV_FAST}, {XK_Tab, false, IDC_ED_ENTITY_FRAME_PREV},
      {XK_Tab, false, IDC_ED_ENTITY_FRAME_NEXT},     {XK_Tab, false, IDC_ED_ENTITY_FRAME_NEXT_FAST},
      {XK_Tab, false, IDC_ED_ENTITY_REFRESH},        {XK_Tab, false, IDC_ED_ENTITY_NAME},
      {XK_Tab, true, IDC_ED_ENTITY_REFRESH},         {XK_Tab, true, IDC_ED_ENTITY_FRAME_NEXT_FAST},
  };
  for (const auto& s : steps) {
    key(s.sym, s.shifted);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus);
    EXPECT_TRUE(IsWindowVisible(GetFocus())) << "the focus is in a page not shown";
  }
  EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 0);
  EXPECT_GT(pixelsIn(firstRow, GetSysColor(COLOR_HIGHLIGHT)), litBefore + 400) << "channel 0 is not drawn lit";
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_GT(pixelsIn(square, GetSysColor(COLOR_WINDOWTEXT)), darkBefore + 8) << "no tick drawn";

  // A whole round by Tab: every stop of the window and of the page in front, none
  // of the page behind.
  std::vector<int> round;
  for (int k = 0; k < 20 && (round.empty() || round.back() != IDC_ED_ENTITY_FRAME_NEXT_FAST); ++k) {
    key(XK_Tab, false);
    round.push_back(GetDlgCtrlID(GetFocus()));
  }
  EXPECT_EQ(round, (std::vector<int>{IDC_ED_ENTITY_REFRESH, IDC_ED_ENTITY_NAME, IDC_ED_ENTITY_CHANGE,
                                     IDC_ED_ENTITY_PARAMS, IDC_ED_ENTITY_PARAMS_CHANGE, IDC_ED_ENTITY_SATELLITE_NAME,
                                     IDC_ED_ENTITY_SATELLITE_CHANGE, IDC_ED_ENTITY_TABS, IDC_ED_ENTITY_SCRIPTS_LIST,
                                     IDC_ED_ENTITY_FRAME_MANUAL, IDC_ED_ENTITY_FRAME_PREV_FAST, IDC_ED_ENTITY_FRAME_PREV,
                                     IDC_ED_ENTITY_FRAME_NEXT, IDC_ED_ENTITY_FRAME_NEXT_FAST}));
}

namespace {

// The screen rectangle of row `row` (0-based) of a list view.
RECT RowOnScreen(HWND list, int row) {
  RECT r{LVIR_BOUNDS, 0, 0, 0};
  SendMessageA(list, LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
  POINT corner{0, 0};
  ClientToScreen(list, &corner);
  OffsetRect(&r, corner.x, corner.y);
  return r;
}

}  // namespace

// The Processes page at the keyboard: the arrows move the lit channel and the
// label under the list names it; Enter or F2 on a channel opens Select Script for
// that channel, whose choice then runs there and is named by the label; Escape in
// the box changes nothing.
TEST_F(EntityPagesScreenTest, TheLabelFollowsTheArrowsAndEnterOrF2ChoosesTheChannelsScript) {
  ROrbFile* file = OpenSceneWithShapes();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(MESH_CreateCube(file, "Hero", 100.0f));
  auto* hero = ObjCast<ROrbBlueprintBase>(file->OrbItemFindChildNamed(COrbRefString("Hero"), false));
  ASSERT_NE(hero, nullptr);
  auto* moves = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
  moves->OrbItemSetParent(file);
  moves->OrbItemSetName(COrbRefString("HeroMoves"));
  moves->OrbObjInitAttributes();
  for (const char* name : {"Walk", "Run"}) {
    ROrbScriptsData::CScript* script = moves->OrbScriptsGetData()->ScriptsAppend(name);
    script->ScriptSetFrameCount(30.0f);
    script->ScriptSetFrameRate(30.0f);
  }
  IOrbAttrTable* attributes = hero->OrbObjGetAttributes();
  attributes->AttrTableSetObject(attributes->AttrTableFindOrAdd("Scripts", 0), moves);
  auto* window = ObjCast<WEdEntityWindowBase>(ED_GetEntityWindow());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->EntitySetBlueprint(hero));
  REntEntity* entity = window->EntityGetEntity();
  ASSERT_NE(entity, nullptr);
  HWND page = window->WindowGetHandle();
  HWND list = FindControl(page, IDC_ED_ENTITY_SCRIPTS_LIST);
  HWND label = FindControl(page, IDC_ED_ENTITY_CHANNEL_TEXT);
  ASSERT_TRUE(list && label);
  SetActiveWindow(page);
  for (int i = 0; i < 3; ++i) Pass();

  // The rows drawn lit on the screen: more than half of their band in the
  // highlight colour.
  const auto litRows = [&] {
    win32::FlushDisplay();
    XSync(x, False);
    std::vector<int> lit;
    const int top = int(SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    const int perPage = int(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    for (int row = top; row < top + perPage; ++row) {
      const RECT r = RowOnScreen(list, row);
      XImage* image = XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(r.right - r.left),
                                unsigned(r.bottom - r.top), AllPlanes, ZPixmap);
      if (!image) continue;
      int count = 0;
      for (int j = 0; j < r.bottom - r.top; ++j)
        for (int i = 0; i < r.right - r.left; ++i) {
          const unsigned long p = XGetPixel(image, i, j);
          count += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) == GetSysColor(COLOR_HIGHLIGHT);
        }
      XDestroyImage(image);
      if (count * 2 > (r.right - r.left) * (r.bottom - r.top)) lit.push_back(row);
    }
    return lit;
  };
  const auto key = [this](KeySym sym) {
    win32test::StrikeKey(x, {sym});
    Pass();
  };
  const auto running = [entity](int channel) -> std::string {
    IEntScriptProcess* process = entity->EntityGetProcess(uint32_t(channel), false);
    IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
    return script && script->EntScriptGetName() ? script->EntScriptGetName() : "none";
  };

  // Channel 3 takes a click on its number.
  const RECT third = RowOnScreen(list, 3);
  Click(POINT{third.left + 10, (third.top + third.bottom) / 2});
  ASSERT_EQ(GetFocus(), list);
  ASSERT_EQ(Text(label), "3: (no script)");

  const struct {
    const char* how;
    KeySym key;
    std::vector<KeySym> inBox;  // struck in the Select Script box; none: no box comes
    int row;                    // the channel lit and named after
    const char* label;
    const char* runs;           // the script the channel runs after
  } steps[] = {
      {"Down from channel 3", XK_Down, {}, 4, "4: (no script)", "none"},
      {"Enter on channel 4, Down onto Run, Enter", XK_Return, {XK_Down, XK_Return}, 4, "4: Run", "Run"},
      {"Up to channel 3", XK_Up, {}, 3, "3: (no script)", "none"},
      {"F2 on channel 3, Down twice onto Walk, Enter", XK_F2, {XK_Down, XK_Down, XK_Return}, 3, "3: Walk", "Walk"},
      {"F2 on channel 3, Up onto Run, Escape", XK_F2, {XK_Up, XK_Escape}, 3, "3: Walk", "Walk"},
      {"Home", XK_Home, {}, 0, "0: (no script)", "none"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.how);
    std::string caption;
    if (!s.inBox.empty())
      win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
        char text[64] = "";
        GetWindowTextA(box, text, sizeof text);
        caption = text;
        for (KeySym inBox : s.inBox) {
          win32test::StrikeKey(x, {inBox});
          win32::PumpDisplay(100);
          win32::ScriptedUser::RunUntilIdle();
        }
      }));
    key(s.key);
    EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "no box came";
    if (!s.inBox.empty()) EXPECT_EQ(caption, "Select Script");
    EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), s.row);
    EXPECT_EQ(litRows(), std::vector<int>{s.row});
    EXPECT_EQ(Text(label), s.label);
    EXPECT_EQ(running(s.row), s.runs);
    // The label as the screen shows it: the page's own image of it.
    RECT shown{};
    GetWindowRect(label, &shown);
    RECT inWindow{};
    GetWindowRect(page, &inWindow);
    OffsetRect(&shown, -inWindow.left, -inWindow.top);
    EXPECT_EQ(OffOnScreen(page, shown), 0) << "the label on the screen is not the page's";
  }
  EXPECT_EQ(running(4), "Run") << "channel 4 lost its script";
}

// The entity window's tabs and channel list at the keyboard: each shows a mark on
// the screen while Tab has brought the keyboard to it, the list before any channel
// is chosen too, and none once the keyboard has gone on.
TEST_F(EntityPagesScreenTest, TheTabsAndTheChannelListShowTheFocusMark) {
  Init();
  const std::string scene = MakeWorkspace("scene", "Scene");
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  ASSERT_NE(ED_GetEntityWindow(), nullptr);
  HWND entity = ED_GetEntityWindow()->WindowGetHandle();
  HWND tabs = GetDlgItem(entity, IDC_ED_ENTITY_TABS);
  HWND list = FindControl(entity, IDC_ED_ENTITY_SCRIPTS_LIST);
  HWND satellite = GetDlgItem(entity, IDC_ED_ENTITY_SATELLITE_CHANGE);
  ASSERT_TRUE(tabs && list && satellite);
  SetActiveWindow(entity);
  for (int i = 0; i < 3; ++i) Pass();
  ASSERT_EQ(SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), -1) << "a channel is chosen already";
  // The screen's pixels over a control; over the tabs, their strip only (the page
  // in front lies inside the tab control).
  const auto shown = [this, tabs](HWND control) {
    win32::FlushDisplay();
    XSync(x, False);
    RECT r{};
    GetWindowRect(control, &r);
    if (control == tabs) {
      RECT first{};
      SendMessageA(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
      r.bottom = r.top + first.bottom;
    }
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(r.right - r.left),
                              unsigned(r.bottom - r.top), AllPlanes, ZPixmap);
    for (int j = 0; image && j < r.bottom - r.top; ++j)
      for (int i = 0; i < r.right - r.left; ++i) pixels.push_back(XGetPixel(image, i, j));
    if (image) XDestroyImage(image);
    return pixels;
  };
  const auto differing = [](const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
    int n = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k) n += a[k] != b[k];
    return n;
  };
  SetFocus(satellite);  // the stop before the tabs
  Pass();
  const std::vector<unsigned long> tabsBefore = shown(tabs), listBefore = shown(list);
  const auto tab = [this] {
    win32test::StrikeKey(x, {XK_Tab});
    Pass();
  };
  tab();
  ASSERT_EQ(GetFocus(), tabs);
  EXPECT_GE(differing(tabsBefore, shown(tabs)), 20) << "no mark on the tabs";
  tab();
  ASSERT_EQ(GetFocus(), list);
  EXPECT_EQ(shown(tabs), tabsBefore) << "the tabs keep a mark";
  EXPECT_GE(differing(listBefore, shown(list)), 40) << "no mark on the list";
  tab();
  EXPECT_EQ(shown(list), listBefore) << "the list keeps a mark";
}

// Scripts started on the Processes page with the numbers at their edges, as a file
// may hold them: a "NotifyCount" past what the script's records can name is
// refused by name at Select Script, the channel running on as it was; 65,536
// notifications, and a script 2^32 frames long at 2^32 frames a second, start and
// play, and the frame steps keep them inside their length.
TEST_F(EntityPagesScreenTest, AScriptsNumbersAtTheirEdgesStartOrAreRefusedByName) {
  ROrbFile* file = OpenSceneWithShapes();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(MESH_CreateCube(file, "Hero", 100.0f));
  auto* hero = ObjCast<ROrbBlueprintBase>(file->OrbItemFindChildNamed(COrbRefString("Hero"), false));
  ASSERT_NE(hero, nullptr);
  auto* moves = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
  moves->OrbItemSetParent(file);
  moves->OrbItemSetName(COrbRefString("HeroMoves"));
  moves->OrbObjInitAttributes();
  ROrbScriptsData::CScript* run = moves->OrbScriptsGetData()->ScriptsAppend("Run");
  run->ScriptSetFrameCount(4294967296.0f);
  run->ScriptSetFrameRate(4294967296.0f);
  ROrbScriptsData::CScript* walk = moves->OrbScriptsGetData()->ScriptsAppend("Walk");
  walk->ScriptSetFrameCount(30.0f);
  walk->ScriptSetFrameRate(30.0f);
  IOrbAttrTable* notes = walk->EntScriptGetAttributes();
  notes->AttrTableSetStringNamed("NotifyText", 65535, "last");
  IOrbAttrTable* attributes = hero->OrbObjGetAttributes();
  attributes->AttrTableSetObject(attributes->AttrTableFindOrAdd("Scripts", 0), moves);
  auto* window = ObjCast<WEdEntityWindowBase>(ED_GetEntityWindow());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->EntitySetBlueprint(hero));
  REntEntity* entity = window->EntityGetEntity();
  ASSERT_NE(entity, nullptr);
  HWND page = window->WindowGetHandle();
  HWND list = FindControl(page, IDC_ED_ENTITY_SCRIPTS_LIST);
  ASSERT_NE(list, nullptr);
  SetActiveWindow(page);
  for (int i = 0; i < 3; ++i) Pass();
  const auto running = [entity]() -> std::string {
    IEntScriptProcess* process = entity->EntityGetProcess(0, false);
    IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
    return script && script->EntScriptGetName() ? script->EntScriptGetName() : "none";
  };
  // A double click on channel 0's script, where a person does, and the entry
  // chosen in the box (0: Run, 1: Walk).
  const auto choose = [&](int entry, bool refused) {
    win32::ScriptedUser::Queue(win32::user::Select(IDC_WIN_SELECT_LIST, entry), win32::user::Click(IDOK));
    if (refused) win32::ScriptedUser::Queue(win32::user::Answer(IDOK));
    const size_t seen = win32::ScriptedUser::History().size();
    RECT cell{LVIR_BOUNDS, 1, 0, 0};  // column 1 ("Script") of row 0
    SendMessageA(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
    POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    ClientToScreen(list, &at);
    XTestFakeMotionEvent(x, -1, at.x, at.y, 0);
    for (int i = 0; i < 2; ++i) {
      XTestFakeButtonEvent(x, 1, True, 0);
      XTestFakeButtonEvent(x, 1, False, 0);
    }
    Pass();
    EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "a box did not come";
    win32::ScriptedUser::TakePending();
    std::string shown;
    const auto& history = win32::ScriptedUser::History();
    for (size_t k = seen; k < history.size(); ++k)
      if (history[k].kind == win32::ShownBox::Kind::MessageBox) shown += history[k].caption + ": " + history[k].text;
    return shown;
  };

  // Run, 2^32 frames long at 2^32 frames a second, plays; the fast steps wrap in
  // one go and stay inside its length.
  EXPECT_EQ(choose(0, false), "");
  ASSERT_EQ(running(), "Run");
  for (int id : {IDC_ED_ENTITY_FRAME_NEXT_FAST, IDC_ED_ENTITY_FRAME_PREV_FAST, IDC_ED_ENTITY_FRAME_PREV}) {
    Click(CentreOf(FindControl(page, id)));
    const float frame = entity->EntityGetProcess(0, false)->EntScriptProcessGetFrame();
    EXPECT_TRUE(frame >= 0.0f && frame < 4294967296.0f) << id << ": " << frame;
  }

  const struct {
    int32_t count;
    const char* box;  // the refusal, "" for none
    const char* runs;
    uint32_t notifies;
  } cases[] = {
      {2147483647,
       "Select Script: The attribute \"NotifyCount\" 2147483647 of the script \"Walk\" is outside the range 0 to 65536; "
       "the script is not started.",
       "Run", 0},
      {65537,
       "Select Script: The attribute \"NotifyCount\" 65537 of the script \"Walk\" is outside the range 0 to 65536; the "
       "script is not started.",
       "Run", 0},
      {65536, "", "Walk", 65536},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    notes->AttrTableSetIntNamed("NotifyCount", 0, c.count);
    EXPECT_EQ(choose(1, *c.box != '\0'), c.box);
    EXPECT_EQ(running(), c.runs);
    IEntScriptProcess* process = entity->EntityGetProcess(0, false);
    ASSERT_NE(process, nullptr);
    if (std::string(c.runs) == "Walk") {
      EXPECT_EQ(process->EntScriptProcessGetNotifyCount(), c.notifies);
      EXPECT_STREQ(process->EntScriptProcessGetNotifyText(65535), "last");
    }
    for (int i = 0; i < 3; ++i) Pass();
  }
}
