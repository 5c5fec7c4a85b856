/*
 * Tests how a fixup table encodes offset and count runs of strings or objects into command words,
 * and how the walker reads them back. Each case starts from a fresh table: a run over 4096 words
 * is split, and a run past a 64 KiB boundary gets an extra word before it. Closing with End
 * refuses further adds until Clear reopens the table. The walker must give back exactly the runs
 * that were added.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Orb/FixupTable.h"

using namespace TRV;

namespace {

// An empty table gives null commands, so this returns an empty vector for it rather than building
// one from a null pointer.
std::vector<uint32_t> Words(IOrbFixupTable& t) {
  const uint32_t* w = t.FixupTableGetCommands();
  return w ? std::vector<uint32_t>(w, w + t.FixupTableGetCount()) : std::vector<uint32_t>();
}

}  // namespace

TEST(FixupTableTest, RunsAreEncodedWithBaseWordsAndSplit) {
  struct Case {
    const char* what;
    bool objects;
    uint32_t offset, count;
    std::vector<uint32_t> words;
  } cases[] = {
      {"one string at 12", false, 12, 1, {0x4000000Cu}},
      {"three objects at 0x20", true, 0x20, 3, {0x50020020u}},
      {"the last word of a 100,000-byte block", false, 99996, 1, {0x80000001u, 0x4000869Cu}},
      {"4096 words fit one run", false, 0, 4096, {0x4FFF0000u}},
      {"4097 words split", true, 0, 4097, {0x5FFF0000u, 0x50004000u}},
      {"20000 words cross 64 KiB",
       false,
       0,
       20000,
       {0x4FFF0000u, 0x4FFF4000u, 0x4FFF8000u, 0x4FFFC000u, 0x80000001u, 0x4E1F0000u}},
  };
  for (const Case& c : cases) {
    COrbFixupTable t;
    // The same offset and count go through the adder that matches the case's kind.
    bool added = c.objects ? t.FixupTableAddObjects(c.offset, c.count) : t.FixupTableAddStrings(c.offset, c.count);
    EXPECT_TRUE(added) << c.what;
    EXPECT_EQ(Words(t), c.words) << c.what;
  }
}

TEST(FixupTableTest, EndClosesTheTable) {
  COrbFixupTable t;
  // A table with nothing added has no command buffer at all.
  EXPECT_EQ(t.FixupTableGetCommands(), nullptr);
  EXPECT_FALSE(t.FixupTableAddStrings(0, 0)) << "a count of 0 fails";
  EXPECT_TRUE(t.FixupTableAddStrings(4, 2));
  EXPECT_TRUE(t.FixupTableEnd());
  // End appends one word after the single run of two strings at offset 4.
  EXPECT_EQ(Words(t), (std::vector<uint32_t>{0x40010004u, 0xF0000000u}));
  EXPECT_FALSE(t.FixupTableAddObjects(8, 1)) << "a closed table refuses everything";
  EXPECT_FALSE(t.FixupTableEnd());
  t.FixupTableClear();
  // Clear empties the table and also reopens it, so the next add succeeds again.
  EXPECT_EQ(t.FixupTableGetCount(), 0u);
  EXPECT_TRUE(t.FixupTableAddObjects(8, 1));
}

TEST(FixupTableTest, WalkReadsWhatWasWritten) {
  COrbFixupTable t;
  t.FixupTableAddStrings(0, 5000);
  t.FixupTableAddObjects(70000, 2);
  t.FixupTableEnd();
  std::vector<SOrbFixupRun> runs;
  ORB_FixupWalk(t.FixupTableGetCommands(), t.FixupTableGetCount(), [&](const SOrbFixupRun& r) {
    runs.push_back(r);
    return true;
  });
  // The 5000 strings come back as 4096 + 904, and the second run starts at 4096 × 4 = 0x4000, so
  // offsets are in bytes and counts in words.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].offset, 0u);
  EXPECT_EQ(runs[0].count, 4096u);
  EXPECT_EQ(runs[1].offset, 0x4000u);
  EXPECT_EQ(runs[1].count, 904u);
  EXPECT_EQ(runs[2].kind, ORB_FIXUP_OBJECTS);
  EXPECT_EQ(runs[2].offset, 70000u);
  EXPECT_EQ(runs[2].count, 2u);
  // The objects at 70000 cover two 4-byte words ending at 70008, so a size of 70008 holds every
  // run and 70007, one byte short, does not.
  EXPECT_TRUE(ORB_FixupRunsInside(t.FixupTableGetCommands(), t.FixupTableGetCount(), 70008));
  EXPECT_FALSE(ORB_FixupRunsInside(t.FixupTableGetCommands(), t.FixupTableGetCount(), 70007));
}
