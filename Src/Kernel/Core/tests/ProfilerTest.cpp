/*
 * Checks the profiler's call tree. Each named CProfScope finds or makes a child of the node
 * measured by the enclosing open scope, and on closing adds its elapsed seconds to that node's
 * total. The fixture installs a clock whose counter the tests set by hand at 1000 ticks a second,
 * so times come out exact. Before each test it clears the tree and turns profiling on, and
 * afterwards it turns it off again, because the root and the enabled flag belong to the whole
 * process.
 */
#include "Core/Profiler.h"

#include <gtest/gtest.h>

#include "Core/Time.h"

using namespace TRV;

namespace {

// A clock whose only moving part is count: a test sets it to move time forward, and at 1000 ticks
// per second 250 ticks read as 0.25 seconds.
struct SteppedClock {
  static inline int64_t count = 0;
  static bool Frequency(int64_t* f) {
    *f = 1000;
    return true;
  }
  static int64_t Counter() { return count; }
  static uint32_t Milliseconds() { return 0; }
};
const STimeSource kStepped = {SteppedClock::Frequency, SteppedClock::Counter, SteppedClock::Milliseconds};

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroed before the source is installed, so the first scope of a test starts at tick 0.
    SteppedClock::count = 0;
    TIME_SetSource(&kStepped);
    TIME_Init();
    TIME_Reset();
    // The root outlives each test, so nodes left by an earlier test are dropped here.
    PROF_GetRoot()->ProfClear();
    PROF_SetEnabled(true);
  }
  void TearDown() override {
    PROF_SetEnabled(false);
    PROF_GetRoot()->ProfClear();
    // Detaches the stepped clock and reinitialises time, so later tests in the process do not read
    // count.
    TIME_SetSource(nullptr);
    TIME_Init();
  }
  static CProfNode* Root() { return PROF_GetRoot(); }
};

// Opens A and, nested in it, the given name, then closes both on return, giving the path
// ROOT/A/inner.
void OpenAB(const char* inner) {
  CProfScope a("A");
  CProfScope b(inner);
}

}  // namespace

TEST_F(ProfilerTest, ScopesBuildCallPaths) {
  OpenAB("B");
  OpenAB("b");  // names match without regard to case
  ASSERT_EQ(Root()->TreeGetChildCount(), 1u);
  CProfNode* a = Root()->ProfFindChild("A");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->name, "A");
  ASSERT_EQ(a->TreeGetChildCount(), 1u);
  CProfNode* b = a->ProfFindChild("B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->ProfFindChild("b"), b);
  EXPECT_STREQ(b->name, "B");
  EXPECT_FALSE(b->TreeHasChildren());
  EXPECT_EQ(Root()->ProfFindChild(nullptr), nullptr);
  EXPECT_EQ(Root()->ProfFindChild("B"), nullptr) << "B lives under A only";
  EXPECT_STREQ(Root()->name, "ROOT");
}

TEST_F(ProfilerTest, SameNameUnderDifferentParentsGivesDifferentNodes) {
  {
    CProfScope x("X");
    CProfScope shared("Draw");
  }
  {
    CProfScope y("Y");
    CProfScope shared("Draw");
  }
  CProfNode* x = Root()->ProfFindChild("X");
  CProfNode* y = Root()->ProfFindChild("Y");
  ASSERT_TRUE(x && y);
  EXPECT_NE(x->ProfFindChild("Draw"), y->ProfFindChild("Draw"));
  // Oldest first.
  EXPECT_EQ(Root()->TreeGetChild(0), x);
  EXPECT_EQ(Root()->TreeGetChild(1), y);
}

TEST_F(ProfilerTest, ScopesAddTheirElapsedTime) {
  {
    CProfScope a("A");
    SteppedClock::count = 250;
    {
      CProfScope b("B");
      SteppedClock::count = 400;
    }
    SteppedClock::count = 1000;
  }
  CProfNode* a = Root()->ProfFindChild("A");
  ASSERT_NE(a, nullptr);
  // A ran from tick 0 to 1000 (1.0 s). B ran from 250 to 400, which is 150 ticks or 0.15 s, and
  // that time is also part of A's.
  EXPECT_FLOAT_EQ(a->total, 1.0f);
  EXPECT_FLOAT_EQ(a->ProfFindChild("B")->total, 0.15f);
  {
    CProfScope again("A");
    SteppedClock::count = 1500;
  }
  // A second run of A, from tick 1000 to 1500, adds 0.5 s to the same node.
  EXPECT_FLOAT_EQ(a->total, 1.5f);
  EXPECT_EQ(a->passes, 1u);
  // Counting a pass raises the count of the node and of every node below it, from 1 to 2 here. The
  // average is total over passes: 1.5 / 2 = 0.75.
  Root()->ProfCountPass();
  EXPECT_EQ(Root()->passes, 2u);
  EXPECT_EQ(a->passes, 2u);
  EXPECT_EQ(a->ProfFindChild("B")->passes, 2u);
  EXPECT_FLOAT_EQ(a->ProfGetAverage(), 0.75f);
}

TEST_F(ProfilerTest, NothingIsMeasuredWhileOff) {
  PROF_SetEnabled(false);
  OpenAB("B");
  EXPECT_FALSE(Root()->TreeHasChildren());
  {
    // Opened while profiling is off, this scope gets no node. The scope inside it is opened after
    // profiling is back on, but it has no measured parent to hang under, so neither adds time.
    CProfScope off("Off");
    PROF_SetEnabled(true);
    {
      CProfScope inner("Inner");  // below a scope without a node
      SteppedClock::count = 500;
    }
    SteppedClock::count = 800;
  }
  EXPECT_FALSE(Root()->TreeHasChildren());
  EXPECT_EQ(Root()->total, 0.0f);
  // The stack unwound properly: a new scope sits directly below the root again.
  OpenAB("B");
  EXPECT_NE(Root()->ProfFindChild("A"), nullptr);
}

TEST_F(ProfilerTest, ClearDeletesTheTree) {
  OpenAB("B");
  OpenAB("C");
  Root()->ProfCountPass();
  Root()->ProfClear();
  EXPECT_FALSE(Root()->TreeHasChildren());
  EXPECT_EQ(Root()->passes, 1u);
  EXPECT_EQ(Root()->ProfFindChild("A"), nullptr);
}

TEST_F(ProfilerTest, ClearWhileScopesAreOpenDropsTheirTime) {
  {
    CProfScope a("A");
    CProfScope b("B");
    Root()->ProfClear();  // deletes the nodes of both open scopes
    CProfScope c("C");    // opens below a deleted node: not measured
    SteppedClock::count = 100;
  }
  EXPECT_FALSE(Root()->TreeHasChildren());
  OpenAB("B");
  ASSERT_NE(Root()->ProfFindChild("A"), nullptr);
  EXPECT_NE(Root()->ProfFindChild("A")->ProfFindChild("B"), nullptr);
}

TEST_F(ProfilerTest, UnnamedScopeStaysOffTheStack) {
  CProfScope loose(nullptr);
  // Without a name the scope adds nothing: it points at the root and is not linked into the stack
  // of open scopes.
  EXPECT_EQ(loose.node, Root());
  EXPECT_FALSE(loose.ListIsLinked());
  OpenAB("B");
  EXPECT_NE(Root()->ProfFindChild("A"), nullptr) << "A opens below the root, not below the unnamed scope";
}
