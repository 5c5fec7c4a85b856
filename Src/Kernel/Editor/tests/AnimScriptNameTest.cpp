/*
 * Checks how SplitScriptName breaks an animation script name into slot, underscored name, base,
 * trailing-digit version, weapon and posture. The names cover no dash, a leading or trailing dash,
 * extra dots, all digits, and parts several hundred characters long. A null name returns false and
 * leaves slot as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "Editor/AnimScriptName.h"

namespace TRV {
namespace {

TEST(SplitScriptName, SplitsByTheScheme) {
  const std::string longSlot(300, 'S');
  const std::string longBase(290, 'b');
  // A slot of 300 and a base of 290 characters make a name of over 600, so any part cut short at a
  // fixed length would fail.
  const std::string longName = longSlot + "-" + longBase + "12.Hurt.SM";
  struct Case {
    std::string name;
    std::string slot, underscored, base, version, weapon, posture;
  };
  const Case cases[] = {
      {"Walk01", "Walk", "Walk01", "Walk01", "01", "", ""},
      {"Run-RunFrwd02.Hurt.SM", "Run", "RunFrwd02_Hurt_SM", "RunFrwd02", "02", "SM", "Hurt"},
      {"Jump.LG", "Jump", "Jump_LG", "Jump", "", "LG", ""},
      {"Wave", "Wave", "Wave", "Wave", "", "", ""},
      {"A.B.C.D", "A.B", "A_B_C_D", "A.B", "", "D", "C"},
      {"-x", "x", "x", "x", "", "", ""},
      {"Walk-", "Walk", "", "", "", "", ""},
      {"Idle-Chat-Long3", "Idle", "Chat-Long3", "Chat-Long3", "3", "", ""},
      {"007", "", "007", "007", "007", "", ""},
      {longName, longSlot, longBase + "12_Hurt_SM", longBase + "12", "12", "SM", "Hurt"},
  };
  for (const Case& c : cases) {
    // Only the first 40 characters are traced, so the long name does not flood the failure
    // message.
    SCOPED_TRACE(c.name.substr(0, 40));
    // Outputs start filled, so that every one is seen to be set.
    CDatString slot("?"), underscored("?"), base("?"), version("?"), weapon("?"), posture("?");
    ASSERT_TRUE(SplitScriptName(c.name.c_str(), slot, underscored, base, version, weapon, posture));
    EXPECT_EQ(std::string(*slot), c.slot);
    EXPECT_EQ(std::string(*underscored), c.underscored);
    EXPECT_EQ(std::string(*base), c.base);
    EXPECT_EQ(std::string(*version), c.version);
    EXPECT_EQ(std::string(*weapon), c.weapon);
    EXPECT_EQ(std::string(*posture), c.posture);
  }
  CDatString slot("kept"), underscored, base, version, weapon, posture;
  EXPECT_FALSE(SplitScriptName(nullptr, slot, underscored, base, version, weapon, posture));
  EXPECT_EQ(std::string(*slot), "kept");
}

}  // namespace
}  // namespace TRV
