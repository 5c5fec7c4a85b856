#include "ChunkFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "AxisConversion.h"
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
      {"header type flags and id padding changed",
       [&] {
         std::vector<uint8_t> b = sample;
         for (size_t start : at)
           for (size_t i = 20; i < 24; ++i) b[start + i] = 0xEE;
         for (size_t start : at) b[start + 19] = 0xEE;  // after the NUL that ends every id
         return b;
       },
       true, 2},
      {"a file header whose count and record size are not 0",
       [&] {
         std::vector<uint8_t> b = sample;
         for (size_t i = 24; i < 32; ++i) b[i] = 0x07;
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
       false, 0},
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
      .Header("PNTS0000", 1, 12)
      .Point(1, 2, 3)
      .Header("VTXW0000", 1, 16)
      .Vertex(0xBEEF, 0.25f, -0.5f)
      .Header("FACE0000", 1, 12)
      .Triangle(0x1234, 0x5678, 0x9ABC, 0xDE)
      .Header("MATT0000", 1, 88)
      .Material("Skin", -3, 0x26)
      .Header("REFSKELT", 1, 120)
      .Bone(longName, 0xCAFEF00D, quat, pos)
      .Header("RAWWEIGHTS", 1, 12)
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
      .Header("BONENAMES", 1, 120)
      .Bone("Root", 0, quat, pos)
      .Header("ANIMINFO", 1, 168)
      .AnimInfo("Run", 1, 24.0f, 3, 2)
      .Header("ANIMKEYS", 2, 32)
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

// Each chunk header holds its chunk's id and record size, each count's records end
// where the next header begins, and after the last chunk read come only whole
// chunks of other kinds: a file one byte off any of that is refused naming the
// chunk and what disagreed, whether read from its bytes or from its path; the
// layouts as written, empty chunks and chunks of other kinds after the last, read.
TEST(MeshportChunks, ChunksOutOfPlaceOrOfOtherSizesAreRefusedNamingTheChunk) {
  // A mesh of 4 points, 4 vertices, 2 triangles, 4 materials, 2 bones and 4 weights
  // (chunks at 0, 32, 112, 208, 264, 648 and 920; 1000 bytes); animations of 2 bones
  // and 4 frames (chunks at 0, 32, 304 and 504; 792 bytes).
  SampleLayout meshAt, animAt;
  const std::vector<uint8_t> mesh = SamplePsk(4, 4, 2, 4, 2, 4, &meshAt), anim = SamplePsa(2, 4, &animAt);
  ASSERT_EQ(meshAt.chunkStart, (std::vector<size_t>{0, 32, 112, 208, 264, 648, 920}));
  ASSERT_EQ(mesh.size(), 1000u);
  ASSERT_EQ(animAt.chunkStart, (std::vector<size_t>{0, 32, 304, 504}));
  auto with = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
    return bytes;
  };
  auto after = [](std::vector<uint8_t> bytes, const std::function<void(ChunkFileWriter&)>& add) {
    ChunkFileWriter w;
    w.bytes = std::move(bytes);
    add(w);
    return w.bytes;
  };
  // The materials' records 92 bytes each, and declared so.
  ChunkFileWriter wide;
  wide.bytes.assign(mesh.begin(), mesh.begin() + 264);
  wide.Header("MATT0000", 4, 92);
  for (int i = 0; i < 4; ++i) wide.Material("Skin" + std::to_string(i), i - 1, 2).U32(0);
  wide.bytes.insert(wide.bytes.end(), mesh.begin() + 648, mesh.end());
  std::vector<uint8_t> renamed = mesh;
  renamed[112 + 7] = '1';
  std::vector<uint8_t> unprintable = mesh;
  unprintable[32] = 0xFF;
  unprintable[33] = '"';
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool psa;
    std::string reason;  // empty: read
    uint32_t last = 0;   // when read: the weights, or the keys, read
  };
  const Case cases[] = {
      {"the mesh as written", mesh, false, "", 4},
      {"the animations as written", anim, true, "", 8},
      {"materials counted 5", with(mesh, 264 + 28, 5), false,
       "at byte 736, where the materials chunk's 5 records end, the bones chunk's id is \"\" where \"REFSKELT\" was "
       "expected"},
      {"materials counted 3", with(mesh, 264 + 28, 3), false,
       "at byte 560, where the materials chunk's 3 records end, the bones chunk's id is \"Skin3\" where \"REFSKELT\" "
       "was expected"},
      {"points counted 0", with(mesh, 32 + 28, 0), false,
       "at byte 64, where the points chunk's 0 records end, the vertices chunk's id is \"\" where \"VTXW0000\" was "
       "expected"},
      {"bones counted 0", with(mesh, 648 + 28, 0), false,
       "at byte 680, where the bones chunk's 0 records end, the weights chunk's id is \"Bone0\" where \"RAWWEIGHTS\" "
       "was expected"},
      {"weights counted 0", with(mesh, 920 + 28, 0), false,
       "the 48 bytes at byte 952, after the weights chunk, are no chunk: their id would be \"\""},
      {"weights counted 3", with(mesh, 920 + 28, 3), false,
       "the 12 bytes at byte 988, after the weights chunk, are too few for a chunk"},
      {"materials of 92 bytes", wide.bytes, false,
       "the materials chunk declares records of 92 bytes where 88 were expected"},
      {"materials declared of 92 bytes", with(mesh, 264 + 24, 92), false,
       "the materials chunk declares records of 92 bytes where 88 were expected"},
      {"points declared of 0 bytes", with(mesh, 32 + 24, 0), false,
       "the points chunk declares records of 0 bytes where 12 were expected"},
      {"keys declared of 36 bytes", with(anim, 504 + 24, 36), true,
       "the keys chunk declares records of 36 bytes where 32 were expected"},
      {"animation infos counted 0", with(anim, 304 + 28, 0), true,
       "at byte 336, where the animation info chunk's 0 records end, the keys chunk's id is \"Walk\" where "
       "\"ANIMKEYS\" was expected"},
      {"animations read as a mesh", anim, false,
       "the file header chunk's id is \"ANIMHEAD\" where \"ACTRHEAD\" was expected"},
      {"a mesh read as animations", mesh, true,
       "the file header chunk's id is \"ACTRHEAD\" where \"ANIMHEAD\" was expected"},
      {"a vertices id one letter off", renamed, false,
       "at byte 112, where the points chunk's 4 records end, the vertices chunk's id is \"VTXW0001\" where "
       "\"VTXW0000\" was expected"},
      {"a points id of other bytes", unprintable, false,
       "at byte 32, right after the file header chunk, the points chunk's id is \"\\xff\\x22TS0000\" where "
       "\"PNTS0000\" was expected"},
      // What follows the last chunk read.
      {"chunks of other kinds after the weights",
       after(mesh, [](ChunkFileWriter& w) { w.Header("EXTRAUVS0", 2, 8).U32(1).U32(2).U32(3).U32(4).Header("X", 0, 0); }),
       false, "", 4},
      {"a chunk of another kind after the keys", after(anim, [](ChunkFileWriter& w) { w.Header("SCALEKEYS", 0, 16); }),
       true, "", 8},
      {"a chunk after the weights cut short",
       after(mesh, [](ChunkFileWriter& w) { w.Header("EXTRAUVS0", 2, 8).U32(1).U32(2).U32(3); }), false,
       "the chunk \"EXTRAUVS0\" at byte 1000, after the weights chunk, claims 2 records of 8 bytes but only 12 bytes "
       "are left"},
      {"a chunk id with a blank after the weights", after(mesh, [](ChunkFileWriter& w) { w.Header("EXTRA UVS", 0, 8); }),
       false, "the 32 bytes at byte 1000, after the weights chunk, are no chunk: their id would be \"EXTRA UVS\""},
      {"a key more after the keys", after(anim, [](ChunkFileWriter& w) { w.Key(std::array<float, 3>{}.data(), std::array<float, 4>{}.data()); }),
       true, "the 32 bytes at byte 792, after the keys chunk, are no chunk: their id would be \"\""},
      {"1024 empty chunks after the weights",
       after(mesh, [](ChunkFileWriter& w) { for (int i = 0; i < 1024; ++i) w.Header("EMPTY", 0, 0); }), false, "", 4},
      {"1025 empty chunks after the weights",
       after(mesh, [](ChunkFileWriter& w) { for (int i = 0; i < 1025; ++i) w.Header("EMPTY", 0, 0); }), false,
       "more than 1024 chunks follow the weights chunk"},
      // Counts of 0 whose chunks hold no records: a model without a skin, or without anything.
      {"no bones and no weights", SamplePsk(4, 4, 2, 4, 0, 0), false, "", 0},
      {"every chunk empty", SamplePsk(0, 0, 0, 0, 0, 0), false, "", 0},
      {"animations without keys", SamplePsa(2, 0), true, "", 0},
  };
  char folder[] = "/tmp/meshportXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(folder) + (c.psa ? "/Walk.psa" : "/Dude.psk");
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(c.bytes.data(), 1, c.bytes.size(), out), c.bytes.size());
    std::fclose(out);
    for (bool fromPath : {false, true}) {
      SCOPED_TRACE(fromPath ? "from the path" : "from bytes");
      ImportTakeRefusal();
      SPskFile mesh;
      SPsaFile animations;
      const bool read = c.psa ? (fromPath ? PsaFileRead(path.c_str(), animations)
                                          : PsaFileReadFromBytes(c.bytes.data(), c.bytes.size(), animations))
                              : (fromPath ? PskFileRead(path.c_str(), mesh) : ReadPsk(c.bytes, mesh));
      const std::string label = fromPath ? path : (c.psa ? "PSA data" : "PSK data");
      EXPECT_EQ(ImportTakeRefusal(), c.reason.empty() ? "" : label + ":\n" + c.reason);
      EXPECT_EQ(read, c.reason.empty());
      if (read) {
        EXPECT_EQ(c.psa ? animations.keys.GetCount() : mesh.weights.GetCount(), c.last);
      } else {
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
  // The mesh and a chunk of another kind whose records fill the file to 4 GiB less one
  // byte; and the mesh with as many bytes of nothing after it.
  ChunkFileWriter padded;
  padded.bytes = psk;
  padded.Header("PADDING", uint32_t(4 * kGiB - 1 - psk.size() - 32), 1);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;  // null: a folder there
    uint64_t size;                      // made this long with holes (0: as written)
    bool psa;
    std::string reason;  // after the path's line; empty: read
  };
  const Case cases[] = {
      {"a mesh padded to 4 GiB less one byte", &padded.bytes, 4 * kGiB - 1, false, ""},
      {"a mesh and holes to 4 GiB less one byte", &psk, 4 * kGiB - 1, false,
       "the 4294966351 bytes at byte 944, after the weights chunk, are no chunk: their id would be \"\""},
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
// same bounds, the chunks after it empty and the file ending with them.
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
      // Within the limits: read (the file as long as its chunks).
      {false, 1, 65536, 0, ""},
      {false, 3, 1048576, 0, ""},
      {true, 2, 65536, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.psa ? "PSA chunk " : "PSK chunk ") + std::to_string(c.chunk) + " of " +
                 std::to_string(c.count) + ": " + c.reason);
    const std::string path = std::string(folder) + (c.psa ? "/Anim.psa" : "/Mesh.psk");
    const std::vector<meshport_test::ChunkLayout> layout =
        c.psa ? std::vector<meshport_test::ChunkLayout>(std::begin(meshport_test::kPsaLayout),
                                                        std::end(meshport_test::kPsaLayout))
              : std::vector<meshport_test::ChunkLayout>(std::begin(meshport_test::kPskLayout),
                                                        std::end(meshport_test::kPskLayout));
    ChunkFileWriter w;
    for (uint32_t i = 0; i <= c.chunk; ++i)
      w.Header(layout[i].id, i == c.chunk ? c.count : 0, layout[i].recordSize);
    // The records a file that reads holds are holes, and the empty chunks after them.
    const uint64_t records = uint64_t(c.count) * layout[c.chunk].recordSize;
    ChunkFileWriter after;
    for (size_t i = c.chunk + 1; i < layout.size(); ++i) after.Header(layout[i].id, 0, layout[i].recordSize);
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(w.bytes.data(), 1, w.bytes.size(), out);
    if (!c.size) {
      ASSERT_EQ(std::fseek(out, long(records), SEEK_CUR), 0);
      std::fwrite(after.bytes.data(), 1, after.bytes.size(), out);
    }
    std::fclose(out);
    if (c.size) {
      ASSERT_EQ(truncate(path.c_str(), off_t(c.size)), 0);
    }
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

// What a chunk file holds, worked out apart from the reader from the layout the
// writer lays files out by: the chunks in their fixed order, each header with the
// writer's id (the text before a NUL of its first 20 bytes) and record size (the
// file header's not looked at), each count, where each chunk's records start, and
// whether the file is sound (every header and record inside the bytes, no count
// past its chunk's limit, every float field a finite number, and after the last
// chunk nothing but whole chunks of other ids up to the file's end).
struct ChunkKindOfTest {
  meshport_test::ChunkLayout layout;
  uint32_t limit;
  std::vector<size_t> floats;  // offsets of the floats in a record
};
struct ChunksHeld {
  bool sound = true;
  std::vector<uint32_t> counts;  // one for each chunk after the file header
  std::vector<size_t> first;     // where each chunk's first record lies
};

const meshport_test::ChunkLayout* const kPsk = meshport_test::kPskLayout;
const meshport_test::ChunkLayout* const kPsa = meshport_test::kPsaLayout;
const std::vector<ChunkKindOfTest> kPskKinds = {{kPsk[0], 0, {}},
                                                {kPsk[1], kMaxPoints, {0, 4, 8}},
                                                {kPsk[2], kMaxVertices, {4, 8}},
                                                {kPsk[3], kMaxTriangles, {}},
                                                {kPsk[4], kMaxMaterials, {}},
                                                {kPsk[5], kMaxBones, {76, 80, 84, 88, 92, 96, 100}},
                                                {kPsk[6], kMaxWeights, {0}}};
const std::vector<ChunkKindOfTest> kPsaKinds = {{kPsa[0], 0, {}},
                                                {kPsa[1], kMaxBones, {76, 80, 84, 88, 92, 96, 100}},
                                                {kPsa[2], kMaxAnimations, {152}},
                                                {kPsa[3], kMaxKeys, {0, 4, 8, 12, 16, 20, 24}}};

ChunksHeld HeldChunks(const std::vector<uint8_t>& bytes, const std::vector<ChunkKindOfTest>& kinds) {
  ChunksHeld held;
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  auto id = [&](size_t at) {
    const char* text = reinterpret_cast<const char*>(bytes.data() + at);
    return std::string(text, strnlen(text, 20));
  };
  size_t at = 0;
  for (size_t k = 0; k < kinds.size() && held.sound; ++k) {
    const ChunkKindOfTest& kind = kinds[k];
    if (bytes.size() - at < 32 || id(at) != kind.layout.id) {
      held.sound = false;
      break;
    }
    if (k == 0) {  // the file header: no records, its count never read
      at += 32;
      continue;
    }
    const uint32_t size = u32(at + 24), count = u32(at + 28);
    at += 32;
    if (size != kind.layout.recordSize || count > kind.limit || uint64_t(count) * size > bytes.size() - at) {
      held.sound = false;
      break;
    }
    for (uint32_t r = 0; r < count; ++r)
      for (const size_t f : kind.floats)
        if ((u32(at + r * size + f) & 0x7F800000u) == 0x7F800000u) held.sound = false;
    held.counts.push_back(count);
    held.first.push_back(at);
    at += size_t(count) * size;
  }
  // Chunks of other kinds may follow, whole, to the end.
  while (held.sound && at < bytes.size()) {
    const std::string other = at + 32 <= bytes.size() ? id(at) : std::string();
    held.sound = !other.empty() && std::all_of(other.begin(), other.end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (!held.sound) break;
    const uint64_t records = uint64_t(u32(at + 28)) * u32(at + 24);
    at += 32;
    held.sound = records <= bytes.size() - at;
    at += size_t(records);
  }
  if (!held.sound) held.counts.clear(), held.first.clear();
  return held;
}

// Whether the floats at `raw` turned into the studio's axes by `turn` are `got`, bit
// for bit.
template <size_t N, typename Turn>
bool Turned(const uint8_t* raw, const float* got, Turn turn) {
  float in[N], out[N];
  std::memcpy(in, raw, sizeof in);
  turn(in, out);
  return std::memcmp(out, got, sizeof out) == 0;
}
void TurnPoint(const float* in, float* out) {
  const VVec3 v = UnrealToStudioPoint(VVec3(in[0], in[1], in[2]));
  out[0] = v.x, out[1] = v.y, out[2] = v.z;
}
void TurnVec(const float* in, float* out) {
  const VVec3 v = UnrealToStudioVec3(VVec3(in[0], in[1], in[2]));
  out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

// The records of `array` against the file's bytes at `at`: each byte kept as it
// stands, the floats of `turned` (offset, count, turn) in the studio's axes. The
// number of records that differ.
template <typename T>
size_t RecordsDiffering(const TRV::TDatArray<T>& array, const uint8_t* at,
                        const std::vector<std::function<bool(const uint8_t*, const T&)>>& turned = {},
                        const std::vector<std::pair<size_t, size_t>>& kept = {{0, sizeof(T)}}) {
  size_t differing = 0;
  for (uint32_t r = 0; r < array.GetCount(); ++r) {
    const uint8_t* raw = at + size_t(r) * sizeof(T);
    const auto* mine = reinterpret_cast<const uint8_t*>(&array[r]);
    bool same = true;
    for (const auto& [from, to] : kept) same = same && std::memcmp(mine + from, raw + from, to - from) == 0;
    for (const auto& check : turned) same = same && check(raw, array[r]);
    differing += !same;
  }
  return differing;
}

// The records of a PSK read, against what its bytes hold: counts, then records.
void ExpectPskHeld(const SPskFile& f, const std::vector<uint8_t>& bytes, const ChunksHeld& held) {
  ASSERT_EQ(held.counts.size(), 6u);
  EXPECT_EQ((std::vector<uint32_t>{f.points.GetCount(), f.vertices.GetCount(), f.triangles.GetCount(),
                                   f.materials.GetCount(), f.bones.GetCount(), f.weights.GetCount()}),
            held.counts);
  const uint8_t* b = bytes.data();
  EXPECT_EQ(RecordsDiffering<SPskPoint>(f.points, b + held.first[0],
                                        {[](const uint8_t* r, const SPskPoint& p) { return Turned<3>(r, &p.x, TurnPoint); }},
                                        {}),
            0u)
      << "points";
  EXPECT_EQ(RecordsDiffering(f.vertices, b + held.first[1]), 0u) << "vertices";
  EXPECT_EQ(RecordsDiffering(f.triangles, b + held.first[2]), 0u) << "triangles";
  EXPECT_EQ(RecordsDiffering(f.materials, b + held.first[3]), 0u) << "materials";
  EXPECT_EQ(RecordsDiffering<SPskBone>(
                f.bones, b + held.first[4],
                {[](const uint8_t* r, const SPskBone& x) { return Turned<4>(r + 76, x.quat, UnrealToStudioQuat); },
                 [](const uint8_t* r, const SPskBone& x) { return Turned<3>(r + 92, x.position, TurnVec); }},
                {{0, 76}, {104, 120}}),
            0u)
      << "bones";
  EXPECT_EQ(RecordsDiffering(f.weights, b + held.first[5]), 0u) << "weights";
}

void ExpectPsaHeld(const SPsaFile& f, const std::vector<uint8_t>& bytes, const ChunksHeld& held) {
  ASSERT_EQ(held.counts.size(), 3u);
  EXPECT_EQ((std::vector<uint32_t>{f.bones.GetCount(), f.animations.GetCount(), f.keys.GetCount()}), held.counts);
  const uint8_t* b = bytes.data();
  EXPECT_EQ(RecordsDiffering(f.bones, b + held.first[0]), 0u) << "bones";
  EXPECT_EQ(RecordsDiffering(f.animations, b + held.first[1]), 0u) << "animations";
  EXPECT_EQ(RecordsDiffering<SPsaKey>(
                f.keys, b + held.first[2],
                {[](const uint8_t* r, const SPsaKey& k) { return Turned<3>(r, k.position, TurnVec); },
                 [](const uint8_t* r, const SPsaKey& k) { return Turned<4>(r + 12, k.quat, UnrealToStudioQuat); }},
                {{28, 32}}),
            0u)
      << "keys";
}

// Whether two reads made the same records, byte for byte.
template <typename T>
bool SameRecords(const TRV::TDatArray<T>& a, const TRV::TDatArray<T>& b) {
  return a.GetCount() == b.GetCount() && (a.GetCount() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetCount() * sizeof(T)) == 0);
}

// A file of one record in every chunk whose float fields hold the largest float
// (one bit from infinity).
std::vector<uint8_t> FloatEdgePsk() {
  const float m = FLT_MAX, q[4] = {m, -m, m, -m}, p[3] = {-m, m, -m};
  ChunkFileWriter w;
  w.Header("ACTRHEAD", 0).Header("PNTS0000", 1, 12).Point(m, -m, m);
  w.Header("VTXW0000", 1, 16).Vertex(0, m, -m).Header("FACE0000", 1, 12).Triangle(0, 0, 0, 0);
  w.Header("MATT0000", 1, 88).Material("Skin", 0, 2).Header("REFSKELT", 1, 120).Bone("Root", 0, q, p);
  w.Header("RAWWEIGHTS", 1, 12).Weight(m, 0, 0);
  return w.bytes;
}
std::vector<uint8_t> FloatEdgePsa() {
  const float m = FLT_MAX, q[4] = {m, -m, m, -m}, p[3] = {-m, m, -m};
  ChunkFileWriter w;
  w.Header("ANIMHEAD", 0).Header("BONENAMES", 1, 120).Bone("Root", 0, q, p);
  w.Header("ANIMINFO", 1, 168).AnimInfo("Walk", 1, m, 0, 1).Header("ANIMKEYS", 1, 32).Key(p, q);
  return w.bytes;
}
// A PSK of the most points a mesh may have. `count` is where the points' count lies.
std::vector<uint8_t> MostPoints(size_t& count) {
  ChunkFileWriter w;
  w.Header(kPsk[0].id, 0);
  count = w.bytes.size() + 28;
  w.Header(kPsk[1].id, kMaxPoints, 12);
  for (uint32_t i = 1; i <= kMaxPoints; ++i) w.Point(float(i), 0, 0);
  for (int i = 2; i < 7; ++i) w.Header(kPsk[i].id, 0, kPsk[i].recordSize);
  return w.bytes;
}

// A sample PSK that other chunks follow: one of two 4-byte records, one empty.
std::vector<uint8_t> PskWithChunksAfter(size_t& firstAfter) {
  std::vector<uint8_t> bytes = SamplePsk(3, 4, 2, 2, 3, 5);
  firstAfter = bytes.size();
  ChunkFileWriter w;
  w.bytes = bytes;
  w.Header("EXTRAUVS0", 2, 4).U32(1).U32(2).Header("MORE", 0, 0);
  return w.bytes;
}

// Every byte of every chunk header of a file laid out as `layout` says, damaged
// the small and the large ways.
std::vector<trv::testing::DamagedCopy> HeaderCopies(const std::vector<uint8_t>& sample, const SampleLayout& layout) {
  std::vector<trv::testing::DamagedCopy> copies;
  for (const size_t start : layout.chunkStart) {
    const auto window = trv::testing::WindowCopies(sample, start, start + 32);
    copies.insert(copies.end(), window.begin(), window.end());
  }
  return copies;
}

// Damaged copies of PSK and PSA files (each byte of the headers and first records
// changed, one more and one less, the file cut every few bytes; every byte of every
// chunk header; the last chunk and the chunks of other kinds after it; in a file
// of the most points a mesh may have, the points' count alone), read from bytes
// and from a file: each is refused with a reason and leaves every array empty, or
// reads exactly what its bytes hold, every chunk's count and every record (the
// axes turned where the reader turns them); a copy is refused exactly when it is
// damaged, and both ways of reading agree record for record.
TEST(MeshportChunks, DamagedCopiesAreRefusedOrReadWhole) {
  char folder[] = "/tmp/chunksweepXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/copy";
  size_t pointsCount = 0, firstAfter = 0;
  const std::vector<uint8_t> mostPoints = MostPoints(pointsCount), withChunksAfter = PskWithChunksAfter(firstAfter);
  SampleLayout meshAt, animAt;
  const std::vector<uint8_t> mesh = SamplePsk(4, 4, 2, 4, 2, 4, &meshAt), anim = SamplePsa(2, 4, &animAt);
  struct Sample {
    const char* name;
    std::vector<uint8_t> bytes;
    bool psa;
    size_t from, to;  // the bytes damaged one by one; `to` 0: the head up to `from`, and cuts
    std::vector<trv::testing::DamagedCopy> copies;  // when given, these alone
  } samples[] = {
      {"psk", SamplePsk(3, 4, 2, 2, 3, 5), false, 256, 0, {}},
      {"psa", SamplePsa(3, 2), true, 256, 0, {}},
      {"psk at the edge of a float", FloatEdgePsk(), false, FloatEdgePsk().size(), 0, {}},
      {"psa at the edge of a float", FloatEdgePsa(), true, FloatEdgePsa().size(), 0, {}},
      {"psk of the most points", mostPoints, false, pointsCount, pointsCount + 4, {}},
      {"every header of a psk", mesh, false, 0, 0, HeaderCopies(mesh, meshAt)},
      {"every header of a psa", anim, true, 0, 0, HeaderCopies(anim, animAt)},
      {"psk, its weights and the chunks after them", withChunksAfter, false, 0, 0,
       trv::testing::WindowCopies(withChunksAfter, firstAfter - 12 * 5 - 32, withChunksAfter.size())},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    const std::vector<ChunkKindOfTest>& kinds = s.psa ? kPsaKinds : kPskKinds;
    ASSERT_TRUE(HeldChunks(s.bytes, kinds).sound);
    size_t refused = 0;
    std::vector<trv::testing::DamagedCopy> copies;
    if (!s.copies.empty()) {
      copies = s.copies;
    } else if (s.to) {
      copies = trv::testing::WindowCopies(s.bytes, s.from, s.to);
    } else {
      copies = trv::testing::DamagedCopies(s.bytes, s.from, trv::testing::CutsEvery(s.bytes.size(), 11));
      const auto offByOne = trv::testing::OffByOneCopies(s.bytes, s.from);
      copies.insert(copies.end(), offByOne.begin(), offByOne.end());
    }
    for (const trv::testing::DamagedCopy& copy : copies) {
      SCOPED_TRACE(copy.what);
      const ChunksHeld held = HeldChunks(copy.bytes, kinds);
      // A new file each time: one cut to nothing and written again is put on disk
      // at its close, which would make the sweep wait on the disk.
      std::remove(path.c_str());
      FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      ASSERT_EQ(std::fwrite(copy.bytes.data(), 1, copy.bytes.size(), out), copy.bytes.size());
      std::fclose(out);
      SPskFile psk, pskFromFile;
      SPsaFile psa, psaFromFile;
      ImportTakeRefusal();
      const bool read = s.psa ? PsaFileReadFromBytes(copy.bytes.data(), copy.bytes.size(), psa)
                              : PskFileReadFromBytes(copy.bytes.data(), copy.bytes.size(), psk);
      const std::string reason = ImportTakeRefusal();
      const bool readFromFile = s.psa ? PsaFileRead(path.c_str(), psaFromFile) : PskFileRead(path.c_str(), pskFromFile);
      const std::string fileReason = ImportTakeRefusal();
      EXPECT_EQ(read, held.sound) << reason;
      EXPECT_EQ(readFromFile, held.sound) << fileReason;
      if (!read) {
        ++refused;
        EXPECT_FALSE(reason.empty()) << "refused without a reason";
        EXPECT_TRUE(Empty(psk) && psa.bones.GetCount() + psa.animations.GetCount() + psa.keys.GetCount() == 0)
            << "a refused file leaves every array empty";
      } else if (s.psa) {
        ExpectPsaHeld(psa, copy.bytes, held);
      } else {
        ExpectPskHeld(psk, copy.bytes, held);
      }
      if (readFromFile != read) continue;
      if (!readFromFile) {
        EXPECT_EQ(fileReason.substr(fileReason.find('\n') + 1), reason.substr(reason.find('\n') + 1));
        continue;
      }
      EXPECT_TRUE(SameRecords(psk.points, pskFromFile.points) && SameRecords(psk.vertices, pskFromFile.vertices) &&
                  SameRecords(psk.triangles, pskFromFile.triangles) &&
                  SameRecords(psk.materials, pskFromFile.materials) && SameRecords(psk.bones, pskFromFile.bones) &&
                  SameRecords(psk.weights, pskFromFile.weights) && SameRecords(psa.bones, psaFromFile.bones) &&
                  SameRecords(psa.animations, psaFromFile.animations) && SameRecords(psa.keys, psaFromFile.keys))
          << "the file and the bytes read alike";
    }
    EXPECT_GT(refused, 0u);
    if (!s.to) EXPECT_LT(refused, copies.size()) << "some damage leaves a file that reads";
  }
  std::remove(path.c_str());
  rmdir(folder);
}

}  // namespace
