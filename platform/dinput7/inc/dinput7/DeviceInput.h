// The one way input enters the devices. The scripted input calls it; a back end
// that reads a real keyboard and mouse would call it the same way.
#pragma once

#include <cstdint>

namespace dinput7 {

struct DeviceInput {
  enum class Kind { Key, Button, Motion };
  Kind kind = Kind::Key;
  uint8_t code = 0;   // Key: the DIK_ code; Button: 0-3
  bool down = false;  // Key and Button
  int32_t dx = 0, dy = 0, dz = 0;  // Motion: mouse units and wheel units
};

// Records the change in the system's key and button state and hands it to every
// acquired keyboard (keys) or mouse (buttons, motion) that has not been lost.
void FeedInput(const DeviceInput& input);

}  // namespace dinput7
