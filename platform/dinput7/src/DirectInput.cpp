// The DirectInput object, the device GUIDs, formats and properties.
#include "Device.h"

#include <cstring>

// Our own identifiers: the device name in the last eight bytes.
const GUID GUID_SysKeyboard = {0x44490001, 0x0007, 0x0001, {'k', 'e', 'y', 'b', 'o', 'a', 'r', 'd'}};
const GUID GUID_SysMouse = {0x44490002, 0x0007, 0x0001, {'m', 'o', 'u', 's', 'e', 0, 0, 0}};
const GUID DIPROP_BUFFERSIZE = {0x44490101, 0x0007, 0x0001, {'b', 'u', 'f', 's', 'i', 'z', 'e', 0}};

const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, 0x2, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 16, 0x2, sizeof(DIMOUSESTATE), 7, nullptr};

namespace dinput7 {

// Compares all four parts by value, with the eight Data4 bytes taken together by memcmp, so a copy
// of a GUID matches its original.
bool SameGuid(REFGUID a, REFGUID b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

// A function-local static, built on first use and shared by every device and by the scripted
// input: the held keys and buttons, the pending Acquire failures, the sequence counter and the
// device list.
SystemInput& System() {
  static SystemInput s;
  return s;
}

ULONG DirectInput::AddRef() { return ++refs_; }

// The count is read into left before any delete, because the object may be gone when the method
// returns.
ULONG DirectInput::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// *out is cleared before any check can fail, so on every error the caller sees null.
HRESULT DirectInput::CreateDevice(REFGUID device, IDirectInputDevice7** out, void* outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DIERR_NOAGGREGATION;
  if (SameGuid(device, GUID_SysKeyboard))
    *out = new Device(this, Device::Kind::Keyboard);
  else if (SameGuid(device, GUID_SysMouse))
    *out = new Device(this, Device::Kind::Mouse);
  else
    return DIERR_DEVICENOTREG;
  return DI_OK;
}

}  // namespace dinput7

// Aggregation is refused before the version is looked at. Versions from 0x0300 to
// DIRECTINPUT_VERSION are accepted: the tests' 0x0700 passes, and 0x0800 is refused as too new.
HRESULT DirectInputCreateA(HINSTANCE, DWORD version, IDirectInput7** out, void* outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DIERR_NOAGGREGATION;
  if (version < 0x0300) return DIERR_OLDDIRECTINPUTVERSION;
  if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
  *out = new dinput7::DirectInput;
  return DI_OK;
}
