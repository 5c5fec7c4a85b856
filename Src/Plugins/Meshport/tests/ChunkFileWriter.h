// Writes PSK and PSA files field by field, little-endian, for tests, fuzz seeds and
// benchmarks: any counts, any records, extra chunks, cuts.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace meshport_test {

class ChunkFileWriter {
 public:
  // A chunk header: 20 bytes of identifier (padded with NULs), 4 of type flags,
  // 4 of record size, then the record count.
  ChunkFileWriter& Header(const char* id, uint32_t count, uint32_t recordSize = 0) {
    char name[20] = {};
    std::memcpy(name, id, strnlen(id, sizeof name));
    Bytes(name, sizeof name);
    U32(0x1E83B9);
    U32(recordSize);
    return U32(count);
  }
  ChunkFileWriter& Point(float x, float y, float z) { return F32(x).F32(y).F32(z); }
  ChunkFileWriter& Vertex(uint16_t point, float u, float v) { return U16(point).U16(0xAAAA).F32(u).F32(v).U32(0); }
  ChunkFileWriter& Triangle(uint16_t a, uint16_t b, uint16_t c, uint8_t material) {
    U16(a).U16(b).U16(c).U8(material);
    for (int i = 0; i < 5; ++i) U8(0);
    return *this;
  }
  ChunkFileWriter& Material(const std::string& name, int32_t texture, uint32_t flags) {
    Name(name);
    U32(uint32_t(texture)).U32(flags);
    for (int i = 0; i < 4; ++i) U32(0);
    return *this;
  }
  ChunkFileWriter& Bone(const std::string& name, uint32_t parent, const float quat[4], const float pos[3]) {
    Name(name);
    U32(0).U32(0).U32(parent);
    for (int i = 0; i < 4; ++i) F32(quat[i]);
    for (int i = 0; i < 3; ++i) F32(pos[i]);
    for (int i = 0; i < 4; ++i) U32(0);
    return *this;
  }
  ChunkFileWriter& Weight(float weight, uint32_t point, uint32_t bone) { return F32(weight).U32(point).U32(bone); }
  ChunkFileWriter& AnimInfo(const std::string& name, uint32_t boneCount, float rate, uint32_t first,
                            uint32_t frames) {
    Name(name);
    Name("group");
    U32(boneCount);
    for (int i = 0; i < 5; ++i) U32(0);
    F32(rate).U32(0).U32(first);
    return U32(frames);
  }
  ChunkFileWriter& Key(const float pos[3], const float quat[4]) {
    for (int i = 0; i < 3; ++i) F32(pos[i]);
    for (int i = 0; i < 4; ++i) F32(quat[i]);
    return F32(0);
  }
  // A 64-byte name field: the text, NUL-padded (a 64-character text has no NUL).
  ChunkFileWriter& Name(const std::string& text) {
    char field[64] = {};
    std::memcpy(field, text.data(), text.size() < 64 ? text.size() : 64);
    return Bytes(field, sizeof field);
  }
  ChunkFileWriter& U8(uint8_t v) { return Bytes(&v, 1); }
  ChunkFileWriter& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  ChunkFileWriter& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  ChunkFileWriter& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  ChunkFileWriter& Bytes(const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return *this;
  }

  std::vector<uint8_t> bytes;
};

// The chunks of each kind of file in reading order, as this writer lays them out:
// the id and the record size each header holds (the file header has no records).
struct ChunkLayout {
  const char* id;
  uint32_t recordSize;
};
inline constexpr ChunkLayout kPskLayout[] = {{"ACTRHEAD", 0},  {"PNTS0000", 12},  {"VTXW0000", 16},  {"FACE0000", 12},
                                             {"MATT0000", 88}, {"REFSKELT", 120}, {"RAWWEIGHTS", 12}};
inline constexpr ChunkLayout kPsaLayout[] = {{"ANIMHEAD", 0}, {"BONENAMES", 120}, {"ANIMINFO", 168}, {"ANIMKEYS", 32}};

// Where each chunk of a sample file starts (its header), in reading order.
struct SampleLayout {
  std::vector<size_t> chunkStart;
};

// A PSK with the given record counts; records have distinctive values.
inline std::vector<uint8_t> SamplePsk(uint32_t points, uint32_t vertices, uint32_t triangles, uint32_t materials,
                                      uint32_t bones, uint32_t weights, SampleLayout* layout = nullptr) {
  ChunkFileWriter w;
  auto mark = [&] {
    if (layout) layout->chunkStart.push_back(w.bytes.size());
  };
  mark();
  w.Header(kPskLayout[0].id, 0);
  mark();
  w.Header(kPskLayout[1].id, points, kPskLayout[1].recordSize);
  for (uint32_t i = 0; i < points; ++i) w.Point(float(i), float(i) + 0.5f, -float(i));
  mark();
  w.Header(kPskLayout[2].id, vertices, kPskLayout[2].recordSize);
  for (uint32_t i = 0; i < vertices; ++i) w.Vertex(uint16_t(i % (points ? points : 1)), 0.25f * i, 1.0f - 0.25f * i);
  mark();
  w.Header(kPskLayout[3].id, triangles, kPskLayout[3].recordSize);
  for (uint32_t i = 0; i < triangles; ++i) w.Triangle(uint16_t(i), uint16_t(i + 1), uint16_t(i + 2), uint8_t(i % 4));
  mark();
  w.Header(kPskLayout[4].id, materials, kPskLayout[4].recordSize);
  for (uint32_t i = 0; i < materials; ++i) w.Material("Skin" + std::to_string(i), int32_t(i) - 1, 0x02);
  mark();
  w.Header(kPskLayout[5].id, bones, kPskLayout[5].recordSize);
  const float q[4] = {0, 0, 0, 1}, p[3] = {1, 2, 3};
  for (uint32_t i = 0; i < bones; ++i) w.Bone("Bone" + std::to_string(i), i ? i - 1 : 0, q, p);
  mark();
  w.Header(kPskLayout[6].id, weights, kPskLayout[6].recordSize);
  for (uint32_t i = 0; i < weights; ++i) w.Weight(1.0f, i % (points ? points : 1), i % (bones ? bones : 1));
  return w.bytes;
}

// A PSA with one animation of the given bones and frames.
inline std::vector<uint8_t> SamplePsa(uint32_t bones, uint32_t frames, SampleLayout* layout = nullptr) {
  ChunkFileWriter w;
  auto mark = [&] {
    if (layout) layout->chunkStart.push_back(w.bytes.size());
  };
  mark();
  w.Header(kPsaLayout[0].id, 0);
  mark();
  w.Header(kPsaLayout[1].id, bones, kPsaLayout[1].recordSize);
  const float q[4] = {0, 0, 0, 1}, p[3] = {0, 0, 0};
  for (uint32_t i = 0; i < bones; ++i) w.Bone("Bone" + std::to_string(i), i ? i - 1 : 0, q, p);
  mark();
  w.Header(kPsaLayout[2].id, 1, kPsaLayout[2].recordSize);
  w.AnimInfo("Walk", bones, 30.0f, 0, frames);
  mark();
  w.Header(kPsaLayout[3].id, bones * frames, kPsaLayout[3].recordSize);
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t b = 0; b < bones; ++b) {
      const float kp[3] = {float(b), float(f), 1}, kq[4] = {0, 0, 0, 1};
      w.Key(kp, kq);
    }
  return w.bytes;
}

}  // namespace meshport_test
