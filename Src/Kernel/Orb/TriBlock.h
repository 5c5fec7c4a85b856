// Raw records of the triangle, draw-batch and adjacency blocks: a bounded reader and
// a growing writer that turn the records into little-endian bytes field by field.
//
// The reader never reads past the bytes it was given: a value that is not there
// reads as 0, and a run of records that is not wholly there is refused before
// anything is allocated, so damaged counts cost neither a crash nor memory.
#pragma once

#include <cstdint>
#include <cstring>

#include "Core/DatArray.h"
#include "Orb/OrbTriangles.h"

namespace TRV {

class COrbTriBlockReader {
 public:
  COrbTriBlockReader(const uint8_t* bytes, uint32_t size) : mBytes(bytes), mSize(size) {}

  uint32_t Remaining() const { return mSize - mPos; }
  // Skips `n` bytes; false (and nothing skipped) when fewer remain.
  bool Skip(uint64_t n) {
    if (n > Remaining()) return false;
    mPos += uint32_t(n);
    return true;
  }

  // Values the bytes end before read as 0 (and consume what is left).
  uint8_t U8() { return uint8_t(Take(1)); }
  uint16_t U16() { return uint16_t(Take(2)); }
  uint32_t U32() { return uint32_t(Take(4)); }
  float F32() {
    uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }

  void Get(uint16_t& v) { v = U16(); }
  void Get(SEntModelTrisTri& r) {
    r.material = U16();
    for (uint16_t& v : r.vertex) v = U16();
  }
  void Get(SEntModelPrimsBatch& r) {
    r.material = U16();
    r.reserved = U16();
    r.commandCount = U16();
    r.firstCommand = U16();
  }
  void Get(SEntModelPrimsCommand& r) {
    r.kind = U16();
    r.indexCount = U16();
    r.firstIndex = U32();
    r.vertexSpan = U16();
    r.lowestVertex = U16();
  }
  void Get(SEntModelLinksPoint& r) {
    r.edgeCount = U16();
    r.triCount = U16();
    r.edgeList = U32();
    r.triList = U32();
  }
  void Get(SEntModelLinksEdge& r) {
    r.start = U16();
    r.end = U16();
    r.opposite = U16();
    r.triCount = U16();
    r.triList = U32();
  }
  void Get(SEntModelLinksTri& r) {
    for (uint16_t& e : r.edges) e = U16();
    r.reserved = U16();
  }

  // Appends `count` records of `size` bytes each to `to` and reads them. False, with
  // `to` untouched, when the bytes do not hold them all.
  template <typename T>
  bool GetRecords(TDatArray<T>& to, uint32_t count, uint32_t size) {
    if (uint64_t(count) * size > Remaining()) return false;
    uint32_t first = to.AddZeroed(count);
    for (uint32_t i = 0; i < count; ++i) Get(to[first + i]);
    return true;
  }

 private:
  uint32_t Take(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n && mPos < mSize; ++i) v |= uint32_t(mBytes[mPos++]) << (8 * i);
    return v;
  }

  const uint8_t* mBytes;
  uint32_t mSize;
  uint32_t mPos = 0;
};

class COrbTriBlockWriter {
 public:
  explicit COrbTriBlockWriter(TDatArray<uint8_t>& bytes) : mBytes(bytes) {}

  void U8(uint8_t v) { mBytes.AddItem(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void Zeros(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) U8(0);
  }

  void Put(uint16_t v) { U16(v); }
  void Put(const SEntModelTrisTri& r) {
    U16(r.material);
    for (uint16_t v : r.vertex) U16(v);
  }
  void Put(const SEntModelPrimsBatch& r) {
    U16(r.material);
    U16(r.reserved);
    U16(r.commandCount);
    U16(r.firstCommand);
  }
  void Put(const SEntModelPrimsCommand& r) {
    U16(r.kind);
    U16(r.indexCount);
    U32(r.firstIndex);
    U16(r.vertexSpan);
    U16(r.lowestVertex);
  }
  void Put(const SEntModelLinksPoint& r) {
    U16(r.edgeCount);
    U16(r.triCount);
    U32(r.edgeList);
    U32(r.triList);
  }
  void Put(const SEntModelLinksEdge& r) {
    U16(r.start);
    U16(r.end);
    U16(r.opposite);
    U16(r.triCount);
    U32(r.triList);
  }
  void Put(const SEntModelLinksTri& r) {
    for (uint16_t e : r.edges) U16(e);
    U16(r.reserved);
  }

  // Writes `count` records: those `from` holds, then records of `size` zero bytes
  // for the rest, so an array shorter than its count is padded, never read past.
  template <typename T>
  void PutRecords(const TDatArray<T>& from, uint32_t count, uint32_t size) {
    uint32_t have = from.GetCount() < count ? from.GetCount() : count;
    for (uint32_t i = 0; i < have; ++i) Put(from[i]);
    Zeros((count - have) * size);
  }

 private:
  TDatArray<uint8_t>& mBytes;
};

// Bytes of each record in a block.
constexpr uint32_t ORB_TRI_RECORD_SIZE = 8;
constexpr uint32_t ORB_BATCH_RECORD_SIZE = 8;
constexpr uint32_t ORB_COMMAND_RECORD_SIZE = 12;
constexpr uint32_t ORB_INDEX_RECORD_SIZE = 2;
constexpr uint32_t ORB_LINKPOINT_RECORD_SIZE = 12;
constexpr uint32_t ORB_EDGE_RECORD_SIZE = 12;
constexpr uint32_t ORB_LINKTRI_RECORD_SIZE = 8;
constexpr uint32_t ORB_CONNECT_RECORD_SIZE = 2;

// Reads the rest of `file` (from its position to its end) into `bytes`. False, with
// a log line naming `owner`, for a null stream or a failed read.
bool ORB_ReadRestOfBlock(IFileRead* file, TDatArray<uint8_t>& bytes, const char* owner);

// Whether the draw records name only records of their block: each batch's commands
// lie among `commands`, each command's indices among `indexCount`. Null when they
// do, else the reason (in STR_Va's buffer).
const char* ORB_PrimsRangesFit(const TDatArray<SEntModelPrimsBatch>& batches,
                               const TDatArray<SEntModelPrimsCommand>& commands, uint32_t indexCount);
// Whether the adjacency records name only records of their block: each point's and
// edge's lists lie among `connectCount` connects, each edge's opposite and each
// triangle's edges among the edges. Null when they do, else the reason (in STR_Va's
// buffer).
const char* ORB_LinksRangesFit(const TDatArray<SEntModelLinksPoint>& points, const TDatArray<SEntModelLinksEdge>& edges,
                               const TDatArray<SEntModelLinksTri>& tris, uint32_t connectCount);

}  // namespace TRV
