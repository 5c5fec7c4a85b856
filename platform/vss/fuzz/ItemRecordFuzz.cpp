// An item record of the database is outside input: any bytes must read without
// harm, and a record that reads must write and read again unchanged.
#include <cstdlib>

#include "vss/VssStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VssItemRecord record;
  if (!VssItemRecordParse(data, size, record)) return 0;
  std::string bytes = VssItemRecordFormat(record);
  VssItemRecord again;
  if (!VssItemRecordParse(bytes.data(), bytes.size(), again) || !(again == record)) abort();
  return 0;
}
