// Why a write failed, in the save helper's words, for each writer of the layer:
// the save itself, the profile files and the registry store. Each failure keeps
// the old bytes and says the reason a person can act on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "FullDisk.h"
#include "WriterPlaces.h"
#include "win32/FileSave.h"
#include "win32/Profile.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

using trv::testing::SetImmutable;

// One writer of the layer: writes `path` anew (each time with other bytes, so
// that no write is one that changes nothing) and says why it could not.
struct Writer {
  const char* name;
  std::function<bool(const std::string& path, std::string& why)> write;
};

// 32 KiB of the next letter.
std::string NextText() {
  static int count = 0;
  return std::string(32 * 1024, char('a' + count++ % 26));
}

std::vector<Writer> Writers() {
  return {
      {"the save",
       [](const std::string& path, std::string& why) {
         win32::FileSave save;
         const std::string text = NextText();
         if (save.Begin(path, 0644, win32::FileStamp::Of(path)) && save.Write(text.data(), text.size()) &&
             save.Commit())
           return true;
         why = save.Reason();
         return false;
       }},
      {"a profile file",
       [](const std::string& path, std::string& why) {
         if (WritePrivateProfileStringA("Settings", "Big", NextText().c_str(), path.c_str()))
           return true;
         why = ProfileLastWriteFailure();
         return false;
       }},
      {"the registry store",
       [](const std::string& path, std::string& why) {
         if (!RegStoreUseFile(path.c_str())) {
           why = "(the store refused the file)";
           return false;
         }
         HKEY key = nullptr;
         LSTATUS status = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                          &key, nullptr);
         const std::string text = NextText();
         if (status == ERROR_SUCCESS)
           status = RegSetValueExA(key, "Big", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                   DWORD(text.size() + 1));
         if (key) RegCloseKey(key);
         RegStoreUseMemory();
         if (status == ERROR_SUCCESS) return true;
         why = RegStoreLastWriteFailure();
         return false;
       }},
  };
}

class WriteFailureReasonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/trv-reasons-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  std::string dir;
};

// A place each writer is pointed at, and what it must say. The old file, where
// there is one, is kept byte for byte.
TEST_F(WriteFailureReasonTest, EachWriterSaysWhyInTheSameWords) {
  // The old content: a store file or profile as each writer leaves it.
  struct Place {
    const char* what;
    // Makes the place below `at` (a fresh folder) and returns the path to write;
    // "" when the machine cannot make it (the reason in `skip`).
    std::function<std::string(const std::string& at, std::string& skip)> make;
    std::string said;  // the reason, with "AT" for the folder
  } places[] = {
      {"a read-only file",
       [](const std::string& at, std::string&) {
         Write(at + "/file", "old");
         chmod((at + "/file").c_str(), 0444);
         return at + "/file";
       },
       "it is read-only"},
      {"a link to a file",
       [](const std::string& at, std::string&) {
         Write(at + "/other", "old");
         fs::create_symlink(at + "/other", at + "/file");
         return at + "/file";
       },
       "it is a link"},
      {"a folder at the name",
       [](const std::string& at, std::string&) {
         fs::create_directory(at + "/file");
         return at + "/file";
       },
       "it is a folder"},
      {"an immutable folder, where nothing new is made",
       [](const std::string& at, std::string& skip) {
         fs::create_directory(at + "/ro");
         if (!SetImmutable(at + "/ro", true)) {
           skip = "the file system here keeps no immutable flag, or the test may not set it";
           return std::string();
         }
         return at + "/ro/file";
       },
       "the folder AT/ro is marked immutable"},
      {"an immutable file",
       [](const std::string& at, std::string& skip) {
         Write(at + "/file", "old");
         if (!SetImmutable(at + "/file", true)) {
           skip = "the file system here keeps no immutable flag, or the test may not set it";
           return std::string();
         }
         return at + "/file";
       },
       "it is marked immutable"},
  };
  const std::vector<Writer> writers = Writers();
  int n = 0;
  for (const Place& place : places) {
    for (const Writer& writer : writers) {
      SCOPED_TRACE(std::string(writer.name) + " onto " + place.what);
      const std::string at = dir + "/" + std::to_string(++n);
      fs::create_directory(at);
      std::string skip;
      const std::string path = place.make(at, skip);
      if (path.empty()) {
        std::cout << "[  SKIPPED ] " << place.what << ": " << skip << "\n";
        continue;
      }
      const std::string before = fs::is_regular_file(path) ? Read(path) : "";
      std::string why;
      EXPECT_FALSE(writer.write(path, why));
      std::string said = place.said;
      if (said.find("AT") != std::string::npos) said.replace(said.find("AT"), 2, at);
      EXPECT_EQ(why, said);
      if (fs::is_regular_file(path)) {
        EXPECT_EQ(Read(path), before) << "the old bytes stay";
      }
      SetImmutable(path, false);
      SetImmutable(at + "/ro", false);
    }
  }
}

// A full disk: each writer's old file stays whole, and each says the disk is full.
TEST_F(WriteFailureReasonTest, AFullDiskIsSaidAsSuch) {
  trv::testing::FullDisk disk(dir + "/small");
  if (!disk.Mounted()) GTEST_SKIP() << disk.SkipReason();
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    const std::string path = disk.Path() + "/file";
    std::string why;
    fs::remove(path);
    // The old file is one the writer made itself, so that it reads it well.
    ASSERT_TRUE(writer.write(path, why)) << why;
    const std::string before = Read(path);
    // Another write of the same size needs as many blocks again.
    ASSERT_TRUE(disk.Fill());
    EXPECT_FALSE(writer.write(path, why));
    EXPECT_EQ(why, "the disk is full");
    EXPECT_EQ(Read(path), before) << "the old bytes stay";
    disk.Empty();
  }
}

// The words themselves, for a system error with nothing at the name to look at.
TEST(WhyNotWritten, TheSystemsErrorsInWords) {
  struct Case {
    int error;
    const char* said;
  } cases[] = {
      {ENOSPC, "the disk is full"},     {EDQUOT, "the disk is full"},
      {EFBIG, "the disk is full"},      {EROFS, "the disk is read-only"},
      {ELOOP, "it is a link"},          {EIO, "input/output error"},
      {ENOENT, "the folder /nonexistent-trv does not exist"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win32::WhyNotWritten("/nonexistent-trv/file", c.error), c.said) << c.error;
}

}  // namespace
