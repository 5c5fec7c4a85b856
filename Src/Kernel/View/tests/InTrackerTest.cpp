/*
 * Drives one input tracker from scripted DirectInput state and a test clock, and compares the
 * events its callbacks receive. SetUp registers a window class, opens a window, starts input and
 * timing, creates one tracker with the recording callback and activates it; TearDown shuts input
 * down and resets the scripted state so that SetUp can run again. Poll sets the clock to an
 * absolute time, ticks it, has the tracker process once, and reduces what the recorder collected
 * to rows. gEvents is shared by the recorder, Poll and the tests that read positions directly.
 */
#include "View/InTracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/Time.h"
#include "TestClock.h"
#include "View/InBindMap.h"
#include "dinput7/ScriptedInput.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

using namespace TRV;
using dinput7::ScriptedInput;

namespace {

// What a test compares of an event.
struct Row {
  // Only the fields a case table states; positions (x, y, rawX, rawY) are checked directly on
  // gEvents in the pointer test.
  uint32_t type;
  int32_t key;
  uint32_t modifiers;
  int32_t dx, dy;
  float heldTime;
  bool operator==(const Row&) const = default;
};
// Lets gtest print rows in a failed comparison instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{" << r.type << ", " << r.key << ", " << r.modifiers << ", " << r.dx << ", " << r.dy << ", "
            << r.heldTime << "}";
}

// Filled by Record and cleared at the start of each Poll, so it holds the events of the last poll
// only.
std::vector<SInEvent> gEvents;
// Returning false leaves the event unconsumed, so callbacks added before this one still receive
// it.
bool Record(SInEvent* e, IInTracker*) {
  gEvents.push_back(*e);
  return false;
}

class InTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::ScriptedUser::Reset();
    ScriptedInput::Reset();
    // Zeroed before the source is installed, so TIME_Init and TIME_Reset start the clock at zero.
    TestClock::count = 0;
    TIME_SetSource(&kTestClock);
    TIME_Init();
    TIME_Reset();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TrackerTestWindow";
    RegisterClassExA(&wc);
    // The window sits at (200, 200), which puts the screen point (50, 60) used by the pointer test
    // above and left of its client area.
    window = CreateWindowExA(0, "TrackerTestWindow", "render", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200, 320,
                             240, nullptr, nullptr, nullptr, nullptr);
    IN_Init();
    tracker = IN_CreateTracker(nullptr, window, false);
    ASSERT_NE(tracker, nullptr);
    // A slot number of 0 means the callback was refused.
    ASSERT_NE(tracker->TrackerAddCallback(Record, "record"), 0u);
    tracker->TrackerActivate();
    gEvents.clear();
  }
  // Also called by the case-table test before each SetUp, so it must undo everything SetUp does
  // except the class registration.
  void TearDown() override {
    IN_Shutdown();
    TIME_SetSource(nullptr);
    TIME_Init();
    win32::ScriptedUser::Reset();
    ScriptedInput::Reset();
  }
  // One pass at `seconds`: the clock ticks, the tracker polls; the events it sent.
  std::vector<Row> Poll(float seconds) {
    gEvents.clear();
    // The clock counts milliseconds: 1.5 seconds sets 1500. Times are absolute, so a script's
    // times must grow from step to step.
    TestClock::count = int64_t(seconds * 1000);
    TIME_Tick();
    // Processing reports true while the tracker is active; an inactive tracker reports false.
    EXPECT_TRUE(tracker->TrackerProcess());
    std::vector<Row> rows;
    for (const SInEvent& e : gEvents) rows.push_back(Row{e.type, e.key, e.modifiers, e.dx, e.dy, e.heldTime});
    return rows;
  }

  HWND window = nullptr;
  IInTracker* tracker = nullptr;
};

// Short names keep the expected rows of the case tables on one line.
constexpr uint32_t P = IN_EVENT_PRESS, D = IN_EVENT_DRAG, R = IN_EVENT_RELEASE, M = IN_EVENT_MOVE;

// Each case: a script of (input before the poll, poll time, events of that poll).
struct Step {
  std::function<void(IInTracker*)> input;
  float time;
  std::vector<Row> events;
};

