#include "ChunkFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "AxisConversion.h"
#include "Core/DiskNative.h"
#include "Core/Log.h"
#include "ImportObjects.h"

namespace Meshport {

std::string ChunkName(const char (&field)[64]) { return std::string(field, strnlen(field, sizeof field)); }

bool ChunkCountAccepted(const char* label, const char* chunk, uint32_t count, uint32_t limit) {
  if (count <= limit) return true;
  ImportRefuse(TRV::LOG_LEVEL_WARNING, label, "the %s chunk holds %u records; at most %u can be imported", chunk, count,
               limit);
  return false;
}

namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr size_t kIdSize = 20;  // the identifier at the head of a chunk header
// Chunks other tools write after the last one read are walked to the file's end,
// each a header read; a file made of nothing else gets no further than this many.
constexpr uint32_t kMostFollowingChunks = 1024;
constexpr uint64_t kLargestFile = 0xFFFFFFFFull;  // records are found by 32-bit offsets and counts

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float F32(const uint8_t* p) { return std::bit_cast<float>(U32(p)); }
void Floats(const uint8_t* p, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = F32(p + 4 * i);
}

// Field-by-field decoders of each record from its file bytes (points, bones and
// keys change axes as they are decoded, below).
void Decode(const uint8_t* r, SPskVertex& v) {
  v.point = U16(r);
  std::memcpy(v.unused0, r + 2, 2);
  v.u = F32(r + 4);
  v.v = F32(r + 8);
  std::memcpy(v.unused1, r + 12, 4);
}
void Decode(const uint8_t* r, SPskTriangle& t) {
  for (int i = 0; i < 3; ++i) t.vertex[i] = U16(r + 2 * i);
  t.material = r[6];
  std::memcpy(t.unused, r + 7, 5);
}
void Decode(const uint8_t* r, SPskMaterial& m) {
  std::memcpy(m.name, r, 64);
  m.texture = int32_t(U32(r + 64));
  m.flags = U32(r + 68);
  std::memcpy(m.unused, r + 72, 16);
}
void Decode(const uint8_t* r, SPskBone& b) {
  std::memcpy(b.name, r, 64);
  std::memcpy(b.unused0, r + 64, 8);
  b.parent = U32(r + 72);
  Floats(r + 76, b.quat, 4);
  Floats(r + 92, b.position, 3);
  std::memcpy(b.unused1, r + 104, 16);
}
void Decode(const uint8_t* r, SPskWeight& w) {
  w.weight = F32(r);
  w.point = U32(r + 4);
  w.bone = U32(r + 8);
}
void Decode(const uint8_t* r, SPsaAnimInfo& a) {
  std::memcpy(a.name, r, 64);
  std::memcpy(a.unused0, r + 64, 64);
  a.boneCount = U32(r + 128);
  std::memcpy(a.unused1, r + 132, 20);
  a.frameRate = F32(r + 152);
  std::memcpy(a.unused2, r + 156, 4);
  a.firstFrame = U32(r + 160);
  a.frameCount = U32(r + 164);
}

// Where a chunk's records lie in the file and how many there are.
struct SChunkAt {
  uint64_t offset = 0;  // of the first record
  uint32_t count = 0;
};

// A run of `count` floats at `offset` in a record, named for the messages.
struct SFloatField {
  uint32_t offset = 0;
  uint32_t count = 0;
  const char* name = nullptr;
};

// A chunk of the fixed order: its name for the messages, the identifier its
// header holds, its record size (0 for the file header, whose records are never
// read), what one record is called, the most records an import takes, and the
// float fields of a record, every one of which must be a finite number.
struct SChunkKind {
  const char* name;
  const char* id;
  uint32_t recordSize;
  const char* record;
  uint32_t limit;
  SFloatField floats[2];  // the second may be empty (count 0)
};

constexpr SFloatField kBonePose[2] = {{76, 4, "orientation"}, {92, 3, "position"}};
constexpr SChunkKind kPskChunks[] = {
    {"file header", "ACTRHEAD", 0, "", 0, {}},
    {"points", "PNTS0000", 12, "point", kMaxPoints, {{0, 3, "position"}}},
    {"vertices", "VTXW0000", 16, "vertex", kMaxVertices, {{4, 2, "texture coordinates"}}},
    {"triangles", "FACE0000", 12, "triangle", kMaxTriangles, {}},
    {"materials", "MATT0000", 88, "material", kMaxMaterials, {}},
    {"bones", "REFSKELT", 120, "bone", kMaxBones, {kBonePose[0], kBonePose[1]}},
    {"weights", "RAWWEIGHTS", 12, "weight", kMaxWeights, {{0, 1, "value"}}}};
constexpr SChunkKind kPsaChunks[] = {
    {"file header", "ANIMHEAD", 0, "", 0, {}},
    {"bones", "BONENAMES", 120, "bone", kMaxBones, {kBonePose[0], kBonePose[1]}},
    {"animation info", "ANIMINFO", 168, "animation", kMaxAnimations, {{152, 1, "frame rate"}}},
    {"keys", "ANIMKEYS", 32, "key", kMaxKeys, {{0, 3, "position"}, {12, 4, "orientation"}}}};
constexpr size_t kMostChunks = 7;
using ChunkPlaces = SChunkAt[kMostChunks];

// A chunk header's identifier: its first 20 bytes up to the first NUL.
std::string ChunkId(const uint8_t* header) {
  const char* text = reinterpret_cast<const char*>(header);
  return std::string(text, strnlen(text, kIdSize));
}

// Whether `id` can name a chunk: one to twenty letters, digits or marks, no blank.
bool IsChunkId(const std::string& id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// `id` quoted for a message, every byte that is not a plain character as \xNN.
std::string QuotedId(const std::string& id) {
  std::string quoted = "\"";
  for (const char c : id) {
    if (c >= ' ' && c < 0x7F && c != '"' && c != '\\') {
      quoted += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(uint8_t(c)));
      quoted += hex;
    }
  }
  return quoted + "\"";
}

// The chunk headers of a file of `size` bytes, in their fixed order, each read by
// readHeader(offset, header) (false: cut short). Each header must hold its
// chunk's id, which also holds that the records before it ended where it begins,
// and its chunk's record size; its count must be within the chunk's limit and
// the bytes after it. What follows the last chunk must be whole chunks of other
// kinds (written by other tools, never read), ending with the file. All that is
// looked at before the next header is, so a file is refused (with its reason)
// before any of its records is read. On success `extent` is where the last chunk
// read ends.
template <size_t N, typename ReadHeader>
bool WalkChunks(const SChunkKind (&kinds)[N], uint64_t size, const char* label, ReadHeader readHeader,
                ChunkPlaces& chunks, uint64_t& extent) {
  static_assert(N <= kMostChunks);
  uint64_t at = 0;
  uint8_t header[kHeaderSize];
  for (size_t i = 0; i < N; ++i) {
    if (size - at < kHeaderSize || !readHeader(at, header)) {
      ImportRefuse(TRV::LOG_LEVEL_LOG, label, "the %s chunk's header is cut short", kinds[i].name);
      return false;
    }
    const std::string id = ChunkId(header);
    if (id != kinds[i].id) {
      if (i == 0)
        ImportRefuse(TRV::LOG_LEVEL_LOG, label, "the %s chunk's id is %s where \"%s\" was expected", kinds[i].name,
                     QuotedId(id).c_str(), kinds[i].id);
      else if (!kinds[i - 1].recordSize)
        ImportRefuse(TRV::LOG_LEVEL_LOG, label,
                     "at byte %llu, right after the %s chunk, the %s chunk's id is %s where \"%s\" was expected",
                     static_cast<unsigned long long>(at), kinds[i - 1].name, kinds[i].name, QuotedId(id).c_str(),
                     kinds[i].id);
      else
        ImportRefuse(TRV::LOG_LEVEL_LOG, label,
                     "at byte %llu, where the %s chunk's %u records end, the %s chunk's id is %s where \"%s\" was "
                     "expected",
                     static_cast<unsigned long long>(at), kinds[i - 1].name, chunks[i - 1].count, kinds[i].name,
                     QuotedId(id).c_str(), kinds[i].id);
      return false;
    }
    const uint32_t recordSize = U32(header + 24);
    if (kinds[i].recordSize && recordSize != kinds[i].recordSize) {
      ImportRefuse(TRV::LOG_LEVEL_LOG, label, "the %s chunk declares records of %u bytes where %u were expected",
                   kinds[i].name, recordSize, kinds[i].recordSize);
      return false;
    }
    at += kHeaderSize;
    const uint32_t count = U32(header + 28);
    chunks[i] = {at, kinds[i].recordSize ? count : 0};
    if (!ChunkCountAccepted(label, kinds[i].name, chunks[i].count, kinds[i].limit)) return false;
    const uint64_t need = uint64_t(chunks[i].count) * kinds[i].recordSize;
    if (need > size - at) {
      ImportRefuse(TRV::LOG_LEVEL_LOG, label, "the %s chunk claims %u records of %u bytes but only %llu bytes are left",
                   kinds[i].name, count, kinds[i].recordSize, static_cast<unsigned long long>(size - at));
      return false;
    }
    at += need;
  }
  extent = at;
  const char* last = kinds[N - 1].name;
  for (uint32_t following = 0; at < size; ++following) {
    if (following == kMostFollowingChunks) {
      ImportRefuse(TRV::LOG_LEVEL_LOG, label, "more than %u chunks follow the %s chunk", kMostFollowingChunks, last);
      return false;
    }
    if (size - at < kHeaderSize || !readHeader(at, header)) {
      ImportRefuse(TRV::LOG_LEVEL_LOG, label, "the %llu bytes at byte %llu, after the %s chunk, are too few for a chunk",
                   static_cast<unsigned long long>(size - at), static_cast<unsigned long long>(at), last);
      return false;
    }
    const std::string id = ChunkId(header);
    if (!IsChunkId(id)) {
      ImportRefuse(TRV::LOG_LEVEL_LOG, label,
                   "the %llu bytes at byte %llu, after the %s chunk, are no chunk: their id would be %s",
                   static_cast<unsigned long long>(size - at), static_cast<unsigned long long>(at), last,
                   QuotedId(id).c_str());
      return false;
    }
    const uint32_t recordSize = U32(header + 24), count = U32(header + 28);
    at += kHeaderSize;
    const uint64_t need = uint64_t(count) * recordSize;
    if (need > size - at) {
      ImportRefuse(TRV::LOG_LEVEL_LOG, label,
                   "the chunk %s at byte %llu, after the %s chunk, claims %u records of %u bytes but only %llu bytes "
                   "are left",
                   QuotedId(id).c_str(), static_cast<unsigned long long>(at - kHeaderSize), last, count, recordSize,
                   static_cast<unsigned long long>(size - at));
      return false;
    }
    at += need;
  }
  return true;
}

// Whether the float whose bits are `bits` is not a finite number (nan, inf, -inf):
// all its exponent bits are set.
constexpr bool NotFinite(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u; }

// Whether a float of the fields `a` and `b` of the record at `record` is not a
// finite number.
inline bool RecordNotFinite(const uint8_t* record, const SFloatField& a, const SFloatField& b) {
  bool any = false;
  for (uint32_t f = 0; f < a.count; ++f) any |= NotFinite(U32(record + a.offset + 4 * f));
  for (uint32_t f = 0; f < b.count; ++f) any |= NotFinite(U32(record + b.offset + 4 * f));
  return any;
}

// Whether a file of `size` bytes may be read at all (with the refusal's reason
// when not): the records are found by 32-bit offsets.
bool SizeAccepted(uint64_t size, const char* label) {
  if (size <= kLargestFile) return true;
  ImportRefuse(TRV::LOG_LEVEL_LOG, label, "a file of %llu bytes is too large to import; at most %llu bytes can be",
               static_cast<unsigned long long>(size), static_cast<unsigned long long>(kLargestFile));
  return false;
}

// Refuses a file that holds a float that is not a finite number (nan, inf, -inf):
// it would be carried into the model and saved with it. Names the first record of
// the `count` records at `records` (the first of them record `first` of its chunk)
// that holds one, and its field; always false.
bool RefuseNotFinite(const uint8_t* records, uint32_t first, uint32_t count, const SChunkKind& kind,
                     const char* label) {
  for (uint32_t i = 0; i < count; ++i)
    for (const SFloatField& field : kind.floats)
      for (uint32_t f = 0; f < field.count; ++f)
        if (NotFinite(U32(records + size_t(i) * kind.recordSize + field.offset + 4 * f))) {
          ImportRefuse(TRV::LOG_LEVEL_LOG, label, "the %s of %s %u in the %s chunk is not a finite number", field.name,
                       kind.record, first + i, kind.name);
          return false;
        }
  return false;
}

// The records are decoded a piece of at most this many bytes at a time, so that a
// file costs its arrays and one piece, never a copy of itself.
constexpr size_t kPieceBytes = size_t(1) << 20;

// Sizes `array` to the chunk's count and decodes its records with decode(record
// bytes, record), piece by piece from `source` (Piece(offset, length): the bytes,
// or null when they cannot be had, the source having given its reason), looking at
// each record's float fields (`kind`) while its bytes are at hand. False when a
// piece cannot be had or a float is not a finite number (refused naming it).
template <typename T, typename Source, typename DecodeFn>
bool DecodeChunk(Source& source, const SChunkAt& chunk, const SChunkKind& kind, TRV::TDatArray<T>& array,
                 const char* label, DecodeFn decode) {
  array.SetCount(chunk.count);
  T* records = array.GetData();
  // Copies: the records written below could otherwise be taken to change them.
  const SFloatField a = kind.floats[0], b = kind.floats[1];
  constexpr uint32_t kPerPiece = uint32_t(kPieceBytes / sizeof(T));
  for (uint32_t first = 0; first < chunk.count; first += kPerPiece) {
    const uint32_t n = std::min(kPerPiece, chunk.count - first);
    const uint8_t* piece = source.Piece(chunk.offset + uint64_t(first) * sizeof(T), size_t(n) * sizeof(T));
    if (!piece) return false;
    bool any = false;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* record = piece + size_t(i) * sizeof(T);
      any |= RecordNotFinite(record, a, b);
      decode(record, records[first + i]);
    }
    if (any) return RefuseNotFinite(piece, first, n, kind, label);
  }
  return true;
}
template <typename T, typename Source>
bool DecodeChunk(Source& source, const SChunkAt& chunk, const SChunkKind& kind, TRV::TDatArray<T>& array,
                 const char* label) {
  return DecodeChunk(source, chunk, kind, array, label, [](const uint8_t* r, T& record) { Decode(r, record); });
}

