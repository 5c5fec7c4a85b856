// The triangles dialog driven by the scripted user: what it shows, browsing,
// deleting levels, the detail value and evaluation styles, and adding a level
// imprinted from a level-of-detail object, with the messages of its checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/WinResources.h"
#include "Core/Window.h"
#include "LodChooser.h"
#include "LodTestSupport.h"
#include "Orb/OrbTrianglesDialog.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

using namespace TRV;
using lodtest::CLodChooser;
using lodtest::CLodRig;
using win32::ScriptedUser;
namespace user = win32::user;

namespace {

// Tests the triangles edit dialog by opening it on a triangles object and driving it through
// ScriptedUser. The scripted user plays queued actions into each input box or message box the
// dialog raises, and records the message boxes in its history. Each test builds the object, calls
// Open, and queues the answers a box needs before the click that raises it. It then checks the
// dialog's controls, the object's levels and its modified flag. The tests that add a level first
// build an SAddRig, whose level-of-detail object has already imprinted two reduced levels.
constexpr int kInputEdit = int(IDC_WIN_INPUT_EDIT);

class TrianglesDialogTest : public ::testing::Test {
 protected:
  // Clears any queued actions and history left by an earlier test, so History() here holds only
  // this test's boxes.
  void SetUp() override { ScriptedUser::Reset(); }
  void TearDown() override {
    // The host goes before mOwned, so the dialog never outlives the triangles it edits; tests that
    // delete the host themselves null mHost so it is not deleted twice.
    if (mHost) delete mHost;  // deletes the dialog with it
    ScriptedUser::Reset();
    // Only objects made by MakeTriangles are owned here; rig-built triangles belong to their
    // SAddRig, and mOwned stays null for them.
    delete mOwned;
  }

  // Triangles with levels of the given triangle counts (each level's vertex count
  // 4, detail 1 / (level + 1)); level 0 also has its batches and adjacency.
  ROrbTriangles* MakeTriangles(std::initializer_list<uint32_t> counts) {
    // The fixture owns this object and TearDown deletes it, after the dialog.
    mOwned = lodtest::NewPart<ROrbTriangles>("Tris");
    ROrbTrianglesData* data = mOwned->OrbTrianglesGetData(false);
    for (uint32_t count : counts) {
      // The returned value is used as the new level's index, so counts {4, 2, 0} give levels 0, 1,
      // 2 with details 1, 0.5 and 1/3, shown as "1.000", "0.500", "0.333".
      uint32_t l = data->TrianglesAddLevels(1);
      ROrbTrianglesData::CTriLevel& level = data->TrianglesGetLevels()[l];
      level.LevelSetIndex(l);
      level.LevelSetDetail(1.0f / float(l + 1));
      level.LevelSetVertexCount(4);
      // Every triangle is the same item; only how many there are matters to the triangle count
      // box.
      for (uint32_t t = 0; t < count; ++t) level.LevelGetTriArray().AddItem({0, {0, 1, 2}});
    }
    return mOwned;
  }

  void Open(ROrbTriangles* object) {
    mObject = object;
    mHost = new WWindow();
    // An ASSERT in a void helper returns only from Open, not from the test, so later checks still
    // run against a null dialog handle.
    ASSERT_TRUE(mHost->WindowCreate(nullptr, 0, 0, 900, 500, "Host", WS_OVERLAPPEDWINDOW, 0, 0));
    // Edit dialog class 0 is the one named "Triangles", as the first test checks; the host takes
    // the dialog and deletes it with itself.
    mDialog = static_cast<WOrbTrianglesDialog*>(object->OrbObjGetEditDialogClass(0)->New());
    mDialog->WindowSetContext(static_cast<RObject*>(object));
    ASSERT_TRUE(mDialog->DialogCreate(mHost, false));
    mHwnd = mDialog->WindowGetHandle();
    ASSERT_NE(mHwnd, nullptr);
    // Building the object and creating the dialog may mark it modified, so each test's modified
    // checks count only its own clicks.
    object->OrbObjClearModified();
  }

