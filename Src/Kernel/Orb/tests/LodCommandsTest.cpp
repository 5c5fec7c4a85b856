// The level-of-detail commands run by name, with the Select Entry box answered by
// a chooser and the questions by the scripted user: "LodGenerate", "QuickLod" and
// their partners, and "MegaLOD" over a folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/DatString.h"
#include "Core/WinResources.h"
#include "Core/tests/LogCapture.h"
#include "LodChooser.h"
#include "LodTestSupport.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

using namespace TRV;
using lodtest::CLodChooser;
using lodtest::CLodRig;
using win32::ScriptedUser;
namespace user = win32::user;

namespace {

// A level-of-detail object whose modification can be refused, as a file under
// source control refuses it.
class RLockableLod : public ROrbLodInfo {
  // The class record lets this test type be created and cast like any level-of-detail object.
  TRV_DECLARE_CLASS(RLockableLod, ROrbObjectClass)

 public:
  // While `locked` is set every modification request is refused, which the commands see as a
  // read-only object.
  bool OrbObjRequestModify() override { return !locked; }
  bool locked = false;
};

}  // namespace

// Registered under ROrbLodInfo and given the level-of-detail data class, so the commands treat it
// as an ordinary level-of-detail object.
TRV_IMPLEMENT_CLASS_RECORD(RLockableLod, ROrbLodInfo, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RLockableLod)
void RLockableLod::StaticClassInit() { sClass->OrbObjClassSetDataClass(ROrbLodInfoData::StaticGetClass()); }

namespace {

// The input box's edit control, as the int the scripted Type action takes.
constexpr int kInputEdit = int(IDC_WIN_INPUT_EDIT);

class LodCommandsTest : public ::testing::Test {
 protected:
  // The scripted user is emptied before and after each test, so no queued answer or recorded box
  // carries over.
  void SetUp() override {
    ScriptedUser::Reset();
    lod = lodtest::NewPart<RLockableLod>("BodyLod");
  }
  void TearDown() override {
    delete lod;
    ScriptedUser::Reset();
  }
  // Runs a command by name, requires it to be handled, and returns its result text such as "0" or
  // "1".
  std::string Run(const char* command) {
    CDatString result;
    EXPECT_TRUE(lod->ExecuteCommand(result, command)) << command;
    return *result;
  }
  // The count of collapses stored on the object; in these tests a built level of detail has it
  // above 0.
  int32_t Collapses() { return lod->OrbObjGetAttributes()->AttrTableGetIntNamed("LodCollapseCount", 0, -1); }

