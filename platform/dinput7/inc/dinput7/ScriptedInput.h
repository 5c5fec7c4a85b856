// The scripted keyboard and mouse: tests and headless runs play the person's hands
// with it. Each change goes to every acquired device of its kind, exactly as a live
// back end would feed it (dinput7/DeviceInput.h).
//
// Each action also exists as a win32::UserAction (dinput7::user::...), made with
// win32::user::Do, so that it can be queued with win32::ScriptedUser::Queue and
// played by a modal loop in order with clicks and box answers.
#pragma once

#include "dinput7/DInput.h"
#include "win32/TestDriver.h"

#include <cstdint>

namespace dinput7 {

class ScriptedInput {
 public:
  // Relative mouse motion; the window layer's cursor moves by as much (within the
  // screen), so GetCursorPos and ScreenToClient agree with it.
  static void MouseMove(int32_t dx, int32_t dy);
  // Button 0 (left), 1 (right), 2 (middle) or 3 goes down or up.
  static void MouseButton(int button, bool down);
  // The wheel turns by notches (120 wheel units each; forward positive).
  static void Wheel(int32_t notches);
  // A key, by its DIK_ scan code, goes down or up.
  static void Key(uint8_t dik, bool down);
  // A key goes down and up.
  static void Tap(uint8_t dik);
  // Makes the next count calls of Acquire (any device) fail with
  // DIERR_OTHERAPPHASPRIO.
  static void FailNextAcquires(int count);
  // Every key and button up (nothing is delivered), no failures pending.
  static void Reset();
};

// What a device holds, for tests.
struct DeviceSettings {
  const DIDATAFORMAT* format = nullptr;  // null until SetDataFormat
  HWND window = nullptr;                 // cooperative window
  DWORD level = 0;                       // cooperative level flags
  DWORD bufferSize = 0;
  bool acquired = false;
};
DeviceSettings Inspect(IDirectInputDevice7* device);
// Devices (keyboards and mice) that exist now.
size_t LiveDevices();

namespace user {
win32::UserAction MouseMove(int32_t dx, int32_t dy);
win32::UserAction MouseButton(int button, bool down);
win32::UserAction Wheel(int32_t notches);
win32::UserAction Key(uint8_t dik, bool down);
}  // namespace user

}  // namespace dinput7
