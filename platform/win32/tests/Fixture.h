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

void RegisterRecorder();

class Win32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::ScriptedUser::Reset();
    RegisterRecorder();
  }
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

// A notification that reached a "Host" window: WM_COMMAND (code = the
// notification code) or WM_NOTIFY (code = the NMHDR code, with the list-view and
// tree-view details copied).
struct Note {
  bool command = false;
  int id = 0;
  UINT code = 0;
  int item = -1, sub = 0;            // NMLISTVIEW, NMITEMACTIVATE
  UINT newState = 0, oldState = 0, changed = 0;
  UINT action = 0;                   // NMTREEVIEWA
  HTREEITEM oldItem = nullptr, newItem = nullptr;
};
std::vector<Note>& Notes();
// Codes of Notes(), in order, for one control (all when id is 0).
std::vector<UINT> CodesOf(int id = 0);
// What the host answers to WM_NOTIFY codes (0 when not listed).
std::vector<std::pair<UINT, LRESULT>>& NotifyAnswers();
// A visible pop-up "Host" window at (100, 100), 400 x 300, that records notes.
HWND MakeHost();
HWND MakeControl(HWND host, const char* cls, DWORD style, int id, int x, int y, int w, int h, const char* text = "");

}  // namespace win32test
