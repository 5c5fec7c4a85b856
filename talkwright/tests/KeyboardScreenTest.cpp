// Talkwright by the keyboard at a display (keys sent with XTest to a private Xvfb,
// the program's own message loop running): Ctrl+F4 closes the active document
// window, asking first when it is modified; Alt with a menu's letter and F10 with
// the arrows work the menu bar; the opening warning takes Alt+N as its No.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TalkwrightTestApp.h"
#include "XServer.h"
#include "app.h"
#include "mainfrm.h"
#include "resources.h"
#include "script.h"
#include "win32/Display.h"

// Xlib after the test framework, whose names its macros would hit.
#include "XPerson.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
using win32test::FindShownWindow;
using win32test::Strike;
using win32test::Stroke;

const char kCellar[] =
    "[Root]\nConversation=Greet\n"
    "[Greet]\nSpeaker=Tobel\nLongText=Welcome back.\nNextNode=Ask\n"
    "[Ask]\nSpeaker=Player\nLongText=Any work?\n";

class KeyboardScreenTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    std::string why;
    bool missing = false;
    if (!server.Start(&why, &missing)) {
      if (missing) GTEST_SKIP() << "display tests skipped: " << why;
      FAIL() << why;
    }
    ASSERT_TRUE(win32::OpenDisplay(server.Name().c_str()));
    win32::SetDisplayIdleLimit(10);
  }
  void TearDown() override {
    AppTest::TearDown();
    win32::CloseDisplay();
  }
  CMainFrame* Frame() const { return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr; }
  CTalkwrightDoc* Doc() const { return Frame() ? dynamic_cast<CTalkwrightDoc*>(Frame()->GetActiveDocument()) : nullptr; }
  CView* Shown() const { return Frame() && Frame()->MDIGetActive() ? Frame()->MDIGetActive()->GetActiveView() : nullptr; }
  // Runs the program's message loop (accelerators and all) while a person, on a
  // thread of its own, does what person says, until done() holds; a wait of 10 s
  // with no input fails the test.
  void RunUntil(const std::function<void(Display*)>& person, const std::function<bool()>& done) {
    std::string name = server.Name();
    std::thread thread([&] {
      Display* own = XOpenDisplay(name.c_str());
      if (!own) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      person(own);
      XCloseDisplay(own);
    });
    try {
      MSG msg;
      for (int i = 0; i < 100000 && !done() && ::GetMessageA(&msg, nullptr, 0, 0); ++i)
        if (!app->PreTranslateMessage(&msg)) {
          ::TranslateMessage(&msg);
          ::DispatchMessageA(&msg);
        }
    } catch (const win32::ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    thread.join();
    ScriptedUser::RunUntilIdle();
  }

  win32test::PrivateXServer server;
};

