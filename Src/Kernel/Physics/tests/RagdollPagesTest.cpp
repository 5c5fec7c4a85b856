// The "Solids" and "Joints" pages of a ragdoll, driven as a person edits cells:
// double and right clicks, menu entries chosen or dismissed, input boxes answered
// or cancelled, each checked against the record and the row the page shows.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Core/Lib.h"
#include "Core/ListView.h"
#include "Core/RefPtr.h"
#include "Core/WinResources.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Physics/OrbRagdollDialogs.h"
#include "Physics/OrbRagdollListView.h"
#include "Physics/RagdollRotation.h"
#include "RagdollTestSupport.h"
#include "win32/Display.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace {

using namespace TRV;
using namespace ragtest;
using win32::ScriptedUser;
namespace user = win32::user;

// The stiffness value the pages show as "Infinite"; the sample records and the expected parameter
// vectors use it, so the comparisons with it are exact.
constexpr float kInf = RAGDOLL_INFINITE_STIFFNESS;
// Factor from degrees to radians, used to build axes from roll, pitch and yaw written in degrees.
// For example, 30 * kDeg gives about 0.5236.
constexpr float kDeg = 3.1415925f / 180.0f;

// What an input box showed.
struct SInputSeen {
  // The window title, the label text and the edit text of an input box. They are read when the box
  // first appears, before anything is typed, so `initial` holds the value the page proposed.
  std::string caption, prompt, initial;
};
// Filled by the recording action that QueueSteps puts before each TYPE, KEEP or CANCEL step, so it
// gets one entry per input box answered. Mark and RagdollPageEditTest::Run empty it.
std::vector<SInputSeen> gInputs;

// Reads a dialog control's text, cut to 511 characters. The buffer starts zeroed, so the result is
// empty when nothing is copied into it.
std::string ItemText(HWND box, int id) {
  char text[512] = {};
  GetDlgItemTextA(box, id, text, sizeof(text));
  return text;
}

// One step of the user after the click.
struct SStep {
  // MENU picks a popup entry by its path and DISMISS cancels the popup. TYPE, KEEP and CANCEL
  // answer an input box. REFUSED presses OK on the message box that turns down a typed value.
  enum Kind { MENU, DISMISS, TYPE, KEEP, CANCEL, REFUSED } kind;
  std::string text;  // the menu path, or the text typed
};
// Shorthands used by the case tables: a menu path with '/' between levels, or the text for the
// edit box.
SStep Choose(std::string path) { return {SStep::MENU, std::move(path)}; }
SStep Typed(std::string text) { return {SStep::TYPE, std::move(text)}; }
const SStep kDismiss{SStep::DISMISS, ""};
const SStep kCancel{SStep::CANCEL, ""};
const SStep kKeep{SStep::KEEP, ""};  // OK on the text the box proposes
const SStep kRefused{SStep::REFUSED, ""};  // OK on the box that refuses the answer typed before

// Turns the steps into ScriptedUser actions in the same order. Click relies on every action being
// used by the one click, so the order must match the order in which the page shows its menu and
// boxes.
void QueueSteps(const std::vector<SStep>& steps) {
  for (const SStep& step : steps) {
    switch (step.kind) {
      case SStep::MENU: ScriptedUser::Queue(user::Menu(step.text)); break;
      case SStep::DISMISS: ScriptedUser::Queue(user::Cancel()); break;
      // The refusal box has only OK to press, so IDOK is answered on it directly.
      case SStep::REFUSED: ScriptedUser::Queue(user::Answer(IDOK)); break;
      case SStep::TYPE:
      case SStep::KEEP:
      case SStep::CANCEL:
        // This action runs as the box opens and only records it. The typing or clicking queued
        // after it then acts on the same box.
        ScriptedUser::Queue(user::Do([](HWND box) {
          char caption[256] = {};
          GetWindowTextA(box, caption, sizeof(caption));
          gInputs.push_back(
              {caption, ItemText(box, int(IDC_WIN_INPUT_LABEL)), ItemText(box, int(IDC_WIN_INPUT_EDIT))});
        }));
        // TYPE puts the text in the edit field and presses OK, KEEP presses OK on the proposed
        // text, and CANCEL presses Cancel, which must leave the record unchanged.
        if (step.kind == SStep::TYPE)
          ScriptedUser::Queue(user::Type(int(IDC_WIN_INPUT_EDIT), step.text), user::Click(IDOK));
        else if (step.kind == SStep::KEEP)
          ScriptedUser::Queue(user::Click(IDOK));
        else
          ScriptedUser::Queue(user::Click(IDCANCEL));
        // The other kinds queue a single action each, so only these three add an entry to gInputs.
        break;
    }
  }
}

// Where the boxes of the present step start in the history.
size_t gHistoryFrom = 0;

// Forgets the boxes shown so far, keeping the windows.
void Mark() {
  // Menus reads history entries only from this index on, so boxes shown while opening a page or
  // running a command are not counted as the click's.
  gHistoryFrom = ScriptedUser::History().size();
  gInputs.clear();
}

// The popup menus shown since the mark, each as its lines (two spaces of indent a
// level).
std::vector<std::vector<std::string>> Menus() {
  // Each menu entry in the history becomes its lines as the user sees them. Text after a tab is
  // dropped, and each '&' mnemonic marker is removed while "&&" stays one '&'. For example,
  // "&Delete Solid\tDel" becomes "Delete Solid".
  std::vector<std::vector<std::string>> menus;
  const std::vector<win32::ShownBox>& history = ScriptedUser::History();
  for (size_t i = gHistoryFrom; i < history.size(); ++i) {
    const win32::ShownBox& box = history[i];
    if (box.kind != win32::ShownBox::Kind::Menu) continue;
    std::vector<std::string> lines;
    size_t at = 0;
    // A trailing '\n' ends the loop with `at` equal to the size, so it adds no empty line. Two
    // '\n' in a row do add one.
    while (at < box.text.size()) {
      size_t end = box.text.find('\n', at);
      if (end == std::string::npos) end = box.text.size();
      std::string line = box.text.substr(at, end - at);
      // As shown: the '&' before a marked letter left out.
      lines.push_back(std::regex_replace(line.substr(0, line.find('\t')), std::regex("&(&?)"), "$1"));
      // When no '\n' is left, `end` is the size, so `at` goes past it and the loop stops.
      at = end + 1;
    }
    menus.push_back(lines);
  }
  return menus;
}

// Starts from the support helper's solid and sets the shape, all three dimensions and the flags.
// The default flags of 0 make the record show "Yes" under Enabled, since bit 0 is the disabled bit
// in these tests.
SOrbRagdollSolid Shaped(const char* bone, EOrbRagdollSolidType type, VVec3 dims, float mass, uint32_t flags = 0) {
  SOrbRagdollSolid solid = Solid(bone, mass, type);
  // The comma operator does the three assignments in one statement.
  solid.Dimensions[0] = dims.x, solid.Dimensions[1] = dims.y, solid.Dimensions[2] = dims.z;
  solid.Flags = flags;
  return solid;
}

// Starts from the support helper's joint and sets the type and the first params.size() parameters.
// Parameters not given keep the helper's values, and values past the eighth are ignored.
SOrbRagdollJoint JointOf(const char* bone, uint32_t type, std::vector<float> params, const char* first = "",
                       const char* second = "") {
  SOrbRagdollJoint joint = Joint(bone, first, second);
  joint.JointType = type;
  // Eight is the number of parameter slots that the `params` lambda further down copies from a
  // joint.
  for (size_t i = 0; i < params.size() && i < 8; ++i) joint.Parameters[i] = params[i];
  return joint;
}

// Solids of every shape; the fourth is disabled with another flag bit set, the
// fifth has a type only a damaged file holds.
std::vector<SOrbRagdollSolid> SampleSolids() {
  // The row indices matter to the edit cases. Row 3 ("Hand") has flags 5, which is bit 0
  // (disabled) plus bit 2, and row 4 has type 9, which shows as "Unknown (9)". Its menus are also
  // tested.
  std::vector<SOrbRagdollSolid> solids = {
      Shaped("Pelvis", EOrbRagdollSolidType::Sphere, {0.5f, 1, 1}, 10),
      Shaped("Spine", EOrbRagdollSolidType::Capsule, {0.25f, 0.75f, 1}, 5),
      Shaped("Head", EOrbRagdollSolidType::Box, {1, 2, 3}, 2.5f),
      Shaped("Hand", EOrbRagdollSolidType::None, {1, 1, 1}, 1, 5),
      Shaped("Odd", EOrbRagdollSolidType(9), {1, 1, 1}, 1),
      Shaped("Leg", EOrbRagdollSolidType::Cylinder, {0.125f, 1.5f, 1}, 4),
  };
  // Only solid 0 gets an origin, so only its Position cell differs from the zero text.
  solids[0].Coords.origin = VVec3(1, 2, 3);
  return solids;
}

