// The studio on a desktop: a person's mouse and keys, sent with XTest to a private
// Xvfb, reach the render window's input devices through the display, so a drag
// turns the view and F5 switches what its binding says.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Core/Time.h"
#include "Editor/EdEntityWindowBase.h"
#include "Editor/MeshGenerators.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "StudioScreen.h"
#include "View/EdRenderWindow.h"
#include "View/InBindMap.h"
#include "View/InTracker.h"
#include "dinput7/LiveInput.h"
#include "win32/Display.h"

// Xlib after the test framework, whose names its macros would hit.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace TRV;

namespace {

// gcc names the address sanitizer with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define TRVED_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRVED_ADDRESS_SANITIZER 1
#endif
#endif

class DesktopInputTest : public trvedtest::StudioScreenTest {
 protected:
  void SetUp() override {
#if defined(TRVED_ADDRESS_SANITIZER)
    // Under the sanitizer the display's composition of the repainting render window
    // can take longer than a pass lasts, and the pump may not come back in time.
    EditorTest::SetUp();
    GTEST_SKIP() << "the desktop run is too slow under the address sanitizer";
#endif
    StudioScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    scene = MakeWorkspace("scene", "Scene");
    TIME_Init();
  }
  void TearDown() override {
    dinput7::FeedFromDisplay(false);
    StudioScreenTest::TearDown();
  }
  WEdRenderWindow* Render() { return static_cast<WEdRenderWindow*>(ED_GetRenderWindow()); }
  // What the X server has sent so far becomes input, then one editor pass.
  void Pass() {
    XSync(x, False);
    win32::PumpDisplay(200);
    TIME_Tick();
    ED_Tick();
    win32::ScriptedUser::RunUntilIdle();
    win32::FlushDisplay();
  }
  void Key(KeySym sym, bool down) {
    KeyCode code = XKeysymToKeycode(x, sym);
    ASSERT_NE(code, 0);
    XTestFakeKeyEvent(x, code, down, 0);
    Pass();
  }

  // Opens the scene with a generated cube shown in the render window, its input
  // fed from the display; the render window's centre on the screen.
  void ShowCube() {
    Init();
    ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
    auto* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(ED_GetWorkspace());
    file->OrbItemSetName(COrbRefString("Shapes.orb"));
    ASSERT_TRUE(MESH_CreateCube(file, "Cube", 200.0f));
    auto* blueprint = ObjCast<ROrbBlueprintBase>(file->OrbItemFindChildNamed(COrbRefString("Cube"), false));
    ASSERT_NE(blueprint, nullptr);
    auto* entityWindow = ObjCast<WEdEntityWindowBase>(ED_GetEntityWindow());
    ASSERT_NE(entityWindow, nullptr);
    ASSERT_TRUE(entityWindow->EntitySetBlueprint(blueprint));
    ASSERT_NE(Render()->RenderGetEntity(), nullptr);
    dinput7::FeedFromDisplay(true);
    HWND render = Render()->WindowGetHandle();
    RECT client;
    GetClientRect(render, &client);
    centre = POINT{client.right / 2, client.bottom / 2};
    ClientToScreen(render, &centre);
  }

