// The registry's and the profile files' writers wait for a lock another program
// keeps a bounded time, then give up: nothing changed, the code says the file is
// busy, and the words name the lock and the process holding it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "win32/ErrHandlingApi.h"
#include "win32/FileLock.h"
#include "win32/Profile.h"
#include "win32/Registry.h"

#include "LockKeeper.h"

namespace {

namespace fs = std::filesystem;
using win32test::LockKeeper;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double SecondsOf(const std::function<void()>& act) {
  const auto start = std::chrono::steady_clock::now();
  act();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class KeptLock : public ::testing::Test {
 protected:
  static constexpr double kWait = 0.5;  // seconds

  void SetUp() override {
    char tmpl[] = "/tmp/trv-kept-lock-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    mDir = tmpl;
    mRegistry = mDir + "/registry";
    mProfile = mDir + "/Settings.ini";
    ASSERT_TRUE(RegStoreUseFile(mRegistry.c_str()));
    win32::SetFileLockWait(kWait);
    // Something in both files, so that "nothing changed" has bytes to keep.
    ASSERT_EQ(SetText("Software\\Kept", "Name", "before"), ERROR_SUCCESS);
    ASSERT_TRUE(WritePrivateProfileStringA("Recent", "File1", "/a/one.dlg", mProfile.c_str()));
  }
  void TearDown() override {
    win32::SetFileLockWait(-1);
    RegStoreUseMemory();
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }

  static LSTATUS SetText(const char* key, const char* name, const char* text) {
    HKEY h = nullptr;
    LSTATUS rc = RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(strlen(text) + 1));
    RegCloseKey(h);
    return rc;
  }
  // A profile write, as its error code: ERROR_SUCCESS, else the last error.
  static LSTATUS ProfileWrite(const char* section, const char* key, const char* value, const std::string& file) {
    SetLastError(ERROR_SUCCESS);
    if (WritePrivateProfileStringA(section, key, value, file.c_str())) return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? LSTATUS(-1) : LSTATUS(error);
  }

  std::string mDir, mRegistry, mProfile;
};

// Each kind of change, with the lock another program keeps: the first waits the
// bound and no longer, a second gives up after a short wait only (the program
// waits once for a lock kept from it), and once the keeper lets go the same
// change is made and the next case's wait is a whole one again.
TEST_F(KeptLock, AChangeGivesUpInBoundedTimeNamingTheLockAndChangesNothing) {
  struct Case {
    const char* what;
    bool registry;  // else the profile file
    std::function<LSTATUS()> act;
  } cases[] = {
      {"registry value", true, [] { return SetText("Software\\Kept", "Name", "after"); }},
      {"registry new key", true, [] { return SetText("Software\\Other", "Name", "x"); }},
      {"registry delete value",
       true,
       [] {
         HKEY h = nullptr;
         if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return LSTATUS(-1);
         const LSTATUS rc = RegDeleteValueA(h, "Name");
         RegCloseKey(h);
         return rc;
       }},
      {"registry delete key", true, [] { return RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Kept"); }},
      {"profile key", false, [this] { return ProfileWrite("Recent", "File1", "/b/two.dlg", mProfile); }},
      {"profile new section", false, [this] { return ProfileWrite("Window", "Left", "10", mProfile); }},
      {"profile delete key", false, [this] { return ProfileWrite("Recent", "File1", nullptr, mProfile); }},
      {"profile delete section", false, [this] { return ProfileWrite("Recent", nullptr, nullptr, mProfile); }},
  };
  for (bool stopped : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (stopped ? ", keeper stopped" : ", keeper running"));
      const std::string lock = c.registry ? mRegistry + ".lock" : mProfile;
      const std::string file = c.registry ? mRegistry : mProfile;
      const std::string before = Contents(file);
      LockKeeper keeper(lock, stopped);
      ASSERT_TRUE(keeper.Held());
      LSTATUS rc = ERROR_SUCCESS;
      const double took = SecondsOf([&] { rc = c.act(); });
      EXPECT_EQ(rc, ERROR_SHARING_VIOLATION);
      EXPECT_GE(took, kWait) << "it waited";
      EXPECT_LT(took, kWait + 5) << "and gave up";
      const std::string said = win32::LastFileLockBusy();
      EXPECT_NE(said.find(lock), std::string::npos) << said;
      EXPECT_NE(said.find("process " + std::to_string(keeper.Pid())), std::string::npos) << said;
      EXPECT_EQ(Contents(file), before);
      // Asked again while it is still kept: refused without a second wait.
      const double again = SecondsOf([&] { rc = c.act(); });
      EXPECT_EQ(rc, ERROR_SHARING_VIOLATION);
      EXPECT_LT(again, kWait) << "no second whole wait";
      EXPECT_EQ(Contents(file), before);
      keeper.LetGo();
      EXPECT_EQ(c.act(), ERROR_SUCCESS) << "made once the lock is free";
      EXPECT_NE(Contents(file), before);
      // Back as it was for the next case.
      if (c.registry) {
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Other");
        ASSERT_EQ(SetText("Software\\Kept", "Name", "before"), ERROR_SUCCESS);
      } else {
        std::ofstream(mProfile, std::ios::binary | std::ios::trunc) << before;
      }
      ASSERT_EQ(Contents(file), before);
    }
  }
}

// The lock of one file kept from the program does not cut the wait for another's.
TEST_F(KeptLock, GivingUpOnOneLockLeavesTheOthersAWholeWait) {
  LockKeeper registry(mRegistry + ".lock", false);
  ASSERT_TRUE(registry.Held());
  EXPECT_EQ(SetText("Software\\Kept", "Name", "after"), ERROR_SHARING_VIOLATION);
  const std::string other = mDir + "/Other.ini";
  ASSERT_TRUE(WritePrivateProfileStringA("A", "B", "c", other.c_str()));
  LockKeeper profile(other, false);
  ASSERT_TRUE(profile.Held());
  LSTATUS rc = ERROR_SUCCESS;
  const double took = SecondsOf([&] { rc = ProfileWrite("A", "B", "d", other); });
  EXPECT_EQ(rc, ERROR_SHARING_VIOLATION);
  EXPECT_GE(took, kWait);
  EXPECT_NE(win32::LastFileLockBusy().find(other), std::string::npos) << win32::LastFileLockBusy();
}

}  // namespace
