// Raw records of the model data blocks: the shared pattern by which the model data
// types (vertices, point, normal, colour and texture-UV frames) turn their arrays
// into little-endian bytes and back, and create their standard attributes.
//
// A block is sized by counts that the type reads from its object's attributes.
// Those counts come from a file and are not trusted: a loader asks for the bytes the
// counts call for with ORB_ReadBlockBytes, which refuses a stream that holds fewer
// before anything is allocated, so a damaged count can neither make a loader read
// past its block nor allocate more than the block could fill.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "Core/DatArray.h"
#include "Core/File.h"
#include "Core/Vec.h"
#include "Orb/AttrTable.h"
#include "Orb/BoneRotation.h"
#include "Orb/EntModel.h"

namespace TRV {

class ROrbObject;
class ROrbObjectClass;
class ROrbObjectData;

// One texture coordinate of a texture-UV frame.
struct SOrbTexUV {
  float u;
  float v;
};

// One 24-byte group record of a quantised point frame; stored and copied, never
// interpreted here.
struct SOrbQuantPointGroup {
  uint8_t bytes[24];
};

// Most frames an object whose frames hold no entries may claim: such frames cost
// memory but no block bytes, so their number is not bounded by the block.
constexpr uint32_t ORB_MAX_EMPTY_FRAMES = 0x100000;

// a x b, or the largest value when the product does not fit: block sizes computed
// from untrusted counts, which a too-large size then refuses.
inline uint64_t ORB_BlockMul(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? ~uint64_t(0) : product;
}
// a + b, saturating likewise.
inline uint64_t ORB_BlockAdd(uint64_t a, uint64_t b) { return a + b < a ? ~uint64_t(0) : a + b; }

// "Type'Name'" of the object that owns `data`, for log lines; "?" without one. The
// text lives in STR_Va's buffer.
const char* ORB_DataOwnerName(ROrbObjectData* data);
// Bytes left in `file` from its position (0 at or past the end).
uint64_t ORB_BlockBytesLeft(IFileRead* file);

// The loaders that name their object in every log line ("<type>::OrbObjDataLoad:
// Type'Name': ..."), with `type` the data class's name. Whether the loader of `data`
// may read a block: the stream is not null and `version` is `current`; logged otherwise.
bool ORB_OwnedBlockLoadAccepts(ROrbObjectData* data, const char* type, IFileRead* file, uint32_t version,
                               uint32_t current);
// Reads the `size` bytes the counts of `data` call for into `bytes`; false, logged,
// when the stream holds fewer from its position (nothing is then allocated) or the
// read fails.
bool ORB_ReadOwnedBlockBytes(ROrbObjectData* data, const char* type, IFileRead* file, uint64_t size,
                             TDatArray<uint8_t>& bytes);

// Reads the next `size` bytes of `file` into `bytes`. False, with a log line naming
// `owner`, when the stream is null or holds fewer bytes from its position, or when
// `size` is beyond 32 bits; `bytes` is then empty and nothing was read.
bool ORB_ReadBlockBytes(IFileRead* file, uint64_t size, TDatArray<uint8_t>& bytes, const char* owner);
// Whether a loader may read a block: the stream is not null and `version` is the
// type's `current` version. Logs the refusal otherwise.
bool ORB_BlockLoadAccepts(IFileRead* file, uint32_t version, uint32_t current, const char* owner);
// Logs that the block of `owner` was refused for `reason`, and keeps the reason
// for ORB_TakeBlockRefusal.
void ORB_LogBlockRefused(const char* owner, const char* reason);
// The reason of the last ORB_LogBlockRefused since the previous call, "" when none;
// forgets it. The object whose block was refused names it with this.
std::string ORB_TakeBlockRefusal();
// Logs that the data of `owner` cannot be saved for `reason` (a warning,
// "<owner>::OrbObjDataSave: <reason>"), and keeps the reason for
// ORB_TakeSaveRefusal: a data item whose fields would wrap refuses to save.
void ORB_LogSaveRefused(const char* owner, const char* reason);
// The reason of the last ORB_LogSaveRefused since the previous call, "" when none;
// forgets it. A copy refused for its data's save names it with this.
std::string ORB_TakeSaveRefusal();
// Writes `bytes` to `file`; false (with a log line naming `owner`) when the write fails.
bool ORB_WriteBlockBytes(IFileWrite* file, const TDatArray<uint8_t>& bytes, const char* owner);
// Sizes `bytes` for a block of `size` bytes, zero-filled. False (with a log line
// naming `owner`) when `size` is beyond 32 bits.
bool ORB_SizeBlockBytes(uint64_t size, TDatArray<uint8_t>& bytes, const char* owner);

// Reads the next record of `size` bytes into `bytes` as far as `file` holds it,
// field by field: a field (`fieldEnds` lists where each ends, in increasing order)
// is read whole or left 0, and so is everything after the last field. Returns the
// bytes taken from the stream, so that a record cut short never leaves a field half
// read, and the next read starts after it.
uint32_t ORB_ReadRecordFields(IFileRead* file, uint8_t* bytes, uint32_t size, const uint32_t* fieldEnds,
                              uint32_t fieldCount);

// Reads little-endian values from a block already known to hold them.
class COrbBlockReader {
 public:
  explicit COrbBlockReader(const uint8_t* bytes) : mNext(bytes) {}

