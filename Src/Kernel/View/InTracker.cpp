// The input tracker over the DirectInput keyboard and mouse.
#include "View/InTracker.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <new>

#include "Core/Time.h"
#include "View/InBindMap.h"
#include "dinput7/DInput.h"
#include "win32/WinUser.h"

namespace TRV {

namespace {

// Slots of sTrackers; IN_CreateTracker returns null once all 256 are taken.
constexpr uint32_t kMaxTrackers = 256;
// Callback slot numbers given out are these positions plus one, 1 to 32.
constexpr uint32_t kCallbackSlots = 32;
constexpr uint32_t kCallbackNameSize = 256;  // 255 characters and the NUL
// TrackerQueueKey refuses keys past 128; each keyboard read empties the queue.
constexpr uint32_t kInjectedKeys = 128;
// The keyboard's DirectInput buffer size, set in TrackerInit, and the number of items read per
// poll.
constexpr DWORD kKeyboardItems = 128;
// Acquire is tried up to 51 times in a row, with no wait between attempts.
constexpr int kAcquireAttempts = 51;
// Marks the end of the calling-order list in mFirst and in SCallback::next.
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

// Scan codes to key codes, built when the first tracker is made.
EInKey sScanToKey[256];
// Shared by every tracker; only the first tracker made builds it.
bool sScanTableBuilt = false;
// Keys changed by buffered or injected input in the current poll.
bool sChanged[IN_KEY_COUNT];

// Polled in slot order by IN_ProcessAll and emptied by IN_DestroyTracker.
IInTracker* sTrackers[kMaxTrackers];
// Only IN_SetCurrentTracker sets it. IN_DestroyTracker clears it when it points at the tracker
// being destroyed.
IInTracker* sCurrent = nullptr;

// Scan codes not listed stay 0 (IN_KEY_NONE) and ReadKeyboard skips them. The Windows and menu
// keys are set to 0 explicitly.
void BuildScanTable() {
  if (sScanTableBuilt) return;
  std::memset(sScanToKey, 0, sizeof sScanToKey);
  auto set = [](uint8_t scan, int32_t key) { sScanToKey[scan] = EInKey(key); };
  set(DIK_ESCAPE, IN_KEY_ESCAPE);
  const uint8_t digits[] = {DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7, DIK_8, DIK_9, DIK_0};
  for (int i = 0; i < 10; ++i) set(digits[i], "1234567890"[i]);
  set(DIK_MINUS, '-');
  set(DIK_EQUALS, '=');
  set(DIK_BACK, IN_KEY_BACKSPACE);
  set(DIK_TAB, IN_KEY_TAB);
  const uint8_t row1[] = {DIK_Q, DIK_W, DIK_E, DIK_R, DIK_T, DIK_Y, DIK_U, DIK_I, DIK_O, DIK_P};
  for (int i = 0; i < 10; ++i) set(row1[i], "qwertyuiop"[i]);
  const uint8_t row2[] = {DIK_A, DIK_S, DIK_D, DIK_F, DIK_G, DIK_H, DIK_J, DIK_K, DIK_L};
  for (int i = 0; i < 9; ++i) set(row2[i], "asdfghjkl"[i]);
  const uint8_t row3[] = {DIK_Z, DIK_X, DIK_C, DIK_V, DIK_B, DIK_N, DIK_M};
  for (int i = 0; i < 7; ++i) set(row3[i], "zxcvbnm"[i]);
  set(DIK_LBRACKET, '[');
  set(DIK_RBRACKET, ']');
  set(DIK_RETURN, IN_KEY_ENTER);
  set(DIK_SEMICOLON, ';');
  set(DIK_APOSTROPHE, '\'');
  set(DIK_GRAVE, '`');
  set(DIK_BACKSLASH, '\\');
  set(DIK_COMMA, ',');
  set(DIK_PERIOD, '.');
  set(DIK_SLASH, '/');
  set(DIK_SPACE, IN_KEY_SPACE);
  set(DIK_LSHIFT, IN_KEY_LEFTSHIFT);
  set(DIK_RSHIFT, IN_KEY_RIGHTSHIFT);
  set(DIK_LCONTROL, IN_KEY_LEFTCTRL);
  set(DIK_RCONTROL, IN_KEY_RIGHTCTRL);
  set(DIK_LMENU, IN_KEY_LEFTALT);
  set(DIK_RMENU, IN_KEY_RIGHTALT);
  const uint8_t fkeys[] = {DIK_F1, DIK_F2, DIK_F3, DIK_F4, DIK_F5, DIK_F6, DIK_F7, DIK_F8, DIK_F9, DIK_F10, DIK_F11, DIK_F12};
  // F1–F12 take the consecutive codes 138–149.
  for (int i = 0; i < 12; ++i) set(fkeys[i], IN_KEY_F1 + i);
  set(DIK_UP, IN_KEY_UPARROW);
  set(DIK_DOWN, IN_KEY_DOWNARROW);
  set(DIK_LEFT, IN_KEY_LEFTARROW);
  set(DIK_RIGHT, IN_KEY_RIGHTARROW);
  set(DIK_INSERT, IN_KEY_INS);
  set(DIK_DELETE, IN_KEY_DEL);
  set(DIK_HOME, IN_KEY_HOME);
  set(DIK_END, IN_KEY_END);
  set(DIK_PRIOR, IN_KEY_PGUP);
  set(DIK_NEXT, IN_KEY_PGDN);
  set(DIK_DIVIDE, IN_KEY_NUMSLASH);
  set(DIK_MULTIPLY, IN_KEY_NUMSTAR);
  set(DIK_SUBTRACT, IN_KEY_NUMMINUS);
  set(DIK_ADD, IN_KEY_NUMPLUS);
  set(DIK_NUMPADENTER, IN_KEY_NUMENTER);
  set(DIK_DECIMAL, IN_KEY_NUMPERIOD);
  const uint8_t pad[] = {DIK_NUMPAD0, DIK_NUMPAD1, DIK_NUMPAD2, DIK_NUMPAD3, DIK_NUMPAD4,
                         DIK_NUMPAD5, DIK_NUMPAD6, DIK_NUMPAD7, DIK_NUMPAD8, DIK_NUMPAD9};
  for (int i = 0; i < 10; ++i) set(pad[i], IN_KEY_NUM0 + i);
  set(DIK_NUMLOCK, IN_KEY_NUMLOCK);
  set(DIK_CAPITAL, IN_KEY_CAPSLOCK);
  set(DIK_SCROLL, IN_KEY_SCROLLLOCK);
  set(DIK_SYSRQ, IN_KEY_PRINTSCREEN);
  set(DIK_LWIN, 0);
  set(DIK_RWIN, 0);
  set(DIK_APPS, 0);
  sScanTableBuilt = true;
}


// Each poll compares each key's current byte (mState) with its byte as of the last event sent
// (mPrevious) and sends press, drag or release events. The events go through the callback list,
// newest first, until a callback returns true.
class CInTracker final : public IInTracker {
 public:
  CInTracker() {
    BuildScanTable();
    ResetKeyState();
  }
  ~CInTracker() override = default;