TEST_F(InTrackerTest, ScriptedInputBecomesEvents) {
  // Builds a step input that sets one DirectInput key up or down.
  auto key = [](uint8_t dik, bool down) { return [=](IInTracker*) { ScriptedInput::Key(dik, down); }; };
  auto nothing = [](IInTracker*) {};
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"F4 held over three polls",
       {{key(DIK_F4, true), 1.0f, {{P, IN_KEY_F4, 0, 0, 0, 0}}},
        {nothing, 1.5f, {{D, IN_KEY_F4, 0, 0, 0, 0.5f}}},
        {nothing, 2.0f, {{D, IN_KEY_F4, 0, 0, 0, 1.0f}}},
        {key(DIK_F4, false), 2.5f, {{R, IN_KEY_F4, 0, 0, 0, 1.5f}}},
        {nothing, 3.0f, {}}}},
      {"down and up in one batch",
       {{[](IInTracker*) { ScriptedInput::Tap(DIK_A); }, 1.0f, {{P, 'a', 0, 0, 0, 0}, {R, 'a', 0, 0, 0, 0}}}}},
      {"Ctrl then MOUSE2",
       {{key(DIK_LCONTROL, true), 1.0f, {{P, IN_KEY_LEFTCTRL, 4, 0, 0, 0}}},
        {[](IInTracker*) { ScriptedInput::MouseButton(1, true); }, 2.0f,
         {{P, IN_KEY_MOUSE2, 4, 0, 0, 0}, {D, IN_KEY_LEFTCTRL, 4, 0, 0, 1.0f}}}}},
      {"right shift modifies its own press",
       {{key(DIK_RSHIFT, true), 1.0f, {{P, IN_KEY_RIGHTSHIFT, 1, 0, 0, 0}}},
        {key(DIK_RSHIFT, false), 1.25f, {{R, IN_KEY_RIGHTSHIFT, 0, 0, 0, 0.25f}}}}},
      {"a wheel turn of any size",
       {{[](IInTracker*) { ScriptedInput::Wheel(3); }, 1.0f, {{P, IN_KEY_MWHEELUP, 0, 0, 0, 0}}},
        {[](IInTracker*) { ScriptedInput::Wheel(-1); }, 2.0f, {{P, IN_KEY_MWHEELDOWN, 0, 0, 0, 0}}},
        {nothing, 3.0f, {}}}},
      {"a drag of the left button",
       {{nothing, 0.5f, {}},
        {[](IInTracker*) { ScriptedInput::MouseButton(0, true); }, 1.0f, {{P, IN_KEY_MOUSE1, 0, 0, 0, 0}}},
        {[](IInTracker*) { ScriptedInput::MouseMove(4, -2); }, 1.5f,
         {{M, 0, 0, 4, -2, 0}, {D, IN_KEY_MOUSE1, 0, 4, -2, 0.5f}}},
        {[](IInTracker*) { ScriptedInput::MouseButton(0, false); }, 2.0f, {{R, IN_KEY_MOUSE1, 0, 0, 0, 1.0f}}}}},
      {"a button held across activation",
       {{[](IInTracker* t) {
           // Pressed while inactive: the test expects no press to be reported, and later a release
           // whose held time runs from clock zero (3.0 at 3.0).
           t->TrackerDeactivate();
           ScriptedInput::MouseButton(2, true);
           t->TrackerActivate();
         },
         1.0f, {}},
        {nothing, 2.0f, {}},
        {[](IInTracker*) { ScriptedInput::MouseButton(2, false); }, 3.0f, {{R, IN_KEY_MOUSE3, 0, 0, 0, 3.0f}}}}},
      {"a press right after activation, before any poll, starts a drag",
       {{[](IInTracker* t) {
           // The press comes after activation but before the first poll; the test expects it
           // reported as a press that then drags like any other.
           t->TrackerDeactivate();
           t->TrackerActivate();
           ScriptedInput::MouseButton(0, true);
         },
         1.0f, {{P, IN_KEY_MOUSE1, 0, 0, 0, 0}}},
        {[](IInTracker*) { ScriptedInput::MouseMove(6, 0); }, 1.5f,
         {{M, 0, 0, 6, 0, 0}, {D, IN_KEY_MOUSE1, 0, 6, 0, 0.5f}}},
        {[](IInTracker*) { ScriptedInput::MouseButton(0, false); }, 2.0f, {{R, IN_KEY_MOUSE1, 0, 0, 0, 1.0f}}}}},
      {"injected keys",
       {{[](IInTracker* t) {
           // A repeat of an unchanged state is still accepted but produces no second press; key
           // 300 and IN_KEY_NONE are refused.
           EXPECT_TRUE(t->TrackerQueueKey(EInKey('x'), 0x80));
           EXPECT_TRUE(t->TrackerQueueKey(EInKey('x'), 0x80));  // no change: skipped
           EXPECT_FALSE(t->TrackerQueueKey(EInKey(300), 0x80));
           EXPECT_FALSE(t->TrackerQueueKey(IN_KEY_NONE, 0x80));
         },
         1.0f, {{P, 'x', 0, 0, 0, 0}}},
        {[](IInTracker* t) { t->TrackerQueueKey(EInKey('x'), 0); }, 1.5f, {{R, 'x', 0, 0, 0, 0.5f}}}}},
      {"a key held while deactivated is up afterwards",
       {{key(DIK_G, true), 1.0f, {{P, 'g', 0, 0, 0, 0}}},
        {[](IInTracker* t) {
           // Reactivating with G still down produces no release and no drag in the next poll.
           t->TrackerDeactivate();
           t->TrackerActivate();
         },
         2.0f, {}}}},
  };
  // Each case gets a fresh window, tracker, clock and scripted input; SCOPED_TRACE names the
  // failing case. The fixture's TearDown still runs once after the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (const Step& s : c.steps) {
      s.input(tracker);
      EXPECT_EQ(Poll(s.time), s.events) << "at " << s.time;
    }
  }
}

