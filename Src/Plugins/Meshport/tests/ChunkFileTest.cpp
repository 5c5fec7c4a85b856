#include "ChunkFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "ChunkFileWriter.h"
#include "Core/tests/AddressLimit.h"
#include "ImportObjects.h"
#include "DamageSweep.h"

using namespace Meshport;
using meshport_test::ChunkFileWriter;
using meshport_test::SampleLayout;
using meshport_test::SamplePsk;
using meshport_test::SamplePsa;

namespace {

bool ReadPsk(const std::vector<uint8_t>& bytes, SPskFile& f) {
  return PskFileReadFromBytes(bytes.data(), bytes.size(), f);
}

bool Empty(const SPskFile& f) {
  return f.points.GetCount() + f.vertices.GetCount() + f.triangles.GetCount() + f.materials.GetCount() +
             f.bones.GetCount() + f.weights.GetCount() ==
         0;
}

// The reader's edge cases, each a change to a 3-point, 4-vertex, 2-triangle,
// 2-material, 3-bone, 5-weight file.
TEST(MeshportChunks, PskLayoutCases) {
  SampleLayout layout;
  const std::vector<uint8_t> sample = SamplePsk(3, 4, 2, 2, 3, 5, &layout);
  const std::vector<size_t>& at = layout.chunkStart;  // header, points, ..., weights
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    bool ok;
    uint32_t triangles;  // when ok
  } cases[] = {
      {"ends after weights", [&] { return sample; }, true, 2},
      {"more chunks after weights",
       [&] {
         ChunkFileWriter w;
         w.bytes = sample;
         w.Header("EXTRANODES", 2, 4).U32(1).U32(2);
         return w.bytes;
       },
       true, 2},
      {"zero triangles", [&] { return SamplePsk(3, 4, 0, 2, 3, 5); }, true, 0},
      {"header ids and flags changed",
       [&] {
         std::vector<uint8_t> b = sample;
         for (size_t start : at)
           for (size_t i = 0; i < 28; ++i) b[start + i] = 0xEE;
         return b;
       },
       true, 2},
      {"triangles and weights swapped (same record size)",
       [&] {
         std::vector<uint8_t> b(sample.begin(), sample.begin() + at[3]);
         b.insert(b.end(), sample.begin() + at[6], sample.end());          // weights in place of triangles
         b.insert(b.end(), sample.begin() + at[4], sample.begin() + at[6]);  // materials, bones
         b.insert(b.end(), sample.begin() + at[3], sample.begin() + at[4]);  // triangles last
         return b;
       },
       true, 5},
      {"empty file", [] { return std::vector<uint8_t>(); }, false, 0},
      {"count of 0xFFFFFFFF",
       [&] {
         std::vector<uint8_t> b = sample;
         for (int i = 28; i < 32; ++i) b[at[2] + i] = 0xFF;
         return b;
       },
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SPskFile f;
    EXPECT_EQ(ReadPsk(c.make(), f), c.ok);
    if (c.ok) {
      EXPECT_EQ(f.points.GetCount(), 3u);
      EXPECT_EQ(f.triangles.GetCount(), c.triangles);
      EXPECT_EQ(f.triangles.GetElementSize(), 12u);
    } else {
      EXPECT_TRUE(Empty(f));
    }
  }
  // Cut inside every chunk: in its header, and inside its records.
  for (size_t chunk = 0; chunk < at.size(); ++chunk) {
    size_t end = chunk + 1 < at.size() ? at[chunk + 1] : sample.size();
    for (size_t cut : {at[chunk] + 10, end - 1}) {
      if (cut <= at[chunk]) continue;
      SPskFile f;
      EXPECT_FALSE(ReadPsk(std::vector<uint8_t>(sample.begin(), sample.begin() + cut), f)) << chunk << " " << cut;
      EXPECT_TRUE(Empty(f));
    }
  }
}

TEST(MeshportChunks, PskRecordsAreDecodedAndConverted) {
  ChunkFileWriter w;
  const float quat[4] = {1, 2, 3, 4}, pos[3] = {5, 6, 7};
  const std::string longName(64, 'N');
  w.Header("ACTRHEAD", 0)
      .Header("PNTS0000", 1)
      .Point(1, 2, 3)
      .Header("VTXW0000", 1)
      .Vertex(0xBEEF, 0.25f, -0.5f)
      .Header("FACE0000", 1)
      .Triangle(0x1234, 0x5678, 0x9ABC, 0xDE)
      .Header("MATT0000", 1)
      .Material("Skin", -3, 0x26)
      .Header("REFSKELT", 1)
      .Bone(longName, 0xCAFEF00D, quat, pos)
      .Header("RAWWEIGHTS", 1)
      .Weight(0.75f, 0x01020304, 0x0A0B0C0D);
  SPskFile f;
  ASSERT_TRUE(ReadPsk(w.bytes, f));
  const SPskPoint& p = f.points[0];
  EXPECT_EQ((std::array<float, 3>{p.x, p.y, p.z}), (std::array<float, 3>{1, 3, -2}));
  EXPECT_EQ(f.vertices[0].point, 0xBEEF);
  EXPECT_EQ(f.vertices[0].u, 0.25f);
  EXPECT_EQ(f.vertices[0].v, -0.5f);
  EXPECT_EQ(f.triangles[0].vertex[1], 0x5678);
  EXPECT_EQ(f.triangles[0].vertex[2], 0x9ABC);
  EXPECT_EQ(f.triangles[0].material, 0xDE);
  EXPECT_EQ(ChunkName(f.materials[0].name), "Skin");
  EXPECT_EQ(f.materials[0].texture, -3);
  EXPECT_EQ(f.materials[0].flags, 0x26u);
  const SPskBone& b = f.bones[0];
  EXPECT_EQ(ChunkName(b.name), longName) << "a name without NUL keeps its 64 characters";
  EXPECT_EQ(b.parent, 0xCAFEF00Du);
  EXPECT_EQ((std::array<float, 4>{b.quat[0], b.quat[1], b.quat[2], b.quat[3]}), (std::array<float, 4>{-2, 3, 1, 4}));
  EXPECT_EQ((std::array<float, 3>{b.position[0], b.position[1], b.position[2]}), (std::array<float, 3>{-6, 7, 5}));
  EXPECT_EQ(f.weights[0].weight, 0.75f);
  EXPECT_EQ(f.weights[0].point, 0x01020304u);
  EXPECT_EQ(f.weights[0].bone, 0x0A0B0C0Du);
}

TEST(MeshportChunks, PsaRecordsAreDecodedAndKeysConverted) {
  ChunkFileWriter w;
  const float quat[4] = {1, 2, 3, 4}, pos[3] = {5, 6, 7};
  w.Header("ANIMHEAD", 7)  // the header's count is not followed
      .Header("BONENAMES", 1)
      .Bone("Root", 0, quat, pos)
      .Header("ANIMINFO", 1)
      .AnimInfo("Run", 1, 24.0f, 3, 2)
      .Header("ANIMKEYS", 2)
      .Key(pos, quat)
      .Key(pos, quat);
  SPsaFile f;
  ASSERT_TRUE(PsaFileReadFromBytes(w.bytes.data(), w.bytes.size(), f));
  EXPECT_EQ(f.bones[0].quat[0], 1) << "bones are kept as read";
  const SPsaAnimInfo& a = f.animations[0];
  EXPECT_EQ(ChunkName(a.name), "Run");
  EXPECT_EQ(a.boneCount, 1u);
  EXPECT_EQ(a.frameRate, 24.0f);
  EXPECT_EQ(a.firstFrame, 3u);
  EXPECT_EQ(a.frameCount, 2u);
  ASSERT_EQ(f.keys.GetCount(), 2u);
  const SPsaKey& k = f.keys[1];
  EXPECT_EQ((std::array<float, 3>{k.position[0], k.position[1], k.position[2]}), (std::array<float, 3>{-6, 7, 5}));
  EXPECT_EQ((std::array<float, 4>{k.quat[0], k.quat[1], k.quat[2], k.quat[3]}), (std::array<float, 4>{-2, 3, 1, 4}));

  std::vector<uint8_t> cut(w.bytes.begin(), w.bytes.end() - 1);
  EXPECT_FALSE(PsaFileReadFromBytes(cut.data(), cut.size(), f));
  EXPECT_EQ(f.bones.GetCount() + f.animations.GetCount() + f.keys.GetCount(), 0u);
}

TEST(MeshportChunks, FilesAreReadWholeAndOnlyRegularOnes) {
  char folder[] = "/tmp/meshportXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/Mesh.psk";
  const std::vector<uint8_t> bytes = SamplePsk(300, 400, 100, 3, 20, 500);
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  SPskFile f;
  ASSERT_TRUE(PskFileRead(path.c_str(), f));
  EXPECT_EQ(f.weights.GetCount(), 500u);
  EXPECT_FALSE(PskFileRead(folder, f)) << "a folder";
  EXPECT_TRUE(Empty(f));
  EXPECT_FALSE(PskFileRead((std::string(folder) + "/missing.psk").c_str(), f));
  EXPECT_FALSE(PskFileRead(nullptr, f));
  SPsaFile a;
  EXPECT_FALSE(PsaFileRead("/dev/null", a)) << "not a regular file";
  // Too large for 32-bit offsets: refused before a byte is read.
  EXPECT_FALSE(PskFileReadFromBytes(bytes.data(), uint64_t(1) << 32, f));
  std::remove(path.c_str());
  rmdir(folder);
}

// A float of any record that is not a finite number refuses the file, naming the
// record and its field, whether the file is read from bytes or from its path.
TEST(MeshportChunks, ValuesThatAreNotNumbersAreRefusedNamingTheirRecord) {
  const float nan = NAN, inf = INFINITY;
  SampleLayout pskAt, psaAt;
  const std::vector<uint8_t> psk = SamplePsk(3, 4, 2, 2, 3, 5, &pskAt), psa = SamplePsa(3, 4, &psaAt);
  struct Case {
    bool psa;
    size_t chunk;       // in reading order
    uint32_t record;    // in the chunk
    uint32_t size;      // of a record
    uint32_t offset;    // of the float in the record
    float value;
    const char* reason;  // empty: read
  };
  const Case cases[] = {
      {false, 1, 1, 12, 4, nan, "the position of point 1 in the points chunk is not a finite number"},
      {false, 1, 0, 12, 0, inf, "the position of point 0 in the points chunk is not a finite number"},
      {false, 1, 2, 12, 8, -inf, "the position of point 2 in the points chunk is not a finite number"},
      {false, 2, 3, 16, 8, nan, "the texture coordinates of vertex 3 in the vertices chunk is not a finite number"},
      {false, 5, 2, 120, 88, inf, "the orientation of bone 2 in the bones chunk is not a finite number"},
      {false, 5, 0, 120, 100, -inf, "the position of bone 0 in the bones chunk is not a finite number"},
      {false, 6, 4, 12, 0, nan, "the value of weight 4 in the weights chunk is not a finite number"},
      {true, 1, 1, 120, 76, nan, "the orientation of bone 1 in the bones chunk is not a finite number"},
      {true, 2, 0, 168, 152, nan, "the frame rate of animation 0 in the animation info chunk is not a finite number"},
      {true, 2, 0, 168, 152, inf, "the frame rate of animation 0 in the animation info chunk is not a finite number"},
      {true, 3, 5, 32, 4, -inf, "the position of key 5 in the keys chunk is not a finite number"},
      {true, 3, 11, 32, 24, nan, "the orientation of key 11 in the keys chunk is not a finite number"},
      // The largest finite values are numbers; bytes no field reads are not looked at.
      {false, 1, 2, 12, 8, -FLT_MAX, ""},
      {true, 2, 0, 168, 152, FLT_MAX, ""},
      {false, 2, 1, 16, 12, nan, ""},
  };
  char folder[] = "/tmp/meshportXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::vector<uint8_t> bytes = c.psa ? psa : psk;
    const size_t at = (c.psa ? psaAt : pskAt).chunkStart[c.chunk] + 32 + size_t(c.record) * c.size + c.offset;
    std::memcpy(bytes.data() + at, &c.value, 4);
    const std::string path = std::string(folder) + (c.psa ? "/Anim.psa" : "/Mesh.psk");
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    for (bool fromPath : {false, true}) {
      SCOPED_TRACE(fromPath ? "from the path" : "from bytes");
      ImportTakeRefusal();
      SPskFile mesh;
      SPsaFile animations;
      const bool read = c.psa ? (fromPath ? PsaFileRead(path.c_str(), animations)
                                          : PsaFileReadFromBytes(bytes.data(), bytes.size(), animations))
                              : (fromPath ? PskFileRead(path.c_str(), mesh) : ReadPsk(bytes, mesh));
      EXPECT_EQ(read, !*c.reason);
      const std::string label = fromPath ? path : (c.psa ? "PSA data" : "PSK data");
      EXPECT_EQ(ImportTakeRefusal(), *c.reason ? label + ":\n" + c.reason : "");
      if (!read) {
        EXPECT_TRUE(Empty(mesh));
        EXPECT_EQ(animations.bones.GetCount() + animations.animations.GetCount() + animations.keys.GetCount(), 0u);
      }
    }
    std::remove(path.c_str());
  }
  rmdir(folder);
}