  bool TrackerInit(void* instance, void* window, bool exclusiveMouse) override;
  bool TrackerShutdown() override;
  bool TrackerProcess() override;
  // The mouse is acquired before GuardHeldButtons because that reads state only from an acquired
  // mouse. mActive is set even when acquiring failed; the reads try again.
  bool TrackerActivate() override {
    AcquireMouse();
    AcquireKeyboard();
    GuardHeldButtons();
    mActive = true;
    return true;
  }
  // ReleaseKeyboard clears every key's state, so keys held now send no release events later.
  bool TrackerDeactivate() override {
    mActive = false;
    ReleaseMouse();
    ReleaseKeyboard();
    return true;
  }
  uint32_t TrackerAddCallback(InTrackerCallback callback, const char* name) override;
  uint32_t TrackerFindCallback(const char* name) override;
  // Replaces the function only; the slot keeps its name and its place in the calling order.
  bool TrackerSetCallback(uint32_t slot, InTrackerCallback callback) override {
    if (!UsedSlot(slot) || !callback) return false;
    mCallbacks[slot - 1].function = callback;
    return true;
  }
  bool TrackerRemoveCallback(uint32_t slot) override;
  // The clamp keeps positions strictly inside the limits. With minX 0 and maxX 640, x stays within
  // 1–639.
  bool TrackerSetCursorLimits(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) override {
    mMinX = minX;
    mMinY = minY;
    mMaxX = maxX;
    mMaxY = maxY;
    return true;
  }
  // Used only when there is no pointer window, to scale DirectInput's relative motion.
  bool TrackerSetMouseScale(float scale) override {
    mMouseScale = scale;
    return true;
  }
  float TrackerGetMouseScale() override { return mMouseScale; }
  // With a window, positions come from the cursor in its client coordinates and not from summed
  // motion.
  bool TrackerSetWindow(void* window) override {
    mPointerWindow = static_cast<HWND>(window);
    return true;
  }
  bool TrackerQueueKey(EInKey key, uint8_t state) override {
    // Key codes index the per-key tables: anything past them is refused.
    if (mQueued >= kInjectedKeys || key <= 0 || key > IN_KEY_LAST) return false;
    mQueue[mQueued++] = SQueuedKey{key, state};
    return true;
  }
  bool TrackerSetUserData(uint32_t data) override {
    mUserData = data;
    return true;
  }
  uint32_t TrackerGetUserData() override { return mUserData; }

