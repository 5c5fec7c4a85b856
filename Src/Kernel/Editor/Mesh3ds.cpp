#include "Editor/Mesh3ds.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdarg>

#include "Core/DiskBox.h"
#include "Core/Str.h"
#include "Core/WholeFile.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/MeshObjects.h"
#include "Editor/MnuAutoItem.h"
#include "Orb/OrbFile.h"
#include "View/RenderVertex.h"

namespace TRV {

namespace {

enum : uint16_t {
  CHUNK_MAIN = 0x4D4D,
  CHUNK_EDITOR = 0x3D3D,
  CHUNK_OBJECT = 0x4000,
  CHUNK_TRIANGLES = 0x4100,
  CHUNK_POINTS = 0x4110,
  CHUNK_FACES = 0x4120,
};

constexpr uint32_t kHeaderSize = 6;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float F32(const uint8_t* p) { return std::bit_cast<float>(U32(p)); }

// One chunk: its id, its data (own fields and children) and the data's length.
struct S3dsChunk {
  uint16_t id = 0;
  uint32_t length = 0;  // chunk length minus the header
  const uint8_t* data = nullptr;
};

// The reading state: the block, the result and the first damage found.
class C3dsReader {
 public:
  C3dsReader(const uint8_t* bytes, size_t size, S3dsMesh& mesh, CDatString& reason)
      : mBytes(bytes), mSize(size), mMesh(mesh), mReason(reason) {}

  bool Read() {
    // A file without its main chunk is no 3D Studio file, however short.
    if (!MESH_3dsHeaderAccepted(mBytes, uint32_t(mSize < kHeaderSize ? mSize : kHeaderSize), mSize, mReason))
      return false;
    S3dsChunk main;
    const uint8_t* at = mBytes;
    if (!Next(at, mBytes + mSize, main)) return false;
    // Objects are looked for in the editor chunks, wherever they stand among the
    // main chunk's children, and among those children themselves.
    S3dsChunk child, object;
    for (const uint8_t* c = main.data; Next(c, End(main), child);) {
      if (child.id == CHUNK_OBJECT && !ReadObject(child)) return false;
      if (child.id != CHUNK_EDITOR) continue;
      for (const uint8_t* o = child.data; Next(o, End(child), object);)
        if (object.id == CHUNK_OBJECT && !ReadObject(object)) return false;
      if (Failed()) return false;
    }
    return !Failed();
  }

 private:
  static const uint8_t* End(const S3dsChunk& chunk) { return chunk.data + chunk.length; }
  bool Failed() const { return mReason.GetLength() != 0; }
  uint32_t Offset(const uint8_t* p) const { return uint32_t(p - mBytes); }

  bool Fail(const char* format, ...) TRV_PRINTF(2, 3) {
    va_list args;
    va_start(args, format);
    char text[160];
    STR_VaList(format, args, text, sizeof(text));
    va_end(args);
    mReason = text;
    return false;
  }

  // Takes the chunk at `at` (below `end`) and moves `at` past it. False at the end
  // of the range, and (with the reason set) when the chunk does not fit in it.
  bool Next(const uint8_t*& at, const uint8_t* end, S3dsChunk& chunk) {
    if (Failed() || at >= end) return false;
    const size_t left = size_t(end - at);
    if (left < kHeaderSize)
      return Fail("%u bytes at byte %u are too few for a chunk header", uint32_t(left), Offset(at));
    const uint32_t length = U32(at + 2);
    if (length < kHeaderSize) return Fail("chunk 0x%04X at byte %u is shorter than its header", U16(at), Offset(at));
    if (length > left) return Fail("chunk 0x%04X at byte %u runs past its parent", U16(at), Offset(at));
    chunk.id = U16(at);
    chunk.length = length - kHeaderSize;
    chunk.data = at + kHeaderSize;
    at += length;
    return true;
  }

  // The chunk's list count, checked against its data: `entrySize` bytes per entry.
  bool ListCount(const S3dsChunk& chunk, uint32_t entrySize, uint32_t& count) {
    count = chunk.length >= 2 ? U16(chunk.data) : 0;
    if (chunk.length < 2 || 2 + uint64_t(count) * entrySize > chunk.length)
      return Fail("the list of chunk 0x%04X at byte %u is longer than its chunk", chunk.id,
                  Offset(chunk.data) - kHeaderSize);
    return true;
  }

