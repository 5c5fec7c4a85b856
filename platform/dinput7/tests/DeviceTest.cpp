/*
 * Tests the keyboard and mouse devices against scripted input and the window layer's activation.
 * Each test gets a visible window, a DirectInput object, a keyboard with a 128-item buffer and an
 * unbuffered mouse, both non-exclusive and foreground. Input comes from ScriptedInput directly or
 * from dinput7::user actions played by the scripted user. Results are read back through
 * GetDeviceState, GetDeviceData and Inspect. TearDown requires the object's count to reach zero
 * and no device to stay live, so a test must leave nothing extra referenced.
 */
#include "dinput7/DInput.h"
#include "dinput7/ScriptedInput.h"
#include "win32/SysInfoApi.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using dinput7::ScriptedInput;

namespace {

// A fresh session with one visible window and the keyboard and mouse set up the
// way the studio's input tracker sets them up (buffer of bufferSize items).
class DInputTest : public ::testing::Test {
 public:
  // Both scripted layers are reset first, so keys held, pending failures or an inactive
  // application left by an earlier run cannot leak into this one.
  void SetUp() override {
    win32::ScriptedUser::Reset();
    ScriptedInput::Reset();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DInputTestWindow";
    RegisterClassExA(&wc);
    window = CreateWindowExA(0, "DInputTestWindow", "input", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                             300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(DirectInputCreateA(nullptr, 0x0700, &di, nullptr), DI_OK);
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    // Only the keyboard gets a buffer. The mouse stays at size 0, which is why its GetDeviceData
    // returns DIERR_NOTBUFFERED.
    ASSERT_EQ(SetBufferSize(keyboard, 128), DI_OK);
    ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(mouse->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  }
  // The devices go first because each one holds a reference to di. Only after both are released
  // can di's Release return 0.
  void TearDown() override {
    keyboard->Release();
    mouse->Release();
    EXPECT_EQ(di->Release(), 0u);
    EXPECT_EQ(dinput7::LiveDevices(), 0u);
    win32::ScriptedUser::Reset();
    ScriptedInput::Reset();
  }
  static HRESULT SetBufferSize(IDirectInputDevice7* d, DWORD size) {
    // The header gives the full struct size and the header size, with object 0 and DIPH_DEVICE so
    // the property applies to the whole device.
    DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, size};
    return d->SetProperty(DIPROP_BUFFERSIZE, &p.diph);
  }
  // Reads up to max buffered items; r receives the result.
  std::vector<DIDEVICEOBJECTDATA> Read(IDirectInputDevice7* d, HRESULT& r, DWORD max = 128,
                                       DWORD flags = 0) {
    std::vector<DIDEVICEOBJECTDATA> items(max);
    DWORD n = max;
    r = d->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), items.data(), &n, flags);
    // On DI_OK or DI_BUFFEROVERFLOW, n holds the count written. On any other result the items are
    // dropped.
    items.resize(r == DI_OK || r == DI_BUFFEROVERFLOW ? n : 0);
    return items;
  }
  DIMOUSESTATE MouseState(HRESULT& r) {
    DIMOUSESTATE s{};
    r = mouse->GetDeviceState(sizeof s, &s);
    return s;
  }

  HWND window = nullptr;
  IDirectInput7* di = nullptr;
  IDirectInputDevice7* keyboard = nullptr;
  IDirectInputDevice7* mouse = nullptr;
};

