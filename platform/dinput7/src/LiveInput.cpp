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
  uint8_t dik = DikOfVirtualKey(in.key);
  if (!dik) return;
  DeviceInput key;
  key.kind = DeviceInput::Kind::Key;
  key.code = dik;
  key.down = in.down;
  FeedInput(key);
}

}  // namespace

unsigned char DikOfVirtualKey(unsigned vk) {
  static const uint8_t kLetters[26] = {DIK_A, DIK_B, DIK_C, DIK_D, DIK_E, DIK_F, DIK_G, DIK_H, DIK_I,
                                       DIK_J, DIK_K, DIK_L, DIK_M, DIK_N, DIK_O, DIK_P, DIK_Q, DIK_R,
                                       DIK_S, DIK_T, DIK_U, DIK_V, DIK_W, DIK_X, DIK_Y, DIK_Z};
  static const uint8_t kDigits[10] = {DIK_0, DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8, DIK_9};
  static const uint8_t kFunctions[12] = {DIK_F1, DIK_F2, DIK_F3, DIK_F4, DIK_F5,  DIK_F6,
                                         DIK_F7, DIK_F8, DIK_F9, DIK_F10, DIK_F11, DIK_F12};
  if (vk >= 'A' && vk <= 'Z') return kLetters[vk - 'A'];
  if (vk >= '0' && vk <= '9') return kDigits[vk - '0'];
  if (vk >= VK_F1 && vk <= VK_F12) return kFunctions[vk - VK_F1];
  static const struct {
    unsigned vk;
    uint8_t dik;
  } kKeys[] = {{VK_ESCAPE, DIK_ESCAPE}, {VK_RETURN, DIK_RETURN}, {VK_TAB, DIK_TAB},     {VK_BACK, DIK_BACK},
               {VK_SPACE, DIK_SPACE},   {VK_SHIFT, DIK_LSHIFT},  {VK_CONTROL, DIK_LCONTROL},
               {VK_MENU, DIK_LMENU},    {VK_UP, DIK_UP},         {VK_DOWN, DIK_DOWN},   {VK_LEFT, DIK_LEFT},
               {VK_RIGHT, DIK_RIGHT},   {VK_HOME, DIK_HOME},     {VK_END, DIK_END},     {VK_PRIOR, DIK_PRIOR},
               {VK_NEXT, DIK_NEXT},     {VK_INSERT, DIK_INSERT}, {VK_DELETE, DIK_DELETE},
               {VK_ADD, DIK_ADD},       {VK_SUBTRACT, DIK_SUBTRACT}, {VK_MULTIPLY, DIK_MULTIPLY},
               {VK_DIVIDE, DIK_DIVIDE}, {VK_DECIMAL, DIK_DECIMAL}, {VK_OEM_MINUS, DIK_MINUS},
               {VK_OEM_PLUS, DIK_EQUALS}, {VK_OEM_COMMA, DIK_COMMA}, {VK_OEM_PERIOD, DIK_PERIOD},
               {VK_OEM_1, DIK_SEMICOLON}, {VK_OEM_2, DIK_SLASH}, {VK_OEM_3, DIK_GRAVE},
               {VK_OEM_4, DIK_LBRACKET}, {VK_OEM_5, DIK_BACKSLASH}, {VK_OEM_6, DIK_RBRACKET},
               {VK_OEM_7, DIK_APOSTROPHE}};
  for (const auto& k : kKeys)
    if (k.vk == vk) return k.dik;
  return 0;
}

void FeedFromDisplay(bool on) {
  Last() = {};
  if (on)
    win32::SetDisplayInputHook(&Feed);
  else
    win32::SetDisplayInputHook(nullptr);
}

}  // namespace dinput7
