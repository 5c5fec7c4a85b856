// Byte layout of the .orb object file. All numbers little-endian; offsets from the
// start of the file. Records are encoded and decoded field by field.
//
//   header         128 bytes at 0: "QORB", version 1.0, table counts and offsets
//   data blocks    one per object with data, as its type wrote it, references as
//                  string indices and object reference codes
//   fixup pool     32-bit words of all objects (Orb/FixupTable.h)
//   attributes     16-byte records
//   object table   64-byte entries, in the file's object order
//   link table     16-byte entries: objects of other files this file refers to
//   string table   NUL-terminated texts; index 0 is always ""
//
// Object reference code (attribute values of type 4, words of data blocks): 0 no
// object; i > 0 entry i of the object table (1-based); ~k link k (0-based).
#pragma once

#include <cstdint>
#include <cstring>

namespace TRV {

constexpr uint32_t ORB_HEADER_SIZE = 128;
constexpr uint32_t ORB_OBJECT_ENTRY_SIZE = 64;
constexpr uint32_t ORB_LINK_ENTRY_SIZE = 16;
constexpr uint32_t ORB_ATTR_RECORD_SIZE = 16;
constexpr uint8_t ORB_VERSION_MAJOR = 1;
constexpr uint8_t ORB_VERSION_MINOR = 0;

inline uint16_t ORB_GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ORB_GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void ORB_PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void ORB_PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// The 128-byte file header.
struct SOrbFileHeader {
  uint8_t major = ORB_VERSION_MAJOR;
  uint8_t minor = ORB_VERSION_MINOR;
  uint32_t fileLength = 0;   // written, not read
  uint32_t stringBytes = 0;  // size of the string table
  uint32_t stringCount = 0;
  uint32_t stringOffset = 0;
  uint32_t objectCount = 0;
  uint32_t objectOffset = 0;
  uint32_t linkCount = 0;
  uint32_t linkOffset = 0;
  uint32_t fixupCount = 0;   // words in the fixup pool
  uint32_t fixupOffset = 0;
  uint32_t attrCount = 0;    // attribute records
  uint32_t attrOffset = 0;

  void Encode(uint8_t out[ORB_HEADER_SIZE]) const;
  // Fills the fields from `in`; false when the magic is not "QORB" (the version is
  // left for the caller to judge).
  bool Decode(const uint8_t in[ORB_HEADER_SIZE]);
};

// One 64-byte object entry.
struct SOrbObjectEntry {
  uint32_t name = 0;         // string index
  uint32_t type = 0;         // string index; "" leaves the entry empty
  uint16_t version = 0;      // data version
  uint32_t dataSize = 0;     // 0: no block
  uint32_t dataOffset = 0;
  uint32_t fixupCount = 0;   // words of the object in the fixup pool
  uint32_t fixupFirst = 0;   // index of its first word in the pool
  uint32_t attrCount = 0;    // attribute records of the object
  uint32_t attrFirst = 0;    // index of its first record
  uint8_t digest[16] = {};   // MD5 of the block as stored; zeros: none

  void Encode(uint8_t out[ORB_OBJECT_ENTRY_SIZE]) const;
  void Decode(const uint8_t in[ORB_OBJECT_ENTRY_SIZE]);
};

// One 16-byte link entry.
struct SOrbLinkEntry {
  uint32_t name = 0;  // string index of the object's name
  uint32_t type = 0;  // string index of its type name

  void Encode(uint8_t out[ORB_LINK_ENTRY_SIZE]) const;
  void Decode(const uint8_t in[ORB_LINK_ENTRY_SIZE]);
};

// One 16-byte attribute record: the five fields that open the in-memory record.
struct SOrbAttrRecord {
  uint32_t name = 0;      // string index
  uint32_t value = 0;     // integer, float bits, string index or object reference code
  uint16_t type = 0;      // 1 integer, 2 float, 3 string, 4 object
  uint16_t index = 0;
  uint32_t reserved = 0;  // carried unchanged

  void Encode(uint8_t out[ORB_ATTR_RECORD_SIZE]) const;
  void Decode(const uint8_t in[ORB_ATTR_RECORD_SIZE]);
};

// Checks the header's tables against a file of `fileSize` bytes and against each
// other: after the data blocks come the fixup pool, the attribute records, the
// object table, the link table and the string table, each starting where the one
// before ends (an empty one too), all inside the file; the string table holds at
// least the empty text, in as many bytes as it has texts or more. Returns null when
// sound, else a short reason for the log (valid until the next call).
const char* ORB_CheckHeader(const SOrbFileHeader& header, uint64_t fileSize);

// Checks an object entry against the header: its fixup words and attribute
// records lie inside their tables (its names are checked as the table is read,
// before they index anything). Its data block
// is not checked here: a misplaced block costs only that object its data
// (ORB_PlaceBlocks). Returns null when sound, else a short reason.
const char* ORB_CheckObjectEntry(const SOrbObjectEntry& entry, const SOrbFileHeader& header, uint64_t fileSize);

// How an entry's data block lies among the others (ORB_PlaceBlocks).
enum EOrbBlockPlace : uint8_t {
  ORB_BLOCK_IN_PLACE = 0,  // no block, or one that lies where the writer puts it
  ORB_BLOCK_OUTSIDE,       // not within the data region: over the header, a table or past the end
  ORB_BLOCK_OVERLAPS,      // over another entry's block
};
// The blocks are written one after the other from the end of the header to the
// fixup pool: every block lies in that region, on no other, and together they
// fill it. Sets `place[i]` for each of the `count` entries, and `other[i]` to the
// entry whose block it overlaps (`i` itself when none), so that one changed offset
// or size shows whatever it hit. False when the region holds bytes that no block
// holds and no entry's block lies outside it: bytes of no object, which a save
// would drop, lost by an entry that cannot be told.
bool ORB_PlaceBlocks(const SOrbObjectEntry* entries, uint32_t count, const SOrbFileHeader& header, uint8_t* place,
                     uint32_t* other);

}  // namespace TRV