// Joint types by row: 3 Hinge, 4 ConeLimit, 5 Skeletal, 1 BallSocket, 7 unknown, 2 Universal. The
// parameter slots are read per type. For a hinge they are lower and upper angle (0 and 1),
// stiffness (2 and 3) and restitution (4 and 5). A cone uses angle 0, stiffness 2 and damping 6.
// Skeletal uses cone angles 0 and 1, stiffness 2, damping 6, and twist stiffness 3, angle 4 and
// damping 7.
std::vector<SOrbRagdollJoint> SampleJoints() {
  return {
      JointOf("Elbow", 3, {-30, 30, kInf, kInf, 0, 0, 0, 0}, "Forearm", "Arm"),
      JointOf("Neck", 4, {45, 0, 100, kInf, 0, 0, 0.5f, 0}, "Head", "Spine"),
      JointOf("Hip", 5, {20, 10, kInf, 50, 15, 0, 0.25f, 0.75f}, "Thigh", "Pelvis"),
      JointOf("Wrist", 1, {}, "Hand", "Forearm"),
      JointOf("Odd", 7, {}),
      JointOf("Knee", 2, {}),
  };
}

// Each test gets a workspace folder holding one file, and every ragdoll is made in that file.
// TearDown closes the page before deleting the workspace, so the window goes before the objects it
// shows.
class RagdollPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts each test from a fresh script, with the history mark at its start.
    ScriptedUser::Reset();
    Mark();
    // StaticNew returns the base type, so the result is cast to the class asked for.
    workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    workspace->OrbItemSetName(COrbRefString("Test"));
    file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(workspace);
    file->OrbItemSetName(COrbRefString("Rags.orb"));
  }
  void TearDown() override {
    Close();
    ScriptedUser::Reset();
    delete workspace;
  }

  // A ragdoll of the file holding the records, not modified.
  RLockableRagdoll* NewRagdoll(const std::vector<SOrbRagdollSolid>& solids = {},
                               const std::vector<SOrbRagdollJoint>& joints = {}) {
    // The records are added straight to the data, not through the page, and the modified mark is
    // then cleared. Later checks of OrbItemGetModified therefore see only what the page did.
    RLockableRagdoll* ragdoll = NewObject<RLockableRagdoll>(file, "Body");
    ROrbRagdollData* data = ragdoll->RagdollGetData(false);
    for (const SOrbRagdollSolid& s : solids) data->RagdollGetSolids().AddItem(s);
    for (const SOrbRagdollJoint& j : joints) data->RagdollGetJoints().AddItem(j);
    // Without this, adding the sample records would leave the ragdoll marked modified, and every
    // "not modified" expectation would fail.
    ragdoll->OrbObjClearModified();
    return ragdoll;
  }

  // Opens page `joints` of `object` in a new host window, as the editor does: made
  // by its class, given the object, shown.
  WDialog* Open(RObject* object, bool joints) {
    // Only one page is open at a time; opening a new one first destroys the previous host and its
    // page.
    Close();
    WWindow* host = new WWindow;
    EXPECT_TRUE(host->WindowCreate(nullptr, 10, 10, 900, 500, "Object", WS_OVERLAPPEDWINDOW, 0, 0));
    // hostWatch is the one handle on the host; Close deletes the host through it.
    hostWatch.Set(host);
    const char* name = joints ? "WOrbRagdollJointsDialog" : "WOrbRagdollSolidsDialog";
    // The class is looked up by name, as the editor does. The first test checks that these names
    // are registered with their templates.
    WDialogClass* cls = ObjCast<WDialogClass>(RClass::StaticGetClassNamed(name));
    EXPECT_NE(cls, nullptr);
    if (!cls) return nullptr;
    page = ObjCast<WDialog>(cls->New());
    if (!page) return nullptr;
    // The context is set before DialogCreate, and List()->GetRagdoll() later returns this object,
    // so the list takes its ragdoll from the context given here.
    page->WindowSetContext(object);
    EXPECT_TRUE(page->DialogCreate(host, false));
    ShowWindow(host->WindowGetHandle(), SW_SHOW);
    ShowWindow(page->WindowGetHandle(), SW_SHOW);
    // This flag chooses both the cast in List and the control id in ListId, so it must match the
    // class opened above.
    jointsPage = joints;
    // Lets the messages from creating and showing the windows run first. The mark that follows
    // keeps anything shown while opening out of Menus.
    ScriptedUser::RunUntilIdle();
    Mark();
    return page;
  }
  void Close() {
    // Deleting the host takes the page with it, so `page` is cleared and List returns null until
    // the next Open.
    delete hostWatch.GetObject();
    page = nullptr;
  }

  WOrbRagdollListView* List() {
    if (!page) return nullptr;
    // The static cast is only right because jointsPage records which class Open made.
    return jointsPage ? static_cast<WOrbRagdollJointsDialog*>(page)->RagdollPageGetList()
                      : static_cast<WOrbRagdollSolidsDialog*>(page)->RagdollPageGetList();
  }
  // The list control ids of the two templates, as the first test checks: 1182 for solids and 1183
  // for joints.
  int ListId() const { return jointsPage ? 1183 : 1182; }
  HWND ListHwnd() { return List() ? List()->WindowGetHandle() : nullptr; }

  // Clicks cell (row, column) (row -1: below the rows) and plays `steps`; every
  // step must have been used.
  void Click(bool right, int row, int column, const std::vector<SStep>& steps = {}) {
    // The steps are queued before the click, because the click shows its menu and boxes and they
    // take the queued actions while it runs.
    QueueSteps(steps);
    ScriptedUser::Perform(page->WindowGetHandle(), right ? user::RightClick(ListId(), row, column)
                                                         : user::DoubleClick(ListId(), row, column));
    // A step left over means a menu or box the case expected was never shown.
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << "steps left unused";
  }

  // Asks the list control itself, so the count is what is on screen, not what the data holds.
  int Rows() { return int(SendMessageA(ListHwnd(), LVM_GETITEMCOUNT, 0, 0)); }
  // Reads one cell through LVM_GETITEMTEXTA; a cell with no text comes back empty.
  std::string Cell(int row, int column) {
    char buffer[1024] = "";
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    SendMessageA(ListHwnd(), LVM_GETITEMTEXTA, WPARAM(row), LPARAM(&item));
    return buffer;
  }
  // Always reads eight columns, the column count both pages are checked to have.
  std::vector<std::string> Row(int row) {
    std::vector<std::string> cells;
    for (int c = 0; c < 8; ++c) cells.push_back(Cell(row, c));
    return cells;
  }
  std::vector<std::vector<std::string>> AllRows() {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < Rows(); ++r) rows.push_back(Row(r));
    return rows;
  }
  // The 0-based selected row, -1 when none.
  int Selected() { return int(SendMessageA(ListHwnd(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); }

  ROrbWorkspaceFolder* workspace = nullptr;
  ROrbFile* file = nullptr;
  CRefPtr hostWatch;
  WDialog* page = nullptr;
  bool jointsPage = false;
};

// Index 0 of OrbObjGetEditDialogClass is the solids page and index 1 the joints page. Each is
// checked against the dialog resource it loads from the library.
TEST_F(RagdollPagesTest, PagesAndListAreRegisteredWithTheirTemplates) {
  const struct {
    const char* name;
    uint32_t dialog, list;
  } pages[] = {{"WOrbRagdollSolidsDialog", 180, 1182}, {"WOrbRagdollJointsDialog", 181, 1183}};
  RLockableRagdoll* ragdoll = NewRagdoll();
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(pages[i].name);
    WDialogClass* cls = ObjCast<WDialogClass>(RClass::StaticGetClassNamed(pages[i].name));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->GetSuper(), WDialog::StaticGetClass());
    EXPECT_EQ(cls->DialogClassGetDialogID(), pages[i].dialog);
    EXPECT_EQ(cls->DialogClassGetInstanceHandle(), LIB_GetLibraryHandle());
    EXPECT_EQ(ragdoll->OrbObjGetEditDialogClass(i), cls);
    const win32::DialogTemplate* t =
        win32::FindDialogTemplate(LIB_GetLibraryHandle(), MAKEINTRESOURCEA(pages[i].dialog));
    ASSERT_NE(t, nullptr);
    // The template is 400 by 200 dialog units, a child window with no caption, so it sits inside
    // the host window.
    EXPECT_EQ(t->cx, 400);
    EXPECT_EQ(t->cy, 200);
    EXPECT_NE(t->style & WS_CHILD, 0u);
    EXPECT_EQ(t->style & WS_CAPTION, 0u);
    ASSERT_EQ(t->items.size(), 1u);
    const win32::DialogItemTemplate& item = t->items[0];
    EXPECT_EQ(item.id, int(pages[i].list));
    EXPECT_EQ(item.windowClass, WC_LISTVIEWA);
    EXPECT_EQ(item.style & LVS_TYPEMASK, DWORD(LVS_REPORT));
    EXPECT_NE(item.style & LVS_SINGLESEL, 0u);
    EXPECT_NE(item.style & LVS_SHAREIMAGELISTS, 0u);
    // The one list covers the template with a 7-unit margin at the left, top and right (7 + 386 +
    // 7 = 400) and 4 units at the bottom (7 + 189 + 4 = 200).
    EXPECT_EQ(std::vector<int>({item.x, item.y, item.cx, item.cy}), std::vector<int>({7, 7, 386, 189}));
  }
  WClass* listClass = ObjCast<WClass>(RClass::StaticGetClassNamed("WOrbRagdollListView"));
  ASSERT_NE(listClass, nullptr);
  EXPECT_EQ(listClass->GetSuper(), WListView::StaticGetClass());
  // The list class can also be made on its own, without a window, and deleted.
  RObject* list = listClass->New();
  EXPECT_NE(ObjCast<WOrbRagdollListView>(list), nullptr);
  delete list;
}

