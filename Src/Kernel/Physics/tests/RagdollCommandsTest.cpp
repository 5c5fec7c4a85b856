// The ragdoll commands run by name, as a person runs them from the workspace menu:
// the Select Entry box answered by a chooser, the questions and input boxes by the
// scripted user.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "Core/WinResources.h"
#include "Orb/OrbBoneHierarchy.h"
#include "RagdollTestSupport.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace {

using namespace TRV;
using namespace ragtest;
using win32::ScriptedUser;
namespace user = win32::user;

// What an input box showed.
struct SInputSeen {
  std::string caption, prompt, initial;
};

// Copies at most 511 characters of a dialog control's text into a zeroed buffer. Longer text comes
// back cut short, and a control with no text yields the empty string.
std::string ItemText(HWND box, int id) {
  char text[512] = {};
  GetDlgItemTextA(box, id, text, sizeof(text));
  return text;
}

// Shared by every case in this file. SetUp and Restart clear it, so each case sees only the input
// boxes it caused itself.
std::vector<SInputSeen> gInputs;

// Queues the answer to the next input box: `text` typed and confirmed, or Cancel
// for null. What the box showed goes to gInputs.
void AnswerInput(const char* text) {
  // The capture step is queued ahead of the typing and the click. It therefore reads the box while
  // it still shows its starting text, before the scripted steps change or close it.
  ScriptedUser::Queue(user::Do([](HWND box) {
    char caption[256] = {};
    GetWindowTextA(box, caption, sizeof(caption));
    gInputs.push_back({caption, ItemText(box, int(IDC_WIN_INPUT_LABEL)), ItemText(box, int(IDC_WIN_INPUT_EDIT))});
  }));
  // A non-null text queues two steps, typing into the edit control and then OK. Null queues Cancel
  // alone, so passing nullptr scripts a cancelled box.
  if (text)
    ScriptedUser::Queue(user::Type(int(IDC_WIN_INPUT_EDIT), text), user::Click(IDOK));
  else
    ScriptedUser::Queue(user::Click(IDCANCEL));
}

// Captions of the message boxes shown, in order.
std::vector<std::string> Questions() {
  // Lists the caption of every entry in ScriptedUser's history, in the order shown, so callers
  // compare the whole sequence of boxes, refusals included.
  std::vector<std::string> captions;
  for (const win32::ShownBox& box : ScriptedUser::History()) captions.push_back(box.caption);
  return captions;
}

// Reads the data in memory through RagdollGetData(false) and lists names in the solids' array
// order.
std::vector<std::string> SolidBones(ROrbRagdoll* ragdoll) {
  std::vector<std::string> names;
  for (const SOrbRagdollSolid& s : ragdoll->RagdollGetData(false)->RagdollGetSolids()) names.push_back(*s.ParentBone);
  return names;
}

// Uses the same order as SolidBones, so the nth mass belongs to the nth bone name.
std::vector<float> Masses(ROrbRagdoll* ragdoll) {
  std::vector<float> masses;
  for (const SOrbRagdollSolid& s : ragdoll->RagdollGetData(false)->RagdollGetSolids()) masses.push_back(s.Mass);
  return masses;
}

// Each joint as "bone:first:second".
std::vector<std::string> JointNames(ROrbRagdoll* ragdoll) {
  // An empty link name leaves an empty field. For example, a joint with no second link gives
  // "Hip:Hip:".
  std::vector<std::string> names;
  for (const SOrbRagdollJoint& j : ragdoll->RagdollGetData(false)->RagdollGetJoints())
    names.push_back(std::string(*j.ParentBone) + ":" + *j.LinkBones.First + ":" + *j.LinkBones.Second);
  return names;
}

