/*
 * Tests modal and modeless dialogs made from templates registered under a module handle and a
 * number. The fixture registers template 200, an input box with a labelled edit field 1003, OK,
 * Cancel and an Other button numbered 3. It also registers 201, the same box made visible and
 * captioned Modeless. Run shows 200 modally with InputProc, which finds the test's Seen record
 * through DWLP_USER. Tests queue ScriptedUser actions before Run, or perform them on a modeless
 * box, then check the result, Seen and the focus, and that the owner is enabled and the box gone
 * however the loop ended.
 */
#include <stdexcept>

#include "Fixture.h"

using namespace win32test;
using namespace win32;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A fixed handle value that only serves as the key under which templates are registered and looked
// up.
HMODULE const kModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7A000));

// text is the edit field's text, taken on OK. changes counts EN_CHANGE from field 1003, and the
// three flags steer what InputProc does at start and on the Other button.
struct Seen {
  std::vector<std::string> events;
  std::string text;
  int changes = 0;
  bool disableCancel = false;
  bool throwOnOther = false;
  bool askOnOther = false;
};

// A type of its own lets a test tell a throw from the dialog procedure apart from a ScriptError.
struct Broken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The record pointer read first comes from DWLP_USER, which WM_INITDIALOG fills from lParam, so
// that case reloads the pointer after storing it.
INT_PTR CALLBACK InputProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* seen = reinterpret_cast<Seen*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      seen = reinterpret_cast<Seen*>(lParam);
      if (seen->disableCancel) EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
      return TRUE;
    case WM_COMMAND:
      // EN_CHANGE is counted before the BN_CLICKED filter below, which would otherwise return
      // early for every edit notification.
      if (LOWORD(wParam) == 1003 && HIWORD(wParam) == EN_CHANGE) ++seen->changes;
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      switch (LOWORD(wParam)) {
        case IDOK: {
          char text[64];
          GetDlgItemTextA(dialog, 1003, text, sizeof text);
          seen->text = text;
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        // Other does not end the dialog: it logs, then may throw or open a nested message box
        // whose answer is logged.
        case 3:
          seen->events.push_back("other");
          if (seen->throwOnOther) throw Broken("other clicked");
          if (seen->askOnOther)
            seen->events.push_back(MessageBoxA(dialog, "Sure?", "Ask", MB_YESNO) == IDYES ? "yes" : "no");
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

class DialogTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    DialogTemplate t;
    t.caption = "Input";
    t.cx = 160;
    t.cy = 60;
    t.items = {dlg::LText("Name:", IDC_STATIC, 5, 5, 40, 8), dlg::EditText(1003, 50, 5, 100, 12),
               dlg::DefPushButton("OK", IDOK, 5, 40, 40, 14), dlg::PushButton("Cancel", IDCANCEL, 50, 40, 40, 14),
               dlg::PushButton("Other", 3, 95, 40, 40, 14)};
    ASSERT_TRUE(RegisterDialogTemplate(kModule, 200, t));
    // The same template, now visible on creation, is registered again as 201.
    t.style |= WS_VISIBLE;
    t.caption = "Modeless";
    ASSERT_TRUE(RegisterDialogTemplate(kModule, 201, t));
    owner = MakeRecorder("Owner");
  }
  // Shows template 200 modally with the test's Seen as the init parameter, and returns the value
  // EndDialog was given.
  INT_PTR Run() { return DialogBoxParamA(kModule, MAKEINTRESOURCEA(200), owner, InputProc, reinterpret_cast<LPARAM>(&seen)); }
  HWND owner = nullptr;
  Seen seen;
};

TEST_F(DialogTest, ModalDialogRunsUntilEndDialogWithItsOwnerDisabled) {
  bool ownerEnabledMeanwhile = true;
  ScriptedUser::Queue(user::Type(1003, "abc"),
                      user::Do([&](HWND) { ownerEnabledMeanwhile = IsWindowEnabled(owner) != FALSE; }),
                      user::Click(IDOK));
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(seen.text, "abc");
  // Typing 'abc' changes the field three times, one EN_CHANGE per letter.
  EXPECT_EQ(seen.changes, 3);
  // The Do action sampled the owner while the loop ran: it was disabled then, and it is enabled
  // and active again afterwards.
  EXPECT_FALSE(ownerEnabledMeanwhile);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  EXPECT_EQ(FindWindowA(nullptr, "Input"), nullptr);
}

