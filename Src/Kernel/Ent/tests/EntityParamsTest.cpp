// Creation parameters, attachment conditions, attachment axes and origin placement.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Random.h"
#include "Ent/EntityParams.h"

using namespace TRV;

namespace {

// Rand() answers `value` every time.
class CConstantGen : public IMathRandGen {
 public:
  explicit CConstantGen(uint32_t value) : mValue(value) {}
  uint32_t Rand() override { return mValue; }
  void Seed(uint32_t) override {}
  uint32_t Max() override { return 0xFFFFFFFFu; }

 private:
  uint32_t mValue;
};

// Joins pairs in stored order with ';' after each, for example "Weapon=Sword;Hat=Red;".
std::string Listed(const CEntityParams& params) {
  std::string all;
  for (uint32_t i = 0; i < params.GetCount(); ++i)
    all += std::string(*params.GetName(i)) + "=" + *params.GetValue(i) + ";";
  return all;
}

TEST(EntityParamsTest, Parse) {
  struct Case {
    const char* text;
    uint32_t draw;  // what the generator answers
    const char* listed;
  };
  const Case cases[] = {
      {nullptr, 0, ""},
      {"", 0, ""},
      {" Weapon = Sword , Hat=Red", 0, "Weapon=Sword;Hat=Red;"},
      {"Weapon=Sword,Weapon=Axe", 0, "Weapon=Axe;"},
      {"Gait=(walk|run|idle)", 0, "Gait=walk;"},
      {"Gait=(walk|run|idle)", 4, "Gait=run;"},
      {"Gait=( | )", 0, ""},
      {"Gait=(a", 7, "Gait=a;"},
      {"A=1,,B=2", 0, "A=1;,B=2;"},
      {"=1,B=,C", 0, ""},
      {"Name=(x|)", 9, "Name=x;"},
  };
  // Whitespace around names and values is dropped; a repeated name keeps its first place but takes
  // the last value; a parenthesised choice picks an entry by the generator's value (0 gives walk,
  // 4 gives run); empty choices, empty names and empty values give no pair; an unclosed list still
  // yields its entry; and an empty item between commas leaves the next name starting with a comma.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    CConstantGen gen(c.draw);
    // The constant generator is swapped in only around Parse and restored at once, so later code
    // keeps the global one.
    IMathRandGen* saved = MATH_GetRandGen();
    MATH_SetRandGen(&gen);
    CEntityParams params;
    params.Parse(c.text);
    MATH_SetRandGen(saved);
    EXPECT_EQ(Listed(params), c.listed);
  }
  // Any length is taken whole.
  const std::string longValue(2000, 'v');
  CEntityParams params;
  params.Parse(("Long=" + longValue + ",Short=s").c_str());
  // Find ignores letter case.
  EXPECT_EQ(std::string(*params.Find(COrbRefString("long"))), longValue);
  EXPECT_STREQ(*params.Find(COrbRefString("Short")), "s");
}

// A blueprint's list of many names is read with work that grows with its pairs: each
// pair looks its name up among a few others, not among every name before it.
TEST(EntityParamsTest, ManyNamesAreReadInTimeOfTheirCount) {
  // 20000 distinct names, then 10000 lower-case repeats of the even ones: 30000 pairs. The repeats
  // replace values, so the count stays 20000, even names read "second" and odd ones "first".
  constexpr uint32_t kNames = 20000;
  std::string text;
  for (uint32_t i = 0; i < kNames; ++i) text += "Name" + std::to_string(i) + "=first,";
  for (uint32_t i = 0; i < kNames; i += 2) text += "name" + std::to_string(i) + "=second,";
  const uint64_t before = CEntityParams::StaticNameLookupSteps();
  CEntityParams params;
  params.Parse(text.c_str());
  const uint64_t steps = CEntityParams::StaticNameLookupSteps() - before;
  const uint64_t pairs = kNames + kNames / 2;
  // At most 4 steps per pair, 120000 here; scanning every earlier name would take about 200
  // million steps for the first 20000 pairs alone.
  EXPECT_LE(steps, 4 * pairs);
  ASSERT_EQ(params.GetCount(), kNames);
  for (uint32_t i : {0u, 1u, 9998u, kNames - 1}) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(*params.GetValue(i), i % 2 ? "first" : "second");
    EXPECT_STREQ(*params.Find(COrbRefString(("NAME" + std::to_string(i)).c_str())), i % 2 ? "first" : "second");
  }
}

