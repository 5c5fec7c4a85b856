// The goto dialog through the node view's Goto command.
#include <gtest/gtest.h>

#include "DialogInspection.h"
#include "TalkwrightTestApp.h"
#include "goto.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

using GotoDialogTest = AppTest;

TEST_F(GotoDialogTest, OkWaitsForAChoiceAndSelectsTheNode) {
  WriteConversation(Path("Goto.dlg"), "[Start]\nNextNode=Bye\nNextNode=Ask\n[Bye]\nLongText=Farewell\n[Ask]\nShortText=Why?\n");
  ASSERT_TRUE(Start({Path("Goto.dlg")}));
  CRecordingView* view = ActiveView();
  struct Case {
    int button;
    std::vector<std::string> hints;
  // The recording view shows no items: the node chosen is shown (2), then
  // selected (5). (NodeViewTest has the real tree.)
  } cases[] = {{IDCANCEL, {}}, {IDOK, {"2:Bye", "5:Bye"}}};
  for (const Case& c : cases) {
    view->hints.clear();
    std::vector<std::string> labels;
    bool okAtFirst = true, okAfter = false;
    ScriptedUser::Queue(user::Do([&](HWND h) {
                          labels = Items(h, CGotoDialog::IDC_NODES);
                          okAtFirst = Enabled(h, IDOK);
                        }),
                        user::Select(CGotoDialog::IDC_NODES, 1), user::Do([&](HWND h) { okAfter = Enabled(h, IDOK); }),
                        user::Click(c.button));
    Main()->SendMessage(WM_COMMAND, ID_NODE_GOTO, 0);
    // Sorted labels.
    EXPECT_EQ(labels, (std::vector<std::string>{"[Ask] Why?", "[Bye] Farewell", "[Start]"}));
    EXPECT_FALSE(okAtFirst);
    EXPECT_TRUE(okAfter);
    EXPECT_EQ(view->hints, c.hints);
  }
}

}  // namespace
}  // namespace twtest
