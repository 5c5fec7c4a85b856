// The scripts editor: the edit dialog of a scripts object ("Scripts", template 165
// of the library) with its two pages, "Items" (template 170) and
// "Sub-Attributes" (template 171), and their list views.
//
// The editor places the dialog in its object window with the edited ROrbScripts as
// the dialog window's context value. The dialog lists the object's scripts in a
// drop-down, adds, renames and deletes scripts and sets the current script's frame
// count and rate; the "Items" page edits the script's items through clicks and
// popup menus, the "Sub-Attributes" page the script's own attribute table.
//
// Every change is asked of the object first (ORB_ObjectMayChange; a refusal makes
// the control do nothing, after a box when the object's stored block is what
// refuses) and sets it modified after. Every change of a script's
// items or timing runs between the script's ScriptEditBegin and ScriptEditEnd, so
// that the processes of every entity running the script end their abilities before
// the items change and bind again after.
//
// Numbers typed by the user are read as atoi and atof read them; a frame count,
// rate, start frame or float value no float holds, an integer value past 32 bits,
// and a thread or array index outside 0..65535, are named in a box and the old
// value stays.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Dialog.h"
#include "Core/ListView.h"
#include "Core/RefPtr.h"
#include "Ent/OrbScripts.h"
#include "Orb/OrbWorkspace.h"

namespace TRV {

class WButton;
class WComboBox;
class WEditBox;
class WTabControl;

// Templates and control identifiers (module resources of the library).
enum : uint32_t {
  IDD_ORB_SCRIPTS = 165,
  IDD_ORB_SCRIPTS_ITEMS = 170,
  IDD_ORB_SCRIPTS_ATTRS = 171,
  IDC_SCR_ITEM_LIST = 1112,
  IDC_SCR_CUR_SCRIPT = 1114,
  IDC_SCR_ADD = 1115,
  IDC_SCR_RENAME = 1116,
  IDC_SCR_DELETE = 1117,
  IDC_SCR_FRAME_COUNT_TEXT = 1118,
  IDC_SCR_FRAME_COUNT = 1119,
  IDC_SCR_FRAME_RATE_TEXT = 1120,
  IDC_SCR_FRAME_RATE = 1121,
  IDC_SCR_TABS = 1136,
  IDC_SCR_ATTR_LIST = 1137,
};

// Registers the three templates in the library's resources (again); true when all
// were taken. Runs once when the library loads.
bool ORB_RegisterScriptsDialogTemplates();

// The item list of the "Items" page ("WOrbScrScriptListView"): one row per item of
// the current script, its value the item's index.
class WOrbScrScriptListView : public WListView {
  TRV_DECLARE_CLASS(WOrbScrScriptListView, WClass)

 public:
  // The actions a parameter menu entry carries in its fourth byte.
  enum EParamAction : uint32_t { PARAM_CHANGE = 0, PARAM_NEW_VALUE = 1, PARAM_REMOVE = 2 };

  // Sets the styles, the workspace's image list and the columns, and keeps the
  // object (weakly).
  void ScriptListSetObject(ROrbScripts* scripts);
  ROrbScripts* ScriptListGetObject();
  // Null: false, nothing changes. Otherwise shows `script`'s items; true.
  bool ScriptListSetScript(ROrbScriptsData::CScript* script);
  // Forgets the script and empties the list (the script may be about to go).
  void ScriptListClear();
  ROrbScriptsData::CScript* ScriptListGetScript() const { return mScript; }

  // Double and right clicks edit the item under the mouse (see the dialog's notes).
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;

  // The "Parameters" column of an item.
  static CDatString StaticParamsText(ROrbScriptsData::SScriptItem* item);
  // A value as the row and the menus show it: the label whose number it is when the
  // parameter has labels and one of that number, the quoted text of a string, else
  // its text.
  static CDatString StaticValueText(AClass::IParam* param, AClass::IParamValue* value);

 private:
  friend struct SScrScriptListActions;

  void ScriptListRefill();
  void ScriptListShowRow(uint32_t row, uint32_t index);
  // The row whose value is `index`; 0 when none.
  uint32_t ScriptListRowOf(uint32_t index);

  CRefPtr mScripts;                              // the ROrbScripts
  ROrbScriptsData::CScript* mScript = nullptr;   // the script shown
};

// The attribute list of the "Sub-Attributes" page ("WOrbScrAttrListView"): one row
// per live record of the table, its value the record's handle. It follows the
// workspace's item events and refills when the scripts object is modified by
// something else.
class WOrbScrAttrListView : public WListView, public ROrbWorkspaceFolder::IOrbItemEventSpy {
  TRV_DECLARE_CLASS(WOrbScrAttrListView, WClass)

