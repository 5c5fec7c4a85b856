// Talkwright by the keyboard at a display (keys sent with XTest to a private Xvfb,
// the program's own message loop running): Ctrl+F4 closes the active document
// window, asking first when it is modified; Alt with a menu's letter and F10 with
// the arrows work the menu bar; the opening warning takes Alt+N as its No.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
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
    "[Greet]\nSpeaker=Tobel\nLongText=Welcome back.\nSoundFile=Cellar.Greet\nNextNode=Ask\n"
    "[Ask]\nSpeaker=Player\nLongText=Any work?\nSoundFile=Cellar.Ask\n";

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