  RLockableLod* lod = nullptr;
};

TEST_F(LodCommandsTest, LodGenerateAndItsPartner) {
  struct Case {
    const char* what;
    bool locked;
    bool pick;      // the chooser answers with the model, else cancels
    int question;   // the answer to "LOD Generation"; 0: not asked
    const char* result;
    bool built;
  };
  const Case cases[] = {
      {"refused", true, true, 0, "0", false},
      {"cancelled", false, false, 0, "0", false},
      {"declined", false, true, IDNO, "1", false},
      {"built", false, true, IDYES, "1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CLodRig rig(lodtest::GridSpec(4, 0.3f));
    // The lock is set before the disabled query, which answers "1" only while the object refuses
    // modification.
    lod->locked = c.locked;
    EXPECT_EQ(Run("LodGenerate_Disabled"), c.locked ? "1" : "0");
    CLodChooser chooser(c.pick ? rig.model : nullptr);
    // An answer is queued only when the case expects the question, and Pending 0 below proves each
    // queued answer was used.
    if (c.question) ScriptedUser::Queue(user::Answer(c.question));
    EXPECT_EQ(Run("LodGenerate"), c.result);
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    EXPECT_EQ(Collapses() > 0, c.built);
    // A refused object returns before any box, so the chooser is never called.
    if (c.locked) {
      EXPECT_EQ(CLodChooser::sCalls, 0);
      continue;
    }
    EXPECT_EQ(CLodChooser::sCaption, "Source Model");
    EXPECT_EQ(CLodChooser::sPrompt, "Please select the model to use as the source:");
    EXPECT_EQ(CLodChooser::sFlags, 8u);
    EXPECT_FALSE(CLodChooser::sRootGiven || CLodChooser::sCurrentGiven);
    // The filter is only tried on a non-null answer, so a cancelled case reports false here.
    EXPECT_EQ(CLodChooser::sFilterAccepts, c.pick);
  }
  // The filter offers models only.
  CLodRig rig(lodtest::GridSpec(2));
  // The chooser offers the triangles instead of a model. The filter rejects them and the command
  // returns "0".
  CLodChooser chooser(rig.triangles);
  EXPECT_EQ(Run("LodGenerate"), "0");
  EXPECT_FALSE(CLodChooser::sFilterAccepts);
}

// Answers the construction question and then the level count.
void AnswerQuickLod(const char* levels) {
  // Answers yes to the construction question, types the level count into the input box and clicks
  // OK, in that order.
  ScriptedUser::Queue(user::Answer(IDYES), user::Type(kInputEdit, levels), user::Click(IDOK));
}

TEST_F(LodCommandsTest, QuickLodSharesTheTrianglesOut) {
  // 25 x 20 squares: 1,000 triangles; 3 levels want 750, 500 and 250.
  CLodRig rig(lodtest::GridSpec(25, 0.3f, 1, 20));
  ASSERT_EQ(rig.Level(0).TrisGetTriangleCount(), 1000u);
  CLodChooser chooser(rig.model);
  AnswerQuickLod("3");
  EXPECT_EQ(Run("QuickLod"), "1");
  // Three levels plus the original give 4 levels.
  ASSERT_EQ(rig.triangles->TrisGetLevelCount(), 4u);
  const uint32_t wanted[] = {1000, 750, 500, 250};
  for (uint32_t l = 1; l < 4; ++l) {
    uint32_t count = rig.Level(l).TrisGetTriangleCount();
    // Each level may keep up to 7 triangles more than it wants, but never fewer.
    EXPECT_TRUE(count >= wanted[l] && count < wanted[l] + 8) << "level " << l << ": " << count;
    EXPECT_EQ(rig.Level(l).LevelGetPointEvalStyle(), 0u);
  }
  // QuickLod leaves no level-of-detail object on the triangles.
  EXPECT_EQ(rig.triangles->OrbObjGetAttributes()->AttrTableGetObjectNamed("LodInfo", 0, nullptr), nullptr);
}

TEST_F(LodCommandsTest, QuickLodLevelCounts) {
  struct Case {
    const char* answer;
    const char* result;
    uint32_t levels;      // of the triangles afterwards
    const char* refusal;  // the box naming the count, or null
  };
  // Over 2 triangles: a count of 2 gives step 0, so every level wants 2; 0 builds
  // nothing; counts below 0 or above the triangles there are, and answers that are
  // no whole number, are named in a box and build nothing.
  const Case cases[] = {
      {"2", "1", 3, nullptr},
      {"0", "0", 1, nullptr},
      {"abc", "0", 1, "The number of levels abc is not a whole number; no levels are made."},
      {"2 levels", "0", 1, "The number of levels 2 levels is not a whole number; no levels are made."},
      {"-1", "0", 1, "The number of levels -1 is outside the range 0 to 2; no levels are made."},
      {"3", "0", 1, "The number of levels 3 is outside the range 0 to 2; no levels are made."},
      {"4294967298", "0", 1, "The number of levels 4294967298 is outside the range 0 to 2; no levels are made."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    CLodRig rig(lodtest::GridSpec(1));
    CLodChooser chooser(rig.model);
    // Reset inside the loop so History below shows only this case's boxes.
    ScriptedUser::Reset();
    AnswerQuickLod(c.answer);
    // A refused count shows a box that must be dismissed with OK.
    if (c.refusal) ScriptedUser::Queue(user::Answer(IDOK));
    EXPECT_EQ(Run("QuickLod"), c.result);
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    std::vector<std::string> boxes;
    // The construction question is left out, so only refusal boxes are compared.
    for (const win32::ShownBox& box : ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::MessageBox && box.caption != "LOD Generation")
        boxes.push_back(box.caption + ": " + box.text);
    EXPECT_EQ(boxes, c.refusal ? std::vector<std::string>{std::string("LOD Levels: ") + c.refusal}
                               : std::vector<std::string>{});
    ASSERT_EQ(rig.triangles->TrisGetLevelCount(), c.levels);
    // Each level built over the 2-triangle grid keeps both triangles.
    for (uint32_t l = 1; l < c.levels; ++l) EXPECT_EQ(rig.Level(l).TrisGetTriangleCount(), 2u);
    if (c.levels == 1) {
      // When nothing is built, the level-of-detail object gets no SourceModel.
      EXPECT_EQ(lod->OrbObjGetAttributes()->AttrTableGetObjectNamed("SourceModel", 0, nullptr), nullptr);
    }
  }
  // Cancelling the count builds nothing either.
  CLodRig rig(lodtest::GridSpec(1));
  CLodChooser chooser(rig.model);
  // Yes to the question, then Cancel in the count box.
  ScriptedUser::Queue(user::Answer(IDYES), user::Click(IDCANCEL));
  EXPECT_EQ(Run("QuickLod"), "0");
  lod->locked = true;
  // While locked, QuickLod_Disabled answers "1" and QuickLod returns "0".
  EXPECT_EQ(Run("QuickLod_Disabled"), "1");
  EXPECT_EQ(Run("QuickLod"), "0");
}

TEST(LodMegaLodTest, BuildsEveryUnsharedTrianglesObjectOfAFolder) {
  ScriptedUser::Reset();
  // The folder is the one MegaLOD runs over, and it holds a single file with all the rigs.
  ROrbFolder* folder = static_cast<ROrbFolder*>(ROrbFolder::StaticNew());
  ROrbFile* file = new ROrbFile();
  file->OrbItemSetParent(folder);
  LogCapture log;
  {
    // A 6 × 6 grid gives the 72 triangles the level checks below start from.
    CLodRig head(lodtest::GridSpec(6, 0.3f), file, "Head");
    // A later model of the same triangles whose name says it is the default one.
    ROrbModel* preferred = lodtest::NewPart<ROrbModel>("HeadDefault");
    preferred->OrbItemSetParent(file);
    // The preferred model shares all four parts of the head model, so both models use the same
    // triangles.
    for (const char* part : {"Vertices", "Triangles", "BonePoints", "TexUVFrames"})
      preferred->OrbObjGetAttributes()->AttrTableSetObjectNamed(
          part, 0, head.model->OrbObjGetAttributes()->AttrTableGetObjectNamed(part, 0, nullptr));
    CLodRig body(lodtest::GridSpec(2), file, "Body");
    ROrbLodInfo* existing = lodtest::NewPart<ROrbLodInfo>("Existing");
    // The body triangles already have a level-of-detail object, so MegaLOD must skip them.
    body.triangles->OrbObjGetAttributes()->AttrTableSetObjectNamed("LodInfo", 0, existing);
    CLodRig bad(lodtest::GridSpec(2), file, "Bad");
    // A texture UV count of 1 on the bad rig's vertices makes its construction fail.
    bad.vertices->OrbObjGetAttributes()->AttrTableSetIntNamed("TexUVCount", 0, 1);
    ROrbTriangles* spare = lodtest::NewPart<ROrbTriangles>("Spare");
    spare->OrbItemSetParent(file);
    // The spare triangles get one level with one triangle but no model using them.
    spare->OrbTrianglesGetData(false)->TrianglesAddLevels(1);
    spare->OrbTrianglesGetLevel(0)->LevelGetTriArray().AddItem({0, {0, 1, 2}});

    EXPECT_TRUE(folder->ExecuteCommandf("MegaLOD"));

    // The object made is named after the rig with "Lod" added.
    ROrbLodInfo* made = ObjCast<ROrbLodInfo>(file->OrbItemFindChildNamed(COrbRefString("HeadLod"), false));
    ASSERT_NE(made, nullptr);
    // Of the two models over the head triangles, the one named HeadDefault is taken as the source.
    EXPECT_EQ(made->OrbObjGetAttributes()->AttrTableGetObjectNamed("SourceModel", 0, nullptr), preferred);
    EXPECT_EQ(head.triangles->OrbObjGetAttributes()->AttrTableGetObjectNamed("LodInfo", 0, nullptr), made);
    ASSERT_EQ(head.triangles->TrisGetLevelCount(), 5u);
    const uint32_t styles[5][2] = {{0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 2}};
    uint32_t previous = 72;
    for (uint32_t l = 1; l < 5; ++l) {
      ROrbTrianglesData::CTriLevel& level = head.Level(l);
      EXPECT_EQ(level.LevelGetPointEvalStyle(), styles[l][0]) << "level " << l;
      EXPECT_EQ(level.LevelGetNormalEvalStyle(), styles[l][1]) << "level " << l;
      // The lower bounds are 72 − 14 × level: 58, 44, 30 and 16.
      EXPECT_GE(level.TrisGetTriangleCount(), 72u - l * 14u) << "level " << l;  // about 80, 60, 40, 20 per cent
      // Triangle counts never rise from one level to the next.
      EXPECT_LE(level.TrisGetTriangleCount(), previous);
      previous = level.TrisGetTriangleCount();
    }
    // Skipped: triangles with a level-of-detail object, and triangles no model uses.
    EXPECT_EQ(file->OrbItemFindChildNamed(COrbRefString("BodyLod"), false), nullptr);
    EXPECT_EQ(body.triangles->TrisGetLevelCount(), 1u);
    EXPECT_EQ(file->OrbItemFindChildNamed(COrbRefString("SpareLod"), false), nullptr);
    // A construction that fails removes the object it made.
    EXPECT_EQ(file->OrbItemFindChildNamed(COrbRefString("BadLod"), false), nullptr);
    EXPECT_NE(log.Text().find("MegaLod : Construct failed on BadLod with Bad; deleting LOD info"), std::string::npos)
        << log.Text();
    // After the failure the bad triangles keep no reference to the object that was deleted.
    EXPECT_EQ(bad.triangles->OrbObjGetAttributes()->AttrTableGetObjectNamed("LodInfo", 0, nullptr), nullptr);

    delete made;
    delete spare;
    delete existing;
    delete preferred;
  }
  delete folder;
  ScriptedUser::Reset();
}

}  // namespace
