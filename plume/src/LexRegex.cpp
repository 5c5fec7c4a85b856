// Regular expressions: reading an expression into a fragment of the lexer's token
// automaton, and the built-in expressions.
#include <cstdio>
#include <cstring>

#include "LexLexer.h"
#include "LibMemory.h"

namespace PLUME {

namespace {

// Groups nest at most this deep, so that a hostile expression cannot exhaust the
// stack of the recursive reader.
constexpr int kMaxGroupDepth = 256;

const char* const kBuiltinRegex[] = {
    R"re([ \t\n]*)re",
    R"re(//.*)re",
    R"re(\/\*)re",
    R"re([a-zA-Z_]([a-zA-Z0-9_])*)re",
    R"re([0-9]+)re",
    R"re(0[xX][0-9a-fA-F]+)re",
    R"re(0[qQ][0-7]+)re",
    R"re(0[bB][0-1]+)re",
    R"re(([0-9]+[Ee][\+\-]?[0-9]+)|([0-9]*\.[0-9]+([Ee][\+\-]?[0-9]+)?)|([0-9]+\.[0-9]*([Ee][\+\-]?[0-9]+)?))re",
    R"re(\"(\\.|[^\\"])*\")re",
    R"re('(\\.|[^\\'])+')re",
};

uint8_t Unescape(char c) {
  if (c == 'n') return 10;
  if (c == 't') return 9;
  return static_cast<uint8_t>(c);
}

// Reads one expression, left to right, building fragments as it goes. A null
// fragment without an error means "nothing readable here".
class CLexRegexReader {
 public:
  CLexRegexReader(CLexLexer& lexer, const char* regex) : mLexer(lexer), mPos(regex) {}

  // Alternation binds loosest: "ab|c" reads the sequence "ab", then "c", and joins them with
  // Alternate. When the first sequence is null, that null is passed up with no error. An empty
  // expression, or one that starts with '|', therefore reaches RegisterToken as "Nothing to
  // register".
  SLexNfaFragment* ReadExpression() {
    SLexNfaFragment* frag = ReadSequence();
    if (!frag) return nullptr;
    while (*mPos == '|') {
      ++mPos;
      SLexNfaFragment* next = ReadSequence();
      if (mError) return nullptr;
      // A '|' with nothing readable after it, as in "a|" or "(a|)", ends up here.
      if (!next) return Fail("'|' without trailing term");
      frag = Alternate(frag, next);
    }
    return frag;
  }

  const char* Position() const { return mPos; }
  const char* Error() const { return mError; }

 private:
  // Only the first error is kept. The null returns that unwind the recursion after it leave the
  // message untouched.
  SLexNfaFragment* Fail(const char* error) {
    if (!mError) mError = error;
    return nullptr;
  }

  // Pieces are chained left to right until ReadPiece returns null without an error. That happens
  // at '|', ')', ']', '^' or the end of the text, and mPos is left on that byte for the caller.
  SLexNfaFragment* ReadSequence() {
    SLexNfaFragment* frag = ReadPiece();
    if (!frag) return nullptr;
    for (;;) {
      SLexNfaFragment* next = ReadPiece();
      if (mError) return nullptr;
      if (!next) return frag;
      frag = Concatenate(frag, next);
    }
  }

  // Only one modifier is taken per atom. In "a**" the second '*' finds no atom, and the piece
  // fails with "Modifier '*' without expression".
  SLexNfaFragment* ReadPiece() {
    SLexNfaFragment* atom = ReadAtom();
    if (mError) return nullptr;
    switch (*mPos) {
      case '*':
        if (!atom) return Fail("Modifier '*' without expression");
        ++mPos;
        return Repeat(atom, true);
      case '+':
        if (!atom) return Fail("Modifier '+' without expression");
        ++mPos;
        return Repeat(atom, false);
      case '?':
        if (!atom) return Fail("Modifier '?' without expression");
        ++mPos;
        return Optional(atom);
      default:
        return atom;
    }
  }

  // Bytes that end a term or cannot start one give null without an error, and mPos does not move.
  // A '^' outside a group therefore stops reading, and RegisterToken reports "Regex parse
  // incomplete".
  SLexNfaFragment* ReadAtom() {
    char c = *mPos;
    switch (c) {
      case '(': {
        ++mPos;
        // The depth counts only the groups open on the current path. It drops again on return, so
        // "(a)(b)" never goes past 1.
        if (++mDepth > kMaxGroupDepth) return Fail("Groups nested too deeply");
        SLexNfaFragment* inner = ReadExpression();
        --mDepth;
        if (mError) return nullptr;
        if (*mPos != ')') return Fail("Expecting ')'");
        ++mPos;
        return inner;  // "()" reads as an empty atom
      }
      case '[':
        ++mPos;
        return ReadGroup();
      case '\\':
        ++mPos;
        if (!*mPos) return Fail("Literal '\\' without character");
        return Character(Unescape(*mPos++));
      case '.': {
        ++mPos;
        SLexCharSet set = {};
        // Bytes 1 through 254 are included except line feed (10), so byte 0 and byte 255 never
        // match the dot.
        for (uint32_t b = 1; b <= 254; ++b)
          if (b != 10) set.Add(b);
        return Set(set);
      }
      case 0:
      case ']':
      case ')':
      case '*':
      case '?':
      case '+':
      case '^':
      case '|':
        return nullptr;
      default:
        ++mPos;
        return Character(static_cast<uint8_t>(c));
    }
  }

