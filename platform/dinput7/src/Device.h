// Internal: the device objects and the system's input state.
#pragma once

#include "dinput7/DInput.h"
#include "dinput7/DeviceInput.h"

#include <deque>
#include <vector>

namespace dinput7 {

class DirectInput;

class Device final : public IDirectInputDevice7 {
 public:
  enum class Kind { Keyboard, Mouse };
  Device(DirectInput* owner, Kind kind);
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT SetDataFormat(LPCDIDATAFORMAT format) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) override;
  HRESULT GetProperty(REFGUID property, DIPROPHEADER* header) override;
  HRESULT Acquire() override;
  HRESULT Unacquire() override;
  HRESULT GetDeviceState(DWORD size, void* data) override;
  HRESULT GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOut, DWORD flags) override;

  // Takes a change of the system's input when acquired and not lost.
  void Take(const DeviceInput& input, DWORD time, DWORD sequence);

  Kind kind;
  const DIDATAFORMAT* format = nullptr;
  HWND window = nullptr;
  DWORD level = 0;
  DWORD bufferSize = 0;
  bool acquired = false;

 private:
  ~Device() override;
  // An acquired device whose application went to the background since it was
  // acquired, or whose window is gone, is lost: it stops being acquired.
  bool Lost();
  // Acquired and not lost.
  bool Live() const;
  HRESULT ReadCheck();
  void Push(DWORD offset, DWORD data, DWORD time, DWORD sequence);

  ULONG refs_ = 1;
  DirectInput* owner_;
  uint32_t generation_ = 0;  // the application's deactivation count at Acquire
  std::deque<DIDEVICEOBJECTDATA> buffer_;
  bool overflow_ = false;
  BYTE keys_[256] = {};
  BYTE buttons_[4] = {};
  LONG motion_[3] = {};
};

class DirectInput final : public IDirectInput7 {
 public:
  DirectInput() = default;
  DirectInput(const DirectInput&) = delete;
  DirectInput& operator=(const DirectInput&) = delete;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateDevice(REFGUID device, IDirectInputDevice7** out, void* outer) override;

 private:
  ~DirectInput() override = default;
  ULONG refs_ = 1;
};

// The system's keys and buttons as they are (0x80 down).
struct SystemInput {
  BYTE keys[256] = {};
  BYTE buttons[4] = {};
  int failAcquires = 0;
  DWORD sequence = 0;
  std::vector<Device*> devices;
};
SystemInput& System();

bool SameGuid(REFGUID a, REFGUID b);

}  // namespace dinput7
