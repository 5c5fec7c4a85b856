// Our DirectInput 7: the system keyboard and mouse as devices that a program
// acquires for one window and reads as an immediate state or as a buffer of
// time-stamped changes.
//
// Devices belong to the foreground application: a device made with
// DISCL_FOREGROUND can be acquired only while the application is active
// (win32::IsAppActive) and its cooperative window exists. When the application is
// sent to the background, or the window is destroyed, acquired devices are lost:
// their next read returns DIERR_INPUTLOST and they must be acquired again. Input
// reaches acquired devices only. Objects are reference counted: every object is
// made with one reference and freed by the Release that drops the last; a device
// holds a reference on the DirectInput object that made it.
#pragma once

#include "win32/WinTypes.h"

#include <cstdint>

#ifndef GUID_DEFINED
#define GUID_DEFINED
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
#endif
typedef const GUID& REFGUID;

// ---- results ----

#define DI_OK S_OK
#define DI_NOEFFECT S_FALSE
#define DI_BUFFEROVERFLOW S_FALSE  // the buffer overflowed; the items read are valid
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000CL)
#define DIERR_INPUTLOST ((HRESULT)0x8007001EL)
#define DIERR_OTHERAPPHASPRIO ((HRESULT)0x80070005L)
#define DIERR_ACQUIRED ((HRESULT)0x800700AAL)
#define DIERR_NOTBUFFERED ((HRESULT)0x80040207L)
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154L)
#define DIERR_UNSUPPORTED E_NOTIMPL
#define DIERR_NOAGGREGATION ((HRESULT)0x80040110L)
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047EL)
#define DIERR_BETADIRECTINPUTVERSION ((HRESULT)0x80070481L)

#define DIRECTINPUT_VERSION 0x0700
#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

// ---- devices, formats, levels, properties ----

extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;

// A device's data format. Only the two standard formats below are understood.
struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;  // bytes of the immediate state
  DWORD dwNumObjs;
  const void* rgodf;
};
typedef const DIDATAFORMAT* LPCDIDATAFORMAT;
extern const DIDATAFORMAT c_dfDIKeyboard;  // 256 key bytes
extern const DIDATAFORMAT c_dfDIMouse;     // DIMOUSESTATE

// Cooperative levels: one of exclusive / non-exclusive, one of foreground /
// background.
#define DISCL_EXCLUSIVE 0x00000001u
#define DISCL_NONEXCLUSIVE 0x00000002u
#define DISCL_FOREGROUND 0x00000004u
#define DISCL_BACKGROUND 0x00000008u
#define DISCL_NOWINKEY 0x00000010u

struct DIPROPHEADER {
  DWORD dwSize;        // size of the whole property structure
  DWORD dwHeaderSize;  // sizeof(DIPROPHEADER)
  DWORD dwObj;         // 0 with DIPH_DEVICE
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
#define DIPH_DEVICE 0u
// The buffer size property (DIPROPDWORD): how many changes a device keeps for
// GetDeviceData. 0, the default, means not buffered.
extern const GUID DIPROP_BUFFERSIZE;

// The mouse state: motion along x, y and the wheel since the last read, and the
// buttons (0x80 down).
struct DIMOUSESTATE {
  LONG lX;
  LONG lY;
  LONG lZ;
  BYTE rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16);

// One buffered change.
struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;        // keyboard: the DIK_ code; mouse: a DIMOFS_ offset
  DWORD dwData;       // keys and buttons: 0x80 down, 0 up; axes: the signed motion
  DWORD dwTimeStamp;  // GetTickCount of the change
  DWORD dwSequence;   // rises with every change of every device
};
static_assert(sizeof(DIDEVICEOBJECTDATA) == 16);

#define DIMOFS_X 0u
#define DIMOFS_Y 4u
#define DIMOFS_Z 8u
#define DIMOFS_BUTTON0 12u
#define DIMOFS_BUTTON1 13u
#define DIMOFS_BUTTON2 14u
#define DIMOFS_BUTTON3 15u

// GetDeviceData flag: read the items without removing them.
#define DIGDD_PEEK 0x00000001u

// ---- interfaces ----

class IDirectInputDevice7 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // DI_OK; DIERR_INVALIDPARAM for a null or foreign format; DIERR_ACQUIRED while
  // acquired.
  virtual HRESULT SetDataFormat(LPCDIDATAFORMAT format) = 0;
  // DI_OK; DIERR_INVALIDPARAM for an invalid flag combination or window.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // DIPROP_BUFFERSIZE with a DIPROPDWORD on DIPH_DEVICE: DI_OK. DIERR_INVALIDPARAM
  // for a wrong header, DIERR_UNSUPPORTED for another property, DIERR_ACQUIRED while
  // acquired.
  virtual HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) = 0;
  virtual HRESULT GetProperty(REFGUID property, DIPROPHEADER* header) = 0;
  // DI_OK when acquired (also when it already was); DIERR_OTHERAPPHASPRIO when the
  // application is not active or the cooperative window is gone;
  // DIERR_INVALIDPARAM without a data format. Empties the buffer and the
  // accumulated mouse motion; key and button states are the current ones.
  virtual HRESULT Acquire() = 0;
  // DI_OK; DI_NOEFFECT when not acquired.
  virtual HRESULT Unacquire() = 0;
  // The immediate state: 256 key bytes, or a DIMOUSESTATE whose motion is then
  // reset. size must be the format's. DIERR_NOTACQUIRED, DIERR_INPUTLOST (the
  // device is then no longer acquired), DIERR_INVALIDPARAM.
  virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
  // Up to *inOut buffered items, oldest first; *inOut becomes the number read. With
  // a null items pointer the items are removed unread (INFINITE: all). DI_OK, or
  // DI_BUFFEROVERFLOW once after items were dropped because the buffer was full.
  // DIERR_NOTBUFFERED without a buffer size; DIERR_NOTACQUIRED; DIERR_INPUTLOST;
  // DIERR_INVALIDPARAM for a null count or a wrong item size.
  virtual HRESULT GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOut,
                                DWORD flags) = 0;

 protected:
  virtual ~IDirectInputDevice7() = default;
};
typedef IDirectInputDevice7* LPDIRECTINPUTDEVICE7;

