// An item record of the database, and the intent a change of several steps
// leaves beside the records, are outside input: any bytes must read without
// harm, a record that reads must agree with itself and write and read again
// unchanged, and so must an intent.
#include <cstdlib>

#include "vss/SsAuto.h"
#include "vss/VssStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VssItemRecord record;
  std::string why;
  if (VssItemRecordParse(data, size, record, why)) {
    // What a reader relies on once a record reads: a file's newest version has
    // its section, and every check-out builds on a version the file has.
    if (record.type == VSSITEM_FILE && (record.version == 0 || record.history.size() != record.version)) abort();
    for (const VssCheckoutRecord& c : record.checkouts)
      if (c.version == 0 || c.version > record.version) abort();
    std::string bytes = VssItemRecordFormat(record);
    VssItemRecord again;
    if (!VssItemRecordParse(bytes.data(), bytes.size(), again) || !(again == record)) abort();
  } else if (why.empty()) {
    abort();
  }
  VssIntent intent;
  if (VssIntentParse(data, size, intent, why)) {
    std::string bytes = VssIntentFormat(intent);
    VssIntent again;
    if (!VssIntentParse(bytes.data(), bytes.size(), again, why) || !(again == intent)) abort();
  } else if (why.empty()) {
    abort();
  }
  return 0;
}