// Records whose values change axes as they are decoded.
void DecodeStudioPoint(const uint8_t* r, SPskPoint& p) {
  const VVec3 v = UnrealToStudioPoint(VVec3(F32(r), F32(r + 4), F32(r + 8)));
  p.x = v.x;
  p.y = v.y;
  p.z = v.z;
}

[[gnu::always_inline]] inline void DecodeStudioPose(const uint8_t* quatBytes, const uint8_t* positionBytes,
                                                    float quat[4], float position[3]) {
  const float q[4] = {F32(quatBytes), F32(quatBytes + 4), F32(quatBytes + 8), F32(quatBytes + 12)};
  UnrealToStudioQuat(q, quat);
  const VVec3 v = UnrealToStudioVec3(VVec3(F32(positionBytes), F32(positionBytes + 4), F32(positionBytes + 8)));
  position[0] = v.x;
  position[1] = v.y;
  position[2] = v.z;
}

void DecodeStudioBone(const uint8_t* r, SPskBone& b) {
  Decode(r, b);
  DecodeStudioPose(r + 76, r + 92, b.quat, b.position);
}

void DecodeStudioKey(const uint8_t* r, SPsaKey& k) {
  DecodeStudioPose(r + 12, r, k.quat, k.position);
  std::memcpy(k.unused, r + 28, 4);
}

