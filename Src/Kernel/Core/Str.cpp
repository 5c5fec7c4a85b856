// Text helpers: formatting, trimming, escapes, name hashes, digit strings and
// 8-bit/UTF-16 conversion. Path parts and wildcards are in StrPath.cpp.
#include "Core/Str.h"

#include <cstdio>
#include <cstring>

namespace TRV {

namespace {

// STR_Va's buffer: the built-in one until a longer text comes, then one from the
// heap that is kept (never freed: texts formatted late in shutdown still need it).
char sVaInitial[STR_VA_SIZE];
// Points at sVaInitial until STR_VaList needs more than sVaCapacity bytes. It is then replaced by
// a heap block of the exact size, and any earlier heap block is deleted.
char* sVaBuffer = sVaInitial;
size_t sVaCapacity = STR_VA_SIZE;
char sIndentBuffer[STR_INDENT_SIZE];
char sTrimBuffer[STR_TRIM_SIZE];
char sWideToAnsiBuffer[STR_WIDE_SIZE];
uint16_t sAnsiToWideBuffer[STR_WIDE_SIZE];
// A writable one-byte text that STR_TrimWhitespace returns for blank input, so that call never
// touches sTrimBuffer.
char sEmpty[1] = "";

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline uint32_t Rotl(uint32_t v, uint32_t n) {
  n &= 31;
  // A shift by 32 is undefined for a 32-bit value, so a rotation by 0 returns v as it is instead
  // of computing v >> 32.
  return n ? (v << n) | (v >> (32 - n)) : v;
}

// Both hashes share this loop; the case-insensitive one folds a to z first.
template <bool kFold>
uint32_t HashText(const char* text) {
  if (!text) return 0;
  const size_t length = std::strlen(text);
  // Seeding with the length mixes it into every step; each byte then goes through a rotation whose
  // count is the low five bits of the running hash.
  uint32_t h = uint32_t(length) ^ 0x55555555u;
  for (size_t i = 0; i < length; ++i) {
    // Bytes 0x80..0xFF count as -128..-1, widened to 32 bits.
    int32_t signedByte = static_cast<int8_t>(text[i]);
    if (kFold && signedByte >= 'a' && signedByte <= 'z') signedByte -= 'a' - 'A';
    const uint32_t c = uint32_t(signedByte);
    uint32_t t = ((c ^ 0x65u) + 5u) ^ h ^ 0x11u;
    t = Rotl(t, h & 31u);
    h = t + c;
  }
  return h;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads digits until the first character that is not a digit of `base`: STR_Btoi("1012") stops at
// '2' and gives 5 (1, then 2, then 5).
uint32_t DigitsToInt(const char* text, uint32_t base) {
  if (!text) return 0;
  uint32_t value = 0;
  for (; *text; ++text) {
    int digit = HexDigit(*text);
    if (digit < 0 || uint32_t(digit) >= base) break;
    value = value * base + uint32_t(digit);
  }
  return value;
}

}  // namespace

std::string STR_VaString(const char* format, va_list args) {
  std::string text;
  if (!format) return text;
  va_list measure;
  va_copy(measure, args);
  // A first pass with a null buffer and size 0 only measures the text; it uses the copy `measure`
  // because a va_list cannot be walked twice.
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n <= 0) return text;
  text.resize(size_t(n));
  // Writing n + 1 bytes lets vsnprintf put its NUL in the std::string's own terminator slot, so
  // all n characters fit.
  std::vsnprintf(text.data(), size_t(n) + 1, format, args);
  return text;
}

CStrFormatted::CStrFormatted(const char* format, va_list args) {
  mSmall[0] = '\0';
  if (!format) return;
  va_list again;
  va_copy(again, args);
  // `again` is copied before this pass so that a text of 4,096 bytes or more can be formatted
  // again, whole, through STR_VaString.
  const int n = std::vsnprintf(mSmall, sizeof(mSmall), format, args);
  if (n < 0) mSmall[0] = '\0';
  else if (size_t(n) >= sizeof(mSmall)) mLarge = STR_VaString(format, again);
  va_end(again);
}

char* STR_VaList(const char* format, va_list args, char* buffer, uint32_t size) {
  if (!format) return nullptr;
  if (!buffer) {
    // Formatted apart first: the arguments may point into the static buffer.
    const std::string text = STR_VaString(format, args);
    // The buffer only grows: a 5,000-character text needs 5,001 bytes, so a 5,001-byte heap block
    // replaces the 4,096-byte one, and shorter texts later reuse it.
    if (text.size() + 1 > sVaCapacity) {
      char* grown = new char[text.size() + 1];
      if (sVaBuffer != sVaInitial) delete[] sVaBuffer;
      sVaBuffer = grown;
      sVaCapacity = text.size() + 1;
    }
    std::memcpy(sVaBuffer, text.c_str(), text.size() + 1);
    return sVaBuffer;
  }
  if (size == 0) return buffer;
  // Small destinations are filled through a stack copy; destinations above STR_VA_SIZE are written
  // directly, so their arguments must not point into them.
  if (size <= STR_VA_SIZE) {
    // Format into scratch first: the arguments may point into the destination
    // (typically the static buffer of an earlier STR_Va).
    char scratch[STR_VA_SIZE];
    int n = std::vsnprintf(scratch, size, format, args);
    if (n < 0) scratch[0] = '\0';
    std::memcpy(buffer, scratch, std::strlen(scratch) + 1);
  } else if (std::vsnprintf(buffer, size, format, args) < 0) {
    buffer[0] = '\0';
  }
  return buffer;
}

char* STR_Va(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* result = STR_VaList(format, args);
  va_end(args);
  return result;
}

char* STR_VaBuffer(char* buffer, uint32_t size, const char* format, ...) {
  if (!buffer) return nullptr;
  va_list args;
  va_start(args, format);
  char* result = STR_VaList(format, args, buffer, size);
  va_end(args);
  return result;
}

char* STR_Indent(uint32_t count, char* buffer) {
  if (!buffer) buffer = sIndentBuffer;
  // A count of 5000 is capped at 1023, so the NUL still lands inside the 1,024-byte static buffer.
  if (count > STR_INDENT_SIZE - 1) count = STR_INDENT_SIZE - 1;
  std::memset(buffer, ' ', count);
  buffer[count] = '\0';
  return buffer;
}

char* STR_TrimWhitespace(const char* text) {
  if (!text) return nullptr;
  while (IsBlank(*text)) ++text;
  if (!*text) return sEmpty;
  // strnlen stops at 1023, so the read never goes past the terminator and the copy leaves room for
  // the NUL.
  size_t length = strnlen(text, STR_TRIM_SIZE - 1);
  std::memmove(sTrimBuffer, text, length);  // `text` may be this buffer
  while (length > 0 && IsBlank(sTrimBuffer[length - 1])) --length;
  sTrimBuffer[length] = '\0';
  return sTrimBuffer;
}

char STR_Literal(const char* text, uint32_t* length) {
  if (length) *length = 0;
  if (!text) return 0;
  auto consumed = [&](uint32_t n) {
    if (length) *length = n;
  };
  if (text[0] != '\\') {
    consumed(1);
    return text[0];
  }
  switch (text[1]) {
    case '\0':
      return 0;
    case '0':
      consumed(2);
      return '\0';
    case 'n':
      consumed(2);
      return '\n';
    case 'r':
      consumed(2);
      return '\r';
    case 't':
      consumed(2);
      return '\t';
    case 'x': {
      int high = HexDigit(text[2]);
      if (high < 0) return 0;
      int low = HexDigit(text[3]);
      if (low < 0) return 0;
      consumed(4);
      // The two hex digits are packed high nibble first: "\x4a" gives 4 * 16 + 10 = 74.
      return char((high << 4) | low);
    }
    default:
      // Any other escaped character stands for itself, so "\\" gives a backslash and "\q" gives
      // 'q'.
      consumed(2);
      return text[1];
  }
}

uint32_t STR_Hash(const char* text) { return HashText<false>(text); }
uint32_t STR_Hashi(const char* text) { return HashText<true>(text); }

uint32_t STR_Ctoi(const char* text) {
  if (!text) return 0;
  uint32_t value = 0;
  // Bytes are sign-extended before they are added, so a byte from 0x80 up subtracts rather than
  // adds; "AB" gives 65 * 256 + 66 = 16706.
  for (; *text; ++text) value = value * 256u + uint32_t(int32_t(static_cast<int8_t>(*text)));
  return value;
}

uint32_t STR_Btoi(const char* text) { return DigitsToInt(text, 2); }
uint32_t STR_Otoi(const char* text) { return DigitsToInt(text, 8); }
uint32_t STR_Xtoi(const char* text) { return DigitsToInt(text, 16); }

const char* STR_WideToAnsi(const uint16_t* text) {
  if (!text) return nullptr;
  uint32_t i = 0;
  // Stops at the first zero unit or after 1023 units, which leaves room for the NUL written next.
  for (; i < STR_WIDE_SIZE - 1 && text[i]; ++i) sWideToAnsiBuffer[i] = text[i] < 256 ? char(text[i]) : char(127);
  sWideToAnsiBuffer[i] = '\0';
  return sWideToAnsiBuffer;
}

const uint16_t* STR_AnsiToWide(const char* text) {
  if (!text) return nullptr;
  uint32_t i = 0;
  for (; i < STR_WIDE_SIZE - 1 && text[i]; ++i) sAnsiToWideBuffer[i] = static_cast<uint8_t>(text[i]);
  sAnsiToWideBuffer[i] = 0;
  return sAnsiToWideBuffer;
}

}  // namespace TRV