// Ctrl+F4 closes the active document window as its close box does: at once when
// unchanged, after the question when modified, which a person answers with N.
TEST_F(KeyboardScreenTest, CtrlF4ClosesTheActiveDocumentWindow) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  char appTitle[64] = {};
  ASSERT_GT(::LoadStringA(nullptr, AFX_IDS_APP_TITLE, appTitle, sizeof appTitle), 0);
  const std::string boxCaption = appTitle;
  struct Case {
    const char* what;
    bool modified;  // then the question comes, and the person answers it with N
  } cases[] = {{"unchanged", false}, {"modified, N to the question", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::SendMessageA(Frame()->m_hWnd, WM_COMMAND, ID_FILE_NEW, 0);
    ScriptedUser::RunUntilIdle();
    CMDIChildWnd* child = Frame()->MDIGetActive();
    ASSERT_NE(child, nullptr);
    const HWND window = child->m_hWnd;
    const std::string title = Doc()->GetTitle().GetString();
    ASSERT_NE(title, "Cellar.dlg");
    if (c.modified) Doc()->SetModifiedFlag(TRUE);
    const size_t asked = ScriptedUser::History().size();
    RunUntil([&](Display* own) {
      Strike(own, {XK_F4, false, true});
      if (!c.modified) return;
      for (int i = 0; i < 100 && !FindShownWindow(own, boxCaption); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Strike(own, {XK_n});
    }, [&] { return !::IsWindow(window); });
    EXPECT_FALSE(::IsWindow(window)) << "the document window is still open";
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(std::string(Doc()->GetTitle().GetString()), "Cellar.dlg") << "the first document is active again";
    if (c.modified) {
      ASSERT_EQ(ScriptedUser::History().size(), asked + 1);
      EXPECT_EQ(ScriptedUser::History().back().text, "Save changes to " + title + "?");
      EXPECT_EQ(ScriptedUser::History().back().answer, IDNO);
    } else {
      EXPECT_EQ(ScriptedUser::History().size(), asked) << "asked about an unchanged document";
    }
  }
}

// The menu bar by the keys: Alt+V then S shows the Script view; F10, the arrows
// along the bar to View, Enter to open it, Enter on its first item, Nodes.
TEST_F(KeyboardScreenTest, AltWithAMenusLetterAndF10WorkTheMenuBar) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  ASSERT_EQ(Shown(), Doc()->GetNodeView());
  // The bar: File, Edit, Nodes, Script, View, ...: View is the fifth.
  char view[32] = {};
  ASSERT_GT(::GetMenuStringA(::GetMenu(Frame()->m_hWnd), 4, view, sizeof view, MF_BYPOSITION), 0);
  ASSERT_STREQ(view, "&View");
  struct Case {
    const char* how;
    std::vector<Stroke> keys;
    bool script;  // the Script view shown after, else the Nodes view
  } cases[] = {
      {"Alt+V, S", {{XK_v, true}, {XK_s}}, true},
      {"F10, Right to View, Enter, Enter",
       {{XK_F10}, {XK_Right}, {XK_Right}, {XK_Right}, {XK_Right}, {XK_Return}, {XK_Return}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const size_t shown = ScriptedUser::History().size();
    CView* const expected = c.script ? Doc()->GetScriptView() : static_cast<CView*>(Doc()->GetNodeView());
    RunUntil([&](Display* own) {
      for (const Stroke& s : c.keys) Strike(own, s);
    }, [&] { return Shown() == expected && !::FindWindowA("#32768", nullptr); });
    EXPECT_EQ(Shown(), c.script ? Doc()->GetScriptView() : static_cast<CView*>(Doc()->GetNodeView()));
    EXPECT_EQ(::FindWindowA("#32768", nullptr), nullptr) << "a menu window stayed up";
    // One popup was shown, View's, and its command was the one chosen.
    ASSERT_EQ(ScriptedUser::History().size(), shown + 1);
    EXPECT_EQ(ScriptedUser::History().back().kind, win32::ShownBox::Kind::Menu);
    EXPECT_EQ(ScriptedUser::History().back().answer, c.script ? ID_VIEW_SCRIPT : ID_VIEW_NODES);
  }
}

// Ctrl+S on a new conversation: the save box proposes the document's name with it
// selected, so the name the person types replaces it and is the file written; the
// document is titled by it.
TEST_F(KeyboardScreenTest, CtrlSWritesTheTypedName) {
  ASSERT_TRUE(StartProgram({}));
  ASSERT_NE(Doc(), nullptr);
  const std::string proposed = Doc()->GetTitle().GetString();
  struct stat written {};
  RunUntil([&](Display* own) {
    Strike(own, {XK_s, false, true});
    for (int i = 0; i < 100 && !FindShownWindow(own, "Save As"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (KeySym sym : {XK_t, XK_a, XK_l, XK_k, XK_period, XK_d, XK_l, XK_g, XK_Return}) Strike(own, {sym}, 50);
  }, [&] { return ::stat(Path("talk.dlg").c_str(), &written) == 0 && !Doc()->IsModified(); });
  EXPECT_EQ(::stat(Path("talk.dlg").c_str(), &written), 0) << "no file of the typed name";
  EXPECT_NE(::stat(Path("talk.dlg" + proposed).c_str(), &written), 0) << "the proposed name was kept";
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(std::string(Doc()->GetTitle().GetString()), "talk.dlg");
  EXPECT_EQ(std::string(Doc()->GetPathName().GetString()), Path("talk.dlg"));
}

// Shift+F10 and the menu key in the node tree open the selected node's menu at
// its label, wherever the mouse is.
TEST_F(KeyboardScreenTest, ShiftF10AndTheMenuKeyOpenTheSelectedNodesMenuAtIt) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
  HTREEITEM item = tree.GetRootItem();
  ASSERT_NE(item, nullptr);
  tree.SelectItem(item);
  tree.SetFocus();
  ScriptedUser::RunUntilIdle();
  CRect label;
  ASSERT_TRUE(tree.GetItemRect(item, &label, TRUE));
  CPoint at(label.left, label.CenterPoint().y);
  tree.ClientToScreen(&at);
  const struct {
    const char* how;
    Stroke key;
  } cases[] = {{"Shift+F10", {XK_F10, false, false, true}}, {"the menu key", {XK_Menu}}};
  // The mapped top-level X windows of the server, with where they stand.
  const auto mapped = [](Display* own) {
    std::vector<std::pair<::Window, POINT>> found;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(own, DefaultRootWindow(own), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(own, children[i], &a) && a.map_state == IsViewable)
        found.emplace_back(children[i], POINT{a.x, a.y});
    }
    if (children) XFree(children);
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const size_t shown = ScriptedUser::History().size();
    POINT menu{-1, -1};
    RunUntil([&](Display* own) {
      XTestFakeMotionEvent(own, -1, 1270, 1010, 0);
      const auto before = mapped(own);
      Strike(own, c.key);
      // The menu is the window that came; the person looks where it is and leaves it.
      for (int i = 0; i < 100 && menu.x < 0; ++i) {
        for (const auto& now : mapped(own))
          if (std::none_of(before.begin(), before.end(), [&](const auto& b) { return b.first == now.first; }))
            menu = now.second;
        if (menu.x < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      Strike(own, {XK_Escape});
    }, [&] { return ScriptedUser::History().size() > shown; });
    ASSERT_EQ(ScriptedUser::History().size(), shown + 1) << "no menu";
    EXPECT_EQ(ScriptedUser::History().back().kind, win32::ShownBox::Kind::Menu);
    EXPECT_NE(ScriptedUser::History().back().text.find("Promote"), std::string::npos);
    EXPECT_EQ(ScriptedUser::History().back().answer, 0);
    EXPECT_NEAR(menu.y, at.y, 10) << "the menu is not at the node";
    EXPECT_NEAR(menu.x, at.x, 10);
  }
}

// A file whose nodes are not all in the tree opens with the warning; Alt+N, the
// accelerator of Add Node behind it, is the box's No: nothing is added or mended.
TEST_F(KeyboardScreenTest, AltNAnswersTheOpeningWarningNo) {
  WriteFile(Path("Two.dlg"), "[A]\nNextNode=B\n[B]\n[C]\nNextNode=D\n[D]\n");
  char title[64] = {};
  ASSERT_GT(::LoadStringA(nullptr, AFX_IDS_APP_TITLE, title, sizeof title), 0);
  std::string name = server.Name(), caption = title;
  std::thread person([&] {
    Display* own = XOpenDisplay(name.c_str());
    if (!own) return;
    for (int i = 0; i < 100 && !FindShownWindow(own, caption); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Strike(own, {XK_n, true});
    XCloseDisplay(own);
  });
  bool started = false;
  try {
    started = StartProgram({Path("Two.dlg")});
  } catch (const win32::ScriptError& e) {
    ADD_FAILURE() << e.what();
  }
  person.join();
  ASSERT_TRUE(started);
  ASSERT_NE(Doc(), nullptr);
  const auto& history = ScriptedUser::History();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back().kind, win32::ShownBox::Kind::MessageBox);
  EXPECT_EQ(history.back().text,
            "Warning! All nodes are not being displayed in the dialog tree. Would you like to correct this?");
  EXPECT_EQ(history.back().answer, IDNO);
  EXPECT_EQ(Doc()->GetNodeCount(), 4) << "a node was added behind the box";
  EXPECT_FALSE(Doc()->IsModified());
  EXPECT_EQ(Doc()->GetNodeView()->GetTreeCtrl().GetCount(), 2u) << "a node was added to the tree";
}

}  // namespace
}  // namespace twtest