// Each case changes activation, the window or the level, so the loop rebuilds the fixture for
// every case.
TEST_F(DInputTest, AcquireFollowsTheForegroundRule) {
  struct Case {
    const char* name;
    std::function<void(DInputTest&)> before;
    std::vector<HRESULT> results;  // of successive Acquire calls on the keyboard
  } cases[] = {
      {"active", [](DInputTest&) {}, {DI_OK, DI_OK}},
      {"inactive", [](DInputTest&) { win32::ScriptedUser::SetAppActive(false); },
       {DIERR_OTHERAPPHASPRIO}},
      {"two failures", [](DInputTest&) { ScriptedInput::FailNextAcquires(2); },
       {DIERR_OTHERAPPHASPRIO, DIERR_OTHERAPPHASPRIO, DI_OK}},
      {"window destroyed", [](DInputTest& t) { DestroyWindow(t.window); }, {DIERR_OTHERAPPHASPRIO}},
      {"inactive, background level",
       [](DInputTest& t) {
         // With DISCL_BACKGROUND, Acquire succeeds even while the application is inactive.
         t.keyboard->SetCooperativeLevel(t.window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
         win32::ScriptedUser::SetAppActive(false);
       },
       {DI_OK}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Releases the objects of the previous case, or those SetUp made before the test body ran.
    TearDown();
    SetUp();
    // Runs on the fresh objects, before any Acquire.
    c.before(*this);
    for (HRESULT expected : c.results) EXPECT_EQ(keyboard->Acquire(), expected);
    // The device is acquired exactly when the last call succeeded: "two failures" ends with DI_OK,
    // so it is acquired.
    EXPECT_EQ(dinput7::Inspect(keyboard).acquired, c.results.back() == DI_OK);
  }
}

// A buffer of 3 takes five key downs, A to E. The two oldest are dropped, leaving C, D and E and
// setting the overflow flag.
TEST_F(DInputTest, KeyboardBufferOverflowsOldestFirstAndFlushes) {
  ASSERT_EQ(SetBufferSize(keyboard, 3), DI_OK);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  const DWORD before = GetTickCount();
  for (uint8_t dik : {DIK_A, DIK_B, DIK_C, DIK_D, DIK_E}) ScriptedInput::Key(dik, true);
  HRESULT r;
  // A peek with room for 2 reports the overflow but removes nothing. The full read then gets all
  // three items and still reports it, and the third read returns DI_OK. Only a read that removes
  // items clears the flag.
  std::vector<DIDEVICEOBJECTDATA> items = Read(keyboard, r, 2, DIGDD_PEEK);
  EXPECT_EQ(r, DI_BUFFEROVERFLOW);
  EXPECT_EQ(items.size(), 2u) << "peek reads no more than asked";
  items = Read(keyboard, r);
  EXPECT_EQ(r, DI_BUFFEROVERFLOW);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].dwOfs, DIK_C);
  EXPECT_EQ(items[2].dwOfs, DIK_E);
  // 0x80 is the value of a key down.
  EXPECT_EQ(items[2].dwData, 0x80u);
  EXPECT_LT(items[0].dwSequence, items[1].dwSequence);
  EXPECT_GE(items[0].dwTimeStamp, before);
  EXPECT_LE(items[2].dwTimeStamp, GetTickCount());
  items = Read(keyboard, r);
  EXPECT_EQ(r, DI_OK);
  EXPECT_TRUE(items.empty());

  ScriptedInput::Key(DIK_A, false);
  ScriptedInput::Key(DIK_B, false);
  DWORD all = INFINITE;
  // With no array and a count of INFINITE, the call empties the buffer and returns in the count
  // how many items it discarded, here the two key ups.
  EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &all, 0), DI_OK);
  EXPECT_EQ(all, 2u);
  EXPECT_TRUE(Read(keyboard, r).empty());
  BYTE keys[256];
  ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
  // The key state is kept apart from the buffer. A shows up even though its items were flushed,
  // and E is still down.
  EXPECT_EQ(keys[DIK_A], 0);
  EXPECT_EQ(keys[DIK_E], 0x80);

  ASSERT_EQ(mouse->Acquire(), DI_OK);
  DWORD n = 1;
  DIDEVICEOBJECTDATA one;
  EXPECT_EQ(mouse->GetDeviceData(sizeof one, &one, &n, 0), DIERR_NOTBUFFERED);
  // An item size of 8, smaller than DIDEVICEOBJECTDATA, is rejected, as is a null count.
  EXPECT_EQ(keyboard->GetDeviceData(8, &one, &n, 0), DIERR_INVALIDPARAM);
  EXPECT_EQ(keyboard->GetDeviceData(sizeof one, &one, nullptr, 0), DIERR_INVALIDPARAM);
}

// Motion adds up between reads: (3,4) plus (2,-1) gives (5,3), and the wheel's -2 notches give
// -240. The next read starts again from 0, while the buttons keep their state.
TEST_F(DInputTest, MouseMotionIsResetByEachRead) {
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  ScriptedInput::MouseMove(3, 4);
  ScriptedInput::MouseMove(2, -1);
  ScriptedInput::Wheel(-2);
  ScriptedInput::MouseButton(1, true);
  HRESULT r;
  DIMOUSESTATE s = MouseState(r);
  ASSERT_EQ(r, DI_OK);
  EXPECT_EQ(s.lX, 5);
  EXPECT_EQ(s.lY, 3);
  EXPECT_EQ(s.lZ, -240);
  EXPECT_EQ(s.rgbButtons[0], 0);
  EXPECT_EQ(s.rgbButtons[1], 0x80);
  s = MouseState(r);
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(s.lY, 0);
  EXPECT_EQ(s.lZ, 0);
  EXPECT_EQ(s.rgbButtons[1], 0x80) << "buttons stay as they are";
  DIMOUSESTATE small;
  // Any size smaller than DIMOUSESTATE is refused.
  EXPECT_EQ(mouse->GetDeviceState(12, &small), DIERR_INVALIDPARAM);
}