// A file is refused from its size and its chunk headers before its records are
// read, each time with the reason kept for the import's box: sparse files of
// gigabytes cost no disk here, and would cost minutes read whole.
TEST(MeshportChunks, PathRefusalsComeBeforeTheRecordsAndNameTheirReason) {
  char folder[] = "/tmp/meshportXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = folder;
  const std::vector<uint8_t> psk = SamplePsk(3, 4, 2, 2, 3, 5), psa = SamplePsa(3, 4);
  // A points chunk that claims 60,000 records (720,000 bytes) of a 4 KiB file.
  std::vector<uint8_t> claims(psk.begin(), psk.begin() + 64);
  for (int i = 0; i < 4; ++i) claims[60 + i] = uint8_t(60000u >> (8 * i));
  constexpr uint64_t kGiB = uint64_t(1) << 30;
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;  // null: a folder there
    uint64_t size;                      // made this long with holes (0: as written)
    bool psa;
    std::string reason;  // after the path's line; empty: read
  };
  const Case cases[] = {
      {"a mesh padded to 4 GiB less one byte", &psk, 4 * kGiB - 1, false, ""},
      {"a mesh of 4 GiB", &psk, 4 * kGiB, false,
       "a file of 4294967296 bytes is too large to import; at most 4294967295 bytes can be"},
      {"a mesh of 5 GiB", &psk, 5 * kGiB, false,
       "a file of 5368709120 bytes is too large to import; at most 4294967295 bytes can be"},
      {"animations of 5 GiB", &psa, 5 * kGiB, true,
       "a file of 5368709120 bytes is too large to import; at most 4294967295 bytes can be"},
      {"a count past the file", &claims, 4096, false,
       "the points chunk claims 60000 records of 12 bytes but only 4032 bytes are left"},
      {"a header cut short", &claims, 40, false, "the points chunk's header is cut short"},
      {"a folder", nullptr, 0, false, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root + (c.psa ? "/Anim.psa" : "/Mesh.psk");
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (c.bytes) {
      FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(c.bytes->data(), 1, c.bytes->size(), out);
      std::fclose(out);
      if (c.size) {
        ASSERT_EQ(truncate(path.c_str(), off_t(c.size)), 0);
      }
    } else {
      std::filesystem::create_directory(path);
    }
    ImportTakeRefusal();
    SPskFile mesh;
    SPsaFile animations;
    const bool read = c.psa ? PsaFileRead(path.c_str(), animations) : PskFileRead(path.c_str(), mesh);
    EXPECT_EQ(read, c.reason.empty());
    EXPECT_EQ(ImportTakeRefusal(), c.reason.empty() ? "" : path + ":\n" + c.reason);
    if (read) {
      EXPECT_EQ(mesh.weights.GetCount(), 5u);
    }
    EXPECT_TRUE(read || Empty(mesh));
  }
  const std::string missing = root + "/missing.psk";
  SPskFile f;
  EXPECT_FALSE(PskFileRead(missing.c_str(), f));
  EXPECT_EQ(ImportTakeRefusal(), missing + ":\nthe file cannot be opened (No such file or directory)");
  EXPECT_FALSE(PskFileReadFromBytes(psk.data(), 40, f));
  EXPECT_EQ(ImportTakeRefusal(), "PSK data:\nthe points chunk's header is cut short");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// Every chunk's count is held to its limit from its header: sparse files of 2 to 4
// GiB whose chunk claims more records than an import takes are refused before a
// record is read, in a child allowed 64 MiB more address space and a few seconds of
// processor time. A chunk within its limit at the head of such a file is read in the
// same bounds (what follows it reads as empty chunks).
TEST(MeshportChunks, ChunkLimitsRefuseSparseFilesFromTheirHeaders) {
  char folder[] = "/tmp/meshportXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  constexpr uint64_t kGiB = uint64_t(1) << 30;
  struct Case {
    bool psa;
    uint32_t chunk;  // in reading order, 1 for the first after the file header
    uint32_t count;  // claimed by its header; all chunks before it are empty
    uint64_t size;   // of the file, with holes
    const char* reason;  // empty: read
  };
  const Case cases[] = {
      {false, 1, 178956887, 2 * kGiB, "the points chunk holds 178956887 records; at most 65536 can be imported"},
      {false, 1, 65537, 2 * kGiB, "the points chunk holds 65537 records; at most 65536 can be imported"},
      {false, 2, 65537, 3 * kGiB, "the vertices chunk holds 65537 records; at most 65536 can be imported"},
      {false, 3, 22369621, 256 << 20, "the triangles chunk holds 22369621 records; at most 1048576 can be imported"},
      {false, 3, 1048577, 4 * kGiB - 1,
       "the triangles chunk holds 1048577 records; at most 1048576 can be imported"},
      {false, 4, 65537, 2 * kGiB, "the materials chunk holds 65537 records; at most 65536 can be imported"},
      {false, 5, 256, 2 * kGiB, "the bones chunk holds 256 records; at most 255 can be imported"},
      {false, 6, 178956000, 2 * kGiB, "the weights chunk holds 178956000 records; at most 131070 can be imported"},
      {false, 6, 131071, 2 * kGiB, "the weights chunk holds 131071 records; at most 131070 can be imported"},
      {true, 1, 256, 2 * kGiB, "the bones chunk holds 256 records; at most 255 can be imported"},
      {true, 2, 65537, 2 * kGiB, "the animation info chunk holds 65537 records; at most 65536 can be imported"},
      {true, 3, 67108800, 2 * kGiB, "the keys chunk holds 67108800 records; at most 16777216 can be imported"},
      {true, 3, 16777217, 4 * kGiB - 1, "the keys chunk holds 16777217 records; at most 16777216 can be imported"},
      // Within the limits: read.
      {false, 1, 65536, 2 * kGiB, ""},
      {false, 3, 1048576, 2 * kGiB, ""},
      {true, 2, 65536, 2 * kGiB, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.psa ? "PSA chunk " : "PSK chunk ") + std::to_string(c.chunk) + " of " +
                 std::to_string(c.count) + ": " + c.reason);
    const std::string path = std::string(folder) + (c.psa ? "/Anim.psa" : "/Mesh.psk");
    ChunkFileWriter w;
    w.Header(c.psa ? "ANIMHEAD" : "ACTRHEAD", 0);
    for (uint32_t i = 1; i < c.chunk; ++i) w.Header("EMPTY", 0);
    w.Header("CLAIMS", c.count);
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(w.bytes.data(), 1, w.bytes.size(), out);
    std::fclose(out);
    ASSERT_EQ(truncate(path.c_str(), off_t(c.size)), 0);
    const int result = addresslimit::RunWithin(
        64u << 20,
        [&] {
          ImportTakeRefusal();
          SPskFile mesh;
          SPsaFile animations;
          const bool read = c.psa ? PsaFileRead(path.c_str(), animations) : PskFileRead(path.c_str(), mesh);
          const std::string refusal = ImportTakeRefusal();
          if (read != !*c.reason) return 1;
          if (refusal != (*c.reason ? path + ":\n" + c.reason : std::string())) {
            std::fprintf(stderr, "refusal: %s\n", refusal.c_str());
            return 2;
          }
          const uint32_t held = c.psa ? (c.chunk == 2 ? animations.animations.GetCount() : 0)
                                      : (c.chunk == 1 ? mesh.points.GetCount() : mesh.triangles.GetCount());
          return read && held != c.count ? 3 : 0;
        },
        10);
    EXPECT_EQ(result, 0);
    std::remove(path.c_str());
  }
  rmdir(folder);
}

