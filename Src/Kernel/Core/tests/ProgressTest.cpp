/*
 * Checks the process-wide progress state and the spies told of it. Setting progress stores
 * percent, text and title and passes them to each registered spy. A push saves the state, and a
 * pop restores it and tells the spies. At most sixteen spies hold handles, numbered 1 to 16. A
 * recording spy keeps every call so tests can compare the sequence, and the fixture undoes all
 * that a test changed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Progress.h"

using namespace TRV;

namespace {

struct Update {
  uint32_t percent;
  // Null pointers are written as "(null)" so a test can tell a null text from an empty one.
  std::string text, title;  // "(null)" for a null pointer
  bool operator==(const Update& o) const { return percent == o.percent && text == o.text && title == o.title; }
};

// Lets gtest print an Update when a comparison of update lists fails.
std::ostream& operator<<(std::ostream& os, const Update& u) {
  return os << u.percent << " '" << u.text << "' '" << u.title << "'";
}

class RecordingSpy : public ILibProgressSpy {
 public:
  void ProgressSpyUpdate(uint32_t percent, const char* text, const char* title) override {
    updates.push_back({percent, text ? text : "(null)", title ? title : "(null)"});
  }
  std::vector<Update> updates;
};

// Leaves the process-wide state as it found it: no spies, empty stack, zero state.
class ProgressTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Spies are removed first because the pops and the set below notify spies, and these spies
    // were locals of the test that has already ended.
    for (uint32_t handle : handles) LIB_RemoveProgressSpy(handle);
    while (LIB_GetProgressDepth()) LIB_PopProgress();
    LIB_SetProgress(0, "", "");
  }
  uint32_t Add(ILibProgressSpy* spy) {
    uint32_t handle = LIB_AddProgressSpy(spy);
    // A zero handle means no slot was free, so it is not kept for removal.
    if (handle) handles.push_back(handle);
    return handle;
  }
  std::vector<uint32_t> handles;
};

}  // namespace

TEST_F(ProgressTest, NewSpyHearsTheCurrentStateAtOnce) {
  LIB_SetProgress(30, "Loading files...", "");
  RecordingSpy spy;
  EXPECT_EQ(Add(&spy), 1u);
  // The first handle given out is 1, and registering alone makes the spy hear the 30% already
  // stored.
  EXPECT_EQ(spy.updates, (std::vector<Update>{{30, "Loading files...", ""}}));
}

TEST_F(ProgressTest, NullTextsKeepTheStoredOnesAndReachSpiesAsNull) {
  RecordingSpy spy;
  Add(&spy);
  LIB_SetProgress(10, "step", "Loading Workspace");
  LIB_SetProgress(50, nullptr, "Other");
  EXPECT_EQ(spy.updates.back(), (Update{50, "(null)", "Other"}));
  EXPECT_EQ(LIB_GetProgress().percent, 50u);
  EXPECT_STREQ(*LIB_GetProgress().text, "step");
  EXPECT_STREQ(*LIB_GetProgress().title, "Other");
}

TEST_F(ProgressTest, StoredTextsMayBePassedBack) {
  RecordingSpy spy;
  Add(&spy);
  LIB_SetProgress(10, "step one", "Job");
  // Both arguments point into the stored strings; text + 5 skips "step ", and the stored text
  // still comes out as "one".
  LIB_SetProgress(20, *LIB_GetProgress().text + 5, *LIB_GetProgress().title);
  EXPECT_EQ(spy.updates.back(), (Update{20, "one", "Job"}));
  EXPECT_STREQ(*LIB_GetProgress().text, "one");
}

TEST_F(ProgressTest, PushAndPopRestoreTheState) {
  RecordingSpy spy;
  Add(&spy);
  LIB_SetProgress(20, "outer", "Job");
  LIB_PushProgress();
  EXPECT_EQ(spy.updates.size(), 2u);  // push tells nobody
  LIB_SetProgress(90, "inner", "Sub");
  LIB_PushProgress();
  LIB_SetProgress(5, "innermost", nullptr);
  // Each pop tells the spies the state it brings back.
  LIB_PopProgress();
  EXPECT_EQ(spy.updates.back(), (Update{90, "inner", "Sub"}));
  LIB_PopProgress();
  EXPECT_EQ(spy.updates.back(), (Update{20, "outer", "Job"}));
  EXPECT_EQ(LIB_GetProgressDepth(), 0u);
  const size_t seen = spy.updates.size();
  LIB_PopProgress();  // empty stack: nothing
  EXPECT_EQ(spy.updates.size(), seen);
  EXPECT_STREQ(*LIB_GetProgress().text, "outer");
}

TEST_F(ProgressTest, SixteenSlots) {
  RecordingSpy spies[17];
  // Handles run from 1 to 16. A seventeenth spy gets 0 and, having no slot, hears nothing.
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(Add(&spies[i]), i + 1);
  EXPECT_EQ(Add(&spies[16]), 0u);
  EXPECT_TRUE(spies[16].updates.empty());

  // 0 and 17 name no slot, so nothing is removed. The last spy therefore still hears the next set,
  // which makes two updates with the one it got on registering.
  LIB_RemoveProgressSpy(0);
  LIB_RemoveProgressSpy(17);
  LIB_SetProgress(1, "a", "b");
  EXPECT_EQ(spies[15].updates.size(), 2u);

  LIB_RemoveProgressSpy(4);
  LIB_SetProgress(2, "c", "d");
  EXPECT_EQ(spies[3].updates.size(), 2u);  // removed: no longer told
  // A null spy is given the free handle 4 but is not placed in the slot, so the next real spy gets
  // 4 as well.
  EXPECT_EQ(LIB_AddProgressSpy(nullptr), 4u);  // null takes no slot
  EXPECT_EQ(Add(&spies[16]), 4u);
}
