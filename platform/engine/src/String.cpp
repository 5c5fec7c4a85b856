// FString and the C-string helpers.
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "engine/String.h"

namespace {

// Folds only the ASCII bytes A–Z, with no locale lookup. Every other byte, including those above
// 127, stays as it is, so the case-free comparisons below treat such bytes as distinct.
inline unsigned char LowerByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

}  // namespace

int32_t FString::InStr(const TCHAR* Sub, bool Right) const {
  // A null Sub searches for the empty text, which std::string finds at 0 going left to right and
  // at Data.size() going right to left.
  std::string_view s = Sub ? Sub : "";
  size_t p = Right ? Data.rfind(s) : Data.find(s);
  return p == std::string::npos ? -1 : static_cast<int32_t>(p);
}

bool FString::Split(const FString& InS, FString* LeftS, FString* RightS, bool Right) const {
  int32_t p = InStr(InS, Right);
  if (p < 0) return false;
  // Both halves are built before either output is written, so an output pointing at this same
  // string cannot change Data before the second half is read. For "Quest.Greet.Two" split on "."
  // from the left, p is 5, giving "Quest" and "Greet.Two".
  FString l = Left(p), r = Mid(p + InS.Len());
  if (LeftS) *LeftS = l;
  if (RightS) *RightS = r;
  return true;
}

