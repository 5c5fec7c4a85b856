#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Orb/OrbRefString.h"

using namespace TRV;

namespace {

COrbRefStringTable* Table() { return COrbRefString::StaticGetGlobalTable(); }

}  // namespace

TEST(RefStringTest, EmptyTextIsHandleZero) {
  COrbRefString a(static_cast<const char*>(nullptr));
  COrbRefString b("");
  COrbRefString c;
  for (const COrbRefString* s : {&a, &b, &c}) {
    EXPECT_EQ(s->GetHandle(), 0u);
    EXPECT_STREQ(**s, "");
  }
  EXPECT_EQ(Table()->TableAddReference(0), 0u);
  EXPECT_EQ(Table()->TableRemoveReference(0), 0u);
  EXPECT_EQ(COrbRefString::StaticIndexForString(""), 0u);
  EXPECT_EQ(COrbRefString::StaticIndexForString(nullptr), 0u);
}

TEST(RefStringTest, CaseVariantsShareOneHandleAndTheFirstSpelling) {
  COrbRefString first("RefStrMixedCase");
  COrbRefString upper("REFSTRMIXEDCASE");
  COrbRefString lower("refstrmixedcase");
  EXPECT_NE(first.GetHandle(), 0u);
  EXPECT_EQ(first, upper);
  EXPECT_EQ(first, lower);
  EXPECT_STREQ(*lower, "RefStrMixedCase");
  EXPECT_EQ(Table()->TableAddReference(first), 4u);  // three holders and this one
  EXPECT_EQ(Table()->TableRemoveReference(first), 3u);
}

TEST(RefStringTest, FreedHandlesAreReusedLastFreedFirst) {
  uint32_t a, b;
  {
    COrbRefString sa("RefStrFreeA");
    COrbRefString sb("RefStrFreeB");
    a = sa;
    b = sb;
    // sb is destroyed first, then sa: sa's entry was freed last.
  }
  uint32_t count = Table()->TableGetCount();
  COrbRefString c("RefStrFreeC");
  COrbRefString d("RefStrFreeD");
  EXPECT_EQ(c.GetHandle(), a);
  EXPECT_EQ(d.GetHandle(), b);
  EXPECT_EQ(Table()->TableGetCount(), count) << "recycled entries do not grow the table";
  EXPECT_STREQ(*c, "RefStrFreeC");
}

TEST(RefStringTest, IndexForStringTakesNoReference) {
  uint32_t h = COrbRefString::StaticIndexForString("RefStrNoRef");
  ASSERT_NE(h, 0u);
  EXPECT_STREQ(Table()->TableStringForIndex(h), "RefStrNoRef");
  EXPECT_EQ(Table()->TableRemoveReference(h), 0u) << "a count of 0 stays 0";
  EXPECT_STREQ(Table()->TableStringForIndex(h), "RefStrNoRef") << "the entry stays live";
  EXPECT_EQ(Table()->TableAddReference(h), 1u);
  EXPECT_EQ(Table()->TableRemoveReference(h), 0u);
  EXPECT_STREQ(Table()->TableStringForIndex(h), "") << "released for good";
  EXPECT_LT(h, Table()->TableGetCount());
}

TEST(RefStringTest, SelfAssignmentKeepsTheOnlyReference) {
  COrbRefString s("RefStrSelf");
  uint32_t h = s;
  s = s;
  EXPECT_STREQ(*s, "RefStrSelf");
  s = h;
  EXPECT_STREQ(*s, "RefStrSelf");
  s = "refstrself";
  EXPECT_EQ(s.GetHandle(), h);
  EXPECT_STREQ(*s, "RefStrSelf");
  EXPECT_EQ(Table()->TableAddReference(h), 2u);
  Table()->TableRemoveReference(h);
}

TEST(RefStringTest, CopiesAndMovesCountReferences) {
  COrbRefString a("RefStrCopies");
  {
    COrbRefString b(a);
    COrbRefString c(static_cast<COrbRefString&&>(b));
    EXPECT_EQ(b.GetHandle(), 0u);
    EXPECT_EQ(c, a);
    EXPECT_EQ(Table()->TableAddReference(a), 3u);
    Table()->TableRemoveReference(a);
  }
  EXPECT_EQ(Table()->TableAddReference(a), 2u);
  Table()->TableRemoveReference(a);
}

TEST(RefStringTest, StaleHandlesHoldNothing) {
  uint32_t stale;
  {
    COrbRefString gone("RefStrStaleGone");
    stale = gone;
  }
  // Made from a freed handle: it takes no reference, so it keeps none.
  COrbRefString fromStale(stale);
  COrbRefString assigned;
  assigned = stale;
  EXPECT_EQ(fromStale.GetHandle(), 0u);
  EXPECT_EQ(assigned.GetHandle(), 0u);
  // The table gives the number to the next new string; releasing the stale holders
  // must leave that string's count alone.
  COrbRefString reused("RefStrStaleReused");
  ASSERT_EQ(reused.GetHandle(), stale);
  fromStale = COrbRefString();
  assigned = static_cast<const char*>(nullptr);
  EXPECT_STREQ(*reused, "RefStrStaleReused");
  EXPECT_EQ(Table()->TableAddReference(reused), 2u);
  EXPECT_EQ(Table()->TableRemoveReference(reused), 1u);
}

// Tens of thousands of names, as a large workspace interns, with case variants and
// names freed and interned again while the table grows: every look-up gives what a
// plain map from the folded text to the first spelling and its handle gives.
TEST(RefStringTest, LookUpsOverManyNamesMatchAPlainMap) {
  std::mt19937 random(94);
  struct SExpected {
    std::string spelling;
    uint32_t handle;
  };
  std::map<std::string, SExpected> expected;  // by lower-case text
  std::vector<COrbRefString> held;
  auto fold = [](std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  auto vary = [&](std::string text) {
    for (char& c : text)
      if (random() % 2) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 12000; ++i) {
      std::string name = "grow" + std::to_string(random() % 20000) + "_" + std::string(random() % 4, 'x');
      COrbRefString ref(vary(name).c_str());
      auto found = expected.find(fold(name));
      if (found == expected.end()) {
        expected[fold(name)] = {*ref, ref.GetHandle()};
      } else {
        ASSERT_EQ(ref.GetHandle(), found->second.handle) << name;
        ASSERT_EQ(std::string(*ref), found->second.spelling) << name;
      }
      held.push_back(std::move(ref));
    }
    for (const auto& [folded, entry] : expected) {
      ASSERT_EQ(COrbRefString::StaticIndexForString(vary(folded).c_str()), entry.handle) << folded;
      ASSERT_STREQ(Table()->TableStringForIndex(entry.handle), entry.spelling.c_str());
    }
    // Let about half the names go; their entries are freed and their texts forgotten.
    std::shuffle(held.begin(), held.end(), random);
    held.resize(held.size() / 2);
    std::map<std::string, SExpected> kept;
    for (const COrbRefString& ref : held) kept[fold(*ref)] = {*ref, ref.GetHandle()};
    expected.swap(kept);
  }
}