TEST_F(DialogTest, KeysNavigateAndEndTheDialog) {
  struct Case {
    std::vector<UserAction> keys;
    INT_PTR result;
    std::vector<std::string> events;
  } cases[] = {
      {{user::Key(VK_RETURN)}, IDOK, {}},
      {{user::Key(VK_ESCAPE)}, IDCANCEL, {}},
      // From the edit box: OK, then Cancel has the focus; Enter clicks the focused button.
      {{user::Key(VK_TAB), user::Key(VK_TAB), user::Key(VK_RETURN)}, IDCANCEL, {}},
      // Shift+Tab wraps to the last tab stop.
      {{user::Key(VK_TAB, true), user::Key(VK_RETURN), user::Key(VK_ESCAPE)}, IDCANCEL, {"other"}},
  };
  // In the last case, Shift+Tab from the edit field wraps to Other, Enter presses it without
  // ending the box, and Escape then cancels.
  for (Case& c : cases) {
    seen = Seen{};
    for (UserAction& a : c.keys) ScriptedUser::Queue(a);
    EXPECT_EQ(Run(), c.result);
    EXPECT_EQ(seen.events, c.events);
  }
}

// Escape there does nothing a person sees: the scripted Escape fails naming the
// dialog, and Enter after it still confirms.
TEST_F(DialogTest, EscapeDoesNothingWhileCancelIsDisabled) {
  seen.disableCancel = true;
  ScriptedUser::Queue(user::Key(VK_ESCAPE), user::Key(VK_RETURN));
  EXPECT_THROW(Run(), ScriptError);
  EXPECT_THAT(ScriptedUser::LastError(), HasSubstr("the dialog 'Input' took no action for the key Escape"));
  // The Return queued behind the failed Escape is taken off before the next run queues its own.
  ScriptedUser::TakePending();
  ScriptedUser::Queue(user::Key(VK_RETURN));
  EXPECT_EQ(Run(), IDOK);
}

TEST_F(DialogTest, TheCloseButtonCancels) {
  ScriptedUser::Queue(user::Close());
  EXPECT_EQ(Run(), IDCANCEL);
}

TEST_F(DialogTest, ANestedMessageBoxTakesTheNextAnswer) {
  // The IDYES answer is taken by the message box that InputProc opens inside the dialog's loop,
  // between the two clicks.
  seen.askOnOther = true;
  ScriptedUser::Queue(user::Click(3), user::Answer(IDYES), user::Click(IDOK));
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(seen.events, (std::vector<std::string>{"other", "yes"}));
}

TEST_F(DialogTest, AWaitingDialogWithoutScriptFailsFastAndCleansUp) {
  // No action is queued, so the first wait fails at once.
  EXPECT_THROW(Run(), ScriptError);
  EXPECT_THAT(ScriptedUser::LastError(), HasSubstr("dialog 'Input' is waiting for the user"));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(FindWindowA(nullptr, "Input"), nullptr);
}

TEST_F(DialogTest, ActionsThatDoNotFitFail) {
  struct Case {
    UserAction action;
    const char* error;
  } cases[] = {
      {user::Answer(IDOK), "which is not a message box"},
      {user::Click(999), "has no control 999"},
      {user::Colour(RGB(1, 2, 3)), "does not fit dialog 'Input'"},
  };
  for (Case& c : cases) {
    ScriptedUser::Queue(c.action);
    EXPECT_THROW(Run(), ScriptError);
    EXPECT_THAT(ScriptedUser::LastError(), HasSubstr(c.error));
  }
  // With Cancel disabled in the procedure, a click on it, control 2, fails as disabled.
  seen.disableCancel = true;
  ScriptedUser::Queue(user::Click(IDCANCEL));
  EXPECT_THROW(Run(), ScriptError);
  EXPECT_THAT(ScriptedUser::LastError(), HasSubstr("control 2 of dialog 'Input' is disabled"));
}

TEST_F(DialogTest, ExceptionsFromTheDialogProcedureLeaveTheModalLoop) {
  seen.throwOnOther = true;
  ScriptedUser::Queue(user::Click(3));
  // The procedure's own exception passes out of Run unchanged, and the owner and the box are still
  // restored.
  EXPECT_THROW(Run(), Broken);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(FindWindowA(nullptr, "Input"), nullptr);
}

