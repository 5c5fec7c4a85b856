// Dialogs and controls: modal dialogs played by the scripted user, modeless
// registration, controls bound to items, and the library's own templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Dialog.h"
#include "Core/Lib.h"
#include "Core/RefPtr.h"
#include "Core/WinApp.h"
#include "Core/WinResources.h"
#include "ToolkitTestSupport.h"

namespace TRV {

namespace {

// The module handle under which this file's templates and icon are registered; each test dialog
// class names it as its instance handle so that its lookup finds them.
HMODULE const kTestModule = reinterpret_cast<HMODULE>(uintptr_t(0x7E590000));
constexpr int kEditDialogID = 4301;
constexpr int kPlainDialogID = 4302;
// No template is registered under this identifier, so a class that names it has nothing to build.
constexpr int kMissingDialogID = 4399;
constexpr int kIconID = 4350;

// Runs once during static initialization, before any test, so the templates and icon exist before
// a dialog class first looks them up; the bool only gives the lambda somewhere to run.
const bool sTemplates = [] {
  win32::DialogTemplate edit;
  edit.cx = 160;
  edit.cy = 60;
  edit.caption = "Name";
  // Item 1003 is the edit field that WNameDialog reads on OK; IDOK and IDCANCEL are the command
  // identifiers its handler acts on.
  edit.items = {win32::dlg::EditText(1003, 5, 5, 150, 14), win32::dlg::DefPushButton("OK", IDOK, 5, 30, 40, 14),
                win32::dlg::PushButton("Cancel", IDCANCEL, 50, 30, 40, 14)};
  win32::RegisterDialogTemplate(kTestModule, kEditDialogID, edit);

  win32::DialogTemplate plain;
  // The plain template is created visible, which the modeless test checks with IsWindowVisible.
  plain.style |= WS_VISIBLE;
  plain.cx = 100;
  plain.cy = 40;
  plain.caption = "Plain";
  plain.items = {win32::dlg::PushButton("OK", IDOK, 5, 5, 40, 14)};
  win32::RegisterDialogTemplate(kTestModule, kPlainDialogID, plain);

  // A 2 by 2 icon of four equal pixels, just enough for WIconDialog to have something to set as
  // its small icon.
  win32::RegisterIconResource(kTestModule, kIconID, 2, 2, {RGB(1, 2, 3), RGB(1, 2, 3), RGB(1, 2, 3), RGB(1, 2, 3)});
  return true;
}();

// A modal dialog that lives on the caller's stack: it ends itself on OK, Cancel and
// close, and must not be deleted by the close handler of WWindow's class.
class WNameDialog : public WDialog {
  TRV_DECLARE_CLASS(WNameDialog, WDialogClass)

 public:
  // Returns true for a handled command. OK copies the edit text into name, Cancel sets cancelled,
  // and both then destroy the window, which ends the modal run. Any other identifier returns false
  // and leaves the dialog open.
  bool OnWmCommand(uint32_t id, WWindow*, uint32_t) override {
    if (id == IDOK) {
      char text[64] = "";
      // The text is cut to fit the 64-byte buffer, and the buffer starts empty, so a failed read
      // leaves name empty.
      GetDlgItemTextA(WindowGetHandle(), 1003, text, sizeof(text));
      name = text;
    } else if (id == IDCANCEL) {
      cancelled = true;
    } else {
      return false;
    }
    WindowDestroy();
    return true;
  }
  std::string name;
  bool cancelled = false;
  bool closed = false;
};
TRV_IMPLEMENT_CLASS_RECORD(WNameDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WNameDialog)
void WNameDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(kEditDialogID);
  sClass->DialogClassSetInstanceHandle(kTestModule);
  // Registered under OnWindowClose for this class, this handler is what runs when the user closes
  // a WNameDialog. It only marks closed and destroys the window, and the object on the caller's
  // stack stays alive.
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject* object, uint32_t, char**) {
    WNameDialog* dialog = static_cast<WNameDialog*>(object);
    dialog->closed = true;
    dialog->WindowDestroy();
    return false;
  });
}

