// Parses arbitrary text with the script test grammar and dumps whatever tree comes
// out to a log target that only counts, so that the tree walk and the line
// formatting run on every accepted input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Core/Log.h"
#include "Core/ScrTest.h"

namespace {

class CountingTarget : public TRV::ILogTarget {
 public:
  void LogTargetOpen() override {}
  void LogTargetClose() override {}
  void LogTargetWrite(const char* line) override { lines += line[0] != 0; }
  uint64_t lines = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CountingTarget target;
  static bool ready = [] {
    TRV::LOG_Init(TRV::LOG_LEVEL_LOG, 0);
    TRV::LOG_AddTarget(&target);
    return true;
  }();
  (void)ready;
  if (size > 8192) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  TRV::SCR_ScriptTestText("fuzz", text.c_str());
  return 0;
}
