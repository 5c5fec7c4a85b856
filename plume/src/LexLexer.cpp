// The lexer object and its scanner, with and without the compiled table.
#include "LexLexer.h"

#include <cstring>

#include "LibMemory.h"

namespace PLUME {

ILexLexer* LEX_CreateLexer() { return LibNew<CLexLexer>(); }

CLexLexer::CLexLexer() { AllocNode(); }  // node 0: the root

CLexLexer::~CLexLexer() {
  for (int n = 0; n < mNodeCount; ++n) LIB_Free(mNodes[n].set);
  LIB_Free(mTable);
  LIB_Free(mStates);
  LIB_Free(mFastTable);
}

bool CLexLexer::Release() {
  LibDelete(this);
  return true;
}

bool CLexLexer::SetCaseSensitive(bool on) {
  mCaseSensitive = on;
  return true;
}

unsigned char CLexLexer::SetLevel(unsigned char level) {
  unsigned char previous = mLevel;
  mLevel = level;
  return previous;
}

bool CLexLexer::SetIntercept(int tag, LexInterceptFunc intercept) {
  if (tag == 0) return true;
  if (mCompiled) {
    for (int s = 0; s < mStateCount; ++s)
      if ((mStates[s].flags & kNfaAccepting) && mStates[s].tag == tag) mStates[s].intercept = intercept;
    return true;
  }
  for (int n = 0; n < mNodeCount; ++n)
    if ((mNodes[n].flags & kNfaAccepting) && mNodes[n].tag == tag) mNodes[n].intercept = intercept;
  return true;
}

bool CLexLexer::SetInput(const char* text, int line, int column, int tabWidth) {
  mText = text;
  mLine = line;
  mColumn = column;
  mTabWidth = tabWidth == 0 ? 8 : tabWidth;
  return true;
}

const char* CLexLexer::GetPosition(int* line, int* column) {
  if (line) *line = mLine;
  if (column) *column = mColumn;
  return mText;
}

char CLexLexer::GetChar(bool consume) {
  if (!mText || !*mText) return 0;
  char c = *mText;
  if (!consume) return c;
  if (c == '\n') {
    mLine = static_cast<int32_t>(static_cast<uint32_t>(mLine) + 1);
    mColumn = 0;
  } else {
    mColumn = static_cast<int32_t>(static_cast<uint32_t>(mColumn) + 1);
  }
  ++mText;
  return c;
}

const char* CLexLexer::GetErrorText() { return mErrorText; }

void CLexLexer::SetError(const char* text) {
  size_t length = strlen(text);
  if (length >= sizeof(mErrorText)) length = sizeof(mErrorText) - 1;
  memcpy(mErrorText, text, length);
  mErrorText[length] = 0;
}

// Line and column follow every byte the scan moved on: a carriage return is passed
// over without a column, a line feed starts a new line, a tab adds the tab width.
// Counted in unsigned arithmetic so that absurd tab widths wrap instead of overflowing.
void CLexLexer::CountPosition(const char* from, const char* to) {
  uint32_t line = static_cast<uint32_t>(mLine);
  uint32_t column = static_cast<uint32_t>(mColumn);
  const uint32_t tab = static_cast<uint32_t>(mTabWidth);
  for (const char* q = from; q < to; ++q) {
    switch (*q) {
      case '\n':
        ++line;
        column = 0;
        break;
      case '\t':
        column += tab;
        break;
      case '\r':
        break;
      default:
        ++column;
        break;
    }
  }
  mLine = static_cast<int32_t>(line);
  mColumn = static_cast<int32_t>(column);
}

// One table lookup per byte; line and column follow in the same pass.
template <bool kFold>
CLexLexer::SMatch CLexLexer::ScanCompiled(const char* start) {
  const uint32_t* table = mFastTable;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(start);
  const uint8_t* end = p;
  uint32_t row = uint32_t(mStartState) * 256u;
  uint32_t accept = kLexFastNoMove;
  uint32_t line = static_cast<uint32_t>(mLine);
  uint32_t column = static_cast<uint32_t>(mColumn);
  for (;;) {
    uint32_t c = *p;
    uint32_t entry;
    if (c <= '\r') {
      if (c == '\r') {  // passed over: it neither moves nor decides a match
        ++p;
        continue;
      }
      entry = table[row + c];  // column 0 never moves, so the zero byte stops here
      if (entry == kLexFastNoMove) break;
      if (c == '\n') {
        ++line;
        column = 0;
      } else if (c == '\t') {
        column += static_cast<uint32_t>(mTabWidth);
      } else {
        ++column;
      }
    } else {
      if (kFold && c - 'A' < 26u) c += 'a' - 'A';
      entry = table[row + c];
      if (entry == kLexFastNoMove) break;
      ++column;
    }
    ++p;
    row = entry & ~255u;
    if (entry & 1u) {
      accept = row;
      end = p;
    }
  }
  mLine = static_cast<int32_t>(line);
  mColumn = static_cast<int32_t>(column);
  if (accept == kLexFastNoMove) return SMatch{0, nullptr, 0};
  const SLexDfaState& record = mStates[accept / 256u];
  return SMatch{record.tag, record.intercept, static_cast<int32_t>(end - reinterpret_cast<const uint8_t*>(start))};
}

// The automaton simulated directly. Between accepting nodes of equal level the
// lower node index wins (the token registered first), unlike the compiled table.
CLexLexer::SMatch CLexLexer::ScanAutomaton(const char* start) {
  const int words = (mNodeCount + 63) / 64;
  uint64_t* current = mScanSet[0];
  uint64_t* next = mScanSet[1];
  memset(current, 0, sizeof(uint64_t) * words);
  current[0] = 1;
  Closure(current, mScanStack);

  SMatch match = {0, nullptr, 0};
  const char* p = start;
  for (;;) {
    uint32_t c = static_cast<uint8_t>(*p);
    if (!c) break;
    if (c == '\r') {
      ++p;
      continue;
    }
    if (!mCaseSensitive && c - 'A' < 26u) c += 'a' - 'A';
    memset(next, 0, sizeof(uint64_t) * words);
    bool any = false;
    for (int w = 0; w < words; ++w)
      for (uint64_t bits = current[w]; bits; bits &= bits - 1) {
        const CLexNfaNode& node = mNodes[w * 64 + __builtin_ctzll(bits)];
        if (!node.Reads(c)) continue;
        int target = static_cast<int>(node.out1 - mNodes);
        next[target >> 6] |= uint64_t(1) << (target & 63);
        any = true;
      }
    if (!any) break;
    Closure(next, mScanStack);
    uint64_t* swap = current;
    current = next;
    next = swap;
    ++p;

    const CLexNfaNode* best = nullptr;
    for (int w = 0; w < words; ++w)
      for (uint64_t bits = current[w]; bits; bits &= bits - 1) {
        const CLexNfaNode* node = &mNodes[w * 64 + __builtin_ctzll(bits)];
        if ((node->flags & kNfaAccepting) && (!best || node->level > best->level)) best = node;
      }
    if (best) match = SMatch{best->tag, best->intercept, static_cast<int32_t>(p - start)};
  }
  CountPosition(start, p);
  return match;
}

int CLexLexer::NextToken(SLexToken* token, bool consume) {
  if (!mText) return 0;
  const SScanPosition entry = {mText, mLine, mColumn};
  for (;;) {
    const SScanPosition start = {mText, mLine, mColumn};
    const SMatch match = !mCompiled       ? ScanAutomaton(start.text)
                         : mCaseSensitive ? ScanCompiled<false>(start.text)
                                          : ScanCompiled<true>(start.text);
    if (match.length == 0) {
      // The text pointer stays at the unmatched byte; line and column keep what the
      // scan moved on unless this was only a peek.
      if (token) {
        token->tag = 0;
        token->text = nullptr;
        token->length = 0;
      }
      if (!consume) {
        mText = entry.text;
        mLine = entry.line;
        mColumn = entry.column;
      }
      return 0;
    }
    mText = start.text + match.length;
    if (match.intercept) return SlowToken(match, token, consume, entry, start);
    if (match.tag == 0) continue;
    if (token) *token = SLexToken{match.tag, start.text, match.length, start.line, start.column};
    if (!consume) {
      mText = entry.text;
      mLine = entry.line;
      mColumn = entry.column;
    }
    return match.tag;
  }
}

// The rest of NextToken once an intercept is involved: the intercept may read on,
// change the token, skip it (the scan then goes on) or fail it by throwing.
int CLexLexer::SlowToken(SMatch match, SLexToken* token, bool consume, const SScanPosition& entry,
                         SScanPosition start) {
  auto restore = [&]() {
    mText = entry.text;
    mLine = entry.line;
    mColumn = entry.column;
  };
  SLexToken found;
  for (;;) {
    found = SLexToken{match.tag, start.text, match.length, start.line, start.column};
    if (match.intercept) {
      ++mInterceptCalls;
      try {
        match.intercept(this, &found);
      } catch (XLibException&) {
        if (!consume) restore();
        if (token) *token = found;
        throw;
      }
    }
    if (found.tag != 0) break;
    start = SScanPosition{mText, mLine, mColumn};
    match = !mCompiled       ? ScanAutomaton(start.text)
            : mCaseSensitive ? ScanCompiled<false>(start.text)
                             : ScanCompiled<true>(start.text);
    if (match.length == 0) {
      if (token) {
        token->tag = 0;
        token->text = nullptr;
        token->length = 0;
      }
      if (!consume) restore();
      return 0;
    }
    mText = start.text + match.length;
  }
  if (!consume) restore();
  if (token) *token = found;
  return found.tag;
}

}  // namespace PLUME