// Scale 2 turns the motion (3, 4) into x 6 and rawY 8.
TEST_F(InTrackerTest, PointerPositionsAndLimits) {
  // Without a window the position follows the relative motion, scaled.
  tracker->TrackerSetMouseScale(2.0f);
  ScriptedInput::MouseMove(3, 4);
  Poll(1);
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].x, 6);
  EXPECT_EQ(gEvents[0].rawY, 8);
  tracker->TrackerSetMouseScale(1.0f);
  // Limits clamp x and y, not the raw values.
  tracker->TrackerSetCursorLimits(-10, -10, 10, 10);
  // From x 6, rawX becomes 106; x is held at 9 and y at -9 inside the limits -10..10, and dx is 9
  // - 6 = 3, the change of the held x rather than the raw motion.
  ScriptedInput::MouseMove(100, -100);
  Poll(2);
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].x, 9);
  EXPECT_EQ(gEvents[0].y, -9);
  EXPECT_EQ(gEvents[0].rawX, 106);
  EXPECT_EQ(gEvents[0].dx, 3);
  // With a window, the cursor in client coordinates: outside, they are negative.
  tracker->TrackerSetCursorLimits(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  tracker->TrackerSetWindow(window);
  // Screen (50, 60) lies left of the window at (200, 200), so its client x is negative.
  SetCursorPos(50, 60);
  POINT client{50, 60};
  ScreenToClient(window, &client);
  ASSERT_LT(client.x, 0);
  ScriptedInput::MouseMove(0, 0);
  Poll(3);
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].x, client.x);
  EXPECT_EQ(gEvents[0].y, client.y);
  EXPECT_EQ(gEvents[0].rawX, client.x);
  // The test expects x -19 for the lower limit -20, one inside the limit as before, while rawX
  // still follows the cursor plus the motion.
  tracker->TrackerSetCursorLimits(-20, -20, 100, 100);
  ScriptedInput::MouseMove(1, 1);
  Poll(4);
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].x, -19);
  EXPECT_EQ(gEvents[0].rawX, client.x + 1);
}

// log keeps the call order; Once removes its own slot (selfSlot) while the event is being
// dispatched.
struct Calls {
  static inline std::vector<std::string> log;
  static inline uint32_t selfSlot = 0;
  static bool First(SInEvent*, IInTracker*) {
    log.push_back("first");
    return false;
  }
  static bool Consumer(SInEvent*, IInTracker*) {
    log.push_back("consumer");
    return true;
  }
  static bool Once(SInEvent*, IInTracker* t) {
    log.push_back("once");
    t->TrackerRemoveCallback(selfSlot);
    return false;
  }
};

