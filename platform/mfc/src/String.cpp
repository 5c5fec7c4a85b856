/*
 * CString keeps its text in a std::string member, m_str, and offers integer-indexed editing,
 * searching and formatting over it. An index or count outside the text is clamped into range or
 * ignored; it never throws. Most char* arguments accept null, read either as empty text or as no
 * match. Format and AppendFormat measure the output with one vsnprintf pass and fill it with a
 * second. GetBuffer or GetBufferSetLength hand out the storage for direct writes, and
 * ReleaseBuffer then sets the final length.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mfc/AfxString.h"
#include "win32/StringTable.h"

namespace {

// Default set for TrimLeft() and TrimRight() with no arguments: space, tab, carriage return, line
// feed, vertical tab and form feed.
const char kWhite[] = " \t\r\n\v\f";

// Keeps positions inside std::string's valid range: Clamp(-3, 0, 5) is 0 and Clamp(9, 0, 5) is 5.
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Out-of-range reads give '\0' rather than throwing, so GetAt(-1) on "abc" is '\0'.
char CString::GetAt(int index) const {
  return index >= 0 && index < GetLength() ? m_str[static_cast<size_t>(index)] : '\0';
}

// Out-of-range writes are dropped, and the string never grows here.
void CString::SetAt(int index, char ch) {
  if (index >= 0 && index < GetLength()) m_str[static_cast<size_t>(index)] = ch;
}

CString& CString::operator=(const char* text) {
  m_str = text ? text : "";
  return *this;
}
CString& CString::operator=(char ch) {
  m_str.assign(1, ch);
  return *this;
}
CString& CString::operator+=(const CString& s) {
  m_str += s.m_str;
  return *this;
}
CString& CString::operator+=(const char* text) {
  if (text) m_str += text;
  return *this;
}
CString& CString::operator+=(char ch) {
  m_str += ch;
  return *this;
}

// Reduces strcmp's result to -1, 0 or 1, and a null argument compares as empty text.
int CString::Compare(const char* text) const {
  int r = strcmp(m_str.c_str(), text ? text : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Only bytes below 128 are case-folded; higher bytes compare as raw unsigned values. The loop
// stops at the first difference, or returns 0 once both sides reach the terminator together. For
// "ABc" against "abd", c (99) is below d (100), so the result is -1.
int CString::CompareNoCase(const char* text) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  for (;; ++a, ++b) {
    int ca = *a < 128 ? tolower(*a) : *a;
    int cb = *b < 128 ? tolower(*b) : *b;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

// A start equal to the length is accepted and simply finds nothing; a negative start or one past
// the end returns -1 without searching.
int CString::Find(char ch, int start) const {
  if (start < 0 || start > GetLength()) return -1;
  size_t at = m_str.find(ch, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* text, int start) const {
  if (!text || start < 0 || start > GetLength()) return -1;
  size_t at = m_str.find(text, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Searches from the end and gives -1 when the character is absent.
int CString::ReverseFind(char ch) const {
  size_t at = m_str.rfind(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const char* chars) const {
  if (!chars) return -1;
  size_t at = m_str.find_first_of(chars);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

// The count is clamped: "hello".Left(10) is "hello" and Left(-2) is "".
CString CString::Left(int count) const { return CString(m_str.substr(0, static_cast<size_t>(Clamp(count, 0, GetLength())))); }

// Takes the last n bytes after clamping: "hello".Right(3) starts at 5 - 3 = 2 and gives "llo".
CString CString::Right(int count) const {
  int n = Clamp(count, 0, GetLength());
  return CString(m_str.substr(static_cast<size_t>(GetLength() - n)));
}

// Passes the whole length as the count; the two-argument Mid cuts it down to what remains.
CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// First is clamped to [0, length], then count to what is left: "hello".Mid(3, 10) keeps count 2
// and gives "lo".
CString CString::Mid(int first, int count) const {
  first = Clamp(first, 0, GetLength());
  count = Clamp(count, 0, GetLength() - first);
  return CString(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

// Leading run of characters from the set: "aab1" with "ab" gives "aab". A null set gives "", and a
// string made only of set characters comes back whole.
CString CString::SpanIncluding(const char* chars) const {
  size_t n = chars ? m_str.find_first_not_of(chars) : 0;
  return CString(m_str.substr(0, n == std::string::npos ? m_str.size() : n));
}

// Prefix before the first character from the set; with a null set or no match, the whole string.
CString CString::SpanExcluding(const char* chars) const {
  size_t n = chars ? m_str.find_first_of(chars) : std::string::npos;
  return CString(m_str.substr(0, n == std::string::npos ? m_str.size() : n));
}

CString& CString::TrimLeft() { return TrimLeft(kWhite); }
// Wraps the single character as a NUL-terminated one-character set.
CString& CString::TrimLeft(char ch) {
  const char set[2] = {ch, '\0'};
  return TrimLeft(set);
}
// A null set becomes "", so nothing is trimmed. When every character is in the set, find gives
// npos and the whole string is erased.
CString& CString::TrimLeft(const char* chars) {
  size_t n = m_str.find_first_not_of(chars ? chars : "");
  m_str.erase(0, n == std::string::npos ? m_str.size() : n);
  return *this;
}
CString& CString::TrimRight() { return TrimRight(kWhite); }
CString& CString::TrimRight(char ch) {
  const char set[2] = {ch, '\0'};
  return TrimRight(set);
}
// Erases everything after the last character outside the set: "ab  " gives n = 1 and erase(2)
// leaves "ab". npos means every character is trimmable, so the string empties.
CString& CString::TrimRight(const char* chars) {
  size_t n = m_str.find_last_not_of(chars ? chars : "");
  m_str.erase(n == std::string::npos ? 0 : n + 1);
  return *this;
}

// Like CompareNoCase, changes only bytes below 128.
CString& CString::MakeLower() {
  for (char& c : m_str)
    if (static_cast<unsigned char>(c) < 128) c = static_cast<char>(tolower(c));
  return *this;
}
CString& CString::MakeUpper() {
  for (char& c : m_str)
    if (static_cast<unsigned char>(c) < 128) c = static_cast<char>(toupper(c));
  return *this;
}
CString& CString::MakeReverse() {
  m_str.assign(m_str.rbegin(), m_str.rend());
  return *this;
}

// Returns how many bytes were changed.
int CString::Replace(char from, char to) {
  int n = 0;
  for (char& c : m_str)
    if (c == from) {
      c = to;
      ++n;
    }
  return n;
}

// A null or empty pattern returns 0 at once, because an empty pattern would match forever. Each
// search resumes after the inserted text, so replacing "a" with "aa" in "aa" gives "aaaa" and 2,
// without matching its own output.
int CString::Replace(const char* from, const char* to) {
  if (!from || !*from) return 0;
  std::string with = to ? to : "";
  size_t len = strlen(from);
  int n = 0;
  for (size_t at = m_str.find(from); at != std::string::npos; at = m_str.find(from, at + with.size())) {
    m_str.replace(at, len, with);
    ++n;
  }
  return n;
}

// The removed count is the drop in size across the erase-remove pair.
int CString::Remove(char ch) {
  size_t before = m_str.size();
  m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
  return static_cast<int>(before - m_str.size());
}

// Index is clamped, so a position past the end appends; returns the new length.
int CString::Insert(int index, char ch) {
  m_str.insert(static_cast<size_t>(Clamp(index, 0, GetLength())), 1, ch);
  return GetLength();
}
int CString::Insert(int index, const char* text) {
  if (text) m_str.insert(static_cast<size_t>(Clamp(index, 0, GetLength())), text);
  return GetLength();
}
// Ignored for a bad index or a count of zero or less; a count running past the end is cut by
// erase: "hello".Delete(3, 99) leaves "hel" and returns 3.
int CString::Delete(int index, int count) {
  if (index >= 0 && index < GetLength() && count > 0) m_str.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  return GetLength();
}

// The first vsnprintf, run on a va_copy because a pass consumes the list, only measures n. The
// buffer gets n + 1 bytes for the terminator, and m_str takes exactly n. A null format or a
// negative measure leaves the string empty.
void CString::FormatV(const char* format, va_list args) {
  if (!format) {
    m_str.clear();
    return;
  }
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    m_str.clear();
    return;
  }
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  vsnprintf(buffer.data(), buffer.size(), format, args);
  m_str.assign(buffer.data(), static_cast<size_t>(n));
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

// Formats into a separate CString so the existing text is appended to, not replaced.
void CString::AppendFormat(const char* format, ...) {
  CString more;
  va_list args;
  va_start(args, format);
  more.FormatV(format, args);
  va_end(args);
  m_str += more.m_str;
}

// On a miss the text becomes empty and FALSE is returned.
BOOL CString::LoadString(UINT id) {
  const std::string* text = win32::FindStringResource(nullptr, id);
  m_str = text ? *text : "";
  return text != nullptr;
}

// Grows only, never shrinks; the pointer stays valid until the string next changes, and
// ReleaseBuffer should follow the writes.
char* CString::GetBuffer(int minLength) {
  if (minLength > GetLength()) m_str.resize(static_cast<size_t>(minLength));
  return m_str.data();
}

// Sets the exact length; a negative length becomes 0.
char* CString::GetBufferSetLength(int length) {
  m_str.resize(static_cast<size_t>(length > 0 ? length : 0));
  return m_str.data();
}

// A negative length keeps text up to the first NUL written; otherwise the given length is used,
// padding with NULs if it is longer.
void CString::ReleaseBuffer(int length) {
  if (length < 0) {
    m_str.resize(strlen(m_str.c_str()));
  } else {
    m_str.resize(static_cast<size_t>(length));
  }
}

// The free operators treat a null char* as empty text.
CString operator+(const CString& a, const CString& b) { return CString(a.Std() + b.Std()); }
CString operator+(const CString& a, const char* b) { return CString(a.Std() + (b ? b : "")); }
CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.Std()); }
CString operator+(const CString& a, char b) { return CString(a.Std() + b); }
CString operator+(char a, const CString& b) { return CString(a + b.Std()); }
bool operator==(const CString& a, const CString& b) { return a.Std() == b.Std(); }
bool operator==(const CString& a, const char* b) { return a.Std() == (b ? b : ""); }
bool operator==(const char* a, const CString& b) { return b == a; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(b == a); }
// Byte-wise, case-sensitive ordering from std::string.
bool operator<(const CString& a, const CString& b) { return a.Std() < b.Std(); }
bool operator>(const CString& a, const CString& b) { return b < a; }
