// WOrbMaterialsDialog: the edit dialog of a materials object.
//
// The editor places it in its object window with the edited ROrbMaterials as the
// dialog window's context value. The dialog lists the materials and edits level 0
// of the chosen one: name, blend factors, flags, priority, the five colours with
// their alpha, the shader names and each of the eight texture stages. Every edit is
// asked of the object first (ORB_ObjectMayChange: a stored block in the way is said
// in a box) and sets it modified after.
//
// The controls report to the dialog by name ("CurMaterial_SelChanged",
// "FlagTwoSided_Checked", ...); their handlers are registered on the dialog's class.
// Setting a check box raises its command as a click does, so while the dialog
// writes a material's values into its controls (refreshing) the handlers that run
// report no change.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Dialog.h"
#include "Core/RefPtr.h"

namespace TRV {

class REntMaterial;
class ROrbMaterials;
class WButton;
class WCheckBox;
class WComboBox;
class WEditBox;
class WLabel;

// Template and control identifiers of the dialog (a module resource of the library).
enum : uint32_t {
  IDD_ORB_MATERIALS = 126,
  IDC_MAT_CUR_MATERIAL = 1045,
  IDC_MAT_ADD = 1046,
  IDC_MAT_RENAME = 1047,
  IDC_MAT_DELETE = 1048,
  IDC_MAT_VS_CHANGE = 1049,
  IDC_MAT_TEX_CHANGE = 1050,
  IDC_MAT_STAGE_NEXT = 1051,
  IDC_MAT_STAGE_PREV = 1052,
  IDC_MAT_COLOR = 1053,
  IDC_MAT_ALPHA = 1054,
  IDC_MAT_PS_CHANGE = 1055,
  IDC_MAT_PRIORITY = 1056,
  IDC_MAT_TEXCOORD_INDEX = 1057,
  IDC_MAT_TWO_SIDED = 1064,
  IDC_MAT_ALPHA_BLEND = 1065,
  IDC_MAT_NO_DEPTH_WRITE = 1066,
  IDC_MAT_SRC_BLEND = 1067,
  IDC_MAT_DST_BLEND = 1068,
  IDC_MAT_VS_TEXT = 1069,
  IDC_MAT_STAGE_NO_FILTER = 1070,
  IDC_MAT_TEX_TEXT = 1071,
  IDC_MAT_COLOR_OP = 1072,
  IDC_MAT_COLOR_ARG1 = 1073,
  IDC_MAT_STAGE_DISABLED = 1074,
  IDC_MAT_STAGE_NUM = 1075,
  IDC_MAT_PS_TEXT = 1076,
  IDC_MAT_COLOR_ARG2 = 1077,
  IDC_MAT_TEXCOORD_GEN = 1078,
  IDC_MAT_ALPHA_OP = 1080,
  IDC_MAT_ALPHA_ARG1 = 1081,
  IDC_MAT_ALPHA_ARG2 = 1084,
  IDC_MAT_ALPHA_TEXT = 1088,
  IDC_MAT_COLOR_TYPE = 1089,
  IDC_MAT_PRIORITY_TEXT = 1090,
  IDC_MAT_TEXCOORD_TEXT = 1091,
  IDC_MAT_SWATCH = 1094,
  IDC_MAT_COLOR_ARG1_ONE_MINUS = 1126,
  IDC_MAT_COLOR_ARG1_ALPHA_REP = 1127,
  IDC_MAT_COLOR_ARG2_ONE_MINUS = 1128,
  IDC_MAT_ALPHA_ARG1_ONE_MINUS = 1129,
  IDC_MAT_ALPHA_ARG2_ONE_MINUS = 1130,
  IDC_MAT_COLOR_ARG2_ALPHA_REP = 1131,
  IDC_MAT_ALPHA_ARG1_ALPHA_REP = 1132,
  IDC_MAT_ALPHA_ARG2_ALPHA_REP = 1133,
};

class WOrbMaterialsDialog : public WDialog {
  TRV_DECLARE_CLASS(WOrbMaterialsDialog, WDialogClass)

