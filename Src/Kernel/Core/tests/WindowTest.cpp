// Windows: the handler chain, closing, creation sizes, auto-resize, minimum size,
// texts, message routing to controls and the window classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Dialog.h"
#include "Core/RefPtr.h"
#include "Core/Window.h"
#include "ToolkitTestSupport.h"

namespace TRV {

namespace {

// Each handler and hook below appends one line here, and the tests compare the whole sequence;
// WindowTest::SetUp clears it, so every test starts from an empty list.
std::vector<std::string> gCalls;

// Two levels of window classes with handlers for the chain.
class WChainBase : public WWindow {
  TRV_DECLARE_CLASS(WChainBase, WClass)
};
class WChainDerived : public WChainBase {
  TRV_DECLARE_CLASS(WChainDerived, WClass)
};

// Builds "who [arg0] [arg1] ..." from the argument vector, where argv[0] is the command name, and
// returns the given result to the handler chain. For example, Record("derived", 3, {"Ping", "7",
// "b c"}, true) stores "derived [Ping] [7] [b c]".
bool Record(const char* who, uint32_t argc, char** argv, bool result) {
  std::string call = who;
  for (uint32_t i = 0; i < argc; ++i) call += std::string(" [") + argv[i] + "]";
  gCalls.push_back(call);
  return result;
}

TRV_IMPLEMENT_CLASS(WChainBase, WWindow, WClass)
TRV_IMPLEMENT_CLASS(WChainDerived, WChainBase, WClass)

// Registered at load, as every handler of the library is.
const bool sHandlers = [] {
  // Ping answers true on both levels, so both handlers run. Stop answers false on the derived
  // class, so the chain ends there. BaseOnly exists only on the base class. Twice is registered
  // twice on one class, and the test expects only the first registration to run.
  WClass* base = WChainBase::StaticGetClass();
  WClass* derived = WChainDerived::StaticGetClass();
  base->WindowClassRegisterCommandHandler("Ping", [](RObject*, uint32_t c, char** v) { return Record("base", c, v, true); });
  derived->WindowClassRegisterCommandHandler("Ping", [](RObject*, uint32_t c, char** v) { return Record("derived", c, v, true); });
  base->WindowClassRegisterCommandHandler("Stop", [](RObject*, uint32_t c, char** v) { return Record("base", c, v, true); });
  derived->WindowClassRegisterCommandHandler("Stop", [](RObject*, uint32_t c, char** v) { return Record("derived", c, v, false); });
  base->WindowClassRegisterCommandHandler("BaseOnly", [](RObject*, uint32_t c, char** v) { return Record("base", c, v, true); });
  base->WindowClassRegisterCommandHandler("Twice", [](RObject*, uint32_t c, char** v) { return Record("first", c, v, true); });
  base->WindowClassRegisterCommandHandler("Twice", [](RObject*, uint32_t c, char** v) { return Record("second", c, v, true); });
  return true;
}();

// Classes whose own "OnWindowClose" runs before the one of WWindow's class.
class WKeepOnClose : public WWindow {
  TRV_DECLARE_CLASS(WKeepOnClose, WClass)
};
class WPassOnClose : public WWindow {
  TRV_DECLARE_CLASS(WPassOnClose, WClass)
};
TRV_IMPLEMENT_CLASS(WKeepOnClose, WWindow, WClass)
TRV_IMPLEMENT_CLASS(WPassOnClose, WWindow, WClass)
const bool sCloseHandlers = [] {
  // Answering false stops the chain before WWindow's own OnWindowClose, so the window is kept. The
  // "pass" handler answers true, which lets the chain reach the toolkit handler that deletes the
  // window.
  WKeepOnClose::StaticGetClass()->WindowClassRegisterCommandHandler(
      "OnWindowClose", [](RObject*, uint32_t, char**) { return Record("keep", 0, nullptr, false); });
  WPassOnClose::StaticGetClass()->WindowClassRegisterCommandHandler(
      "OnWindowClose", [](RObject*, uint32_t, char**) { return Record("pass", 0, nullptr, true); });
  return true;
}();

// A window that reports the hooks the toolkit calls.
class WHookWindow : public WDialog {
  TRV_DECLARE_CLASS(WHookWindow, WDialogClass)

