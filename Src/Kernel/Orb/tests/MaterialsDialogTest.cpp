// The materials dialog driven by the scripted user of the Win32 layer: what it
// shows, the refresh that must not change what it shows, edits and their limits,
// adding, renaming and deleting materials, the colour swatch, refused edits, and
// the "Bumpify" command's file boxes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/WinApp.h"
#include "Core/WinResources.h"
#include "Core/Window.h"
#include "ModelDataTestSupport.h"
#include "Orb/BumpMap.h"
#include "Orb/MaterialCodes.h"
#include "Orb/OrbMaterials.h"
#include "Orb/OrbMaterialsDialog.h"
#include "Orb/OrbMaterialsMat.h"
#include "win32/GdiBackEnd.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

using namespace TRV;
using win32::ScriptedUser;
namespace user = win32::user;

namespace {

// A materials object whose modification can be refused, as a file under source
// control refuses it.
class RLockableMaterials : public ROrbMaterials {
  // Declares the class record for the lockable materials; the matching implementation and
  // class-new macros follow the namespace, and the class-init there gives the class its data
  // class.
  TRV_DECLARE_CLASS(RLockableMaterials, ROrbObjectClass)

 public:
  // Counts every request and answers it with the lock, so a test can set `locked` and check both
  // that the dialog asked (`requests` grows) and that it then changed nothing.
  bool OrbObjRequestModify() override {
    ++requests;
    return !locked;
  }
  // Counts the mark, then passes it on to ROrbMaterials, so the object's modified flag still gets
  // set and the edits test can read it back through OrbItemGetModified.
  bool OrbObjSetModified() override {
    ++modifications;
    return ROrbMaterials::OrbObjSetModified();
  }
  // Set by a test after Open, so that opening the dialog is not refused.
  bool locked = false;
  int requests = 0;
  int modifications = 0;
};

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(RLockableMaterials, ROrbMaterials, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RLockableMaterials)
void RLockableMaterials::StaticClassInit() { sClass->OrbObjClassSetDataClass(ROrbMaterialsData::StaticGetClass()); }

namespace {

// The id of the input box's edit field, as an int for user::Type and GetDlgItemTextA.
constexpr int kInputEdit = int(IDC_WIN_INPUT_EDIT);

class MaterialsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUser::Reset();
    // mData is the object's own data, not a copy; ReleasedDataIsNotFollowed deletes it and fetches
    // it again.
    mObject = mdtest::NewModelObject<RLockableMaterials>();
    mData = mObject->OrbMaterialsGetData(false);
  }
  void TearDown() override {
    // The host goes before the object, so the dialog is gone before the object it was opened on.
    if (mHost) delete mHost;  // deletes the dialog with it
    ScriptedUser::Reset();
    delete mObject;
  }

  // Adds straight to the data, not through the dialog, so tests can build materials before Open.
  ROrbMaterialsMat* Add(const char* name) { return mData->MaterialsDataAddMaterial(name); }

  // Opens the dialog on the object inside a host window.
  void Open() {
    mHost = new WWindow();
    ASSERT_TRUE(mHost->WindowCreate(nullptr, 0, 0, 900, 500, "Host", WS_OVERLAPPEDWINDOW, 0, 0));
    mDialog = new WOrbMaterialsDialog();
    mDialog->WindowSetContext(static_cast<RObject*>(mObject));
    // DialogCreate is called with false; the scripted user then drives the page through its handle
    // while the test goes on.
    ASSERT_TRUE(mDialog->DialogCreate(mHost, false));
    mHwnd = mDialog->WindowGetHandle();
    ASSERT_NE(mHwnd, nullptr);
    // Zeroes both counters, so the builds before Open and the dialog's own opening are not
    // counted; ShowsTheFirstMaterial then expects 0 modifications from showing alone.
    mObject->requests = mObject->modifications = 0;
  }

