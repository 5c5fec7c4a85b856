// The ability catalogue: every command name resolves to its class after load, and
// the categories come in the order of their first registered class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Class.h"
#include "Ent/AbilityClass.h"
#include "Orb/OrbRefString.h"
#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

using namespace TRV;

// One catalogue entry: the command name (AbilityClassGetName(false)), the class name, the label
// (AbilityClassGetName(true)) and the category.
struct SRow {
  const char* command;
  const char* className;
  const char* label;
  const char* category;
};

// The library's classes in registration order. Rows are only ever added.
const SRow kRows[] = {
    {"ApplyLipsyncCurve", "AApplyLipsyncCurve", "Apply Lipsync Curve", "Node Abilities"},
    {"ExecChildScript", "AExecChildScript", "Execute Child Script", "General Abilities"},
    {"HideEntity", "AHideEntity", "Hide Entity", "General Abilities"},
    {"SurfaceWalkers", "ASurfaceWalkers", "Surface Walkers", "Attachment Abilities"},
    {"MaterialColorTest", "AMaterialColorTest", "Material Color Warp", "Material Abilities"},
    {"MaterialAlphaFader", "AMaterialAlphaFader", "Material Alpha Fader", "Material Abilities"},
    {"PlaySound", "APlaySound", "Play Sound File", "Editor-Only Abilities"},
    {"ApplyBoneFrames", "AApplyBoneFrames", "Apply Bone Frames", "Node Abilities"},
    {"NodeActivate", "ANodeActivate", "Node Filter", "Node Abilities"},
    {"BoneRotator", "ABoneRotator", "Node Rotator", "Node Abilities"},
    {"BoneRotator2", "ABoneRotator2", "Node Rotator 2", "Node Abilities"},
    {"BoneTranslator", "ABoneTranslator", "Node Translator", "Node Abilities"},
    {"BoneOscillatorTest", "ABoneOscillatorTest", "Node Oscillator", "Node Abilities"},
    {"BoneNoiseTest", "ABoneNoiseTest", "Node Noise", "Node Abilities"},
    {"NodeScale", "ANodeScale", "Node Scaler", "Node Abilities"},
    {"NodeGravity", "ANodeGravity", "Node Gravity Well", "Node Abilities"},
    {"NodeReach", "ANodeReach", "Node IK Reach", "Node Abilities"},
    {"NodeLook", "ANodeLook", "Node Look At", "Node Abilities"},
    {"NodeLook2", "ANodeLook2", "Node Look At 2", "Node Abilities"},
    {"PointGravity", "APointGravity", "Point Gravity Well", "Vertex Abilities"},
    {"PointShockwave", "APointShockwave", "Point Shockwave", "Vertex Abilities"},
    {"PointRippler", "APointRippler", "Point Rippler", "Vertex Abilities"},
    {"PointFlattener", "APointFlattener", "Point Flattener", "Vertex Abilities"},
    {"PointPlumper", "APointPlumper", "Point Plumper", "Vertex Abilities"},
};

std::string Flip(const char* text) {
  std::string s(text);
  // Inverts the case of each letter and leaves other characters as they are, so "PlaySound"
  // becomes "pLAYsOUND". The unsigned char cast keeps negative chars away from isupper.
  for (char& c : s) c = char(isupper((unsigned char)c) ? tolower(c) : toupper(c));
  return s;
}

TEST(AbilityCatalogue, EveryCommandResolvesToItsClassInAnyCase) {
  for (const SRow& row : kRows) {
    SCOPED_TRACE(row.command);
    RClass* record = RClass::StaticGetClassNamed(row.className);
    ASSERT_NE(record, nullptr);
    // Both the original and the flipped spelling must return the same class record, which shows
    // the command lookup ignores case.
    for (const std::string& name : {std::string(row.command), Flip(row.command)}) {
      AClass* found = AClass::StaticFindAbilityClass(COrbRefString(name.c_str()));
      EXPECT_EQ(found, record) << name;
    }
    AClass* cls = static_cast<AClass*>(record);
    EXPECT_STREQ(cls->AbilityClassGetName(false), row.command);
    EXPECT_STREQ(cls->AbilityClassGetName(true), row.label);
    EXPECT_STREQ(cls->AbilityClassGetCategoryName(), row.category);
    // Each class must have a non-empty description.
    EXPECT_NE(cls->AbilityClassGetDescription()[0], '\0');
  }
}

