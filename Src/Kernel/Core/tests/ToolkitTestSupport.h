// Shared pieces of the window toolkit's tests: a fresh screen for each test, the
// log's recent lines, and a host application whose steps the tests script.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Core/WinApp.h"
#include "Core/Window.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace TRV::test {

// Collects lines replayed from the log's ring.
class LineCollector : public ILogTarget {
 public:
  void LogTargetOpen() override {}
  void LogTargetClose() override {}
  void LogTargetWrite(const char* line) override { lines.push_back(line ? line : ""); }
  std::vector<std::string> lines;
};

// The lines the log keeps since it was last started, oldest first.
inline std::vector<std::string> RecentLogLines() {
  LineCollector collector;
  LOG_WriteRecent(&collector);
  return collector.lines;
}

// Whether a recent log line contains `text`.
inline bool LogHas(const std::string& text) {
  for (const std::string& line : RecentLogLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// A host whose init, tick and shut-down run what the test sets.
class ScriptedApp : public IWinApp {
 public:
  const char* AppGetName(bool full) override { return full ? "Toolkit Test Application" : "ToolkitTest"; }
  float AppGetVersion() override { return 2.5f; }
  uint32_t AppArgc() override { return 3; }
  const char* AppArgv(uint32_t index) override {
    static const char* const kArgs[] = {"toolkit", "-NoVss", "scene.tws"};
    return index < 3 ? kArgs[index] : nullptr;
  }
  bool AppInit() override {
    ++inits;
    if (onInit) onInit();
    return true;
  }
  bool AppTick() override {
    ++ticks;
    if (onTick) onTick(ticks);
    return true;
  }
  void AppShutdown() override {
    ++shutdowns;
    if (onShutdown) onShutdown();
  }

  int inits = 0, ticks = 0, shutdowns = 0;
  std::function<void()> onInit;
  std::function<void(int)> onTick;  // given the number of the tick, from 1
  std::function<void()> onShutdown;
};

// Every test starts on an empty screen with the log stopped (so the loop starts it
// itself), message boxes answered OK when nothing else is scripted, and the
// process-wide window state cleared.
class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::ScriptedUser::Reset();
    win32::ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
    LOG_Shutdown();
    ClearWindowState();
  }
  void TearDown() override {
    ClearWindowState();
    win32::ScriptedUser::Reset();
    LOG_Shutdown();
  }
  static void ClearWindowState() {
    WIN_SetMainWindow(nullptr);
    for (uint32_t slot = 1; slot <= WIN_APP_MAX_DIALOGS; ++slot) WIN_AppRemoveDialog(slot);
    WIN_AppEnableDialogs(true);
  }
};

}  // namespace TRV::test
