// WOrbTrianglesDialog: the edit dialog "Triangles" of a triangles object.
//
// The editor places it in its object window with the edited ROrbTriangles as the
// dialog window's context value. It steps through the object's detail levels,
// shows each one's counts and what it stores, changes a level's detail value and
// evaluation styles, deletes a reduced level, and adds a level of a chosen triangle
// count imprinted from a level-of-detail object. Every change is asked of the
// object first (ORB_ObjectMayChange: a stored block in the way is said in a box) and
// sets it modified after.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Dialog.h"
#include "Core/RefPtr.h"

namespace TRV {

class ROrbTriangles;
class WButton;
class WComboBox;
class WEditBox;
class WLabel;

// Template and control identifiers of the dialog (a module resource of the library).
enum : uint32_t {
  IDD_ORB_TRIANGLES = 173,
  IDC_TRIS_LEVEL_PREV = 1151,
  IDC_TRIS_LEVEL_NEXT = 1152,
  IDC_TRIS_LEVEL_ADD = 1153,
  IDC_TRIS_LEVEL_DELETE = 1154,
  IDC_TRIS_TRIANGLES = 1155,
  IDC_TRIS_VERTICES = 1156,
  IDC_TRIS_POINTS = 1157,
  IDC_TRIS_NORMALS = 1158,
  IDC_TRIS_STORES_TRIS = 1162,
  IDC_TRIS_STORES_PRIMS = 1163,
  IDC_TRIS_STORES_LINKS = 1164,
  IDC_TRIS_DETAIL = 1165,
  IDC_TRIS_DETAIL_CHANGE = 1166,
  IDC_TRIS_POINT_EVAL = 1167,
  IDC_TRIS_NORMAL_EVAL = 1168,
  IDC_TRIS_LEVEL_LABEL = 1169,
};

class WOrbTrianglesDialog : public WDialog {
  TRV_DECLARE_CLASS(WOrbTrianglesDialog, WDialogClass)

 public:
  WOrbTrianglesDialog() = default;
  ~WOrbTrianglesDialog() override = default;
  WOrbTrianglesDialog(const WOrbTrianglesDialog&) = delete;
  WOrbTrianglesDialog& operator=(const WOrbTrianglesDialog&) = delete;

  // WM_INITDIALOG: binds and names the controls, fills the combos, takes the
  // context value as the edited object, shows level 0. Then as WDialog's.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;

  // The edited object; null when it is gone or none was given.
  ROrbTriangles* TrianglesDialogGetObject();
  // The level shown, 0-based.
  uint32_t TrianglesDialogGetLevel() const { return mLevel; }
  // Shows the current level (moved back to the last one when it is past the end).
  void TrianglesDialogRefresh();

 private:
  friend struct SOrbTrianglesDialogHandlers;

  void TrianglesDialogCreateControls();

  CRefPtr mTarget;      // the edited ROrbTriangles
  uint32_t mLevel = 0;  // current level, 0-based

  WLabel* mLevelLabel = nullptr;
  WButton* mPrev = nullptr;
  WButton* mNext = nullptr;
  WButton* mAdd = nullptr;
  WButton* mDelete = nullptr;
  WEditBox* mTriangles = nullptr;
  WEditBox* mVertices = nullptr;
  WEditBox* mPoints = nullptr;
  WEditBox* mNormals = nullptr;
  WEditBox* mStoresTris = nullptr;
  WEditBox* mStoresPrims = nullptr;
  WEditBox* mStoresLinks = nullptr;
  WEditBox* mDetail = nullptr;
  WButton* mDetailChange = nullptr;
  WComboBox* mPointEval = nullptr;
  WComboBox* mNormalEval = nullptr;
};

}  // namespace TRV