 public:
  // Returns true, so the toolkit treats the command as handled. lastControl records the control
  // object that was passed in, or null when the item has none.
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override {
    gCalls.push_back("window command " + std::to_string(id) + " " + std::to_string(code));
    lastControl = control;
    return true;
  }
  // The 9 returned here is what the test expects to find in DWLP_MSGRESULT when the control
  // answers 0 and the window handles the notification.
  LRESULT OnWmNotify(uint32_t id, WWindow* control, uint32_t code, void*) override {
    gCalls.push_back("window notify " + std::to_string(id) + " " + std::to_string(code));
    lastControl = control;
    return 9;
  }
  WWindow* lastControl = nullptr;
};
// The template is registered under this ID together with the module handle, and the dialog class
// is pointed at the same pair so that DialogCreate finds it.
constexpr int kHookDialogID = 4201;
HMODULE const kTestModule = reinterpret_cast<HMODULE>(uintptr_t(0x7E580000));
TRV_IMPLEMENT_CLASS_RECORD(WHookWindow, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WHookWindow)
void WHookWindow::StaticClassInit() {
  win32::DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  dialog.cx = 120;
  dialog.cy = 60;
  // Only button 1001 gets a control object in the routing test; 1002 stays a bare item, so its
  // clicks show the path taken without a control.
  dialog.items = {win32::dlg::PushButton("Go", 1001, 5, 5, 40, 14),
                  win32::dlg::PushButton("Plain", 1002, 5, 25, 40, 14)};
  win32::RegisterDialogTemplate(kTestModule, kHookDialogID, dialog);
  sClass->DialogClassSetDialogID(kHookDialogID);
  sClass->DialogClassSetInstanceHandle(kTestModule);
}

// A control whose answers the test sets.
class WAnsweringControl : public WControl {
  TRV_DECLARE_CLASS(WAnsweringControl, WClass)

 public:
  // With commandAnswer false the control declines, so the dialog's OnWmCommand runs next.
  bool ControlOnWmCommand(uint32_t code) override {
    gCalls.push_back("control command " + std::to_string(code));
    return commandAnswer;
  }
  // A nonzero notifyAnswer becomes the message result; 0 passes the notification on to the window.
  LRESULT ControlOnWmNotify(uint32_t code, void*) override {
    gCalls.push_back("control notify " + std::to_string(code));
    return notifyAnswer;
  }
  bool commandAnswer = false;
  LRESULT notifyAnswer = 0;
};
TRV_IMPLEMENT_CLASS(WAnsweringControl, WControl, WClass)

class WindowTest : public test::ToolkitTest {
 protected:
  // The base fixture is set up first, and the recorded calls are cleared after it, so no call made
  // during setup remains in the list.
  void SetUp() override {
    test::ToolkitTest::SetUp();
    gCalls.clear();
  }
};

// Returns the outer rectangle in screen coordinates; it stays all zero if GetWindowRect fails.
RECT WindowRect(WWindow* window) {
  RECT rect = {0, 0, 0, 0};
  GetWindowRect(window->WindowGetHandle(), &rect);
  return rect;
}

TEST(WindowClassesTest, ToolkitClassesAreRegisteredAtLoadInOrder) {
  // Record classes make empty records by name; windows, dialogs and controls are
  // not made by name. The controls and the built-in boxes come first and pull in
  // the window, control and dialog classes ahead of the record classes.
  const struct {
    const char* name;
    bool madeByName;
  } order[] = {{"WWindow", false}, {"WControl", false}, {"WDialog", false}, {"WClass", true}, {"WDialogClass", true}};
  // Each class must sit at a strictly higher registry index than the one before it, and since
  // previous starts at 0 the first class must not be at index 0.
  uint32_t previous = 0;
  for (const auto& c : order) {
    SCOPED_TRACE(c.name);
    RClass* record = RClass::StaticGetClassNamed(c.name);
    ASSERT_NE(record, nullptr);
    uint32_t index = 0;
    while (RClass::StaticGetClassIndexed(index) != record) ++index;
    EXPECT_GT(index, previous);
    previous = index;
    RObject* made = record->New();
    EXPECT_EQ(made != nullptr, c.madeByName);
    delete made;
  }
  // Window classes are described by window class records, dialogs by dialog ones.
  EXPECT_NE(ObjCast<WClass>(RClass::StaticGetClassNamed("wwindow")), nullptr);
  // Lookup by name ignores case, as "wwindow" above shows; WDialog's record is a dialog class,
  // while WControl's is only a window class.
  EXPECT_NE(ObjCast<WDialogClass>(RClass::StaticGetClassNamed("WDialog")), nullptr);
  EXPECT_EQ(ObjCast<WDialogClass>(RClass::StaticGetClassNamed("WControl")), nullptr);
  // The toolkit's own handlers are there before any window is made.
  for (const char* command : {"OnWindowSize", "OnWindowAutoResize", "OnWindowClose"})
    EXPECT_NE(WWindow::StaticGetClass()->WindowClassGetCommandHandler(command), nullptr) << command;
  // No move handler is registered by default, which shows that the lookup does not return a
  // handler for unregistered names.
  EXPECT_EQ(WWindow::StaticGetClass()->WindowClassGetCommandHandler("OnWindowMove"), nullptr);
}

TEST_F(WindowTest, HandlersRunMostDerivedFirstUntilOneReturnsFalse) {
  WChainDerived window;
  // The line is formatted first and then split into words; the quoted "b c" stays one argument
  // without its quotes.
  EXPECT_TRUE(window.WindowCommandf("Ping %d \"b c\"", 7));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"derived [Ping] [7] [b c]", "base [Ping] [7] [b c]"}));

  gCalls.clear();
  // The handler is found whatever the case, but argv[0] keeps the case as typed, so the record
  // reads "stop".
  EXPECT_TRUE(window.WindowCommandf("stop"));  // names in any case
  EXPECT_EQ(gCalls, (std::vector<std::string>{"derived [stop]"}));

  gCalls.clear();
  EXPECT_TRUE(window.WindowCommandf("BaseOnly"));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"base [BaseOnly]"}));

  gCalls.clear();
  EXPECT_TRUE(window.WindowCommandf("Twice"));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"first [Twice]"}));

  gCalls.clear();
  EXPECT_FALSE(window.WindowCommandf("Unknown"));
  // An empty line and a line of spaces give no command name; both return false and run nothing.
  EXPECT_FALSE(window.WindowCommandf("%s", ""));
  EXPECT_FALSE(window.WindowCommandf("   "));
  EXPECT_TRUE(gCalls.empty());

  // A base object does not reach the derived class's handlers.
  WChainBase base;
  // The base object's chain starts at WChainBase, so the derived Stop that returns false is never
  // reached, and the base Stop answers true.
  EXPECT_TRUE(base.WindowCommandf("Stop"));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"base [Stop]"}));
}