TEST(AbilityCatalogue, ClassesAndCategoriesKeepTheirOrder) {
  // Classes: rising positions in the class list.
  int32_t last = -1;
  for (const SRow& row : kRows) {
    int32_t at = -1;
    // The scan keeps the index of the last match. A class that is not registered leaves -1, and
    // that fails the strict comparison below even for the first row.
    for (uint32_t i = 0; i < RClass::StaticGetClassCount(); ++i)
      if (std::strcmp(RClass::StaticGetClassIndexed(i)->GetName(), row.className) == 0) at = int32_t(i);
    // Strictly rising positions require the kRows order. Classes from elsewhere may sit between
    // them.
    EXPECT_GT(at, last) << row.className;
    last = at;
  }
  // Categories: the order of their first row, compared with the registry's order
  // (other subsystems' categories may come before or between them).
  std::vector<std::string> expected;
  // Distinct categories in order of first appearance: Node, General, Attachment, Material,
  // Editor-Only, then Vertex.
  for (const SRow& row : kRows)
    if (std::find(expected.begin(), expected.end(), row.category) == expected.end()) expected.push_back(row.category);
  int32_t lastCategory = -1;
  for (const std::string& name : expected) {
    int32_t at = -1;
    // Same last-match scan, over the category registry instead of the class list.
    for (uint32_t i = 0; i < AClass::StaticAbilityClassGetCategoryCount(); ++i)
      if (name == AClass::StaticAbilityClassGetCategoryName(i)) at = int32_t(i);
    EXPECT_GT(at, lastCategory) << name;
    lastCategory = at;
  }
  // Within a category, classes keep the rows' order.
  for (const std::string& name : expected) {
    std::vector<std::string> want;
    for (const SRow& row : kRows)
      if (name == row.category) want.push_back(row.className);
    std::vector<std::string> have;
    // Classes from every registry entry with this name are joined together, so a category listed
    // twice would show up as extra classes.
    for (uint32_t i = 0; i < AClass::StaticAbilityClassGetCategoryCount(); ++i) {
      if (name != AClass::StaticAbilityClassGetCategoryName(i)) continue;
      const TDatArray<AClass*>* classes = AClass::StaticAbilityClassGetCategoryClasses(i);
      for (uint32_t k = 0; k < classes->GetCount(); ++k) have.push_back((*classes)[k]->GetName());
    }
    // Exact equality: each category must hold the listed classes in row order and no others.
    EXPECT_EQ(have, want) << name;
  }
}

}  // namespace

namespace {

// The lip-sync commands: each resolves on its class in any case; only the batch
// import has a "_Disabled" partner.
TEST(AbilityCatalogue, LipsyncCommandsResolveOnTheirClasses) {
  struct SCommandRow {
    const char* className;
    const char* command;
    const char* partner;  // null: always offered
  };
  const SCommandRow rows[] = {
      {"ROrbLipsyncCurve", "ImportVisemeText", nullptr},
      {"ROrbScripts", "BatchImportVisemeText", "BatchImportVisemeText_Disabled"},
  };
  for (const SCommandRow& row : rows) {
    SCOPED_TRACE(row.command);
    RClass* record = RClass::StaticGetClassNamed(row.className);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->GetCommandNamed(row.command), nullptr);
    EXPECT_NE(record->GetCommandNamed(Flip(row.command).c_str()), nullptr);
    // The partner's name is always the command plus "_Disabled". The check only compares whether
    // that command exists with whether row.partner is non-null.
    const std::string partner = std::string(row.command) + "_Disabled";
    EXPECT_EQ(record->GetCommandNamed(partner.c_str()) != nullptr, row.partner != nullptr);
  }
}

}  // namespace