TEST_F(InTrackerTest, CallbacksMostRecentFirstUntilConsumed) {
  Calls::log.clear();
  uint32_t first = tracker->TrackerAddCallback(Calls::First, "First");
  uint32_t consumer = tracker->TrackerAddCallback(Calls::Consumer, "Consumer");
  // A 300-character name is cut to 255 characters.
  Calls::selfSlot = tracker->TrackerAddCallback(Calls::Once, std::string(300, 'n').c_str());
  ScriptedInput::Tap(DIK_A);
  Poll(1);
  // The press goes to Once, the newest callback, then to Consumer, which stops it. Once has
  // removed itself, so the release goes to Consumer alone. First and the recorder see neither.
  EXPECT_EQ(Calls::log, (std::vector<std::string>{"once", "consumer", "consumer"}));
  EXPECT_TRUE(gEvents.empty()) << "consumed before the recorder, which was added first";
  // Found although the name was given as "Consumer": the lookup is expected to ignore case.
  EXPECT_EQ(tracker->TrackerFindCallback("consumer"), consumer);
  EXPECT_EQ(tracker->TrackerFindCallback(std::string(255, 'n').c_str()), 0u) << "removed itself";
  // The test expects slot 1, the recorder's from SetUp, for a null name.
  EXPECT_EQ(tracker->TrackerFindCallback(nullptr), 1u);
  EXPECT_TRUE(tracker->TrackerRemoveCallback(consumer));
  EXPECT_FALSE(tracker->TrackerRemoveCallback(consumer));
  Calls::log.clear();
  ScriptedInput::Tap(DIK_B);
  Poll(2);
  // With Consumer gone, First is the newest callback and passes both events on to the recorder.
  EXPECT_EQ(Calls::log, (std::vector<std::string>{"first", "first"}));
  EXPECT_EQ(gEvents.size(), 2u);
  // Replacing the function works only in an occupied slot within range, and only with a non-null
  // function.
  EXPECT_TRUE(tracker->TrackerSetCallback(first, Calls::Consumer));
  EXPECT_FALSE(tracker->TrackerSetCallback(consumer, Calls::First)) << "a free slot";
  EXPECT_FALSE(tracker->TrackerSetCallback(33, Calls::First));
  EXPECT_FALSE(tracker->TrackerSetCallback(first, nullptr));
  // A name past 255 characters is cut to them.
  uint32_t longName = tracker->TrackerAddCallback(Calls::First, std::string(300, 'L').c_str());
  EXPECT_EQ(tracker->TrackerFindCallback(std::string(255, 'L').c_str()), longName);
  // 32 slots: the 33rd is refused.
  uint32_t added = 0;
  while (tracker->TrackerAddCallback(Calls::First, "filler") != 0) ++added;
  // The occupied slots are the recorder's, first's (now holding Consumer) and the long name's;
  // together with the fillers they make 32.
  EXPECT_EQ(added + 3, 32u);  // recorder, first, the long name
  EXPECT_EQ(tracker->TrackerAddCallback(Calls::First, "more"), 0u);
}

TEST_F(InTrackerTest, LostAndUnacquiredDevicesAreAcquiredAgain) {
  // Away and back: the devices are lost; the poll re-acquires without an error.
  win32::ScriptedUser::SetAppActive(false);
  win32::ScriptedUser::SetAppActive(true);
  EXPECT_TRUE(Poll(1).empty());
  ScriptedInput::Key(DIK_H, true);
  EXPECT_EQ(Poll(2), (std::vector<Row>{{P, 'h', 0, 0, 0, 0}}));
  // Activation that could not acquire: the poll acquires and reads.
  tracker->TrackerDeactivate();
  ScriptedInput::Key(DIK_H, false);
  // Acquisition is made to fail throughout the activation that follows, so the devices must be
  // acquired by the next poll.
  ScriptedInput::FailNextAcquires(2 * 51);
  tracker->TrackerActivate();
  EXPECT_TRUE(Poll(3).empty());
  ScriptedInput::Key(DIK_J, true);
  EXPECT_EQ(Poll(4), (std::vector<Row>{{P, 'j', 0, 0, 0, 0}}));
  tracker->TrackerDeactivate();
  EXPECT_FALSE(tracker->TrackerProcess()) << "an inactive tracker does not poll";
}

// Destroying the current tracker clears the current tracker. A creation without a window fails,
// and the live device count of 2 shows that it left nothing behind.
TEST_F(InTrackerTest, TrackerTable) {
  EXPECT_FALSE(IN_DestroyTracker(nullptr));
  IN_SetCurrentTracker(tracker);
  EXPECT_EQ(IN_GetCurrentTracker(), tracker);
  IInTracker* second = IN_CreateTracker(nullptr, window, true);
  ASSERT_NE(second, nullptr);
  second->TrackerSetUserData(7);
  EXPECT_EQ(second->TrackerGetUserData(), 7u);
  EXPECT_TRUE(IN_DestroyTracker(tracker));
  EXPECT_EQ(IN_GetCurrentTracker(), nullptr);
  // Destroyed, so the fixture must not use it again.
  tracker = nullptr;
  EXPECT_EQ(IN_CreateTracker(nullptr, nullptr, false), nullptr) << "no window: initialisation fails";
  EXPECT_EQ(dinput7::LiveDevices(), 2u) << "the failed tracker released what it made";
  EXPECT_TRUE(IN_ProcessAll());
}

}  // namespace
