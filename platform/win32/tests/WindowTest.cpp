#include "Fixture.h"

using namespace win32test;
using ::testing::ElementsAre;

namespace {

class WindowTest : public Win32Test {};

TEST_F(WindowTest, CreateSendsCreationMessagesBeforeReturning) {
  Log().clear();
  HWND w = MakeRecorder("Main", WS_OVERLAPPEDWINDOW, nullptr, 0, 50, 60, 300, 200);
  ASSERT_TRUE(w);
  RECT client;
  GetClientRect(w, &client);
  // Frame 4, caption 20: the client area is 292 x 172 at (54, 84).
  EXPECT_THAT(LogOf("Main"), ElementsAre("WM_NCCREATE", "WM_CREATE", "WM_SIZE 292,172", "WM_MOVE 54,84"));
  EXPECT_EQ(client.right, 292);
  EXPECT_EQ(client.bottom, 172);
}

}  // namespace