 private:
  struct SCallback {
    InTrackerCallback function = nullptr;
    char name[kCallbackNameSize] = {};
    uint32_t next = kNoSlot;  // next slot (0-based) in calling order
  };
  // A nonzero state means down; ReadKeyboard applies it after the buffered items.
  struct SQueuedKey {
    EInKey key;
    uint8_t state;
  };

  // Slots are 1-based; a null function marks a free one.
  bool UsedSlot(uint32_t slot) const {
    return slot >= 1 && slot <= kCallbackSlots && mCallbacks[slot - 1].function != nullptr;
  }
  void AcquireMouse();
  void AcquireKeyboard();
  void ReleaseMouse() {
    mMouseAcquired = false;
    if (mMouse) mMouse->Unacquire();
  }
  // ResetKeyState runs before Unacquire, so its flush of the device buffer happens while the
  // keyboard is still acquired.
  void ReleaseKeyboard() {
    ResetKeyState();
    mKeyboardAcquired = false;
    if (mKeyboard) mKeyboard->Unacquire();
  }
  void ResetKeyState();
  // Guards exactly the mouse buttons held as the mouse is acquired: a press that
  // comes after (the click that activated the window) is a press, not a button
  // held from before. Without the mouse's state every button stays guarded.
  void GuardHeldButtons();
  // Either side's key sets the bit.
  uint32_t Modifiers() const;
  // Sends a press of key and notes where and when it happened.
  void Press(EInKey key, SInEvent& event);
  // Sends nothing for a key that is up and was up. A key down now and up before gets a press; a
  // key still down gets a drag; a key up now gets a release.
  void KeyStep(EInKey key, SInEvent& event);
  // Stamps the tracker's next sequence number. The first callback that returns true ends the walk.
  void Send(SInEvent& event);
  void ReadMouse(SInEvent& event);
  void ReadKeyboard(SInEvent& event);
  // The same event object is reused for every event of a poll; this reloads the shared position
  // and clock fields.
  void RefreshTemplate(SInEvent& event, float now) const {
    event.x = mX;
    event.y = mY;
    event.rawX = mRawX;
    event.rawY = mRawY;
    event.time = now;
  }

