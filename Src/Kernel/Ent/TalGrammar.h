// The agent language TAL: the node kinds of its parse trees and their names.
//
// The grammar itself, the one process-wide parser built from it and the one parse
// entry every user goes through are COrbAgentScript's static members
// (StaticGetParser, StaticParse, StaticBlockCommentIntercept; Ent/OrbAgentScript.h).
//
// Tree shape the compiler relies on: terminals give leaves of kinds 1 to 4 holding
// their token; keywords and punctuation give no node; a production with a kind
// makes a node whose child n-1 is the item numbered ":n" (a missing optional part
// reads as null); lists are left-recursive, so a list of one element is that
// element's tree and a longer one a List node of (list so far, last element).
#pragma once

#include <cstdint>
#include <vector>

#include "Core/DatArray.h"
#include "Orb/OrbRefString.h"

namespace PLUME {
class IPrsNode;
}  // namespace PLUME

namespace TRV {

// Node kinds in value order; the names are those the compiler's messages print.
#define TRV_TAL_NODE_KINDS(X)                                                                                 \
  X(Identifier) X(String) X(Integer) X(Float) X(List) X(Channels) X(Channel) X(Inputs) X(InputExternal)       \
  X(InputLocal) X(InputValue) X(Action) X(Transition) X(TransItem) X(If) X(Or) X(And) X(Equals) X(NotEquals) \
  X(Set) X(Force) X(Random) X(Chance) X(Ifhas) X(Ifhasno) X(Return) X(Call) X(Script) X(Blend) X(Rate)        \
  X(Duration) X(Looping) X(Restart) X(WaitBlendIn) X(WaitBlendOut) X(BlendIn) X(BlendNull) X(Notify) X(Timer) \
  X(SyncChannel) X(ResetChannel) X(StartFrame) X(Keepchance) X(Keepset) X(ParamStr) X(Test) X(OnPress)       \
  X(OnRelease) X(Bind)

enum ETalNode : int32_t {
  TAL_NODE_None = 0,  // no rule makes it
#define TRV_TAL_NODE_ENUM(name) TAL_NODE_##name,
  TRV_TAL_NODE_KINDS(TRV_TAL_NODE_ENUM)
#undef TRV_TAL_NODE_ENUM
  TAL_NODE_COUNT  // 50: kinds 0 to 49
};

// The name of a node kind as messages print it: "(None)" for 0, "Identifier" for 1
// ... "Bind" for 49, "(out of bounds)" for anything else.
const char* TAL_GetNodeName(int32_t kind);

// Lexer tags of the TAL terminals; 0 is a skipped token.
enum ETalTag : int {
  TAL_TAG_SKIP = 0,
  TAL_TAG_BLOCK_COMMENT = 1,  // "/*": the intercept reads to "*/" and skips it
  TAL_TAG_IDENTIFIER = 2,
  TAL_TAG_STRING = 3,
  TAL_TAG_INTEGER = 4,
  TAL_TAG_FLOAT = 5,
};

// Reading trees. Lists are walked with loops: a list of 100,000 statements is a
// List chain 100,000 deep.

// Appends the elements of list tree `node` to `out` in text order: a List node
// contributes its two children's elements, any other node itself; null nodes
// contribute nothing.
void TAL_FlattenList(PLUME::IPrsNode* node, TDatArray<PLUME::IPrsNode*>& out);

// Whether `node` is a leaf of `kind` (a terminal kind, 1 to 4) holding a token.
bool TAL_IsLeaf(PLUME::IPrsNode* node, int32_t kind);

// The shared string of an Identifier leaf's text, or of a String leaf's text without
// its quotes, taken byte for byte. Throws XOrbAgentCompileError "Name too long (%d
// characters)" for 256 characters or more. `node` must be such a leaf.
COrbRefString TAL_LeafName(PLUME::IPrsNode* node);

// Shared strings of leaf texts found by their exact bytes. A text names its inputs,
// values and channels over and over, and interning every occurrence anew costs
// more than parsing it. Entries point into the parsed text: a cache lives no longer
// than the tree it serves.
class CTalNameCache {
 public:
  CTalNameCache() = default;
  CTalNameCache(const CTalNameCache&) = delete;
  CTalNameCache& operator=(const CTalNameCache&) = delete;

  // As TAL_LeafName(node), from the cache when the same bytes were seen before.
  // The reference is valid until the next call.
  const COrbRefString& Name(PLUME::IPrsNode* node);
  // As TAL_LeafFloat(node) for an Integer or Float leaf, likewise.
  float Float(PLUME::IPrsNode* node);

 private:
  // Leaves of different kinds never share bytes (names start with a letter or an
  // underscore, quoted texts with a quote, numbers with a digit or a point), so
  // one table serves names and numbers.
  struct SEntry {
    const char* text;  // the token's bytes inside the parsed text
    int32_t length;
    uint32_t hash;
    COrbRefString name;  // names and quoted texts
    float value;         // numbers
  };
  void Grow();
  // The entry of the node's bytes, made with `make` on a miss.
  template <typename F>
  SEntry& Find(PLUME::IPrsNode* node, F make);

  std::vector<SEntry> mEntries;
  std::vector<uint32_t> mSlots;  // entry index + 1 by hash; 0: empty. Size a power of two.
};

// The decimal value of an Integer leaf (saturating at 0xFFFFFFFF); 0 for any other node.
uint32_t TAL_LeafInteger(PLUME::IPrsNode* node);

// The decimal value of an Integer leaf for a field that holds 0 to `most`; 0 for
// any other node. A larger number throws XOrbAgentCompileError "Number N on line L
// does not fit <field> (at most <most>)".
uint32_t TAL_LeafIntegerWithin(PLUME::IPrsNode* node, uint32_t most, const char* field);

// The decimal floating-point value of an Integer or Float leaf; 0 for any other node.
float TAL_LeafFloat(PLUME::IPrsNode* node);

// Checks `value`, read from Integer or Float leaf `node`, for a single-precision
// field: a number too large for it (read as infinity), or one not zero that reads
// as 0, throws XOrbAgentCompileError "Number N on line L does not fit <field> (...)".
// Returns `value`.
float TAL_CheckFloat(PLUME::IPrsNode* node, float value, const char* field);

}  // namespace TRV