class IDirectInput7 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // A new device (one reference, owned by the caller) for GUID_SysKeyboard or
  // GUID_SysMouse. DIERR_DEVICENOTREG for another GUID; DIERR_INVALIDPARAM for a
  // null out pointer; DIERR_NOAGGREGATION for an outer object.
  virtual HRESULT CreateDevice(REFGUID device, IDirectInputDevice7** out, void* outer) = 0;

 protected:
  virtual ~IDirectInput7() = default;
};
typedef IDirectInput7* LPDIRECTINPUT7;

// A new DirectInput object (one reference, owned by the caller). version 0x0700
// (0x0300 to 0x0700 accepted); outer must be null.
HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, IDirectInput7** out, void* outer);

// ---- keyboard scan codes ----
//
// The PC keyboard's scan codes; extended keys have 0x80 added.
enum : uint8_t {
  DIK_ESCAPE = 0x01, DIK_1 = 0x02, DIK_2 = 0x03, DIK_3 = 0x04, DIK_4 = 0x05, DIK_5 = 0x06,
  DIK_6 = 0x07, DIK_7 = 0x08, DIK_8 = 0x09, DIK_9 = 0x0A, DIK_0 = 0x0B, DIK_MINUS = 0x0C,
  DIK_EQUALS = 0x0D, DIK_BACK = 0x0E, DIK_TAB = 0x0F,
  DIK_Q = 0x10, DIK_W = 0x11, DIK_E = 0x12, DIK_R = 0x13, DIK_T = 0x14, DIK_Y = 0x15,
  DIK_U = 0x16, DIK_I = 0x17, DIK_O = 0x18, DIK_P = 0x19, DIK_LBRACKET = 0x1A,
  DIK_RBRACKET = 0x1B, DIK_RETURN = 0x1C, DIK_LCONTROL = 0x1D,
  DIK_A = 0x1E, DIK_S = 0x1F, DIK_D = 0x20, DIK_F = 0x21, DIK_G = 0x22, DIK_H = 0x23,
  DIK_J = 0x24, DIK_K = 0x25, DIK_L = 0x26, DIK_SEMICOLON = 0x27, DIK_APOSTROPHE = 0x28,
  DIK_GRAVE = 0x29, DIK_LSHIFT = 0x2A, DIK_BACKSLASH = 0x2B,
  DIK_Z = 0x2C, DIK_X = 0x2D, DIK_C = 0x2E, DIK_V = 0x2F, DIK_B = 0x30, DIK_N = 0x31,
  DIK_M = 0x32, DIK_COMMA = 0x33, DIK_PERIOD = 0x34, DIK_SLASH = 0x35, DIK_RSHIFT = 0x36,
  DIK_MULTIPLY = 0x37, DIK_LMENU = 0x38, DIK_SPACE = 0x39, DIK_CAPITAL = 0x3A,
  DIK_F1 = 0x3B, DIK_F2 = 0x3C, DIK_F3 = 0x3D, DIK_F4 = 0x3E, DIK_F5 = 0x3F, DIK_F6 = 0x40,
  DIK_F7 = 0x41, DIK_F8 = 0x42, DIK_F9 = 0x43, DIK_F10 = 0x44, DIK_NUMLOCK = 0x45,
  DIK_SCROLL = 0x46, DIK_NUMPAD7 = 0x47, DIK_NUMPAD8 = 0x48, DIK_NUMPAD9 = 0x49,
  DIK_SUBTRACT = 0x4A, DIK_NUMPAD4 = 0x4B, DIK_NUMPAD5 = 0x4C, DIK_NUMPAD6 = 0x4D,
  DIK_ADD = 0x4E, DIK_NUMPAD1 = 0x4F, DIK_NUMPAD2 = 0x50, DIK_NUMPAD3 = 0x51,
  DIK_NUMPAD0 = 0x52, DIK_DECIMAL = 0x53, DIK_F11 = 0x57, DIK_F12 = 0x58,
  DIK_NUMPADENTER = 0x9C, DIK_RCONTROL = 0x9D, DIK_DIVIDE = 0xB5, DIK_SYSRQ = 0xB7,
  DIK_RMENU = 0xB8, DIK_HOME = 0xC7, DIK_UP = 0xC8, DIK_PRIOR = 0xC9, DIK_LEFT = 0xCB,
  DIK_RIGHT = 0xCD, DIK_END = 0xCF, DIK_DOWN = 0xD0, DIK_NEXT = 0xD1, DIK_INSERT = 0xD2,
  DIK_DELETE = 0xD3, DIK_LWIN = 0xDB, DIK_RWIN = 0xDC, DIK_APPS = 0xDD,
};