  // After the "[".
  SLexNfaFragment* ReadGroup() {
    // Ranges include both ends, so "a-c" adds a, b and c. Escapes work on either end, so "\t-\n"
    // adds 9 and 10. The complement flips all 256 bits after the loop, so "[^a]" also holds bytes
    // 0 and 255, and "[]" is an empty set.
    SLexCharSet set = {};
    bool complement = false;
    if (*mPos == '^') {
      complement = true;
      ++mPos;
    }
    for (;;) {
      char c = *mPos;
      if (!c) return Fail("Expecting ']'");
      if (c == ']') {
        ++mPos;
        break;
      }
      uint32_t first;
      if (c == '\\') {
        ++mPos;
        if (!*mPos) return Fail("Literal '\\' without character");
        first = Unescape(*mPos++);
      } else if (c == '.') {
        // Narrower than the dot outside groups: 255 is left out here as well.
        ++mPos;
        for (uint32_t b = 1; b <= 253; ++b)
          if (b != 10) set.Add(b);
        continue;
      } else if (strchr("[()*?+^|", c)) {
        return Fail("Illegal character in group");
      } else {
        ++mPos;
        first = static_cast<uint8_t>(c);
      }
      if (*mPos != '-') {
        set.Add(first);
        continue;
      }
      ++mPos;
      char e = *mPos;
      uint32_t last;
      if (!e) return Fail("'-' found in group without valid ending character");
      if (e == '\\') {
        ++mPos;
        if (!*mPos) return Fail("Literal '\\' without character");
        last = Unescape(*mPos++);
      } else if (strchr(".[]()*?+^|", e)) {
        return Fail("Non-literal symbol is not a valid group character");
      } else {
        ++mPos;
        last = static_cast<uint8_t>(e);
      }
      // first and last are at most 255 and b is 32-bit, so b <= last can never wrap around.
      for (uint32_t b = first; b <= last; ++b) set.Add(b);  // an inverted range adds nothing
    }
    if (complement)
      for (uint64_t& word : set.bits) word = ~word;
    return Set(set);
  }

  // When case-insensitive, a capital is stored as its small letter, so "A" and "a" read the same
  // byte. Only single characters are folded here; sets are not.
  SLexNfaFragment* Character(uint8_t c) {
    if (!mLexer.CaseSensitive() && c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    CLexNfaNode* node = mLexer.AllocNode();
    CLexNfaNode* tail = mLexer.AllocNode();
    node->character = c;
    node->out1 = tail;
    mLexer.AddToAlphabet(c);
    return mLexer.AllocFragment(node, tail);
  }

  // The set is copied into a block owned by the node. Each member byte joins the lexer's alphabet,
  // just as a single character does.
  SLexNfaFragment* Set(const SLexCharSet& set) {
    CLexNfaNode* node = mLexer.AllocNode();
    node->set = static_cast<SLexCharSet*>(LibAllocOrFatal(sizeof(SLexCharSet)));
    *node->set = set;
    node->flags = kNfaCharSet;
    CLexNfaNode* tail = mLexer.AllocNode();
    node->out1 = tail;
    for (uint32_t b = 0; b < 256; ++b)
      if (set.Has(b)) mLexer.AddToAlphabet(b);
    return mLexer.AllocFragment(node, tail);
  }

  // Turns a tail, which is a fresh node with no edges, into a single empty move to `to`. Once
  // joined, the old tail is an inner node and the fragment's tail is replaced.
  static void Link(CLexNfaNode* from, CLexNfaNode* to) {
    from->flags = kNfaEmptyMove;
    from->out1 = to;
    from->out2 = nullptr;
  }

  SLexNfaFragment* Concatenate(SLexNfaFragment* a, SLexNfaFragment* b) {
    Link(a->tail, b->head);
    return mLexer.AllocFragment(a->head, b->tail);
  }

  // The split's two empty moves enter both branches. Both old tails lead to one fresh tail, so the
  // result still ends in one node without edges.
  SLexNfaFragment* Alternate(SLexNfaFragment* a, SLexNfaFragment* b) {
    CLexNfaNode* split = mLexer.AllocNode();
    split->flags = kNfaEmptyMove;
    split->out1 = a->head;
    split->out2 = b->head;
    CLexNfaNode* tail = mLexer.AllocNode();
    Link(a->tail, tail);
    Link(b->tail, tail);
    return mLexer.AllocFragment(split, tail);
  }

  // A+ and, with `orNone`, A*.
  SLexNfaFragment* Repeat(SLexNfaFragment* a, bool orNone) {
    CLexNfaNode* split = mLexer.AllocNode();
    split->flags = kNfaEmptyMove;
    split->out1 = a->head;
    CLexNfaNode* tail = mLexer.AllocNode();
    if (orNone) split->out2 = tail;
    a->tail->flags = kNfaEmptyMove;
    a->tail->out1 = tail;
    a->tail->out2 = a->head;
    return mLexer.AllocFragment(split, tail);
  }

  // Built like Repeat with orNone, but without the back edge, so a is read at most once.
  SLexNfaFragment* Optional(SLexNfaFragment* a) {
    CLexNfaNode* split = mLexer.AllocNode();
    CLexNfaNode* tail = mLexer.AllocNode();
    split->flags = kNfaEmptyMove;
    split->out1 = a->head;
    split->out2 = tail;
    Link(a->tail, tail);
    return mLexer.AllocFragment(split, tail);
  }

  CLexLexer& mLexer;
  const char* mPos;
  const char* mError = nullptr;
  int mDepth = 0;
};

}  // namespace

