/*
 * Checks message boxes answered by the scripted user: which result each button set gives for an
 * answer, Escape, Return or a close. An action that does not fit the box, or no action at all,
 * throws a ScriptError whose message names the box. Other tests cover the disabling of the owner
 * while the box is up, or of every window for a task-modal box without owner. The last test checks
 * the history of boxes and the automatic answer the scripted user keeps.
 */
#include "Fixture.h"

using namespace win32test;
using namespace win32;
using ::testing::HasSubstr;

namespace {

class MessageBoxTest : public Win32Test {};

TEST_F(MessageBoxTest, AnswersByTypeAndKey) {
  struct Case {
    UINT type;
    UserAction action;
    int want;
  } cases[] = {
      {MB_OK, user::Answer(IDOK), IDOK},
      {MB_OK, user::Key(VK_ESCAPE), IDOK},
      {MB_OK, user::Close(), IDOK},
      {MB_OKCANCEL, user::Key(VK_ESCAPE), IDCANCEL},
      {MB_OKCANCEL, user::Key(VK_RETURN), IDOK},
      {MB_YESNO, user::Answer(IDYES), IDYES},
      {MB_YESNO, user::Answer(IDNO), IDNO},
      {MB_YESNO | MB_DEFBUTTON2, user::Key(VK_RETURN), IDNO},
      {MB_YESNOCANCEL, user::Close(), IDCANCEL},
      {MB_RETRYCANCEL, user::Answer(IDRETRY), IDRETRY},
      {MB_ABORTRETRYIGNORE, user::Answer(IDIGNORE), IDIGNORE},
  };
  for (Case& c : cases) {
    // The action is queued before the call, and the box takes its answer from the queue.
    ScriptedUser::Queue(c.action);
    EXPECT_EQ(MessageBoxA(nullptr, "Text", "Caption", c.type), c.want) << c.type << " " << c.action.Describe();
  }
}

TEST_F(MessageBoxTest, UnfitOrMissingAnswersFailFast) {
  struct Case {
    UINT type;
    bool scripted;
    UserAction action;
    const char* error;
  } cases[] = {
      {MB_OK, true, user::Answer(IDYES), "has no such button"},
      {MB_YESNO, true, user::Close(), "has no close button"},
      {MB_YESNO, true, user::Colour(0), "does not fit message box 'Delete Level'"},
      {MB_YESNO, false, user::Answer(IDOK), "message box 'Delete Level' (\"Are you sure?\") is waiting for the user"},
      // Escape where the box has no Cancel does nothing, as for a person.
      {MB_YESNO, true, user::Key(VK_ESCAPE), "message box 'Delete Level' (\"Are you sure?\") took no action for the key Escape"},
      {MB_ABORTRETRYIGNORE, true, user::Key(VK_ESCAPE),
       "message box 'Delete Level' (\"Are you sure?\") took no action for the key Escape"},
  };
  for (Case& c : cases) {
    // An unscripted case queues nothing, so the box finds no action and reports that it is waiting
    // for the user.
    if (c.scripted) ScriptedUser::Queue(c.action);
    EXPECT_THROW(MessageBoxA(nullptr, "Are you sure?", "Delete Level", c.type), ScriptError);
    EXPECT_THAT(ScriptedUser::LastError(), HasSubstr(c.error));
    // No window captioned "Delete Level" may remain after the throw.
    EXPECT_EQ(FindWindowA(nullptr, "Delete Level"), nullptr);
  }
}

TEST_F(MessageBoxTest, TheOwnerIsDisabledMeanwhileAndRestoredAfter) {
  HWND owner = MakeRecorder("Owner");
  bool enabledMeanwhile = true;
  // The Do action runs while the box is showing, so it sees the owner's state before the box ends.
  ScriptedUser::Queue(user::Do([&](HWND) { enabledMeanwhile = IsWindowEnabled(owner) != FALSE; }),
                      user::Answer(IDOK));
  MessageBoxA(owner, "Hello", "Box", MB_OK);
  EXPECT_FALSE(enabledMeanwhile);
  EXPECT_TRUE(IsWindowEnabled(owner));

  // An owner that was disabled already stays so.
  EnableWindow(owner, FALSE);
  // The box must not enable an owner it found disabled.
  ScriptedUser::Queue(user::Answer(IDOK));
  MessageBoxA(owner, "Hello", "Box", MB_OK);
  EXPECT_FALSE(IsWindowEnabled(owner));
}

TEST_F(MessageBoxTest, TaskModalBoxesWithoutOwnerDisableEveryWindow) {
  HWND a = MakeRecorder("A");
  HWND b = MakeRecorder("B");
  int disabled = 0;
  // Each disabled window adds 1, so 2 means both were disabled while the box was up.
  ScriptedUser::Queue(user::Do([&](HWND) { disabled = !IsWindowEnabled(a) + !IsWindowEnabled(b); }), user::Answer(IDOK));
  MessageBoxA(nullptr, "x", "y", MB_OK | MB_TASKMODAL);
  EXPECT_EQ(disabled, 2);
  EXPECT_TRUE(IsWindowEnabled(a) && IsWindowEnabled(b));
}

TEST_F(MessageBoxTest, HistoryAndAutoAnswer) {
  ScriptedUser::Queue(user::Answer(IDNO));
  // A null caption is recorded as "Error", as history[0] shows below.
  MessageBoxA(nullptr, "Delete it?", nullptr, MB_YESNO | MB_ICONQUESTION);
  // From here the boxes are answered with no queued actions.
  ScriptedUser::SetMessageBoxAutoAnswer(IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "Again?", "Q", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "Fine", "Q", MB_OK), IDOK);  // no Yes: the default button
  const auto& history = ScriptedUser::History();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].caption, "Error");
  EXPECT_EQ(history[0].text, "Delete it?");
  EXPECT_EQ(history[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(history[0].answer, IDNO);
  EXPECT_EQ(history[2].answer, IDOK);
}

}  // namespace