// A command line past 255 characters runs no handler at all, rather than one
// with a cut argument.
TEST_F(WindowTest, CommandLinesPastTheLimitRunNoHandler) {
  WChainDerived window;
  // "Ping " is 5 characters plus 250 'a' characters, which makes exactly 255 and is accepted; the
  // call on 728 adds one 'a', giving 256, and is refused whole.
  const std::string arg(255 - 5, 'a');
  EXPECT_TRUE(window.WindowCommandf("Ping %s", arg.c_str()));
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0], "derived [Ping] [" + arg + "]");
  gCalls.clear();
  EXPECT_FALSE(window.WindowCommandf("Ping %sa", arg.c_str()));
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(WindowTest, ClosingDeletesTheWindowUnlessAHandlerKeepsIt) {
  WWindow* plain = new WChainBase;
  ASSERT_TRUE(plain->WindowCreate(nullptr, 0, 0, 100, 100, "Plain", WS_OVERLAPPEDWINDOW, 0, 0));
  HWND hwnd = plain->WindowGetHandle();
  // The reference pointer reads null once the object is deleted, which is how the test sees that
  // closing deleted the window.
  CRefPtr ref(plain);
  win32::ScriptedUser::Perform(hwnd, win32::user::Close());
  EXPECT_EQ(ref.GetObject(), nullptr);
  EXPECT_FALSE(IsWindow(hwnd));

  WWindow* kept = new WKeepOnClose;
  ASSERT_TRUE(kept->WindowCreate(nullptr, 0, 0, 100, 100, "Kept", WS_OVERLAPPEDWINDOW, 0, 0));
  ref = kept;
  win32::ScriptedUser::Perform(kept->WindowGetHandle(), win32::user::Close());
  EXPECT_EQ(ref.GetObject(), kept);
  EXPECT_TRUE(IsWindow(kept->WindowGetHandle()));
  delete kept;

  WWindow* passed = new WPassOnClose;
  ASSERT_TRUE(passed->WindowCreate(nullptr, 0, 0, 100, 100, "Passed", WS_OVERLAPPEDWINDOW, 0, 0));
  ref = passed;
  // Sending WM_CLOSE directly takes the same close path as the scripted user's close.
  SendMessageA(passed->WindowGetHandle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(ref.GetObject(), nullptr);
  // The plain window has no recording handler, so only the two class handlers appear, in the order
  // the windows were closed.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"keep", "pass"}));
}

TEST_F(WindowTest, CreateSizesNameTheClientArea) {
  WChainBase window;
  EXPECT_EQ(window.WindowGetText(), nullptr);  // never created
  // A zero width and height give a 640 by 480 client area, and a null title becomes "Unnamed
  // Window".
  ASSERT_TRUE(window.WindowCreate(nullptr, 30, 40, 0, 0, nullptr, WS_OVERLAPPEDWINDOW, 0, 0));
  RECT client;
  ASSERT_TRUE(GetClientRect(window.WindowGetHandle(), &client));
  EXPECT_EQ(client.right - client.left, 640);
  EXPECT_EQ(client.bottom - client.top, 480);
  EXPECT_STREQ(window.WindowGetText(), "Unnamed Window");
  EXPECT_TRUE(IsWindowVisible(window.WindowGetHandle()));
  // The size recorded is the outer one.
  const RECT outer = WindowRect(&window);
  // The width that is stored includes the frame, unlike the client size requested.
  EXPECT_FLOAT_EQ(window.WindowGetCurWidth(), float(outer.right - outer.left));

  WChainBase chosen;
  ASSERT_TRUE(chosen.WindowCreate(nullptr, WWindow::kDefault, WWindow::kDefault, WWindow::kDefault,
                                  WWindow::kDefault, "Chosen", WS_OVERLAPPEDWINDOW, 0, 0));
  const RECT rect = WindowRect(&chosen);
  // When kDefault is passed for the size, the outer window comes out at 960 by 768.
  EXPECT_EQ(rect.right - rect.left, 960);  // the layer's default size
  EXPECT_EQ(rect.bottom - rect.top, 768);
}

TEST_F(WindowTest, ClassRegistersItsWin32ClassOnce) {
  WClass* cls = WChainDerived::StaticGetClass();
  EXPECT_STREQ(cls->WindowClassGetClassName(), "TRV_WIN_WChainDerived");
  EXPECT_EQ(cls->WindowClassGetIconID(), WClass::kDefaultIconID);
  EXPECT_EQ(cls->WindowClassGetBackgroundBrush(), WClass::kDefaultBackgroundBrush);
  // A second call also returns true, so registering the class again is not an error.
  EXPECT_TRUE(cls->WindowClassRegister());
  EXPECT_TRUE(cls->WindowClassRegister());
  WNDCLASSEXA info;
  info.cbSize = sizeof(info);
  EXPECT_TRUE(GetClassInfoExA(nullptr, "TRV_WIN_WChainDerived", &info));
  EXPECT_EQ(info.lpfnWndProc, &WWindow::StaticWindowProc);

  // A record bound to an existing class does not register one.
  WClass* control = WAnsweringControl::StaticGetClass();
  // The record adopts the system BUTTON class name and counts as registered without a class of its
  // own.
  EXPECT_TRUE(control->WindowClassRegisterExisting("BUTTON"));
  EXPECT_TRUE(control->WindowClassIsRegistered());
  EXPECT_STREQ(control->WindowClassGetClassName(), "BUTTON");
}

TEST_F(WindowTest, SizeChangesReachChildrenThatFollowThem) {
  WChainBase parent;
  ASSERT_TRUE(parent.WindowCreate(nullptr, 0, 0, 400, 300, "Parent", WS_OVERLAPPEDWINDOW, 0, 0));
  WChainBase* both = new WChainBase;
  WChainBase* widthOnly = new WChainBase;
  WChainBase* fixed = new WChainBase;
  WChainBase* grandchild = new WChainBase;
  ASSERT_TRUE(both->WindowCreate(&parent, 0, 0, 100, 50, "both", WS_CHILD | WS_VISIBLE, 0, 1));
  ASSERT_TRUE(widthOnly->WindowCreate(&parent, 0, 60, 100, 50, "x", WS_CHILD | WS_VISIBLE, 0, 2));
  ASSERT_TRUE(fixed->WindowCreate(&parent, 0, 120, 100, 50, "fixed", WS_CHILD | WS_VISIBLE, 0, 3));
  ASSERT_TRUE(grandchild->WindowCreate(both, 0, 0, 20, 20, "grand", WS_CHILD | WS_VISIBLE, 0, 4));
  // The two flags are width and height; fixed keeps neither and follows nothing.
  both->WindowSetAutoResize(true, true);
  widthOnly->WindowSetAutoResize(true, false);
  grandchild->WindowSetAutoResize(true, false);
  EXPECT_EQ(parent.TreeGetChildCount(), 3u);

  const RECT outer = WindowRect(&parent);
  // The parent grows by 50 by 30. both goes from 100x50 to 150x80, widthOnly to 150x50, and fixed
  // stays 100x50. grandchild follows both's 50-pixel width gain, from 20 to 70.
  SetWindowPos(parent.WindowGetHandle(), nullptr, 0, 0, outer.right - outer.left + 50,
               outer.bottom - outer.top + 30, SWP_NOMOVE | SWP_NOZORDER);
  struct Expected {
    WWindow* window;
    LONG width, height;
  } const expected[] = {{both, 150, 80}, {widthOnly, 150, 50}, {fixed, 100, 50}, {grandchild, 70, 20}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.window->WindowGetText());
    const RECT rect = WindowRect(e.window);
    EXPECT_EQ(rect.right - rect.left, e.width);
    EXPECT_EQ(rect.bottom - rect.top, e.height);
  }

  // Shrinking stops at a child's minimum size.
  both->WindowSetMinSize(VVec2(120.0f, 60.0f));
  // Relative to the grown size this shrinks the parent by 100 by 80, which would take both from
  // 150x80 to 50x0; the 120x60 minimum clamps it.
  SetWindowPos(parent.WindowGetHandle(), nullptr, 0, 0, outer.right - outer.left - 50,
               outer.bottom - outer.top - 50, SWP_NOMOVE | SWP_NOZORDER);
  const RECT shrunk = WindowRect(both);
  EXPECT_EQ(shrunk.right - shrunk.left, 120);
  EXPECT_EQ(shrunk.bottom - shrunk.top, 60);
}