void Clear(SPskFile& f) {
  f.points.Clear();
  f.vertices.Clear();
  f.triangles.Clear();
  f.materials.Clear();
  f.bones.Clear();
  f.weights.Clear();
}

void Clear(SPsaFile& f) {
  f.bones.Clear();
  f.animations.Clear();
  f.keys.Clear();
}

// Decodes every chunk in file order; false (with the reason given) at the first
// piece that cannot be had or float that is not a finite number.
template <typename Source>
bool DecodeFile(Source& source, const ChunkPlaces& c, SPskFile& out, const char* label) {
  const SChunkKind* k = kPskChunks;
  return DecodeChunk(source, c[1], k[1], out.points, label, DecodeStudioPoint) &&
         DecodeChunk(source, c[2], k[2], out.vertices, label) && DecodeChunk(source, c[3], k[3], out.triangles, label) &&
         DecodeChunk(source, c[4], k[4], out.materials, label) &&
         DecodeChunk(source, c[5], k[5], out.bones, label, DecodeStudioBone) &&
         DecodeChunk(source, c[6], k[6], out.weights, label);
}

template <typename Source>
bool DecodeFile(Source& source, const ChunkPlaces& c, SPsaFile& out, const char* label) {
  const SChunkKind* k = kPsaChunks;
  return DecodeChunk(source, c[1], k[1], out.bones, label) && DecodeChunk(source, c[2], k[2], out.animations, label) &&
         DecodeChunk(source, c[3], k[3], out.keys, label, DecodeStudioKey);
}

