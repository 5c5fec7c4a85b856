/*
 * Checks the message queue. Posted and thread messages come out in post order, with WM_QUIT after
 * them and WM_PAINT last, only for visible invalidated windows. Peeks filter by window, including
 * its children, and by message range. A translated key's character comes ahead of older posts,
 * destroyed windows lose their messages, and GetMessageA runs the next scripted user action when
 * nothing waits. Each test starts with a cleared log and a hidden popup to post to.
 */
#include <thread>

#include "Fixture.h"

using namespace win32test;
using ::testing::ElementsAre;

namespace {

class MessageQueueTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    Log().clear();
    // Without WS_VISIBLE this popup never gets WM_PAINT, so posting to it adds no paint messages.
    hidden = MakeRecorder("Q", WS_POPUP);
  }
  // Takes the next message of any kind; 0 when none waits.
  UINT Next(UINT flags = PM_REMOVE) {
    MSG msg;
    // A null window and a range of 0 to 0 accept every message.
    return PeekMessageA(&msg, nullptr, 0, 0, flags) ? msg.message : 0;
  }
  HWND hidden = nullptr;
};

TEST_F(MessageQueueTest, PostedMessagesComeInOrderThenQuitThenPaint) {
  HWND shown = MakeRecorder("Shown", WS_POPUP | WS_VISIBLE);
  // Quit is posted first, yet it comes out after both posted messages.
  PostQuitMessage(3);
  PostMessageA(hidden, WM_USER + 1, 0, 0);
  PostMessageA(nullptr, WM_USER + 2, 0, 0);
  // PM_NOREMOVE leaves the message in place, so the next call takes it again.
  EXPECT_EQ(Next(PM_NOREMOVE), static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(Next(), static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(Next(), static_cast<UINT>(WM_USER + 2));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(msg.hwnd, shown);
  EXPECT_EQ(Next(), 0u);
}

TEST_F(MessageQueueTest, FiltersByWindowAndRange) {
  HWND other = MakeRecorder("Other", WS_POPUP);
  HWND child = MakeRecorder("Child", WS_CHILD, hidden, 1);
  PostMessageA(other, WM_USER, 0, 0);
  PostMessageA(child, WM_USER + 5, 0, 0);
  MSG msg;
  // Filtering on hidden also matches its child's message.
  ASSERT_TRUE(PeekMessageA(&msg, hidden, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, child);
  // Only the WM_USER to other is left, and it is outside this range.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 1, WM_USER + 9, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, other);
}

TEST_F(MessageQueueTest, PaintIsDueOncePerInvalidation) {
  HWND w = MakeRecorder("P", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 0, 50, 50);
  win32::ScriptedUser::RunUntilIdle();
  EXPECT_EQ(Next(), 0u);
  InvalidateRect(w, nullptr, TRUE);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  // Not dispatched, so not validated: still no second WM_PAINT for it.
  EXPECT_EQ(Next(), 0u);
  InvalidateRect(w, nullptr, FALSE);
  Log().clear();
  // UpdateWindow sends the paint straight to the window, so the log has it and nothing stays
  // queued.
  UpdateWindow(w);
  EXPECT_THAT(LogOf("P"), ElementsAre("WM_PAINT"));
  EXPECT_EQ(Next(), 0u);
  // Hidden windows are not painted.
  InvalidateRect(hidden, nullptr, TRUE);
  EXPECT_EQ(Next(), 0u);
}

TEST_F(MessageQueueTest, TranslateTypesTheCharacterNext) {
  PostMessageA(hidden, WM_USER, 0, 0);
  // 'A' without shift types 'a', and the WM_CHAR comes before the WM_USER posted earlier.
  MSG key{hidden, WM_KEYDOWN, 'A', 0, 0, {}};
  EXPECT_TRUE(TranslateMessage(&key));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>('a'));
  MSG none{hidden, WM_KEYDOWN, VK_F1, 0, 0, {}};
  // F1 types no character, so nothing is translated.
  EXPECT_FALSE(TranslateMessage(&none));
}

TEST_F(MessageQueueTest, MessagesOfDestroyedWindowsAreDropped) {
  HWND gone = MakeRecorder("Gone", WS_POPUP);
  PostMessageA(gone, WM_USER, 0, 0);
  // Destroying the window drops its queued message.
  DestroyWindow(gone);
  EXPECT_EQ(Next(), 0u);
  EXPECT_FALSE(PostMessageA(gone, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageA(gone, WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST_F(MessageQueueTest, GetMessageAsksTheScriptedUserWhenNothingWaits) {
  // The action runs only when GetMessageA finds the queue empty, and it posts the message that the
  // call then returns.
  win32::ScriptedUser::Queue(win32::user::Do([this](HWND) { PostMessageA(hidden, WM_USER + 7, 0, 0); }));
  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 7));
  PostQuitMessage(0);
  // WM_QUIT makes GetMessageA return FALSE.
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  // With the queue empty and no action left, the wait could never end, so the call throws.
  EXPECT_THROW(GetMessageA(&msg, nullptr, 0, 0), win32::ScriptError);
  EXPECT_NE(win32::ScriptedUser::LastError().find("no user action is scripted"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(MessageQueueTest, OtherThreadsMayPost) {
  HWND gone = MakeRecorder("Gone", WS_POPUP);
  // Posts from another thread land in this queue; the post to gone is made before gone is
  // destroyed.
  std::thread worker([this, gone] {
    PostMessageA(hidden, WM_USER + 3, 1, 0);
    PostMessageA(gone, WM_USER + 4, 0, 0);
    EXPECT_NE(GetCurrentThreadId(), 1u);
  });
  worker.join();
  // Destroying gone after the join drops the worker's post to it, so only hidden's message
  // remains.
  DestroyWindow(gone);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER + 9, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
  EXPECT_EQ(msg.hwnd, hidden);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER + 9, PM_REMOVE));
}

}  // namespace