  IDirectInput7* mDirectInput = nullptr;
  IDirectInputDevice7* mKeyboard = nullptr;
  IDirectInputDevice7* mMouse = nullptr;
  void* mInstance = nullptr;
  HWND mWindow = nullptr;
  HWND mPointerWindow = nullptr;
  bool mExclusiveMouse = false;
  bool mActive = false;
  bool mMouseAcquired = false;
  bool mKeyboardAcquired = false;
  // 0 up, nonzero down: 0x80 for keyboard items and buttons, or a queued key's own state byte.
  uint8_t mState[IN_KEY_COUNT] = {};
  uint8_t mPrevious[IN_KEY_COUNT] = {};
  // The time of each key's last press; gives a press's interval and a drag's or release's held
  // time.
  float mPressTime[IN_KEY_COUNT] = {};
  int32_t mPressX[IN_KEY_COUNT] = {};
  int32_t mPressY[IN_KEY_COUNT] = {};
  // While a button's guard is set, its state sends nothing; the guard drops once the button is
  // seen up.
  bool mGuard[3] = {};
  int32_t mX = 0, mY = 0, mRawX = 0, mRawY = 0;
  // The defaults span the whole int range, so positions are effectively unclamped until limits are
  // set.
  int32_t mMinX = INT32_MIN, mMinY = INT32_MIN, mMaxX = INT32_MAX, mMaxY = INT32_MAX;
  int32_t mWheel = 0;
  float mMouseScale = 1.0f;
  SQueuedKey mQueue[kInjectedKeys] = {};
  uint32_t mQueued = 0;
  uint32_t mSequence = 0;
  SCallback mCallbacks[kCallbackSlots];
  uint32_t mFirst = kNoSlot;  // first slot (0-based) in calling order
  uint32_t mUserData = 0;
  float mNow = 0;  // the clock of the current poll
};

// Returns false at the first failing step and keeps what was made; IN_CreateTracker then destroys
// the tracker, which releases it. The keyboard is buffered, non-exclusive and foreground; the
// mouse is read as immediate state.
bool CInTracker::TrackerInit(void* instance, void* window, bool exclusiveMouse) {
  mInstance = instance;
  mWindow = static_cast<HWND>(window);
  if (DirectInputCreateA(static_cast<HINSTANCE>(instance), 0x0700, &mDirectInput, nullptr) != DI_OK)
    return false;
  if (mDirectInput->CreateDevice(GUID_SysKeyboard, &mKeyboard, nullptr) != DI_OK) return false;
  if (mKeyboard->SetDataFormat(&c_dfDIKeyboard) != DI_OK) return false;
  if (mKeyboard->SetCooperativeLevel(mWindow, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) != DI_OK) return false;
  DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, kKeyboardItems};
  if (mKeyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph) != DI_OK) return false;
  if (mDirectInput->CreateDevice(GUID_SysMouse, &mMouse, nullptr) != DI_OK) return false;
  if (mMouse->SetDataFormat(&c_dfDIMouse) != DI_OK) return false;
  mExclusiveMouse = exclusiveMouse;
  DWORD level = DISCL_FOREGROUND | (exclusiveMouse ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE);
  return mMouse->SetCooperativeLevel(mWindow, level) == DI_OK;
}

// Keys are reset and the devices released first. The result is false only when there was no
// DirectInput object.
bool CInTracker::TrackerShutdown() {
  if (mKeyboard) {
    ReleaseKeyboard();
    mKeyboard->Release();
    mKeyboard = nullptr;
  }
  if (mMouse) {
    ReleaseMouse();
    mMouse->Release();
    mMouse = nullptr;
  }
  if (!mDirectInput) return false;
  mDirectInput->Release();
  mDirectInput = nullptr;
  return true;
}

// The flag is raised before the attempts and falls only when all 51 fail or there is no mouse.
void CInTracker::AcquireMouse() {
  mMouseAcquired = true;
  for (int i = 0; i < kAcquireAttempts; ++i)
    if (mMouse && mMouse->Acquire() == DI_OK) return;
  mMouseAcquired = false;
}

// On failure the key state is also reset, so no key is left reading as down.
void CInTracker::AcquireKeyboard() {
  mKeyboardAcquired = true;
  for (int i = 0; i < kAcquireAttempts; ++i)
    if (mKeyboard && mKeyboard->Acquire() == DI_OK) return;
  mKeyboardAcquired = false;
  ResetKeyState();
}