class RagdollCommandsTest : public ::testing::Test {
 protected:
  // Each test starts from an empty script and an empty input record. It builds a workspace folder
  // holding one file with the chain Root, Child, Grandchild. Each bone's parent is given by index:
  // Root has -1, Child has 0 and Grandchild has 1.
  void SetUp() override {
    ScriptedUser::Reset();
    gInputs.clear();
    workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    workspace->OrbItemSetName(COrbRefString("Test"));
    file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(workspace);
    file->OrbItemSetName(COrbRefString("Rags.orb"));
    // The skeleton lives in the same file as the ragdolls the tests create, so the chooser can be
    // answered with either.
    skeleton = NewObject<ROrbBoneHierarchy>(file, "Skeleton");
    BuildHierarchy(skeleton, {{"Root", -1, {}}, {"Child", 0, {}}, {"Grandchild", 1, {}}});
  }
  // The script is reset before the workspace is deleted, so no queued step outlives the test.
  void TearDown() override {
    ScriptedUser::Reset();
    delete workspace;
  }
  // A ragdoll of the file holding `solids` and `joints`, not modified.
  RLockableRagdoll* NewRagdoll(const char* name, const std::vector<SOrbRagdollSolid>& solids = {},
                               const std::vector<SOrbRagdollJoint>& joints = {}) {
    // The ragdoll is parented to the fixture's file, next to the skeleton.
    RLockableRagdoll* ragdoll = NewObject<RLockableRagdoll>(file, name);
    ROrbRagdollData* data = ragdoll->RagdollGetData(false);
    for (const SOrbRagdollSolid& s : solids) data->RagdollGetSolids().AddItem(s);
    for (const SOrbRagdollJoint& j : joints) data->RagdollGetJoints().AddItem(j);
    // Clearing the modified flag after filling the arrays makes OrbItemGetModified report only
    // what the command itself did.
    ragdoll->OrbObjClearModified();
    return ragdoll;
  }
  // The name is passed as a "%s" argument, not as the format string. ASSERT_TRUE fails the case if
  // the command does not run. The Pending check fails it if any queued step went unused, so each
  // script must match the boxes shown exactly.
  void Run(ROrbRagdoll* ragdoll, const char* command) {
    ASSERT_TRUE(ragdoll->ExecuteCommandf("%s", command)) << command;
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
  }
  // Used between the cases of one test in place of a fresh fixture. Objects are not deleted here,
  // so each case deletes its own ragdoll.
  void Restart() {
    ScriptedUser::Reset();
    gInputs.clear();
  }

  ROrbWorkspaceFolder* workspace = nullptr;
  ROrbFile* file = nullptr;
  ROrbBoneHierarchy* skeleton = nullptr;
};

TEST_F(RagdollCommandsTest, RegisteredOnTheRagdollClassInOrder) {
  RClass* cls = ROrbRagdoll::StaticGetClass();
  const char* const names[] = {"BuildFromHierarchy",    "BuildFromHierarchy_Disabled", "ScaleMasses",
                               "ScaleMasses_Disabled",  "CopySolidsFromRagdoll",       "CopyJointsFromRagdoll"};
  // Six commands in registration order: each run command with a partner is followed directly by
  // its _Disabled partner, and the two copy commands come last with none.
  ASSERT_EQ(cls->GetCommandCount(), 6u);
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    RClass::SRefCmd* command = cls->GetCommandIndexed(i);
    EXPECT_STREQ(*command->name, names[i]);
    // A partner is told apart by "_Disabled" in its name. Partners return an int, run commands
    // nothing, and no command takes parameters.
    const bool partner = std::string(names[i]).find("_Disabled") != std::string::npos;
    EXPECT_EQ(command->returnType.kind, partner ? uint32_t(RClass::REFCMD_KIND_INT) : uint32_t(RClass::REFCMD_KIND_NONE));
    EXPECT_EQ(command->parameters.GetCount(), 0u);
  }
}