  bool ReadObject(const S3dsChunk& object) {
    ++mObjectNumber;
    uint32_t nameLength = 0;
    while (nameLength < object.length && object.data[nameLength] != 0) ++nameLength;
    if (nameLength == object.length) return Fail("the name of object %u runs past its chunk", mObjectNumber);
    // The object's faces index its own points: they are checked and moved past the
    // earlier objects' points once all of its points are known.
    const size_t firstPoint = mMesh.points.size();
    mFaceLists.clear();
    S3dsChunk mesh, list;
    for (const uint8_t* m = object.data + nameLength + 1; Next(m, End(object), mesh);) {
      if (mesh.id != CHUNK_TRIANGLES) continue;
      for (const uint8_t* l = mesh.data; Next(l, End(mesh), list);) {
        if (list.id == CHUNK_POINTS && !ReadPoints(list)) return false;
        if (list.id == CHUNK_FACES && !StepFaces(list)) return false;
      }
      if (Failed()) return false;
    }
    if (Failed()) return false;
    const uint32_t objectPoints = uint32_t(mMesh.points.size() - firstPoint);
    for (const S3dsChunk& faces : mFaceLists) {
      const uint32_t count = U16(faces.data);
      for (uint32_t f = 0; f < count; ++f) {
        const uint8_t* face = faces.data + 2 + 8 * f;
        const uint16_t corners[3] = {U16(face + 4), U16(face + 2), U16(face)};
        for (uint16_t corner : corners) {
          if (corner >= objectPoints)
            return Fail("a face of object %u uses point %u of its %u", mObjectNumber, corner, objectPoints);
          mMesh.faces.push_back(uint16_t(firstPoint + corner));
        }
      }
    }
    return true;
  }

  bool ReadPoints(const S3dsChunk& list) {
    uint32_t count;
    if (!ListCount(list, 12, count)) return false;
    if (mMesh.points.size() + count > MESH_MAX_INDEXED)
      return Fail("the file holds more than %u points", MESH_MAX_INDEXED);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = list.data + 2 + 12 * i;
      const float x = F32(p), y = F32(p + 4), z = F32(p + 8);
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return Fail("point %u of object %u is not a finite number", i, mObjectNumber);
      mMesh.points.push_back(VVec3(y, z, x));
    }
    return true;
  }

  // Checks a face list and keeps it for the end of its object. Its children
  // (materials, smoothing groups) are stepped over.
  bool StepFaces(const S3dsChunk& list) {
    uint32_t count;
    if (!ListCount(list, 8, count)) return false;
    S3dsChunk child;
    for (const uint8_t* c = list.data + 2 + 8 * count; Next(c, End(list), child);) {
    }
    if (Failed()) return false;
    mFaceLists.push_back(list);
    return true;
  }

  const uint8_t* mBytes;
  size_t mSize;
  S3dsMesh& mMesh;
  CDatString& mReason;
  uint32_t mObjectNumber = 0;         // 1-based number of the current object, for messages
  std::vector<S3dsChunk> mFaceLists;  // of the current object
};

}  // namespace

bool MESH_3dsHeaderAccepted(const uint8_t* head, uint32_t length, uint64_t size, CDatString& reason) {
  if (!head || length < kHeaderSize || size < kHeaderSize) {
    reason.Setf("it holds %llu bytes, too few for a 3D Studio main chunk", static_cast<unsigned long long>(size));
    return false;
  }
  if (U16(head) != CHUNK_MAIN) {
    reason = "it does not begin with a 3D Studio main chunk";
    return false;
  }
  const uint32_t chunkLength = U32(head + 2);
  if (chunkLength < kHeaderSize) {
    reason.Setf("chunk 0x%04X at byte 0 is shorter than its header", CHUNK_MAIN);
    return false;
  }
  if (chunkLength > size) {
    reason.Setf("chunk 0x%04X at byte 0 runs past its parent", CHUNK_MAIN);
    return false;
  }
  return true;
}

const SDiskWholeFileFormat MESH_3DS_FORMAT{MESH_3DS_MOST_BYTES, kHeaderSize, &MESH_3dsHeaderAccepted};

bool MESH_Read3ds(const uint8_t* bytes, size_t size, S3dsMesh& mesh, CDatString& reason) {
  mesh.points.clear();
  mesh.faces.clear();
  reason = "";
  if (!bytes) size = 0;
  if (C3dsReader(bytes, size, mesh, reason).Read()) return true;
  mesh.points.clear();
  mesh.faces.clear();
  return false;
}

void MESH_Project3dsUVs(const VVec3* points, uint32_t count, VVec2* uvs) {
  float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX;
  for (uint32_t i = 0; i < count; ++i) {
    minX = std::fmin(minX, points[i].x);
    maxX = std::fmax(maxX, points[i].x);
    minY = std::fmin(minY, points[i].y);
    maxY = std::fmax(maxY, points[i].y);
  }
  // In double, so that an extent wider than a float holds does not overflow.
  const double spanX = double(maxX) - minX, spanY = double(maxY) - minY;
  for (uint32_t i = 0; i < count; ++i) {
    uvs[i].x = spanX > 0.0 ? float((double(points[i].x) - minX) / spanX) : 0.0f;
    uvs[i].y = spanY > 0.0 ? float(1.0 - (double(points[i].y) - minY) / spanY) : 0.0f;
  }
}

