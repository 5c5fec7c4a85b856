// The framework's object root, run-time classes, exceptions, arrays and time.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include "mfc/AfxString.h"

class CArchive;
class CObject;

// An opaque place in a list, for GetFirst...Position / GetNext... loops; null at
// the end.
struct __POSITION {};
typedef __POSITION* POSITION;

// A class's name, base and factory, found with RUNTIME_CLASS.
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  CObject* (*m_pfnCreateObject)();  // null: not creatable
  CRuntimeClass* m_pBaseClass;

  // A new object of the class (the caller owns it); null when not creatable.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)

#define DECLARE_DYNAMIC(cls)  \
 public:                      \
  static CRuntimeClass class##cls; \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls) \
  DECLARE_DYNAMIC(cls)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(cls) DECLARE_DYNCREATE(cls)

#define IMPLEMENT_RUNTIMECLASS_(cls, base, create)                                   \
  CRuntimeClass cls::class##cls = {#cls, static_cast<int>(sizeof(cls)), create,     \
                                   RUNTIME_CLASS(base)};                             \
  CRuntimeClass* cls::GetRuntimeClass() const { return RUNTIME_CLASS(cls); }

#define IMPLEMENT_DYNAMIC(cls, base) IMPLEMENT_RUNTIMECLASS_(cls, base, nullptr)
#define IMPLEMENT_DYNCREATE(cls, base)                      \
  CObject* cls::CreateObject() { return new cls; }          \
  IMPLEMENT_RUNTIMECLASS_(cls, base, &cls::CreateObject)
#define IMPLEMENT_SERIAL(cls, base, schema) IMPLEMENT_DYNCREATE(cls, base)

class CObject {
 public:
  static CRuntimeClass classCObject;
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  BOOL IsKindOf(const CRuntimeClass* cls) const;
  virtual BOOL IsSerializable() const { return FALSE; }
  // Writes or reads the object's data.
  virtual void Serialize(CArchive& ar);

 protected:
  CObject() = default;
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

// Framework errors are thrown as pointers (throw new CFileException(...)); whoever
// catches one calls Delete().
class CException : public CObject {
 public:
  void Delete() { delete this; }
  // The error as text; FALSE when there is none.
  virtual BOOL GetErrorMessage(LPSTR buffer, UINT size, UINT* helpContext = nullptr) const;
};

class CFileException : public CException {
 public:
  enum { none, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied, invalidFile,
         removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation, lockViolation, diskFull,
         endOfFile };
  CFileException(int cause = none, LONG osError = -1, LPCTSTR fileName = nullptr)
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}
  BOOL GetErrorMessage(LPSTR buffer, UINT size, UINT* helpContext = nullptr) const override;
  int m_cause;
  LONG m_lOsError;  // errno of the failing call
  CString m_strFileName;
  CString m_strReason;  // why, in the failing code's own words ("Disk full", a limit it met); may be empty
};

// Memory ran out: the framework's catches of std::bad_alloc hand one to the
// document's report, which then names memory rather than the file.
class CMemoryException : public CException {};

class CArchiveException : public CException {
 public:
  enum { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
  explicit CArchiveException(int cause = none) : m_cause(cause) {}
  int m_cause;
};

namespace afx {

// The arrays' shared body: 0-based, GetUpperBound is GetSize() - 1. An index
// outside the array is a programming error; GetAt gives an empty value for it and
// SetAt, InsertAt and RemoveAt do nothing, instead of failing.
template <class T>
class Array {
 public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return m_items.empty(); }
  void SetSize(INT_PTR size) { m_items.resize(static_cast<size_t>(size > 0 ? size : 0)); }
  T GetAt(INT_PTR index) const { return Valid(index) ? m_items[static_cast<size_t>(index)] : T(); }
  void SetAt(INT_PTR index, const T& item) {
    if (Valid(index)) m_items[static_cast<size_t>(index)] = item;
  }
  // The element, growing the array to reach it.
  T& ElementAt(INT_PTR index) {
    if (index >= GetSize()) SetSize(index + 1);
    return m_items[static_cast<size_t>(index < 0 ? 0 : index)];
  }
  T operator[](INT_PTR index) const { return GetAt(index); }
  T& operator[](INT_PTR index) { return ElementAt(index); }
  // Returns the new item's index.
  INT_PTR Add(const T& item) {
    m_items.push_back(item);
    return GetUpperBound();
  }
  void InsertAt(INT_PTR index, const T& item, INT_PTR count = 1) {
    if (index < 0 || count <= 0) return;
    if (index > GetSize()) SetSize(index);
    m_items.insert(m_items.begin() + index, static_cast<size_t>(count), item);
  }
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    if (!Valid(index) || count <= 0) return;
    INT_PTR end = index + count > GetSize() ? GetSize() : index + count;
    m_items.erase(m_items.begin() + index, m_items.begin() + end);
  }
  void RemoveAll() { m_items.clear(); }

 private:
  bool Valid(INT_PTR index) const { return index >= 0 && index < GetSize(); }
  std::vector<T> m_items;
};

}  // namespace afx

// An array of object pointers (not owned).
class CObArray : public CObject, public afx::Array<CObject*> {};

class CStringArray : public CObject, public afx::Array<CString> {};

// A moment in local time, to the second.
class CTime {
 public:
  CTime() = default;
  explicit CTime(time_t t) : m_time(t) {}
  CTime(int year, int month, int day, int hour, int minute, int second);
  // The clock, or the fixed clock set with SetClock.
  static CTime GetCurrentTime();
  // Makes GetCurrentTime return clock() (tests); an empty function restores the
  // system clock.
  static void SetClock(std::function<time_t()> clock);
  time_t GetTime() const { return m_time; }
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday
  // strftime formatting in local time.
  CString Format(LPCTSTR format) const;
  bool operator==(const CTime& o) const { return m_time == o.m_time; }

 private:
  struct tm Local() const;
  time_t m_time = 0;
};