// GetDeviceData with a null buffer and an INFINITE count drains the device buffer. Old items are
// dropped, queued keys are cleared and all three buttons are guarded. Press positions are kept.
void CInTracker::ResetKeyState() {
  if (mKeyboard) {
    DWORD all = INFINITE;
    mKeyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &all, 0);
  }
  std::memset(mState, 0, sizeof mState);
  std::memset(mPrevious, 0, sizeof mPrevious);
  std::memset(mPressTime, 0, sizeof mPressTime);
  mQueued = 0;
  mGuard[0] = mGuard[1] = mGuard[2] = true;
}

// Keeps every guard set when the state cannot be read.
void CInTracker::GuardHeldButtons() {
  DIMOUSESTATE state{};
  if (!mMouseAcquired || !mMouse || mMouse->GetDeviceState(sizeof state, &state) != DI_OK) return;
  // The read took no motion worth keeping: an acquired mouse starts without any.
  for (int b = 0; b < 3; ++b) mGuard[b] = (state.rgbButtons[b] & 0x80) != 0;
}

uint32_t CInTracker::Modifiers() const {
  uint32_t m = 0;
  if (mState[IN_KEY_LEFTSHIFT] | mState[IN_KEY_RIGHTSHIFT]) m |= IN_MOD_SHIFT;
  if (mState[IN_KEY_LEFTCTRL] | mState[IN_KEY_RIGHTCTRL]) m |= IN_MOD_CTRL;
  if (mState[IN_KEY_LEFTALT] | mState[IN_KEY_RIGHTALT]) m |= IN_MOD_ALT;
  return m;
}

void CInTracker::Send(SInEvent& event) {
  event.sequence = ++mSequence;
  // The next link is taken before each call: a callback may remove itself.
  for (uint32_t slot = mFirst; slot != kNoSlot;) {
    const uint32_t next = mCallbacks[slot].next;
    InTrackerCallback fn = mCallbacks[slot].function;
    if (fn && fn(&event, this)) return;
    slot = next;
  }
}

// Before any press of a key, its press time is 0, so the first interval is the whole clock value.
// The position and time are recorded after Send, so the next drag measures from this press.
void CInTracker::Press(EInKey key, SInEvent& event) {
  event.type = IN_EVENT_PRESS;
  event.key = key;
  event.dx = event.dy = 0;
  event.heldTime = 0;
  event.interval = mNow - mPressTime[key];
  Send(event);
  mPressX[key] = mX;
  mPressY[key] = mY;
  mPressTime[key] = mNow;
}

// A drag moves the reference position but not the press time. Pressed at (100, 50) at 2.0 s, then
// dragged at (110, 50) at 2.5 s: dx is 10 and heldTime 0.5. A second drag at (115, 52) at 3.0 s
// gives dx 5, dy 2 and heldTime 1.0.
void CInTracker::KeyStep(EInKey key, SInEvent& event) {
  const bool down = mState[key] != 0, was = mPrevious[key] != 0;
  if (!down && !was) return;
  event.key = key;
  if (down && !was) {
    Press(key, event);
    return;
  }
  event.type = down ? IN_EVENT_DRAG : IN_EVENT_RELEASE;
  event.dx = mX - mPressX[key];
  event.dy = mY - mPressY[key];
  event.heldTime = event.interval = mNow - mPressTime[key];
  Send(event);
  if (down) {
    mPressX[key] = mX;
    mPressY[key] = mY;
  }
}