const SChunkKind (&Chunks(const SPskFile&))[7] { return kPskChunks; }
const SChunkKind (&Chunks(const SPsaFile&))[4] { return kPsaChunks; }

// Records from bytes in memory, which hold the whole file.
struct SMemorySource {
  const uint8_t* bytes;
  const uint8_t* Piece(uint64_t at, size_t) const { return bytes + at; }
};

template <typename File>
bool ReadFromBytes(const void* data, uint64_t size, File& out, const char* label) {
  Clear(out);
  if (!SizeAccepted(size, label)) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!bytes) size = 0;
  auto readHeader = [bytes](uint64_t at, uint8_t* header) {
    std::memcpy(header, bytes + at, kHeaderSize);
    return true;
  };
  ChunkPlaces chunks;
  uint64_t extent = 0;
  if (!WalkChunks(Chunks(out), size, label, readHeader, chunks, extent)) return false;
  SMemorySource source{bytes};
  if (DecodeFile(source, chunks, out, label)) return true;
  Clear(out);
  return false;
}

// Records from an open file, read a piece at a time into one block of the C heap
// (made on first need). The file's chunks, found by the walk, end at `extent`.
class CFileSource {
 public:
  CFileSource(int fd, uint64_t extent, const char* label) : mFd(fd), mExtent(extent), mLabel(label) {}
  ~CFileSource() { std::free(mBlock); }
  CFileSource(const CFileSource&) = delete;
  CFileSource& operator=(const CFileSource&) = delete;

