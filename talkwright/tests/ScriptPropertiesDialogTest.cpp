// The script properties dialog: the speakers offered and the word count over the
// script view's sequence, under its speaker filter and the display-all flag.
#include <gtest/gtest.h>

#include "DialogInspection.h"
#include "TalkwrightTestApp.h"
#include "script.h"
#include "scriptprops.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;
using S = CScriptPropertiesDialog;

// The first node (Start) is never part of the script. Words: A 3, B 1 (its
// short text comes first), D 3 ("Don't" is two), C 2. D's speaker is Tobel in
// other letters, which the game takes for Tobel.
const char kScript[] =
    "[Start]\nSpeaker=Player\nLongText=Not counted at all.\nNextNode=A\nNextNode=D\n"
    "[A]\nSpeaker=Tobel\nLongText=Welcome, well met!\nNextNode=B\n"
    "[B]\nSpeaker=Vessa\nShortText=Why?\nLongText=Why not, then?\n"
    "[D]\nSpeaker=tobel\nLongText=Don't go.\nNextNode=C\n"
    "[C]\nSpeaker=Corro\nLongText=  Go -- now \n";

class ScriptPropertiesDialogTest : public AppTest {
 protected:
  // The file with the real node view and a script view beside it, made active.
  void SetUp() override {
    AppTest::SetUp();
    viewClass = RUNTIME_CLASS(CNodeView);
    WriteConversation(Path("Script.dlg"), kScript);
    ASSERT_TRUE(Start({Path("Script.dlg")}));
    ActiveNodeView()->FillTree();
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CScriptView);
    CMDIChildWnd* child = Main()->MDIGetActive();
    script = static_cast<CScriptView*>(child->CreateView(&context, 0xE903));
    ASSERT_NE(script, nullptr);
    script->m_pDocument = ActiveDoc();
    ActiveDoc()->SetScriptView(script);
    script->OnInitialUpdate();
    child->SetActiveView(script);
  }
  CScriptView* script = nullptr;
};

TEST_F(ScriptPropertiesDialogTest, WordCountFollowsTheChosenSpeakerAndTheScriptFilter) {
  struct Case {
    const char* what;
    int filter;  // the script view's speaker: a row of the dialog's list (0: none)
    bool displayAll;
    std::vector<std::string> counts;  // at opening, then after choosing each row 0..4
  } cases[] = {
      {"no filter", 0, false, {"9", "9", "0", "6", "1", "2"}},
      {"Tobel's lines only", 2, false, {"6", "6", "0", "6", "0", "0"}},
      {"Tobel's, displaying all", 2, true, {"6", "9", "0", "6", "1", "2"}},
  };
  CTalkwrightDoc* doc = ActiveDoc();
  for (const Case& c : cases) {
    CSpeaker* filter = c.filter ? doc->GetSpeaker(c.filter - 1) : nullptr;
    script->SetCurrentSpeaker(filter);
    doc->m_bDisplayAllSpeakers = c.displayAll;
    std::vector<std::string> counts, speakers;
    int selected = -1;
    auto count = [&counts] { return user::Do([&counts](HWND h) { counts.push_back(ControlText(h, S::IDC_WORD_COUNT)); }); };
    ScriptedUser::Queue(user::Do([&](HWND h) {
                          speakers = Items(h, S::IDC_SPEAKER);
                          selected = Selected(h, S::IDC_SPEAKER);
                        }),
                        count());
    // Each row after another one, so that every choice is a change.
    for (int row = 0; row < 5; ++row)
      ScriptedUser::Queue(user::Select(S::IDC_SPEAKER, row == 1 ? 0 : 1), user::Select(S::IDC_SPEAKER, row), count());
    ScriptedUser::Queue(user::Click(IDOK));
    Main()->SendMessage(WM_COMMAND, ID_SCRIPT_PROPERTIES, 0);
    EXPECT_EQ(speakers, (std::vector<std::string>{"None", "Player", "Tobel", "Vessa", "Corro"})) << c.what;
    EXPECT_EQ(selected, c.filter) << c.what;
    EXPECT_EQ(counts, c.counts) << c.what;
    // OK keeps the speaker chosen last, Corro: the script view shows his lines.
    EXPECT_EQ(script->GetCurrentSpeaker(), doc->GetSpeaker(3)) << c.what;
  }
}

// Closing the box without OK (Escape, its close box) keeps the view's speaker;
// OK with "None" shows every speaker's lines again.
TEST_F(ScriptPropertiesDialogTest, OnlyOkAppliesTheSpeakerChosen) {
  CTalkwrightDoc* doc = ActiveDoc();
  const struct {
    const char* how;
    int from;                // the view's speaker before: a row of the list (0: none)
    int chosen;              // the row chosen in the box
    win32::UserAction close;
    int after;               // the view's speaker after
  } cases[] = {
      {"Escape", 2, 3, user::Key(VK_ESCAPE), 2},
      {"the close box", 2, 3, user::Close(), 2},
      {"OK on None", 2, 0, user::Click(IDOK), 0},
      {"OK on Vessa", 0, 3, user::Click(IDOK), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    script->SetCurrentSpeaker(c.from ? doc->GetSpeaker(c.from - 1) : nullptr);
    ScriptedUser::Queue(user::Select(S::IDC_SPEAKER, c.chosen), c.close);
    Main()->SendMessage(WM_COMMAND, ID_SCRIPT_PROPERTIES, 0);
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    EXPECT_EQ(script->GetCurrentSpeaker(), c.after ? doc->GetSpeaker(c.after - 1) : nullptr);
  }
}

TEST(CountWordsTest, WordsAreRunsOfAsciiLetters) {
  struct Case {
    const char* text;
    int words;
  } cases[] = {
      {"", 0},
      {"  ... 42 ", 0},
      {"Hello", 1},
      {"Don't stop", 3},
      {"well-met,friend", 3},
      {"Caf\xc3\xa9 \xc3\xbc" "ber", 2},  // bytes past ASCII split words
      {"a1b2c", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(CountWords(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace twtest
