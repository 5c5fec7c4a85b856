// Key codes of the input layer, modifier bits and the input event.
#pragma once

#include <cstdint>

namespace TRV {

// Key codes: printable keys are their (unshifted, lower-case) ASCII codes, control
// keys their control codes, the rest the codes below. Valid codes are 1 to 260.
enum EInKey : int32_t {
  IN_KEY_NONE = 0,
  IN_KEY_BACKSPACE = 8,
  IN_KEY_TAB = 9,
  IN_KEY_ENTER = 13,
  IN_KEY_ESCAPE = 27,
  IN_KEY_SPACE = 32,
  IN_KEY_QUOTE = 39,
  IN_KEY_SEMICOLON = 59,
  IN_KEY_TILDE = 96,
  IN_KEY_LEFTSHIFT = 128,
  IN_KEY_RIGHTSHIFT,
  IN_KEY_LEFTCTRL,
  IN_KEY_RIGHTCTRL,
  IN_KEY_LEFTALT,
  IN_KEY_RIGHTALT,
  IN_KEY_LEFTARROW,
  IN_KEY_RIGHTARROW,
  IN_KEY_UPARROW,
  IN_KEY_DOWNARROW,
  IN_KEY_F1,  // 138
  IN_KEY_F2,
  IN_KEY_F3,
  IN_KEY_F4,
  IN_KEY_F5,
  IN_KEY_F6,
  IN_KEY_F7,
  IN_KEY_F8,
  IN_KEY_F9,
  IN_KEY_F10,
  IN_KEY_F11,
  IN_KEY_F12,  // 149
  IN_KEY_INS,
  IN_KEY_DEL,
  IN_KEY_HOME,
  IN_KEY_END,
  IN_KEY_PGUP,
  IN_KEY_PGDN,
  IN_KEY_NUMSLASH,  // 156
  IN_KEY_NUMSTAR,
  IN_KEY_NUMMINUS,
  IN_KEY_NUMPLUS,
  IN_KEY_NUMENTER,
  IN_KEY_NUMPERIOD,
  IN_KEY_NUM0,  // 162
  IN_KEY_NUM1,
  IN_KEY_NUM2,
  IN_KEY_NUM3,
  IN_KEY_NUM4,
  IN_KEY_NUM5,
  IN_KEY_NUM6,
  IN_KEY_NUM7,
  IN_KEY_NUM8,
  IN_KEY_NUM9,
  IN_KEY_NUMLOCK,  // 172
  IN_KEY_CAPSLOCK,
  IN_KEY_SCROLLLOCK,
  IN_KEY_PRINTSCREEN,
  IN_KEY_PAUSE,  // 176
  IN_KEY_MOUSE1 = 256,
  IN_KEY_MOUSE2,
  IN_KEY_MOUSE3,
  IN_KEY_MWHEELUP,
  IN_KEY_MWHEELDOWN,  // 260
};
static_assert(IN_KEY_F12 == 149 && IN_KEY_PGDN == 155 && IN_KEY_NUM9 == 171 && IN_KEY_PAUSE == 176);

// The highest key code; per-key tables hold IN_KEY_COUNT entries.
constexpr int32_t IN_KEY_LAST = IN_KEY_MWHEELDOWN;
constexpr int32_t IN_KEY_COUNT = IN_KEY_LAST + 1;

// Modifier bits.
constexpr uint32_t IN_MOD_SHIFT = 1;
constexpr uint32_t IN_MOD_ALT = 2;
constexpr uint32_t IN_MOD_CTRL = 4;

// Event types.
enum EInEventType : uint32_t {
  IN_EVENT_MOVE = 1,
  IN_EVENT_PRESS = 2,
  IN_EVENT_DRAG = 3,
  IN_EVENT_RELEASE = 4,
};

// One input event (32-bit fields in this order).
struct SInEvent {
  uint32_t type;       // EInEventType
  EInKey key;          // 0 for moves
  uint32_t modifiers;  // IN_MOD_ bits at the time of the event
  int32_t x, y;        // pointer position after clamping
  int32_t rawX, rawY;  // before clamping
  int32_t dx, dy;      // move: since the previous poll; drag, release: since the key's
                       // previous press or drag; 0 for a press
  float heldTime;      // drag, release: seconds since the press; else 0
  uint32_t sequence;   // per tracker, one more for every event sent
  float time;          // the pass clock when the poll started, seconds
  float interval;      // press: seconds since the key's previous press; drag,
                       // release: heldTime; moves: 0
};
static_assert(sizeof(SInEvent) == 52);

}  // namespace TRV