// ENT_JoinParams writes the defaults last to first, then the params, joined by commas and skipping
// empty texts. Since the last value of a name wins, params override every default and earlier
// defaults override later ones, so Sword beats Bow.
TEST(EntityParamsTest, DefaultsComeFirstInReverseOrder) {
  struct Case {
    std::vector<const char*> defaults;
    const char* params;
    const char* joined;
    const char* weapon;
  };
  const Case cases[] = {
      {{"Weapon=Sword"}, "Weapon=Axe", "Weapon=Sword,Weapon=Axe", "Axe"},
      {{"Weapon=Sword", "Weapon=Bow"}, nullptr, "Weapon=Bow,Weapon=Sword", "Sword"},
      {{"", "Weapon=Bow"}, "", "Weapon=Bow", "Bow"},
      {{}, nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joined);
    TDatArray<const char*> defaults;
    for (const char* d : c.defaults) defaults.AddItem(d);
    TDatArray<char> joined;
    ENT_JoinParams(defaults, c.params, joined);
    EXPECT_STREQ(joined.GetData(), c.joined);
    CEntityParams params;
    params.Parse(joined.GetData());
    EXPECT_STREQ(*params.Find(COrbRefString("weapon")), c.weapon);
  }
}

// Matches takes "name=value", drops surrounding spaces and compares both parts without case; a
// missing '=', empty name or value, empty text or null never matches.
TEST(EntityParamsTest, Conditions) {
  CEntityParams params;
  params.Parse("weapon=SWORD,hat=red");
  const std::pair<const char*, bool> cases[] = {
      {"Weapon = sword", true}, {"hat=RED", true},  {"hat=blue", false}, {"shoe=red", false},
      {"weapon", false},        {"=sword", false},  {"weapon= ", false}, {"", false},
      {nullptr, false},
  };
  for (const auto& [condition, matches] : cases)
    EXPECT_EQ(params.Matches(condition), matches) << (condition ? condition : "(null)");
}

void ExpectVec(const VVec3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
  EXPECT_NEAR(v.z, z, 1e-6f);
}

TEST(EntityParamsTest, AttachAxes) {
  // Rows (0,1,0), (0,0,-1), (1,0,0), transposed.
  VAxes3 a = ENT_AttachAxes("Y-ZX");
  ExpectVec(a.x, 0, 0, 1);
  ExpectVec(a.y, 1, 0, 0);
  ExpectVec(a.z, 0, -1, 0);
  // None of these texts has three axis letters (two letters, a 'W', empty, a bare '-'), and each
  // gives the identity.
  for (const char* identity : {"XY", "XYW", "", "-", "x-y"}) {
    SCOPED_TRACE(identity);
    VAxes3 i = ENT_AttachAxes(identity);
    ExpectVec(i.x, 1, 0, 0);
    ExpectVec(i.y, 0, 1, 0);
    ExpectVec(i.z, 0, 0, 1);
  }
  // Lower-case letters work too: "zyx" swaps the x and z axes.
  VAxes3 lower = ENT_AttachAxes("zyx");
  ExpectVec(lower.x, 0, 0, 1);
  ExpectVec(lower.z, 1, 0, 0);
}

// A 90-degree first angle turns the x axis onto y, the second turns y onto z and the third turns z
// onto x; the origin is kept and the scale applies to all three axes.
TEST(EntityParamsTest, OriginRotations) {
  const VCoords3 roll = ENT_OriginCoords(VVec3(1, 2, 3), 90, 0, 0, 2);
  ExpectVec(roll.axes.x, 0, 1, 0);
  ExpectVec(roll.origin, 1, 2, 3);
  ExpectVec(roll.scale, 2, 2, 2);
  ExpectVec(ENT_OriginCoords(VVec3(0, 0, 0), 0, 90, 0, 1).axes.y, 0, 0, 1);
  ExpectVec(ENT_OriginCoords(VVec3(0, 0, 0), 0, 0, 90, 1).axes.z, 1, 0, 0);
}

}  // namespace