// After a deactivation, the first read of a device returns DIERR_INPUTLOST and unacquires it.
// Later reads return DIERR_NOTACQUIRED, and Acquire fails until the application is active again.
TEST_F(DInputTest, DeactivationLosesDevicesUntilAcquiredAgain) {
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  win32::ScriptedUser::SetAppActive(false);
  // The system state still records the key, which is why F4 shows as down once the device is
  // acquired again, while the buffer stays empty.
  ScriptedInput::Key(DIK_F4, true);  // reaches no device
  HRESULT r;
  MouseState(r);
  EXPECT_EQ(r, DIERR_INPUTLOST);
  MouseState(r);
  EXPECT_EQ(r, DIERR_NOTACQUIRED);
  Read(keyboard, r);
  EXPECT_EQ(r, DIERR_INPUTLOST);
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  win32::ScriptedUser::SetAppActive(true);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  EXPECT_TRUE(Read(keyboard, r).empty());
  EXPECT_EQ(r, DI_OK);
  BYTE keys[256];
  ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
  EXPECT_EQ(keys[DIK_F4], 0x80) << "the key held meanwhile is down after acquiring";

  // Away and back between two reads: still lost.
  win32::ScriptedUser::SetAppActive(false);
  // The deactivation count has moved past the value recorded at Acquire, so the device counts as
  // lost even though the application is active again.
  win32::ScriptedUser::SetAppActive(true);
  Read(keyboard, r);
  EXPECT_EQ(r, DIERR_INPUTLOST);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  // Losing the cooperative window also loses the device.
  DestroyWindow(window);
  Read(keyboard, r);
  EXPECT_EQ(r, DIERR_INPUTLOST) << "the cooperative window is gone";
}