TEST_F(RagdollPagesTest, RowsShowEveryColumnOfEachRecord) {
  std::vector<SOrbRagdollSolid> solids = SampleSolids();
  // Solid 2 gets axes built from roll 10, pitch -20 and yaw 30 degrees. Its Rotation cell must
  // show those same angles, so turning axes into angles gives back the input here.
  solids[2].Coords.axes = RagdollAxesFromRollPitchYaw(VEulers3(10 * kDeg, -20 * kDeg, 30 * kDeg));
  std::vector<SOrbRagdollJoint> joints = SampleJoints();
  joints[1].Coords.origin = VVec3(-1, 0.5f, 0.25f);
  RLockableRagdoll* ragdoll = NewRagdoll(solids, joints);
  // The text of all-zero axes and of a zero origin: angles with two decimals, positions with
  // three.
  const std::string rot0 = "Roll=0.00, Pitch=0.00, Yaw=0.00";
  const std::string pos0 = "X=0.000, Y=0.000, Z=0.000";
  const struct {
    bool joints;
    std::vector<std::string> titles;
    std::vector<double> shares;
    std::vector<std::vector<std::string>> rows;
  } modes[] = {
      {false,
       {"Index", "Enabled", "ParentBone", "SolidType", "Dimensions", "Position", "Rotation", "Mass"},
       {0.075, 0.1, 0.2, 0.15, 0.3, 0.3, 0.3, 0.1},
       {{"0", "Yes", "Pelvis", "Sphere", "Radius=0.500", "X=1.000, Y=2.000, Z=3.000", rot0, "10.000"},
        {"1", "Yes", "Spine", "Capsule", "Radius=0.250, Height=0.750", pos0, rot0, "5.000"},
        {"2", "Yes", "Head", "Box", "X=1.000, Y=2.000, Z=3.000", pos0, "Roll=10.00, Pitch=-20.00, Yaw=30.00",
         "2.500"},
        {"3", "No", "Hand", "None", "", pos0, rot0, "1.000"},
        {"4", "Yes", "Odd", "Unknown (9)", "", pos0, rot0, "1.000"},
        {"5", "Yes", "Leg", "Cylinder", "Radius=0.125, Height=1.500", pos0, rot0, "4.000"}}},
      {true,
       {"Index", "Enabled", "ParentBone", "JointType", "LinkBones", "Position", "Rotation", "Parameters"},
       {0.075, 0.1, 0.2, 0.15, 0.45, 0.3, 0.3, 1.48},
       {{"0", "Yes", "Elbow", "Hinge", "First=\"Forearm\", Second=\"Arm\"", pos0, rot0,
         "LowerLimit={Angle=-30.00, Stiffness=Infinite, Restitution=0.000000}, "
         "UpperLimit={Angle=30.00, Stiffness=Infinite, Restitution=0.000000}"},
        {"1", "Yes", "Neck", "ConeLimit", "First=\"Head\", Second=\"Spine\"", "X=-1.000, Y=0.500, Z=0.250", rot0,
         "Angle=45.00, Stiffness=100.000000, Damping=0.500000"},
        {"2", "Yes", "Hip", "Skeletal", "First=\"Thigh\", Second=\"Pelvis\"", pos0, rot0,
         "ConePrimaryAngle=20.00, ConeSecondaryAngle=10.00, ConeStiffness=Infinite, ConeDamping=0.250000, "
         "TwistAngle=15.00, TwistStiffness=50.000000, TwistDamping=0.750000"},
        {"3", "Yes", "Wrist", "BallSocket", "First=\"Hand\", Second=\"Forearm\"", pos0, rot0, ""},
        {"4", "Yes", "Odd", "Unknown (7)", "First=\"\", Second=\"\"", pos0, rot0, ""},
        {"5", "Yes", "Knee", "Universal", "First=\"\", Second=\"\"", pos0, rot0, ""}}},
  };
  // Each mode opens the same ragdoll on its page; Open closes the page of the previous mode.
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.joints ? "joints" : "solids");
    ASSERT_NE(Open(ragdoll, mode.joints), nullptr);
    WOrbRagdollListView* list = List();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->ControlGetName(), "ListView");
    EXPECT_EQ(list->ListIsJointsMode(), mode.joints);
    EXPECT_EQ(list->GetRagdoll(), ragdoll);
    // Only these three extended styles are required; other bits may be set too.
    const DWORD styles = DWORD(SendMessageA(ListHwnd(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_EQ(styles & (LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES),
              DWORD(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES));
    RECT rect{};
    GetWindowRect(ListHwnd(), &rect);
    // The width is taken from the window rectangle, as the page is expected to use it when it
    // sizes the columns.
    const double width = rect.right - rect.left;
    ASSERT_GT(width, 0);
    ASSERT_EQ(list->ListGetColumnCount(), 8u);
    for (int c = 0; c < 8; ++c) {
      char title[64] = "";
      LVCOLUMNA column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH;
      column.pszText = title;
      column.cchTextMax = sizeof(title);
      ASSERT_TRUE(SendMessageA(ListHwnd(), LVM_GETCOLUMNA, WPARAM(c), LPARAM(&column)));
      EXPECT_EQ(title, mode.titles[c]);
      // The column index is streamed on failure, since all eight columns share one check.
      EXPECT_EQ(column.cx, int(width * mode.shares[c])) << c;
    }
    EXPECT_EQ(AllRows(), mode.rows);
    // The list numbers its items from 1, and each item's user value equals that number: row r has
    // item r + 1 with value r + 1.
    for (int r = 0; r < Rows(); ++r) EXPECT_EQ(list->ListGetItemUserValue(uint32_t(r) + 1), uintptr_t(r) + 1);
    // Opening a page selects no row.
    EXPECT_EQ(Selected(), -1);
  }
  // Opening and reading both pages must not mark the ragdoll modified.
  EXPECT_FALSE(ragdoll->OrbItemGetModified());
}

TEST_F(RagdollPagesTest, CreateBelowTheLastRowAppendsADisabledRecord) {
  const struct {
    const char* what;
    bool joints, right;
    int row, column;  // the cell clicked; -1: below the rows
    std::vector<std::string> menu;
    std::vector<std::string> newRow;
  } cases[] = {
      {"right click below the solids", false, true, -1, 5, {"Create New Solid"},
       {"2", "No", "", "None", "", "X=0.000, Y=0.000, Z=0.000", "Roll=0.00, Pitch=0.00, Yaw=0.00", "1.000"}},
      {"double click on a solid's index", false, false, 0, 0, {"Create New Solid", "Delete Solid"},
       {"2", "No", "", "None", "", "X=0.000, Y=0.000, Z=0.000", "Roll=0.00, Pitch=0.00, Yaw=0.00", "1.000"}},
      {"right click below the joints", true, true, -1, 0, {"Create New Joint"},
       {"2", "No", "", "Unassigned", "First=\"\", Second=\"\"", "X=0.000, Y=0.000, Z=0.000",
        "Roll=0.00, Pitch=0.00, Yaw=0.00", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUser::Reset();
    // Two solids and two joints, so the new record lands at index 2 and the count of the other
    // kind can be seen to stay at 2.
    RLockableRagdoll* ragdoll = NewRagdoll({Solid("A", 1), Solid("B", 2)}, {Joint("A", "A", "B"), Joint("B", "B", "C")});
    ASSERT_NE(Open(ragdoll, c.joints), nullptr);
    // Only the first entry, Create, is chosen; the expected menu must match exactly.
    Click(c.right, c.row, c.column, {Choose(c.menu[0])});
    EXPECT_EQ(Menus(), std::vector<std::vector<std::string>>{c.menu});
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Row(2), c.newRow);
    // The new row's item number and user value continue the 1-based count: 3 for the third row.
    EXPECT_EQ(List()->ListGetItemUserValue(3), 3u);
    // The new row is selected.
    EXPECT_EQ(Selected(), 2);
    ROrbRagdollData* data = ragdoll->RagdollGetData(false);
    if (c.joints) {
      ASSERT_EQ(data->RagdollGetJoints().GetCount(), 3u);
      const SOrbRagdollJoint& joint = data->RagdollGetJoints()[2];
      EXPECT_EQ(joint.Flags, RAGDOLL_FLAG_DISABLED);
      // A new joint starts with its first parameter at -180 and stiffness slot 2 infinite; its
      // type shows as "Unassigned" and its Parameters cell is empty.
      EXPECT_EQ(joint.Parameters[0], -180.0f);
      EXPECT_EQ(joint.Parameters[2], kInf);
      EXPECT_EQ(data->RagdollGetSolids().GetCount(), 2u);
    } else {
      ASSERT_EQ(data->RagdollGetSolids().GetCount(), 3u);
      const SOrbRagdollSolid& solid = data->RagdollGetSolids()[2];
      EXPECT_EQ(solid.Flags, RAGDOLL_FLAG_DISABLED);
      // A new solid has mass 1 and its first dimension set to 1; its type shows as "None".
      EXPECT_EQ(solid.Mass, 1.0f);
      EXPECT_EQ(solid.Dimensions[0], 1.0f);
      EXPECT_EQ(data->RagdollGetJoints().GetCount(), 2u);
    }
    EXPECT_TRUE(ragdoll->OrbItemGetModified());
    // The count that the support helper reads from the ragdoll under this name follows the new
    // record.
    EXPECT_EQ(Count(ragdoll, c.joints ? "JointCount" : "SolidCount"), 3);
    // Creating asks for nothing beyond the menu choice.
    EXPECT_TRUE(gInputs.empty());
  }
  // A dismissed menu makes nothing.
  ScriptedUser::Reset();
  RLockableRagdoll* ragdoll = NewRagdoll({Solid("A", 1)});
  ASSERT_NE(Open(ragdoll, false), nullptr);
  // A right click below the single row, with the menu then cancelled.
  Click(true, -1, 0, {kDismiss});
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(ragdoll->RagdollGetData(false)->RagdollGetSolids().GetCount(), 1u);
  EXPECT_FALSE(ragdoll->OrbItemGetModified());
}

// One edit of a cell: the click, the user's steps, what was offered and asked, and
// the cells that change (all others keep their text).
struct SEditCase {
  // The case name shown by SCOPED_TRACE on failure.
  const char* what;
  bool right;
  // The clicked cell; Run also expects this row to be selected afterwards.
  int row, column;
  std::vector<SStep> steps;
  std::vector<std::string> menu;        // the menu offered; empty: none
  std::string caption, initial;         // the input box; empty: none
  std::map<int, std::string> changed;   // column -> new text
  // Extra checks on the data after the row comparison; null when the cells say enough.
  std::function<void(ROrbRagdollData*)> check;
};

class RagdollPageEditTest : public RagdollPagesTest {
 protected:
  // Each case starts from a fresh ragdoll holding the sample records. It clicks one cell, then
  // compares: the menu offered (exactly one, or none), the input boxes and the refusal boxes, the
  // rows, and whether the ragdoll is marked modified. Expected rows are the rows from before, with
  // only the `changed` cells of the clicked row replaced.
  void Run(bool joints, const std::vector<SEditCase>& cases) {
    for (const SEditCase& c : cases) {
      SCOPED_TRACE(c.what);
      // Reset per case, so the scan of the whole history for message boxes below sees only this
      // case's boxes.
      ScriptedUser::Reset();
      gInputs.clear();
      RLockableRagdoll* ragdoll = NewRagdoll(SampleSolids(), SampleJoints());
      ASSERT_NE(Open(ragdoll, joints), nullptr);
      const std::vector<std::vector<std::string>> before = AllRows();
      Click(c.right, c.row, c.column, c.steps);

      const std::vector<std::vector<std::string>> menus = Menus();
      if (c.menu.empty()) {
        EXPECT_TRUE(menus.empty());
      } else {
        // An edit offers at most one popup; nested entries, such as a hinge's limits, are lines of
        // that one menu.
        ASSERT_EQ(menus.size(), 1u);
        EXPECT_EQ(menus[0], c.menu);
      }
      if (c.caption.empty()) {
        EXPECT_TRUE(gInputs.empty());
      } else {
        // One input box per answer; a refused answer is asked for again from the
        // same value, after an OK box of the same caption that quotes it.
        size_t answers = 0;
        std::vector<std::string> refusals;
        // Each REFUSED step quotes the text of the TYPE step just before it. For example,
        // {Typed("abc"), kRefused, Typed("4")} expects one refusal quoting "abc" and two input
        // boxes.
        for (size_t i = 0; i < c.steps.size(); ++i) {
          const SStep& step = c.steps[i];
          // Menu choices and refusals open no input box, so only these three kinds count as
          // answers.
          if (step.kind == SStep::TYPE || step.kind == SStep::KEEP || step.kind == SStep::CANCEL) ++answers;
          if (step.kind == SStep::REFUSED)
            refusals.push_back("\"" + c.steps[i - 1].text +
                               "\" is not a number.\nPlease type in a number such as 1.5 or -2.");
        }
        ASSERT_EQ(gInputs.size(), answers);
        for (const SInputSeen& input : gInputs) {
          EXPECT_EQ(input.caption, c.caption);
          // Every box, the re-asks included, proposes the stored value, because a refused answer
          // is never stored.
          EXPECT_EQ(input.initial, c.initial);
        }
        std::vector<std::string> shown;
        for (const win32::ShownBox& box : ScriptedUser::History())
          if (box.kind == win32::ShownBox::Kind::MessageBox) {
            EXPECT_EQ(box.caption, c.caption);
            shown.push_back(box.text);
          }
        EXPECT_EQ(shown, refusals);
      }
      std::vector<std::vector<std::string>> after = before;
      // `changed` holds columns of the clicked row only; all other rows must keep their text.
      for (const auto& [column, text] : c.changed) after[size_t(c.row)][size_t(column)] = text;
      EXPECT_EQ(AllRows(), after);
      // Modified exactly when some cell changed. An answer that leaves the value as it was, such
      // as retyping "Spine", must not mark the ragdoll.
      EXPECT_EQ(ragdoll->OrbItemGetModified(), !c.changed.empty());
      if (c.check) c.check(ragdoll->RagdollGetData(false));
      // The clicked row ends up selected even when the edit changed nothing or was cancelled.
      EXPECT_EQ(Selected(), c.row);
    }
  }
};

TEST_F(RagdollPageEditTest, SolidCellsByColumn) {
  // Returns a reference into the live data, so the checks see what the page stored.
  auto solid = [](ROrbRagdollData* d, uint32_t i) -> SOrbRagdollSolid& { return d->RagdollGetSolids()[i]; };
  // A type's position in this menu is its SolidType value: choosing "Box", the fifth entry, stores
  // 4.
  const std::vector<std::string> types = {"None", "Sphere", "Cylinder", "Capsule", "Box"};
  // Used both for solid 0's position (1, 2, 3) and for the box dimensions of solid 2 (1, 2, 3).
  const std::vector<std::string> axes = {"X = 1.000000", "Y = 2.000000", "Z = 3.000000"};
  // The Enabled cell flips on a single click with no menu, changing only bit 0: flags 5 become 4.
  // Choosing the present type changes nothing. A new type keeps the stored dimensions, so the
  // sphere {0.5, 1, 1} made a box shows X=0.500, Y=1.000, Z=1.000. Radius and Height edit
  // Dimension.X and Dimension.Y. Negative sizes and masses are kept, while "2kg", "1 2", nan, inf
  // and 1e39 (beyond float range) are refused.
  Run(false, {
                 {"enabled toggles bit 0 only",
                  false,
                  3,
                  1,
                  {},
                  {},
                  "",
                  "",
                  {{1, "Yes"}},
                  [&](ROrbRagdollData* d) { EXPECT_EQ(solid(d, 3).Flags, 4u); }},
                 {"enabled off",
                  true,
                  0,
                  1,
                  {},
                  {},
                  "",
                  "",
                  {{1, "No"}},
                  [&](ROrbRagdollData* d) { EXPECT_EQ(solid(d, 0).Flags, 1u); }},
                 {"parent bone typed",
                  true,
                  1,
                  2,
                  {Typed("Chest")},
                  {},
                  "Change ParentBone",
                  "Spine",
                  {{2, "Chest"}},
                  [&](ROrbRagdollData* d) { EXPECT_STREQ(*solid(d, 1).ParentBone, "Chest"); }},
                 {"parent bone kept", true, 1, 2, {Typed("Spine")}, {}, "Change ParentBone", "Spine", {}, nullptr},
                 {"parent bone cancelled", false, 1, 2, {kCancel}, {}, "Change ParentBone", "Spine", {}, nullptr},
                 {"type to box",
                  true,
                  0,
                  3,
                  {Choose("Box")},
                  types,
                  "",
                  "",
                  {{3, "Box"}, {4, "X=0.500, Y=1.000, Z=1.000"}},
                  [&](ROrbRagdollData* d) { EXPECT_EQ(solid(d, 0).SolidType, 4u); }},
                 {"the present type", true, 0, 3, {Choose("Sphere")}, types, "", "", {}, nullptr},
                 {"type menu dismissed", true, 0, 3, {kDismiss}, types, "", "", {}, nullptr},
                 {"unknown type made a sphere",
                  true,
                  4,
                  3,
                  {Choose("Sphere")},
                  types,
                  "",
                  "",
                  {{3, "Sphere"}, {4, "Radius=1.000"}},
                  nullptr},
                 {"sphere radius",
                  true,
                  0,
                  4,
                  {Choose("Radius = 0.500000"), Typed("0.75")},
                  {"Radius = 0.500000"},
                  "Change Dimension.X",
                  "0.500000",
                  {{4, "Radius=0.750"}},
                  [&](ROrbRagdollData* d) { EXPECT_EQ(solid(d, 0).Dimensions[0], 0.75f); }},
                 {"capsule height",
                  true,
                  1,
                  4,
                  {Choose("Height = 0.750000"), Typed("2")},
                  {"Radius = 0.250000", "Height = 0.750000"},
                  "Change Dimension.Y",
                  "0.750000",
                  {{4, "Radius=0.250, Height=2.000"}},
                  nullptr},
                 {"cylinder radius",
                  false,
                  5,
                  4,
                  {Choose("Radius = 0.125000"), Typed("1")},
                  {"Radius = 0.125000", "Height = 1.500000"},
                  "Change Dimension.X",
                  "0.125000",
                  {{4, "Radius=1.000, Height=1.500"}},
                  nullptr},
                 {"box depth, negative kept",
                  true,
                  2,
                  4,
                  {Choose("Z = 3.000000"), Typed("-1")},
                  axes,
                  "Change Dimension.Z",
                  "3.000000",
                  {{4, "X=1.000, Y=2.000, Z=-1.000"}},
                  nullptr},
                 {"radius cancelled",
                  true,
                  0,
                  4,
                  {Choose("Radius = 0.500000"), kCancel},
                  {"Radius = 0.500000"},
                  "Change Dimension.X",
                  "0.500000",
                  {},
                  nullptr},
                 {"no dimensions for None", true, 3, 4, {}, {}, "", "", {}, nullptr},
                 {"no dimensions for an unknown type", true, 4, 4, {}, {}, "", "", {}, nullptr},
                 {"position y",
                  true,
                  0,
                  5,
                  {Choose("Y = 2.000000"), Typed("2.5")},
                  axes,
                  "Change Position.Y",
                  "2.000000",
                  {{5, "X=1.000, Y=2.500, Z=3.000"}},
                  [&](ROrbRagdollData* d) { EXPECT_EQ(solid(d, 0).Coords.origin.y, 2.5f); }},
                 // What is no finite number is asked for again: it would be stored, drawn
                 // and saved as it is.
                 {"mass not a number asked again",
                  false,
                  0,
                  7,
                  {Typed("abc"), kRefused, Typed("4")},
                  {},
                  "Change Mass",
                  "10.000000",
                  {{7, "4.000"}},
                  [&](ROrbRagdollData* d) { EXPECT_EQ(solid(d, 0).Mass, 4.0f); }},
                 // Digits then a word are no number either: the digits alone were stored.
                 {"mass digits then a word asked again",
                  false,
                  0,
                  7,
                  {Typed("2kg"), kRefused, Typed("1 2"), kRefused, Typed("4")},
                  {},
                  "Change Mass",
                  "10.000000",
                  {{7, "4.000"}},
                  [&](ROrbRagdollData* d) { EXPECT_EQ(solid(d, 0).Mass, 4.0f); }},
                 {"mass nan, inf and 1e39 asked again, then cancelled",
                  true,
                  1,
                  7,
                  {Typed("nan"), kRefused, Typed("inf"), kRefused, Typed("1e39"), kRefused, kCancel},
                  {},
                  "Change Mass",
                  "5.000000",
                  {},
                  [&](ROrbRagdollData* d) { EXPECT_EQ(solid(d, 1).Mass, 5.0f); }},
                 {"position -inf asked again",
                  true,
                  0,
                  5,
                  {Choose("Z = 3.000000"), Typed("-inf"), kRefused, Typed("-7")},
                  axes,
                  "Change Position.Z",
                  "3.000000",
                  {{5, "X=1.000, Y=2.000, Z=-7.000"}},
                  nullptr},
                 {"negative mass kept",
                  true,
                  1,
                  7,
                  {Typed("-3")},
                  {},
                  "Change Mass",
                  "5.000000",
                  {{7, "-3.000"}},
                  [&](ROrbRagdollData* d) { EXPECT_EQ(solid(d, 1).Mass, -3.0f); }},
                 {"mass cancelled", true, 1, 7, {kCancel}, {}, "Change Mass", "5.000000", {}, nullptr},
             });
}

TEST_F(RagdollPageEditTest, JointCellsByColumn) {
  // Returns a reference into the live data, so the checks see what the page stored.
  auto joint = [](ROrbRagdollData* d, uint32_t i) -> SOrbRagdollJoint& { return d->RagdollGetJoints()[i]; };
  // A type's position in this menu plus one is its JointType value: "Hinge" is the third entry and
  // type 3.
  const std::vector<std::string> types = {"BallSocket", "Universal", "Hinge", "ConeLimit", "Skeletal"};
  // The sample elbow's parameters, used to prove that a type change keeps all eight.
  const std::vector<float> hinge = {-30, 30, kInf, kInf, 0, 0, 0, 0};
  // Copies all eight slots, so a comparison also covers those the new type does not show.
  auto params = [](const SOrbRagdollJoint& j) { return std::vector<float>(j.Parameters, j.Parameters + 8); };
  // Menu entries follow the display order, not the slot order: TwistAngle is slot 4 but listed
  // after ConeDamping, which is slot 6.
  const std::vector<std::string> skeletal = {
      "ConePrimaryAngle = 20.000000", "ConeSecondaryAngle = 10.000000", "ConeStiffness = Infinite",
      "ConeDamping = 0.250000",       "TwistAngle = 15.000000",         "TwistStiffness = 50.000000",
      "TwistDamping = 0.750000"};
  // The unchanged cone part of the hip's cell, which comes before the twist fields that the cases
  // edit.
  const std::string skeletalText =
      "ConePrimaryAngle=20.00, ConeSecondaryAngle=10.00, ConeStiffness=Infinite, ConeDamping=0.250000, ";
  // A ball socket made a hinge gets the defaults -180/180 with infinite stiffness. A hinge made a
  // cone keeps its slots, so the cone shows Angle=-30 from slot 0. Any negative stiffness typed,
  // such as -5 or -0.01, is stored as infinite, while a typed "inf" is refused. Types without
  // parameters open no menu.
  Run(true, {
      {"enabled off", false, 3, 1, {}, {}, "", "", {{1, "No"}}, nullptr},
      {"parent bone", true, 0, 2, {Typed("LeftElbow")}, {}, "Change ParentBone", "Elbow", {{2, "LeftElbow"}},
       nullptr},
      {"ball socket made a hinge", true, 3, 3, {Choose("Hinge")}, types, "", "",
       {{3, "Hinge"},
        {7, "LowerLimit={Angle=-180.00, Stiffness=Infinite, Restitution=0.000000}, "
            "UpperLimit={Angle=180.00, Stiffness=Infinite, Restitution=0.000000}"}},
       nullptr},
      {"the present type", true, 0, 3, {Choose("Hinge")}, types, "", "", {}, nullptr},
      {"hinge made a cone keeps all parameters", true, 0, 3, {Choose("ConeLimit")}, types, "", "",
       {{3, "ConeLimit"}, {7, "Angle=-30.00, Stiffness=Infinite, Damping=0.000000"}},
       [&](ROrbRagdollData* d) {
         // Type 4 is ConeLimit, the fourth menu entry plus one.
         EXPECT_EQ(joint(d, 0).JointType, 4u);
         // All eight slots are unchanged, although a cone shows only slots 0, 2 and 6.
         EXPECT_EQ(params(joint(d, 0)), hinge);
       }},
      {"unknown type made skeletal", false, 4, 3, {Choose("Skeletal")}, types, "", "",
       {{3, "Skeletal"},
        {7, "ConePrimaryAngle=-180.00, ConeSecondaryAngle=180.00, ConeStiffness=Infinite, ConeDamping=0.000000, "
            "TwistAngle=0.00, TwistStiffness=Infinite, TwistDamping=0.000000"}},
       nullptr},
      {"second link bone", true, 0, 4, {Choose("Second = \"Arm\""), Typed("UpperArm")},
       {"First = \"Forearm\"", "Second = \"Arm\""}, "Change LinkBones.Second", "Arm",
       {{4, "First=\"Forearm\", Second=\"UpperArm\""}},
       [&](ROrbRagdollData* d) { EXPECT_STREQ(*joint(d, 0).LinkBones.Second, "UpperArm"); }},
      {"first link bone", true, 1, 4, {Choose("First = \"Head\""), Typed("Skull")},
       {"First = \"Head\"", "Second = \"Spine\""}, "Change LinkBones.First", "Head",
       {{4, "First=\"Skull\", Second=\"Spine\""}}, nullptr},
      {"position x", true, 3, 5, {Choose("X = 0.000000"), Typed("-0.5")},
       {"X = 0.000000", "Y = 0.000000", "Z = 0.000000"}, "Change Position.X", "0.000000",
       {{5, "X=-0.500, Y=0.000, Z=0.000"}}, nullptr},
      {"cone damping", true, 1, 7, {Choose("Damping = 0.500000"), Typed("0.125")},
       {"Angle = 45.000000", "Stiffness = 100.000000", "Damping = 0.500000"}, "Change Damping", "0.500000",
       {{7, "Angle=45.00, Stiffness=100.000000, Damping=0.125000"}},
       [&](ROrbRagdollData* d) { EXPECT_EQ(joint(d, 1).Parameters[6], 0.125f); }},
      {"cone stiffness inf asked again", true, 1, 7,
       {Choose("Stiffness = 100.000000"), Typed("inf"), kRefused, Typed("25")},
       {"Angle = 45.000000", "Stiffness = 100.000000", "Damping = 0.500000"}, "Change Stiffness", "100.000000",
       {{7, "Angle=45.00, Stiffness=25.000000, Damping=0.500000"}},
       [&](ROrbRagdollData* d) { EXPECT_EQ(joint(d, 1).Parameters[2], 25.0f); }},
      {"cone stiffness made infinite", true, 1, 7, {Choose("Stiffness = 100.000000"), Typed("-5")},
       {"Angle = 45.000000", "Stiffness = 100.000000", "Damping = 0.500000"}, "Change Stiffness", "100.000000",
       {{7, "Angle=45.00, Stiffness=Infinite, Damping=0.500000"}},
       [&](ROrbRagdollData* d) { EXPECT_EQ(std::bit_cast<uint32_t>(joint(d, 1).Parameters[2]), 0x7F7FFFFFu); }},
      {"skeletal twist angle", true, 2, 7, {Choose("TwistAngle = 15.000000"), Typed("-15")}, skeletal,
       "Change Angle", "15.000000",
       {{7, skeletalText + "TwistAngle=-15.00, TwistStiffness=50.000000, TwistDamping=0.750000"}},
       [&](ROrbRagdollData* d) { EXPECT_EQ(joint(d, 2).Parameters[4], -15.0f); }},
      {"skeletal twist stiffness", true, 2, 7, {Choose("TwistStiffness = 50.000000"), Typed("-0.01")}, skeletal,
       "Change Stiffness", "50.000000",
       {{7, skeletalText + "TwistAngle=15.00, TwistStiffness=Infinite, TwistDamping=0.750000"}},
       [&](ROrbRagdollData* d) { EXPECT_EQ(joint(d, 2).Parameters[3], kInf); }},
      {"skeletal twist damping", false, 2, 7, {Choose("TwistDamping = 0.750000"), Typed("1")}, skeletal,
       "Change Damping", "0.750000",
       {{7, skeletalText + "TwistAngle=15.00, TwistStiffness=50.000000, TwistDamping=1.000000"}}, nullptr},
      {"no parameters for a ball socket", true, 3, 7, {}, {}, "", "", {}, nullptr},
      {"no parameters for a universal joint", true, 5, 7, {}, {}, "", "", {}, nullptr},
      {"no parameters for an unknown type", true, 4, 7, {}, {}, "", "", {}, nullptr},
  });
}

TEST_F(RagdollPagesTest, HingeFromHierarchyAndItsStiffness) {
  ROrbBoneHierarchy* skeleton = NewObject<ROrbBoneHierarchy>(file, "Skeleton");
  // Two bones, Child under Root; the build makes one joint from them.
  BuildHierarchy(skeleton, {{"Root", -1, {}}, {"Child", 0, {}}});
  RLockableRagdoll* ragdoll = NewRagdoll();
  {
    Chooser chooser(skeleton);
    // Answers the one input box the command asks for while the chooser is in scope.
    QueueSteps({Typed("100")});
    ASSERT_TRUE(ragdoll->ExecuteCommandf("BuildFromHierarchy"));
  }
  // Clears what the build left behind, so the checks below start fresh.
  gInputs.clear();
  ScriptedUser::Reset();
  ragdoll->OrbObjClearModified();
  ASSERT_NE(Open(ragdoll, true), nullptr);
  ASSERT_EQ(Rows(), 1);
  const std::string infinite = "Stiffness=Infinite";
  // The joint built is a hinge on Child between Child and Root, with limits of ±30 and infinite
  // stiffness.
  EXPECT_EQ(Row(0), (std::vector<std::string>{
                        "0", "Yes", "Child", "Hinge", "First=\"Child\", Second=\"Root\"", "X=0.000, Y=0.000, Z=0.000",
                        "Roll=0.00, Pitch=0.00, Yaw=0.00",
                        "LowerLimit={Angle=-30.00, Stiffness=Infinite, Restitution=0.000000}, "
                        "UpperLimit={Angle=30.00, Stiffness=Infinite, Restitution=0.000000}"}));

  const struct {
    const char* entry;
    std::string typed;
    std::string initial;  // what the box starts from
    std::string cell;
    bool modified;
  } steps[] = {
      {"LowerLimit/Stiffness = Infinite", "0", "-1.000000",
       "LowerLimit={Angle=-30.00, Stiffness=0.000000, Restitution=0.000000}, "
       "UpperLimit={Angle=30.00, Stiffness=Infinite, Restitution=0.000000}",
       true},
      {"LowerLimit/Stiffness = 0.000000", "-5", "0.000000",
       "LowerLimit={Angle=-30.00, Stiffness=Infinite, Restitution=0.000000}, "
       "UpperLimit={Angle=30.00, Stiffness=Infinite, Restitution=0.000000}",
       true},
      // Kept at -1 it stays infinite: nothing changes.
      {"UpperLimit/Stiffness = Infinite", "-1", "-1.000000",
       "LowerLimit={Angle=-30.00, Stiffness=Infinite, Restitution=0.000000}, "
       "UpperLimit={Angle=30.00, Stiffness=Infinite, Restitution=0.000000}",
       false},
      {"UpperLimit/Restitution = 0.000000", "0.5", "0.000000",
       "LowerLimit={Angle=-30.00, Stiffness=Infinite, Restitution=0.000000}, "
       "UpperLimit={Angle=30.00, Stiffness=Infinite, Restitution=0.500000}",
       true},
      {"LowerLimit/Angle = -30.000000", "-45", "-30.000000",
       "LowerLimit={Angle=-45.00, Stiffness=Infinite, Restitution=0.000000}, "
       "UpperLimit={Angle=30.00, Stiffness=Infinite, Restitution=0.500000}",
       true},
  };
  // The mark and the cleared modified flag make gInputs and the modified check refer to this step
  // alone.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.entry);
    Mark();
    ragdoll->OrbObjClearModified();
    // The menu path has a level per '/': the group "LowerLimit", then its entry.
    Click(true, 0, 7, {Choose(s.entry), Typed(s.typed)});
    ASSERT_EQ(gInputs.size(), 1u);
    EXPECT_EQ(gInputs[0].initial, s.initial);
    EXPECT_EQ(Cell(0, 7), s.cell);
    EXPECT_EQ(ragdoll->OrbItemGetModified(), s.modified);
  }
  // The prompts: the stiffness one carries the hint, the others an empty line.
  Mark();
  // Both boxes are cancelled, so these clicks only record the prompts.
  Click(true, 0, 7, {Choose("LowerLimit/Stiffness = Infinite"), kCancel});
  Click(true, 0, 7, {Choose("UpperLimit/Angle = 30.000000"), kCancel});
  ASSERT_EQ(gInputs.size(), 2u);
  EXPECT_EQ(gInputs[0].caption, "Change Stiffness");
  EXPECT_EQ(gInputs[0].prompt,
            "Please type in a new float value for \"Stiffness\".\nEnter a negative number for infinite stiffness.");
  EXPECT_EQ(gInputs[1].caption, "Change Angle");
  EXPECT_EQ(gInputs[1].prompt, "Please type in a new float value for \"Angle\".\n");
  // Group headers as plain lines and entries indented under them; the values reflect the edits
  // above (Angle -45, Restitution 0.5).
  const std::vector<std::string> menu = {"LowerLimit",           "  Angle = -45.000000",      "  Stiffness = Infinite",
                                         "  Restitution = 0.000000", "UpperLimit",            "  Angle = 30.000000",
                                         "  Stiffness = Infinite",  "  Restitution = 0.500000"};
  ASSERT_EQ(Menus().size(), 2u);
  // Both cancelled clicks show the same menu; only the first is compared.
  EXPECT_EQ(Menus()[0], menu);
  const SOrbRagdollJoint& joint = ragdoll->RagdollGetData(false)->RagdollGetJoints()[0];
  // Slot order for a hinge: lower angle, upper angle, lower stiffness, upper stiffness, lower
  // restitution, upper restitution.
  EXPECT_EQ(std::vector<float>(joint.Parameters, joint.Parameters + 8),
            (std::vector<float>{-45, 30, kInf, kInf, 0, 0.5f, 0, 0}));
}

TEST_F(RagdollPagesTest, RotationAsRollPitchYaw) {
  RLockableRagdoll* ragdoll = NewRagdoll({Solid("Pelvis", 1)}, {Joint("Elbow", "Forearm", "Arm")});
  SOrbRagdollSolid& solid = ragdoll->RagdollGetData(false)->RagdollGetSolids()[0];
  solid.Coords.origin = VVec3(1, 2, 3);
  // A scale of 2 and a non-zero origin, to show that rotation edits leave both alone.
  solid.Coords.scale = VVec3(2, 2, 2);
  ASSERT_NE(Open(ragdoll, false), nullptr);
  const std::vector<std::string> zero = {"Roll = 0.000000", "Pitch = 0.000000", "Yaw = 0.000000"};

  // A yaw of 90 degrees.
  Click(true, 0, 6, {Choose("Yaw = 0.000000"), Typed("90")});
  EXPECT_EQ(Menus(), std::vector<std::vector<std::string>>{zero});
  ASSERT_EQ(gInputs.size(), 1u);
  EXPECT_EQ(gInputs[0].caption, "Change Rotation.Yaw");
  EXPECT_EQ(gInputs[0].initial, "0.000000");
  EXPECT_EQ(gInputs[0].prompt, "Please type in a new float value for \"Rotation.Yaw\".\n");
  EXPECT_EQ(Cell(0, 6), "Roll=0.00, Pitch=0.00, Yaw=90.00");
  // A yaw of 90 degrees turns the third axis onto x: z.x = 1.
  EXPECT_NEAR(solid.Coords.axes.z.x, 1.0f, 1e-6f);
  EXPECT_TRUE(ragdoll->OrbItemGetModified());

  // Its pitch set to 30 tips the third axis down, keeping the yaw.
  Click(true, 0, 6, {Choose("Pitch = 0.000000"), Typed("30")});
  EXPECT_EQ(Cell(0, 6), "Roll=0.00, Pitch=30.00, Yaw=90.00");
  // Pitch 30 with yaw 90 gives a third axis of (cos 30, -sin 30, 0) = (0.866, -0.5, 0).
  EXPECT_NEAR(solid.Coords.axes.z.x, 0.866f, 1e-3f);
  EXPECT_NEAR(solid.Coords.axes.z.y, -0.5f, 1e-6f);
  EXPECT_NEAR(solid.Coords.axes.z.z, 0.0f, 1e-6f);
  EXPECT_EQ(solid.Coords.origin, VVec3(1, 2, 3));
  EXPECT_EQ(solid.Coords.scale, VVec3(2, 2, 2));

  // Cancelled, or answered with the angle shown: the axes stay as they are.
  const VAxes3 before = solid.Coords.axes;
  ragdoll->OrbObjClearModified();
  Click(true, 0, 6, {Choose("Roll = 0.000000"), kCancel});
  char pitch[64];
  // The entry text is built from the stored axes, because the pitch read back may not be exactly
  // 30. Keeping the angle shown must then leave the axes untouched.
  std::snprintf(pitch, sizeof(pitch), "Pitch = %f", RagdollDegrees(RagdollRollPitchYaw(before).pitch));
  Click(true, 0, 6, {Choose(pitch), kKeep});
  // A dismissed menu must not change the axes either.
  Click(true, 0, 6, {kDismiss});
  typedef std::array<float, 9> Nine;
  // The nine floats are compared bit for bit, so even rewriting the axes with rounded values would
  // fail.
  EXPECT_EQ(std::bit_cast<Nine>(solid.Coords.axes), std::bit_cast<Nine>(before));
  EXPECT_FALSE(ragdoll->OrbItemGetModified());

  // A third axis straight up: no yaw, the turn about the vertical is roll.
  solid.Coords.axes = RagdollAxesFromRollPitchYaw(VEulers3(0, -90 * kDeg, 40 * kDeg));
  // The axes were set in the data directly, so row 1 (the list numbers from 1) is formatted again
  // to show them.
  List()->ListFormatSolid(1);
  EXPECT_EQ(Cell(0, 6), "Roll=40.00, Pitch=-90.00, Yaw=0.00");

  // The joints page edits a joint's frame the same way.
  ASSERT_NE(Open(ragdoll, true), nullptr);
  Click(false, 0, 6, {Choose("Roll = 0.000000"), Typed("-45")});
  EXPECT_EQ(Cell(0, 6), "Roll=-45.00, Pitch=0.00, Yaw=0.00");
  const SOrbRagdollJoint& joint = ragdoll->RagdollGetData(false)->RagdollGetJoints()[0];
  // A roll of -45 degrees gives the first axis a y of -sqrt(0.5), about -0.7071.
  EXPECT_NEAR(joint.Coords.axes.x.y, -std::sqrt(0.5f), 1e-6f);
}

TEST_F(RagdollPagesTest, DeletingSelectsTheRowThatTookItsPlace) {
  const struct {
    const char* what;
    bool joints;
    int count, deleted;
    std::vector<std::string> left;  // the bones of the records left
    int selected;
  } cases[] = {
      {"the last of three solids", false, 3, 2, {"A", "B"}, 1},
      {"the first of three solids", false, 3, 0, {"B", "C"}, 0},
      {"the middle joint", true, 3, 1, {"A", "C"}, 1},
      {"the only solid", false, 1, 0, {}, -1},
      {"the only joint", true, 1, 0, {}, -1},
  };
  const char* const bones[] = {"A", "B", "C"};
  // After deleting, the selection moves to the row that now holds the deleted index, or to the new
  // last row when the last one went, and to none when the list is empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUser::Reset();
    std::vector<SOrbRagdollSolid> solids;
    std::vector<SOrbRagdollJoint> joints;
    for (int i = 0; i < c.count; ++i) {
      // Each record has its own bone, so the bones left show which records survived.
      solids.push_back(Solid(bones[i], float(i + 1)));
      joints.push_back(Joint(bones[i], bones[i], "X"));
    }
    RLockableRagdoll* ragdoll = NewRagdoll(solids, joints);
    ASSERT_NE(Open(ragdoll, c.joints), nullptr);
    // A right click on the row's index column offers Delete.
    Click(true, c.deleted, 0, {Choose(c.joints ? "Delete Joint" : "Delete Solid")});
    std::vector<std::string> left, shown;
    ROrbRagdollData* data = ragdoll->RagdollGetData(false);
    if (c.joints)
      for (const SOrbRagdollJoint& j : data->RagdollGetJoints()) left.push_back(*j.ParentBone);
    else
      for (const SOrbRagdollSolid& s : data->RagdollGetSolids()) left.push_back(*s.ParentBone);
    for (int r = 0; r < Rows(); ++r) {
      shown.push_back(Cell(r, 2));
      // The Index column is renumbered from 0 after the deletion.
      EXPECT_EQ(Cell(r, 0), std::to_string(r));
    }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(shown, c.left);
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_TRUE(ragdoll->OrbItemGetModified());
    // The count that the support helper reads follows the deletion.
    EXPECT_EQ(Count(ragdoll, c.joints ? "JointCount" : "SolidCount"), int32_t(c.left.size()));
  }
}