// Nodes are slots of the lexer's mNodes array, so deleting one is a fatal error instead of a free.
void CLexNfaNode::operator delete(void*) { LIB_Fatal("CLexNfaNode: illegal operator delete"); }

// Each call hands out the next pool slot with every field reset, so a new node has no flags and no
// edges until it is linked. Going past kLexNodeLimit is fatal rather than an error return.
CLexNfaNode* CLexLexer::AllocNode() {
  if (mNodeCount >= kLexNodeLimit) LIB_Fatal("CLexNfaNodeFactory: AllocNode limit exceeded (%d)", kLexNodeLimit);
  CLexNfaNode* node = &mNodes[mNodeCount++];
  *node = CLexNfaNode{};
  return node;
}

SLexNfaFragment* CLexLexer::AllocFragment(CLexNfaNode* head, CLexNfaNode* tail) {
  if (mFragmentCount >= kLexFragmentLimit)
    LIB_Fatal("CLexNfaExprFactory: AllocExpr limit exceeded (%d)", kLexFragmentLimit);
  SLexNfaFragment* frag = &mFragments[mFragmentCount++];
  frag->head = head;
  frag->tail = tail;
  return frag;
}

bool CLexLexer::RegisterToken(int tag, const char* regex) {
  if (!regex) {
    SetError("Regex Syntax Error: NULL regex");
    return false;
  }
  CLexRegexReader reader(*this, regex);
  SLexNfaFragment* frag = reader.ReadExpression();
  const char* error = reader.Error();
  if (!error && !frag) error = "Nothing to register";
  if (!error && *reader.Position()) error = "Regex parse incomplete";
  if (error) {
    char text[kLexErrorSize];
    snprintf(text, sizeof(text), "Regex Syntax Error: %s", error);
    SetError(text);
    return false;
  }

  // The tail always comes back fresh and without edges, so it can become the accepting node. It
  // takes the tag and the current SetLevel level.
  CLexNfaNode* accept = frag->tail;
  accept->flags = kNfaAccepting;
  accept->tag = tag;
  accept->level = mLevel;
  accept->intercept = nullptr;

  // With tokens A, B and C registered in that order, the root's out1 leads to A. Its out2 leads to
  // C's branch, whose out2 leads to B's branch. Each later token is pushed onto the front of that
  // chain.
  CLexNfaNode* root = &mNodes[0];
  if (mTokenCount == 0) {
    root->flags = kNfaEmptyMove;
    root->out1 = frag->head;
  } else {
    CLexNfaNode* branch = AllocNode();
    branch->flags = kNfaEmptyMove;
    branch->out1 = frag->head;
    branch->out2 = root->out2;
    root->out2 = branch;
  }
  ++mTokenCount;
  return true;
}

// n runs from 1 to the number of entries in kBuiltinRegex and selects entry n-1. Any other n gives
// null.
const char* CLexLexer::GetBuiltinRegex(int n) {
  if (n < 1 || n > static_cast<int>(sizeof(kBuiltinRegex) / sizeof(kBuiltinRegex[0]))) return nullptr;
  return kBuiltinRegex[n - 1];
}

}  // namespace PLUME
