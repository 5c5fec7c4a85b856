/*
 * Checks the name table, FString and the C-string helpers, the number readers and the engine
 * containers against worked cases. Name tests use names beginning with NameTest and look them up
 * both with FNAME_Find, which does not add, and with the one-argument constructor, which does. The
 * atof tests compare appAtof with strtod_l in the C locale: one checks bit for bit over thousands
 * of random texts, and the other checks values under a decimal-comma locale built in a scratch
 * folder. Container tests pin down insertion order, oldest-versus-newest lookup in multimaps and
 * the return values of the array helpers.
 */
#include <locale.h>
#include <cstring>
#include <random>
#include <gmock/gmock.h>

#include <clocale>

#include "EngineTestSupport.h"

namespace {

TEST(NameTest, FindAddAndCase) {
  // FNAME_Find on a name that was never added returns NAME_None instead of adding it.
  EXPECT_EQ(FName("NameTestNeverSeen", FNAME_Find), NAME_None);
  FName added("NameTestMixed", FNAME_Add);
  EXPECT_NE(added, NAME_None);
  EXPECT_EQ(FName("nametestmixed", FNAME_Find), added);
  // Lookup folds case, so any spelling finds the entry.
  EXPECT_EQ(FName("NAMETESTMIXED"), added);
  EXPECT_STREQ(*FName("NAMETESTMIXED"), "NameTestMixed");  // first spelling kept
  // Empty text, null and "none" (which folds to "None") all give NAME_None.
  EXPECT_EQ(FName(""), NAME_None);
  EXPECT_EQ(FName(nullptr), NAME_None);
  EXPECT_EQ(FName("none"), NAME_None);
  // Only A-Z fold: the neighbours of the letter ranges and bytes above 127 stay apart.
  struct Pair {
    const char* a;
    const char* b;
    bool same;
  } pairs[] = {{"NameTest_LongerThanEightBytes_Q", "nametest_longerthaneightbytes_q", true},
               {"NameTest@[", "NameTest`{", false},
               {"NameTest\xC4", "NameTest\xE4", false},
               {"NameTestZ", "NameTestz", true}};
  // '@' and '[' border A–Z, and '`' and '{' are each 32 above them, so folding by setting bit 0x20
  // would wrongly join them. 0xC4 and 0xE4 also differ by 32 and must stay apart.
  for (const Pair& p : pairs) EXPECT_EQ(FName(p.a) == FName(p.b), p.same) << p.a;
  FName intrinsic("NameTestIntrinsic", FNAME_Intrinsic);
  ASSERT_NE(FName::GetEntry(intrinsic.GetIndex()), nullptr);
  // A name added with FNAME_Intrinsic has bit 0 set in its entry's flags.
  EXPECT_EQ(FName::GetEntry(intrinsic.GetIndex())->Flags & 1u, 1u);
}

TEST(NameTest, FixedIndices) {
  struct Case {
    int32_t index;
    const char* text;  // null: no entry
  } cases[] = {{0, "None"}, {760, "Config"}, {767, "Dialog"}, {796, "Warning"}, {1, nullptr}, {761, nullptr}, {795, nullptr}, {-1, nullptr}, {1 << 30, nullptr}};
  for (const Case& c : cases) {
    FNameEntry* e = FName::GetEntry(c.index);
    if (c.text) {
      ASSERT_NE(e, nullptr) << c.index;
      EXPECT_STREQ(e->Name, c.text);
      // Looking up a fixed name by its text returns the index it is stored at.
      EXPECT_EQ(FName(c.text, FNAME_Find).GetIndex(), c.index);
    } else {
      EXPECT_EQ(e, nullptr) << c.index;
    }
  }
  // A name added by the one-argument constructor gets an index above every fixed one.
  EXPECT_GT(FName("NameTestAfterFixed").GetIndex(), 796);
}

TEST(StringTest, Operations) {
  FString s("Quest.Greet.Two");
  FString l, r;
  EXPECT_TRUE(s.Split(".", &l, &r));
  EXPECT_EQ(l.Std(), "Quest");
  EXPECT_EQ(r.Std(), "Greet.Two");
  EXPECT_TRUE(s.Split(".", &l, &r, true));
  EXPECT_EQ(l.Std(), "Quest.Greet");
  EXPECT_EQ(r.Std(), "Two");
  EXPECT_FALSE(s.Split("/", &l, &r));
  EXPECT_EQ(s.InStr("."), 5);
  // rfind gives the last '.', at 11, so the right-hand split yields "Quest.Greet" and "Two".
  EXPECT_EQ(s.InStr(".", true), 11);
  EXPECT_EQ(s.InStr("x"), -1);
  EXPECT_EQ(s.Mid(6, 5).Std(), "Greet");
  // Start 40 is clamped to the length 15, leaving nothing.
  EXPECT_EQ(s.Mid(40).Std(), "");
  EXPECT_EQ(s.Mid(-3, 2).Std(), "Qu");
  EXPECT_EQ(s.Left(5).Std(), "Quest");
  EXPECT_EQ(s.Left(99).Std(), s.Std());
  EXPECT_EQ(s.Right(3).Std(), "Two");
  EXPECT_EQ(s.LeftChop(4).Std(), "Quest.Greet");
  EXPECT_EQ(s.LeftChop(99).Std(), "");
  EXPECT_EQ(s.Caps().Std(), "QUEST.GREET.TWO");
  EXPECT_EQ(FString("ab").Insert(1, "XY").Std(), "aXYb");
  EXPECT_EQ(FString::Printf("%d-%s", 7, "x").Std(), "7-x");
  EXPECT_EQ((FString("a") + "b" + FString("c")).Std(), "abc");
  EXPECT_EQ(FString(3, "abcdef").Std(), "abc");
  // == folds only A–Z and still requires equal lengths.
  EXPECT_TRUE(FString("PLAYER") == FString("player"));
  EXPECT_FALSE(FString("PLAYER") == FString("players"));
  EXPECT_EQ(appStricmp("abc", "ABD") < 0, true);
  // Case counts here: 'a' is 97 and 'A' is 65, so the first string is greater.
  EXPECT_EQ(appStrcmp("abc", "ABC") > 0, true);
  EXPECT_STREQ(appStrrchr("a\\b\\c", '\\'), "\\c");
  EXPECT_EQ(appStrlen(nullptr), 0);
}

TEST(StringTest, Atoi) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},          {"  -17x", -17},       {"+8", 8},
      {"\t 5", 5},         {"", 0},               {"abc", 0},
      {"0x1F", 0},         {"2147483647", 2147483647}, {"2147483648", 2147483647},
      {"-2147483648", INT32_MIN}, {"-99999999999999999999", INT32_MIN}, {"99999999999999999999999", 2147483647},
      {"- 5", 0},
  };
  // "2147483648" reaches the 2^31 cap and comes back as INT32_MAX, while "-2147483648" negates the
  // same cap to INT32_MIN. "0x1F" stops at the 'x' after reading 0.
  for (const Case& c : cases) EXPECT_EQ(appAtoi(c.text), c.value) << c.text;
}

