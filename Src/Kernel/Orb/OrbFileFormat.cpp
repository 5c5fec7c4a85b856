#include "Orb/OrbFileFormat.h"

#include <cstdio>
#include <iterator>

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
  if (fileSize < ORB_HEADER_SIZE) return "file shorter than its header";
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

bool ORB_BlockInsideFile(const SOrbObjectEntry& e, uint64_t fileSize) {
  return !e.dataSize || Inside(e.dataOffset, e.dataSize, 1, fileSize);
}

const char* ORB_CheckObjectEntry(const SOrbObjectEntry& e, const SOrbFileHeader& h, uint64_t fileSize) {
  if (e.name >= h.stringCount || e.type >= h.stringCount) return "object name outside the string table";
  if (e.fixupCount && uint64_t(e.fixupFirst) + e.fixupCount > h.fixupCount) return "fixup words outside the fixup pool";
  if (e.attrCount && uint64_t(e.attrFirst) + e.attrCount > h.attrCount) return "attribute records outside their table";
  return nullptr;
}

}  // namespace TRV
