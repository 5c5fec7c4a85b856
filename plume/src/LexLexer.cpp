// The lexer object and its scanner, with and without the compiled table.
#include "LexLexer.h"

#include <cstring>

#include "LibMemory.h"
#include "textline/LineEnd.h"

namespace PLUME {

ILexLexer* LEX_CreateLexer() { return LibNew<CLexLexer>(); }

CLexLexer::CLexLexer() { AllocNode(); }  // node 0: the root

CLexLexer::~CLexLexer() {
  for (int n = 0; n < mNodeCount; ++n) LIB_Free(mNodes[n].set);
  LIB_Free(mTable);
  LIB_Free(mStates);
  LIB_Free(mScanBlock);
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
      if ((mStates[s].flags & kNfaAccepting) && mStates[s].tag == tag) {
        mStates[s].intercept = intercept;
        mScanTable[(size_t(s) << mScanShift) + kLexScanInfoWords + kLexScanIntercept] =
            reinterpret_cast<uintptr_t>(intercept);
      }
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
  if (c == '\n' || (c == '\r' && textline::ReturnEndsLine(mText))) {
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

// Line and column follow every byte the scan moved on: a carriage return before a
// line feed is passed over without a column, a line feed or a carriage return alone
// starts a new line (the one line rule of every text reader), a tab adds the tab
// width.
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
        if (textline::ReturnEndsLine(q)) {
          ++line;
          column = 0;
        }
        break;
      default:
        ++column;
        break;
    }
  }
  mLine = static_cast<int32_t>(line);
  mColumn = static_cast<int32_t>(column);
}