// A modeless dialog left to the close handler of WWindow's class.
class WPlainDialog : public WDialog {
  // With no close handler of its own, a closed WPlainDialog falls to WWindow's class handler,
  // which the modeless test shows deletes the object.
  TRV_DECLARE_CLASS(WPlainDialog, WDialogClass)
};
TRV_IMPLEMENT_CLASS_RECORD(WPlainDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WPlainDialog)
void WPlainDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(kPlainDialogID);
  sClass->DialogClassSetInstanceHandle(kTestModule);
}

// The same template with an icon of its own.
class WIconDialog : public WDialog {
  TRV_DECLARE_CLASS(WIconDialog, WDialogClass)
};
TRV_IMPLEMENT_CLASS_RECORD(WIconDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WIconDialog)
void WIconDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(kPlainDialogID);
  sClass->DialogClassSetInstanceHandle(kTestModule);
  // Same template as WPlainDialog; only the icon identifier differs, which is what the small-icon
  // test compares.
  sClass->WindowClassSetIconID(kIconID);
}

class WNoTemplateDialog : public WDialog {
  TRV_DECLARE_CLASS(WNoTemplateDialog, WDialogClass)
};
// Nothing here sets a dialog identifier or instance handle, and the first test shows that
// DialogCreate then makes no window.
TRV_IMPLEMENT_CLASS(WNoTemplateDialog, WDialog, WDialogClass)

class WMissingTemplateDialog : public WDialog {
  TRV_DECLARE_CLASS(WMissingTemplateDialog, WDialogClass)
};
TRV_IMPLEMENT_CLASS_RECORD(WMissingTemplateDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WMissingTemplateDialog)
void WMissingTemplateDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(kMissingDialogID);
  sClass->DialogClassSetInstanceHandle(kTestModule);
}

class WTestControl : public WControl {
  TRV_DECLARE_CLASS(WTestControl, WClass)
};
TRV_IMPLEMENT_CLASS(WTestControl, WControl, WClass)

using DialogTest = test::ToolkitTest;

TEST_F(DialogTest, ClassWithoutTemplateMakesNothing) {
  WPlainDialog parent;
  // A parent that really exists lets the loop check that a failed create attaches no child to it.
  ASSERT_TRUE(parent.DialogCreate(nullptr, false));
  for (bool modal : {true, false}) {
    WNoTemplateDialog dialog;
    EXPECT_FALSE(dialog.DialogCreate(&parent, modal));
    EXPECT_EQ(dialog.WindowGetHandle(), nullptr);
    EXPECT_FALSE(parent.TreeHasChildren());
  }
  // A template that is not in the table: the modal run fails and says so.
  WMissingTemplateDialog missing;
  // Both modal and modeless attempts fail for an unregistered template, no loop slot is taken, and
  // the scripted user is never asked to act.
  EXPECT_FALSE(missing.DialogCreate(nullptr, true));
  EXPECT_FALSE(missing.DialogCreate(nullptr, false));
  EXPECT_EQ(missing.DialogGetSlot(), 0u);
  EXPECT_TRUE(win32::ScriptedUser::History().empty());
}

TEST_F(DialogTest, ModalDialogDisablesTheModelessOnesWhileItRuns) {
  WPlainDialog modeless;
  ASSERT_TRUE(modeless.DialogCreate(nullptr, false));
  HWND other = modeless.WindowGetHandle();

  WNameDialog dialog;
  bool otherEnabledDuring = true;
  std::string captionDuring;
  // The first scripted step runs while the modal loop is live and records the modeless dialog's
  // enabled state and the box's caption. The next steps type into item 1003 and press OK.
  win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
                               otherEnabledDuring = IsWindowEnabled(other);
                               char caption[32] = "";
                               GetWindowTextA(box, caption, sizeof(caption));
                               captionDuring = caption;
                             }),
                             win32::user::Type(1003, "Bob"), win32::user::Click(IDOK));
  EXPECT_TRUE(dialog.DialogCreate(nullptr, true));
  // All three queued steps were used, the handle is gone after the run, and the modeless dialog is
  // enabled again.
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);
  EXPECT_FALSE(otherEnabledDuring);
  EXPECT_EQ(captionDuring, "Name");
  EXPECT_EQ(dialog.name, "Bob");
  EXPECT_TRUE(dialog.DialogIsModal());
  EXPECT_EQ(dialog.WindowGetHandle(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(other));

  // Dialogs that were disabled before stay disabled afterwards.
  EXPECT_TRUE(WIN_AppEnableDialogs(false));
  // WIN_AppEnableDialogs returns the previous setting: true just before, and false at the end
  // because the switch stayed off through this second modal run.
  WNameDialog second;
  win32::ScriptedUser::Queue(win32::user::Click(IDCANCEL));
  EXPECT_TRUE(second.DialogCreate(nullptr, true));
  EXPECT_TRUE(second.cancelled);
  EXPECT_FALSE(IsWindowEnabled(other));
  EXPECT_FALSE(WIN_AppEnableDialogs(true));
}