  // Performs one action on the dialog; any box that action raises takes its answers from what was
  // queued before the call.
  void Do(const win32::UserAction& action) { ScriptedUser::Perform(mHwnd, action); }
  // Selects the item of a combo box by its text.
  void Choose(int id, const char* text) {
    // With WPARAM(-1) the search covers the whole list from the start; a missing text gives CB_ERR
    // (-1), which the assertion reports together with the text.
    int item = int(SendDlgItemMessageA(mHwnd, id, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text)));
    ASSERT_GE(item, 0) << text;
    Do(user::Select(id, item));
  }
  // Answers the input box that clicking `id` raises with `text`.
  void Enter(int id, const char* text) {
    // The answers are queued before the click because the input box opens during the click and
    // reads them then; anything queued afterwards would never reach that box.
    ScriptedUser::Queue(user::Type(kInputEdit, text), user::Click(IDOK));
    Do(user::Click(id));
  }

  std::string Text(int id) {
    // Text longer than the 255 characters this buffer holds comes back cut short.
    char buffer[256] = "";
    GetDlgItemTextA(mHwnd, id, buffer, sizeof(buffer));
    return buffer;
  }
  bool Checked(int id) { return IsDlgButtonChecked(mHwnd, id) == BST_CHECKED; }
  std::string ComboText(int id, int item = -1) {
    if (item < 0) item = int(SendDlgItemMessageA(mHwnd, id, CB_GETCURSEL, 0, 0));
    if (item < 0) return "<none>";
    char buffer[256] = "";
    SendDlgItemMessageA(mHwnd, id, CB_GETLBTEXT, WPARAM(item), LPARAM(buffer));
    return buffer;
  }
  int ComboCount(int id) { return int(SendDlgItemMessageA(mHwnd, id, CB_GETCOUNT, 0, 0)); }

  // The colour at the middle of the swatch, as 0xRRGGBB.
  // The colour at the swatch's centre as it shows: the swatch item's own pixels,
  // which lie over the page's.
  uint32_t SwatchColor() {
    HWND swatch = GetDlgItem(mHwnd, IDC_MAT_SWATCH);
    RECT rect{};
    GetClientRect(swatch, &rect);
    const win32::Surface* surface = win32::GetWindowSurface(swatch);
    // 0xFFFFFFFF has a top byte that no 0xRRGGBB value has, so a swatch without a surface fails
    // every colour comparison.
    if (!surface) return 0xFFFFFFFFu;
    COLORREF c = surface->At((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    // Reorders the COLORREF channels into 0xRRGGBB: RGB(0xAA, 0xBB, 0xCC) becomes 0xAABBCC.
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
  }

  RLockableMaterials* mObject = nullptr;
  ROrbMaterialsData* mData = nullptr;
  WWindow* mHost = nullptr;
  WOrbMaterialsDialog* mDialog = nullptr;
  HWND mHwnd = nullptr;
};

TEST_F(MaterialsDialogTest, ShowsTheFirstMaterial) {
  ROrbMaterialsMat* skin = Add("Skin");
  skin->MaterialSetBlend(ENT_MATERIAL_BLEND_SRCALPHA, ENT_MATERIAL_BLEND_INVSRCALPHA);
  skin->MaterialSetFlags(ORB_MATERIAL_ALPHA_BLEND | ORB_MATERIAL_NO_DEPTH_WRITE);
  skin->MaterialSetPriority(42);
  skin->MaterialSetColor(ENT_MATERIAL_COLOR_DIFFUSE, 0x80336699u);
  skin->MaterialSetVertexShaderName("Skin.vsh");
  skin->MaterialGetStage(0)->StageSetTextureName("SkinTex");
  skin->MaterialGetStage(0)->StageSetTexCoordSource(3, ORB_STAGETEXGEN_NORMAL);
  Add("Gone");
  Add("Cloth");
  // Deleting the material object leaves slot 1 empty instead of moving Cloth up, so the list still
  // holds three entries and slot 1 shows "(NULL)".
  delete mData->MaterialsDataGetMaterial(1);  // an empty slot
  Open();

  ASSERT_EQ(ComboCount(IDC_MAT_CUR_MATERIAL), 3);
  EXPECT_EQ(ComboText(IDC_MAT_CUR_MATERIAL, 1), "(NULL)");
  EXPECT_EQ(ComboText(IDC_MAT_CUR_MATERIAL), "Skin");
  EXPECT_EQ(mDialog->MaterialsDialogGetMaterial(), skin);
  EXPECT_EQ(ComboText(IDC_MAT_SRC_BLEND), "SrcAlpha");
  EXPECT_EQ(ComboText(IDC_MAT_DST_BLEND), "1-SrcAlpha");
  EXPECT_FALSE(Checked(IDC_MAT_TWO_SIDED));
  EXPECT_TRUE(Checked(IDC_MAT_ALPHA_BLEND));
  EXPECT_TRUE(Checked(IDC_MAT_NO_DEPTH_WRITE));
  EXPECT_EQ(Text(IDC_MAT_PRIORITY_TEXT), "42");
  EXPECT_EQ(ComboText(IDC_MAT_COLOR_TYPE), "Diffuse");
  // The diffuse word 0x80336699 splits into alpha 0x80, shown as 128, and the swatch colour
  // 0x336699.
  EXPECT_EQ(Text(IDC_MAT_ALPHA_TEXT), "128");
  EXPECT_EQ(SwatchColor(), 0x336699u);
  EXPECT_EQ(Text(IDC_MAT_VS_TEXT), "Skin.vsh");
  EXPECT_EQ(Text(IDC_MAT_PS_TEXT), "");
  EXPECT_EQ(Text(IDC_MAT_STAGE_NUM), "0");
  EXPECT_EQ(Text(IDC_MAT_TEX_TEXT), "SkinTex");
  EXPECT_EQ(ComboText(IDC_MAT_COLOR_OP), "Default");
  EXPECT_EQ(ComboText(IDC_MAT_COLOR_ARG1), "Default");
  EXPECT_EQ(Text(IDC_MAT_TEXCOORD_TEXT), "3");
  EXPECT_EQ(ComboText(IDC_MAT_TEXCOORD_GEN), "Normal");
  // The coordinate index still shows 3, but its button is disabled while the generation mode is
  // Normal.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(mHwnd, IDC_MAT_TEXCOORD_INDEX)));
  EXPECT_EQ(ComboCount(IDC_MAT_COLOR_OP), 25);
  EXPECT_EQ(ComboCount(IDC_MAT_ALPHA_OP), 19);
  EXPECT_EQ(ComboText(IDC_MAT_COLOR_OP, 7), "ModAlphaAddColor");
  EXPECT_EQ(ComboText(IDC_MAT_ALPHA_OP, 7), "PreModulate");
  EXPECT_EQ(mObject->modifications, 0) << "showing changes nothing";

  // Another colour slot shows its own colour; the empty slot shows nothing.
  Choose(IDC_MAT_COLOR_TYPE, "Specular");
  // The specular slot was never set: alpha 255 and a black swatch, that is 0xFF000000.
  EXPECT_EQ(Text(IDC_MAT_ALPHA_TEXT), "255");
  EXPECT_EQ(SwatchColor(), 0x000000u);
  // Selecting the empty slot leaves the dialog with no current material.
  Do(user::Select(IDC_MAT_CUR_MATERIAL, 1));
  EXPECT_EQ(mDialog->MaterialsDialogGetMaterial(), nullptr);
}

TEST_F(MaterialsDialogTest, RefreshLeavesTheOperationWordsAlone) {
  // Words whose argument bytes carry both modifiers, so that setting the boxes one
  // after the other passes through states the words do not have.
  const uint32_t colorA = ORB_StageWord(ORB_STAGEOP_MODULATE, ORB_STAGEARG_TEXTURE | 0x30, ORB_STAGEARG_DIFFUSE | 0x10);
  // The modifier bits are the ones the edits test sees: 0x20 checks One Minus and 0x10 checks
  // Alpha Rep, so 0x30 checks both.
  const uint32_t alphaA = ORB_StageWord(ORB_STAGEOP_SELECTARG1, ORB_STAGEARG_CONSTANT | 0x20, ORB_STAGEARG_CURRENT | 0x30);
  const uint32_t colorB = ORB_StageWord(ORB_STAGEOP_ADD, ORB_STAGEARG_CURRENT, ORB_STAGEARG_TEXTURE | 0x20);
  const uint32_t alphaB = ORB_StageWord(ORB_STAGEOP_DOTPRODUCT3, ORB_STAGEARG_SPECULAR | 0x10, ORB_STAGEARG_DEFAULT);
  ROrbMaterialsMat* a = Add("A");
  ROrbMaterialsMat* b = Add("B");
  a->MaterialGetStage(0)->StageSetColorOp(colorA);
  a->MaterialGetStage(0)->StageSetAlphaOp(alphaA);
  b->MaterialGetStage(0)->StageSetColorOp(colorB);
  b->MaterialGetStage(0)->StageSetAlphaOp(alphaB);
  b->MaterialGetStage(1)->StageSetColorOp(colorA);
  b->MaterialGetStage(1)->StageSetFlags(ORB_STAGE_NO_FILTER);
  Open();

  // colorA's first argument holds 0x30, so both boxes are checked; its second holds only 0x10, so
  // only Alpha Rep is checked.
  EXPECT_TRUE(Checked(IDC_MAT_COLOR_ARG1_ONE_MINUS));
  EXPECT_TRUE(Checked(IDC_MAT_COLOR_ARG1_ALPHA_REP));
  EXPECT_FALSE(Checked(IDC_MAT_COLOR_ARG2_ONE_MINUS));
  EXPECT_TRUE(Checked(IDC_MAT_COLOR_ARG2_ALPHA_REP));
  EXPECT_EQ(ComboText(IDC_MAT_COLOR_OP), "Modulate");
  EXPECT_EQ(ComboText(IDC_MAT_COLOR_ARG1), "Texture");
  EXPECT_EQ(ComboText(IDC_MAT_ALPHA_ARG1), "Constant");

  // Two rounds of switching materials and stages each refill every box; if filling a box wrote its
  // value back, the words checked after the loop would have changed.
  for (int round = 0; round < 2; ++round) {
    Do(user::Select(IDC_MAT_CUR_MATERIAL, 1));
    // colorB: its first argument, Current, has no modifier, while its second has 0x20, so only the
    // second One Minus box is checked; alphaB's first argument has 0x10, so Alpha Rep is checked.
    EXPECT_EQ(ComboText(IDC_MAT_COLOR_OP), "Add");
    EXPECT_FALSE(Checked(IDC_MAT_COLOR_ARG1_ONE_MINUS));
    EXPECT_TRUE(Checked(IDC_MAT_COLOR_ARG2_ONE_MINUS));
    EXPECT_TRUE(Checked(IDC_MAT_ALPHA_ARG1_ALPHA_REP));
    Do(user::Click(IDC_MAT_STAGE_NEXT));
    EXPECT_EQ(Text(IDC_MAT_STAGE_NUM), "1");
    EXPECT_TRUE(Checked(IDC_MAT_STAGE_NO_FILTER));
    EXPECT_FALSE(Checked(IDC_MAT_STAGE_DISABLED));
    Do(user::Click(IDC_MAT_STAGE_PREV));
    Do(user::Select(IDC_MAT_CUR_MATERIAL, 0));
  }
  // All six values are compared with the words they were built from, and modifications must stay
  // 0: refreshing marks nothing.
  EXPECT_EQ(a->MaterialGetStage(0)->StageGetColorOp(), colorA);
  EXPECT_EQ(a->MaterialGetStage(0)->StageGetAlphaOp(), alphaA);
  EXPECT_EQ(b->MaterialGetStage(0)->StageGetColorOp(), colorB);
  EXPECT_EQ(b->MaterialGetStage(0)->StageGetAlphaOp(), alphaB);
  EXPECT_EQ(b->MaterialGetStage(1)->StageGetColorOp(), colorA);
  EXPECT_EQ(b->MaterialGetStage(1)->StageGetFlags(), ORB_STAGE_NO_FILTER);
  EXPECT_EQ(mObject->modifications, 0);
}

TEST_F(MaterialsDialogTest, EditsChangeTheMaterialAndMarkTheObject) {
  ROrbMaterialsMat* m = Add("Stone");
  Open();
  IEntMaterialStage* stage = m->MaterialGetStage(0);

  // Byte 1 of the colour word: Texture, then One Minus (0x22), then Alpha Rep (0x32).
  Choose(IDC_MAT_COLOR_ARG1, "Texture");
  // Choosing Texture gives byte 1 the value 0x02; each box then ORs in its own bit, giving 0x22
  // and then 0x32.
  EXPECT_EQ(ORB_StageWordArg1(stage->StageGetColorOp()), 0x02u);
  Do(user::Check(IDC_MAT_COLOR_ARG1_ONE_MINUS, true));
  EXPECT_EQ(ORB_StageWordArg1(stage->StageGetColorOp()), 0x22u);
  Do(user::Check(IDC_MAT_COLOR_ARG1_ALPHA_REP, true));
  EXPECT_EQ(ORB_StageWordArg1(stage->StageGetColorOp()), 0x32u);
  Choose(IDC_MAT_COLOR_OP, "DotProduct3");
  Choose(IDC_MAT_ALPHA_ARG2, "Diffuse");
  Do(user::Check(IDC_MAT_ALPHA_ARG2_ONE_MINUS, true));
  // The 0x32 built above stays in byte 1 of the colour word 0x3218; choosing the operation changed
  // only its own byte.
  EXPECT_EQ(stage->StageGetColorOp(), 0x3218u);
  // In the alpha word the second argument is byte 2; One Minus adds 0x20 there, as it did to the
  // colour word's first argument.
  EXPECT_EQ(stage->StageGetAlphaOp(), 0x230000u);

  Choose(IDC_MAT_SRC_BLEND, "1-DstColor");
  EXPECT_EQ(m->MaterialGetSrcBlend(), 0x8004u);
  EXPECT_EQ(m->MaterialGetDstBlend(), ENT_MATERIAL_BLEND_ZERO);
  Do(user::Check(IDC_MAT_TWO_SIDED, true));
  Do(user::Check(IDC_MAT_NO_DEPTH_WRITE, true));
  Do(user::Check(IDC_MAT_TWO_SIDED, false));
  // Each box sets or clears only its own flag: Two Sided on, No Depth Write on, Two Sided off,
  // which leaves only NO_DEPTH_WRITE.
  EXPECT_EQ(m->MaterialGetFlags(), ORB_MATERIAL_NO_DEPTH_WRITE);
  Do(user::Check(IDC_MAT_STAGE_DISABLED, true));
  EXPECT_EQ(stage->StageGetFlags(), ORB_STAGE_DISABLED);
  Choose(IDC_MAT_TEXCOORD_GEN, "Reflection Vector");
  // Both are first set to 9, so reading 0 and REFLECTION back shows that the call wrote them.
  uint8_t index = 9, mode = 9;
  stage->StageGetTexCoordSource(index, mode);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(mode, ORB_STAGETEXGEN_REFLECTION);

  Enter(IDC_MAT_VS_CHANGE, "Wet.vsh");
  EXPECT_STREQ(m->MaterialGetVertexShaderName(), "Wet.vsh");
  EXPECT_EQ(Text(IDC_MAT_VS_TEXT), "Wet.vsh");
  Enter(IDC_MAT_PS_CHANGE, "Wet.psh");
  EXPECT_STREQ(m->MaterialGetPixelShaderName(), "Wet.psh");
  Enter(IDC_MAT_TEX_CHANGE, "Moss");
  EXPECT_STREQ(stage->StageGetTextureName(), "Moss");
  EXPECT_EQ(Text(IDC_MAT_TEX_TEXT), "Moss");
  // Each of the edits above marked the object at least once.
  EXPECT_GT(mObject->modifications, 10);
  EXPECT_TRUE(mObject->OrbItemGetModified());

  // Priorities are bytes: one past them is refused in a box naming it, never taken
  // as 255 or as its low bits, and a word is never 0. Texture names are bare names.
  struct {
    int button;
    const char* typed;
    int priority;
    const char* texture;
    // For a refused edit, the caption and text of the box expected, joined by ": ".
    const char* box;  // "caption: text"; null: taken
  } const edits[] = {
      {IDC_MAT_PRIORITY, "17", 17, "Moss", nullptr},
      {IDC_MAT_PRIORITY, "255", 255, "Moss", nullptr},
      {IDC_MAT_PRIORITY, "0", 0, "Moss", nullptr},
      {IDC_MAT_PRIORITY, "256", 0, "Moss",
       "Current Priority: The priority 256 is outside the range 0 to 255; nothing is changed."},
      {IDC_MAT_PRIORITY, "-5", 0, "Moss",
       "Current Priority: The priority -5 is outside the range 0 to 255; nothing is changed."},
      {IDC_MAT_PRIORITY, "4294967297", 0, "Moss",
       "Current Priority: The priority 4294967297 is outside the range 0 to 255; nothing is changed."},
      {IDC_MAT_PRIORITY, "99999999999999999999", 0, "Moss",
       "Current Priority: The priority 99999999999999999999 is outside the range 0 to 255; nothing is changed."},
      {IDC_MAT_PRIORITY, "12", 12, "Moss", nullptr},
      {IDC_MAT_PRIORITY, "abc", 12, "Moss", "Current Priority: The priority abc is not a whole number; nothing is changed."},
      {IDC_MAT_PRIORITY, "3abc", 12, "Moss",
       "Current Priority: The priority 3abc is not a whole number; nothing is changed."},
      {IDC_MAT_PRIORITY, "\b", 12, "Moss", "Current Priority: No priority was given; nothing is changed."},
      {IDC_MAT_TEX_CHANGE, " Stone", 12, "Moss",
       "Texture Name: The name \" Stone\" begins with a blank, which no texture's name may; nothing is changed."},
      {IDC_MAT_TEX_CHANGE, "a/Stone", 12, "Moss",
       "Texture Name: The name \"a/Stone\" holds a /, which no texture's name may hold: it is a bare name, not a "
       "path; nothing is changed."},
      {IDC_MAT_TEX_CHANGE, "Stone", 12, "Stone", nullptr},
      {IDC_MAT_TEX_CHANGE, "\b", 12, "", nullptr},  // emptied (Backspace): no texture at the stage
  };
  // Each row starts from an unmarked object and the current size of the history; a refused row
  // must add exactly one box and leave the object unmarked.
  for (const auto& e : edits) {
    SCOPED_TRACE(e.typed);
    // Clears the flag so that a refused row can show it stayed clear, whatever earlier rows set.
    mObject->OrbObjClearModified();
    const size_t shown = ScriptedUser::History().size();
    ScriptedUser::Queue(user::Type(kInputEdit, e.typed), user::Click(IDOK));
    // The refusal box is modal too, so its OK is queued with the typing, before the click.
    if (e.box) ScriptedUser::Queue(user::Answer(IDOK));
    Do(user::Click(e.button));
    // Every queued action must be used: an unused answer means a box the row expected never
    // opened.
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    // Drops anything still queued, so a failed row cannot pass its answers on to the next.
    ScriptedUser::TakePending();
    const auto& history = ScriptedUser::History();
    EXPECT_EQ(history.size(), shown + (e.box ? 1 : 0));
    if (e.box && history.size() > shown) EXPECT_EQ(history.back().caption + ": " + history.back().text, e.box);
    if (e.box) EXPECT_FALSE(mObject->OrbItemGetModified());
    // After a refusal the priority stays at the last accepted value: 0 from its own row, later 12.
    EXPECT_EQ(m->MaterialGetPriority(), e.priority);
    EXPECT_EQ(Text(IDC_MAT_PRIORITY_TEXT), std::to_string(e.priority));
    // The Backspace row empties the prefilled name, and an empty texture name is taken; the last
    // row therefore expects "".
    EXPECT_STREQ(stage->StageGetTextureName(), e.texture);
    EXPECT_EQ(Text(IDC_MAT_TEX_TEXT), e.texture);
  }

  // Stages run from 0 to 7 and no further.
  for (int i = 0; i < 9; ++i) Do(user::Click(IDC_MAT_STAGE_NEXT));
  EXPECT_EQ(mDialog->MaterialsDialogGetStageNumber(), 7u);
  EXPECT_EQ(Text(IDC_MAT_STAGE_NUM), "7");
  for (int i = 0; i < 9; ++i) Do(user::Click(IDC_MAT_STAGE_PREV));
  EXPECT_EQ(mDialog->MaterialsDialogGetStageNumber(), 0u);

  // A cancelled box changes nothing.
  ScriptedUser::Queue(user::Click(IDCANCEL));
  Do(user::Click(IDC_MAT_VS_CHANGE));
  EXPECT_STREQ(m->MaterialGetVertexShaderName(), "Wet.vsh");
}

TEST_F(MaterialsDialogTest, ColourAndAlpha) {
  ROrbMaterialsMat* m = Add("Glass");
  m->MaterialSetColor(ENT_MATERIAL_COLOR_EMISSIVE, 0x40102030u);
  Open();
  Choose(IDC_MAT_COLOR_TYPE, "Emissive");
  // The emissive word 0x40102030 shows its low 24 bits, 0x102030.
  EXPECT_EQ(SwatchColor(), 0x102030u);

  // The chooser keeps the alpha; the alpha box changes only the top byte.
  ScriptedUser::Queue(user::Colour(RGB(0xAA, 0xBB, 0xCC)));
  Do(user::Click(IDC_MAT_COLOR));
  // The chooser replaces the three colour bytes and keeps the alpha byte 0x40.
  EXPECT_EQ(m->MaterialGetColor(ENT_MATERIAL_COLOR_EMISSIVE), 0x40AABBCCu);
  EXPECT_EQ(SwatchColor(), 0xAABBCCu);
  Enter(IDC_MAT_ALPHA, "128");
  // Alpha 128 is 0x80 and replaces only the top byte of 0x40AABBCC.
  EXPECT_EQ(m->MaterialGetColor(ENT_MATERIAL_COLOR_EMISSIVE), 0x80AABBCCu);
  EXPECT_EQ(Text(IDC_MAT_ALPHA_TEXT), "128");
  // An alpha no byte holds, or a word, is refused: the material's look stays.
  for (const char* typed : {"999", "-1", "abc", "12abc", "\b"}) {
    SCOPED_TRACE(typed);
    // Three actions per value: type, OK, then OK on the box that refuses it.
    ScriptedUser::Queue(user::Type(kInputEdit, typed), user::Click(IDOK), user::Answer(IDOK));
    Do(user::Click(IDC_MAT_ALPHA));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    ScriptedUser::TakePending();
    EXPECT_EQ(ScriptedUser::History().back().caption, "Current Alpha");
    EXPECT_EQ(m->MaterialGetColor(ENT_MATERIAL_COLOR_EMISSIVE), 0x80AABBCCu);
    EXPECT_EQ(Text(IDC_MAT_ALPHA_TEXT), "128");
  }
  Enter(IDC_MAT_ALPHA, "255");
  EXPECT_EQ(m->MaterialGetColor(ENT_MATERIAL_COLOR_EMISSIVE), 0xFFAABBCCu);
  // The diffuse slot keeps its default of 0xFFFFFFFF; only the emissive slot was edited.
  EXPECT_EQ(m->MaterialGetColor(ENT_MATERIAL_COLOR_DIFFUSE), 0xFFFFFFFFu) << "other slots stay";

  // Cancelling the colour chooser leaves the word as it was.
  ScriptedUser::Queue(user::Cancel());
  Do(user::Click(IDC_MAT_COLOR));
  EXPECT_EQ(m->MaterialGetColor(ENT_MATERIAL_COLOR_EMISSIVE), 0xFFAABBCCu);
}

TEST_F(MaterialsDialogTest, AddRenameAndDelete) {
  Add("First");
  ROrbMaterialsMat* second = Add("Second");
  ROrbMaterialsMat* third = Add("Third");
  Open();

  // The input box as the user sees it.
  std::string caption, prompt, initial;
  // This callback is queued before the answers that Enter queues, so it runs first, while the box
  // still shows its prefilled name.
  ScriptedUser::Queue(user::Do([&](HWND box) {
    char text[256] = "";
    GetWindowTextA(box, text, sizeof(text));
    caption = text;
    GetDlgItemTextA(box, int(IDC_WIN_INPUT_LABEL), text, sizeof(text));
    prompt = text;
    GetDlgItemTextA(box, kInputEdit, text, sizeof(text));
    initial = text;
  }));
  Enter(IDC_MAT_ADD, "Fourth");
  EXPECT_EQ(caption, "New Material");
  EXPECT_EQ(prompt, "Please enter the name of the new material:");
  EXPECT_EQ(initial, "Noname");
  ASSERT_EQ(mObject->MaterialsGetMatCount(), 4u);
  REntMaterial* fourth = mObject->MaterialsGetMat(3);
  EXPECT_STREQ(fourth->MaterialGetName(), "Fourth");
  // The new material is appended after the three existing ones, so its index is 3, one less than
  // the new count.
  EXPECT_EQ(fourth->MaterialGetIndex(), 3u);
  EXPECT_EQ(fourth->MaterialGetSrcBlend(), ENT_MATERIAL_BLEND_ONE) << "a new material has the defaults";
  EXPECT_EQ(ComboText(IDC_MAT_CUR_MATERIAL), "Fourth");
  EXPECT_EQ(mDialog->MaterialsDialogGetMaterial(), fourth);

  Do(user::Select(IDC_MAT_CUR_MATERIAL, 1));
  Enter(IDC_MAT_RENAME, "Middle");
  EXPECT_STREQ(second->MaterialGetName(), "Middle");
  EXPECT_EQ(ComboText(IDC_MAT_CUR_MATERIAL, 1), "Middle");
  EXPECT_EQ(ComboText(IDC_MAT_CUR_MATERIAL), "Middle");
  EXPECT_EQ(ComboCount(IDC_MAT_CUR_MATERIAL), 4);

  // Deleting the first of the materials moves the others up.
  Do(user::Select(IDC_MAT_CUR_MATERIAL, 0));
  // Answering No closes the question but deletes nothing; the count stays 4 and the last box shown
  // is the question itself.
  ScriptedUser::Queue(user::Answer(IDNO));
  Do(user::Click(IDC_MAT_DELETE));
  EXPECT_EQ(mObject->MaterialsGetMatCount(), 4u);
  ASSERT_FALSE(ScriptedUser::History().empty());
  EXPECT_EQ(ScriptedUser::History().back().caption, "Delete Material");
  EXPECT_EQ(ScriptedUser::History().back().text, "Are you sure you want to delete the \"First\" material?");
  ScriptedUser::Queue(user::Answer(IDYES));
  Do(user::Click(IDC_MAT_DELETE));
  ASSERT_EQ(mObject->MaterialsGetMatCount(), 3u);
  // Deleting index 0 moves Middle and Third up by one and renumbers them.
  EXPECT_EQ(mObject->MaterialsGetMat(0), second);
  EXPECT_EQ(second->MaterialGetIndex(), 0u);
  EXPECT_EQ(third->MaterialGetIndex(), 1u);
  EXPECT_EQ(ComboCount(IDC_MAT_CUR_MATERIAL), 3);
  // The current entry becomes the material that moved into the deleted slot.
  EXPECT_EQ(ComboText(IDC_MAT_CUR_MATERIAL), "Middle");

  // The new first one is the one removed next.
  ScriptedUser::Queue(user::Answer(IDYES));
  Do(user::Click(IDC_MAT_DELETE));
  ASSERT_EQ(mObject->MaterialsGetMatCount(), 2u);
  EXPECT_EQ(mObject->MaterialsGetMat(0), third);
  EXPECT_EQ(ComboText(IDC_MAT_CUR_MATERIAL), "Third");
}

// The model finds a material by its name: a new or renamed material may not take
// the name of another (letter case aside), nor none; the box says why and nothing
// changes.
TEST_F(MaterialsDialogTest, ANameAnotherMaterialHasOrNoNameIsRefused) {
  ROrbMaterialsMat* skin = Add("Skin");
  ROrbMaterialsMat* cloth = Add("Cloth");
  Open();
  // Names are compared without regard to letter case, and blanks alone count as no name; a
  // material may take its own name in other letters.
  struct Case {
    int button;
    const char* typed;
    const char* box;  // "caption: text"; null: taken
  } cases[] = {
      {IDC_MAT_ADD, "skin", "New Material: A material named \"Skin\" already exists; nothing is changed."},
      {IDC_MAT_ADD, " ", "New Material: A material needs a name; nothing is changed."},
      {IDC_MAT_RENAME, "CLOTH", "Rename Material: A material named \"Cloth\" already exists; nothing is changed."},
      {IDC_MAT_RENAME, "   ", "Rename Material: A material needs a name; nothing is changed."},
      {IDC_MAT_RENAME, "SKIN", nullptr},  // its own name in other letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const size_t shown = ScriptedUser::History().size();
    ScriptedUser::Queue(user::Type(kInputEdit, c.typed), user::Click(IDOK));
    if (c.box) ScriptedUser::Queue(user::Answer(IDOK));
    Do(user::Click(c.button));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    const auto& history = ScriptedUser::History();
    if (c.box) {
      ASSERT_GT(history.size(), shown);
      EXPECT_EQ(history.back().caption + ": " + history.back().text, c.box);
    }
    EXPECT_EQ(mObject->MaterialsGetMatCount(), 2u);
    EXPECT_EQ(mObject->MaterialsGetMat(1), cloth);
    EXPECT_STREQ(cloth->MaterialGetName(), "Cloth");
    // Even after the last row renames Skin to "SKIN", the current material stays Skin and the list
    // still holds two entries.
    EXPECT_EQ(mDialog->MaterialsDialogGetMaterial(), skin);
  }
  EXPECT_EQ(ComboCount(IDC_MAT_CUR_MATERIAL), 2);
}

TEST_F(MaterialsDialogTest, RefusedEditsChangeNothing) {
  ROrbMaterialsMat* m = Add("Locked");
  Open();
  // The lock is set after Open, so opening the dialog is not refused.
  mObject->locked = true;
  // No box is shown: a box without a scripted answer would fail the test.
  EXPECT_NO_THROW(Do(user::Click(IDC_MAT_ADD)));
  EXPECT_NO_THROW(Do(user::Click(IDC_MAT_PRIORITY)));
  EXPECT_EQ(mObject->MaterialsGetMatCount(), 1u);
  Do(user::Check(IDC_MAT_TWO_SIDED, true));
  Choose(IDC_MAT_COLOR_OP, "Add");
  Do(user::Check(IDC_MAT_STAGE_DISABLED, true));
  EXPECT_EQ(m->MaterialGetFlags(), 0u);
  EXPECT_EQ(m->MaterialGetStage(0)->StageGetColorOp(), 0u);
  EXPECT_EQ(m->MaterialGetStage(0)->StageGetFlags(), 0u);
  // The dialog asked at least once, and each request was refused, so no change was marked.
  EXPECT_GT(mObject->requests, 0);
  EXPECT_EQ(mObject->modifications, 0);

  // Once the material is gone every handler does nothing.
  mObject->locked = false;
  // The material is deleted while the dialog still shows it; the handlers after this must do
  // nothing even though the lock is off again.
  delete m;
  Do(user::Check(IDC_MAT_NO_DEPTH_WRITE, true));
  Do(user::Click(IDC_MAT_STAGE_NEXT));
  EXPECT_EQ(mDialog->MaterialsDialogGetStageNumber(), 0u);
  EXPECT_EQ(mObject->modifications, 0);
}

TEST_F(MaterialsDialogTest, ReleasedDataIsNotFollowed) {
  Add("Before");
  Open();
  // The object's data goes and comes back with new materials: the list's entries
  // no longer name any of them.
  delete mData;
  mData = mObject->OrbMaterialsGetData(false);
  ASSERT_NE(mData, nullptr);
  mData->MaterialsDataAddMaterial("After");
  Do(user::Select(IDC_MAT_CUR_MATERIAL, 0));
  // The list's entry 0 still stands for "Before", so selecting it finds no material and does not
  // pick "After".
  EXPECT_EQ(mDialog->MaterialsDialogGetMaterial(), nullptr);
  Do(user::Check(IDC_MAT_TWO_SIDED, true));
  // With no current material, the check does not reach the new material.
  EXPECT_EQ(mObject->MaterialsGetMat(0)->MaterialGetFlags(), 0u);
}

TEST_F(MaterialsDialogTest, EditDialogOfTheObjectClass) {
  // The object has one edit page; asking for index 1 gives null, both for its class and for its
  // name.
  EXPECT_EQ(mObject->OrbObjGetEditDialogClassCount(), 1u);
  EXPECT_EQ(mObject->OrbObjGetEditDialogClass(0), WOrbMaterialsDialog::StaticGetClass());
  EXPECT_EQ(mObject->OrbObjGetEditDialogClass(1), nullptr);
  EXPECT_STREQ(mObject->OrbObjGetEditDialogName(0), "Materials");
  EXPECT_EQ(mObject->OrbObjGetEditDialogName(1), nullptr);
  EXPECT_EQ(WOrbMaterialsDialog::StaticGetClass()->DialogClassGetDialogID(), 126u);
}

// --- Bumpify -------------------------------------------------------------------

class BumpifyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUser::Reset();
    // The folder name includes the process id, so test processes running at once do not share
    // files; TearDown removes it whole.
    mFolder = std::filesystem::temp_directory_path() / ("bumpify_" + std::to_string(getpid()));
    std::filesystem::create_directories(mFolder);
    mObject = mdtest::NewModelObject<ROrbMaterials>();
  }
  void TearDown() override {
    ScriptedUser::Reset();
    delete mObject;
    std::filesystem::remove_all(mFolder);
  }
  std::string PathOf(const char* name) const { return (mFolder / name).string(); }

  std::filesystem::path mFolder;
  ROrbMaterials* mObject = nullptr;
};

