#include "dinput7/LiveInput.h"

#include "dinput7/DInput.h"
#include "dinput7/DeviceInput.h"
#include "win32/Display.h"
#include "win32/WinUser.h"

namespace dinput7 {

namespace {

// The last pointer position seen on the screen; motion is fed as the difference.
struct Pointer {
  bool known = false;
  int x = 0, y = 0;
};

Pointer& Last() {
  static Pointer pointer;
  return pointer;
}

void Feed(const win32::DisplayInput& in) {
  Pointer& last = Last();
  if (in.kind != win32::DisplayInput::Kind::Key) {
    // Motion counts from wherever the pointer was, even over another window, so a
    // drag that enters the window does not jump.
    bool moved = last.known && (in.x != last.x || in.y != last.y);
    int dx = in.x - last.x, dy = in.y - last.y;
    last = {true, in.x, in.y};
    if (in.window != GetActiveWindow()) return;
    if (moved) {
      DeviceInput motion;
      motion.kind = DeviceInput::Kind::Motion;
      motion.dx = dx;
      motion.dy = dy;
      FeedInput(motion);
    }
    if (in.kind != win32::DisplayInput::Kind::Button) return;
    if (in.button == 3 || in.button == 4) {
      if (!in.down) return;
      DeviceInput wheel;
      wheel.kind = DeviceInput::Kind::Motion;
      wheel.dz = in.button == 3 ? 120 : -120;
      FeedInput(wheel);
      return;
    }
    DeviceInput button;
    button.kind = DeviceInput::Kind::Button;
    button.code = static_cast<uint8_t>(in.button);
    button.down = in.down;
    FeedInput(button);
    return;
  }
  if (in.window != GetActiveWindow()) return;
  // The keyboard device's codes are the scan codes, extended keys with 0x80 added:
  // the display reports them so, left and right apart, whatever Num Lock says.
  if (in.scanCode == 0 || in.scanCode > 0xFF) return;
  const uint8_t dik = static_cast<uint8_t>(in.scanCode);
  DeviceInput key;
  key.kind = DeviceInput::Kind::Key;
  key.code = dik;
  key.down = in.down;
  FeedInput(key);
}

}  // namespace

void FeedFromDisplay(bool on) {
  Last() = {};
  if (on)
    win32::SetDisplayInputHook(&Feed);
  else
    win32::SetDisplayInputHook(nullptr);
}

}  // namespace dinput7
