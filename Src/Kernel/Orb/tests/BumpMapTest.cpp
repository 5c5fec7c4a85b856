// Bump normal maps: heights, normals at edges and corners, the bitmaps refused
// (with damaged headers among them) and the file step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Orb/BumpMap.h"
#include "win32/FileStamp.h"
#include "OrbTestSupport.h"

using namespace TRV;

namespace {

// One pixel in the order its bytes lie in a 24-bit bitmap: blue, green, red.
struct SPixel {
  uint8_t b, g, r;
  bool operator==(const SPixel& o) const { return b == o.b && g == o.g && r == o.r; }
};
// Lets gtest print a mismatched pixel readably in failure messages.
std::ostream& operator<<(std::ostream& os, const SPixel& p) {
  return os << "(b " << int(p.b) << ", g " << int(p.g) << ", r " << int(p.r) << ")";
}

const SPixel kBlack{0, 0, 0};
const SPixel kWhite{255, 255, 255};

// Little-endian, as the bitmap header fields are stored.
void PutU16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  PutU16(v, at, x & 0xFFFF);
  PutU16(v, at + 2, x >> 16);
}

// A 54-byte header (file header and 40-byte info header) followed by `pixels`.
std::vector<uint8_t> Bitmap(int32_t width, int32_t height, const std::vector<SPixel>& pixels, uint16_t bits = 24,
                            uint32_t compression = 0) {
  std::vector<uint8_t> v(54);
  v[0] = 'B';
  v[1] = 'M';
  // File size field: the 54 header bytes plus three bytes per pixel.
  PutU32(v, 2, uint32_t(54 + pixels.size() * 3));
  PutU32(v, 10, 54);
  PutU32(v, 14, 40);
  // A negative height is written in two's complement, which a bitmap treats as rows stored
  // top-down.
  PutU32(v, 18, uint32_t(width));
  PutU32(v, 22, uint32_t(height));
  PutU16(v, 26, 1);
  PutU16(v, 28, bits);
  PutU32(v, 30, compression);
  // Pixels go in without row padding. With the widths the passing tests use (multiples of 4), each
  // row is already a multiple of 4 bytes; 4 pixels give 12 bytes.
  for (const SPixel& p : pixels) {
    v.push_back(p.b);
    v.push_back(p.g);
    v.push_back(p.r);
  }
  return v;
}

// Reads back the first `count` pixels that follow the 54-byte header.
std::vector<SPixel> Pixels(const std::vector<uint8_t>& file, size_t count) {
  std::vector<SPixel> out;
  for (size_t i = 0; i < count; ++i) out.push_back({file[54 + i * 3], file[54 + i * 3 + 1], file[54 + i * 3 + 2]});
  return out;
}

std::vector<SPixel> Filled(size_t n, SPixel p) { return std::vector<SPixel>(n, p); }

}  // namespace

TEST(BumpMapTest, HeightFallsFromDarkToBright) {
  struct {
    SPixel pixel;
    uint8_t height;
  } const cases[] = {
      {{0, 0, 0}, 255},       {{95, 95, 95}, 255},   {{96, 96, 96}, 253}, {{128, 128, 128}, 125},
      {{159, 159, 159}, 1},   {{160, 160, 160}, 0},  {{255, 255, 255}, 0},
      {{0, 0, 200}, 0},       {{200, 0, 0}, 0},      {{0, 128, 10}, 125},  // the brightest channel counts
  };
  // The cases show heights clamp to 255 at or below 95 and to 0 at or above 160, falling in
  // between, with the brightest of the three channels deciding.
  for (const auto& c : cases)
    EXPECT_EQ(ORB_BumpPixelHeight(c.pixel.b, c.pixel.g, c.pixel.r), c.height) << c.pixel;
}