  uint16_t U16() {
    uint16_t v = uint16_t(mNext[0] | (mNext[1] << 8));
    mNext += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t v = uint32_t(mNext[0]) | (uint32_t(mNext[1]) << 8) | (uint32_t(mNext[2]) << 16) |
                 (uint32_t(mNext[3]) << 24);
    mNext += 4;
    return v;
  }
  float F32() {
    uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  void Bytes(void* out, uint32_t n) {
    std::memcpy(out, mNext, n);
    mNext += n;
  }
  // Axes stored as a quaternion (x, y, z, w), taken as it is (ORB_AxesFromQuat);
  // with `keep`, the quaternion is kept there to be stored again.
  VAxes3 Axes(SOrbStoredTurn* keep = nullptr) {
    float q[4];
    for (float& c : q) c = F32();
    return keep ? keep->Keep(q) : ORB_AxesFromQuat(q);
  }

  void Get(uint16_t& v) { v = U16(); }
  void Get(uint32_t& v) { v = U32(); }
  void Get(VVec3& v) {
    v.x = F32();
    v.y = F32();
    v.z = F32();
  }
  void Get(SOrbTexUV& t) {
    t.u = F32();
    t.v = F32();
  }
  void Get(SEntModelVertex& r) {
    r.point = U16();
    r.normal = U16();
    r.color = U16();
    r.material = U16();
  }
  void Get(SOrbQuantPointGroup& g) { Bytes(g.bytes, sizeof(g.bytes)); }

 private:
  const uint8_t* mNext;
};

// Writes little-endian values into a block sized beforehand.
class COrbBlockWriter {
 public:
  explicit COrbBlockWriter(uint8_t* bytes) : mNext(bytes) {}

  void U16(uint16_t v) {
    mNext[0] = uint8_t(v);
    mNext[1] = uint8_t(v >> 8);
    mNext += 2;
  }
  void U32(uint32_t v) {
    mNext[0] = uint8_t(v);
    mNext[1] = uint8_t(v >> 8);
    mNext[2] = uint8_t(v >> 16);
    mNext[3] = uint8_t(v >> 24);
    mNext += 4;
  }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void Bytes(const void* in, uint32_t n) {
    std::memcpy(mNext, in, n);
    mNext += n;
  }
  // Axes as the quaternion of ORB_QuatFromAxes (x, y, z, w), or as the one `kept`
  // read while they are still the axes it gave.
  void Axes(const VAxes3& axes, const SOrbStoredTurn* kept = nullptr) {
    float q[4];
    if (kept)
      kept->QuatFor(axes, q);
    else
      ORB_QuatFromAxes(axes, q);
    for (float c : q) F32(c);
  }
  // Leaves `n` bytes as they are (the block starts zero-filled).
  void Skip(uint32_t n) { mNext += n; }

  void Put(uint16_t v) { U16(v); }
  void Put(uint32_t v) { U32(v); }
  void Put(const VVec3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void Put(const SOrbTexUV& t) {
    F32(t.u);
    F32(t.v);
  }
  void Put(const SEntModelVertex& r) {
    U16(r.point);
    U16(r.normal);
    U16(r.color);
    U16(r.material);
  }
  void Put(const SOrbQuantPointGroup& g) { Bytes(g.bytes, sizeof(g.bytes)); }

 private:
  uint8_t* mNext;
};

// Bytes of one record in a block.
template <typename T>
constexpr uint32_t ORB_BlockRecordSize();
template <> constexpr uint32_t ORB_BlockRecordSize<uint16_t>() { return 2; }
template <> constexpr uint32_t ORB_BlockRecordSize<uint32_t>() { return 4; }
template <> constexpr uint32_t ORB_BlockRecordSize<VVec3>() { return 12; }
template <> constexpr uint32_t ORB_BlockRecordSize<SOrbTexUV>() { return 8; }
template <> constexpr uint32_t ORB_BlockRecordSize<SEntModelVertex>() { return 8; }
template <> constexpr uint32_t ORB_BlockRecordSize<SOrbQuantPointGroup>() { return 24; }

// Writes `count` records of `from`: those it holds, then zero records for the rest
// (so an array shorter than the block's count is padded, never read past its end).
template <typename T>
void ORB_PutRecords(COrbBlockWriter& out, const TDatArray<T>& from, uint32_t count) {
  uint32_t have = from.GetCount() < count ? from.GetCount() : count;
  for (uint32_t i = 0; i < have; ++i) out.Put(from[i]);
  out.Skip((count - have) * ORB_BlockRecordSize<T>());
}

// Sizes `to` to `count` records and reads them.
template <typename T>
void ORB_GetRecords(COrbBlockReader& in, TDatArray<T>& to, uint32_t count) {
  to.Clear();
  to.SetCount(count);
  for (uint32_t i = 0; i < count; ++i) in.Get(to[i]);
}

// A block of F frames of N records each, frame after frame: the layout of normal,
// colour and texture-UV frames. Loading replaces `frames` with F frames (empty when
// N is 0); false (with a log line naming `owner`) when the stream holds fewer
// than F x N records or F passes ORB_MAX_EMPTY_FRAMES with N 0, and `frames` then
// stays empty.
template <typename T>
bool ORB_LoadFrameRecords(IFileRead* file, uint32_t frameCount, uint32_t recordCount, TDatArray<TDatArray<T>>& frames,
                          const char* owner);
// Writes F frames of N records from `frames`: frames or records that `frames` lacks
// are written as zeros, records beyond N are left out. False for a failed write.
template <typename T>
bool ORB_SaveFrameRecords(IFileWrite* file, uint32_t frameCount, uint32_t recordCount,
                          const TDatArray<TDatArray<T>>& frames, const char* owner);

// Set on a data item for the duration of its OrbObjDataLoad. The load reads its
// counts from the object's attributes, and reading them lets the object refresh
// them from its data: while the item is being filled that refresh must not happen,
// whoever called the load, or it would replace the counts with those of the
// half-filled item.
class COrbLoadingFlag {
 public:
  explicit COrbLoadingFlag(bool& flag) : mFlag(flag) { mFlag = true; }
  ~COrbLoadingFlag() { mFlag = false; }
  COrbLoadingFlag(const COrbLoadingFlag&) = delete;
  COrbLoadingFlag& operator=(const COrbLoadingFlag&) = delete;

