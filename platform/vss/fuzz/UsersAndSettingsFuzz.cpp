// The users' file and the settings file of a database are outside input: any
// bytes must read without harm, and what reads must be what the store can use:
// every user read has a name a log-in takes, a hash of a digest's size and a
// count of rounds a log-in computes; every record of the users' file is read or
// named; the settings give a wait the lock takes.
#include <cstdlib>

#include "vss/Sha256.h"
#include "vss/VssStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VssUsersFile users;
  std::string why;
  if (VssUsersParse(data, size, users, why)) {
    for (const VssUserRecord& user : users.users)
      if (!VssIsValidUserName(user.name.c_str()) || user.hash.size() != CVssSha256::kDigestSize || user.rounds == 0 ||
          user.rounds > 10000000 || user.salt.empty())
        abort();
    for (const VssUnreadRecord& unread : users.unread)
      if (unread.why.empty()) abort();
  } else if (why.empty()) {
    abort();
  }
  VssSettingsFile settings;
  why.clear();
  if (VssSettingsParse(data, size, settings, why)) {
    if (!(settings.lockWait >= 0 && settings.lockWait <= 3600)) abort();
  } else if (why.empty()) {
    abort();
  }
  return 0;
}