// Both row orders are tried; any flat colour must turn into the straight-up normal (255, 127,
// 127).
TEST(BumpMapTest, FlatInputPointsStraightUp) {
  for (int32_t height : {3, -3}) {  // bottom-up and top-down
    std::vector<uint8_t> file = Bitmap(4, height, Filled(12, {40, 120, 90}));
    ASSERT_EQ(ORB_BumpMapFromBitmap(file.data(), uint32_t(file.size())), ORB_BUMP_OK);
    for (const SPixel& p : Pixels(file, 12)) EXPECT_EQ(p, (SPixel{255, 127, 127})) << height;
  }
}

TEST(BumpMapTest, SlopesAtEdgesAndInside) {
  // One row: black (high) then white (low). At column 0 the left neighbour is the
  // pixel itself: dx = 0 - 255, so the normal is (-0.7071, 0, 0.7071).
  std::vector<uint8_t> row = Bitmap(4, 1, {kBlack, kWhite, kWhite, kWhite});
  ASSERT_EQ(ORB_BumpMapFromBitmap(row.data(), uint32_t(row.size())), ORB_BUMP_OK);
  std::vector<SPixel> got = Pixels(row, 4);
  EXPECT_EQ(got[0], (SPixel{217, 127, 37}));
  EXPECT_EQ(got[1], (SPixel{217, 127, 37})) << "inside, the difference spans both neighbours";
  // Columns 2 and 3 have white neighbours on both sides, so they have no slope.
  EXPECT_EQ(got[2], (SPixel{255, 127, 127}));
  EXPECT_EQ(got[3], (SPixel{255, 127, 127}));

  // One column of rows: white, black, white. dy = H(row above) - H(row below), rows
  // in file order.
  std::vector<SPixel> pixels = Filled(4, kWhite);
  for (const SPixel& p : Filled(4, kBlack)) pixels.push_back(p);
  for (const SPixel& p : Filled(4, kWhite)) pixels.push_back(p);
  std::vector<uint8_t> rows = Bitmap(4, 3, pixels);
  ASSERT_EQ(ORB_BumpMapFromBitmap(rows.data(), uint32_t(rows.size())), ORB_BUMP_OK);
  got = Pixels(rows, 12);
  // Row 0 is the first row in file order and its own upper neighbour; the black row below gives dy
  // = 0 - 255, which lands in the green channel.
  EXPECT_EQ(got[0], (SPixel{217, 37, 127})) << "row 0: dy = 0 - 255";
  EXPECT_EQ(got[4], (SPixel{255, 127, 127})) << "row 1: both neighbours alike";
  EXPECT_EQ(got[8], (SPixel{217, 217, 127})) << "row 2: dy = 255 - 0";

  // The header and whatever follows the pixel array are left as they were.
  std::vector<uint8_t> tail = Bitmap(4, 1, Filled(4, kBlack));
  tail.push_back(0xAB);
  std::vector<uint8_t> before = tail;
  ASSERT_EQ(ORB_BumpMapFromBitmap(tail.data(), uint32_t(tail.size())), ORB_BUMP_OK);
  // Only the pixel array is rewritten: the 54 header bytes and the trailing byte stay as they
  // were.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 54, tail.begin()));
  EXPECT_EQ(tail.back(), 0xAB);
}