  // The `length` (at most kPieceBytes) bytes at `at`; null, with the reason given,
  // when memory runs out for the block or the file gives fewer (it was cut short
  // while it was read).
  const uint8_t* Piece(uint64_t at, size_t length) {
    if (!mBlock && !(mBlock = static_cast<uint8_t*>(std::malloc(kPieceBytes)))) {
      ImportRefuse(TRV::LOG_LEVEL_WARNING, mLabel, "memory ran out for the %zu bytes the file is read through",
                   kPieceBytes);
      return nullptr;
    }
    for (size_t done = 0; done < length;) {
      const ssize_t n = pread(mFd, mBlock + done, length - done, off_t(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ImportRefuse(TRV::LOG_LEVEL_LOG, mLabel, "only part of the file's %llu bytes could be read",
                     static_cast<unsigned long long>(mExtent));
        return nullptr;
      }
      done += size_t(n);
    }
    return mBlock;
  }

 private:
  int mFd;
  uint64_t mExtent;
  const char* mLabel;
  uint8_t* mBlock = nullptr;
};

// The file at `path`: opened without waiting, a regular file, its size and chunk
// headers checked, and only then its records read. Each refusal gives its reason.
template <typename File>
bool ReadFromPath(const char* path, File& out) {
  Clear(out);
  if (!path) return false;
  char native[TRV::DISK_NATIVE_PATH_SIZE];
  const char* p = TRV::DISK_ResolvePath(path, native) ? native : path;
  const int fd = open(p, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    ImportRefuse(TRV::LOG_LEVEL_LOG, path, "the file cannot be opened (%s)", std::strerror(errno));
    return false;
  }
  struct CloseFd {
    int fd;
    ~CloseFd() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ImportRefuse(TRV::LOG_LEVEL_LOG, path, "not a regular file");
    return false;
  }
  const uint64_t size = uint64_t(st.st_size);
  if (!SizeAccepted(size, path)) return false;
  auto readHeader = [fd](uint64_t at, uint8_t* header) {
    ssize_t n;
    do n = pread(fd, header, kHeaderSize, off_t(at));
    while (n < 0 && errno == EINTR);
    return n == ssize_t(kHeaderSize);
  };
  ChunkPlaces chunks;
  uint64_t extent = 0;
  if (!WalkChunks(Chunks(out), size, path, readHeader, chunks, extent)) return false;
  CFileSource source(fd, extent, path);
  if (DecodeFile(source, chunks, out, path)) return true;
  Clear(out);
  return false;
}

}  // namespace

bool PskFileReadFromBytes(const void* bytes, uint64_t size, SPskFile& out) {
  return ReadFromBytes(bytes, size, out, "PSK data");
}

bool PsaFileReadFromBytes(const void* bytes, uint64_t size, SPsaFile& out) {
  return ReadFromBytes(bytes, size, out, "PSA data");
}

bool PskFileRead(const char* path, SPskFile& out) { return ReadFromPath(path, out); }

bool PsaFileRead(const char* path, SPsaFile& out) { return ReadFromPath(path, out); }

}  // namespace Meshport