TEST_F(DialogTest, ModalDialogLeftByAnExceptionRestoresTheSwitch) {
  WPlainDialog modeless;
  ASSERT_TRUE(modeless.DialogCreate(nullptr, false));
  WNameDialog dialog;
  // Nothing scripted: the layer's modal loop gives up with an exception.
  EXPECT_THROW(dialog.DialogCreate(nullptr, true), win32::ScriptError);
  // Even though the run left by an exception, the modeless dialog is enabled again, and the next
  // call returning true shows the switch was back on.
  EXPECT_TRUE(IsWindowEnabled(modeless.WindowGetHandle()));
  EXPECT_TRUE(WIN_AppEnableDialogs(true));
}

TEST_F(DialogTest, ClosingAModalDialogRunsItsOwnCloseHandler) {
  WNameDialog dialog;
  // A close goes through the class's own OnWindowClose handler, so the stack object is not
  // deleted, and name stays empty because OK never ran.
  win32::ScriptedUser::Queue(win32::user::Close());
  EXPECT_TRUE(dialog.DialogCreate(nullptr, true));
  EXPECT_TRUE(dialog.closed);
  EXPECT_EQ(dialog.name, "");
}

TEST_F(DialogTest, ModelessDialogsJoinAndLeaveTheLoopsTable) {
  // Allocated with new because, when the user closes it, the close handler of WWindow's class
  // deletes the object.
  WPlainDialog* dialog = new WPlainDialog;
  ASSERT_TRUE(dialog->DialogCreate(nullptr, false));
  EXPECT_FALSE(dialog->DialogIsModal());
  const uint32_t slot = dialog->DialogGetSlot();
  ASSERT_NE(slot, 0u);
  EXPECT_EQ(WIN_AppGetDialog(slot), dialog->WindowGetHandle());
  EXPECT_TRUE(IsWindowVisible(dialog->WindowGetHandle()));
  // Destroying the window gives back the slot and clears the table entry. The object stays alive
  // and can be created again, taking the same slot.
  EXPECT_TRUE(dialog->WindowDestroy());
  EXPECT_EQ(dialog->DialogGetSlot(), 0u);
  EXPECT_EQ(WIN_AppGetDialog(slot), nullptr);

  // Closed by the user, the object is deleted, and it leaves the table too.
  ASSERT_TRUE(dialog->DialogCreate(nullptr, false));
  HWND hwnd = dialog->WindowGetHandle();
  ASSERT_EQ(WIN_AppGetDialog(slot), hwnd);
  // The reference pointer empties when its object is deleted, which is how the test sees the close
  // handler delete the dialog.
  CRefPtr ref(dialog);
  win32::ScriptedUser::Perform(hwnd, win32::user::Close());
  EXPECT_EQ(ref.GetObject(), nullptr);
  EXPECT_EQ(WIN_AppGetDialog(slot), nullptr);
  EXPECT_FALSE(IsWindow(hwnd));

  // Destroyed from outside, the window takes its slot and handle with it.
  WPlainDialog outside;
  ASSERT_TRUE(outside.DialogCreate(nullptr, false));
  ASSERT_EQ(WIN_AppGetDialog(slot), outside.WindowGetHandle());
  // DestroyWindow goes around the object, yet the object still drops its handle and slot, so
  // destruction from the window's side reaches it.
  DestroyWindow(outside.WindowGetHandle());
  EXPECT_EQ(outside.WindowGetHandle(), nullptr);
  EXPECT_EQ(outside.DialogGetSlot(), 0u);
  EXPECT_EQ(WIN_AppGetDialog(slot), nullptr);
}

