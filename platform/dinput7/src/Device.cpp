// Keyboard and mouse devices and the input that reaches them.
#include "Device.h"

#include "dinput7/ScriptedInput.h"
#include "win32/AppState.h"
#include "win32/SysInfoApi.h"
#include "win32/WinUser.h"

#include <algorithm>
#include <cstring>

namespace dinput7 {

// Each device takes a reference on the DirectInput object that made it and enters the system's
// list, the list FeedInput delivers to; the destructor undoes both.
Device::Device(DirectInput* owner, Kind k) : kind(k), owner_(owner) {
  owner_->AddRef();
  System().devices.push_back(this);
}

Device::~Device() {
  auto& devices = System().devices;
  // The constructor always registered this device, so find cannot return end here.
  devices.erase(std::find(devices.begin(), devices.end(), this));
  owner_->Release();
}

ULONG Device::AddRef() { return ++refs_; }

// Returns the count after the drop; the Release that reaches 0 deletes the device.
ULONG Device::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT Device::SetDataFormat(LPCDIDATAFORMAT f) {
  if (acquired) return DIERR_ACQUIRED;
  const DIDATAFORMAT* own = kind == Kind::Keyboard ? &c_dfDIKeyboard : &c_dfDIMouse;
  // Either this kind's own format or a bytewise-equal copy is accepted, and the stored pointer is
  // always the library's own; a keyboard format given to a mouse is refused.
  if (!f || (f != own && std::memcmp(f, own, sizeof *own) != 0)) return DIERR_INVALIDPARAM;
  format = own;
  return DI_OK;
}

HRESULT Device::SetCooperativeLevel(HWND w, DWORD flags) {
  const DWORD share = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
  const DWORD ground = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
  // Exactly one of each pair must be set: EXCLUSIVE | FOREGROUND passes, EXCLUSIVE | NONEXCLUSIVE
  // | FOREGROUND fails on the first check, and NONEXCLUSIVE alone fails on the second.
  if (share == 0 || share == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE)) return DIERR_INVALIDPARAM;
  if (ground == 0 || ground == (DISCL_FOREGROUND | DISCL_BACKGROUND)) return DIERR_INVALIDPARAM;
  if (!IsWindow(w)) return DIERR_INVALIDPARAM;
  window = w;
  level = flags;
  return DI_OK;
}

namespace {
bool BufferSizeHeader(const DIPROPHEADER* h) {
  return h && h->dwHeaderSize == sizeof(DIPROPHEADER) && h->dwSize == sizeof(DIPROPDWORD) &&
         h->dwHow == DIPH_DEVICE && h->dwObj == 0;
}
}  // namespace

HRESULT Device::SetProperty(REFGUID property, const DIPROPHEADER* header) {
  if (!SameGuid(property, DIPROP_BUFFERSIZE)) return DIERR_UNSUPPORTED;
  if (!BufferSizeHeader(header)) return DIERR_INVALIDPARAM;
  // The checks run in this order, so a wrong property or header is reported even while acquired.
  if (acquired) return DIERR_ACQUIRED;
  bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
  // A new size drops the kept changes and any pending overflow report.
  buffer_.clear();
  overflow_ = false;
  return DI_OK;
}

HRESULT Device::GetProperty(REFGUID property, DIPROPHEADER* header) {
  if (!SameGuid(property, DIPROP_BUFFERSIZE)) return DIERR_UNSUPPORTED;
  if (!BufferSizeHeader(header)) return DIERR_INVALIDPARAM;
  reinterpret_cast<DIPROPDWORD*>(header)->dwData = bufferSize;
  return DI_OK;
}

bool Device::Live() const {
  // A device stays live only while no application deactivation has happened since it was acquired
  // and its window, if it has one, still exists.
  return acquired && generation_ == win32::AppDeactivations() && (!window || IsWindow(window));
}

bool Device::Lost() {
  // Reports the loss once: acquired turns off here, so reads after the first report
  // DIERR_NOTACQUIRED, not DIERR_INPUTLOST.
  if (!acquired || Live()) return false;
  acquired = false;
  return true;
}

HRESULT Device::Acquire() {
  if (!format) return DIERR_INVALIDPARAM;
  // A device that is still live returns DI_OK without emptying its buffer; a lost one goes through
  // the whole acquire again.
  if (acquired && !Lost()) return DI_OK;
  SystemInput& sys = System();
  // Scripted failures are used up before any real check, one per call.
  if (sys.failAcquires > 0) {
    --sys.failAcquires;
    return DIERR_OTHERAPPHASPRIO;
  }
  if (window && !IsWindow(window)) return DIERR_OTHERAPPHASPRIO;
  if ((level & DISCL_FOREGROUND) && !win32::IsAppActive()) return DIERR_OTHERAPPHASPRIO;
  acquired = true;
  // Records the current deactivation count, so any later deactivation makes Live false.
  generation_ = win32::AppDeactivations();
  buffer_.clear();
  overflow_ = false;
  // Copying the system state means a key held down before Acquire reads as down right away.
  std::memcpy(keys_, sys.keys, sizeof keys_);
  std::memcpy(buttons_, sys.buttons, sizeof buttons_);
  std::fill(std::begin(motion_), std::end(motion_), 0);
  return DI_OK;
}

