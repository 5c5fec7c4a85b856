// Talkwright at a display (keys and clicks sent with XTest to a private Xvfb, the
// program's own message loop running) when another program changed the file
// open in it: Ctrl+S asks before it writes over that change, on the screen,
// naming the file; N leaves the file on disk as it is and the document
// modified; a click on Yes where the screen shows it writes the document.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TalkwrightTestApp.h"
#include "XServer.h"
#include "mainfrm.h"
#include "win32/Display.h"

// Xlib after the test framework, whose names its macros would hit.
#include "XPerson.h"
#include "ScreenInk.h"

namespace twtest {
namespace saveconflict {
namespace {

using win32::ScriptedUser;
using win32test::ClickAt;
using win32test::Strike;

const char kQuest[] = "[Root]\nConversation=Start\n[Start]\nSpeaker=Tobel\nLongText=Hello.\nSoundFile=Q.Start\n";

class SaveConflictScreenTest : public AppTest {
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
  // Runs the program's message loop while a person, on a thread of its own, does
  // what person says, until done() holds.
  void RunUntil(const std::function<void(Display*)>& person, const std::function<bool()>& done) {
    std::string name = server.Name();
    std::thread thread([&] {
      Display* own = XOpenDisplay(name.c_str());
      if (!own) return;
      win32test::AwaitFocus(own);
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

TEST_F(SaveConflictScreenTest, CtrlSOverAnotherProgramsChangeAsksAndNoKeepsIt) {
  WriteFile(Path("Q.dlg"), kQuest);
  ASSERT_TRUE(StartProgram({Path("Q.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  char appTitle[64] = {};
  ASSERT_GT(::LoadStringA(nullptr, AFX_IDS_APP_TITLE, appTitle, sizeof appTitle), 0);
  // The writer's change, then another program's on disk.
  Doc()->RenameNode(Doc()->FindNode("Start"), "Begin");
  Doc()->SetModifiedFlag(TRUE);
  const std::string theirs = std::string(kQuest) + "[Extra]\nSpeaker=Tobel\nLongText=Another writer's line.\n";
  WriteFile(Path("Q.dlg"), theirs);
  const std::string question = "Q.dlg was changed by another program since it was opened. Replace it with this version?";
  const Ink text = InkOf(question, DT_NOPREFIX), yes = InkOf("&Yes", 0);
  bool textShown = false, keptAfterNo = false, yesShown = false;
  RunUntil([&](Display* own) {
    Strike(own, {XK_s, false, true});
    Window asked = AwaitFocus(own, appTitle);
    int x = 0, y = 0;
    textShown = asked && AwaitInk(own, asked, text, &x, &y);
    Strike(own, {XK_n});
    win32test::AwaitThat([&] { return win32test::ShownFocus(own) != asked; });
    keptAfterNo = ReadFile(Path("Q.dlg")) == theirs;
    Strike(own, {XK_s, false, true});
    asked = AwaitFocus(own, appTitle);
    if ((yesShown = asked && AwaitInk(own, asked, yes, &x, &y))) ClickAt(own, x + yes.width / 2, y + yes.height / 2);
  }, [&] { return !Doc()->IsModified(); });
  EXPECT_TRUE(textShown) << "the question's text is not on the screen";
  EXPECT_TRUE(keptAfterNo) << "No did not leave the other program's file as it was";
  EXPECT_TRUE(yesShown) << "no Yes button on the screen";
  std::vector<const win32::ShownBox*> asked;
  for (const win32::ShownBox& box : ScriptedUser::History())
    if (box.kind == win32::ShownBox::Kind::MessageBox) asked.push_back(&box);
  ASSERT_EQ(asked.size(), 2u);
  for (const win32::ShownBox* box : asked) EXPECT_EQ(box->text, question);
  EXPECT_EQ(asked[0]->answer, IDNO);
  EXPECT_EQ(asked[1]->answer, IDYES);
  const std::string written = ReadFile(Path("Q.dlg"));
  EXPECT_NE(written.find("[Begin]\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("[Extra]"), std::string::npos) << written;
}

}  // namespace
}  // namespace saveconflict
}  // namespace twtest
