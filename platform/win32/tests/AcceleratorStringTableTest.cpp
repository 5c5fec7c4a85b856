// Accelerator tables, the string table, debugger output and the program path seam.
#include "Fixture.h"
#include "win32/ModulePath.h"

namespace {

using win32test::Win32Test;

class AcceleratorTest : public Win32Test {};

// Registers accelerator table 128, then checks that TranslateAcceleratorA sends a command only
// when the message type, key and modifier state all match one entry.
TEST_F(AcceleratorTest, KeysWithTheirModifiersBecomeCommands) {
  // Each entry is flags, key, command; FVIRTKEY makes the key a virtual-key code, and the modifier
  // flags must all be held for a match.
  ASSERT_TRUE(win32::RegisterAcceleratorResource(
      nullptr, 128,
      {{FVIRTKEY | FCONTROL, 'S', 57603}, {FVIRTKEY, VK_F3, 32869}, {FVIRTKEY | FSHIFT, VK_DELETE, 57635},
       {FVIRTKEY | FALT, VK_BACK, 57643}, {FVIRTKEY, VK_F10, 32870}}));
  HACCEL table = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(128));
  ASSERT_NE(table, nullptr);
  HWND w = win32test::MakeRecorder("W");
  // Bit 29 is the Alt context bit and the low word is a repeat count of 1.
  const LPARAM kAlt = 0x20000001;
  struct Case {
    UINT message;
    UINT key;
    bool shift, control;
    int command;  // 0: not translated
    LPARAM flags = 1;  // with kAlt: the key is held with Alt (the context bit)
  } cases[] = {
      {WM_KEYDOWN, 'S', false, true, 57603},  {WM_KEYDOWN, 'S', false, false, 0},
      {WM_KEYDOWN, 'S', true, true, 0},       {WM_KEYDOWN, VK_F3, false, false, 32869},
      {WM_KEYUP, VK_F3, false, false, 0},     {WM_KEYDOWN, VK_DELETE, true, false, 57635},
      {WM_SYSKEYDOWN, VK_BACK, false, false, 57643, kAlt}, {WM_KEYDOWN, VK_BACK, false, false, 0},
      // F10 alone is a system key without Alt: its plain entry, not an Alt one.
      {WM_SYSKEYDOWN, VK_F10, false, false, 32870},        {WM_SYSKEYDOWN, VK_F10, false, false, 0, kAlt},
      {WM_SYSKEYDOWN, VK_BACK, false, false, 0},
  };
  // Each case starts with an empty log so that only the command for this key is checked.
  for (const Case& c : cases) {
    win32test::Log().clear();
    // The key state is what the queue last delivered: post the modifiers and take them.
    if (c.shift) PostMessageA(w, WM_KEYDOWN, VK_SHIFT, 1);
    if (c.control) PostMessageA(w, WM_KEYDOWN, VK_CONTROL, 1);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
    MSG msg{w, c.message, c.key, c.flags, 0, {}};
    int translated = TranslateAcceleratorA(w, table, &msg);
    // Only whether translation happened is compared, because the return value is just nonzero on
    // success.
    EXPECT_EQ(translated != 0, c.command != 0) << c.key;
    if (c.command) {
      // A match must send exactly one WM_COMMAND to W, with that entry's command before the slash.
      EXPECT_EQ(win32test::LogOf("W"), std::vector<std::string>{"WM_COMMAND " + std::to_string(c.command) + "/1"});
    }
    // Releasing the modifiers through the queue keeps one case's Shift or Control from leaking
    // into the next.
    if (c.shift) PostMessageA(w, WM_KEYUP, VK_SHIFT, 1);
    if (c.control) PostMessageA(w, WM_KEYUP, VK_CONTROL, 1);
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
  }
  // A destroyed table must no longer translate, and an unregistered id loads as null.
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  MSG msg{w, WM_KEYDOWN, VK_F3, 1, 0, {}};
  EXPECT_FALSE(TranslateAcceleratorA(w, table, &msg));
  EXPECT_EQ(LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(999)), nullptr);
}

TEST(StringTableTest, LoadsCutsAndMisses) {
  win32::RegisterStringResource(nullptr, 57344, "talkwrt");
  win32::RegisterStringResource(nullptr, 7, "");
  char buffer[16];
  // The count excludes the terminator: "talkwrt" gives 7.
  EXPECT_EQ(LoadStringA(nullptr, 57344, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "talkwrt");
  // A 4-byte buffer holds 3 characters plus the terminator, so the string is cut to "tal" and 3 is
  // returned.
  EXPECT_EQ(LoadStringA(nullptr, 57344, buffer, 4), 3);
  EXPECT_STREQ(buffer, "tal");
  // An empty registered string returns 0, the same count as the missing id 8.
  EXPECT_EQ(LoadStringA(nullptr, 7, buffer, sizeof buffer), 0);
  EXPECT_EQ(LoadStringA(nullptr, 8, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  // A null buffer yields 0 instead of a copy.
  EXPECT_EQ(LoadStringA(nullptr, 57344, nullptr, 5), 0);
}

// Writes are joined with no separator added, and a null string adds nothing.
TEST(DebugOutputTest, KeepsWhatWasWritten) {
  win32::ClearDebugOutput();
  OutputDebugStringA("Failed to create toolbar\n");
  OutputDebugStringA(nullptr);
  OutputDebugStringA("x");
  EXPECT_EQ(win32::DebugOutput(), "Failed to create toolbar\nx");
  win32::ClearDebugOutput();
  EXPECT_EQ(win32::DebugOutput(), "");
}

TEST(ProgramPathTest, SeamReplacesTheExecutablePath) {
  char real[512], seen[512];
  ASSERT_GT(GetModuleFileNameA(nullptr, real, sizeof real), 0u);
  win32::SetProgramPath("/tmp/some folder/talkwrt");
  // The count is the replacement's length without the terminator: 24, spaces included.
  EXPECT_EQ(GetModuleFileNameA(nullptr, seen, sizeof seen), 24u);
  EXPECT_STREQ(seen, "/tmp/some folder/talkwrt");
  // Null clears the replacement, so the real executable path returns.
  win32::SetProgramPath(nullptr);
  GetModuleFileNameA(nullptr, seen, sizeof seen);
  EXPECT_STREQ(seen, real);
}

}  // namespace