TEST_F(RagdollPagesTest, RowsOlderThanTheDataAreRefilledNotActedOn) {
  // The source for the copy command: one solid "Only" with mass 7, which the `only` row shows.
  RLockableRagdoll* source = NewRagdoll({Solid("Only", 7)});
  const std::vector<std::string> only = {"0", "Yes", "Only", "None", "", "X=0.000, Y=0.000, Z=0.000",
                                         "Roll=0.00, Pitch=0.00, Yaw=0.00", "7.000"};
  // Each click on row 3, whose record a command removed while the page was open,
  // asks nothing (an unscripted menu or box would fail the test) and shows the
  // records as they are.
  const struct {
    bool right;
    int column;
  } clicks[] = {{true, 7}, {false, 1}, {true, 0}, {true, 3}, {true, 6}, {false, 2}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.column);
    ScriptedUser::Reset();
    Mark();
    RLockableRagdoll* ragdoll = NewRagdoll({Solid("A", 1), Solid("B", 2), Solid("C", 3)});
    ASSERT_NE(Open(ragdoll, false), nullptr);
    {
      Chooser chooser(source);
      // The command asks one yes/no question, answered No; afterwards the data holds only the
      // source's solid.
      ScriptedUser::Queue(user::Answer(IDNO));
      ASSERT_TRUE(ragdoll->ExecuteCommandf("CopySolidsFromRagdoll"));
    }
    // Marked after the command, so its boxes are not counted as the click's.
    Mark();
    ragdoll->OrbObjClearModified();
    // The list still shows three rows while the data has one.
    ASSERT_EQ(Rows(), 3);
    // Row 2 has no record any more: the click refills the list from the data and edits nothing.
    Click(c.right, 2, c.column);
    EXPECT_TRUE(Menus().empty());
    EXPECT_TRUE(gInputs.empty());
    EXPECT_EQ(AllRows(), std::vector<std::vector<std::string>>{only});
    EXPECT_EQ(ragdoll->RagdollGetData(false)->RagdollGetSolids().GetCount(), 1u);
    EXPECT_FALSE(ragdoll->OrbItemGetModified());
    // A row that still has its record is edited.
    Click(true, 0, 7, {Typed("8")});
    EXPECT_EQ(Cell(0, 7), "8.000");
  }

  // The data released and made again (the object has no stored block: it comes back
  // empty): a click on an old row only empties the list.
  ScriptedUser::Reset();
  Mark();
  RLockableRagdoll* ragdoll = NewRagdoll({Solid("A", 1)}, {Joint("A", "A", "B")});
  ASSERT_NE(Open(ragdoll, true), nullptr);
  ASSERT_EQ(Rows(), 1);
  // The data is deleted outright; with true, the getter then returns null, while with false it
  // makes an empty data again.
  delete ragdoll->RagdollGetData(true);
  ASSERT_EQ(ragdoll->RagdollGetData(true), nullptr);
  // The click on a row whose data is gone only empties the list.
  Click(true, 0, 7);
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(Menus().empty());
  EXPECT_TRUE(gInputs.empty());
  EXPECT_EQ(ragdoll->RagdollGetData(false)->RagdollGetJoints().GetCount(), 0u);
}

