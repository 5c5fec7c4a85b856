// The 3D Studio import: meshes read from files written here chunk by chunk, the
// axes and winding turned, texture coordinates projected, damaged files refused
// with their reason, and the "CreateFrom3DS" command as a person runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Core/WinResources.h"
#include "Editor/Mesh3ds.h"
#include "Editor/MeshObjects.h"
#include "MeshTestSupport.h"
#include "win32/TestDriver.h"
#include "DamageSweep.h"

namespace {

using namespace TRV;
using meshtest::ScratchFile;
using win32::ScriptedUser;
namespace user = win32::user;

// A chunk under construction: its own fields, then its children. The length field
// says the true length unless `length` is set to something else.
struct Chunk {
  explicit Chunk(uint16_t chunkId) : id(chunkId) {}
  Chunk(uint16_t chunkId, std::initializer_list<Chunk> children) : id(chunkId) {
    for (const Chunk& c : children) Add(c);
  }
  Chunk& U16(uint16_t v) {
    data += char(v & 0xFF);
    data += char(v >> 8);
    return *this;
  }
  Chunk& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) data += char((v >> (8 * i)) & 0xFF);
    return *this;
  }
  Chunk& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  Chunk& Text(const std::string& s) {
    data += s;
    return *this;
  }
  Chunk& Add(const Chunk& child) {
    data += child.Bytes();
    return *this;
  }
  Chunk& Length(uint32_t forced) {
    length = forced;
    return *this;
  }
  std::string Bytes() const {
    Chunk header(0);
    header.U16(id).U32(length ? length : uint32_t(data.size() + 6));
    return header.data + data;
  }

  uint16_t id;
  std::string data;
  uint32_t length = 0;
};

Chunk Points(const std::vector<std::array<float, 3>>& points) {
  Chunk c(0x4110);
  c.U16(uint16_t(points.size()));
  for (const auto& p : points) c.F32(p[0]).F32(p[1]).F32(p[2]);
  return c;
}

// A face list; smoothing groups and a material group follow as its children.
Chunk Faces(const std::vector<std::array<uint16_t, 3>>& faces, bool children = true) {
  Chunk c(0x4120);
  c.U16(uint16_t(faces.size()));
  for (const auto& f : faces) c.U16(f[0]).U16(f[1]).U16(f[2]).U16(0x7);
  if (children) {
    Chunk material(0x4130);
    material.Text(std::string("Mat") + '\0').U16(1).U16(0);
    Chunk smoothing(0x4150);
    for (size_t i = 0; i < faces.size(); ++i) smoothing.U32(1);
    c.Add(material).Add(smoothing);
  }
  return c;
}

Chunk Object(const std::string& name, std::initializer_list<Chunk> children) {
  Chunk c(0x4000);
  c.Text(name + '\0');
  for (const Chunk& child : children) c.Add(child);
  return c;
}

Chunk Mesh(std::initializer_list<Chunk> lists) { return Chunk(0x4100, lists); }

// The main chunk: a version chunk (unless left out), then `children`.
std::string File(std::initializer_list<Chunk> children, bool version = true) {
  Chunk main(0x4D4D);
  if (version) main.Add(Chunk(0x0002).U32(3));
  for (const Chunk& c : children) main.Add(c);
  return main.Bytes();
}

Chunk Editor(std::initializer_list<Chunk> children) {
  Chunk editor(0x3D3D);
  editor.Add(Chunk(0x3D3E).U32(3));  // mesh version
  for (const Chunk& c : children) editor.Add(c);
  return editor;
}

// Two meshes among a light, a camera, a material and a scale, with the key frames
// after the editor chunk holding an object chunk of their own that is not a mesh.
std::string TwoMeshFile(bool version = true) {
  Chunk light = Object("Sun", {Chunk(0x4600).F32(0).F32(50).F32(0)});
  Chunk camera = Object("Eye", {Chunk(0x4700).F32(1).F32(2).F32(3).F32(0).F32(0).F32(0).F32(0).F32(45)});
  Chunk material(0xAFFF, {Chunk(0xA000).Text(std::string("Red") + '\0')});
  Chunk keys(0xB000, {Chunk(0xB00A).U16(5), Object("Ghost", {Mesh({Points({{9, 9, 9}})})})});
  return File({Editor({material, Chunk(0x0100).F32(1.0f), light,
                       Object("Tri", {Mesh({Points({{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}), Faces({{0, 1, 2}})})}), camera,
                       Object("Quad", {Chunk(0x4160).F32(0),  // a local frame, not read
                                       Mesh({Faces({{0, 1, 2}, {0, 2, 3}}), Chunk(0x4140).U16(0),
                                             Points({{10, 0, 0}, {10, 1, 0}, {10, 1, 1}, {10, 0, 1}})})})}),
               keys},
              version);
}

bool Read(const std::string& bytes, S3dsMesh& mesh, CDatString& reason) {
  return MESH_Read3ds(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), mesh, reason);
}