TEST_F(DialogTest, QuitEndsTheModalLoopAndIsPostedAgain) {
  ScriptedUser::Queue(user::Do([](HWND) { PostQuitMessage(5); }));
  // PostQuitMessage ends the modal loop with 0, and the WM_QUIT with exit code 5 is posted again
  // for the caller's loop to find.
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(IsWindowEnabled(owner));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(DialogTest, TemplatesAreFoundByModuleAndNumber) {
  // An unregistered number fails with ERROR_RESOURCE_NAME_NOT_FOUND, and a null module finds no
  // template even for 200. '#200' is the number's string form. A template with an unknown class
  // fails creation with -1.
  EXPECT_EQ(DialogBoxParamA(kModule, MAKEINTRESOURCEA(999), owner, InputProc, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(200), owner, InputProc, 0), -1);
  EXPECT_NE(FindDialogTemplate(kModule, "#200"), nullptr);
  DialogTemplate bad;
  bad.items = {dlg::Control("", 5, "NoSuchClass", 0, 0, 0, 10, 10)};
  RegisterDialogTemplate(kModule, 202, bad);
  EXPECT_EQ(DialogBoxParamA(kModule, MAKEINTRESOURCEA(202), owner, InputProc, reinterpret_cast<LPARAM>(&seen)), -1);
}

TEST_F(DialogTest, ControlsArePlacedInDialogUnits) {
  ScriptedUser::Queue(user::Do([](HWND dialog) {
                        RECT r;
                        GetWindowRect(GetDlgItem(dialog, 1003), &r);
                        POINT p{r.left, r.top};
                        ScreenToClient(dialog, &p);
                        // Every expected pixel value is twice the template's: the edit field at
                        // 50, 5 and 100 wide sits at 100, 10 and is 200 wide, and the 160 by 60
                        // box has a 320 by 120 client area.
                        EXPECT_EQ(p.x, 100);
                        EXPECT_EQ(p.y, 10);
                        EXPECT_EQ(r.right - r.left, 200);
                        RECT client;
                        GetClientRect(dialog, &client);
                        EXPECT_EQ(client.right, 320);
                        EXPECT_EQ(client.bottom, 120);
                        // The first tab stop has the focus; OK is the default button.
                        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1003));
                        EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
                      }),
                      user::Key(VK_ESCAPE));
  Run();
}

TEST_F(DialogTest, ModelessDialogsTakeKeysThroughIsDialogMessage) {
  HWND dialog = CreateDialogParamA(kModule, MAKEINTRESOURCEA(201), owner, InputProc, reinterpret_cast<LPARAM>(&seen));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(IsWindowVisible(dialog));
  ScriptedUser::Perform(dialog, user::Type(1003, "xy"));
  // Enter in the field presses the default OK, which copies the text into seen.
  ScriptedUser::Perform(dialog, user::Key(VK_RETURN));
  EXPECT_EQ(seen.text, "xy");
  // EndDialog leaves a modeless dialog standing.
  EXPECT_TRUE(IsWindow(dialog));
  ScriptedUser::Perform(dialog, user::Click(3));
  EXPECT_THAT(seen.events, ElementsAre("other"));
}

