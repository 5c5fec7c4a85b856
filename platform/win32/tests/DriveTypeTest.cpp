// Drive types: the file system decides, a missing folder has no root, and a test
// resolver answers in place of the file systems.
#include "win32/DriveType.h"

#include <gtest/gtest.h>

namespace {

TEST(DriveType, FileSystemsMapToDriveTypes) {
  struct Case {
    uint64_t magic;
    UINT type;
  } cases[] = {
      {0x6969, DRIVE_REMOTE},     {0xFF534D42, DRIVE_REMOTE}, {0xFE534D42, DRIVE_REMOTE},
      {0x517B, DRIVE_REMOTE},     {0x01021997, DRIVE_REMOTE}, {0x9660, DRIVE_CDROM},
      {0x15013346, DRIVE_CDROM},  {0xEF53, DRIVE_FIXED},      {0x01021994, DRIVE_FIXED},
      {0x65735546, DRIVE_FIXED},  {0, DRIVE_FIXED},
  };
  for (const Case& c : cases) EXPECT_EQ(DriveTypeFromFileSystem(c.magic), c.type) << std::hex << c.magic;
}

TEST(DriveType, AsksTheFileSystemOfThePath) {
  // The build folder is on a local disk on every machine the tests run on.
  EXPECT_EQ(GetDriveTypeA(TRV_TEST_BINARY_DIR), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA(nullptr), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("/no/such/folder/at/all"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveTypeA("\\no\\such\\folder"), DRIVE_NO_ROOT_DIR);
}

UINT AlwaysCdrom(LPCSTR) { return DRIVE_CDROM; }

TEST(DriveType, ResolverAnswersInstead) {
  EXPECT_EQ(DriveTypeSetResolver(AlwaysCdrom), nullptr);
  EXPECT_EQ(GetDriveTypeA("/no/such/folder"), DRIVE_CDROM);
  EXPECT_EQ(DriveTypeSetResolver(nullptr), AlwaysCdrom);
  EXPECT_EQ(GetDriveTypeA("/no/such/folder"), DRIVE_NO_ROOT_DIR);
}

}  // namespace
