// The COM pieces that the source-control automation interfaces need: class and
// interface identifiers, IUnknown, length-prefixed wide strings (BSTR), a small
// VARIANT, automation dates, error information, and creating an object of a
// registered class by its program identifier.
//
// Wide characters are 16-bit, as on the platform. The only class registered is
// the source-control database of vss/SsAuto.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/WinTypes.h"

typedef LONG HRESULT;
typedef uint16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
typedef int16_t VARIANT_BOOL;
typedef uint16_t VARTYPE;
typedef double DATE;

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Results. Each is defined only when the Win32 layer has not defined it already.
#ifndef S_OK
#define S_OK ((HRESULT)0L)
#endif
#ifndef S_FALSE
#define S_FALSE ((HRESULT)1L)
#endif
#ifndef E_NOTIMPL
#define E_NOTIMPL ((HRESULT)0x80004001L)
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#endif
#ifndef E_POINTER
#define E_POINTER ((HRESULT)0x80004003L)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005L)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057L)
#endif
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif
#ifndef REGDB_E_CLASSNOTREG
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#endif
#ifndef CLASS_E_NOAGGREGATION
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#endif
#ifndef CO_E_CLASSSTRING
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#endif
#ifndef DISP_E_BADVARTYPE
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
#endif
#ifndef DISP_E_BADINDEX
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)
#endif

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef CLSID* LPCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

extern const IID IID_IUnknown;

// The base of every interface: reference counting and asking for another
// interface of the same object.
struct IUnknown {
  // S_OK with *ppv holding a counted reference to the interface `riid`, or
  // E_NOINTERFACE with *ppv null.
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  // The new count.
  virtual ULONG AddRef() = 0;
  // The new count; the object is destroyed at 0.
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// ---- BSTR: wide text with its byte length in front, NUL-terminated -------------

// A new BSTR holding `text` (null: null). Null when out of memory.
BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `length` characters copied from `text` (null: left zero).
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Frees a BSTR; null is allowed.
void SysFreeString(BSTR text);
// The number of characters; 0 for null.
UINT SysStringLen(BSTR text);

// ---- VARIANT (the kinds the automation interfaces take) ------------------------

#define VT_EMPTY ((VARTYPE)0)
#define VT_I4 ((VARTYPE)3)
#define VT_BSTR ((VARTYPE)8)
#define VT_BOOL ((VARTYPE)11)

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    BSTR bstrVal;
    VARIANT_BOOL boolVal;
    double dblVal;
  };
};

// Makes `v` empty.
void VariantInit(VARIANT* v);
// Frees what `v` owns (its BSTR) and makes it empty. E_POINTER for null.
HRESULT VariantClear(VARIANT* v);

// ---- Automation dates ------------------------------------------------------------
//
// A DATE counts days since 30 December 1899, 00:00 local time; the fraction is the
// time of day (for dates before then, its absolute value).

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1-12
  WORD wDayOfWeek;  // 0 Sunday - 6 Saturday
  WORD wDay;        // 1-31
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

struct UDATE {
  SYSTEMTIME st;
  USHORT wDayOfYear;  // 1-366
};

// Splits `date` into its fields, to the nearest second. E_INVALIDARG outside the
// years 100 to 9999.
HRESULT VarUdateFromDate(DATE date, ULONG flags, UDATE* out);
// The DATE of a moment given as seconds since 1970 UTC, in local time.
DATE VarDateFromUnixTime(int64_t seconds);

// ---- Error information -------------------------------------------------------------
//
// What a failed call can tell beyond its result: a description for people, kept
// per thread. A server sets it before it returns; the caller clears it before a
// call and takes it after one (GetErrorInfo hands it over and clears it), so
// that a description is never one left by an earlier call.

extern const IID IID_IErrorInfo;

struct IErrorInfo : IUnknown {
  virtual HRESULT GetGUID(GUID* pGUID) = 0;
  virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

// Makes `info` (a reference is taken; null clears) the thread's error
// information, releasing the one it replaces. S_OK.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands the thread's error information to *info (the caller releases it) and
// clears it; S_FALSE with *info null when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

// ---- Creating objects ------------------------------------------------------------

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)

// The class registered under `progid` (any case). CO_E_CLASSSTRING when none is.
HRESULT CLSIDFromProgID(LPCOLESTR progid, LPCLSID clsid);

// A new object of class `rclsid`, as interface `riid`, in *ppv. REGDB_E_CLASSNOTREG
// for a class that is not registered or a context that does not include an
// in-process or local server, CLASS_E_NOAGGREGATION with an outer object,
// E_NOINTERFACE for an interface the class lacks; *ppv is then null.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