TEST_F(RagdollPagesTest, RefusedOrGoneRagdollLeavesClicksInert) {
  RLockableRagdoll* ragdoll = NewRagdoll(SampleSolids(), SampleJoints());
  // With this flag set, no click on either page may offer a menu, ask anything or change a row.
  ragdoll->locked = true;
  for (bool joints : {false, true}) {
    SCOPED_TRACE(joints ? "joints" : "solids");
    ASSERT_NE(Open(ragdoll, joints), nullptr);
    const auto before = AllRows();
    for (int column = 0; column < 8; ++column) {
      Click(true, 0, column);
      Click(false, 1, column);
    }
    // A click below the rows does not offer Create either.
    Click(true, -1, 0);
    EXPECT_TRUE(Menus().empty());
    EXPECT_TRUE(gInputs.empty());
    EXPECT_EQ(AllRows(), before);
  }
  EXPECT_FALSE(ragdoll->OrbItemGetModified());
  ragdoll->locked = false;
  // The joints page from the loop is still open; unlocked, a click on the Enabled cell flips
  // Wrist's "Yes" to "No".
  Click(false, 3, 1);
  EXPECT_EQ(Cell(3, 1), "No");

  // The ragdoll destroyed while its page is open: the rows stay, clicks do nothing.
  ScriptedUser::Reset();
  ASSERT_NE(Open(ragdoll, false), nullptr);
  // The ragdoll goes while the page is open; the list drops its pointer to it.
  delete ragdoll;
  EXPECT_EQ(List()->GetRagdoll(), nullptr);
  Click(true, 0, 7);
  Click(true, -1, 0);
  Click(false, 2, 1);
  EXPECT_TRUE(Menus().empty());
  // The rows keep their old text, since no click acts on them.
  EXPECT_EQ(Cell(2, 1), "Yes");
  // Refilling with no ragdoll gives zero rows, and formatting a row fails.
  EXPECT_EQ(List()->ListRefill(), 0u);
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(List()->ListFormatSolid(1));

  // A page for anything but a ragdoll has no list.
  ROrbBoneHierarchy* other = NewObject<ROrbBoneHierarchy>(file, "Skeleton");
  // A bone hierarchy or no object at all: the page opens but makes no list.
  for (RObject* object : {static_cast<RObject*>(other), static_cast<RObject*>(nullptr)}) {
    ASSERT_NE(Open(object, true), nullptr);
    EXPECT_EQ(List(), nullptr);
  }
}

