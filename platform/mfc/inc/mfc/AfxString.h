// CString: a byte string of the framework. Equality and ordering compare bytes, so
// they are case-sensitive; CompareNoCase folds ASCII letters only.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "win32/WinTypes.h"

typedef const char* LPCTSTR;
typedef char TCHAR;
typedef char* LPTSTR;
typedef uint64_t ULONGLONG;
typedef int64_t LONGLONG;
#define _T(x) x

class CString {
 public:
  CString() = default;
  CString(const char* text) : m_str(text ? text : "") {}  // NOLINT: implicit as in the framework
  CString(const char* text, int length) : m_str(text ? std::string(text, static_cast<size_t>(length)) : "") {}
  CString(char ch, int repeat = 1) : m_str(static_cast<size_t>(repeat > 0 ? repeat : 0), ch) {}
  CString(const std::string& text) : m_str(text) {}  // NOLINT

  int GetLength() const { return static_cast<int>(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  // The byte at index; 0 outside the string.
  char GetAt(int index) const;
  void SetAt(int index, char ch);
  char operator[](int index) const { return GetAt(index); }
  operator LPCTSTR() const { return m_str.c_str(); }  // NOLINT
  LPCTSTR GetString() const { return m_str.c_str(); }
  const std::string& Std() const { return m_str; }

  CString& operator=(const char* text);
  CString& operator=(char ch);
  CString& operator+=(const CString& s);
  CString& operator+=(const char* text);
  CString& operator+=(char ch);

  // Byte-wise: -1, 0 or 1.
  int Compare(const char* text) const;
  int CompareNoCase(const char* text) const;

  // Positions are 0-based; -1 when not found.
  int Find(char ch, int start = 0) const;
  int Find(const char* text, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* chars) const;

  // Parts of the string, clamped to it.
  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString SpanIncluding(const char* chars) const;
  CString SpanExcluding(const char* chars) const;

  // White space is blank, tab, CR, LF, VT and FF.
  CString& TrimLeft();
  CString& TrimLeft(char ch);
  CString& TrimLeft(const char* chars);
  CString& TrimRight();
  CString& TrimRight(char ch);
  CString& TrimRight(const char* chars);
  CString& Trim() { return TrimRight().TrimLeft(); }
  CString& MakeLower();
  CString& MakeUpper();
  CString& MakeReverse();

  // Return how many were replaced or removed.
  int Replace(char from, char to);
  int Replace(const char* from, const char* to);
  int Remove(char ch);
  // Return the new length.
  int Insert(int index, char ch);
  int Insert(int index, const char* text);
  int Delete(int index, int count = 1);

  // printf formatting. Pass CString arguments as (LPCTSTR) or GetString().
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // String id of the program's string table; FALSE (and empty) when missing.
  BOOL LoadString(UINT id);

  // A writable buffer of at least minLength bytes; ReleaseBuffer takes the text up
  // to the first NUL (length -1) or of the given length.
  char* GetBuffer(int minLength = 0);
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int length = -1);

 private:
  std::string m_str;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);
bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator>(const CString& a, const CString& b);