// The records a chunk file declares: each chunk header's count, the chunks in their
// fixed order with their fixed record sizes, as far as headers and records lie
// inside the bytes (a reader must refuse a file whose walk stops early).
size_t DeclaredRecords(const std::vector<uint8_t>& bytes, const std::vector<size_t>& recordSizes) {
  size_t at = 32;  // the file header's 32 bytes
  size_t declared = 0;
  for (const size_t size : recordSizes) {
    if (bytes.size() < at + 32) break;
    uint32_t count;
    std::memcpy(&count, bytes.data() + at + 28, 4);
    declared += count;
    at += 32 + size_t(count) * size;
  }
  return declared;
}

// Damaged copies of a small PSK and a small PSA (each byte of the headers and first
// records changed, the file cut every few bytes) are refused with a reason, or read
// with every record their chunk headers declare.
TEST(MeshportChunks, DamagedCopiesAreRefusedOrReadWhole) {
  struct Sample {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<size_t> recordSizes;
    std::function<size_t(const std::vector<uint8_t>&, bool&)> read;  // records read; false: refused
  } samples[] = {
      {"psk", SamplePsk(3, 4, 2, 2, 3, 5), {12, 16, 12, 88, 120, 12},
       [](const std::vector<uint8_t>& b, bool& ok) -> size_t {
         SPskFile f;
         ok = PskFileReadFromBytes(b.data(), b.size(), f);
         return f.points.GetCount() + f.vertices.GetCount() + f.triangles.GetCount() + f.materials.GetCount() +
                f.bones.GetCount() + f.weights.GetCount();
       }},
      {"psa", SamplePsa(3, 2), {120, 168, 32},
       [](const std::vector<uint8_t>& b, bool& ok) -> size_t {
         SPsaFile f;
         ok = PsaFileReadFromBytes(b.data(), b.size(), f);
         return f.bones.GetCount() + f.animations.GetCount() + f.keys.GetCount();
       }},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    size_t refused = 0;
    const auto copies = trv::testing::DamagedCopies(s.bytes, 256, trv::testing::CutsEvery(s.bytes.size(), 11));
    for (const trv::testing::DamagedCopy& copy : copies) {
      ImportTakeRefusal();
      bool ok = false;
      trv::testing::ReadOutcome out;
      out.read = s.read(copy.bytes, ok);
      out.refused = !ok;
      out.reason = ImportTakeRefusal();
      out.declared = DeclaredRecords(copy.bytes, s.recordSizes);
      trv::testing::ExpectAccountsForEveryRecord(copy, out);
      if (out.refused) {
        ++refused;
        EXPECT_EQ(out.read, 0u) << copy.what << ": a refused file leaves every array empty";
      }
    }
    EXPECT_GT(refused, 0u);
    EXPECT_LT(refused, copies.size()) << "some damage leaves a file that reads";
  }
}

}  // namespace
