// Where a line of text ends, for every reader of text files: at a line feed, at a
// carriage return and line feed, or at a carriage return alone. Files written
// on any system read the same; a file whose lines end with carriage returns alone
// is as many lines as it shows, never one long line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace textline {

// The UTF-8 byte-order mark an editor may put at the start of a text file. The
// readers of files people write skip one there: it is not part of the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The size of the byte-order mark at the start of Text: 3, or 0 without one.
inline size_t ByteOrderMarkSize(std::string_view Text) { return Text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0; }

namespace detail {

// The first line feed or carriage return in [p, end), or null; eight bytes at a
// time. Most lines are short: a call of the library's search per line costs more
// than this scan.
[[gnu::always_inline]] inline const char* FindLineByte(const char* p, const char* end) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  for (; end - p >= 8; p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    uint64_t lf = w ^ (ones * '\n'), cr = w ^ (ones * '\r');
    uint64_t hit = ((lf - ones) & ~lf & (ones * 0x80)) | ((cr - ones) & ~cr & (ones * 0x80));
    if (hit) return p + (__builtin_ctzll(hit) >> 3);
  }
  for (; p < end; ++p)
    if (*p == '\n' || *p == '\r') return p;
  return nullptr;
}

}  // namespace detail

// The end of the line that starts at p in [p, end): the first line feed or
// carriage return, or end. *next is set to where the following line starts: past
// the line feed, the carriage return, or the pair of a carriage return and a
// line feed.
[[gnu::always_inline]] inline const char* LineEnd(const char* p, const char* end, const char** next) {
  const char* at = detail::FindLineByte(p, end);
  if (!at) {
    *next = end;
    return end;
  }
  *next = at + (*at == '\r' && at + 1 < end && at[1] == '\n' ? 2 : 1);
  return at;
}

// For a reader that holds only the first part of its input, [p, end): whether
// the end LineEnd found there (eol) stands whatever follows. It does not when no
// end was found, nor when it is a carriage return at the last byte held, which a
// line feed may still follow. At the end of the input every end stands.
inline bool LineEndStands(const char* eol, const char* end) {
  return eol != end && !(*eol == '\r' && eol + 1 == end);
}

// For a reader of a text that ends in a zero byte: whether the carriage return at
// p ends its line by itself, rather than as the first half of a carriage return
// and line feed (whose line ends at the line feed). p[1] may be the zero byte.
inline bool ReturnEndsLine(const char* p) { return p[1] != '\n'; }

// Whether position at of the text that starts at begin is the start of a line.
inline bool AtLineStart(const char* begin, const char* at) {
  return at == begin || at[-1] == '\n' || at[-1] == '\r';
}

}  // namespace textline