 public:
  WOrbMaterialsDialog() = default;
  ~WOrbMaterialsDialog() override = default;
  WOrbMaterialsDialog(const WOrbMaterialsDialog&) = delete;
  WOrbMaterialsDialog& operator=(const WOrbMaterialsDialog&) = delete;

  // WM_INITDIALOG: binds and names the controls, fills the combos, takes the context
  // value as the edited object and resets. WM_PAINT: paints the colour swatch.
  // Then as WDialog's.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;

  // The edited object; null when it is gone.
  ROrbMaterials* MaterialsDialogGetObject();
  // The material shown; null when none is or it is gone.
  REntMaterial* MaterialsDialogGetMaterial();
  // The stage shown, 0 to 7.
  uint32_t MaterialsDialogGetStageNumber() const { return mStageNumber; }
  // The colour of the selected colour slot, 0xAARRGGBB.
  uint32_t MaterialsDialogGetColor() const { return mColor; }

  // Lists the object's materials again and shows the first.
  void MaterialsDialogReset();
  // Shows the selected material.
  void MaterialsDialogRefresh();

 private:
  friend struct SOrbMaterialsDialogHandlers;

  void MaterialsDialogCreateControls();
  void MaterialsDialogRefreshColor();
  // Fills the swatch item with the current colour and outlines it.
  void MaterialsDialogPaintSwatch();
  // The material of combo item `item` when it still is one of the object's
  // materials; null otherwise.
  REntMaterial* MaterialsDialogItemMaterial(uint32_t item);

  CRefPtr mMaterials;         // the edited ROrbMaterials
  CRefPtr mMaterial;          // the REntMaterial shown
  uint32_t mStageNumber = 0;  // 0 to 7
  uint32_t mColor = 0;        // colour of the selected slot, 0xAARRGGBB

  WComboBox* mCurMaterial = nullptr;
  WButton* mAdd = nullptr;
  WButton* mRename = nullptr;
  WButton* mDelete = nullptr;
  WComboBox* mSrcBlend = nullptr;
  WComboBox* mDstBlend = nullptr;
  WCheckBox* mTwoSided = nullptr;
  WCheckBox* mAlphaBlend = nullptr;
  WCheckBox* mNoDepthWrite = nullptr;
  WButton* mPriority = nullptr;
  WEditBox* mPriorityText = nullptr;
  WComboBox* mColorType = nullptr;
  WLabel* mSwatch = nullptr;
  WButton* mCurColor = nullptr;
  WEditBox* mAlphaText = nullptr;
  WButton* mCurAlpha = nullptr;
  WEditBox* mVertexShaderText = nullptr;
  WButton* mVertexShader = nullptr;
  WEditBox* mPixelShaderText = nullptr;
  WButton* mPixelShader = nullptr;
  WEditBox* mTextureText = nullptr;
  WButton* mTexture = nullptr;
  WEditBox* mStageNum = nullptr;
  WButton* mStageNext = nullptr;
  WButton* mStagePrev = nullptr;
  WCheckBox* mStageDisabled = nullptr;
  WCheckBox* mStageNoFilter = nullptr;
  // Per operation (0 colour, 1 alpha): the operation, the arguments and their
  // "One Minus" and "Alpha Rep" boxes.
  WComboBox* mOp[2] = {};
  WComboBox* mArg1[2] = {};
  WCheckBox* mArg1OneMinus[2] = {};
  WCheckBox* mArg1AlphaRep[2] = {};
  WComboBox* mArg2[2] = {};
  WCheckBox* mArg2OneMinus[2] = {};
  WCheckBox* mArg2AlphaRep[2] = {};
  WEditBox* mTexCoordIndexText = nullptr;
  WButton* mTexCoordIndex = nullptr;
  WComboBox* mTexCoordGen = nullptr;

  bool mRefreshing = false;  // set while the dialog writes a material into its controls
};

}  // namespace TRV
