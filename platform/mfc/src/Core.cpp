/*
 * Gives each class a static CRuntimeClass record that links to its base, so IsKindOf walks that
 * chain and CreateObject calls the record's factory pointer when it has one. The exception classes
 * write their message into a caller's buffer. CTime holds a time_t, builds it with mktime and
 * reads its fields back through local time. GetCurrentTime asks a clock installed with SetClock
 * and falls back to the system time when none is set.
 */
#include <cstring>

#include "mfc/AfxCore.h"

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr, nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

void CObject::Serialize(CArchive&) {}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

// A class counts as derived from itself. A null base never matches, because the walk ends at the
// first null m_pBaseClass.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

BOOL CException::GetErrorMessage(LPSTR buffer, UINT size, UINT*) const {
  // The buffer is emptied and FALSE returned: a plain exception has no text of its own.
  if (buffer && size) buffer[0] = '\0';
  return FALSE;
}

BOOL CFileException::GetErrorMessage(LPSTR buffer, UINT size, UINT*) const {
  if (!buffer || !size) return FALSE;
  // A positive OS error is described by strerror; any other value gets a generic phrase. snprintf
  // cuts the result to fit size.
  const char* why = m_lOsError > 0 ? strerror(static_cast<int>(m_lOsError)) : "file error";
  snprintf(buffer, size, "%s: %s", m_strFileName.GetString(), why);
  return TRUE;
}

// ---- Time ---------------------------------------------------------------------

namespace {
std::function<time_t()>& Clock() {
  // The clock is a function-local static, so it exists before its first use; while it is empty the
  // system time is used.
  static std::function<time_t()> clock;
  return clock;
}
}  // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime decide daylight saving. mktime also normalizes fields out of range: month 13 of
  // 2023 becomes January 2024.
  t.tm_isdst = -1;
  m_time = mktime(&t);
}

CTime CTime::GetCurrentTime() { return CTime(Clock() ? Clock()() : time(nullptr)); }

void CTime::SetClock(std::function<time_t()> clock) { Clock() = std::move(clock); }

struct tm CTime::Local() const {
  struct tm t {};
  // localtime_r fills the caller's struct instead of a shared static one.
  localtime_r(&m_time, &t);
  return t;
}

int CTime::GetYear() const { return Local().tm_year + 1900; }
int CTime::GetMonth() const { return Local().tm_mon + 1; }
int CTime::GetDay() const { return Local().tm_mday; }
int CTime::GetHour() const { return Local().tm_hour; }
int CTime::GetMinute() const { return Local().tm_min; }
int CTime::GetSecond() const { return Local().tm_sec; }
// tm_wday counts from Sunday as 0, so this returns 1 for Sunday through 7 for Saturday.
int CTime::GetDayOfWeek() const { return Local().tm_wday + 1; }

CString CTime::Format(LPCTSTR format) const {
  // A null or empty format gives an empty string without calling strftime.
  if (!format || !*format) return CString();
  struct tm t = Local();
  char buffer[512];
  // strftime returns 0 when the text does not fit in 512 bytes, so an oversized result comes back
  // empty.
  size_t n = strftime(buffer, sizeof buffer, format, &t);
  return CString(buffer, static_cast<int>(n));
}