TEST(BumpMapTest, RefusedBitmapsAreLeftAlone) {
  // A valid 4x2 bitmap used as the base for the damaged-header cases.
  std::vector<uint8_t> good = Bitmap(4, 2, Filled(8, kBlack));
  struct SCase {
    const char* what;
    std::vector<uint8_t> file;
    EOrbBumpResult result;
  };
  // The 8-bit, 6-wide case expects ORB_BUMP_NOT_24BIT, so the bit depth is judged before the
  // width. The huge width, height and offset values describe pixel arrays far larger than the
  // file, and these must be refused as not a bitmap.
  std::vector<SCase> cases = {
      {"6 pixels wide", Bitmap(6, 1, Filled(6, kBlack)), ORB_BUMP_BAD_WIDTH},
      {"8-bit and 6 wide", Bitmap(6, 1, Filled(6, kBlack), 8), ORB_BUMP_NOT_24BIT},
      {"compressed", Bitmap(4, 1, Filled(4, kBlack), 24, 1), ORB_BUMP_COMPRESSED},
      {"no signature", [&] { auto f = good; f[0] = 'X'; return f; }(), ORB_BUMP_NOT_BMP},
      {"33 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 33), ORB_BUMP_NOT_BMP},
      {"empty", {}, ORB_BUMP_NOT_BMP},
      {"width 0", Bitmap(0, 2, {}), ORB_BUMP_NOT_BMP},
      {"width -4", Bitmap(-4, 2, Filled(8, kBlack)), ORB_BUMP_NOT_BMP},
      {"height 0", Bitmap(4, 0, {}), ORB_BUMP_NOT_BMP},
      {"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), ORB_BUMP_NOT_BMP},
      {"height beyond the file", [&] { auto f = good; PutU32(f, 22, 0x80000000u); return f; }(), ORB_BUMP_NOT_BMP},
      {"width beyond the file", [&] { auto f = good; PutU32(f, 18, 0x7FFFFFFCu); return f; }(), ORB_BUMP_NOT_BMP},
      {"pixel offset beyond the file", [&] { auto f = good; PutU32(f, 10, 0xFFFFFFF0u); return f; }(), ORB_BUMP_NOT_BMP},
  };
  for (SCase& c : cases) {
    std::vector<uint8_t> before = c.file;
    EXPECT_EQ(ORB_BumpMapFromBitmap(c.file.data(), uint32_t(c.file.size())), c.result) << c.what;
    // A refused buffer must come back byte for byte unchanged.
    EXPECT_EQ(c.file, before) << c.what;
  }
  EXPECT_STREQ(ORB_BumpResultText(ORB_BUMP_NOT_BMP), "Input bitmap file is not a valid .BMP file");
  EXPECT_STREQ(ORB_BumpResultText(ORB_BUMP_NOT_24BIT), "Input bitmap is not a 24-bit .BMP file");
  EXPECT_STREQ(ORB_BumpResultText(ORB_BUMP_COMPRESSED), "Input bitmap must be an uncompressed .BMP file");
  EXPECT_STREQ(ORB_BumpResultText(ORB_BUMP_BAD_WIDTH), "Input bitmap must have a width that is a multiple of 4 pixels");
}

class BumpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs that go at the same time from sharing a folder; TearDown removes
    // the folder with everything in it.
    mFolder = std::filesystem::temp_directory_path() / ("bumpmap_" + std::to_string(getpid()));
    std::filesystem::create_directories(mFolder);
  }
  void TearDown() override { std::filesystem::remove_all(mFolder); }

  std::string PathOf(const char* name) const { return (mFolder / name).string(); }
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // next call reads them.
  void Write(const char* name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(PathOf(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // A missing file reads as an empty vector.
  std::vector<uint8_t> Read(const char* name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path mFolder;
};

TEST_F(BumpFileTest, WritesTheMapBesideTheInput) {
  std::vector<uint8_t> input = Bitmap(4, 1, {kBlack, kWhite, kWhite, kWhite});
  Write("Rock.bmp", input);
  CDatString title, message;
  ASSERT_TRUE(ORB_BumpifyFile(PathOf("Rock.bmp").c_str(), PathOf("RockBump.bmp").c_str(), title, message));
  EXPECT_STREQ(*title, "Bumpify");
  EXPECT_EQ(std::string(*message), "Bump normal map saved to \"" + PathOf("RockBump.bmp") + "\"");
  // The expected output is the in-memory conversion run on a copy of the input, so the file step
  // must write exactly those bytes, header included.
  std::vector<uint8_t> expected = input;
  ASSERT_EQ(ORB_BumpMapFromBitmap(expected.data(), uint32_t(expected.size())), ORB_BUMP_OK);
  EXPECT_EQ(Read("RockBump.bmp"), expected);
  EXPECT_EQ(Read("Rock.bmp"), input) << "the input is not touched";
}

TEST_F(BumpFileTest, FailuresWriteNothing) {
  CDatString title, message;
  EXPECT_FALSE(ORB_BumpifyFile(PathOf("missing.bmp").c_str(), PathOf("out.bmp").c_str(), title, message));
  EXPECT_STREQ(*title, "Bumpify Error");
  EXPECT_STREQ(*message, "Unable to open input bitmap file");

  // A refused bitmap reports the same text as ORB_BumpResultText and must not create the output.
  Write("odd.bmp", Bitmap(6, 1, Filled(6, kBlack)));
  EXPECT_FALSE(ORB_BumpifyFile(PathOf("odd.bmp").c_str(), PathOf("out.bmp").c_str(), title, message));
  EXPECT_STREQ(*message, "Input bitmap must have a width that is a multiple of 4 pixels");
  EXPECT_FALSE(std::filesystem::exists(PathOf("out.bmp")));

  Write("good.bmp", Bitmap(4, 1, Filled(4, kBlack)));
  // An output folder that does not exist is named in full in the message.
  EXPECT_FALSE(ORB_BumpifyFile(PathOf("good.bmp").c_str(), PathOf("no/such/folder/out.bmp").c_str(), title, message));
  EXPECT_STREQ(*title, "Bumpify Error");
  EXPECT_EQ(std::string(*message),
            "Unable to open output bitmap file for writing: the folder " + PathOf("no/such/folder") + " does not exist");
}

// An output that cannot be written whole keeps the map that was there.
TEST_F(BumpFileTest, AFailedWriteKeepsTheOldOutput) {
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  CDatString title, message;
  // A read-only output.
  Write("in.bmp", Bitmap(4, 1, Filled(4, kBlack)));
  Write("ro.bmp", old);
  // Owner-read-only permission makes the existing output unwritable; its old bytes must survive.
  std::filesystem::permissions(PathOf("ro.bmp"), std::filesystem::perms::owner_read);
  EXPECT_FALSE(ORB_BumpifyFile(PathOf("in.bmp").c_str(), PathOf("ro.bmp").c_str(), title, message));
  EXPECT_STREQ(*message, "Unable to open output bitmap file for writing: it is read-only");
  EXPECT_EQ(Read("ro.bmp"), old);
  // A link where the output goes: neither it nor what it names is written.
  std::filesystem::create_symlink(PathOf("in.bmp"), PathOf("link.bmp"));
  // The link points at the input, so reading the input again shows whether the write went through
  // the link.
  const std::vector<uint8_t> input = Read("in.bmp");
  EXPECT_FALSE(ORB_BumpifyFile(PathOf("in.bmp").c_str(), PathOf("link.bmp").c_str(), title, message));
  EXPECT_STREQ(*message, "Unable to open output bitmap file for writing: it is a link");
  EXPECT_EQ(Read("in.bmp"), input);

  // A disk too small for the map.
  orbtest::SmallDisk disk(16 * 1024);
  // Skips rather than fails where a small file system cannot be mounted.
  if (disk.Path().empty()) GTEST_SKIP() << "the machine does not let the tests mount a small file system";
  // 4096 x 2 pixels take 24576 bytes plus the 54-byte header, more than the 16 KiB disk holds.
  Write("wide.bmp", Bitmap(4096, 2, Filled(8192, kBlack)));
  const std::string out = disk.Path() + "/out.bmp";
  // An old output already sits on the small disk, so the test can check that a failed write
  // neither deletes nor truncates it.
  std::ofstream(out, std::ios::binary) << "old";
  // As the save box leaves it when told to replace the file there.
  win32::NoteReplaceConfirmed(out);
  EXPECT_FALSE(ORB_BumpifyFile(PathOf("wide.bmp").c_str(), out.c_str(), title, message));
  EXPECT_STREQ(*message, "Unable to write output bitmap file: the disk is full");
  // The old three bytes must still be there after the full-disk failure.
  std::ifstream in(out, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), old) << "not deleted, not cut";
}