// Pages made from DS_CONTROL templates inside a box: the controls of the one shown
// take their place in the box's Tab order, Shift+Tab goes back through them, those
// of the hidden one are passed over, and a letter a page's check box marks ticks it
// from the box.
TEST_F(DialogTest, TabAndMarkedLettersReachTheControlsOfTheShownPage) {
  DialogTemplate page;
  page.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
  page.cx = 100;
  page.cy = 30;
  page.items = {dlg::EditText(2001, 5, 5, 60, 12), dlg::AutoCheckBox("&Loop", 2002, 5, 18, 60, 10)};
  ASSERT_TRUE(RegisterDialogTemplate(kModule, 202, page));
  // Without WS_VISIBLE, this second page is made hidden.
  page.style = WS_CHILD | DS_CONTROL;
  page.items = {dlg::EditText(2101, 5, 5, 60, 12), dlg::AutoCheckBox("&Hidden", 2102, 5, 18, 60, 10)};
  ASSERT_TRUE(RegisterDialogTemplate(kModule, 203, page));
  HWND dialog = CreateDialogParamA(kModule, MAKEINTRESOURCEA(201), owner, InputProc, reinterpret_cast<LPARAM>(&seen));
  ASSERT_TRUE(dialog);
  HWND shown = CreateDialogParamA(kModule, MAKEINTRESOURCEA(202), dialog, nullptr, 0);
  ASSERT_TRUE(shown && CreateDialogParamA(kModule, MAKEINTRESOURCEA(203), dialog, nullptr, 0));
  SetFocus(GetDlgItem(dialog, 3));
  const struct {
    UserAction key;
    int focus;
  } steps[] = {
      {user::Key(VK_TAB), 2001},       {user::Key(VK_TAB), 2002}, {user::Key(VK_TAB), 1003},
      {user::Key(VK_TAB, true), 2002}, {user::Key(VK_TAB, true), 2001}, {user::Key(VK_TAB, true), 3},
  };
  // From Other, Tab goes through the shown page's field and check box and then round to 1003, and
  // Shift+Tab retraces that path; the hidden page's 2101 and 2102 never take the focus.
  for (const auto& s : steps) {
    ScriptedUser::Perform(dialog, s.key);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus);
  }
  // The letter marked in '&Loop' ticks 2002 and moves the keyboard to it.
  ScriptedUser::Perform(dialog, user::Key('L', false, false, true));
  EXPECT_EQ(IsDlgButtonChecked(shown, 2002), BST_CHECKED);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 2002);
  // '&Hidden' belongs to the hidden page, so its letter reaches nothing and the focus stays put.
  ScriptedUser::Perform(dialog, user::Key('H', false, false, true));
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 2002) << "a control of the hidden page answered";
}

}  // namespace

namespace {

// A letter that several controls of a box mark presses none of them: each time it
// is struck the keyboard goes on to the next of them (past a label, to the control
// after it), round to the first; a letter that marks one still presses it.
TEST_F(DialogTest, ALetterThatSeveralControlsMarkGoesFromOneToTheNext) {
  DialogTemplate t;
  t.caption = "Shared";
  t.style |= WS_VISIBLE;
  t.cx = 200;
  t.cy = 80;
  t.items = {dlg::LText("&Name:", IDC_STATIC, 5, 5, 40, 8), dlg::EditText(1003, 50, 5, 100, 12),
             dlg::LText("N&otes:", IDC_STATIC, 5, 20, 40, 8), dlg::EditText(1004, 50, 20, 100, 12),
             dlg::PushButton("&Next", 3, 5, 40, 40, 14), dlg::PushButton("&Other", 4, 50, 40, 40, 14),
             dlg::DefPushButton("OK", IDOK, 95, 60, 40, 14), dlg::PushButton("Cancel", IDCANCEL, 140, 60, 40, 14)};
  ASSERT_TRUE(RegisterDialogTemplate(kModule, 204, t));
  HWND dialog = CreateDialogParamA(kModule, MAKEINTRESOURCEA(204), owner, InputProc, reinterpret_cast<LPARAM>(&seen));
  ASSERT_TRUE(dialog);
  // Starting from OK, each marked letter looks forward and wraps round, so the first N finds
  // Name's field before the Next button.
  SetFocus(GetDlgItem(dialog, IDOK));
  const struct {
    const char* how;
    char letter;
    int focus;  // the control holding the keyboard after the letter
  } steps[] = {
      {"N to the field Name labels", 'N', 1003},
      {"N again to the Next button, not pressed", 'N', 3},
      {"N round to the field", 'N', 1003},
      {"O to Notes' field", 'O', 1004},
      {"O again to the Other button, not pressed", 'O', 4},
  };
  // A label's letter lands on the field after it; 'N&otes' marks O, so O goes to 1004 before the
  // Other button.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.how);
    ScriptedUser::Perform(dialog, user::Key(s.letter, false, false, true));
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus);
  }
  // seen.events stays empty, so neither Next nor Other was pressed by its letter.
  EXPECT_THAT(seen.events, ElementsAre()) << "a button that shares its letter was pressed";
  DestroyWindow(dialog);
}

}  // namespace