  // Every action goes to the dialog window; any box the action raises takes its own actions from
  // the queue.
  void Do(const win32::UserAction& action) { ScriptedUser::Perform(mHwnd, action); }
  void Enter(int id, const char* text) {
    // The typing and OK are queued before the click because the input box the click raises takes
    // them from the queue, not from later calls.
    ScriptedUser::Queue(user::Type(kInputEdit, text), user::Click(IDOK));
    Do(user::Click(id));
  }
  std::string Text(int id) {
    // The buffer starts empty, so a control with no text, or no such control, reads as "".
    char buffer[256] = "";
    GetDlgItemTextA(mHwnd, id, buffer, sizeof(buffer));
    return buffer;
  }
  std::string ComboText(int id) {
    int item = int(SendDlgItemMessageA(mHwnd, id, CB_GETCURSEL, 0, 0));
    if (item < 0) return "<none>";
    char buffer[256] = "";
    SendDlgItemMessageA(mHwnd, id, CB_GETLBTEXT, WPARAM(item), LPARAM(buffer));
    return buffer;
  }
  // Reads as "" when no message box has come since the last Reset, which the add tests compare
  // against.
  std::string LastBox() { return ScriptedUser::History().empty() ? "" : ScriptedUser::History().back().text; }
  // Fetches through mObject each time, so it works for owned and rig-built triangles alike.
  ROrbTrianglesData::CTriLevel& Level(uint32_t l) { return mObject->OrbTrianglesGetData(false)->TrianglesGetLevels()[l]; }