// One class and one table load per byte; everything else happens only on flagged
// entries. A match is recorded when the scan leaves an accepting state and when it
// stops in one; a carriage return passed over before the line feed it stops at is
// not part of it. A carriage return alone ends its line: it is read as a line feed,
// so that a comment, a number or any token that stops at a line feed stops there
// too, in files whose lines end so as in any other.
template <bool kFold>
CLexLexer::SMatch CLexLexer::ScanCompiled(SScanPosition& start) {
  const uint8_t* classOf = mScanClass[kFold ? 1 : 0];
  const uint8_t* first = reinterpret_cast<const uint8_t*>(start.text);
  const uint8_t* p = first;
  const uint8_t* end = first;
  const uintptr_t* const startRow = mScanStart;
  const uintptr_t* row = startRow;
  const uintptr_t* accept = row;
  bool passedReturn = false;
  uint32_t line = static_cast<uint32_t>(mLine);
  uint32_t column = static_cast<uint32_t>(mColumn);
  auto record = [&]() {
    const uint8_t* e = p;
    // Only the carriage return just before a line feed is passed over.
    if (passedReturn && e > first && e[-1] == '\r' && *e == '\n') --e;
    accept = row;
    end = e;
  };
  for (;;) {
    uintptr_t entry = row[classOf[*p]];
    // A state that stays on this byte: the next load does not wait for this one.
    if (entry == reinterpret_cast<uintptr_t>(row)) {
      ++p;
      ++column;
      continue;
    }
    if (__builtin_expect(entry & kLexScanFlags, 0)) {
      const bool loneReturn = *p == '\r' && textline::ReturnEndsLine(reinterpret_cast<const char*>(p));
      if (loneReturn) entry = row[classOf[static_cast<uint8_t>('\n')]];
      if (entry & kLexScanLeave) record();
      if (entry & kLexScanStop) {
        // A skipped token that ends right here: the next one starts at this byte,
        // exactly as a new scan from here would.
        if ((entry & kLexScanSkipped) && end == p && p != first) {
          first = p;
          accept = startRow;
          row = startRow;
          passedReturn = false;
          start = SScanPosition{reinterpret_cast<const char*>(p), static_cast<int32_t>(line),
                                static_cast<int32_t>(column)};
          continue;
        }
        break;
      }
      if (entry & kLexScanControl) {
        const uint8_t c = *p;
        if (c == '\n' || loneReturn) {
          ++line;
          column = 0;
        } else if (c == '\t') {
          column += static_cast<uint32_t>(mTabWidth);
        } else {
          passedReturn = true;
        }
        row = reinterpret_cast<const uintptr_t*>(entry & ~kLexScanFlags);
        ++p;
        continue;
      }
      entry &= ~kLexScanFlags;
    }
    row = reinterpret_cast<const uintptr_t*>(entry);
    ++p;
    ++column;
  }
  mLine = static_cast<int32_t>(line);
  mColumn = static_cast<int32_t>(column);
  if (end == first) return SMatch{0, nullptr, 0};  // also a zero-length match of the start state
  return SMatch{static_cast<int32_t>(static_cast<uint32_t>(accept[kLexScanTag])),
                reinterpret_cast<LexInterceptFunc>(accept[kLexScanIntercept]), static_cast<int32_t>(end - first)};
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
      if (!textline::ReturnEndsLine(p)) {
        ++p;
        continue;
      }
      c = '\n';  // a carriage return alone ends its line as a line feed does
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

// The common case of a compiled scan, with nothing a caller did not ask for: a token
// that ends where an accepting state stops, after any blanks and other skipped tokens,
// with line feeds and tabs on the way. The column of the byte at q is q - base until
// the next line feed or tab. Anything else (a carriage return, a skipped token the
// scan read past, an intercept, no match) answers false with nothing changed, and the
// full scan takes the token from the same place.
template <bool kFold>
inline bool CLexLexer::FastToken(SLexToken* token, bool consume, int* found) {
  const uint8_t* first = reinterpret_cast<const uint8_t*>(mText);
  const SFastScan scan = {first,
                          first,
                          reinterpret_cast<uintptr_t>(first) - static_cast<uint32_t>(mColumn),
                          mScanStart,
                          static_cast<uint32_t>(mLine),
                          static_cast<uint32_t>(mLine),
                          static_cast<uint32_t>(mColumn)};
  return FastScan<kFold, false>(scan, token, consume, found);
}

// The scan of FastToken. Until the scan leaves an accepting state for one that is not
// (kPast false) a stop ends the token where it is; after that (kPast true) the scan
// also keeps the last accepting state left, the token if the scan stops in a state
// that does not accept.
template <bool kFold, bool kPast>
inline bool CLexLexer::FastScan(SFastScan scan, SLexToken* token, bool consume, int* found) {
  const uint8_t* classOf = mScanClass[kFold ? 1 : 0];
  const uint8_t* first = scan.first;
  const uint8_t* p = scan.p;
  uintptr_t base = scan.base;
  const uintptr_t* row = scan.row;
  uint32_t line = scan.line;
  uint32_t firstLine = scan.firstLine;
  uint32_t firstColumn = scan.firstColumn;
  const uintptr_t* accept = row;  // the last accepting state left, and where
  const uint8_t* end = first;
  for (;;) {
    const uintptr_t entry = row[classOf[*p]];
    // A state that stays on this byte: the next load does not wait for this one.
    if (entry == reinterpret_cast<uintptr_t>(row)) {
      ++p;
      continue;
    }
    if (__builtin_expect(!(entry & kLexScanFlags), 1)) {
      row = reinterpret_cast<const uintptr_t*>(entry);
      ++p;
      continue;
    }
    if (entry & kLexScanStop) {
      // The token of the state the scan stops in, or else the last one it passed.
      const uintptr_t* match = row;
      const uint8_t* matchEnd = p;
      if (!(entry & kLexScanLeave)) {
        if (!kPast) return false;
        match = accept;
        matchEnd = end;
      }
      if (matchEnd <= first) return false;
      if (match[kLexScanIntercept]) return false;
      const int32_t tag = static_cast<int32_t>(static_cast<uint32_t>(match[kLexScanTag]));
      if (tag == 0) {  // skipped: the next token starts at this byte
        if (matchEnd != p) return false;
        first = p;
        firstLine = line;
        firstColumn = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) - base);
        row = mScanStart;
        continue;
      }
      if (token)
        *token = SLexToken{tag, reinterpret_cast<const char*>(first), static_cast<int32_t>(matchEnd - first),
                           static_cast<int32_t>(firstLine), static_cast<int32_t>(firstColumn)};
      // Line and column are those of where the scan stopped, also after a match it
      // read past.
      if (consume) {
        mText = reinterpret_cast<const char*>(matchEnd);
        mLine = static_cast<int32_t>(line);
        mColumn = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) - base));
      }
      *found = tag;
      return true;
    }
    if (entry & kLexScanLeave) {
      if (!kPast) {
        // The rest of the scan keeps the match it leaves; it takes this byte again.
        return FastScan<kFold, true>(SFastScan{first, p, base, row, line, firstLine, firstColumn}, token, consume,
                                     found);
      }
      accept = row;
      end = p;
    }
    if (entry & kLexScanControl) {
      if (*p == '\n') {
        ++line;
        base = reinterpret_cast<uintptr_t>(p) + 1;
      } else if (*p == '\t') {
        base = base + 1 - static_cast<uint32_t>(mTabWidth);
      } else {
        return false;  // a carriage return
      }
    }
    row = reinterpret_cast<const uintptr_t*>(entry & ~kLexScanFlags);
    ++p;
  }
}

int CLexLexer::NextToken(SLexToken* token, bool consume) {
  if (!mText) return 0;
  if (mCompiled) {
    int tag;
    if (mCaseSensitive ? FastToken<false>(token, consume, &tag) : FastToken<true>(token, consume, &tag)) return tag;
  }
  return FullToken(token, consume);
}

int CLexLexer::FullToken(SLexToken* token, bool consume) {
  const SScanPosition entry = {mText, mLine, mColumn};
  for (;;) {
    SScanPosition start = {mText, mLine, mColumn};
    const SMatch match = !mCompiled       ? ScanAutomaton(start.text)
                         : mCaseSensitive ? ScanCompiled<false>(start)
                                          : ScanCompiled<true>(start);
    if (match.length == 0) {
      // The text pointer stays at the unmatched byte (past any token the scan skipped
      // on its way); line and column keep what the scan moved on unless this was
      // only a peek.
      mText = start.text;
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
            : mCaseSensitive ? ScanCompiled<false>(start)
                             : ScanCompiled<true>(start);
    if (match.length == 0) {
      mText = start.text;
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