TEST_F(RagdollCommandsTest, BuildFromHierarchy) {
  const float third = 100.0f / 3.0f;
  // The float value of 100/3 is pinned so that the expected masses compare exactly. The base mass
  // is divided by depth: 100 at depth 1, 50 at depth 2, 33.333332 at depth 3.
  ASSERT_EQ(third, 33.333332f);
  struct Case {
    const char* name;
    std::vector<SOrbRagdollSolid> solids;
    std::vector<SOrbRagdollJoint> joints;
    bool pick;                     // the chooser answers with the skeleton, else cancels
    const char* mass;              // the base mass typed; null: cancelled
    std::vector<int> answers;      // to the questions, in order
    std::vector<std::string> questions;
    std::vector<std::string> bones;  // the solids' bones afterwards
    std::vector<float> masses;
    bool hinges;                   // the joints are the skeleton's hinges afterwards
    bool modified;
    const char* refusal = nullptr;  // the text of the box naming the base mass
  };
  const std::string kCaption = "Build Ragdoll From Hierarchy";
  const std::vector<std::string> built = {"Root", "Child", "Grandchild"};
  // Three existing solids of mass 9: two on bones of the skeleton and one on a bone it lacks. This
  // makes a kept mass easy to tell from a rebuilt one.
  const std::vector<SOrbRagdollSolid> three = {Solid("Child", 9), Solid("Unknown", 9), Solid("Root", 9)};
  const std::vector<SOrbRagdollJoint> one = {Joint("Spine", "Spine", "Pelvis")};
  // These are the question captions when both replace questions are answered yes. The "all" list
  // adds the rebuild question, which is asked only after the solids are kept.
  const std::vector<std::string> both = {"Replace Solids", "Replace Joints"};
  const std::vector<std::string> all = {"Replace Solids", "Rebuild Solid Masses", "Replace Joints"};
  // In each refusal row, the single IDOK closes the box that names the base mass. The ragdoll then
  // keeps its three solids of mass 9, its Spine joint and its unmodified flag. A base mass of 1
  // gives 1, 0.5 and 1/3. The largest float divided by 2 and by 3 stays finite. In "rebuilding the
  // masses" Child gets 50 and Root 100, while Unknown keeps 9.
  const Case cases[] = {
      {"a new ragdoll", {}, {}, true, "100", {}, {}, built, {100, 50, third}, true, true},
      // The least base mass is taken as typed; below it is named in a box and builds
      // nothing, where it was raised to 1 without a word.
      {"the least base mass", {}, {}, true, "1", {}, {}, built, {1, 0.5f, 1.0f / 3}, true, true},
      {"a base mass below 1",
       three,
       one,
       true,
       "0.5",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass 0.5 is outside the range 1 to 3.40282e+38; nothing is built."},
      {"0",
       three,
       one,
       true,
       "0",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass 0 is outside the range 1 to 3.40282e+38; nothing is built."},
      {"-1",
       three,
       one,
       true,
       "-1",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass -1 is outside the range 1 to 3.40282e+38; nothing is built."},
      // An answer that is no number is named, as in Scale Masses, and builds nothing.
      {"no number",
       three,
       one,
       true,
       "abc",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass abc is not a number; nothing is built."},
      {"a number and a word",
       three,
       one,
       true,
       "100kg",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass 100kg is not a number; nothing is built."},
      // Below 1, however far, is named too.
      {"minus infinity",
       three,
       one,
       true,
       "-inf",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass -inf is outside the range 1 to 3.40282e+38; nothing is built."},
      {"below the float range",
       three,
       one,
       true,
       "-1e39",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass -1e39 is outside the range 1 to 3.40282e+38; nothing is built."},
      {"too close to 0",
       three,
       one,
       true,
       "1e-50",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass 1e-50 is outside the range 1 to 3.40282e+38; nothing is built."},
      {"digits then a word",
       three,
       one,
       true,
       "12abc",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass 12abc is not a number; nothing is built."},
      {"the largest float",
       {},
       {},
       true,
       "3.4028234e38",
       {},
       {},
       built,
       {3.4028234e38f, 3.4028234e38f / 2, 3.4028234e38f / 3},
       true,
       true},
      // What no float holds is named in a box and builds nothing.
      {"nan",
       three,
       one,
       true,
       "nan",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass nan is not a number; nothing is built."},
      {"infinity",
       three,
       one,
       true,
       "inf",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass inf is outside the range 1 to 3.40282e+38; nothing is built."},
      {"beyond the float range",
       three,
       one,
       true,
       "1e39",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass 1e39 is outside the range 1 to 3.40282e+38; nothing is built."},
      {"just past the largest float",
       three,
       one,
       true,
       "3.5e38",
       {IDOK},
       {kCaption},
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false,
       "The base mass 3.5e38 is outside the range 1 to 3.40282e+38; nothing is built."},
      {"replacing both", three, one, true, "100", {IDYES, IDYES}, both, built, {100, 50, third}, true, true},
      // Only the masses of solids on bones of the skeleton change.
      {"rebuilding the masses",
       three,
       one,
       true,
       "100",
       {IDNO, IDYES, IDNO},
       all,
       {"Child", "Unknown", "Root"},
       {50, 9, 100},
       false,
       true},
      {"keeping the solids",
       three,
       one,
       true,
       "100",
       {IDNO, IDNO, IDYES},
       all,
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       true,
       true},
      {"keeping everything",
       three,
       one,
       true,
       "100",
       {IDNO, IDNO, IDNO},
       all,
       {"Child", "Unknown", "Root"},
       {9, 9, 9},
       false,
       false},
      {"choice cancelled", three, one, false, nullptr, {}, {}, {"Child", "Unknown", "Root"}, {9, 9, 9}, false, false},
      {"mass cancelled", three, one, true, nullptr, {}, {}, {"Child", "Unknown", "Root"}, {9, 9, 9}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    // Each case gets a fresh ragdoll named Body, filled from the case's solids and joints and left
    // unmodified.
    RLockableRagdoll* ragdoll = NewRagdoll("Body", c.solids, c.joints);
    // Answering the chooser with null stands for a cancelled Select Entry box. In that case no
    // input box is scripted and none may appear.
    Chooser chooser(c.pick ? skeleton : nullptr);
    // The base-mass box is scripted before the message answers because the command asks for the
    // mass before any replace question.
    if (c.pick) AnswerInput(c.mass);
    for (int answer : c.answers) ScriptedUser::Queue(user::Answer(answer));
    Run(ragdoll, "BuildFromHierarchy");

    // The chooser is consulted exactly once per run with the same caption, prompt and flags, and
    // with no root or current object given, whether it answers or not.
    EXPECT_EQ(Chooser::sCalls, 1);
    EXPECT_EQ(Chooser::sCaption, "Build Ragdoll From Hierarchy");
    EXPECT_EQ(Chooser::sPrompt, "Please select the bone hierarchy to build from:");
    EXPECT_EQ(Chooser::sFlags, 8u);
    EXPECT_FALSE(Chooser::sRootGiven || Chooser::sCurrentGiven);
    // The filter result recorded by the chooser is expected to be true only when the skeleton is
    // the answer.
    EXPECT_EQ(Chooser::sFilterAccepts, c.pick);
    if (c.pick) {
      ASSERT_EQ(gInputs.size(), 1u);
      EXPECT_EQ(gInputs[0].caption, "Build Ragdoll From Hierarchy");
      // The mass box starts with 100 printed in fixed notation with six decimals.
      EXPECT_EQ(gInputs[0].initial, "100.000000");
      EXPECT_EQ(gInputs[0].prompt,
                "Please provide the base mass, used to assign the initial masses of all generated solids:");
    }
    EXPECT_EQ(Questions(), c.questions);
    // The refusal box is the last box shown, so only the last history entry's text is compared.
    if (c.refusal) EXPECT_EQ(ScriptedUser::History().back().text, c.refusal);
    EXPECT_EQ(SolidBones(ragdoll), c.bones);
    EXPECT_EQ(Masses(ragdoll), c.masses);
    EXPECT_EQ(ragdoll->OrbItemGetModified(), c.modified);
    // Joints that were not rebuilt keep the single Spine joint. Rebuilt joints are one hinge per
    // bone with a parent, named bone:bone:parent, so Root gets none.
    if (!c.hinges) {
      EXPECT_EQ(JointNames(ragdoll), std::vector<std::string>{"Spine:Spine:Pelvis"});
    } else {
      EXPECT_EQ(JointNames(ragdoll), (std::vector<std::string>{"Child:Child:Root", "Grandchild:Grandchild:Child"}));
      // The hinge limits are -30 to 30, then FLT_MAX twice and zeros. Each joint's frame sits at
      // the origin with Z as its third axis.
      const float limits[8] = {-30, 30, FLT_MAX, FLT_MAX, 0, 0, 0, 0};
      for (const SOrbRagdollJoint& j : ragdoll->RagdollGetData(false)->RagdollGetJoints()) {
        EXPECT_EQ(j.JointType, uint32_t(EOrbRagdollJointType::Hinge));
        EXPECT_EQ(j.Flags, 0u);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(j.Parameters[i], limits[i]) << i;
        EXPECT_EQ(j.PrimaryAxis, VVec3(0, 0, 1));
        EXPECT_EQ(j.OrthogonalAxis, VVec3(0, 1, 0));
        EXPECT_EQ(j.Coords.origin, VVec3(0, 0, 0));
        EXPECT_EQ(j.Coords.axes.z, VVec3(0, 0, 1));
      }
    }
    // Only rebuilt solids are checked against the type, flags and first dimension of a new solid.
    // Kept solids were made by Solid in the support code.
    if (c.bones == built)
      for (const SOrbRagdollSolid& s : ragdoll->RagdollGetData(false)->RagdollGetSolids()) {
        EXPECT_EQ(s.SolidType, uint32_t(EOrbRagdollSolidType::None));
        EXPECT_EQ(s.Flags, 0u);
        EXPECT_EQ(s.Dimensions[0], 1.0f);
      }
    delete ragdoll;
  }

  // The questions' texts.
  Restart();
  // This separate run answers no to all three questions, so every question text is shown once and
  // in order.
  RLockableRagdoll* ragdoll = NewRagdoll("Body", three, one);
  Chooser chooser(skeleton);
  AnswerInput("100");
  ScriptedUser::Queue(user::Answer(IDNO), user::Answer(IDNO), user::Answer(IDNO));
  Run(ragdoll, "BuildFromHierarchy");
  const auto& boxes = ScriptedUser::History();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "There are already solids defined; do you wish to replace them?");
  EXPECT_EQ(boxes[1].text,
            "While you have chosen not to replace the solids, you can still rebuild the masses\n"
            "of the existing solids based on the hierarchy depth, without altering the rest of\n"
            "the existing solids' parameters.  Do you wish to do this?");
  EXPECT_EQ(boxes[2].text, "There are already joints defined; do you wish to replace them?");
  delete ragdoll;
}

TEST_F(RagdollCommandsTest, BuildStopsUnlessABoneHierarchyIsChosen) {
  // The ragdoll has one solid, so an accepted build would ask a replace question, and no answer to
  // it is scripted.
  RLockableRagdoll* ragdoll = NewRagdoll("Body", {Solid("Root", 9)});
  RLockableRagdoll* other = NewRagdoll("Other");
  // Another ragdoll is offered to the chooser. It is not a bone hierarchy, so the build stops
  // before the base-mass box.
  Chooser chooser(other);
  Run(ragdoll, "BuildFromHierarchy");
  EXPECT_FALSE(Chooser::sFilterAccepts);
  EXPECT_TRUE(gInputs.empty());
  EXPECT_EQ(Masses(ragdoll), std::vector<float>{9});
  EXPECT_FALSE(ragdoll->OrbItemGetModified());
}

TEST_F(RagdollCommandsTest, BuildFollowsALoopingParentChainOnlySoFar) {
  // A damaged hierarchy whose two bones are each other's parent.
  ROrbBoneHierarchy* looped = NewObject<ROrbBoneHierarchy>(file, "Looped");
  // A's parent index is 1 and B's is 0, so walking up the parents never reaches -1. The build
  // still ends, giving both bones the same depth.
  BuildHierarchy(looped, {{"A", 1, {}}, {"B", 0, {}}});
  RLockableRagdoll* ragdoll = NewRagdoll("Body");
  Chooser chooser(looped);
  AnswerInput("100");
  Run(ragdoll, "BuildFromHierarchy");
  // As many steps as there are bones: a depth of 3.
  EXPECT_EQ(Masses(ragdoll), (std::vector<float>{100.0f / 3, 100.0f / 3}));
  // Each bone counts as having a parent, so each gets a hinge linking it to the other.
  EXPECT_EQ(JointNames(ragdoll), (std::vector<std::string>{"A:A:B", "B:B:A"}));
}

TEST_F(RagdollCommandsTest, ScaleMasses) {
  struct Case {
    std::vector<const char*> answers;  // typed in turn; null: cancelled
    float factor;                      // 0: unchanged and not modified
    std::vector<const char*> reasons = {};  // why each refused answer is refused, in turn
  };
  // This suffix is used for factors below 0.0001, for infinities and for values past the float
  // range. kWord is used for text that does not read wholly as a number, nan included.
  const char* const kOut = " is outside the range 0.0001 to 3.40282e+38";
  const char* const kWord = " is not a number";
  // An answer that is no number from the least factor up is refused in a box that
  // names the factor, and asked again: below the least it was raised to the least.
  const Case cases[] = {
      {{"2"}, 2.0f},
      {{"0.5"}, 0.5f},
      {{"0.0001"}, 0.0001f},
      {{"0.00005", "0.0001"}, 0.0001f, {kOut}},
      {{"-1", "3"}, 3.0f, {kOut}},
      {{"0", nullptr}, 0.0f, {kOut}},
      {{"-inf", nullptr}, 0.0f, {kOut}},
      {{"abc", "nan", "inf", "1e39", "2x", "2"}, 2.0f, {kWord, kWord, kOut, kOut, kWord}},
      {{nullptr}, 0.0f},
      // The largest float as a factor takes the masses past the range: refused,
      // nothing changes.
      {{"3e38"}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers[0] ? c.answers[0] : "cancelled");
    Restart();
    // Two solids, of masses 100 and 2.5, so each factor is checked on both.
    RLockableRagdoll* ragdoll = NewRagdoll("Body", {Solid("Root", 100), Solid("Child", 2.5f)});
    for (size_t i = 0; i < c.answers.size(); ++i) {
      AnswerInput(c.answers[i]);
      // An OK is queued for the refusal box that follows every typed answer except the last. The
      // last typed answer also gets an OK when the factor is 0, because then it ends in the
      // product refusal, as 3e38 does. A cancelled box needs nothing more.
      if (c.answers[i] && (i + 1 < c.answers.size() || c.factor == 0.0f)) ScriptedUser::Queue(user::Answer(IDOK));
    }
    Run(ragdoll, "ScaleMasses");
    // Every answer, cancelled or not, comes from its own input box. Each box shows the same
    // caption, prompt and starting 1.000000, even after a refusal.
    ASSERT_EQ(gInputs.size(), c.answers.size());
    for (const SInputSeen& input : gInputs) {
      EXPECT_EQ(input.caption, "Scale Ragdoll Masses");
      EXPECT_EQ(input.initial, "1.000000");
      EXPECT_EQ(input.prompt, "Please provide the amount to scale the solid masses by:");
    }
    std::vector<std::string> refusals;
    for (const win32::ShownBox& box : ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::MessageBox) refusals.push_back(box.text);
    // Every answer but the last is refused with a reason, so the reasons list has one entry fewer
    // than the answers list.
    ASSERT_EQ(c.reasons.size() + 1, c.answers.size());
    // Each refusal repeats the answer as typed. For example, "-1" gives "The scale factor -1 is
    // outside the range 0.0001 to 3.40282e+38." followed by the request for a number.
    for (size_t i = 0; i < c.reasons.size(); ++i)
      EXPECT_EQ(refusals.at(i), std::string("The scale factor ") + c.answers[i] + c.reasons[i] +
                                    ".\nPlease give the amount as a number such as 2 or 0.5.");
    // A factor of 0 marks an unchanged run, so the expected masses stay 100 and 2.5.
    const float f = c.factor ? c.factor : 1.0f;
    EXPECT_EQ(Masses(ragdoll), (std::vector<float>{100 * f, 2.5f * f}));
    EXPECT_EQ(ragdoll->OrbItemGetModified(), c.factor != 0.0f);
    delete ragdoll;
  }
  // The refusal of a product names the solid.
  EXPECT_EQ(ScriptedUser::History().back().text,
            "Scaling by 3e+38 would make the mass 100 of solid 0 (\"Root\") too large to hold.\nThe masses are left "
            "as they were.");
  // A ragdoll without solids is still flagged.
  Restart();
  // A ragdoll with no solids, so any change to the modified flag comes from the command accepting
  // a factor alone.
  RLockableRagdoll* empty = NewRagdoll("Empty");
  AnswerInput("3");
  Run(empty, "ScaleMasses");
  EXPECT_TRUE(empty->OrbItemGetModified());
}

TEST_F(RagdollCommandsTest, CopySolidsFromRagdoll) {
  // A 605-character name, longer than the 512-byte buffers used to read boxes, carrying the prefix
  // in upper case.
  const std::string longName = "BIP01" + std::string(600, 'x');
  RLockableRagdoll* source = NewRagdoll("Source", {Solid("bip01 Spine", 10), Solid("Pelvis", 20), Solid(longName.c_str(), 30)});
  const std::vector<std::string> copied = {"bip01 Spine", "Pelvis", longName};
  struct Case {
    const char* name;
    RObject* choice;                 // null: cancelled
    bool itself;                     // the target is chosen
    std::vector<std::string> steps;  // "yes", "no", a typed prefix, or "cancel"
    std::vector<std::string> bones;  // afterwards
    bool modified;
  };
  // In "renamed", "Bip01" matches both "bip01" and "BIP01" and becomes "Npc", while "Pelvis" lacks
  // the prefix and is copied unchanged. Every case that copies replaces the target's "Old" solid.
  // A cancelled chooser or a bone hierarchy leaves both the solid and the flag as they were.
  const Case cases[] = {
      // The prefix is compared without regard to case; the rest keeps its case.
      {"renamed", source, false, {"yes", "Bip01", "Npc"}, {"Npc Spine", "Pelvis", "Npc" + std::string(600, 'x')}, true},
      {"renaming declined", source, false, {"no"}, copied, true},
      // A cancelled prefix keeps the copies as they came, and they are still new.
      {"old prefix cancelled", source, false, {"yes", "cancel"}, copied, true},
      {"new prefix cancelled", source, false, {"yes", "Bip01", "cancel"}, copied, true},
      {"choice cancelled", nullptr, false, {}, {"Old"}, false},
      {"a bone hierarchy chosen", skeleton, false, {}, {"Old"}, false},
      {"itself chosen", nullptr, true, {"no"}, {"Old"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    RLockableRagdoll* target = NewRagdoll("Target", {Solid("Old", 1)});
    // In "itself chosen" the target answers its own chooser. Its solids are copied over
    // themselves, so the names stay the same but the flag is still set.
    Chooser chooser(c.itself ? target : c.choice);
    // "yes" and "no" answer the rename question. Any other step is an input box, and "cancel"
    // cancels it.
    for (const std::string& step : c.steps) {
      if (step == "yes" || step == "no")
        ScriptedUser::Queue(user::Answer(step == "yes" ? IDYES : IDNO));
      else
        AnswerInput(step == "cancel" ? nullptr : step.c_str());
    }
    Run(target, "CopySolidsFromRagdoll");
    EXPECT_EQ(Chooser::sCaption, "Copy Solids From Ragdoll");
    EXPECT_EQ(Chooser::sPrompt,
              "Please select the ragdoll object to copy solids from (note that this will remove ALL existing solids "
              "in the current ragdoll):");
    EXPECT_EQ(Chooser::sFlags, 8u);
    EXPECT_EQ(SolidBones(target), c.bones);
    EXPECT_EQ(target->OrbItemGetModified(), c.modified);
    // When the copy goes ahead, History holds just the rename question: the input boxes answered
    // in the same run do not appear in it.
    if (!c.steps.empty()) {
      ASSERT_EQ(ScriptedUser::History().size(), 1u);
      EXPECT_EQ(ScriptedUser::History()[0].caption, "Copy Solids From Ragdoll");
      EXPECT_EQ(ScriptedUser::History()[0].text, "Would you like to change the node name prefix for the new solids?");
    }
    // The first input box asks for the old prefix and starts empty. The second starts with the old
    // prefix just typed.
    if (gInputs.size() >= 1) {
      EXPECT_EQ(gInputs[0].caption, "Copy Solids From Ragdoll");
      EXPECT_EQ(gInputs[0].prompt, "Please give the original prefix to search for:");
      EXPECT_EQ(gInputs[0].initial, "");
    }
    if (gInputs.size() == 2) {
      EXPECT_EQ(gInputs[1].prompt, "Please give the new prefix to replace it with:");
      EXPECT_EQ(gInputs[1].initial, "Bip01");
    }
    delete target;
  }
  // The source keeps its own names, and the copies the rest of their fields.
  EXPECT_EQ(SolidBones(source), copied);
  EXPECT_FALSE(source->OrbItemGetModified());
}

TEST_F(RagdollCommandsTest, CopyJointsFromRagdoll) {
  // The Hip joint has an empty second link, so renaming with an empty prefix is also seen on an
  // empty name.
  RLockableRagdoll* source = NewRagdoll("Source", {}, {Joint("Spine", "Spine", "Pelvis"), Joint("Hip", "Hip", "")});
  SOrbRagdollJoint hinge = Joint("Neck", "Head", "Spine");
  // A distinct parameter value, checked after the copy to show that fields other than names come
  // across.
  hinge.Parameters[4] = 0.25f;
  source->RagdollGetData(false)->RagdollGetJoints().AddItem(hinge);
  // The target has one solid and one joint. Copying joints replaces only the joint.
  RLockableRagdoll* target = NewRagdoll("Target", {Solid("Kept", 1)}, {Joint("Old", "Old", "Old")});
  Chooser chooser(source);
  // The script answers yes to renaming, "" as the old prefix and "X_" as the new one.
  ScriptedUser::Queue(user::Answer(IDYES));
  AnswerInput("");
  AnswerInput("X_");
  Run(target, "CopyJointsFromRagdoll");
  // An empty prefix matches every name, the empty ones too.
  EXPECT_EQ(JointNames(target),
            (std::vector<std::string>{"X_Spine:X_Spine:X_Pelvis", "X_Hip:X_Hip:X_", "X_Neck:X_Head:X_Spine"}));
  EXPECT_EQ(target->RagdollGetData(false)->RagdollGetJoints()[2].Parameters[4], 0.25f);
  EXPECT_EQ(SolidBones(target), std::vector<std::string>{"Kept"});
  EXPECT_TRUE(target->OrbItemGetModified());
  EXPECT_EQ(Chooser::sCaption, "Copy Joints From Ragdoll");
  EXPECT_EQ(Chooser::sPrompt,
            "Please select the ragdoll object to copy joints from (note that this will remove ALL existing joints in "
            "the current ragdoll):");
  EXPECT_TRUE(Chooser::sFilterAccepts);
  ASSERT_EQ(ScriptedUser::History().size(), 1u);
  EXPECT_EQ(ScriptedUser::History()[0].caption, "Copy Joints From Ragdoll");
  EXPECT_EQ(ScriptedUser::History()[0].text, "Would you like to change the node name prefix for the new joints?");
  ASSERT_EQ(gInputs.size(), 2u);
  for (const SInputSeen& seen : gInputs) EXPECT_EQ(seen.caption, "Copy Joints From Ragdoll");
  // The second box starts with the old prefix as typed, which here is empty.
  EXPECT_EQ(gInputs[1].initial, "");
  // The source's joint names are unchanged after the rename.
  EXPECT_EQ(JointNames(source),
            (std::vector<std::string>{"Spine:Spine:Pelvis", "Hip:Hip:", "Neck:Head:Spine"}));
}

TEST_F(RagdollCommandsTest, PartnersDisableWhatMayNotBeModified) {
  // The source holds one solid and one joint to copy into the ragdoll while it is free.
  RLockableRagdoll* source = NewRagdoll("Source", {Solid("Spine", 4)}, {Joint("Spine", "Spine", "Pelvis")});
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "free");
    Restart();
    RLockableRagdoll* ragdoll = NewRagdoll("Body", {Solid("Root", 9)});
    // The partners' results follow this field of the lockable ragdoll.
    ragdoll->locked = locked;
    for (const char* partner : {"BuildFromHierarchy_Disabled", "ScaleMasses_Disabled"}) {
      CDatString result;
      // Partners run through the result-taking ExecuteCommand and return their int as text: "1"
      // while locked and "0" otherwise.
      ASSERT_TRUE(ragdoll->ExecuteCommand(result, partner));
      EXPECT_STREQ(*result, locked ? "1" : "0") << partner;
    }
    if (locked) {
      // Run by name all the same, they do nothing: no box is shown (an unscripted
      // one would fail the test) and nothing changes.
      Chooser chooser(skeleton);
      Run(ragdoll, "BuildFromHierarchy");
      Run(ragdoll, "ScaleMasses");
      EXPECT_EQ(Chooser::sCalls, 0);
      EXPECT_TRUE(gInputs.empty());
      EXPECT_EQ(Masses(ragdoll), std::vector<float>{9});
      EXPECT_FALSE(ragdoll->OrbItemGetModified());
    }
    // The copies have no partner and are always offered; run, they ask the object
    // as the others do, and into one that may not be modified they copy nothing
    // and ask nothing.
    Chooser chooser(source);
    // While free, each copy's rename question is answered no. While locked nothing is queued, so
    // any box shown would be unscripted.
    if (!locked) ScriptedUser::Queue(user::Answer(IDNO));
    Run(ragdoll, "CopySolidsFromRagdoll");
    if (!locked) ScriptedUser::Queue(user::Answer(IDNO));
    Run(ragdoll, "CopyJointsFromRagdoll");
    // Free, the chooser is called twice, once per copy command. Locked, it is not called at all.
    EXPECT_EQ(Chooser::sCalls, locked ? 0 : 2);
    // Free, the copies replace Root with the source's Spine solid and add its joint. Locked, the
    // ragdoll keeps Root and has no joints.
    EXPECT_EQ(SolidBones(ragdoll), std::vector<std::string>{locked ? "Root" : "Spine"});
    EXPECT_EQ(JointNames(ragdoll), locked ? std::vector<std::string>{} : std::vector<std::string>{"Spine:Spine:Pelvis"});
    EXPECT_EQ(ragdoll->OrbItemGetModified(), !locked);
    delete ragdoll;
  }
  RClass* cls = ROrbRagdoll::StaticGetClass();
  // Neither copy command has a registered partner, so both are offered whatever the ragdoll's
  // state.
  EXPECT_EQ(cls->GetCommandNamed("CopySolidsFromRagdoll_Disabled"), nullptr);
  EXPECT_EQ(cls->GetCommandNamed("CopyJointsFromRagdoll_Disabled"), nullptr);
}

}  // namespace
