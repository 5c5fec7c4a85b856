/*
 * Gives the automation code the OLE runtime calls it needs. BSTRs are malloc blocks with a 32-bit
 * byte length in front of the characters, so SysFreeString and SysStringLen step back over that
 * prefix. DATE values, counted in days from 30 December 1899, convert to calendar fields and from
 * Unix seconds through a day-count algorithm in both directions. Error information lives in one
 * slot per thread: a GetErrorInfo takes over what the last SetErrorInfo left there.
 * CLSIDFromProgID and CoCreateInstance reach the database object only while VssServerIsRegistered
 * holds.
 */
#include "vss/OleAuto.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "VssServer.h"

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// ---- BSTR ------------------------------------------------------------------------------
//
// The block holds the byte length (32 bits), the characters and a NUL character;
// the BSTR points at the first character.

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Caps the length so that the byte count, the prefix and the terminator stay within the 32-bit
  // length field; a longer request yields null.
  if (length > (0x7FFFFFFFu - 8) / sizeof(OLECHAR)) return nullptr;
  size_t bytes = size_t(length) * sizeof(OLECHAR);
  uint8_t* block = static_cast<uint8_t*>(malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  uint32_t byteLength = uint32_t(bytes);
  memcpy(block, &byteLength, sizeof byteLength);
  BSTR result = reinterpret_cast<BSTR>(block + sizeof(uint32_t));
  // With null text the string is made of zero characters of the given length.
  if (text)
    memcpy(result, text, bytes);
  else
    memset(result, 0, bytes);
  // The terminator is not counted in the stored length, so the string also reads as
  // NUL-terminated.
  result[length] = 0;
  return result;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  UINT length = 0;
  while (text[length]) ++length;
  return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
  // Frees from the block's start, just before the length prefix.
  if (text) free(reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t));
}

UINT SysStringLen(BSTR text) {
  if (!text) return 0;
  uint32_t byteLength;
  memcpy(&byteLength, reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t), sizeof byteLength);
  // Converts the stored byte count to characters; null counts as an empty string.
  return byteLength / sizeof(OLECHAR);
}

// ---- VARIANT ---------------------------------------------------------------------------

void VariantInit(VARIANT* v) {
  if (!v) return;
  memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_POINTER;
  // Only a BSTR is freed here; a VARIANT of any other type is just reset.
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  VariantInit(v);
  return S_OK;
}

// ---- Dates -----------------------------------------------------------------------------

namespace {

// Days between 30 December 1899 and 1 January 1970.
constexpr int64_t kUnixEpochDays = 25569;
// The DATE range: 1 January 100 to 31 December 9999.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958466.0;

// Days since 1 January 1970 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March so that the leap day falls last. Example: 1970-01-01 gives y 1969, era
  // 4, yoe 369, doy 306, doe 135080, and 4·146097 + 135080 − 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

}  // namespace

HRESULT VarUdateFromDate(DATE date, ULONG flags, UDATE* out) {
  (void)flags;
  if (!out) return E_POINTER;
  // Written as a negated test so that NaN is refused as well.
  if (!(date >= kMinDate && date < kMaxDate)) return E_INVALIDARG;
  // The whole part counts days, the fraction (unsigned, also before 1899) the time.
  double whole = std::trunc(date);
  int64_t days = int64_t(whole);
  // The fraction's absolute value is the time: −1.25 gives day −1 (29 December 1899) and 21600
  // seconds, 06:00.
  int64_t seconds = int64_t(std::llround(std::fabs(date - whole) * 86400.0));
  // Rounding can reach a whole day, as 0.9999999 does; that becomes midnight of the next day.
  if (seconds >= 86400) {
    seconds -= 86400;
    days += 1;
  }
  int64_t unixDays = days - kUnixEpochDays;
  int64_t year;
  unsigned month, day;
  CivilFromDays(unixDays, year, month, day);
  memset(out, 0, sizeof *out);
  out->st.wYear = WORD(year);
  out->st.wMonth = WORD(month);
  out->st.wDay = WORD(day);
  // The added 7 keeps the remainder non-negative before 1970. 0 is Sunday, so day 0 gives 4, a
  // Thursday.
  out->st.wDayOfWeek = WORD(((unixDays % 7) + 7 + 4) % 7);  // 1 January 1970 was a Thursday
  out->st.wHour = WORD(seconds / 3600);
  out->st.wMinute = WORD(seconds / 60 % 60);
  out->st.wSecond = WORD(seconds % 60);
  // The day of the year counts from 1 January of the same year, starting at 1.
  out->wDayOfYear = USHORT(unixDays - DaysFromCivil(year, 1, 1) + 1);
  return S_OK;
}

DATE VarDateFromUnixTime(int64_t seconds) {
  time_t t = time_t(seconds);
  struct tm local;
  // When the conversion fails the result is 0.0, midnight of 30 December 1899.
  if (!localtime_r(&t, &local)) return 0.0;
  // Uses the local calendar date, so the DATE is in local time.
  int64_t days = DaysFromCivil(int64_t(local.tm_year) + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)) +
                 kUnixEpochDays;
  double time = (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0;
  // Before 30 December 1899 the fraction still counts forwards from midnight.
  return days >= 0 ? double(days) + time : double(days) - time;
}

// ---- Error information -----------------------------------------------------------------

namespace {

// Released when the thread ends.
struct SThreadErrorInfo {
  IErrorInfo* info = nullptr;
  ~SThreadErrorInfo() {
    if (info) info->Release();
  }
};
thread_local SThreadErrorInfo tErrorInfo;

}  // namespace

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  // Takes the new reference before releasing the old one, so setting the same object again cannot
  // free it.
  if (info) info->AddRef();
  IErrorInfo* old = tErrorInfo.info;
  tErrorInfo.info = info;
  if (old) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = tErrorInfo.info;
  // The caller now owns the reference; the slot is emptied, so a second call gives S_FALSE.
  tErrorInfo.info = nullptr;
  return *info ? S_OK : S_FALSE;
}

// ---- Creating objects ------------------------------------------------------------------

HRESULT CLSIDFromProgID(LPCOLESTR progid, LPCLSID clsid) {
  if (!progid || !clsid) return E_INVALIDARG;
  // The ProgID is compared case-insensitively for ASCII letters only, and a trailing character
  // fails at the check below.
  static const char kName[] = "SourceSafe";
  size_t i = 0;
  for (; kName[i]; ++i) {
    OLECHAR c = progid[i];
    if (c >= 'A' && c <= 'Z') c = OLECHAR(c - 'A' + 'a');
    char k = kName[i];
    if (k >= 'A' && k <= 'Z') k = char(k - 'A' + 'a');
    if (c != OLECHAR(k)) return CO_E_CLASSSTRING;
  }
  if (progid[i] != 0 || !VssServerIsRegistered()) return CO_E_CLASSSTRING;
  *clsid = CLSID_VSSDatabase;
  return S_OK;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The class id must match, and any one of the in-process or local-server contexts is enough.
  if (!IsEqualGUID(rclsid, CLSID_VSSDatabase) || !VssServerIsRegistered() ||
      !(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)))
    return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  return VssCreateDatabaseObject(riid, ppv);
}
