#include "ChunkFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "AxisConversion.h"
#include "Core/DiskNative.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Core/Mem.h"

namespace Meshport {

std::string ChunkName(const char (&field)[64]) { return std::string(field, strnlen(field, sizeof field)); }

namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr uint64_t kLargestFile = 0xFFFFFFFFull;  // the memory stream's length is 32-bit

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

// The chunks of one file read in order from a memory stream; closes the stream.
class ChunkReader {
 public:
  // stream reads bytes in place.
  ChunkReader(TRV::IFileReadWrite* stream, const uint8_t* bytes, const char* label)
      : stream_(stream), bytes_(bytes), label_(label) {}
  ~ChunkReader() { stream_->FileClose(); }
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  // A header whose records are not read (the file header chunk).
  bool Header(const char* chunk) {
    uint8_t header[kHeaderSize];
    if (stream_->FileRead(header, kHeaderSize)) return true;
    TRV::LOG_Logf("Meshport: %s: the %s chunk's header is cut short", label_, chunk);
    return false;
  }

  // A header and its records. The count must fit in the bytes left before the
  // array is sized, so a lying count allocates nothing.
  // decode(bytes, record) decodes one record (with its axis conversion, where it
  // has one) in place.
  template <typename T>
  bool Records(const char* chunk, TRV::TDatArray<T>& array) {
    return Records(chunk, array, [](const uint8_t* bytes, T& record) { Decode(bytes, record); });
  }
  template <typename T, typename DecodeFn>
  bool Records(const char* chunk, TRV::TDatArray<T>& array, DecodeFn decode) {
    uint8_t header[kHeaderSize];
    if (!stream_->FileRead(header, kHeaderSize)) {
      TRV::LOG_Logf("Meshport: %s: the %s chunk's header is cut short", label_, chunk);
      return false;
    }
    const uint32_t count = U32(header + 28);
    const uint64_t need = uint64_t(count) * sizeof(T);
    const uint64_t left = uint64_t(stream_->FileSize()) - stream_->FileTell();
    if (need > left) {
      TRV::LOG_Logf("Meshport: %s: the %s chunk claims %u records of %u bytes but only %llu bytes are left",
                    label_, chunk, count, uint32_t(sizeof(T)), static_cast<unsigned long long>(left));
      return false;
    }
    array.SetCount(count);
    if (count == 0) return true;
    // The records are decoded straight from the stream's bytes, which are ours;
    // the stream then moves past them, as a read of the records would.
    const uint32_t at = stream_->FileTell();
    const uint8_t* source = bytes_ + at;
    T* records = array.GetData();
    for (uint32_t i = 0; i < count; ++i) decode(source + size_t(i) * sizeof(T), records[i]);
    return stream_->FileSeek(at + uint32_t(need));
  }

 private:
  TRV::IFileReadWrite* stream_;
  const uint8_t* bytes_;
  const char* label_;
};

// A stream over the bytes, or null (with a log line for a size the stream cannot
// take).
TRV::IFileReadWrite* OpenStream(const void* bytes, uint64_t size, const char* label) {
  if (size > kLargestFile) {
    TRV::LOG_Logf("Meshport: %s: a file of %llu bytes is too large to import", label,
                  static_cast<unsigned long long>(size));
    return nullptr;
  }
  if (!bytes || size == 0) return nullptr;
  return TRV::MEM_CreateMemoryFile(const_cast<void*>(bytes), uint32_t(size));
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

// Reads one file's chunks with readChunks(reader); on any failure every array of
// out is emptied.
template <typename File, typename ReadChunks>
bool ReadChunkFile(const void* bytes, uint64_t size, File& out, const char* label, ReadChunks readChunks) {
  Clear(out);
  TRV::IFileReadWrite* stream = OpenStream(bytes, size, label);
  if (!stream) return false;
  bool ok;
  {
    ChunkReader r(stream, static_cast<const uint8_t*>(bytes), label);
    ok = readChunks(r);
  }
  if (!ok) Clear(out);
  return ok;
}

bool ReadPsk(const void* bytes, uint64_t size, SPskFile& out, const char* label) {
  return ReadChunkFile(bytes, size, out, label, [&out](ChunkReader& r) {
    return r.Header("file header") &&
           r.Records("points", out.points, [](const uint8_t* b, auto& p) { DecodeStudioPoint(b, p); }) &&
           r.Records("vertices", out.vertices) && r.Records("triangles", out.triangles) &&
           r.Records("materials", out.materials) &&
           r.Records("bones", out.bones, [](const uint8_t* b, auto& p) { DecodeStudioBone(b, p); }) &&
           r.Records("weights", out.weights);
  });
}

bool ReadPsa(const void* bytes, uint64_t size, SPsaFile& out, const char* label) {
  return ReadChunkFile(bytes, size, out, label, [&out](ChunkReader& r) {
    return r.Header("file header") && r.Records("bones", out.bones) &&
           r.Records("animation info", out.animations) &&
           r.Records("keys", out.keys, [](const uint8_t* b, auto& k) { DecodeStudioKey(b, k); });
  });
}

struct FreeBlock {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeBlock>;

// The whole content of a regular file, read as it arrives: a file that claims more
// than it holds costs only what it holds. False (with a log line) for anything that
// is not a regular file under 4 GiB.
bool ReadWholeFile(const char* path, Block& data, uint64_t& size) {
  char native[TRV::DISK_NATIVE_PATH_SIZE];
  const char* p = TRV::DISK_ResolvePath(path, native) ? native : path;
  int fd = open(p, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    TRV::LOG_Logf("Meshport: %s: not a regular file", path);
    close(fd);
    return false;
  }
  uint64_t capacity = std::min<uint64_t>(uint64_t(st.st_size) + 1, 16u << 20);
  if (capacity < 4096) capacity = 4096;
  size = 0;
  data.reset(static_cast<uint8_t*>(std::malloc(capacity)));
  bool ok = data != nullptr;
  while (ok) {
    if (size == capacity) {
      capacity *= 2;
      auto* grown = static_cast<uint8_t*>(std::realloc(data.get(), capacity));
      if (!grown) {
        ok = false;
        break;
      }
      data.release();
      data.reset(grown);
    }
    ssize_t n = read(fd, data.get() + size, capacity - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    size += uint64_t(n);
    if (size > kLargestFile) {
      TRV::LOG_Logf("Meshport: %s: a file of 4 GiB or more is too large to import", path);
      ok = false;
    }
  }
  close(fd);
  return ok;
}

}  // namespace

bool PskFileReadFromBytes(const void* bytes, uint64_t size, SPskFile& out) {
  return ReadPsk(bytes, size, out, "PSK data");
}

bool PsaFileReadFromBytes(const void* bytes, uint64_t size, SPsaFile& out) {
  return ReadPsa(bytes, size, out, "PSA data");
}

namespace {
template <typename File>
bool ReadPath(const char* path, File& out, bool (*read)(const void*, uint64_t, File&, const char*)) {
  Clear(out);
  Block data;
  uint64_t size = 0;
  if (!path || !ReadWholeFile(path, data, size)) return false;
  return read(data.get(), size, out, path);
}
}  // namespace

bool PskFileRead(const char* path, SPskFile& out) { return ReadPath(path, out, ReadPsk); }

bool PsaFileRead(const char* path, SPsaFile& out) { return ReadPath(path, out, ReadPsa); }

}  // namespace Meshport
