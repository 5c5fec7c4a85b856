// The scripted keyboard and mouse.
#include "dinput7/ScriptedInput.h"

#include "Device.h"
#include "win32/WinUser.h"

#include <cstring>

namespace dinput7 {

// The system cursor is moved by the same delta as the relative motion that is fed, so the window
// cursor and the device motion stay together. From (150,150), two moves of (10,5) put the cursor
// at (170,160).
void ScriptedInput::MouseMove(int32_t dx, int32_t dy) {
  POINT p{};
  GetCursorPos(&p);
  SetCursorPos(p.x + dx, p.y + dy);
  DeviceInput in;
  in.kind = DeviceInput::Kind::Motion;
  in.dx = dx;
  in.dy = dy;
  FeedInput(in);
}

void ScriptedInput::MouseButton(int button, bool down) {
  // Only buttons 0 to 3 are fed, matching the four button slots; any other number is dropped
  // without a result.
  if (button < 0 || button > 3) return;
  DeviceInput in;
  in.kind = DeviceInput::Kind::Button;
  in.code = static_cast<uint8_t>(button);
  in.down = down;
  FeedInput(in);
}

void ScriptedInput::Wheel(int32_t notches) {
  DeviceInput in;
  in.kind = DeviceInput::Kind::Motion;
  // One notch is 120 units, so Wheel(-2) adds -240 to the mouse's lZ.
  in.dz = notches * 120;
  FeedInput(in);
}

void ScriptedInput::Key(uint8_t dik, bool down) {
  DeviceInput in;
  in.kind = DeviceInput::Kind::Key;
  in.code = dik;
  in.down = down;
  FeedInput(in);
}

// Feeds two changes, down then up, so a buffered device gets two items while its state ends with
// the key up.
void ScriptedInput::Tap(uint8_t dik) {
  Key(dik, true);
  Key(dik, false);
}

// Negative counts are clamped to zero.
void ScriptedInput::FailNextAcquires(int count) { System().failAcquires = count > 0 ? count : 0; }

// Clears the held keys and buttons and the pending failures; the sequence counter and the device
// list are left as they are.
void ScriptedInput::Reset() {
  SystemInput& sys = System();
  std::memset(sys.keys, 0, sizeof sys.keys);
  std::memset(sys.buttons, 0, sizeof sys.buttons);
  sys.failAcquires = 0;
}

namespace user {
// Each wrapper returns an action that ignores the window it is played on. It runs when the
// scripted user performs it, or when a modal loop plays it from the queue.
win32::UserAction MouseMove(int32_t dx, int32_t dy) {
  return win32::user::Do([=](HWND) { ScriptedInput::MouseMove(dx, dy); });
}
win32::UserAction MouseButton(int button, bool down) {
  return win32::user::Do([=](HWND) { ScriptedInput::MouseButton(button, down); });
}
win32::UserAction Wheel(int32_t notches) {
  return win32::user::Do([=](HWND) { ScriptedInput::Wheel(notches); });
}
win32::UserAction Key(uint8_t dik, bool down) {
  return win32::user::Do([=](HWND) { ScriptedInput::Key(dik, down); });
}
}  // namespace user

}  // namespace dinput7