  // The person clicks into the render window's centre, which makes it active.
  void ClickIntoRender() {
    XTestFakeMotionEvent(x, -1, centre.x, centre.y, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    Pass();
    ASSERT_EQ(GetActiveWindow(), Render()->WindowGetHandle());
  }

  std::string scene;
  POINT centre{};
};

// The keys' presses and releases the render window's tracker sends, by name:
// "+NAME" for a press, "-NAME" for a release.
std::vector<std::string>& NamedKeys() {
  static std::vector<std::string> keys;
  return keys;
}

bool RecordKey(SInEvent* event, IInTracker*) {
  if (event->key == 0 || event->key >= IN_KEY_MOUSE1) return false;
  if (event->type == IN_EVENT_PRESS || event->type == IN_EVENT_RELEASE) {
    const char* name = IN_NameForKey(event->key, 0);
    NamedKeys().push_back((event->type == IN_EVENT_PRESS ? "+" : "-") + std::string(name ? name : "?"));
  }
  return true;  // the test's keys run no bindings
}

}  // namespace

TEST_F(DesktopInputTest, ADragTurnsTheViewAndF5SwitchesToWireframe) {
  ShowCube();
  if (HasFatalFailure()) return;

  // The person clicks into the render window, which becomes the active window.
  ClickIntoRender();
  if (HasFatalFailure()) return;
  Pass();
  ASSERT_EQ(Render()->mRotationNow[2], 0.0f);

  // A drag to the right with the left button turns the view about y, and the turn
  // stays when the button comes up.
  XTestFakeButtonEvent(x, 1, True, 0);
  Pass();
  XTestFakeMotionEvent(x, -1, centre.x + 128, centre.y, 0);
  Pass();
  EXPECT_GT(Render()->mRotationNow[2], 0.1f);
  XTestFakeButtonEvent(x, 1, False, 0);
  Pass();
  EXPECT_GT(Render()->mRotation[2], 0.1f);
  EXPECT_EQ(Render()->mRotation[2], Render()->mRotationNow[2]);

  // F5 is bound to the wireframe switch: once on, twice off.
  const bool before = Render()->mWireframe;
  Key(XK_F5, true);
  Key(XK_F5, false);
  EXPECT_NE(Render()->mWireframe, before);
  Key(XK_F5, true);
  Key(XK_F5, false);
  EXPECT_EQ(Render()->mWireframe, before);

  // Input of another window does not reach the devices.
  SetActiveWindow(WIN_GetMainWindowHandle());
  Key(XK_F5, true);
  Key(XK_F5, false);
  EXPECT_EQ(Render()->mWireframe, before);
}

// The press that brings the render window forward is the drag's own: the first drag
// turns the view, as every later one does.
TEST_F(DesktopInputTest, TheFirstDragTurnsTheViewWhenItsPressActivatesTheWindow) {
  ShowCube();
  if (HasFatalFailure()) return;
  HWND render = Render()->WindowGetHandle();
  SetActiveWindow(WIN_GetMainWindowHandle());
  Pass();
  ASSERT_NE(GetActiveWindow(), render);
  ASSERT_EQ(Render()->mRotationNow[2], 0.0f);

  XTestFakeMotionEvent(x, -1, centre.x, centre.y, 0);
  Pass();
  XTestFakeButtonEvent(x, 1, True, 0);
  Pass();
  EXPECT_EQ(GetActiveWindow(), render) << "the press activates the window";
  XTestFakeMotionEvent(x, -1, centre.x + 128, centre.y, 0);
  Pass();
  EXPECT_GT(Render()->mRotationNow[2], 0.1f) << "and starts the drag";
  XTestFakeButtonEvent(x, 1, False, 0);
  Pass();
  EXPECT_GT(Render()->mRotation[2], 0.1f);
  const std::string shot = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
  mkdir(shot.c_str(), 0755);
  for (int i = 0; i < 3; ++i) Pass();
  EXPECT_TRUE(win32::WriteWindowPng(render, shot + "/first-drag.png"));
}

// Every key the key names hold, sent by a person at the display, reaches the
// tracker as that key: its press and its release read back by the same name. The
// keypad's digits whatever Num Lock says, the locks, Print, keypad Enter, and the
// right Shift, Ctrl and Alt apart from the left ones; Pause has no scan code of
// the tracker's and sends nothing.
TEST_F(DesktopInputTest, EveryNamedKeyReachesTheTrackerByItsName) {
  ShowCube();
  if (HasFatalFailure()) return;
  ClickIntoRender();
  if (HasFatalFailure()) return;
  HWND render = Render()->WindowGetHandle();
  IInTracker* tracker = Render()->RenderGetTracker();
  ASSERT_NE(tracker, nullptr);
  const uint32_t slot = tracker->TrackerAddCallback(&RecordKey, "keys");
  ASSERT_NE(slot, 0u);

  struct Case {
    const char* name;  // "" for a key that sends nothing
    KeySym sym;
  } cases[] = {
      {"BACKSPACE", XK_BackSpace}, {"TAB", XK_Tab},           {"ENTER", XK_Return},
      {"ESCAPE", XK_Escape},       {"SPACE", XK_space},       {"LEFTSHIFT", XK_Shift_L},
      {"RIGHTSHIFT", XK_Shift_R},  {"LEFTCTRL", XK_Control_L}, {"RIGHTCTRL", XK_Control_R},
      {"LEFTALT", XK_Alt_L},       {"RIGHTALT", XK_Alt_R},    {"LEFTARROW", XK_Left},
      {"RIGHTARROW", XK_Right},    {"UPARROW", XK_Up},        {"DOWNARROW", XK_Down},
      {"F1", XK_F1},               {"F2", XK_F2},             {"F3", XK_F3},
      {"F4", XK_F4},               {"F5", XK_F5},             {"F6", XK_F6},
      {"F7", XK_F7},               {"F8", XK_F8},             {"F9", XK_F9},
      {"F10", XK_F10},             {"F11", XK_F11},           {"F12", XK_F12},
      {"INS", XK_Insert},          {"DEL", XK_Delete},        {"HOME", XK_Home},
      {"END", XK_End},             {"PGUP", XK_Prior},        {"PGDN", XK_Next},
      {"NUMSLASH", XK_KP_Divide},  {"NUMSTAR", XK_KP_Multiply}, {"NUMMINUS", XK_KP_Subtract},
      {"NUMPLUS", XK_KP_Add},      {"NUMENTER", XK_KP_Enter}, {"NUMPERIOD", XK_KP_Delete},
      {"NUM0", XK_KP_0},           {"NUM1", XK_KP_1},         {"NUM2", XK_KP_2},
      {"NUM3", XK_KP_3},           {"NUM4", XK_KP_4},         {"NUM5", XK_KP_5},
      {"NUM6", XK_KP_6},           {"NUM7", XK_KP_7},         {"NUM8", XK_KP_8},
      {"NUM9", XK_KP_9},           {"NUMLOCK", XK_Num_Lock},
      // Num Lock is on now: the keypad's digits again.
      {"NUM0", XK_KP_0},           {"NUM5", XK_KP_5},         {"NUM9", XK_KP_9},
      {"NUMPERIOD", XK_KP_Delete}, {"NUMLOCK", XK_Num_Lock},  {"CAPSLOCK", XK_Caps_Lock},
      {"CAPSLOCK", XK_Caps_Lock},  {"SCROLLLOCK", XK_Scroll_Lock}, {"PRINTSCREEN", XK_Print},
      {"SEMICOLON", XK_semicolon}, {"QUOTE", XK_apostrophe}, {"TILDE", XK_grave},
      {"A", XK_a},                 {"7", XK_7},               {"", XK_Pause},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + XKeysymToString(c.sym));
    const std::vector<std::string> expected =
        *c.name ? std::vector<std::string>{std::string("+") + c.name, std::string("-") + c.name}
                : std::vector<std::string>{};
    if (*c.name) {
      EXPECT_NE(IN_KeyForName(c.name), 0u) << "the key names hold it";
    }
    NamedKeys().clear();
    if (c.sym == XK_F10 || c.sym == XK_Alt_L || c.sym == XK_Alt_R) {
      // Alone, the key lights the main window's menu bar, as from any of the
      // studio's windows: Escape, struck before the bar waits, leaves it, and the
      // tracker sees Escape too.
      const KeyCode code = XKeysymToKeycode(x, c.sym), escape = XKeysymToKeycode(x, XK_Escape);
      XTestFakeKeyEvent(x, code, True, 0);
      XTestFakeKeyEvent(x, code, False, 0);
      XTestFakeKeyEvent(x, escape, True, 0);
      XTestFakeKeyEvent(x, escape, False, 0);
      Pass();
      Pass();
      EXPECT_EQ(NamedKeys(), (std::vector<std::string>{expected[0], expected[1], "+ESCAPE", "-ESCAPE"}));
      ASSERT_EQ(GetActiveWindow(), render);
      continue;
    }
    Key(c.sym, true);
    Key(c.sym, false);
    Pass();
    EXPECT_EQ(NamedKeys(), expected);
    ASSERT_EQ(GetActiveWindow(), render);
  }
  EXPECT_TRUE(tracker->TrackerRemoveCallback(slot));
}
