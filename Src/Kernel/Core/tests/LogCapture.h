// A log target that keeps the lines written while it is alive, for tests that
// check what the kernel logs.
#pragma once

#include <string>
#include <vector>

#include "Core/Log.h"

class LogCapture : public TRV::ILogTarget {
 public:
  // Lets every level through, developer lines included, without alerts.
  LogCapture() {
    if (!TRV::LOG_IsStarted()) TRV::LOG_Init(TRV::LOG_LEVEL_DEBUG, TRV::LOG_FLAG_DEV);
    mLevel = TRV::LOG_GetLevel();
    mFlags = TRV::LOG_GetFlags();
    TRV::LOG_SetLevel(TRV::LOG_LEVEL_DEBUG, TRV::LOG_FLAG_DEV);
    mHandle = TRV::LOG_AddTarget(this);
  }
  ~LogCapture() override {
    TRV::LOG_RemoveTarget(mHandle);
    TRV::LOG_SetLevel(mLevel, mFlags);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void LogTargetOpen() override {}
  void LogTargetClose() override {}
  void LogTargetWrite(const char* line) override {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back(text);
  }

  // All lines so far, each followed by a line feed.
  std::string Text() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
  void Clear() { lines.clear(); }

  std::vector<std::string> lines;  // without their line feeds

 private:
  uint32_t mHandle = 0;
  TRV::ELogLevel mLevel;
  uint32_t mFlags;
};
