#include "Orb/OrbFileFormat.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

namespace TRV {

void SOrbFileHeader::Encode(uint8_t out[ORB_HEADER_SIZE]) const {
  std::memset(out, 0, ORB_HEADER_SIZE);
  std::memcpy(out, "QORB", 4);
  out[0x04] = major;
  out[0x05] = minor;
  ORB_PutU32(out + 0x08, fileLength);
  ORB_PutU32(out + 0x0C, stringBytes);
  ORB_PutU32(out + 0x10, stringCount);
  ORB_PutU32(out + 0x14, stringOffset);
  ORB_PutU32(out + 0x18, objectCount);
  ORB_PutU32(out + 0x1C, objectOffset);
  ORB_PutU32(out + 0x20, linkCount);
  ORB_PutU32(out + 0x24, linkOffset);
  ORB_PutU32(out + 0x28, fixupCount);
  ORB_PutU32(out + 0x2C, fixupOffset);
  ORB_PutU32(out + 0x30, attrCount);
  ORB_PutU32(out + 0x34, attrOffset);
}

bool SOrbFileHeader::Decode(const uint8_t in[ORB_HEADER_SIZE]) {
  if (std::memcmp(in, "QORB", 4) != 0) return false;
  major = in[0x04];
  minor = in[0x05];
  fileLength = ORB_GetU32(in + 0x08);
  stringBytes = ORB_GetU32(in + 0x0C);
  stringCount = ORB_GetU32(in + 0x10);
  stringOffset = ORB_GetU32(in + 0x14);
  objectCount = ORB_GetU32(in + 0x18);
  objectOffset = ORB_GetU32(in + 0x1C);
  linkCount = ORB_GetU32(in + 0x20);
  linkOffset = ORB_GetU32(in + 0x24);
  fixupCount = ORB_GetU32(in + 0x28);
  fixupOffset = ORB_GetU32(in + 0x2C);
  attrCount = ORB_GetU32(in + 0x30);
  attrOffset = ORB_GetU32(in + 0x34);
  return true;
}

void SOrbObjectEntry::Encode(uint8_t out[ORB_OBJECT_ENTRY_SIZE]) const {
  std::memset(out, 0, ORB_OBJECT_ENTRY_SIZE);
  ORB_PutU32(out + 0x00, name);
  ORB_PutU32(out + 0x04, type);
  ORB_PutU16(out + 0x08, version);
  ORB_PutU32(out + 0x10, dataSize);
  ORB_PutU32(out + 0x14, dataOffset);
  ORB_PutU32(out + 0x18, fixupCount);
  ORB_PutU32(out + 0x1C, fixupFirst);
  ORB_PutU32(out + 0x20, attrCount);
  ORB_PutU32(out + 0x24, attrFirst);
  std::memcpy(out + 0x30, digest, 16);
}

void SOrbObjectEntry::Decode(const uint8_t in[ORB_OBJECT_ENTRY_SIZE]) {
  name = ORB_GetU32(in + 0x00);
  type = ORB_GetU32(in + 0x04);
  version = ORB_GetU16(in + 0x08);
  dataSize = ORB_GetU32(in + 0x10);
  dataOffset = ORB_GetU32(in + 0x14);
  fixupCount = ORB_GetU32(in + 0x18);
  fixupFirst = ORB_GetU32(in + 0x1C);
  attrCount = ORB_GetU32(in + 0x20);
  attrFirst = ORB_GetU32(in + 0x24);
  std::memcpy(digest, in + 0x30, 16);
}

void SOrbLinkEntry::Encode(uint8_t out[ORB_LINK_ENTRY_SIZE]) const {
  std::memset(out, 0, ORB_LINK_ENTRY_SIZE);
  ORB_PutU32(out + 0x00, name);
  ORB_PutU32(out + 0x04, type);
}

void SOrbLinkEntry::Decode(const uint8_t in[ORB_LINK_ENTRY_SIZE]) {
  name = ORB_GetU32(in + 0x00);
  type = ORB_GetU32(in + 0x04);
}

void SOrbAttrRecord::Encode(uint8_t out[ORB_ATTR_RECORD_SIZE]) const {
  ORB_PutU32(out + 0x00, name);
  ORB_PutU32(out + 0x04, value);
  ORB_PutU16(out + 0x08, type);
  ORB_PutU16(out + 0x0A, index);
  ORB_PutU32(out + 0x0C, reserved);
}

void SOrbAttrRecord::Decode(const uint8_t in[ORB_ATTR_RECORD_SIZE]) {
  name = ORB_GetU32(in + 0x00);
  value = ORB_GetU32(in + 0x04);
  type = ORB_GetU16(in + 0x08);
  index = ORB_GetU16(in + 0x0A);
  reserved = ORB_GetU32(in + 0x0C);
}

namespace {

bool Inside(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize) {
  return offset + count * size <= fileSize;
}

}  // namespace

const char* ORB_CheckHeader(const SOrbFileHeader& h, uint64_t fileSize) {
  // The tables follow the data blocks one after the other in this order: each
  // count and offset is checked against the next table's offset, so that a changed
  // byte of either shows, whatever it hit. (The string table's size is held to its
  // texts when they are split.)
  struct STable {
    const char* name;
    uint32_t offset;
    uint64_t bytes;
  } tables[] = {
      {"fixup pool", h.fixupOffset, uint64_t(h.fixupCount) * 4},
      {"attribute records", h.attrOffset, uint64_t(h.attrCount) * ORB_ATTR_RECORD_SIZE},
      {"object table", h.objectOffset, uint64_t(h.objectCount) * ORB_OBJECT_ENTRY_SIZE},
      {"link table", h.linkOffset, uint64_t(h.linkCount) * ORB_LINK_ENTRY_SIZE},
      {"string table", h.stringOffset, h.stringBytes},
  };
  static char reason[96];
  if (tables[0].offset < ORB_HEADER_SIZE) return "fixup pool inside the header";
  for (size_t i = 0; i < std::size(tables); ++i) {
    const STable& t = tables[i];
    if (!Inside(t.offset, t.bytes, 1, fileSize)) {
      std::snprintf(reason, sizeof reason, "%s outside the file", t.name);
      return reason;
    }
    if (i + 1 < std::size(tables) && uint64_t(t.offset) + t.bytes != tables[i + 1].offset) {
      std::snprintf(reason, sizeof reason, "%s does not end where the %s starts", t.name, tables[i + 1].name);
      return reason;
    }
  }
  // The empty text comes first, and every text takes at least its NUL byte.
  if (!h.stringCount) return "no string table";
  if (h.stringCount > h.stringBytes) return "more strings than string bytes";
  return nullptr;
}

bool ORB_PlaceBlocks(const SOrbObjectEntry* entries, uint32_t count, const SOrbFileHeader& h, uint8_t* place,
                     uint32_t* other) {
  // Blocks inside the region, by offset (entries in file order break ties).
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < count; ++i) {
    place[i] = ORB_BLOCK_IN_PLACE;
    other[i] = i;
    const SOrbObjectEntry& e = entries[i];
    if (!e.dataSize) continue;
    if (e.dataOffset < ORB_HEADER_SIZE || uint64_t(e.dataOffset) + e.dataSize > h.fixupOffset)
      place[i] = ORB_BLOCK_OUTSIDE;
    else
      order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [entries](uint32_t a, uint32_t b) {
    return entries[a].dataOffset != entries[b].dataOffset ? entries[a].dataOffset < entries[b].dataOffset : a < b;
  });
  auto end = [entries](uint32_t i) { return uint64_t(entries[i].dataOffset) + entries[i].dataSize; };
  auto mark = [place, other](uint32_t i, uint32_t with, EOrbBlockPlace how) {
    if (place[i] != ORB_BLOCK_IN_PLACE) return;
    place[i] = how;
    other[i] = with;
  };
  // `reach`: the block reaching furthest so far; the next block starts where it ends.
  uint64_t reached = ORB_HEADER_SIZE;
  uint32_t reach = count;
  bool gap = false;
  for (uint32_t i : order) {
    if (entries[i].dataOffset < reached && reach != count) {
      mark(i, reach, ORB_BLOCK_OVERLAPS);
      mark(reach, i, ORB_BLOCK_OVERLAPS);
    } else if (entries[i].dataOffset > reached) {
      gap = true;
    }
    if (end(i) > reached) {
      reached = end(i);
      reach = i;
    }
  }
  if (reached < h.fixupOffset) gap = true;
  // Bytes of the region that no block holds belong to no object: which entry lost
  // them (a size or an offset changed, a size made 0) cannot be told, and a save
  // would drop them. Unless an entry placed elsewhere explains them, the file is
  // damaged as a whole.
  if (!gap) return true;
  for (uint32_t i = 0; i < count; ++i)
    if (place[i] == ORB_BLOCK_OUTSIDE) return true;
  return false;
}

const char* ORB_CheckObjectEntry(const SOrbObjectEntry& e, const SOrbFileHeader& h, uint64_t fileSize) {
  if (e.fixupCount && uint64_t(e.fixupFirst) + e.fixupCount > h.fixupCount) return "fixup words outside the fixup pool";
  if (e.attrCount && uint64_t(e.attrFirst) + e.attrCount > h.attrCount) return "attribute records outside their table";
  return nullptr;
}

}  // namespace TRV