TEST_F(BumpifyCommandTest, AsksForBothFilesAndReports) {
  // A 4 x 1 bitmap, all black.
  std::vector<uint8_t> bmp(54 + 12, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = 54;
  bmp[14] = 40;
  bmp[18] = 4;
  bmp[22] = 1;
  bmp[26] = 1;
  bmp[28] = 24;
  // A temporary ofstream writes the whole buffer and closes the file at the end of the statement,
  // before the command reads it.
  std::ofstream(PathOf("Rock.bmp"), std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());

  // Three answers: the input file, the output file, and OK on the report box.
  ScriptedUser::Queue(user::OpenFile(PathOf("Rock.bmp")), user::SaveFile(PathOf("RockBump.bmp")),
                      user::Answer(IDOK));
  // Runs through the object's command interface; the other test calls Bumpify directly.
  ASSERT_TRUE(mObject->ExecuteCommandf("Bumpify"));
  const auto& boxes = ScriptedUser::History();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].kind, win32::ShownBox::Kind::OpenFile);
  EXPECT_EQ(boxes[0].caption, "Open Input Bitmap");
  EXPECT_EQ(boxes[0].defaultExtension, "bmp");
  ASSERT_EQ(boxes[0].filters.size(), 1u);
  EXPECT_EQ(boxes[0].filters[0].first, "24-bit Bitmap (*.bmp)");
  EXPECT_EQ(boxes[0].filters[0].second, "*.bmp");
  EXPECT_EQ(boxes[1].kind, win32::ShownBox::Kind::SaveFile);
  EXPECT_EQ(boxes[1].caption, "Save Output Bitmap");
  // The save box is checked for a file name of "RockBump.bmp", without the folder.
  EXPECT_EQ(boxes[1].fileName, "RockBump.bmp");
  EXPECT_EQ(boxes[2].caption, "Bumpify");
  EXPECT_EQ(boxes[2].text, "Bump normal map saved to \"" + PathOf("RockBump.bmp") + "\"");
  EXPECT_TRUE(std::filesystem::exists(PathOf("RockBump.bmp")));
}

