// A log target that keeps the lines it receives, for the system-service tests.
#pragma once

#include <string>
#include <vector>

#include "Core/Log.h"

namespace TRV {

class CSysLogCapture : public ILogTarget {
 public:
  // Registers itself and lets lines of level Log through.
  CSysLogCapture() {
    mLevel = LOG_GetLevel();
    mFlags = LOG_GetFlags();
    LOG_SetLevel(LOG_LEVEL_LOG, mFlags & ~LOG_FLAG_ALERT);
    mHandle = LOG_AddTarget(this);
    lines.clear();  // drop the replayed recent lines
  }
  ~CSysLogCapture() override {
    LOG_RemoveTarget(mHandle);
    LOG_SetLevel(mLevel, mFlags);
  }
  CSysLogCapture(const CSysLogCapture&) = delete;
  CSysLogCapture& operator=(const CSysLogCapture&) = delete;

  void LogTargetOpen() override {}
  void LogTargetClose() override {}
  void LogTargetWrite(const char* line) override { lines.push_back(line ? line : ""); }

  // Whether any line holds `text`.
  bool Has(const std::string& text) const {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string all;
    for (const std::string& l : lines) all += l;
    return all;
  }

  std::vector<std::string> lines;

 private:
  uint32_t mHandle = 0;
  ELogLevel mLevel;
  uint32_t mFlags;
};

}  // namespace TRV