TEST_F(DialogTest, ControlsBindToItemsAndLeaveThemToTheDialog) {
  WPlainDialog* dialog = new WPlainDialog;
  ASSERT_TRUE(dialog->DialogCreate(nullptr, false));

  WTestControl* ok = new WTestControl;
  // A control must have a parent dialog; with none, binding fails.
  EXPECT_FALSE(ok->ControlCreate(nullptr, IDOK));
  ASSERT_TRUE(ok->ControlCreate(dialog, IDOK));
  ok->ControlSetName("OK");
  ok->ControlSetToolTip("Closes the box");
  EXPECT_STREQ(ok->ControlGetName(), "OK");
  EXPECT_STREQ(ok->ControlGetToolTip(), "Closes the box");
  HWND item = GetDlgItem(dialog->WindowGetHandle(), IDOK);
  EXPECT_EQ(ok->WindowGetHandle(), item);
  EXPECT_EQ(WWindow::StaticWindowGetObject(item), ok);
  // Binding gives the control the item's handle and registers it, so StaticWindowGetObject maps
  // the handle back to it; its width comes from the item, which is wider than zero.
  EXPECT_GT(ok->WindowGetCurWidth(), 0.0f);

  WTestControl* ghost = new WTestControl;
  // An identifier with no item still succeeds: the control joins the dialog's tree with no handle
  // and an empty name.
  EXPECT_TRUE(ghost->ControlCreate(dialog, 9999));
  EXPECT_EQ(ghost->WindowGetHandle(), nullptr);
  EXPECT_STREQ(ghost->ControlGetName(), "");
  EXPECT_EQ(ghost->TreeGetParent(), dialog);

  // A control object deleted on its own leaves its item in place.
  delete ok;
  // Deleting the control removes its mapping from the handle but leaves the item window, which
  // still belongs to the dialog.
  EXPECT_TRUE(IsWindow(item));
  EXPECT_EQ(WWindow::StaticWindowGetObject(item), nullptr);

  CRefPtr ghostRef(ghost);
  // Deleting the dialog deletes its child controls, as the emptied reference shows, and its item
  // windows go with it.
  delete dialog;
  EXPECT_EQ(ghostRef.GetObject(), nullptr);
  EXPECT_FALSE(IsWindow(item));
}

TEST_F(DialogTest, DialogClassIconBecomesTheSmallIcon) {
  WIconDialog withIcon;
  ASSERT_TRUE(withIcon.DialogCreate(nullptr, false));
  // WM_GETICON with ICON_SMALL gives a nonzero handle only for the class that set an icon
  // identifier.
  EXPECT_NE(SendMessageA(withIcon.WindowGetHandle(), WM_GETICON, ICON_SMALL, 0), 0);
  WPlainDialog plain;
  ASSERT_TRUE(plain.DialogCreate(nullptr, false));
  EXPECT_EQ(SendMessageA(plain.WindowGetHandle(), WM_GETICON, ICON_SMALL, 0), 0);
}

// The library's own templates, as its boxes bind them.
struct TemplateCase {
  uint32_t id;
  const char* caption;
  std::vector<std::pair<int, std::string>> items;  // identifier, window class
};