TEST_F(BumpifyCommandTest, CancelOrBadInput) {
  // Cancelling the open box ends the command after one box.
  ScriptedUser::Queue(user::Cancel());
  mObject->Bumpify();
  EXPECT_EQ(ScriptedUser::History().size(), 1u) << "cancelling the first box ends the command";

  std::ofstream(PathOf("bad.bmp"), std::ios::binary) << "not a bitmap at all, not at all";
  // The input is not read before the save box opens: a bad file still brings the save box, and
  // cancelling it ends the run after two more boxes.
  ScriptedUser::Queue(user::OpenFile(PathOf("bad.bmp")), user::Cancel());
  mObject->Bumpify();
  EXPECT_EQ(ScriptedUser::History().size(), 3u);

  // With both files chosen, the input is rejected: open, save and an error box make six boxes in
  // all, and no output file is written.
  ScriptedUser::Queue(user::OpenFile(PathOf("bad.bmp")), user::SaveFile(PathOf("out.bmp")), user::Answer(IDOK));
  mObject->Bumpify();
  ASSERT_EQ(ScriptedUser::History().size(), 6u);
  EXPECT_EQ(ScriptedUser::History().back().caption, "Bumpify Error");
  EXPECT_EQ(ScriptedUser::History().back().text, "Input bitmap file is not a valid .BMP file");
  EXPECT_FALSE(std::filesystem::exists(PathOf("out.bmp")));
}

}  // namespace
