// Shared pieces of the window layer's tests: a fresh session per test and a window
// class that records the messages it receives.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace win32test {

class Win32Test : public ::testing::Test {
 protected:
  void SetUp() override { win32::ScriptedUser::Reset(); }
  void TearDown() override {
    EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "scripted actions were left unplayed";
    win32::ScriptedUser::Reset();
  }
};

// Messages that reached windows of the "Recorder" class, as "name:MESSAGE".
std::vector<std::string>& Log();
// Registers the "Recorder" class once; its windows log the messages of interest
// and otherwise behave as DefWindowProcA.
void RegisterRecorder();
// A visible top-level recorder window named name.
HWND MakeRecorder(const char* name, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, HWND parent = nullptr,
                  int id = 0, int x = 10, int y = 10, int w = 200, int h = 100);
// The log entries for messages of one window.
std::vector<std::string> LogOf(const std::string& name);

}  // namespace win32test