TEST_F(WindowTest, DraggingStopsAtTheMinimumSize) {
  WChainBase window;
  ASSERT_TRUE(window.WindowCreate(nullptr, 0, 0, 300, 200, "Drag", WS_OVERLAPPEDWINDOW, 0, 0));
  // The 50x40 drag is clamped to 200x100; the later 260x150 drag is above the minimum and kept as
  // proposed.
  window.WindowSetMinSize(VVec2(200.0f, 100.0f));
  RECT proposed = WindowRect(&window);
  proposed.right = proposed.left + 50;
  proposed.bottom = proposed.top + 40;
  win32::ScriptedUser::DragResize(window.WindowGetHandle(), proposed);
  RECT rect = WindowRect(&window);
  EXPECT_EQ(rect.right - rect.left, 200);
  EXPECT_EQ(rect.bottom - rect.top, 100);

  proposed.right = proposed.left + 260;
  proposed.bottom = proposed.top + 150;
  win32::ScriptedUser::DragResize(window.WindowGetHandle(), proposed);
  rect = WindowRect(&window);
  EXPECT_EQ(rect.right - rect.left, 260);
  EXPECT_EQ(rect.bottom - rect.top, 150);
}

TEST_F(WindowTest, TextIsFormattedAndKeptWhole) {
  WChainBase window;
  // Without a handle, the text is dropped and WindowGetText still returns null until creation.
  window.WindowSetText("ignored %d", 1);  // no window yet: nothing happens
  ASSERT_TRUE(window.WindowCreate(nullptr, 0, 0, 100, 100, "Title", WS_OVERLAPPEDWINDOW, 0, 0));
  EXPECT_STREQ(window.WindowGetText(), "Title");
  window.WindowSetText("Frame %d of %s", 12, "walk");
  EXPECT_STREQ(window.WindowGetText(), "Frame 12 of walk");
  // Around the old fixed size of 1,023 and far past it: the text comes back whole.
  for (size_t length : {size_t(1023), size_t(1024), size_t(2000), size_t(70000)}) {
    const std::string longText(length, 'q');
    window.WindowSetText("%s", longText.c_str());
    EXPECT_EQ(std::string(window.WindowGetText()), longText) << length;
  }
}