FString FString::Mid(int32_t Start, int32_t Count) const {
  int64_t len = Len();
  // Start is clamped into [0, Len()] and the end into [Start, Len()], and a negative Count gives
  // an empty result. For example, Mid(-3, 2) on "Quest.Greet.Two" gives s 0 and e 2, which is
  // "Qu".
  int64_t s = Start < 0 ? 0 : (Start > len ? len : Start);
  int64_t e = Count < 0 ? s : s + Count;
  if (e > len) e = len;
  return FString(Data.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
}

FString FString::Left(int32_t Count) const { return Mid(0, Count < 0 ? 0 : Count); }

FString FString::Right(int32_t Count) const {
  // Count is clamped into [0, Len()], so the start passed to Mid never goes below zero and
  // Right(99) returns the whole string.
  int32_t n = Count < 0 ? 0 : (Count > Len() ? Len() : Count);
  return Mid(Len() - n, n);
}

FString FString::LeftChop(int32_t Count) const {
  // When Count exceeds the length, n goes negative and is raised to zero, giving an empty string.
  // LeftChop(4) on a 15-character string keeps the first 11.
  int32_t n = Len() - (Count < 0 ? 0 : Count);
  return Left(n < 0 ? 0 : n);
}

FString FString::Caps() const {
  std::string s = Data;
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return FString(std::move(s));
}

FString& FString::Insert(int32_t Pos, const FString& Text) {
  // Pos is clamped into [0, size] because std::string::insert throws out_of_range for a position
  // past the end.
  size_t p = Pos < 0 ? 0 : (static_cast<size_t>(Pos) > Data.size() ? Data.size() : static_cast<size_t>(Pos));
  Data.insert(p, Text.Data);
  return *this;
}

FString FString::PrintfV(const TCHAR* Fmt, va_list Args) {
  // A va_list can be walked only once, so one copy measures and the other writes. The caller's
  // Args stay untouched for the caller to end.
  va_list measure, write;
  va_copy(measure, Args);
  va_copy(write, Args);
  // With a null buffer and size zero, vsnprintf only returns the length the output needs, not
  // counting the terminator.
  int n = std::vsnprintf(nullptr, 0, Fmt, measure);
  va_end(measure);
  std::string s;
  // A negative result (a formatting error) or a zero length leaves the string empty.
  if (n > 0) {
    s.resize(static_cast<size_t>(n));
    // The size passed is one more than the length, so the terminator lands in the slot std::string
    // keeps past its last character and all n characters fit.
    std::vsnprintf(s.data(), s.size() + 1, Fmt, write);
  }
  va_end(write);
  return FString(std::move(s));
}

FString FString::Printf(const TCHAR* Fmt, ...) {
  va_list ap;
  va_start(ap, Fmt);
  FString s = PrintfV(Fmt, ap);
  va_end(ap);
  return s;
}

bool FString::operator==(const FString& O) const {
  // Different lengths are unequal at once. Otherwise the strings are compared byte by byte with
  // only A–Z folded, so "PLAYER" equals "player".
  if (Data.size() != O.Data.size()) return false;
  for (size_t i = 0; i < Data.size(); ++i)
    if (LowerByte(static_cast<unsigned char>(Data[i])) != LowerByte(static_cast<unsigned char>(O.Data[i]))) return false;
  return true;
}

int appStricmp(const TCHAR* A, const TCHAR* B) {
  // Null arguments compare as empty strings.
  const unsigned char* a = reinterpret_cast<const unsigned char*>(A ? A : "");
  const unsigned char* b = reinterpret_cast<const unsigned char*>(B ? B : "");
  for (;; ++a, ++b) {
    int d = LowerByte(*a) - LowerByte(*b);
    // Stops at the first differing folded byte or at A's end; if B ends first, its zero byte
    // differs from A's byte. For example, "abc" against "ABD" gives 'c' - 'd' = -1.
    if (d != 0 || !*a) return d;
  }
}

int appStrcmp(const TCHAR* A, const TCHAR* B) { return std::strcmp(A ? A : "", B ? B : ""); }

int32_t appStrlen(const TCHAR* S) { return S ? static_cast<int32_t>(std::strlen(S)) : 0; }

const TCHAR* appStrrchr(const TCHAR* S, TCHAR C) { return S ? std::strrchr(S, C) : nullptr; }

int32_t appAtoi(const TCHAR* S) {
  if (!S) return 0;
  while (*S == ' ' || *S == '\t' || *S == '\n' || *S == '\r' || *S == '\f' || *S == '\v') ++S;
  bool neg = false;
  // Only one sign is consumed, so "- 5" then meets a space, reads no digits and returns 0.
  if (*S == '+' || *S == '-') neg = *S++ == '-';
  int64_t v = 0;
  for (; *S >= '0' && *S <= '9'; ++S) {
    v = v * 10 + (*S - '0');
    // Capping at 2^31 keeps v from overflowing on any run of digits and still allows INT32_MIN
    // after negation. "2147483648" reaches the cap and is lowered to 2147483647 below.
    if (v > 2147483648LL) v = 2147483648LL;  // enough to clamp either way
  }
  if (neg) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  return static_cast<int32_t>(v);
}

namespace {

// The common short decimal ("0.5", "-12", "150"): at most 15 digits, no exponent.
// Its digits make an integer below 2^53 and its fraction a power of ten up to
// 10^15, both exact in a double, so their one division rounds as the library's
// reading does. False for every other text, which goes to the library.
bool ShortDecimal(const TCHAR* S, double& Out) {
  const char* p = S;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint64_t digits = 0;
  int count = 0, fraction = 0;
  // count tallies digits on both sides of the point and fraction counts those after it. For
  // example, "12.50" gives digits 1250, count 4 and fraction 2, read as 1250 / 100 = 12.5.
  for (; *p >= '0' && *p <= '9'; ++p, ++count) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p, ++count, ++fraction) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
  }
  // No digits, too many, an exponent, or a hexadecimal prefix ("0x" stops after 0).
  if (count == 0 || count > 15 || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X') return false;
  static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // fraction never exceeds count, which is at most 15 once this line is reached, so
  // kTens[fraction] stays in range.
  double v = static_cast<double>(digits) / kTens[fraction];
  // Negating after the division keeps "-0" as negative zero, as strtod gives it.
  Out = negative ? -v : v;
  return true;
}

}  // namespace

double appAtof(const TCHAR* S) {
  if (!S) return 0.0;
  double quick;
  // Texts such as "inf", "1e3", "0x1F" or sixteen or more digits fall through to strtod_l.
  if (ShortDecimal(S, quick)) return quick;
  // This locale is made once, on first use. Reading in the C locale makes '.' the decimal point
  // whatever locale the process has set.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(S, nullptr, c_locale);
}