TEST_F(RagdollPagesTest, ListFollowsThePageSize) {
  RLockableRagdoll* ragdoll = NewRagdoll({Solid("A", 1)});
  for (bool joints : {false, true}) {
    SCOPED_TRACE(joints ? "joints" : "solids");
    ASSERT_NE(Open(ragdoll, joints), nullptr);
    HWND window = page->WindowGetHandle();
    RECT box{}, before{}, after{};
    GetWindowRect(window, &box);
    GetWindowRect(ListHwnd(), &before);
    // The page grows by 40 by 30 pixels; the list must grow by the same amount and keep its
    // top-left corner.
    SetWindowPos(window, nullptr, 0, 0, box.right - box.left + 40, box.bottom - box.top + 30,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(ListHwnd(), &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left + 40);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 30);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
  }
}

TEST_F(RagdollPagesTest, ClickedRowIsDrawnSelectedWithGridLines) {
  RLockableRagdoll* ragdoll = NewRagdoll({Solid("A", 1), Solid("B", 2), Solid("C", 3)});
  ASSERT_NE(Open(ragdoll, false), nullptr);
  Click(false, 1, 1);
  ASSERT_EQ(Selected(), 1);
  // The click also moves the focus to the list.
  EXPECT_EQ(GetFocus(), ListHwnd());
  // Lets painting finish before the window's image is composed.
  ScriptedUser::RunUntilIdle();

  HWND top = GetAncestor(ListHwnd(), GA_ROOT);
  const win32::Surface image = win32::ComposeWindow(top);
  ASSERT_GT(image.width, 0);
  RECT frame{};
  GetWindowRect(top, &frame);
  // A point of a row, right of its short index text, in the window's image.
  auto at = [&](int row, int dy) {
    RECT cell{};
    cell.top = 0;  // column 0
    cell.left = LVIR_LABEL;
    EXPECT_TRUE(SendMessageA(ListHwnd(), LVM_GETSUBITEMRECT, WPARAM(row), LPARAM(&cell)));
    POINT p{cell.right - 4, dy < 0 ? cell.bottom + dy : (cell.top + cell.bottom) / 2};
    ClientToScreen(ListHwnd(), &p);
    // Screen coordinates are made relative to the top window's frame to index the composed image.
    return image.At(p.x - frame.left, p.y - frame.top);
  };
  // Only the clicked row is drawn in the highlight colour.
  EXPECT_EQ(at(1, 0), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_NE(at(0, 0), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_NE(at(2, 0), GetSysColor(COLOR_HIGHLIGHT));
  // The last pixel line of a row is the grid line, drawn in COLOR_3DLIGHT.
  EXPECT_EQ(at(0, -1), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(at(2, -1), GetSysColor(COLOR_3DLIGHT));
}

}  // namespace