TEST_F(WindowTest, DestroyDeletesChildrenAndReleasesTheHandle) {
  WChainBase* parent = new WChainBase;
  ASSERT_TRUE(parent->WindowCreate(nullptr, 0, 0, 100, 100, "Parent", WS_OVERLAPPEDWINDOW, 0, 0));
  WChainBase* child = new WChainBase;
  ASSERT_TRUE(child->WindowCreate(parent, 0, 0, 10, 10, "Child", WS_CHILD, 0, 1));
  HWND parentHwnd = parent->WindowGetHandle(), childHwnd = child->WindowGetHandle();
  EXPECT_EQ(WWindow::StaticWindowGetObject(childHwnd), child);
  CRefPtr childRef(child);
  // WindowDestroy deletes the child object and destroys both handles but keeps the parent object,
  // which the test deletes itself.
  EXPECT_TRUE(parent->WindowDestroy());
  EXPECT_EQ(childRef.GetObject(), nullptr);
  EXPECT_EQ(parent->WindowGetHandle(), nullptr);
  EXPECT_FALSE(parent->TreeHasChildren());
  EXPECT_FALSE(IsWindow(parentHwnd));
  EXPECT_FALSE(IsWindow(childHwnd));
  delete parent;
}

TEST_F(WindowTest, ControlsAnswerTheirMessagesBeforeTheWindow) {
  WHookWindow* dialog = new WHookWindow;
  ASSERT_TRUE(dialog->DialogCreate(nullptr, false));
  WAnsweringControl* go = new WAnsweringControl;
  // Binds the control object to the dialog's existing item 1001 rather than making a new window.
  ASSERT_TRUE(go->ControlCreate(dialog, 1001));
  HWND hwnd = dialog->WindowGetHandle();

  // WM_COMMAND: the control first; the window only when the control declines.
  win32::ScriptedUser::Perform(hwnd, win32::user::Click(1001));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"control command 0", "window command 1001 0"}));
  EXPECT_EQ(dialog->lastControl, go);
  gCalls.clear();
  go->commandAnswer = true;
  win32::ScriptedUser::Perform(hwnd, win32::user::Click(1001));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"control command 0"}));
  gCalls.clear();
  // An item without a control object goes to the window at once.
  win32::ScriptedUser::Perform(hwnd, win32::user::Click(1002));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"window command 1002 0"}));
  EXPECT_EQ(dialog->lastControl, nullptr);

  // WM_NOTIFY: a nonzero answer of the control is the result; 0 lets the window
  // answer. Either way the dialog reports it as its message result.
  NMHDR header;
  header.hwndFrom = go->WindowGetHandle();
  header.idFrom = 1001;
  header.code = 77;
  gCalls.clear();
  go->notifyAnswer = 5;
  SendMessageA(hwnd, WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&header));
  // Dialog procedures return their result through DWLP_MSGRESULT, so the test reads it there
  // rather than from SendMessageA.
  EXPECT_EQ(GetWindowLongPtrA(hwnd, DWLP_MSGRESULT), 5);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"control notify 77"}));
  gCalls.clear();
  go->notifyAnswer = 0;
  SendMessageA(hwnd, WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&header));
  EXPECT_EQ(GetWindowLongPtrA(hwnd, DWLP_MSGRESULT), 9);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"control notify 77", "window notify 1001 77"}));
  delete dialog;
}

