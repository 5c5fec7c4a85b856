// The damage sweep of .orb files: an independent reading of a file's bytes (no code
// of the format is used), and the rule every damaged copy is held to.
//
// A copy the reader refuses is left on disk as it is, whatever is asked of the file
// after; a copy it takes is written back as it came: the same bytes, but for the
// bytes the format has the writer set (zero fields) and the numbering of strings
// and links, which a save gives anew in order of first use. Where a changed
// reference renumbers them, the two files still say the same of every object.
#pragma once

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "DamageSweep.h"
#include "OrbTestSupport.h"

namespace orbtest {

// A file read byte by byte, as the format describes it.
struct OrbImage {
  bool sound = false;          // every table lies in the file
  std::vector<std::string> texts;
  // Each object, every reference by what it names, not by its number.
  struct Object {
    std::string head;   // type, name, data version and block size
    std::string block;  // the block, references resolved, and whether the digest is its own
    std::string words;  // its fixup words
    std::vector<std::string> attrs;
    bool operator==(const Object& o) const {
      return head == o.head && block == o.block && words == o.words && attrs == o.attrs;
    }
  };
  std::vector<Object> objects;
  std::vector<std::string> links;   // "type'name'" of each link
  std::set<size_t> referenceBytes;  // bytes of words that hold a string index or an object code
  std::set<size_t> writerBytes;     // bytes the writer sets whatever was read (the zero fields)
  std::set<size_t> nameBytes;       // bytes of the entries' type names, the attributes' names and indices, and the texts
  struct Block {
    std::string type, name;
    uint32_t entry = 0;   // offset of the object's entry
    uint32_t offset = 0;  // of the block in the file
    uint32_t size = 0;
  };
  std::vector<Block> blocks;  // objects with a block, in entry order
  struct Attr {
    std::string object, name;
    uint32_t at = 0;  // offset of the record in the file
    uint16_t type = 0;
    uint32_t value = 0;
  };
  std::vector<Attr> attrs;
};
OrbImage ReadOrbImage(const std::vector<uint8_t>& bytes);

// `bytes` with the digest of the block at `block` (in `bytes`' own entry) taken
// anew: a block damaged by someone who also mended its digest.
std::vector<uint8_t> WithDigestTaken(std::vector<uint8_t> bytes, const OrbImage::Block& block);

// Prints an object for a failure message.
std::ostream& operator<<(std::ostream& out, const OrbImage::Object& object);

// Holds `saved` (the file after a save of what the reader made of `copy`) to the
// rule above; `sample` is the sound file the copy was made from. Objects of the
// types of `merging` merge their blocks into what their types know now (the block
// written back need not be the one read): of those read whole (`mergedWhole`, by
// name), the type, name, counts and attributes are held to the rule, not the block.
// An object whose type name, or one of whose attribute names, the damage changed
// keeps every attribute it had; its type may add the standard ones it now lacks.
void ExpectWrittenBackAsRead(const trv::testing::DamagedCopy& copy, const OrbImage& sample,
                             const std::vector<uint8_t>& sampleBytes, const std::vector<uint8_t>& saved,
                             const std::set<std::string>& mergedWhole = {});

}  // namespace orbtest
