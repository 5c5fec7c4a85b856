/*
 * Decodes a QORB image into readable per-object descriptions and into byte sets that sort the
 * file's bytes into names, references and fields the writer rewrites. ReadOrbImage walks the
 * header's string, object, link, fixup and attribute tables and fills those sets, the texts,
 * links, blocks and attribute records. ExpectWrittenBackAsRead uses the sets of a sample image to
 * decide whether a save of a damaged copy must match it byte for byte. When it need not, it reads
 * both images again and compares their object descriptions. WithDigestTaken rewrites a block's
 * stored digest so that it matches the block's current bytes.
 */
#include "OrbSweep.h"

#include <cstdio>

namespace orbtest {

namespace {

// Little-endian read that yields 0 instead of reading past the end, so a short or damaged image
// decodes as zero fields rather than failing.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                  uint32_t(b[at + 3]) << 24
                            : 0;
}
// Same rule as Get32 for two bytes; bytes {0x34, 0x12} give 0x1234.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 <= b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0;
}

// Two lowercase hex digits per byte in memory order; {0x0a, 0xff} gives "0aff".
std::string Hex(const uint8_t* p, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", p[i]);
    out += two;
  }
  return out;
}

}  // namespace

// Tables are checked to lie inside the bytes before any entry is read; a failing check returns the
// image as constructed, without marking it sound.
OrbImage ReadOrbImage(const std::vector<uint8_t>& b) {
  OrbImage image;
  if (b.size() < 128 || b[0] != 'Q' || b[1] != 'O' || b[2] != 'R' || b[3] != 'B') return image;
  // Header words: string table size, count and offset at 0x0C to 0x14, then count and offset pairs
  // for objects (64-byte entries), links (16), fixup words (4) and attributes (16).
  const uint32_t stringBytes = Get32(b, 0x0C), stringCount = Get32(b, 0x10), stringAt = Get32(b, 0x14);
  const uint32_t objectCount = Get32(b, 0x18), objectAt = Get32(b, 0x1C);
  const uint32_t linkCount = Get32(b, 0x20), linkAt = Get32(b, 0x24);
  const uint32_t fixupCount = Get32(b, 0x28), fixupAt = Get32(b, 0x2C);
  const uint32_t attrCount = Get32(b, 0x30), attrAt = Get32(b, 0x34);
  // Sums are taken in 64 bits so that a huge count or offset cannot wrap around and pass the
  // check.
  auto inside = [&](uint64_t at, uint64_t n) { return at + n <= b.size(); };
  if (!inside(stringAt, stringBytes) || !inside(objectAt, uint64_t(objectCount) * 64) ||
      !inside(linkAt, uint64_t(linkCount) * 16) || !inside(fixupAt, uint64_t(fixupCount) * 4) ||
      !inside(attrAt, uint64_t(attrCount) * 16))
    return image;
  // A text changed is a name changed, of whatever names it.
  for (size_t at = stringAt; at < stringAt + size_t(stringBytes); ++at) image.nameBytes.insert(at);
  // The fixup words say which words of the blocks are references.
  for (size_t at = fixupAt; at < fixupAt + 4 * size_t(fixupCount); ++at) image.referenceBytes.insert(at);
  // Header bytes 0x06 to 0x07 and 0x38 to 0x7F count as bytes the writer sets itself.
  for (size_t at = 0x06; at < 0x08; ++at) image.writerBytes.insert(at);
  for (size_t at = 0x38; at < 0x80; ++at) image.writerBytes.insert(at);

  // Strings are NUL-terminated and read in order; reading stops at the count or at the table's
  // end, whichever comes first, so a missing final NUL just ends the last text.
  for (uint32_t at = 0, i = 0; i < stringCount && at < stringBytes; ++i) {
    std::string text;
    while (at < stringBytes && b[stringAt + at]) text += char(b[stringAt + at++]);
    ++at;
    image.texts.push_back(text);
  }
  // Shows a string index as its quoted text, or as "string#N" when it is past the texts read.
  auto text = [&](uint32_t index) {
    return index < image.texts.size() ? "\"" + image.texts[index] + "\"" : "string#" + std::to_string(index);
  };
  for (uint32_t k = 0; k < linkCount; ++k) {
    const size_t at = linkAt + size_t(k) * 16;
    // A link is written as type'name', with the type string at +4 and the name at +0; its first 8
    // bytes are references and its last 8 belong to the writer.
    image.links.push_back(text(Get32(b, at + 4)) + "'" + text(Get32(b, at)) + "'");
    for (size_t i = 0; i < 8; ++i) image.referenceBytes.insert(at + i);
    for (size_t i = 8; i < 16; ++i) image.writerBytes.insert(at + i);
  }
  std::vector<std::string> names(objectCount);
  for (uint32_t i = 0; i < objectCount; ++i) {
    const size_t at = objectAt + size_t(i) * 64;
    names[i] = text(Get32(b, at + 4)) + "'" + text(Get32(b, at)) + "'";
  }
  // Reference codes: 0 is none, 1 to objectCount name objects by position starting at 1, and
  // negative codes are complemented link indexes, so 0xFFFFFFFF is the first link.
  auto object = [&](uint32_t code) -> std::string {
    if (code == 0) return "none";
    if (int32_t(code) > 0) return code <= objectCount ? "object " + names[code - 1] : "object#" + std::to_string(code);
    const uint32_t k = ~code;
    return k < image.links.size() ? "link " + image.links[k] : "link#" + std::to_string(k);
  };

  for (uint32_t i = 0; i < objectCount; ++i) {
    const size_t at = objectAt + size_t(i) * 64;
    for (size_t j = 0; j < 8; ++j) image.referenceBytes.insert(at + j);
    for (size_t j = 0x0A; j < 0x10; ++j) image.writerBytes.insert(at + j);
    for (size_t j = 0x28; j < 0x30; ++j) image.writerBytes.insert(at + j);
    const uint32_t size = Get32(b, at + 0x10), offset = Get32(b, at + 0x14);
    for (size_t j = 4; j < 8; ++j) image.nameBytes.insert(at + j);
    // Fields of what an object does not have (a block, words, records) are written
    // 0 whatever they held.
    auto unused = [&](size_t field, size_t bytes) {
      for (size_t j = 0; j < bytes; ++j) image.writerBytes.insert(at + field + j);
    };
    // Without a block (size 0), the version at 0x08, the block offset and the digest at 0x30 are
    // writer fields; a zero word count or record count does the same for its start index.
    if (!Get32(b, at + 0x10)) {
      unused(0x08, 2);
      unused(0x14, 4);
      unused(0x30, 16);
    }
    if (!Get32(b, at + 0x18)) unused(0x1C, 4);
    if (!Get32(b, at + 0x20)) unused(0x24, 4);
    const uint32_t words = Get32(b, at + 0x18), firstWord = Get32(b, at + 0x1C);
    const uint32_t records = Get32(b, at + 0x20), firstRecord = Get32(b, at + 0x24);
    OrbImage::Object described;
    described.head = names[i] + " version " + std::to_string(Get16(b, at + 8)) + " size " + std::to_string(size);
    std::string line;

    // The block, each reference word shown as what it names.
    std::vector<uint8_t> block;
    // A block that runs past the image is shown as empty, although its size is still printed and
    // recorded.
    if (size && inside(offset, size)) block.assign(b.begin() + offset, b.begin() + offset + size);
    std::vector<std::string> shown(block.size());
    std::string wordList;
    uint32_t base = 0;
    // Walks this object's slice of the fixup words and stops at the end of the fixup table.
    for (uint32_t w = 0; w < words && uint64_t(firstWord) + w < fixupCount; ++w) {
      const uint32_t word = Get32(b, fixupAt + 4 * (size_t(firstWord) + w));
      wordList += " " + Hex(reinterpret_cast<const uint8_t*>(&word), 4);
      // The top nibble is the kind: 0x8 sets a base of the low 16 bits shifted up 16, 0xF ends the
      // list, 0x4 marks string references and 0x5 object references.
      const uint32_t kind = word >> 28;
      if (kind == 0x8) base = (word & 0xFFFF) << 16;
      if (kind == 0xF) break;
      if (kind != 0x4 && kind != 0x5) continue;
      // Bits 16 to 27 hold a count minus one; word 0x40020008 with base 0 marks three string words
      // at block offsets 8, 12 and 16.
      const uint32_t n = ((word >> 16) & 0xFFF) + 1;
      for (uint32_t k = 0; k < n; ++k) {
        const uint64_t ref = uint64_t(base) + (word & 0xFFFF) + 4 * uint64_t(k);
        if (ref + 4 > block.size()) break;
        const uint32_t value = Get32(block, ref);
        shown[ref] = kind == 0x4 ? "{" + text(value) + "}" : "{" + object(value) + "}";
        for (size_t j = 0; j < 4; ++j) image.referenceBytes.insert(offset + ref + j);
      }
    }
    // Bytes are printed as hex, except that a reference word prints as its braced meaning and its
    // four bytes are skipped.
    for (size_t j = 0; j < block.size();) {
      if (!shown[j].empty()) {
        line += shown[j];
        j += 4;
      } else {
        line += Hex(&block[j], 1);
        ++j;
      }
    }
    if (size) {
      // The 16 digest bytes at entry 0x30 print as "no digest" when all are zero, and as "digest
      // of the block" when they equal the block's MD5.
      const std::vector<uint8_t> digest(b.begin() + at + 0x30, b.begin() + at + 0x40);
      line += digest == std::vector<uint8_t>(16, 0) ? " no digest"
              : !block.empty() && Md5(block) == digest ? " digest of the block"
                                                       : " digest " + Hex(digest.data(), 16);
      OrbImage::Block place;
      // Type and name stay empty when their string index is out of range.
      place.type = image.texts.size() > Get32(b, at + 4) ? image.texts[Get32(b, at + 4)] : "";
      place.name = image.texts.size() > Get32(b, at) ? image.texts[Get32(b, at)] : "";
      place.entry = uint32_t(at);
      place.offset = offset;
      place.size = size;
      image.blocks.push_back(place);
    }
    described.block = line;
    described.words = wordList;

    // Record layout: name index at 0, value at 4, type at 8, index at 10, reserved at 12; type 3
    // shows its value as a string and type 4 as an object reference.
    for (uint32_t r = 0; r < records && uint64_t(firstRecord) + r < attrCount; ++r) {
      const size_t rec = attrAt + 16 * (size_t(firstRecord) + r);
      const uint16_t type = Get16(b, rec + 8);
      const uint32_t value = Get32(b, rec + 4);
      described.attrs.push_back(text(Get32(b, rec)) + " type " + std::to_string(type) + " index " +
                                std::to_string(Get16(b, rec + 10)) + " reserved " +
                                std::to_string(Get32(b, rec + 12)) + " = " +
                                (type == 3 ? text(value) : type == 4 ? object(value) : std::to_string(value)));
      // The name, and the type, which says whether the value is a reference.
      for (size_t j : {0, 1, 2, 3, 8, 9}) image.referenceBytes.insert(rec + j);
      for (size_t j : {0, 1, 2, 3, 10, 11}) image.nameBytes.insert(rec + j);  // the name and the index
      if (type == 3 || type == 4)
        for (size_t j = 4; j < 8; ++j) image.referenceBytes.insert(rec + j);
      OrbImage::Attr attr;
      attr.object = names[i];
      attr.name = Get32(b, rec) < image.texts.size() ? image.texts[Get32(b, rec)] : "";
      attr.at = uint32_t(rec);
      attr.type = type;
      attr.value = value;
      image.attrs.push_back(attr);
    }
    image.objects.push_back(described);
  }
  // Reached only when the header and all tables lie inside the bytes.
  image.sound = true;
  return image;
}