  ROrbTriangles* mOwned = nullptr;
  // The object open in the dialog, owned either by mOwned or by an SAddRig.
  ROrbTriangles* mObject = nullptr;
  WWindow* mHost = nullptr;
  WOrbTrianglesDialog* mDialog = nullptr;
  // The dialog's window; Do, Text and ComboText all target it.
  HWND mHwnd = nullptr;
};

// The value boxes that must be empty while no level exists.
const int kBoxes[] = {IDC_TRIS_TRIANGLES,    IDC_TRIS_VERTICES,     IDC_TRIS_POINTS,       IDC_TRIS_NORMALS,
                      IDC_TRIS_STORES_TRIS,  IDC_TRIS_STORES_PRIMS, IDC_TRIS_STORES_LINKS, IDC_TRIS_DETAIL};

TEST_F(TrianglesDialogTest, AnObjectWithoutLevelsShowsNothing) {
  Open(MakeTriangles({}));
  EXPECT_EQ(mObject->OrbObjGetEditDialogName(0), std::string("Triangles"));
  EXPECT_EQ(Text(IDC_TRIS_LEVEL_LABEL), "Level 00/00");
  for (int id : kBoxes) EXPECT_EQ(Text(id), "") << id;
  EXPECT_EQ(ComboText(IDC_TRIS_POINT_EVAL), "Full Evaluation");
  EXPECT_EQ(ComboText(IDC_TRIS_NORMAL_EVAL), "Full Evaluation");
  // With no levels, Next and Delete have nothing to act on and must raise no box, as the empty
  // history below shows.
  Do(user::Click(IDC_TRIS_LEVEL_NEXT));
  Do(user::Click(IDC_TRIS_LEVEL_DELETE));
  EXPECT_EQ(Text(IDC_TRIS_LEVEL_LABEL), "Level 00/00");
  EXPECT_TRUE(ScriptedUser::History().empty());
}

TEST_F(TrianglesDialogTest, BrowsesTheLevelsAndStopsAtTheEnds) {
  ROrbTriangles* tris = MakeTriangles({4, 2, 0});
  ROrbTrianglesData::CTriLevel& level0 = tris->OrbTrianglesGetData(false)->TrianglesGetLevels()[0];
  // Only level 0 builds its primitives. So stores read "YESYES" for level 0 and "YESNO" for level
  // 1, which has triangles but no primitives. Level 2, with no triangles, reads "NONO".
  level0.LevelBuildTriPrims();
  level0.LevelSetPointCount(3);
  level0.LevelSetNormalCount(5);
  // Styles 1 and 2 show as "Single-Weight" and "Reference Pose"; level 0 and level 2 keep style 0,
  // "Full Evaluation".
  tris->OrbTrianglesGetData(false)->TrianglesGetLevels()[1].LevelSetPointEvalStyle(1);
  tris->OrbTrianglesGetData(false)->TrianglesGetLevels()[1].LevelSetNormalEvalStyle(2);
  Open(tris);

  struct Step {
    int click;  // 0: none
    const char* label;
    const char* triangles;
    const char* stores;  // raw tris, rend prims
    const char* detail;
    const char* pointEval;
    const char* normalEval;
  };
  // The first row, with no click, checks the opening view. Prev on the first level and Next on the
  // last leave the view unchanged. The label is one-based, so index 0 shows "Level 01/03".
  const Step steps[] = {
      {0, "Level 01/03", "4", "YESYES", "1.000", "Full Evaluation", "Full Evaluation"},
      {IDC_TRIS_LEVEL_PREV, "Level 01/03", "4", "YESYES", "1.000", "Full Evaluation", "Full Evaluation"},
      {IDC_TRIS_LEVEL_NEXT, "Level 02/03", "2", "YESNO", "0.500", "Single-Weight", "Reference Pose"},
      {IDC_TRIS_LEVEL_NEXT, "Level 03/03", "0", "NONO", "0.333", "Full Evaluation", "Full Evaluation"},
      {IDC_TRIS_LEVEL_NEXT, "Level 03/03", "0", "NONO", "0.333", "Full Evaluation", "Full Evaluation"},
      {IDC_TRIS_LEVEL_PREV, "Level 02/03", "2", "YESNO", "0.500", "Single-Weight", "Reference Pose"},
  };
  for (const Step& s : steps) {
    if (s.click) Do(user::Click(s.click));
    SCOPED_TRACE(s.label);
    EXPECT_EQ(Text(IDC_TRIS_LEVEL_LABEL), s.label);
    EXPECT_EQ(Text(IDC_TRIS_TRIANGLES), s.triangles);
    // Both flag boxes are joined and checked at once, in the order raw triangles then render
    // primitives.
    EXPECT_EQ(Text(IDC_TRIS_STORES_TRIS) + Text(IDC_TRIS_STORES_PRIMS), s.stores);
    EXPECT_EQ(Text(IDC_TRIS_STORES_LINKS), "NO");
    EXPECT_EQ(Text(IDC_TRIS_DETAIL), s.detail);
    EXPECT_EQ(ComboText(IDC_TRIS_POINT_EVAL), s.pointEval);
    EXPECT_EQ(ComboText(IDC_TRIS_NORMAL_EVAL), s.normalEval);
  }
  // Back at index 0, whose vertex, point and normal counts were set to 4, 3 and 5 above.
  Do(user::Click(IDC_TRIS_LEVEL_PREV));
  EXPECT_EQ(Text(IDC_TRIS_VERTICES), "4");
  EXPECT_EQ(Text(IDC_TRIS_POINTS), "3");
  EXPECT_EQ(Text(IDC_TRIS_NORMALS), "5");
  EXPECT_FALSE(mObject->OrbItemGetModified()) << "browsing changes nothing";
}

TEST_F(TrianglesDialogTest, DeletingLevels) {
  Open(MakeTriangles({8, 6, 4, 2}));
  // Level 0 cannot go.
  ScriptedUser::Queue(user::Answer(IDOK));
  Do(user::Click(IDC_TRIS_LEVEL_DELETE));
  EXPECT_EQ(LastBox(), "The first LOD level is the initial triangle configuration, and cannot be deleted");
  EXPECT_EQ(mObject->TrisGetLevelCount(), 4u);
  // Level 1 goes on yes, not on no; the later levels move down and are renumbered.
  Do(user::Click(IDC_TRIS_LEVEL_NEXT));
  // Answering no to the confirmation keeps all four levels and leaves the object unmodified.
  ScriptedUser::Queue(user::Answer(IDNO));
  Do(user::Click(IDC_TRIS_LEVEL_DELETE));
  EXPECT_EQ(mObject->TrisGetLevelCount(), 4u);
  EXPECT_FALSE(mObject->OrbItemGetModified());
  ScriptedUser::Queue(user::Answer(IDYES));
  Do(user::Click(IDC_TRIS_LEVEL_DELETE));
  EXPECT_EQ(LastBox(), "Are you sure you want to delete this LOD level?");
  ASSERT_EQ(mObject->TrisGetLevelCount(), 3u);
  EXPECT_TRUE(mObject->OrbItemGetModified());
  // Deleting index 1 of {8, 6, 4, 2} leaves {8, 4, 2}. Index 1 now holds the former third level,
  // with 4 triangles, shown as "Level 02/03".
  for (uint32_t l = 0; l < 3; ++l) EXPECT_EQ(mObject->TrisGetLevel(l)->LevelGetIndex(), l);
  EXPECT_EQ(Text(IDC_TRIS_LEVEL_LABEL), "Level 02/03");
  EXPECT_EQ(Text(IDC_TRIS_TRIANGLES), "4");
  // Deleting the last level shows the new last one.
  Do(user::Click(IDC_TRIS_LEVEL_NEXT));
  ScriptedUser::Queue(user::Answer(IDYES));
  // Deleting the last of three levels while it is shown moves the dialog to index 1, the new last
  // level.
  Do(user::Click(IDC_TRIS_LEVEL_DELETE));
  EXPECT_EQ(Text(IDC_TRIS_LEVEL_LABEL), "Level 02/02");
  EXPECT_EQ(mDialog->TrianglesDialogGetLevel(), 1u);
}

TEST_F(TrianglesDialogTest, DetailValueAndEvaluationStyles) {
  Open(MakeTriangles({4, 2}));
  // Level 1 starts at detail 1/(1+1) = 0.5, which every case below restores first.
  Do(user::Click(IDC_TRIS_LEVEL_NEXT));  // detail 0.5
  struct Case {
    const char* answer;
    const char* shown;
    float stored;
    bool modified;
    const char* refusal = nullptr;  // what the box that names the answer says after it
  };
  // A detail past either end is refused, never taken as the end.
  const char* const noNumber = " is not a number; nothing is changed.";
  const char* const outside = " is outside the range 0 to 1; nothing is changed.";
  // For example, "1.5" is refused as outside, and detail stays 0.5 with nothing modified. "0.5"
  // equals the current detail, so nothing is marked modified. "0.25abc" has trailing text and is
  // refused as not a number.
  const Case cases[] = {
      {"1.5", "0.500", 0.5f, false, outside},   {"-2", "0.500", 0.5f, false, outside},
      {"300", "0.500", 0.5f, false, outside},   {"-1", "0.500", 0.5f, false, outside},
      {"inf", "0.500", 0.5f, false, outside},   {"1e309", "0.500", 0.5f, false, outside},
      {"0.25", "0.250", 0.25f, true},           {"1", "1.000", 1.0f, true},
      {"0", "0.000", 0.0f, true},
      {"0.5", "0.500", 0.5f, false},  // unchanged
      {"abc", "0.500", 0.5f, false, noNumber},  {"nan", "0.500", 0.5f, false, noNumber},
      {"0.25abc", "0.500", 0.5f, false, noNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Each case restores detail 0.5, refreshes the box and clears the flag, so no case depends on
    // the one before it.
    Level(1).LevelSetDetail(0.5f);
    mDialog->TrianglesDialogRefresh();
    mObject->OrbObjClearModified();
    // Remembers the history length so the count check sees only this case's boxes.
    const size_t seen = ScriptedUser::History().size();
    // A refusal needs three actions: type the answer, press OK in the input box, then OK on the
    // refusal message box.
    if (c.refusal) ScriptedUser::Queue(user::Type(kInputEdit, c.answer), user::Click(IDOK), user::Answer(IDOK));
    if (c.refusal) Do(user::Click(IDC_TRIS_DETAIL_CHANGE));
    else Enter(IDC_TRIS_DETAIL_CHANGE, c.answer);
    // No leftover actions means every box the case expected did come and used its answers.
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    ScriptedUser::TakePending();  // a box that did not come leaves the next row its own answers
    // A refusal alone shows a message box, naming the answer.
    EXPECT_EQ(ScriptedUser::History().size(), seen + (c.refusal ? 1 : 0));
    if (c.refusal) EXPECT_EQ(LastBox(), "The detail value " + std::string(c.answer) + c.refusal);
    EXPECT_EQ(Text(IDC_TRIS_DETAIL), c.shown);
    // Exact float comparison holds because 0, 0.25, 0.5 and 1 are exactly representable.
    EXPECT_EQ(Level(1).LevelGetDetail(), c.stored);
    EXPECT_EQ(mObject->OrbItemGetModified(), c.modified);
  }

  mObject->OrbObjClearModified();
  // Finds the item by its text instead of assuming its position; a start of -1 searches the whole
  // list.
  int single = int(SendDlgItemMessageA(mHwnd, IDC_TRIS_NORMAL_EVAL, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("Single-Weight")));
  Do(user::Select(IDC_TRIS_NORMAL_EVAL, single));
  EXPECT_EQ(Level(1).LevelGetNormalEvalStyle(), 1u);
  EXPECT_TRUE(mObject->OrbItemGetModified());
  mObject->OrbObjClearModified();
  Do(user::Select(IDC_TRIS_NORMAL_EVAL, single));
  EXPECT_FALSE(mObject->OrbItemGetModified()) << "the same style again";
  // Selecting by position 1 gives style 1 on the shown level only; level 0 keeps style 0.
  Do(user::Select(IDC_TRIS_POINT_EVAL, 1));
  EXPECT_EQ(Level(1).LevelGetPointEvalStyle(), 1u);
  EXPECT_EQ(Level(0).LevelGetPointEvalStyle(), 0u);
}

// A constructed model of 1,000 triangles with reduced levels of about 600 and
// 300 triangles, whose triangles name the level-of-detail object.
struct SAddRig {
  SAddRig() : rig(lodtest::GridSpec(25, 0.3f, 1, 20)) {
    lod = lodtest::NewPart<ROrbLodInfo>("BodyLod");
    data = lod->OrbLodInfoGetData(false);
    // EXPECT failures here are reported, but construction goes on and the test still runs.
    EXPECT_TRUE(data->Construct(rig.model));
    // Two empty levels are added first, so levels 1 and 2 exist to be imprinted down to about 600
    // and 300 triangles.
    rig.triangles->OrbTrianglesGetData(false)->TrianglesAddLevels(2);
    EXPECT_TRUE(data->Imprint(rig.triangles, rig.vertices, 1, 600));
    EXPECT_TRUE(data->Imprint(rig.triangles, rig.vertices, 2, 300));
  }
  ~SAddRig() { delete lod; }
  CLodRig rig;
  ROrbLodInfo* lod;
  ROrbLodInfoData* data;
};

TEST_F(TrianglesDialogTest, AddingALevelBetweenTwo) {
  SAddRig add;
  // With the level-of-detail object attached as "LodInfo", Add goes straight to the count box,
  // without the chooser the last test meets.
  add.rig.triangles->OrbObjGetAttributes()->AttrTableSetObjectNamed("LodInfo", 0, add.lod);
  // Taken before the add, to show the 300 level later moves from index 2 to index 3.
  uint32_t lowest = add.rig.Level(2).TrisGetTriangleCount();
  Open(add.rig.triangles);

  // Refused counts change nothing: digits then a word, or digits and more digits
  // after a blank, were taken as the first digits.
  for (const char* answer :
       {"0", "-1", "1001", "x", "", "450x", "4 50", "1,000", "4294967295", "99999999999999999999", "1e309", "nan"}) {
    SCOPED_TRACE(answer);
    // The empty answer: the box's text is selected and deleted.
    if (!*answer) ScriptedUser::Queue(user::Type(kInputEdit, ""), user::Key(VK_DELETE));
    // Each refusal takes a typed answer, OK in the input box, and OK to dismiss "Invalid triangle
    // count".
    ScriptedUser::Queue(user::Type(kInputEdit, answer), user::Click(IDOK), user::Answer(IDOK));
    Do(user::Click(IDC_TRIS_LEVEL_ADD));
    EXPECT_EQ(LastBox(), "Invalid triangle count");
    EXPECT_EQ(mObject->TrisGetLevelCount(), 3u);
  }

  // 450 lies between the 600 and 300 levels, so the new level goes in at index 2. The dialog then
  // shows it as "Level 03/04", with a count from 450 up to 457.
  Enter(IDC_TRIS_LEVEL_ADD, "450");
  ASSERT_EQ(mObject->TrisGetLevelCount(), 4u);
  uint32_t added = add.rig.Level(2).TrisGetTriangleCount();
  EXPECT_TRUE(added >= 450 && added < 458) << added;
  EXPECT_EQ(add.rig.Level(3).TrisGetTriangleCount(), lowest);  // the 300 level moved up
  for (uint32_t l = 0; l < 4; ++l) EXPECT_EQ(mObject->TrisGetLevel(l)->LevelGetIndex(), l);
  EXPECT_EQ(Text(IDC_TRIS_LEVEL_LABEL), "Level 03/04");
  EXPECT_TRUE(mObject->OrbItemGetModified());
}

// The triangle count's box asks its question and offers the full count, each its
// own text (the two are formatted apart).
TEST_F(TrianglesDialogTest, AddingALevelAsksForTheCountOfferingTheFullOne) {
  SAddRig add;
  add.rig.triangles->OrbObjGetAttributes()->AttrTableSetObjectNamed("LodInfo", 0, add.lod);
  // Clears the history so the boxes counted here come only after Open.
  ScriptedUser::Reset();
  Open(add.rig.triangles);
  char question[256] = "", offered[64] = "";
  // Runs first inside the count box and copies its label and edit text before Cancel closes it.
  ScriptedUser::Queue(user::Do([&](HWND box) {
    GetDlgItemTextA(box, int(IDC_WIN_INPUT_LABEL), question, sizeof question);
    GetDlgItemTextA(box, kInputEdit, offered, sizeof offered);
  }));
  ScriptedUser::Queue(user::Click(IDCANCEL));
  Do(user::Click(IDC_TRIS_LEVEL_ADD));
  EXPECT_STREQ(question, "Please enter the desired triangle count of the new LOD level, from 0 to 1000:");
  EXPECT_STREQ(offered, "1000");
  // The rig is destroyed at the end of this body, before TearDown, so the dialog must go first.
  delete mHost;
  mHost = nullptr;
}

// The ways a person answers the triangle count: Cancel or Escape changes nothing;
// Enter does what OK does; a count pasted with a line break after it is the count;
// a plus sign is the number's own; the range's ends are counts like any other.
TEST_F(TrianglesDialogTest, AddingALevelTheWaysAPersonAnswers) {
  // EM_REPLACESEL inserts at the selection; the preceding empty Type leaves the box empty, so the
  // edit text becomes "450" followed by CR LF.
  const auto paste = [](const char* text) {
    return user::Do([text](HWND box) { SendDlgItemMessageA(box, kInputEdit, EM_REPLACESEL, TRUE, LPARAM(text)); });
  };
  struct Case {
    const char* what;
    std::vector<win32::UserAction> actions;  // in the input box
    uint32_t added;                          // the new level's triangles; 0: none added
    const char* box = nullptr;               // the box that follows, if any
  };
  const Case cases[] = {
      {"typed, then Cancel", {user::Type(kInputEdit, "450"), user::Click(IDCANCEL)}, 0},
      {"typed, then Escape", {user::Type(kInputEdit, "450"), user::Key(VK_ESCAPE)}, 0},
      {"typed, then Enter", {user::Type(kInputEdit, "450"), user::Key(VK_RETURN)}, 450},
      {"typed, then OK", {user::Type(kInputEdit, "450"), user::Click(IDOK)}, 450},
      {"pasted with a line break", {user::Type(kInputEdit, ""), paste("450\r\n"), user::Click(IDOK)}, 450},
      {"a plus sign", {user::Type(kInputEdit, "+450"), user::Click(IDOK)}, 450},
      {"the top of the range", {user::Type(kInputEdit, "1000"), user::Click(IDOK)}, 1000},
      {"thousands separated",
       {user::Type(kInputEdit, "1,000"), user::Click(IDOK), user::Answer(IDOK)},
       0,
       "Invalid triangle count"},
      {"a refusal answered with Enter",
       {user::Type(kInputEdit, "x"), user::Key(VK_RETURN), user::Key(VK_RETURN)},
       0,
       "Invalid triangle count"},
  };
  // Each case builds a fresh rig and dialog, so no case sees levels added by another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SAddRig add;
    add.rig.triangles->OrbObjGetAttributes()->AttrTableSetObjectNamed("LodInfo", 0, add.lod);
    ScriptedUser::Reset();
    Open(add.rig.triangles);
    for (const win32::UserAction& action : c.actions) ScriptedUser::Queue(action);
    Do(user::Click(IDC_TRIS_LEVEL_ADD));
    // Reset before Open cleared the history, so a case with no following box expects "".
    EXPECT_EQ(LastBox(), c.box ? c.box : "");
    EXPECT_EQ(mObject->TrisGetLevelCount(), c.added ? 4u : 3u);
    EXPECT_EQ(mObject->OrbItemGetModified(), c.added != 0);
    bool found = false;
    for (uint32_t l = 0; l < mObject->TrisGetLevelCount(); ++l) {
      const uint32_t count = add.rig.Level(l).TrisGetTriangleCount();
      // Looks for a level holding from the target up to 7 more triangles. Level 0 is excluded
      // unless the target is 1000, because level 0 itself matches a 1000 target; with a 450
      // target, only the added level fits.
      found = found || (c.added && count >= c.added && count < c.added + 8 && (l > 0 || c.added == 1000));
    }
    EXPECT_EQ(found, c.added != 0);
    delete mHost;  // the dialog with it, before its triangles go
    mHost = nullptr;
  }
}

TEST_F(TrianglesDialogTest, AddingNeedsACompatibleLevelOfDetailObject) {
  SAddRig add;
  // Its model is a source model that has nothing to do with the rig's triangles.
  CLodRig other(lodtest::GridSpec(2), nullptr, "Other");
  // Has no "SourceModel" attribute, unlike the foreign object below.
  ROrbLodInfo* unbuilt = lodtest::NewPart<ROrbLodInfo>("Unbuilt");
  ROrbLodInfo* foreign = lodtest::NewPart<ROrbLodInfo>("Foreign");
  foreign->OrbObjGetAttributes()->AttrTableSetObjectNamed("SourceModel", 0, other.model);
  // The triangles have no "LodInfo" attribute here, so Add first shows a box saying one is
  // required, then the chooser.
  Open(add.rig.triangles);

  struct Case {
    const char* what;
    RObject* chosen;  // null: cancel
    const char* message;
  };
  const Case cases[] = {
      {"cancelled", nullptr, nullptr},
      {"without a source model", unbuilt, "does not have a valid source model"},
      {"of other triangles", foreign, "is not the current Triangles object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // While it lives, the dialog's object choice yields c.chosen, null meaning cancel, and records
    // the caption, prompt, flags and filter result checked below.
    CLodChooser chooser(c.chosen);
    ScriptedUser::Queue(user::Answer(IDOK));
    // The first OK answers the box saying an object is required; a chosen but unusable object
    // raises a second box, answered by this one.
    if (c.message) ScriptedUser::Queue(user::Answer(IDOK));
    Do(user::Click(IDC_TRIS_LEVEL_ADD));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    const auto& history = ScriptedUser::History();
    // When a second box comes, the "requires" box is the one before last; otherwise it is the
    // last.
    ASSERT_GE(history.size(), c.message ? 2u : 1u);
    EXPECT_NE(history[history.size() - (c.message ? 2 : 1)].text.find("requires a Level Of Detail Information object"),
              std::string::npos);
    if (c.message) {
      EXPECT_NE(LastBox().find(c.message), std::string::npos) << LastBox();
    }
    EXPECT_EQ(CLodChooser::sCaption, "Level Add");
    EXPECT_EQ(CLodChooser::sPrompt, "Please select a Level Of Detail Information object to use:");
    EXPECT_EQ(CLodChooser::sFlags, 8u);
    EXPECT_EQ(CLodChooser::sFilterAccepts, c.chosen != nullptr);
    EXPECT_EQ(mObject->TrisGetLevelCount(), 3u);
    // Neither a cancelled nor a refused choice attaches anything as "LodInfo", and no level is
    // added.
    EXPECT_EQ(mObject->OrbObjGetAttributes()->AttrTableGetObjectNamed("LodInfo", 0, nullptr), nullptr);
  }
  delete unbuilt;
  delete foreign;
}

}  // namespace
