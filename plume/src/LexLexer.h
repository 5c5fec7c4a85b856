// The lexer behind ILexLexer: the token automaton (NFA node and fragment pools),
// the compiled state table and the scanner.
#pragma once

#include <cstdint>

#include "PlumeLexer.h"

namespace PLUME {

constexpr int kLexNodeLimit = 2048;      // NFA nodes per lexer
constexpr int kLexFragmentLimit = 2048;  // expression fragments per lexer
constexpr int kLexStateLimit = 1024;     // room for DFA states while compiling
constexpr int kLexErrorSize = 1024;      // error text, terminator included
constexpr uint16_t kLexNoMove = 0xFFFF;
// Scan table entries: the address of the next state's row with flags in the low
// bits. An entry without flags is the whole work of a byte.
constexpr uintptr_t kLexScanStop = 1;     // no move: the scan ends before this byte (with
                                          // kLexScanLeave when the state accepts)
constexpr uintptr_t kLexScanControl = 2;  // line feed, tab or carriage return (passed over before a line
                                          // feed, read as one alone): the position needs care
constexpr uintptr_t kLexScanLeave = 4;    // from an accepting state to one that does not accept
constexpr uintptr_t kLexScanFlags = 7;
constexpr uintptr_t kLexScanSkipped = 8;  // on stop entries: the state's token is skipped (tag 0)
// A row is preceded by its state's tag and intercept.
constexpr int kLexScanTag = -2;
constexpr int kLexScanIntercept = -1;
constexpr uint32_t kLexScanInfoWords = 2;

// 256-bit set of byte values.
struct SLexCharSet {
  uint64_t bits[4];

  bool Has(uint32_t c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
  void Add(uint32_t c) { bits[c >> 6] |= uint64_t(1) << (c & 63); }
};

enum : int32_t {
  kNfaEmptyMove = 1,  // passes on along both out-edges without reading
  kNfaAccepting = 2,  // ends a token
  kNfaCharSet = 4,    // reads one byte of its set
};

// A node of the token automaton. Nodes live in the lexer's pool and go with it.
class CLexNfaNode {
 public:
  int32_t flags;
  int32_t tag;        // accepting nodes: the token's tag
  uint8_t character;  // plain reading nodes: the byte read; 0 otherwise
  uint8_t level;      // accepting nodes: the token's priority level
  CLexNfaNode* out1;
  CLexNfaNode* out2;
  LexInterceptFunc intercept;  // accepting nodes
  SLexCharSet* set;            // kNfaCharSet nodes; a library block owned by the node

  bool IsReader() const { return (flags & kNfaCharSet) || (!(flags & kNfaEmptyMove) && out1); }
  bool Reads(uint32_t c) const {
    if (flags & kNfaCharSet) return set->Has(c);
    return !(flags & kNfaEmptyMove) && out1 && character == c;
  }

  // Nodes are never released one by one.
  static void operator delete(void*);
};

struct SLexNfaFragment {
  CLexNfaNode* head;
  CLexNfaNode* tail;  // a fresh node without out-edges
};

// One compiled state; tag, intercept and level mean something on accepting states.
struct SLexDfaState {
  int32_t tag;
  int32_t flags;  // kNfaAccepting or 0
  LexInterceptFunc intercept;
  uint8_t level;
};

class CLexLexer final : public ILexLexer {
 public:
  CLexLexer();
  ~CLexLexer();
  CLexLexer(const CLexLexer&) = delete;
  CLexLexer& operator=(const CLexLexer&) = delete;

  bool Release() override;
  bool SetCaseSensitive(bool on) override;
  bool RegisterToken(int tag, const char* regex) override;
  unsigned char SetLevel(unsigned char level) override;
  bool SetIntercept(int tag, LexInterceptFunc intercept) override;
  bool Compile() override;
  bool SetInput(const char* text, int line, int column, int tabWidth) override;
  const char* GetPosition(int* line, int* column) override;
  char GetChar(bool consume) override;
  int NextToken(SLexToken* token, bool consume) override;
  const char* GetErrorText() override;
  const char* GetBuiltinRegex(int n) override;