TEST(StringTest, AtofShortDecimalsReadAsTheLibraryReadsThem) {
  // Short decimals take a quicker way than the library's reading: bit for bit the
  // same value over random texts of every shape near it.
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  std::mt19937 rng(94);
  const char* tails[] = {"", "", "", "x", "e3", "E-2", ".", ",5", " 7", "0x1", "f"};
  const char* heads[] = {"", "", "", "-", "+", " ", "\t-", "0x", ".", "-."};
  // These fixed texts sit on the edges of the quick path: fifteen and sixteen nines, a fifteenth
  // decimal place, signed zeros, a lone point or sign, and words that only the library reads.
  std::vector<std::string> texts = {"-0", "-0.0", "0", ".", "-", "1.", ".5", "999999999999999", "9999999999999999",
                                    "0.000000000000001", "1234567.891", "inf", "nan", "1e", "1.5.3", "+.5", ""};
  for (int i = 0; i < 20000; ++i) {
    std::string t = heads[rng() % std::size(heads)];
    // Up to 17 digits, so texts fall on either side of the 15-digit limit.
    int digits = static_cast<int>(rng() % 18);
    // point runs from -1 to digits. At -1 or at digits no '.' is placed, since d never equals it,
    // and at 0 the text starts with '.'.
    int point = static_cast<int>(rng() % (digits + 2)) - 1;
    for (int d = 0; d < digits; ++d) {
      if (d == point) t += '.';
      t += static_cast<char>('0' + rng() % 10);
    }
    t += tails[rng() % std::size(tails)];
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    double want = strtod_l(t.c_str(), nullptr, c), got = appAtof(t.c_str());
    // memcmp is used rather than == so that -0.0 and 0.0 count as different.
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << "'" << t << "': " << got << " (library " << want << ")";
  }
  freelocale(c);
}