// The block and the entry's digest field must both lie inside the bytes; otherwise the copy comes
// back unchanged.
std::vector<uint8_t> WithDigestTaken(std::vector<uint8_t> bytes, const OrbImage::Block& block) {
  if (uint64_t(block.offset) + block.size > bytes.size() || block.entry + 0x40 > bytes.size()) return bytes;
  const std::vector<uint8_t> digest =
      Md5(std::vector<uint8_t>(bytes.begin() + block.offset, bytes.begin() + block.offset + block.size));
  std::copy(digest.begin(), digest.end(), bytes.begin() + block.entry + 0x30);
  return bytes;
}

// Prints a whole object on one line for failure messages.
std::ostream& operator<<(std::ostream& out, const OrbImage::Object& object) {
  out << object.head << " block " << object.block << " words" << object.words;
  for (const std::string& attr : object.attrs) out << " [" << attr << "]";
  return out;
}

void ExpectWrittenBackAsRead(const trv::testing::DamagedCopy& copy, const OrbImage& sample,
                             const std::vector<uint8_t>& sampleBytes, const std::vector<uint8_t>& saved,
                             const std::set<std::string>& mergedWhole) {
  // Because the writer rewrites its own fields, a damaged writer byte is expected back as the
  // sample held it.
  std::vector<uint8_t> expected = copy.bytes;
  // A zero field the reader passes over is written as the writer writes it.
  if (copy.at < expected.size() && sample.writerBytes.count(copy.at)) expected[copy.at] = sampleBytes[copy.at];
  if (saved == expected) return;
  // Otherwise every object must still say what the copy said: a reference changed
  // to another string or object that is there is numbered anew by the save, and a
  // type that merges its block may write it otherwise.
  const OrbImage written = ReadOrbImage(saved);
  const OrbImage read = ReadOrbImage(expected);
  const bool nameChanged = copy.at < expected.size() && sample.nameBytes.count(copy.at);
  // A damaged reference byte may point to another string or object, which the save numbers anew,
  // so byte equality cannot be required.
  bool renumbered = copy.at < expected.size() && sample.referenceBytes.count(copy.at);
  ASSERT_EQ(written.objects.size(), read.objects.size());
  for (size_t i = 0; i < read.objects.size(); ++i) {
    const OrbImage::Object& w = written.objects[i];
    const OrbImage::Object& r = read.objects[i];
    if (w == r) continue;
    bool merged = false;
    // An object counts as merged when its head holds any of the given names quoted as the name
    // part; its block and words may then differ if head and attributes match.
    for (const std::string& name : mergedWhole) merged = merged || r.head.find("'\"" + name + "\"'") != std::string::npos;
    if (merged && w.head == r.head && w.attrs == r.attrs) {
      renumbered = true;
      continue;
    }
    if (nameChanged && w.head == r.head && w.block == r.block && w.words == r.words) {
      // The attributes read, in their order, among those written.
      size_t k = 0;
      // Checks that the attributes read appear in order within those written, with extra written
      // ones allowed; read {a, c} against written {a, b, c} ends with k equal to 2.
      for (const std::string& attr : w.attrs)
        if (k < r.attrs.size() && attr == r.attrs[k]) ++k;
      EXPECT_EQ(k, r.attrs.size()) << "an attribute of the object whose name changed was lost: " << w << "\n\n" << r;
      renumbered = true;
      continue;
    }
    ADD_FAILURE() << "a save of what was read says something else of object " << i << ":\n" << w << "\n\nread:\n" << r;
    return;
  }
  // Only differences that come from renumbering or merging are allowed here; any other byte
  // difference fails, citing the first byte that differs.
  if (renumbered) return;
  size_t at = 0;
  while (at < saved.size() && at < expected.size() && saved[at] == expected[at]) ++at;
  ADD_FAILURE() << "written back otherwise than read: " << saved.size() << " bytes for " << expected.size()
                << ", the first difference at byte " << at;
}

}  // namespace orbtest
