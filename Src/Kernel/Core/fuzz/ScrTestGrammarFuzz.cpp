// Parses arbitrary text with the script test grammar and dumps whatever tree comes
// out to a log target that only counts, so that the tree walk and the line
// formatting run on every accepted input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Core/fuzz/FuzzLogTarget.h"
#include "Core/ScrTest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  std::string text(reinterpret_cast<const char*>(data), size);
  TRV::SCR_ScriptTestText("fuzz", text.c_str());
  return 0;
}