  // How many times an intercept was called; lets the parser tell whether reading
  // the same position again could give anything else.
  uint32_t InterceptCalls() const { return mInterceptCalls; }
  int TabWidth() const { return mTabWidth; }
  bool IsCompiled() const { return mCompiled; }
  int StateCount() const { return mStateCount; }

  // Used while reading expressions.
  CLexNfaNode* AllocNode();
  SLexNfaFragment* AllocFragment(CLexNfaNode* head, CLexNfaNode* tail);
  void AddToAlphabet(uint32_t c) { mAlphabet.Add(c); }
  bool CaseSensitive() const { return mCaseSensitive; }

 private:
  struct SMatch {
    int32_t tag;
    LexInterceptFunc intercept;
    int32_t length;  // 0: nothing matched
  };
  struct SScanPosition {
    const char* text;
    int32_t line;
    int32_t column;
  };

  void SetError(const char* text);
  void ComputeDfa();
  void MinimiseDfa(uint16_t* table, SLexDfaState* states, int count);
  template <bool kFold>
  inline SMatch ScanCompiled(SScanPosition& start) __attribute__((always_inline));
  SMatch ScanAutomaton(const char* start);
  int FullToken(SLexToken* token, bool consume) __attribute__((noinline));
  template <bool kFold>
  inline bool FastToken(SLexToken* token, bool consume, int* found) __attribute__((always_inline));
  struct SFastScan {
    const uint8_t* first;
    const uint8_t* p;
    uintptr_t base;  // the column of the byte at q is q - base until the next line feed or tab
    const uintptr_t* row;
    uint32_t line;
    uint32_t firstLine;
    uint32_t firstColumn;
  };
  template <bool kFold, bool kPast>
  inline bool FastScan(SFastScan scan, SLexToken* token, bool consume, int* found) __attribute__((always_inline));
  void CountPosition(const char* from, const char* to);
  void Closure(uint64_t* set, CLexNfaNode** stack);
  int SlowToken(SMatch match, SLexToken* token, bool consume, const SScanPosition& entry, SScanPosition start);

  CLexNfaNode mNodes[kLexNodeLimit];
  int32_t mNodeCount = 0;
  SLexNfaFragment mFragments[kLexFragmentLimit];
  int32_t mFragmentCount = 0;
  int32_t mTokenCount = 0;
  SLexCharSet mAlphabet = {};

  uint8_t mLevel = 0;
  bool mCaseSensitive = true;
  bool mCompiled = false;

  const char* mText = nullptr;
  int32_t mLine = 0;
  int32_t mColumn = 0;
  int32_t mTabWidth = 8;
  uint32_t mInterceptCalls = 0;

  char mErrorText[kLexErrorSize] = {};

  // Compiled tables: mStateCount rows of 256 entries.
  int32_t mColumnCount = 256;
  int32_t mStateCount = 0;
  uint16_t mStartState = 0;
  uint16_t* mTable = nullptr;
  SLexDfaState* mStates = nullptr;
  // The same table for the scanner over byte classes: a block of mScanStride words a
  // state (its row, the tag and intercept before it)
  // (kLexScan* above). mScanClass[0] maps bytes to classes, mScanClass[1] the same
  // with capitals folded to small letters.
  void BuildScanTable();
  uintptr_t* mScanTable = nullptr;
  const uintptr_t* mScanStart = nullptr;  // the start state's row
  uintptr_t* mScanBlock = nullptr;        // the block holding the table
  uint32_t mScanStride = 0;  // 1 << mScanShift
  uint32_t mScanShift = 0;
  uint8_t mScanClass[2][256] = {};

  // Scanning without tables: the current and the next node set, and the closure stack.
  uint64_t mScanSet[2][kLexNodeLimit / 64];
  CLexNfaNode* mScanStack[kLexNodeLimit];
};

}  // namespace PLUME
