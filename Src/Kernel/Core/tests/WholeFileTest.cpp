// Files read whole: the size is taken from the open file before a byte is read,
// so a file a reader cannot hold is refused at once, whatever it claims (sparse
// files of gigabytes cost no disk here), and a size never wraps.
#include "Core/WholeFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Core/Disk.h"

using namespace TRV;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kGiB = uint64_t(1) << 30;

TEST(WholeFile, TheSizeIsTakenFromTheOpenFileBeforeReading) {
  char name[] = "/tmp/TrvWholeFileTest-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string root = name;
  fs::create_directory(root + "/folder");
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string bytes;   // written first
    uint64_t size;       // then made this long with holes (0: as written)
    uint64_t most;       // the reader's limit
    bool read;
    const char* refusal;  // the reason given; "" for none
  };
  const std::string body("MM\0body", 7);
  const Case cases[] = {
      {"empty", "", 0, DISK_WHOLE_FILE_MOST, true, ""},
      {"NULs kept", body, 0, DISK_WHOLE_FILE_MOST, true, ""},
      {"at the reader's limit", body, 0, 7, true, ""},
      {"past the reader's limit", body, 0, 6, false, "the file holds 7 bytes, more than the 6 bytes that can be read"},
      // One byte past what a string can hold with its NUL: once the count plus one
      // wrapped to 0 and four gigabytes were copied to nowhere.
      {"4 GiB less one byte", body, 4 * kGiB - 1, DISK_WHOLE_FILE_MOST, false,
       "the file holds 4294967295 bytes, more than the 4294967294 bytes that can be read"},
      // Once read as its first 7 bytes: the size cut to 32 bits.
      {"4 GiB and 7 bytes", body, 4 * kGiB + 7, DISK_WHOLE_FILE_MOST, false,
       "the file holds 4294967303 bytes, more than the 4294967294 bytes that can be read"},
      {"5 GiB", body, 5 * kGiB, DISK_WHOLE_FILE_MOST, false,
       "the file holds 5368709120 bytes, more than the 4294967294 bytes that can be read"},
      {"a limit past a string's is a string's", body, 5 * kGiB, uint64_t(1) << 40, false,
       "the file holds 5368709120 bytes, more than the 4294967294 bytes that can be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root + "/file.bin";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    if (c.size) {
      ASSERT_EQ(truncate(path.c_str(), off_t(c.size)), 0);
    }
    CDatString bytes("left alone"), refusal("stale");
    EXPECT_EQ(DISK_ReadWholeFile(path.c_str(), bytes, c.most, &refusal), c.read);
    EXPECT_STREQ(*refusal, c.refusal);
    if (c.read) {
      ASSERT_EQ(bytes.GetLength(), c.bytes.size());
      EXPECT_EQ(std::string(*bytes, bytes.GetLength()), c.bytes);
      EXPECT_EQ((*bytes)[c.bytes.size()], '\0');
    } else {
      EXPECT_STREQ(*bytes, "left alone");
    }
  }
  // What does not open as a regular file is refused without a reason, and without
  // waiting for a writer.
  for (const char* other : {"/missing.bin", "/folder", "/fifo"}) {
    SCOPED_TRACE(other);
    CDatString bytes("left alone"), refusal("stale");
    EXPECT_FALSE(DISK_ReadWholeFile((root + other).c_str(), bytes, DISK_WHOLE_FILE_MOST, &refusal));
    EXPECT_STREQ(*refusal, "");
    EXPECT_STREQ(*bytes, "left alone");
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

// What the format's look at the first bytes was given, last time.
struct SSeen {
  std::string head;
  uint64_t size = 0;
  int calls = 0;
} gSeen;

// A format of files that begin with "MM" and hold no more than their third byte
// says, at most 64 bytes.
bool MmHeader(const uint8_t* head, uint32_t length, uint64_t size, CDatString& reason) {
  gSeen.head.assign(reinterpret_cast<const char*>(head), length);
  gSeen.size = size;
  ++gSeen.calls;
  if (length < 3 || head[0] != 'M' || head[1] != 'M') {
    reason = "it does not begin with MM";
    return false;
  }
  if (size > head[2]) {
    reason.Setf("it claims %u bytes but holds %llu", head[2], static_cast<unsigned long long>(size));
    return false;
  }
  return true;
}

TEST(WholeFile, AFormatJudgesTheFirstBytesBeforeTheRestIsRead) {
  char name[] = "/tmp/TrvWholeFileTest-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string path = std::string(name) + "/file.bin";
  const SDiskWholeFileFormat format{64, 3, &MmHeader};
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t size;  // made this long with holes (0: as written)
    bool read;
    EDiskWholeFileRefusal kind;
    const char* reason;
    std::string head;  // what the look was given
  };
  const std::string body("MM\x09\0body", 8);
  const Case cases[] = {
      {"accepted and read", body, 0, true, DISK_WHOLE_FILE_NOT_REFUSED, "", "MM\x09"},
      {"empty", "", 0, false, DISK_WHOLE_FILE_NOT_THE_FORMAT, "it does not begin with MM", ""},
      {"shorter than the look", "MM", 0, false, DISK_WHOLE_FILE_NOT_THE_FORMAT, "it does not begin with MM", "MM"},
      {"not the format", "ZZ\x09" "body", 0, false, DISK_WHOLE_FILE_NOT_THE_FORMAT, "it does not begin with MM", "ZZ\x09"},
      {"its own size refused", std::string("MM\x04" "body"), 0, false, DISK_WHOLE_FILE_NOT_THE_FORMAT,
       "it claims 4 bytes but holds 7", "MM\x04"},
      // Sparse files of zeros: refused from three bytes.
      {"1 GiB of zeros", "", kGiB, false, DISK_WHOLE_FILE_NOT_THE_FORMAT, "it does not begin with MM", std::string(3, '\0')},
      {"4 GiB less two bytes of zeros", "", 4 * kGiB - 2, false, DISK_WHOLE_FILE_NOT_THE_FORMAT,
       "it does not begin with MM", std::string(3, '\0')},
      // A header the look accepts, on a file past the format's most.
      {"past the format's most", std::string("MM\xFF") + std::string(70, 'x'), 0, false, DISK_WHOLE_FILE_TOO_LARGE,
       "the file holds 73 bytes, more than the 64 bytes that can be read", "MM\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    if (c.size) {
      ASSERT_EQ(truncate(path.c_str(), off_t(c.size)), 0);
    }
    gSeen = SSeen();
    CDatString bytes("left alone");
    SDiskWholeFileRefusal refusal;
    refusal.reason = "stale";
    EXPECT_EQ(DISK_ReadWholeFile(path.c_str(), bytes, format, &refusal), c.read);
    EXPECT_EQ(refusal.kind, c.kind);
    EXPECT_STREQ(*refusal.reason, c.reason);
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.head, c.head);
    EXPECT_EQ(gSeen.size, c.size ? c.size : c.bytes.size());
    if (c.read) {
      EXPECT_EQ(std::string(*bytes, bytes.GetLength()), c.bytes);
      EXPECT_EQ((*bytes)[c.bytes.size()], '\0');
    } else {
      EXPECT_STREQ(*bytes, "left alone");
    }
  }
  // What does not open is not looked at.
  gSeen = SSeen();
  CDatString bytes;
  SDiskWholeFileRefusal refusal;
  EXPECT_FALSE(DISK_ReadWholeFile((std::string(name) + "/missing").c_str(), bytes, format, &refusal));
  EXPECT_EQ(refusal.kind, DISK_WHOLE_FILE_NOT_REFUSED);
  EXPECT_EQ(gSeen.calls, 0);
  std::error_code ec;
  fs::remove_all(name, ec);
}

TEST(WholeFile, AStreamsSizeHoldsAtTheLargest32BitSize) {
  char name[] = "/tmp/TrvWholeFileTest-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string path = std::string(name) + "/big.bin";
  std::ofstream(path, std::ios::binary) << "header";
  ASSERT_EQ(truncate(path.c_str(), off_t(4 * kGiB + 246)), 0);
  uint64_t size = 0;
  IFileRead* in = DISK_OpenFileRead(path.c_str(), size);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(size, 4 * kGiB + 246);
  EXPECT_EQ(in->FileSize(), 0xFFFFFFFFu);  // not 246
  char head[6];
  ASSERT_TRUE(in->FileRead(head, 6));
  EXPECT_EQ(std::string(head, 6), "header");
  in->FileClose();
  EXPECT_EQ(DISK_OpenFileRead((std::string(name) + "/missing").c_str(), size), nullptr);
  EXPECT_EQ(size, 0u);
  std::error_code ec;
  fs::remove_all(name, ec);
}

}  // namespace