HRESULT Device::Unacquire() {
  if (!acquired) return DI_NOEFFECT;
  acquired = false;
  return DI_OK;
}

HRESULT Device::ReadCheck() {
  if (Lost()) return DIERR_INPUTLOST;
  if (!acquired) return DIERR_NOTACQUIRED;
  return DI_OK;
}

HRESULT Device::GetDeviceState(DWORD size, void* data) {
  if (!data || !format || size != format->dwDataSize) return DIERR_INVALIDPARAM;
  if (HRESULT r = ReadCheck(); r != DI_OK) return r;
  if (kind == Kind::Keyboard) {
    std::memcpy(data, keys_, sizeof keys_);
    return DI_OK;
  }
  // The motion since the last read is handed out and then zeroed, so two reads in a row without
  // input give 0 the second time.
  DIMOUSESTATE state{motion_[0], motion_[1], motion_[2], {}};
  std::memcpy(state.rgbButtons, buttons_, sizeof buttons_);
  std::memcpy(data, &state, sizeof state);
  std::fill(std::begin(motion_), std::end(motion_), 0);
  return DI_OK;
}

HRESULT Device::GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOut, DWORD flags) {
  // A null items pointer is allowed, to remove items unread, and the item size is then not
  // checked.
  if (!inOut || (items && itemSize != sizeof(DIDEVICEOBJECTDATA))) return DIERR_INVALIDPARAM;
  if (bufferSize == 0) return DIERR_NOTBUFFERED;
  if (HRESULT r = ReadCheck(); r != DI_OK) return r;
  // With *inOut of 10 and 3 kept items, 3 are read; INFINITE is the largest DWORD, so it takes
  // them all.
  const size_t n = std::min<size_t>(*inOut, buffer_.size());
  if (items) std::copy_n(buffer_.begin(), n, items);
  *inOut = static_cast<DWORD>(n);
  const HRESULT result = overflow_ ? DI_BUFFEROVERFLOW : DI_OK;
  // A peek leaves both the items and the overflow report, so the next read reports the overflow
  // again.
  if (!(flags & DIGDD_PEEK)) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
    overflow_ = false;
  }
  return result;
}

void Device::Push(DWORD offset, DWORD data, DWORD time, DWORD sequence) {
  if (bufferSize == 0) return;
  // With a buffer size of 2, a third change pushes out the first and sets the overflow report.
  if (buffer_.size() >= bufferSize) {  // full: the oldest goes
    buffer_.pop_front();
    overflow_ = true;
  }
  buffer_.push_back(DIDEVICEOBJECTDATA{offset, data, time, sequence});
}

void Device::Take(const DeviceInput& in, DWORD time, DWORD sequence) {
  // Take only skips a device that is no longer live; it does not clear acquired, so the loss still
  // shows at the next read.
  if (!Live()) return;  // a lost device learns it at its next read
  const BYTE state = in.down ? 0x80 : 0;
  switch (in.kind) {
    case DeviceInput::Kind::Key:
      if (kind != Kind::Keyboard) return;
      keys_[in.code] = state;
      Push(in.code, state, time, sequence);
      return;
    case DeviceInput::Kind::Button:
      if (kind != Kind::Mouse || in.code > 3) return;
      buttons_[in.code] = state;
      Push(DIMOFS_BUTTON0 + in.code, state, time, sequence);
      return;
    case DeviceInput::Kind::Motion: {
      if (kind != Kind::Mouse) return;
      const int32_t d[3] = {in.dx, in.dy, in.dz};
      for (int axis = 0; axis < 3; ++axis) {
        if (d[axis] == 0) continue;
        motion_[axis] += d[axis];
        // The axes are kept at offsets 0, 4 and 8; a negative motion is stored as its
        // two's-complement DWORD, and each nonzero axis gets its own item with the same sequence
        // number.
        Push(DIMOFS_X + 4u * axis, static_cast<DWORD>(d[axis]), time, sequence);
      }
      return;
    }
  }
}

void FeedInput(const DeviceInput& in) {
  SystemInput& sys = System();
  const BYTE state = in.down ? 0x80 : 0;
  // The system state is updated even when no device is acquired, so a later Acquire starts from
  // the keys and buttons really held.
  if (in.kind == DeviceInput::Kind::Key) sys.keys[in.code] = state;
  if (in.kind == DeviceInput::Kind::Button && in.code < 4) sys.buttons[in.code] = state;
  const DWORD time = GetTickCount();
  const DWORD sequence = ++sys.sequence;
  // Every device gets the same time and sequence number for one input; the loop runs over a copy
  // of the list, not the list itself.
  for (Device* d : std::vector<Device*>(sys.devices)) d->Take(in, time, sequence);
}

DeviceSettings Inspect(IDirectInputDevice7* device) {
  // The cast assumes that the device was made by this library.
  auto* d = static_cast<Device*>(device);
  return DeviceSettings{d->format, d->window, d->level, d->bufferSize, d->acquired};
}

size_t LiveDevices() { return System().devices.size(); }

}  // namespace dinput7