TEST(StringTest, AtofIgnoresTheProcessLocale) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"1.5", 1.5}, {"-2.25e1", -22.5}, {" .5", 0.5}, {"3", 3.0}, {"x", 0.0}, {"1,5", 1.0}};
  // A decimal-comma locale, made in a scratch folder when the system has none.
  enginetest::ScratchFolder dir;
  // Building the locale into the scratch folder and pointing LOCPATH there means the system need
  // not have it installed.
  std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir.Path + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no localedef";
  std::string old = std::setlocale(LC_ALL, nullptr);
  setenv("LOCPATH", dir.Path.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  // strtod under this locale stops at '.', so "1.5" gives 1.0, which shows the comma locale is
  // active.
  EXPECT_DOUBLE_EQ(std::strtod("1.5", nullptr), 1.0);  // the locale is in force
  // appAtof still reads '.' as the point, and "1,5" stops at the comma and gives 1.0.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(appAtof(c.text), c.value) << c.text;
  // Restores the locale and environment, so later tests run in the previous locale.
  std::setlocale(LC_ALL, old.c_str());
  unsetenv("LOCPATH");
}

TEST(ContainersTest, MapKeepsInsertionOrder) {
  TMap<FString, int> m;
  // 'a' and 'A' are separate keys, because map keys compare byte-wise rather than with FString's
  // case-free ==.
  for (const char* k : {"z", "a", "m", "A"}) m.Set(k, static_cast<int>(k[0]));
  // Setting an existing key changes its value but keeps its first position.
  m.Set("a", 1);
  std::vector<std::string> keys;
  for (auto& p : m) keys.push_back(p.first.Std());
  EXPECT_THAT(keys, ::testing::ElementsAre("z", "a", "m", "A"));  // keys compare byte-wise
  ASSERT_NE(m.Find("a"), nullptr);
  EXPECT_EQ(*m.Find("a"), 1);
  EXPECT_EQ(m.Remove("z"), 1);
  // FindRef returns the stored value, here the character code of 'm'.
  EXPECT_EQ(m.FindRef("m"), 'm');
  EXPECT_EQ(m.Find("zz"), nullptr);
}

TEST(ContainersTest, MultiMapFindFirstMultiFindNewestFirst) {
  TMultiMap<FString, FString> m;
  m.Add("NextNode", "A");
  m.Add("Speaker", "Tobel");
  m.Add("NextNode", "B");
  m.Add("NextNode", "C");
  ASSERT_NE(m.Find("NextNode"), nullptr);
  // Find gives the oldest value for the key, and the next line shows the lookup is case-sensitive.
  EXPECT_EQ(m.Find("NextNode")->Std(), "A");
  EXPECT_EQ(m.Find("nextnode"), nullptr);
  TArray<FString> all;
  m.MultiFind("NextNode", all);
  ASSERT_EQ(all.Num(), 3);
  // MultiFind lists the values newest first: C, B, A.
  EXPECT_EQ(all(0).Std(), "C");
  EXPECT_EQ(all(2).Std(), "A");
}

TEST(ContainersTest, LargeMultiMapAgreesWithSmall) {
  // Past a few dozen pairs the map keeps an index; answers stay the same.
  for (int size : {10, 33, 200}) {
    TMultiMap<FString, int> m;
    for (int i = 0; i < size; ++i) m.Add(FString::Printf("k%d", i % 7), i);
    for (int k = 0; k < 7; ++k) {
      FString key = FString::Printf("k%d", k);
      ASSERT_NE(m.Find(key), nullptr);
      EXPECT_EQ(*m.Find(key), k) << size;
      TArray<int> all;
      m.MultiFind(key, all);
      // The newest value for key k is the largest i below size with i % 7 == k. For size 33 and k
      // 2, that is 30/7*7+2 = 30, followed by 23, 16, 9 and 2. After the loop expected is -5, so
      // adding 7 gives k, which confirms the last value listed was the oldest.
      int expected = (size - 1 - k) / 7 * 7 + k;  // newest first
      for (int v : all) {
        EXPECT_EQ(v, expected) << size;
        expected -= 7;
      }
      EXPECT_EQ(expected + 7, k);
    }
    EXPECT_EQ(m.Find("K0"), nullptr);
  }
}

TEST(ContainersTest, ArrayUniqueAndRemoveAll) {
  TArray<int> a;
  a.AddItem(1);
  a.AddItem(2);
  a.AddItem(1);
  // AddUniqueItem returns 1, the index of the existing 2, without adding it. A new 3 goes in at
  // index 3.
  EXPECT_EQ(a.AddUniqueItem(2), 1);
  EXPECT_EQ(a.AddUniqueItem(3), 3);
  // RemoveItem removes every 1 and returns how many it removed, leaving 2 and 3.
  EXPECT_EQ(a.RemoveItem(1), 2);
  EXPECT_EQ(a.Num(), 2);
  EXPECT_EQ(a(0), 2);
}

}  // namespace