// When the mouse is not acquired, it is acquired and read again. When input was lost, it is
// reacquired and this poll sends no mouse events.
void CInTracker::ReadMouse(SInEvent& event) {
  DIMOUSESTATE state{};
  HRESULT r = mMouse ? mMouse->GetDeviceState(sizeof state, &state) : DIERR_NOTACQUIRED;
  if (r == DIERR_NOTACQUIRED) {
    AcquireMouse();
    if (!mMouse || mMouse->GetDeviceState(sizeof state, &state) != DI_OK) return;
  } else if (r == DIERR_INPUTLOST) {
    AcquireMouse();
    return;
  }
  const int32_t oldX = mX, oldY = mY, oldWheel = mWheel;
  // With a window, raw and clamped positions both start from the cursor. Otherwise raw sums
  // unclamped motion while x and y build on the clamped values: at x 639 with maxX 640, a move of
  // +5 adds 5 to rawX but leaves x at 639.
  if (mPointerWindow) {
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(mPointerWindow, &p);
    mX = mRawX = p.x;
    mY = mRawY = p.y;
  } else {
    const int32_t dx = int32_t(std::trunc(float(state.lX) * mMouseScale));
    const int32_t dy = int32_t(std::trunc(float(state.lY) * mMouseScale));
    mRawX += dx;
    mRawY += dy;
    mX = oldX + dx;
    mY = oldY + dy;
  }
  // However far the wheel turned, each poll gives at most one press, in the direction of the net
  // change.
  mWheel += state.lZ;
  if (mX >= mMaxX) mX = mMaxX - 1;
  if (mY >= mMaxY) mY = mMaxY - 1;
  if (mX <= mMinX) mX = mMinX + 1;
  if (mY <= mMinY) mY = mMinY + 1;

  RefreshTemplate(event, mNow);
  event.key = IN_KEY_NONE;
  event.heldTime = 0;
  event.modifiers = Modifiers();
  // A move is sent only when the clamped position changed.
  if (mX != oldX || mY != oldY) {
    event.type = IN_EVENT_MOVE;
    event.dx = mX - oldX;
    event.dy = mY - oldY;
    Send(event);
  }
  // The wheel only presses: no drags or releases.
  if (mWheel != oldWheel) Press(mWheel > oldWheel ? IN_KEY_MWHEELUP : IN_KEY_MWHEELDOWN, event);
  // A guarded button stays silent until it is read as up; from the next read on it gets its
  // events.
  for (int b = 0; b < 3; ++b) {
    const EInKey key = EInKey(IN_KEY_MOUSE1 + b);
    mState[key] = state.rgbButtons[b] & 0x80;
    if (mGuard[b]) mGuard[b] = mState[key] != 0;
    if (!mGuard[b]) KeyStep(key, event);
    mPrevious[key] = mState[key];
  }
}

// The read has three stages: buffered items in arrival order, then queued keys, then a drag for
// every key still down that got no event this poll.
void CInTracker::ReadKeyboard(SInEvent& event) {
  DIDEVICEOBJECTDATA items[kKeyboardItems] = {};
  DWORD count = kKeyboardItems;
  HRESULT r = mKeyboard ? mKeyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), items, &count, 0)
                        : DIERR_NOTACQUIRED;
  if (r == DIERR_NOTACQUIRED) {
    AcquireKeyboard();
    count = kKeyboardItems;
    r = mKeyboard ? mKeyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), items, &count, 0) : r;
    if (r != DI_OK && r != DI_BUFFEROVERFLOW) return;
  } else if (r == DIERR_INPUTLOST) {
    AcquireKeyboard();
    return;
  }
  // A failed read delivered no items, whatever the count says.
  if (r != DI_OK && r != DI_BUFFEROVERFLOW) count = 0;
  if (count > kKeyboardItems) count = kKeyboardItems;

  RefreshTemplate(event, mNow);
  for (DWORD i = 0; i < count; ++i) {
    // dwOfs holds the scan code.
    const EInKey key = sScanToKey[items[i].dwOfs & 0xFF];
    if (key == IN_KEY_NONE) continue;
    mState[key] = uint8_t(items[i].dwData & 0x80);
    // A repeat of the key's current state sends nothing.
    if (mState[key] == mPrevious[key]) continue;
    event.modifiers = Modifiers();
    KeyStep(key, event);
    mPrevious[key] = mState[key];
    // Tells the drag loop below to skip this key for the rest of the poll.
    sChanged[key] = true;
  }
  for (uint32_t i = 0; i < mQueued; ++i) {
    const EInKey key = mQueue[i].key;
    mState[key] = mQueue[i].state;
    if (mState[key] == mPrevious[key]) continue;
    event.modifiers = Modifiers();
    KeyStep(key, event);
    mPrevious[key] = mState[key];
    sChanged[key] = true;
  }
  mQueued = 0;
  // Computed once, after all of this poll's key changes.
  event.modifiers = Modifiers();
  // Runs only to 255; mouse buttons 256–258 get their drags from ReadMouse.
  for (int32_t key = 0; key < 256; ++key) {
    if (sChanged[key] || !mState[key]) continue;
    KeyStep(EInKey(key), event);
    mPrevious[key] = mState[key];
  }
}

