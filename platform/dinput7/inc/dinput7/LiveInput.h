// The live keyboard and mouse: on a desktop, what the person does in the active
// window of the display becomes the devices' keys, buttons and relative motion,
// through the same plug point as the scripted input (dinput7/DeviceInput.h).
#pragma once

namespace dinput7 {

// Starts (or stops) feeding the devices from the display's input. Only events of
// the active top-level window count, as only the focused window's devices would
// get them on the platform. A key is the device's code of its scan code (the
// right Shift, Ctrl and Alt, the keypad and its Enter each their own); keys the
// window layer does not know are dropped.
void FeedFromDisplay(bool on);

}  // namespace dinput7