TEST_F(WindowTest, UnAdjustIsTheInverseOfAdjust) {
  struct Case {
    DWORD style, exStyle;
    bool menu;
  } const cases[] = {{WS_OVERLAPPEDWINDOW, 0, true},
                     {WS_POPUP | WS_CAPTION, WS_EX_CLIENTEDGE, false},
                     {WS_CHILD | WS_BORDER, WS_EX_TOOLWINDOW, false}};
  for (const Case& c : cases) {
    // Each case turns a client rectangle into an outer one and back; the result must match the
    // start exactly.
    RECT client = {10, 20, 110, 220};
    RECT rect = client;
    ASSERT_TRUE(AdjustWindowRectEx(&rect, c.style, c.menu, c.exStyle));
    ASSERT_TRUE(WIN_UnAdjustWindowRectEx(&rect, c.style, c.menu, c.exStyle));
    EXPECT_EQ(rect.left, client.left);
    EXPECT_EQ(rect.top, client.top);
    EXPECT_EQ(rect.right, client.right);
    EXPECT_EQ(rect.bottom, client.bottom);
  }
  // A null rectangle is refused with false.
  EXPECT_FALSE(WIN_UnAdjustWindowRectEx(nullptr, 0, false, 0));
}

}  // namespace

}  // namespace TRV