 public:
  // Registers the spy with the editor's open workspace, when there is one.
  WOrbScrAttrListView();
  // Removes the spy from the workspace it was added to, when that still exists.
  ~WOrbScrAttrListView() override;
  WOrbScrAttrListView(const WOrbScrAttrListView&) = delete;
  WOrbScrAttrListView& operator=(const WOrbScrAttrListView&) = delete;

  // Styles, image list and columns; keeps the object (weakly).
  void AttrListSetObject(ROrbScripts* scripts);
  ROrbScripts* AttrListGetObject();
  // Shows `table` (null: none) and refills.
  void AttrListSetTable(IOrbAttrTable* table);
  IOrbAttrTable* AttrListGetTable() const { return mTable; }

  void OrbSpyEvent(ROrbTreeItem* item, EOrbTreeItemEvent event) override;
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;
  // Enter and F2 edit the row's value.
  uint32_t ListGetKeyColumn() override { return 3; }

 private:
  friend struct SScrAttrListActions;

  void AttrListRefill();
  void AttrListShowRow(uint32_t row, uint32_t handle);
  uint32_t AttrListAddRow(uint32_t handle);

  CRefPtr mScripts;                 // the ROrbScripts
  IOrbAttrTable* mTable = nullptr;  // the table shown; the current script's
  CRefPtr mWorkspace;               // the workspace the spy was added to
  uint32_t mSpySlot = 0;            // its slot there; valid while mWorkspace lives
  bool mHasSpy = false;
  bool mBusy = false;               // set while the view changes the table itself
};

// The "Items" page.
class WOrbScriptsScriptDialog : public WDialog {
  TRV_DECLARE_CLASS(WOrbScriptsScriptDialog, WDialogClass)

 public:
  // WM_INITDIALOG makes the list view and gives it the context object.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  WOrbScrScriptListView* ScriptPageGetList() { return ObjCast<WOrbScrScriptListView>(mList.GetObject()); }

 private:
  CRefPtr mScripts;
  CRefPtr mList;
};

// The "Sub-Attributes" page.
class WOrbScriptsAttrDialog : public WDialog {
  TRV_DECLARE_CLASS(WOrbScriptsAttrDialog, WDialogClass)

 public:
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  WOrbScrAttrListView* AttrPageGetList() { return ObjCast<WOrbScrAttrListView>(mList.GetObject()); }

 private:
  CRefPtr mScripts;
  CRefPtr mList;
};

class WOrbScriptsDialog : public WDialog {
  TRV_DECLARE_CLASS(WOrbScriptsDialog, WDialogClass)

 public:
  WOrbScriptsDialog() = default;
  ~WOrbScriptsDialog() override = default;
  WOrbScriptsDialog(const WOrbScriptsDialog&) = delete;
  WOrbScriptsDialog& operator=(const WOrbScriptsDialog&) = delete;

  // WM_INITDIALOG: takes the context object, loads its data, makes the pages and
  // controls and fills. Then as WDialog's.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;

  ROrbScripts* ScriptsDialogGetObject() { return ObjCast<ROrbScripts>(mScripts.GetObject()); }
  ROrbScriptsData::CScript* ScriptsDialogGetScript() const { return mScript; }
  WOrbScriptsScriptDialog* ScriptsDialogGetItemsPage() {
    return ObjCast<WOrbScriptsScriptDialog>(mItemsPage.GetObject());
  }
  WOrbScriptsAttrDialog* ScriptsDialogGetAttrPage() { return ObjCast<WOrbScriptsAttrDialog>(mAttrPage.GetObject()); }

  // Lists the scripts again and selects the first.
  void ScriptsDialogFill();
  // Shows the script of the selected drop-down entry.
  void ScriptsDialogSelect();

 private:
  friend struct SOrbScriptsDialogHandlers;

  // The object's data while the object exists; null otherwise.
  ROrbScriptsData* ScriptsDialogGetData();
  void ScriptsDialogReportChange();
  // Selects the drop-down entry whose value is `index`; false when none has it.
  bool ScriptsDialogSelectIndex(uint32_t index);

  CRefPtr mScripts;                              // the edited ROrbScripts
  ROrbScriptsData::CScript* mScript = nullptr;   // the current script
  CRefPtr mItemsPage;
  CRefPtr mAttrPage;
  WComboBox* mCurScript = nullptr;
  WEditBox* mFrameCountText = nullptr;
  WEditBox* mFrameRateText = nullptr;
  WTabControl* mTabs = nullptr;
  bool mUpdating = false;  // set while the dialog fills its controls
};

}  // namespace TRV