bool MESH_Create3dsObjects(ROrbFile* file, const char* baseName, const S3dsMesh& mesh) {
  const uint32_t count = uint32_t(mesh.points.size());
  std::vector<VVec2> uvs(count);
  MESH_Project3dsUVs(mesh.points.data(), count, uvs.data());
  std::vector<uint16_t> entries(count);
  for (uint32_t i = 0; i < count; ++i) entries[i] = uint16_t(i);
  return CreateMeshObjects(file, baseName, count, mesh.points.data(), nullptr, count, uvs.data(), count, entries.data(),
                           entries.data(), uint32_t(mesh.faces.size() / 3), mesh.faces.data());
}

namespace {

// A file that reads whole but holds no triangle would make a model with nothing to
// show: refused as an import of nothing.
constexpr const char* kNoTriangles = "it holds no triangles, so there is nothing to import";

}  // namespace

bool MESH_Import3ds(ROrbFile* file, const char* baseName, const uint8_t* bytes, size_t size, CDatString& reason) {
  S3dsMesh mesh;
  if (!MESH_Read3ds(bytes, size, mesh, reason)) return false;
  if (mesh.faces.empty()) {
    reason = kNoTriangles;
    return false;
  }
  if (MESH_Create3dsObjects(file, baseName, mesh)) return true;
  reason = "the objects could not be made";
  return false;
}

namespace {

const char* const kCaption = "Import 3DS File";
const bool sBaseNameDeclared = FIELD_DeclareQuestion(kCaption, MESH_BASE_NAME_FIELD);

void CreateFrom3dsCommand(RObject* object) {
  ROrbFile* file = MESH_CommandFile(object);
  if (!file) return;
  const char* chosen = DISK_OpenBox("3D Studio File (*.3ds);*.3ds;", kCaption, nullptr);
  if (!chosen || !*chosen) return;
  const CDatString path(chosen);
  CDatString bytes;
  SDiskWholeFileRefusal refusal;
  if (!DISK_ReadWholeFile(*path, bytes, MESH_3DS_FORMAT, &refusal)) {
    // A file that is not a 3D Studio file is damaged; one too large is not opened.
    if (refusal.kind == DISK_WHOLE_FILE_NOT_THE_FORMAT)
      WIN_OkBox(kCaption, "Unable to import \"%s\": %s", *path, *refusal.reason);
    else if (refusal.kind == DISK_WHOLE_FILE_TOO_LARGE)
      WIN_OkBox(kCaption, "Unable to open file for import:\n%s", *refusal.reason);
    else
      WIN_OkBox(kCaption, "Unable to open file for import");
    return;
  }
  // A damaged file is refused before anything is asked or made.
  S3dsMesh mesh;
  CDatString reason;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(*bytes);
  if (!MESH_Read3ds(data, bytes.GetLength(), mesh, reason) || (mesh.faces.empty() && (reason = kNoTriangles, true))) {
    WIN_OkBox(kCaption, "Unable to import \"%s\": %s", *path, *reason);
    return;
  }
  CDatString name;
  const CDatString proposal(STR_FileRoot(*path, true));
  if (!MESH_AskBaseName(file, kCaption, *proposal, name)) return;
  if (!MESH_Create3dsObjects(file, *name, mesh)) {
    WIN_OkBox(kCaption, "Unable to import \"%s\": the objects could not be made", *path);
    return;
  }
  // The file may hold more points (each a vertex) than the render window draws:
  // the model is kept whole, and the person told why it will not show.
  const uint32_t vertices = uint32_t(mesh.points.size());
  if (vertices > RENDER_VERTEX_BUFFER_SIZE)
    WIN_OkBox(kCaption,
              "The model has %u vertices, more than the %u the render window can draw: it is imported and will be "
              "saved, but it is too large to show.",
              unsigned(vertices), unsigned(RENDER_VERTEX_BUFFER_SIZE));
}

bool RegisterMesh3dsCommands() {
  RClass* files = ROrbFile::StaticGetClass();
  files->RegisterCommand(&CreateFrom3dsCommand, "void", "CreateFrom3DS", "()");
  files->RegisterCommand(&MESH_CommandDisabled, "int", "CreateFrom3DS_Disabled", "()");
  return true;
}

const bool sMesh3dsRegistered = RegisterMesh3dsCommands();

CMnuAutoItem sImportEntry("TrvEdFileImport", "Import .3DS File (Static/Untextured)", "CreateFrom3DS");

}  // namespace

}  // namespace TRV