// The values SetUp gave are stored as passed. A later valid level replaces the earlier one.
TEST_F(DInputTest, SettingsAreStoredAndChecked) {
  dinput7::DeviceSettings k = dinput7::Inspect(keyboard), m = dinput7::Inspect(mouse);
  EXPECT_EQ(k.format, &c_dfDIKeyboard);
  EXPECT_EQ(m.format, &c_dfDIMouse);
  EXPECT_EQ(k.window, window);
  EXPECT_EQ(k.level, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  EXPECT_EQ(k.bufferSize, 128u);
  EXPECT_EQ(m.bufferSize, 0u);
  EXPECT_EQ(mouse->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_EXCLUSIVE), DI_OK);
  EXPECT_EQ(dinput7::Inspect(mouse).level, DISCL_FOREGROUND | DISCL_EXCLUSIVE);

  struct Level {
    DWORD flags;
    HWND hwnd;
  } bad[] = {{DISCL_FOREGROUND, window},
             {DISCL_NONEXCLUSIVE, window},
             {DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, window},
             {DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND, window},
             {DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, nullptr}};
  // Each of these lacks exactly one exclusive or non-exclusive flag, exactly one foreground or
  // background flag, or a window.
  for (const Level& l : bad) EXPECT_EQ(keyboard->SetCooperativeLevel(l.hwnd, l.flags), DIERR_INVALIDPARAM) << l.flags;
  // A rejected call leaves the stored level untouched.
  EXPECT_EQ(dinput7::Inspect(keyboard).level, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);

  // The format of the other device kind is refused.
  EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
  EXPECT_EQ(keyboard->SetDataFormat(nullptr), DIERR_INVALIDPARAM);
  DIPROPDWORD p{{sizeof(DIPROPDWORD), 8, 0, DIPH_DEVICE}, 5};
  // A header size of 8 does not match DIPROPHEADER.
  EXPECT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DIERR_INVALIDPARAM);
  // This returns DIERR_UNSUPPORTED while the header is still wrong, so an unknown property is
  // reported before the header is checked.
  EXPECT_EQ(keyboard->SetProperty(GUID_SysMouse, &p.diph), DIERR_UNSUPPORTED);
  p.diph.dwHeaderSize = sizeof(DIPROPHEADER);
  ASSERT_EQ(keyboard->GetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
  EXPECT_EQ(p.dwData, 128u);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  // The buffer size and the format are fixed while the device is acquired.
  EXPECT_EQ(SetBufferSize(keyboard, 8), DIERR_ACQUIRED);
  EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
  EXPECT_EQ(keyboard->Unacquire(), DI_OK);
  // A second Unacquire has nothing to undo.
  EXPECT_EQ(keyboard->Unacquire(), DI_NOEFFECT);

  IDirectInputDevice7* none = nullptr;
  IDirectInput7* other = nullptr;
  // A property GUID names no device. The call fails and leaves out null.
  EXPECT_EQ(di->CreateDevice(DIPROP_BUFFERSIZE, &none, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(DirectInputCreateA(nullptr, 0x0800, &other, nullptr), DIERR_BETADIRECTINPUTVERSION);
  // this serves only as a non-null outer.
  EXPECT_EQ(DirectInputCreateA(nullptr, 0x0700, &other, this), DIERR_NOAGGREGATION);
  EXPECT_EQ(other, nullptr);
}

// Input sent before Acquire sets the state: the held key and button show, but nothing is buffered
// and the motion is not counted.
TEST_F(DInputTest, InputReachesAcquiredDevicesOnly) {
  ScriptedInput::Key(DIK_LCONTROL, true);
  ScriptedInput::MouseButton(0, true);
  ScriptedInput::MouseMove(7, 7);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  HRESULT r;
  EXPECT_TRUE(Read(keyboard, r).empty());
  BYTE keys[256];
  ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
  EXPECT_EQ(keys[DIK_LCONTROL], 0x80);
  DIMOUSESTATE s = MouseState(r);
  EXPECT_EQ(s.lX, 0) << "motion before acquiring is not counted";
  EXPECT_EQ(s.rgbButtons[0], 0x80);
}

// The device keeps its DirectInput object alive.
TEST_F(DInputTest, DevicesHoldTheirDirectInputObject) {
  IDirectInput7* second = nullptr;
  ASSERT_EQ(DirectInputCreateA(nullptr, 0x0700, &second, nullptr), DI_OK);
  IDirectInputDevice7* d = nullptr;
  ASSERT_EQ(second->CreateDevice(GUID_SysKeyboard, &d, nullptr), DI_OK);
  // The device holds the second object, so its count falls to 1 and not 0.
  EXPECT_EQ(second->Release(), 1u);
  EXPECT_EQ(d->AddRef(), 2u);
  EXPECT_EQ(d->Release(), 1u);
  EXPECT_EQ(d->Release(), 0u);  // frees the device and then the object
  // The two devices still live are the fixture's keyboard and mouse.
  EXPECT_EQ(dinput7::LiveDevices(), 2u);
}

// A drag played through the window layer's scripted user: the window cursor and
// the relative motion move together, and the buffered changes come in order.
TEST_F(DInputTest, ScriptedDragMovesCursorAndMotionTogether) {
  // The mouse is buffered in this test only.
  ASSERT_EQ(SetBufferSize(mouse, 16), DI_OK);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  SetCursorPos(150, 150);
  for (const win32::UserAction& a :
       {dinput7::user::MouseButton(0, true), dinput7::user::MouseMove(10, 5), dinput7::user::MouseMove(10, 5),
        dinput7::user::Wheel(1), dinput7::user::MouseButton(0, false)})
    win32::ScriptedUser::Perform(window, a);
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 170);
  EXPECT_EQ(p.y, 160);
  POINT client = p;
  ScreenToClient(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(client.x, 170 - origin.x);
  HRESULT r;
  std::vector<DIDEVICEOBJECTDATA> items = Read(mouse, r);
  ASSERT_EQ(r, DI_OK);
  std::vector<std::pair<DWORD, DWORD>> got;
  for (const DIDEVICEOBJECTDATA& i : items) got.emplace_back(i.dwOfs, i.dwData);
  // Each move yields an X item and then a Y item. Button data is 0x80 down and 0 up, and one wheel
  // notch is 120.
  std::vector<std::pair<DWORD, DWORD>> want = {{DIMOFS_BUTTON0, 0x80}, {DIMOFS_X, 10}, {DIMOFS_Y, 5},
                                               {DIMOFS_X, 10},         {DIMOFS_Y, 5},  {DIMOFS_Z, 120},
                                               {DIMOFS_BUTTON0, 0}};
  EXPECT_EQ(got, want);
  DIMOUSESTATE s = MouseState(r);
  // Reading the buffer does not reset the state's motion, so the totals of both moves and the
  // wheel are still there.
  EXPECT_EQ(s.lX, 20);
  EXPECT_EQ(s.lY, 10);
  EXPECT_EQ(s.lZ, 120);

  // Queued with the window layer's actions, played by a modal loop in order.
  win32::ScriptedUser::Queue(dinput7::user::Key(DIK_F4, true), dinput7::user::Key(DIK_F4, false),
                             win32::user::Answer(IDOK));
  // The queued actions run inside MessageBoxA's modal loop: F4 down, F4 up, then IDOK closes the
  // box. Acquiring before that loop makes both key items land in the buffer.
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  MessageBoxA(window, "text", "caption", MB_OK);
  items = Read(keyboard, r);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].dwOfs, DIK_F4);
  EXPECT_EQ(items[1].dwData, 0u);
}

}  // namespace