// Each case names a template's caption and the item identifiers it must hold, with the window
// class each must have. Classes compare without regard to case, and items not listed are not
// checked.
TEST(LibraryResourcesTest, BoxTemplatesAreRegistered) {
  const TemplateCase cases[] = {
      {IDD_WIN_LOG, "Log", {{1000, "LISTBOX"}}},
      {IDD_WIN_INPUT_BOX, "Input Box", {{1002, "STATIC"}, {1003, "EDIT"}, {IDOK, "BUTTON"}, {IDCANCEL, "BUTTON"}}},
      {IDD_WIN_PROGRESS_BOX, "Progress Box", {{1004, "STATIC"}, {1005, "msctls_progress32"}}},
      {IDD_WIN_SELECT_BOX,
       "Selection Box",
       {{1120, "STATIC"}, {1122, "LISTBOX"}, {1123, "BUTTON"}, {IDOK, "BUTTON"}, {IDCANCEL, "BUTTON"}}},
      {IDD_WIN_SELECT_BOX_MULTI,
       "Selection Box",
       {{1120, "STATIC"}, {1122, "LISTBOX"}, {1123, "BUTTON"}, {1124, "BUTTON"}, {IDOK, "BUTTON"}, {IDCANCEL, "BUTTON"}}},
      {IDD_WIN_PROFILE,
       "Profile",
       {{1147, "BUTTON"}, {1148, "STATIC"}, {1172, "BUTTON"}, {1173, "BUTTON"}, {1174, "STATIC"}, {1175, "BUTTON"},
        {1146, "msctls_progress32"}, {1149, "STATIC"}, {1150, "BUTTON"}, {1169, "msctls_progress32"},
        {1170, "STATIC"}, {1171, "BUTTON"}}},
      {IDD_WIN_TEST_BOX,
       "Test Box",
       {{1176, "LISTBOX"}, {1177, "COMBOBOX"}, {1178, "BUTTON"}, {1179, "BUTTON"}, {IDOK, "BUTTON"}}},
  };
  for (const TemplateCase& c : cases) {
    SCOPED_TRACE(c.caption);
    // Keyed by the library's own module handle, so these are the templates the library registered
    // for its boxes, not this file's.
    const win32::DialogTemplate* dialog = win32::FindDialogTemplate(LIB_GetLibraryHandle(), MAKEINTRESOURCEA(c.id));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, c.caption);
    for (const auto& [id, windowClass] : c.items) {
      bool found = false;
      // Every item with the identifier is checked, so a second item of that identifier with
      // another class would also fail.
      for (const win32::DialogItemTemplate& item : dialog->items)
        if (item.id == id) {
          found = true;
          EXPECT_EQ(lstrcmpiA(item.windowClass.c_str(), windowClass.c_str()), 0) << id << " " << item.windowClass;
        }
      EXPECT_TRUE(found) << id;
    }
  }
  // Only the multiple-selection box has "Select All"; its list selects extended.
  const auto* single = win32::FindDialogTemplate(LIB_GetLibraryHandle(), MAKEINTRESOURCEA(IDD_WIN_SELECT_BOX));
  const auto* multi = win32::FindDialogTemplate(LIB_GetLibraryHandle(), MAKEINTRESOURCEA(IDD_WIN_SELECT_BOX_MULTI));
  ASSERT_TRUE(single && multi);
  // The single-selection template must hold no select-all item, and its list must lack the
  // extended-selection style.
  for (const auto& item : single->items) {
    EXPECT_NE(item.id, int(IDC_WIN_SELECT_ALL));
    if (item.id == int(IDC_WIN_SELECT_LIST)) {
      EXPECT_EQ(item.style & LBS_EXTENDEDSEL, 0u);
    }
  }
  for (const auto& item : multi->items) {
    if (item.id == int(IDC_WIN_SELECT_LIST)) {
      EXPECT_NE(item.style & LBS_EXTENDEDSEL, 0u);
    }
  }
  // The progress box offers no way to close it.
  const auto* progress = win32::FindDialogTemplate(LIB_GetLibraryHandle(), MAKEINTRESOURCEA(IDD_WIN_PROGRESS_BOX));
  // Without WS_SYSMENU the caption has no system menu and so no close button.
  EXPECT_EQ(progress->style & WS_SYSMENU, 0u);
}

TEST(LibraryResourcesTest, ProfilerRowsFollowTheirNumbering) {
  // Row 0 is 1146, 1149, 1150, and rows 1 to 7 run on by threes from 1151 (row 7 starts at 1151 +
  // 3 × 6 = 1169). No single base-plus-three-per-row rule covers row 0.
  const uint32_t rows[8][3] = {{1146, 1149, 1150}, {1151, 1152, 1153}, {1154, 1155, 1156}, {1157, 1158, 1159},
                               {1160, 1161, 1162}, {1163, 1164, 1165}, {1166, 1167, 1168}, {1169, 1170, 1171}};
  for (uint32_t row = 0; row < 8; ++row)
    for (uint32_t part = 0; part < 3; ++part) EXPECT_EQ(WIN_ProfRowControl(row, part), rows[row][part]);
  // A row past 7 or a part past 2 gives 0.
  EXPECT_EQ(WIN_ProfRowControl(8, 0), 0u);
  EXPECT_EQ(WIN_ProfRowControl(0, 3), 0u);
}

}  // namespace

}  // namespace TRV