 private:
  bool& mFlag;
};

// A standard attribute of a model data type.
struct SOrbStdAttrSpec {
  const char* name;
  IOrbAttrTable::EAttrType type;  // ATTR_INT, ATTR_FLOAT or ATTR_OBJECT
  float value;                    // default of an integer or float attribute; objects start null
  uint32_t flags;                 // added to the record's flags once all are created
};

// Declares the attributes on the type's class record, in order.
void ORB_AddStdAttrs(ROrbObjectClass* objectClass, const SOrbStdAttrSpec* specs, uint32_t count);
// Creates each attribute that `object` lacks (index 0, its default), in order, then
// adds each one's flags.
void ORB_InitStdAttrs(ROrbObject* object, const SOrbStdAttrSpec* specs, uint32_t count);
// Whether `handle` is the record of `name` at index 0 of `object`'s attributes.
bool ORB_IsAttr(ROrbObject* object, uint32_t handle, const char* name);
// The integer attribute `name` (index 0) of `object` as a count: 0 when absent or
// negative. Reading lets the object refresh the value first.
uint32_t ORB_GetCountAttr(ROrbObject* object, const char* name);
// Sets record `handle` (0: nothing) of `object`'s attributes to the integer
// `value`. Used from OrbObjAttributeGet, so it never reads the record (a read would
// call the hook again).
void ORB_SetCountAttr(ROrbObject* object, uint32_t handle, uint32_t value);

// --- Template bodies ---------------------------------------------------------

template <typename T>
bool ORB_LoadFrameRecords(IFileRead* file, uint32_t frameCount, uint32_t recordCount, TDatArray<TDatArray<T>>& frames,
                          const char* owner) {
  frames.Clear();
  if (frameCount == 0) return true;
  TDatArray<uint8_t> bytes;
  uint64_t size = ORB_BlockMul(ORB_BlockMul(frameCount, recordCount), ORB_BlockRecordSize<T>());
  if (recordCount == 0 && frameCount > ORB_MAX_EMPTY_FRAMES) {
    ORB_LogBlockRefused(owner, "too many frames");
    return false;
  }
  if (!ORB_ReadBlockBytes(file, size, bytes, owner)) return false;
  frames.AddDefault(frameCount);
  COrbBlockReader in(bytes.GetData());
  if (recordCount)
    for (uint32_t f = 0; f < frameCount; ++f) ORB_GetRecords(in, frames[f], recordCount);
  return true;
}

template <typename T>
bool ORB_SaveFrameRecords(IFileWrite* file, uint32_t frameCount, uint32_t recordCount,
                          const TDatArray<TDatArray<T>>& frames, const char* owner) {
  if (frameCount == 0 || recordCount == 0) return true;
  TDatArray<uint8_t> bytes;
  if (!ORB_SizeBlockBytes(ORB_BlockMul(ORB_BlockMul(frameCount, recordCount), ORB_BlockRecordSize<T>()), bytes, owner))
    return false;
  COrbBlockWriter out(bytes.GetData());
  static const TDatArray<T> kNone;
  for (uint32_t f = 0; f < frameCount; ++f) ORB_PutRecords(out, f < frames.GetCount() ? frames[f] : kNone, recordCount);
  return ORB_WriteBlockBytes(file, bytes, owner);
}

}  // namespace TRV
