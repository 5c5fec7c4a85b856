// Any bytes as a stored condition: load, and when a condition came back, store it
// again and compare. No crash, no leak, nothing allocated beyond the bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DialogCondition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FBufferReader reader(Data, static_cast<int64_t>(Size));
  DialogCondition* condition = nullptr;
  reader << condition;
  if (condition) {
    if (reader.IsError()) std::abort();
    std::vector<uint8_t> again;
    FBufferWriter writer(again);
    writer << condition;
    // The text ends at its first zero byte, so the stored form is a prefix at most.
    if (again.size() > static_cast<size_t>(reader.Tell())) std::abort();
    delete condition;
  }
  return 0;
}