// Does nothing when inactive. The mouse is read first, so its events carry the modifiers from
// before this poll's key changes. sChanged is cleared at the end, so the next poll of any tracker
// starts clean.
bool CInTracker::TrackerProcess() {
  if (!mActive) return false;
  mNow = TIME_GetTimeTick();
  SInEvent event{};
  event.time = mNow;
  ReadMouse(event);
  ReadKeyboard(event);
  std::memset(sChanged, 0, sizeof sChanged);
  return true;
}

// The new callback goes to the head of the calling order and runs before those added earlier.
// Returns 0 for a null callback or when all 32 slots are used.
uint32_t CInTracker::TrackerAddCallback(InTrackerCallback callback, const char* name) {
  if (!callback) return 0;
  for (uint32_t i = 0; i < kCallbackSlots; ++i) {
    SCallback& c = mCallbacks[i];
    if (c.function) continue;
    c.function = callback;
    // A longer name is cut to the slot's 255 characters.
    std::strncpy(c.name, name ? name : "", kCallbackNameSize - 1);
    c.name[kCallbackNameSize - 1] = 0;
    c.next = mFirst;
    mFirst = i;
    return i + 1;
  }
  return 0;
}

// A null name matches any callback. The lowest matching slot wins, not the first in calling order.
uint32_t CInTracker::TrackerFindCallback(const char* name) {
  for (uint32_t i = 0; i < kCallbackSlots; ++i)
    if (mCallbacks[i].function && (!name || strcasecmp(mCallbacks[i].name, name) == 0)) return i + 1;
  return 0;
}

// The slot is unlinked, then reset to free. A removal during Send is tolerated because Send reads
// the next link before each call.
bool CInTracker::TrackerRemoveCallback(uint32_t slot) {
  if (!UsedSlot(slot)) return false;
  const uint32_t index = slot - 1;
  for (uint32_t* link = &mFirst; *link != kNoSlot; link = &mCallbacks[*link].next)
    if (*link == index) {
      *link = mCallbacks[index].next;
      break;
    }
  mCallbacks[index] = SCallback{};
  return true;
}

}  // namespace

// Takes the first free slot and claims it before TrackerInit. On failure IN_DestroyTracker frees
// the slot again.
IInTracker* IN_CreateTracker(void* instance, void* window, bool exclusiveMouse) {
  for (uint32_t i = 0; i < kMaxTrackers; ++i) {
    if (sTrackers[i]) continue;
    auto* tracker = new (std::nothrow) CInTracker();
    if (!tracker) return nullptr;
    sTrackers[i] = tracker;
    if (tracker->TrackerInit(instance, window, exclusiveMouse)) return tracker;
    IN_DestroyTracker(tracker);
    return nullptr;
  }
  return nullptr;
}

// Shuts the tracker's devices down, clears its slots and the current pointer, then deletes it.
bool IN_DestroyTracker(IInTracker* tracker) {
  if (!tracker) return false;
  tracker->TrackerShutdown();
  for (IInTracker*& slot : sTrackers)
    if (slot == tracker) slot = nullptr;
  if (sCurrent == tracker) sCurrent = nullptr;
  delete tracker;
  return true;
}

IInTracker* IN_GetCurrentTracker() { return sCurrent; }

bool IN_SetCurrentTracker(IInTracker* tracker) {
  sCurrent = tracker;
  return true;
}

// Inactive trackers return without polling; the result is true in every case.
bool IN_ProcessAll() {
  for (IInTracker* t : sTrackers)
    if (t) t->TrackerProcess();
  return true;
}

// Destroys every tracker, then frees the bind maps.
bool IN_Shutdown() {
  for (IInTracker* t : sTrackers)
    if (t) IN_DestroyTracker(t);
  IN_FreeBindMaps();
  return true;
}

}  // namespace TRV