std::vector<uint16_t> kTwoMeshFaces = {2, 1, 0, 3 + 2, 3 + 1, 3, 3 + 3, 3 + 2, 3};
std::vector<VVec3> kTwoMeshPoints = {{0, 0, 0}, {2, 3, 1}, {5, 6, 4}, {0, 0, 10}, {1, 0, 10}, {1, 1, 10}, {0, 1, 10}};

TEST(Read3ds, MeshesOfAllObjectsJoinWithTheirAxesAndWindingTurned) {
  for (bool version : {true, false}) {
    SCOPED_TRACE(version ? "with a version chunk" : "without a version chunk");
    S3dsMesh mesh;
    CDatString reason;
    ASSERT_TRUE(Read(TwoMeshFile(version), mesh, reason)) << *reason;
    EXPECT_STREQ(*reason, "");
    ASSERT_EQ(mesh.points.size(), kTwoMeshPoints.size());
    for (size_t i = 0; i < mesh.points.size(); ++i) EXPECT_EQ(mesh.points[i], kTwoMeshPoints[i]) << i;
    EXPECT_EQ(mesh.faces, kTwoMeshFaces);
  }
}

TEST(Read3ds, EditorChunksAreFoundWhereverTheyStand) {
  const Chunk tri = Object("T", {Mesh({Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces({{0, 1, 2}})})});
  const Chunk other = Object("U", {Mesh({Points({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}), Faces({{2, 1, 0}})})});
  struct Case {
    const char* name;
    std::string file;
    size_t points, faces;
  };
  const Case cases[] = {
      {"after a longer version chunk", File({Chunk(0x0002).U32(3).U32(0), Editor({tri})}, false), 3, 1},
      {"after a scale chunk", File({Chunk(0x0100).F32(2), Editor({tri})}), 3, 1},
      {"in two editor chunks", File({Editor({tri}), Chunk(0xB000), Editor({other})}), 6, 2},
      {"an object beside the editor chunk", File({Editor({tri}), other}), 6, 2},
      {"an editor chunk without objects", File({Editor({})}), 0, 0},
      {"no editor chunk", File({Chunk(0xB000, {Chunk(0xB008).U32(0).U32(100)})}), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S3dsMesh mesh;
    CDatString reason;
    ASSERT_TRUE(Read(c.file, mesh, reason)) << *reason;
    EXPECT_EQ(mesh.points.size(), c.points);
    EXPECT_EQ(mesh.faces.size(), 3 * c.faces);
  }
}

// Once read as an empty mesh, so that any short file made a set of empty objects.
TEST(Read3ds, FilesWithoutAMainChunkAreRefused) {
  struct Case {
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"", "it holds 0 bytes, too few for a 3D Studio main chunk"},
      {"MM", "it holds 2 bytes, too few for a 3D Studio main chunk"},
      {std::string("MM\x06\0\0", 5), "it holds 5 bytes, too few for a 3D Studio main chunk"},
      {"A short note, no mesh", "it does not begin with a 3D Studio main chunk"},
      {std::string(21, '\xFF'), "it does not begin with a 3D Studio main chunk"},
      {File({Editor({})}).substr(0, 21), "chunk 0x4D4D at byte 0 runs past its parent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    S3dsMesh mesh;
    mesh.points.push_back(VVec3(1, 1, 1));
    CDatString reason;
    EXPECT_FALSE(Read(c.bytes, mesh, reason));
    EXPECT_STREQ(*reason, c.reason);
    EXPECT_TRUE(mesh.points.empty());
    EXPECT_TRUE(mesh.faces.empty());
    // The look at the first bytes before a file is read says the same.
    CDatString early;
    const uint32_t head = uint32_t(std::min<size_t>(c.bytes.size(), MESH_3DS_FORMAT.headerBytes));
    EXPECT_FALSE(MESH_3dsHeaderAccepted(reinterpret_cast<const uint8_t*>(c.bytes.data()), head, c.bytes.size(), early));
    EXPECT_STREQ(*early, c.reason);
  }
  S3dsMesh mesh;
  CDatString reason;
  EXPECT_FALSE(MESH_Read3ds(nullptr, 100, mesh, reason));
  // A main chunk with nothing in it is a file without meshes: an empty mesh.
  for (const std::string& bytes : {std::string("MM\x06\0\0\0", 6), File({}), File({Editor({})})}) {
    SCOPED_TRACE(bytes.size());
    EXPECT_TRUE(Read(bytes, mesh, reason)) << *reason;
    EXPECT_TRUE(mesh.points.empty());
  }
}

TEST(Read3ds, DamagedFilesAreRefusedWithTheirReason) {
  const Chunk tri = Object("T", {Mesh({Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces({{0, 1, 2}})})});
  std::string truncated = File({Editor({tri})});
  truncated.resize(truncated.size() - 1);
  std::string wrongMain = File({Editor({tri})});
  wrongMain[0] = 0x3D;
  Chunk shortChild = Editor({tri});
  shortChild.Add(Chunk(0x4000).Length(3));
  Chunk longChild = Editor({});
  longChild.Add(Object("Big", {}).Length(400));
  Chunk trailing = Editor({tri});
  trailing.data += "abcd";
  Chunk longPoints(0x4110);
  longPoints.U16(2).F32(0).F32(0).F32(0);  // two points promised, one given
  Chunk longFaces(0x4120);
  longFaces.U16(3).U16(0).U16(1).U16(2).U16(0);
  Chunk faceChild = Faces({{0, 1, 2}}, false);
  faceChild.Add(Chunk(0x4150).Length(100));
  const float nan = NAN, inf = INFINITY;
  struct Case {
    const char* name;
    std::string file;
    const char* reason;
  };
  const Case cases[] = {
      {"not a main chunk", wrongMain, "it does not begin with a 3D Studio main chunk"},
      {"cut short", truncated, "chunk 0x4D4D at byte 0 runs past its parent"},
      {"main chunk shorter than a header", Chunk(0x4D4D).Text(std::string(30, '\0')).Length(5).Bytes(),
       "chunk 0x4D4D at byte 0 is shorter than its header"},
      {"child shorter than a header", File({shortChild}), "chunk 0x4000 at byte"},
      {"child past its parent", File({longChild}), "chunk 0x4000 at byte 32 runs past its parent"},
      {"bytes too few for a header", File({trailing}), "4 bytes at byte"},
      {"object name without its end", File({Editor({Chunk(0x4000).Text("NoEnd")})}), "the name of object 1 runs past"},
      {"point list longer than its chunk", File({Editor({Object("P", {Mesh({longPoints})})})}),
       "the list of chunk 0x4110 at byte"},
      {"point list without a count", File({Editor({Object("P", {Mesh({Chunk(0x4110).Text("x")})})})}),
       "the list of chunk 0x4110"},
      {"face list longer than its chunk", File({Editor({Object("F", {Mesh({longFaces})})})}),
       "the list of chunk 0x4120"},
      {"face list child past the list", File({Editor({Object("F", {Mesh({Points({{0, 0, 0}}), faceChild})})})}),
       "chunk 0x4150 at byte"},
      {"face corner on the object's point count",
       File({Editor({Object("F", {Mesh({Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), Faces({{0, 3, 2}})})})})}),
       "a face of object 1 uses point 3 of its 3"},
      {"face corner on an earlier object's points",
       File({Editor({tri, Object("G", {Mesh({Points({{0, 0, 0}, {1, 0, 0}}), Faces({{0, 1, 2}})})})})}),
       "a face of object 2 uses point 2 of its 2"},
      {"point not a number", File({Editor({Object("N", {Mesh({Points({{0, nan, 0}})})})})}),
       "point 0 of object 1 is not a finite number"},
      {"point infinite", File({Editor({Object("N", {Mesh({Points({{0, 0, 0}, {0, 0, -inf}})})})})}),
       "point 1 of object 1 is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S3dsMesh mesh;
    CDatString reason;
    EXPECT_FALSE(Read(c.file, mesh, reason));
    EXPECT_NE(std::string(*reason).find(c.reason), std::string::npos) << *reason;
    EXPECT_TRUE(mesh.points.empty());
    EXPECT_TRUE(mesh.faces.empty());
  }
}

// The model a 3D Studio file holds, worked out apart from the reader: the points
// (axes turned) and face corners (winding turned, counted across the objects) of
// the point lists (0x4110) and face lists (0x4120) of the meshes (0x4100) of the
// objects (0x4000) among the main chunk's and the editor chunks' (0x3D3D)
// children. `sound` is false where the file is damaged: a chunk that does not fit
// its parent, a list longer than its chunk, an object name without its end, a
// point that is no finite number, a face corner past its object's points, or more
// points than a model indexes. `why` holds words of the reason for the first
// damage met, in the order the file is read, so that each check is seen to refuse
// what it is for and not only what a later one would.
struct Model3ds {
  bool headSound = true;  // the first bytes make a main chunk that fits the file
  bool sound = true;
  std::string why;
  std::vector<VVec3> points;
  std::vector<uint32_t> faces;  // wide, so that a corner past 16 bits shows
};

Model3ds Expected3ds(const std::vector<uint8_t>& bytes) {
  Model3ds model;
  const uint8_t* b = bytes.data();
  auto u16 = [&](size_t at) { return uint32_t(b[at] | (b[at + 1] << 8)); };
  auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
  auto f32 = [&](size_t at) {
    const uint32_t bits = u32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  // Notes the first damage met; false, for the walk to stop.
  auto damaged = [&](const char* why) {
    if (model.why.empty()) model.why = why;
    return false;
  };
  // The chunks between `at` and `end`, each given to `each(id, body, end)`; false
  // where one does not fit.
  auto chunks = [&](size_t at, size_t end, const std::function<bool(uint32_t, size_t, size_t)>& each) {
    for (; at < end;) {
      if (end - at < 6) return damaged("too few for a chunk header");
      const size_t length = u32(at + 2);
      if (length < 6) return damaged("is shorter than its header");
      if (length > end - at) return damaged("runs past its parent");
      if (!each(u16(at), at + 6, at + length)) return false;
      at += length;
    }
    return true;
  };
  // A list's count, where its records fit its chunk.
  auto list = [&](size_t body, size_t end, size_t record, size_t& count) {
    count = end - body < 2 ? 0 : u16(body);
    return 2 + count * record <= end - body || damaged("is longer than its chunk");
  };
  auto object = [&](size_t body, size_t end) {
    size_t name = body;
    while (name < end && b[name]) ++name;
    if (name == end) return damaged("runs past its chunk");
    const size_t first = model.points.size();
    std::vector<std::pair<size_t, size_t>> faceLists;  // (first face, count)
    const bool read = chunks(name + 1, end, [&](uint32_t id, size_t meshBody, size_t meshEnd) {
      if (id != 0x4100) return true;
      return chunks(meshBody, meshEnd, [&](uint32_t kind, size_t at, size_t listEnd) {
        size_t count = 0;
        if (kind == 0x4110) {
          if (!list(at, listEnd, 12, count)) return false;
          if (model.points.size() + count > MESH_MAX_INDEXED) return damaged("more than");
          for (size_t i = 0; i < count; ++i) {
            const size_t p = at + 2 + 12 * i;
            const float x = f32(p), y = f32(p + 4), z = f32(p + 8);
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return damaged("is not a finite number");
            model.points.push_back(VVec3(y, z, x));
          }
          return true;
        }
        if (kind != 0x4120) return true;
        if (!list(at, listEnd, 8, count)) return false;
        faceLists.push_back({at + 2, count});
        return chunks(at + 2 + 8 * count, listEnd, [](uint32_t, size_t, size_t) { return true; });
      });
    });
    if (!read) return false;
    const size_t own = model.points.size() - first;
    for (const auto& [at, count] : faceLists)
      for (size_t f = 0; f < count; ++f)
        for (const size_t corner : {4, 2, 0}) {
          const size_t point = u16(at + 8 * f + corner);
          if (point >= own) return damaged("uses point");
          model.faces.push_back(uint32_t(first + point));
        }
    return true;
  };
  model.headSound = bytes.size() >= 6 && u16(0) == 0x4D4D && u32(2) >= 6 && u32(2) <= bytes.size();
  if (!model.headSound)
    damaged(bytes.size() < 6       ? "too few for a 3D Studio main chunk"
            : u16(0) != 0x4D4D     ? "does not begin with a 3D Studio main chunk"
            : u32(2) < 6           ? "is shorter than its header"
                                   : "runs past its parent");
  model.sound = model.headSound &&
                chunks(6, u32(2), [&](uint32_t id, size_t body, size_t end) {
                  if (id == 0x4000) return object(body, end);
                  if (id != 0x3D3D) return true;
                  return chunks(body, end, [&](uint32_t inner, size_t at, size_t innerEnd) {
                    return inner != 0x4000 || object(at, innerEnd);
                  });
                });
  if (!model.sound) model.points.clear(), model.faces.clear();
  return model;
}

// Damaged copies of 3D Studio files (each byte changed, one more and one less, the
// file cut every few bytes) are refused with a reason and leave no mesh, or read
// as exactly the model their bytes hold, point for point and corner for corner; a
// copy is refused exactly when it is damaged, and the look at its first bytes
// refuses it exactly when they make no main chunk that fits. The files: two meshes
// among other chunks, an object without a mesh, and bytes after the main chunk;
// points at the edge of a float's range; and a first object of one point fewer
// than a model may hold, with the room of one more point in its list.
TEST(Read3ds, DamagedCopiesAreRefusedOrReadWhole) {
  const float big = FLT_MAX;
  Chunk roomy = Points(std::vector<std::array<float, 3>>(MESH_MAX_INDEXED - 2, {0.0f, 1.0f, 2.0f}));
  roomy.F32(0).F32(0).F32(0);
  struct Sample {
    const char* name;
    std::string file;
    size_t head;  // bytes damaged one by one
  } samples[] = {
      {"two meshes and a name alone", TwoMeshFile(), 0},
      {"the edge of a float",
       File({Editor({Object("E", {Mesh({Points({{big, -big, 0}, {1, big, -1}, {0, 0, big}}), Faces({{0, 1, 2}})})})})}),
       0},
      {"nearly the most points",
       File({Editor({Object("A", {Mesh({roomy, Faces({{0, 1, 2}})})}),
                     Object("B", {Mesh({Points({{0, 0, 0}, {0, 1, 0}}), Faces({{1, 0, 1}})})})})}),
       64},
  };
  // An object of a name alone closes the first file's main chunk (no byte of its
  // chunk is 0 but the name's end), which grows by it; three bytes follow it.
  {
    std::string& two = samples[0].file;
    const std::string note = Object("Note", {}).Bytes();
    const uint32_t length = uint32_t(two.size() + note.size());
    two += note;
    for (int i = 0; i < 4; ++i) two[2 + i] = char((length >> (8 * i)) & 0xFF);
    two += "end";  // after the main chunk, not read
  }
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    const std::vector<uint8_t> sample(s.file.begin(), s.file.end());
    ASSERT_TRUE(Expected3ds(sample).sound);
    // A large file is damaged in its head alone, each copy made whole as it is read.
    const size_t head = s.head ? s.head : sample.size();
    const std::vector<uint8_t> front(sample.begin(), sample.begin() + std::ptrdiff_t(head));
    auto copies = trv::testing::DamagedCopies(front, head, s.head ? std::vector<size_t>{}
                                                                    : trv::testing::CutsEvery(sample.size(), 5));
    const auto offByOne = trv::testing::OffByOneCopies(front, head);
    copies.insert(copies.end(), offByOne.begin(), offByOne.end());
    size_t refused = 0;
    for (const trv::testing::DamagedCopy& copy : copies) {
      SCOPED_TRACE(copy.what);
      std::vector<uint8_t> bytes = copy.bytes;
      if (bytes.size() == head) bytes.insert(bytes.end(), sample.begin() + std::ptrdiff_t(head), sample.end());
      S3dsMesh mesh;
      CDatString reason;
      const Model3ds expected = Expected3ds(bytes);
      // The look at the first bytes before a file is read, given no more bytes than
      // it is told of.
      const std::vector<uint8_t> first(bytes.begin(),
                                       bytes.begin() + std::ptrdiff_t(std::min<size_t>(bytes.size(), 6)));
      CDatString early;
      EXPECT_EQ(MESH_3dsHeaderAccepted(first.data(), uint32_t(first.size()), bytes.size(), early), expected.headSound)
          << *early;
      const bool read = MESH_Read3ds(bytes.data(), bytes.size(), mesh, reason);
      EXPECT_EQ(read, expected.sound) << *reason;
      if (!read) {
        ++refused;
        EXPECT_NE(std::string(*reason).find(expected.why), std::string::npos)
            << "the reason for the first damage: " << *reason << " (not: " << expected.why << ")";
        if (!expected.headSound) EXPECT_STREQ(*early, *reason) << "the look at the first bytes says the same";
        EXPECT_TRUE(mesh.points.empty() && mesh.faces.empty());
        continue;
      }
      EXPECT_STREQ(*reason, "");
      EXPECT_TRUE(mesh.points == expected.points) << mesh.points.size() << " points read of " << expected.points.size();
      EXPECT_TRUE(std::equal(mesh.faces.begin(), mesh.faces.end(), expected.faces.begin(), expected.faces.end()))
          << mesh.faces.size() << " corners read of " << expected.faces.size();
    }
    EXPECT_GT(refused, 0u);
    EXPECT_LT(refused, copies.size());
  }
}

// Two objects of `first` and `second` points, each point on x = its index.
std::string ManyPoints(uint32_t first, uint32_t second) {
  std::vector<std::array<float, 3>> a(first), b(second);
  for (uint32_t i = 0; i < first; ++i) a[i] = {0.0f, float(i), 0.0f};
  for (uint32_t i = 0; i < second; ++i) b[i] = {0.0f, float(i), 1.0f};
  return File({Editor({Object("A", {Mesh({Points(a), Faces({{0, 1, 2}})})}),
                       Object("B", {Mesh({Points(b), Faces({{uint16_t(second - 1), 0, 1}})})})})});
}

TEST(Read3ds, SixteenBitIndicesBoundThePointTotal) {
  S3dsMesh mesh;
  CDatString reason;
  ASSERT_TRUE(Read(ManyPoints(65534, 2), mesh, reason)) << *reason;
  ASSERT_EQ(mesh.points.size(), 65536u);
  EXPECT_EQ(mesh.faces, (std::vector<uint16_t>{2, 1, 0, 65535, 65534, 65535}));
  EXPECT_FALSE(Read(ManyPoints(65535, 2), mesh, reason));
  EXPECT_STREQ(*reason, "the file holds more than 65536 points");
  EXPECT_TRUE(mesh.points.empty());
}

TEST(Read3ds, TextureCoordinatesSpanTheModelsExtent) {
  struct Case {
    const char* name;
    std::vector<VVec3> points;
    std::vector<std::array<float, 2>> uvs;
  };
  const Case cases[] = {
      {"a spread", {{-3, 2, 7}, {5, 10, 0}, {1, 6, 0}}, {{0, 1}, {1, 0}, {0.5f, 0.5f}}},
      {"no extent in y", {{0, 4, 0}, {2, 4, 1}}, {{0, 0}, {1, 0}}},
      {"no extent in x", {{3, 0, 0}, {3, 2, 1}}, {{0, 1}, {0, 0}}},
      {"one point", {{1, 1, 1}}, {{0, 0}}},
      {"an extent past a float", {{-3e38f, -3e38f, 0}, {3e38f, 3e38f, 0}, {0, 0, 0}}, {{0, 1}, {1, 0}, {0.5f, 0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VVec2> uvs(c.points.size(), VVec2(-1, -1));
    MESH_Project3dsUVs(c.points.data(), uint32_t(c.points.size()), uvs.data());
    for (size_t i = 0; i < uvs.size(); ++i) {
      EXPECT_FLOAT_EQ(uvs[i].x, c.uvs[i][0]) << i;
      EXPECT_FLOAT_EQ(uvs[i].y, c.uvs[i][1]) << i;
    }
  }
}

class CreateFrom3ds : public ::testing::Test {
 protected:
  void SetUp() override { ScriptedUser::Reset(); }
  void TearDown() override { ScriptedUser::Reset(); }

  std::string Write(const char* name, const std::string& bytes) {
    const std::string path = scratch.PathOf(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  void Run() {
    ASSERT_TRUE(scratch.file->ExecuteCommandf("CreateFrom3DS"));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
  }
  const win32::ShownBox& Box(size_t i) { return ScriptedUser::History().at(i); }

  ScratchFile scratch;
};

TEST_F(CreateFrom3ds, ImportsTheMeshesAsOneModel) {
  const std::string path = Write("Two Meshes.3ds", TwoMeshFile());
  std::string caption, initial, prompt;
  ScriptedUser::Queue(user::OpenFile(path), user::Do([&](HWND box) {
                        char text[512] = "";
                        GetWindowTextA(box, text, sizeof text);
                        caption = text;
                        GetWindowTextA(GetDlgItem(box, IDC_WIN_INPUT_EDIT), text, sizeof text);
                        initial = text;
                        GetWindowTextA(GetDlgItem(box, IDC_WIN_INPUT_LABEL), text, sizeof text);
                        prompt = text;
                      }),
                      user::Type(IDC_WIN_INPUT_EDIT, "Pair"), user::Key(VK_RETURN));
  Run();
  ASSERT_EQ(ScriptedUser::History().size(), 1u);  // the file dialog, no message
  EXPECT_EQ(Box(0).kind, win32::ShownBox::Kind::OpenFile);
  EXPECT_EQ(Box(0).caption, "Import 3DS File");
  ASSERT_EQ(Box(0).filters.size(), 1u);
  EXPECT_EQ(Box(0).filters[0].first, "3D Studio File (*.3ds)");
  EXPECT_EQ(Box(0).filters[0].second, "*.3ds");
  EXPECT_EQ(Box(0).defaultExtension, "");
  EXPECT_EQ(caption, "Import 3DS File");
  EXPECT_EQ(initial, "Two Meshes");
  EXPECT_EQ(prompt, "Please provide a base name for the entity blueprint and related objects.");

  ASSERT_EQ(scratch.ObjectCount(), 8u);
  meshtest::SObjectSet set = meshtest::NewestSet(scratch.file);
  EXPECT_STREQ(set.blueprint->OrbItemGetName(), "Pair");
  // Each point is its own vertex; the triangles are the faces turned.
  ROrbBonePointsData* skin = set.Skin();
  ASSERT_EQ(skin->BonePointsGetPoints().GetCount(), kTwoMeshPoints.size());
  ASSERT_EQ(set.VertexData()->VerticesGetVertices().GetCount(), kTwoMeshPoints.size());
  for (uint32_t i = 0; i < kTwoMeshPoints.size(); ++i) {
    EXPECT_EQ(skin->BonePointsGetPoints()[i].position, kTwoMeshPoints[i]);
    EXPECT_EQ(set.VertexData()->VerticesGetVertices()[i].point, i);
    EXPECT_EQ(set.VertexData()->VerticesGetStageUVs()[i], i);
  }
  ROrbTrianglesData::CTriLevel* level = set.Level();
  ASSERT_EQ(level->TrisGetTriangleCount(), 3u);
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(level->TrisGetTriangles()[i / 3].vertex[i % 3], kTwoMeshFaces[i]);
  // Texture coordinates over the converted x (0 to 5) and y (0 to 6); v is 1 at the
  // smallest y.
  ASSERT_EQ(set.UVs().GetCount(), kTwoMeshPoints.size());
  EXPECT_FLOAT_EQ(set.UVs()[0].u, 0.0f);
  EXPECT_FLOAT_EQ(set.UVs()[0].v, 1.0f);
  EXPECT_FLOAT_EQ(set.UVs()[2].u, 1.0f);
  EXPECT_FLOAT_EQ(set.UVs()[2].v, 0.0f);
  EXPECT_FLOAT_EQ(set.UVs()[1].u, 0.4f);
  EXPECT_FLOAT_EQ(set.UVs()[1].v, 0.5f);
  // Normals come from the triangles: the quad of the second object faces -z.
  const std::vector<VVec3> expected =
      meshtest::ExpectedPointNormals(kTwoMeshPoints, std::vector<uint32_t>(kTwoMeshFaces.begin(), kTwoMeshFaces.end()));
  for (uint32_t i = 0; i < kTwoMeshPoints.size(); ++i)
    EXPECT_LT(meshtest::Distance(skin->BonePointsGetNormals()[i].normal, expected[i]), 1e-6f) << i;
  EXPECT_EQ(skin->BonePointsGetNormals()[3].normal, VVec3(0, 0, -1));
}

TEST_F(CreateFrom3ds, CancelsMissingFilesAndDamagedFiles) {
  const std::string damaged = Write("Broken.3ds", File({Editor({Object("X", {Mesh({Faces({{0, 1, 2}})})})})}));
  const std::string tiny = Write("Tiny.3ds", "MM");
  const std::string empty = Write("Empty.3ds", "");
  const std::string note = Write("Note.3ds", "A short note, no mesh");
  const std::string good = Write("Good.3ds", TwoMeshFile());
  const std::string bare = Write("Bare.3ds", File({}));
  const std::string pointsOnly = Write("Points.3ds", File({Editor({Object("P", {Mesh({Points({{0, 0, 0}}), Faces({})})})})}));
  // Sparse files, refused from their size before a byte is read: one a whole-file
  // read cannot hold with its NUL (once a crash), one whose size cut to 32 bits is
  // the good file's (once imported as the good file), one of 5 GiB.
  const auto sparse = [&](const char* name, uint64_t size) {
    const std::string path = Write(name, TwoMeshFile());
    EXPECT_EQ(truncate(path.c_str(), off_t(size)), 0);
    return path;
  };
  const std::string justTooLarge = sparse("Huge.3ds", 0xFFFFFFFFull);
  const std::string wrapped = sparse("Padded.3ds", (uint64_t(1) << 32) + TwoMeshFile().size());
  const std::string fiveGiB = sparse("Five.3ds", uint64_t(5) << 30);
  // And sparse files of zeros: no main chunk, so not 3D Studio files at all.
  const auto zeros = [&](const char* name, uint64_t size) {
    const std::string path = Write(name, "");
    EXPECT_EQ(truncate(path.c_str(), off_t(size)), 0);
    return path;
  };
  const std::string zeros1GiB = zeros("Zeros.3ds", uint64_t(1) << 30);
  const std::string zeros4GiB = zeros("Zeros4.3ds", (uint64_t(4) << 30) - 2);
  const auto tooLarge = [](uint64_t size) {
    return "Unable to open file for import:\nthe file holds " + std::to_string(size) +
           " bytes, more than the " + std::to_string(MESH_3DS_MOST_BYTES) + " bytes that can be read";
  };
  const auto refused = [](const std::string& path, const char* reason) {
    return "Unable to import \"" + path + "\": " + reason;
  };
  struct Case {
    const char* name;
    std::vector<win32::UserAction> actions;
    std::string message;  // the OK box's text; empty: none
    uint32_t objects;
  };
  const Case cases[] = {
      {"file box cancelled", {user::Cancel()}, "", 0},
      {"name box cancelled", {user::OpenFile(good), user::Click(IDCANCEL)}, "", 0},
      {"missing file",
       {user::OpenFile(scratch.PathOf("Gone.3ds")), user::Answer(IDOK)},
       "Unable to open file for import",
       0},
      {"a folder", {user::OpenFile(scratch.root), user::Answer(IDOK)}, "Unable to open file for import", 0},
      {"damaged file",
       {user::OpenFile(damaged), user::Answer(IDOK)},
       "Unable to import \"" + damaged + "\": a face of object 1 uses point 2 of its 0",
       0},
      {"a main chunk alone", {user::OpenFile(bare), user::Answer(IDOK)},
       refused(bare, "it holds no triangles, so there is nothing to import"), 0},
      {"an object of points and no faces", {user::OpenFile(pointsOnly), user::Answer(IDOK)},
       refused(pointsOnly, "it holds no triangles, so there is nothing to import"), 0},
      {"empty file", {user::OpenFile(empty), user::Answer(IDOK)},
       refused(empty, "it holds 0 bytes, too few for a 3D Studio main chunk"), 0},
      {"file of 2 bytes", {user::OpenFile(tiny), user::Answer(IDOK)},
       refused(tiny, "it holds 2 bytes, too few for a 3D Studio main chunk"), 0},
      {"text of 21 bytes", {user::OpenFile(note), user::Answer(IDOK)},
       refused(note, "it does not begin with a 3D Studio main chunk"), 0},
      {"1 GiB of zeros", {user::OpenFile(zeros1GiB), user::Answer(IDOK)},
       refused(zeros1GiB, "it does not begin with a 3D Studio main chunk"), 0},
      {"4 GiB less two bytes of zeros", {user::OpenFile(zeros4GiB), user::Answer(IDOK)},
       refused(zeros4GiB, "it does not begin with a 3D Studio main chunk"), 0},
      {"4 GiB less one byte", {user::OpenFile(justTooLarge), user::Answer(IDOK)}, tooLarge(0xFFFFFFFFull), 0},
      {"4 GiB and the good file", {user::OpenFile(wrapped), user::Answer(IDOK)},
       tooLarge((uint64_t(1) << 32) + TwoMeshFile().size()), 0},
      {"5 GiB", {user::OpenFile(fiveGiB), user::Answer(IDOK)}, tooLarge(uint64_t(5) << 30), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser::Reset();
    ScratchFile fresh;
    ASSERT_TRUE(fresh.file->OrbFileSave());
    const std::string saved = meshtest::FileBytes(fresh.PathOf("Shapes.orb"));
    for (const win32::UserAction& a : c.actions) ScriptedUser::Queue(a);
    ASSERT_TRUE(fresh.file->ExecuteCommandf("CreateFrom3DS"));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    std::string shown;
    for (const win32::ShownBox& box : ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::MessageBox) {
        EXPECT_EQ(box.caption, "Import 3DS File");
        shown = box.text;
      }
    EXPECT_EQ(shown, c.message);
    EXPECT_EQ(fresh.ObjectCount(), c.objects);
    // Saved again, the workspace file is the same, byte for byte.
    EXPECT_FALSE(fresh.file->OrbItemGetModified());
    ASSERT_TRUE(fresh.file->OrbFileSave());
    EXPECT_EQ(meshtest::FileBytes(fresh.PathOf("Shapes.orb")), saved);
  }
}

// A grid whose adjacency passes the 16-bit limits: every point still gets a unit
// normal, taken from the triangles.
TEST_F(CreateFrom3ds, GridsPastTheAdjacencyLimitsGetNormals) {
  constexpr uint16_t kSide = 160;
  std::vector<std::array<float, 3>> points;
  std::vector<std::array<uint16_t, 3>> faces;
  for (uint16_t r = 0; r < kSide; ++r)
    for (uint16_t c = 0; c < kSide; ++c) points.push_back({float(c), float(r), 0.1f * float((r * c) % 5)});
  for (uint16_t r = 0; r + 1 < kSide; ++r)
    for (uint16_t c = 0; c + 1 < kSide; ++c) {
      const uint16_t a = uint16_t(r * kSide + c), b = uint16_t(a + kSide);
      faces.push_back({a, uint16_t(a + 1), b});
      faces.push_back({b, uint16_t(a + 1), uint16_t(b + 1)});
    }
  // Face lists count in 16 bits: the faces go in two lists of one mesh.
  const size_t half = faces.size() / 2;
  const std::vector<std::array<uint16_t, 3>> first(faces.begin(), faces.begin() + half),
      second(faces.begin() + half, faces.end());
  const std::string bytes = File({Editor({Object("Grid", {Mesh({Points(points), Faces(first), Faces(second)})})})});
  CDatString reason;
  ASSERT_TRUE(
      MESH_Import3ds(scratch.file, "Grid", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), reason))
      << *reason;
  meshtest::SObjectSet set = meshtest::NewestSet(scratch.file);
  EXPECT_EQ(set.Level()->LevelGetLinks(), nullptr);
  EXPECT_EQ(set.Level()->TrisGetTriangleCount(), faces.size());
  const TDatArray<SEntModelSkinNormal>& normals = set.Skin()->BonePointsGetNormals();
  ASSERT_EQ(normals.GetCount(), points.size());
  for (uint32_t i = 0; i < normals.GetCount(); ++i) {
    ASSERT_NEAR(normals[i].normal.Length(), 1.0f, 1e-5f) << i;
    ASSERT_LT(normals[i].normal.y, -0.5f) << i;  // the grid lies in converted x-z, wound towards -y
  }
}

}  // namespace

namespace {

// A file of more points than the render window draws imports whole, and a box then
// says the model is too large to show; one that fits says nothing.
TEST_F(CreateFrom3ds, AModelTooLargeToShowIsImportedAndSaidSo) {
  const struct {
    uint32_t first;  // points of the first object; the second has 2
    bool said;
  } cases[] = {{32766, false}, {32767, true}};
  for (const auto& c : cases) {
    const uint32_t count = c.first + 2;
    SCOPED_TRACE(count);
    ScriptedUser::Reset();
    const std::string path = Write(("Many" + std::to_string(count) + ".3ds").c_str(), ManyPoints(c.first, 2));
    ScriptedUser::Queue(user::OpenFile(path), user::Type(IDC_WIN_INPUT_EDIT, ("Many" + std::to_string(count)).c_str()),
                        user::Key(VK_RETURN));
    if (c.said) ScriptedUser::Queue(user::Answer(IDOK));
    const uint32_t before = scratch.ObjectCount();
    Run();
    EXPECT_EQ(scratch.ObjectCount(), before + 8) << "imported";
    EXPECT_EQ(meshtest::NewestSet(scratch.file).VertexData()->VerticesGetVertices().GetCount(), count);
    std::vector<std::string> said;
    for (const win32::ShownBox& box : ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::MessageBox) said.push_back(box.caption + "|" + box.text);
    if (c.said)
      EXPECT_EQ(said, std::vector<std::string>{"Import 3DS File|The model has 32769 vertices, more than the 32768 the "
                                               "render window can draw: it is imported and will be saved, but it is "
                                               "too large to show."});
    else
      EXPECT_TRUE(said.empty());
  }
}

}  // namespace
