/*
 * Registers the Preferences dialog's in-memory template and its five mail fields while this file's
 * statics initialise, then runs the dialog from the stored preferences. DialogRun loads each
 * preference into the dialog object's fields. On WM_INITDIALOG, WindowProc copies those fields
 * into the bound controls. The check-box handlers, the colour box and the mail Change buttons then
 * edit the fields. Only a run that is not cancelled writes them back and hands them on.
 * DialogClose destroys the window and clears every control pointer, and WM_PAINT repaints the
 * colour swatch by hand after the standard paint.
 */
#include "Editor/EdDlgPreferences.h"

#include <memory>

#include "Core/ControlBind.h"
#include "Core/Lib.h"
#include "Core/Sys.h"
#include "Core/TypedField.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/EdDialogValues.h"
#include "Editor/EdMainWindow.h"
#include "Editor/EdPrefs.h"
#include "Editor/EdResources.h"
#include "win32/Windows.h"

namespace TRV {

// Indexed by EMail; the same index selects the edit, the Change button, the caption, the prompt
// and the account value in the arrays below, so all of them must keep this order and count.
const char* const WEdDlgPreferences::kMailPrefs[kMailCount] = {
    "CrashEmailReceiverName", "CrashEmailReceiverEmail", "CrashEmailSenderName", "CrashEmailSenderEmail",
    "CrashEmailSMTPServer"};

namespace {

constexpr uint32_t kMailEditIDs[WEdDlgPreferences::kMailCount] = {
    IDC_ED_PREF_RECEIVER_NAME, IDC_ED_PREF_RECEIVER_EMAIL, IDC_ED_PREF_SENDER_NAME, IDC_ED_PREF_SENDER_EMAIL,
    IDC_ED_PREF_SMTP_SERVER};
constexpr uint32_t kMailChangeIDs[WEdDlgPreferences::kMailCount] = {
    IDC_ED_PREF_RECEIVER_NAME_CHANGE, IDC_ED_PREF_RECEIVER_EMAIL_CHANGE, IDC_ED_PREF_SENDER_NAME_CHANGE,
    IDC_ED_PREF_SENDER_EMAIL_CHANGE, IDC_ED_PREF_SMTP_SERVER_CHANGE};
constexpr const char* kMailCaptions[WEdDlgPreferences::kMailCount] = {
    "Receiver Name", "Receiver Email", "Sender Name", "Sender Email", "SMTP Server"};
constexpr const char* kMailPrompts[WEdDlgPreferences::kMailCount] = {
    "Please enter the new receiver name:", "Please enter the new receiver email address:",
    "Please enter the new sender name:", "Please enter the new sender email address:",
    "Please enter the new SMTP server to send mail from:"};
// The mail account's values that stand in for missing sender preferences.
constexpr const char* kAccountValues[WEdDlgPreferences::kMailCount] = {
    nullptr, nullptr,
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001\\SMTP Display Name",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001\\SMTP Email Address",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001\\SMTP Server"};

// Coordinates are dialog units. The fixed items come first, then the mail rows and the buttons are
// appended in the order Tab should visit them.
bool RegisterPreferencesTemplate() {
  namespace dlg = win32::dlg;
  win32::DialogTemplate dialog;
  dialog.cx = 290;
  dialog.cy = 201;
  dialog.caption = "Preferences";
  dialog.items = {
      dlg::GroupBox("General Preferences", IDC_STATIC, 7, 4, 276, 42),
      dlg::AutoCheckBox("Automatically reload last workspace at startup", int(IDC_ED_PREF_USE_LAST_WORKSPACE), 14,
                        15, 262, 10),
      dlg::AutoCheckBox("Update animation even while Torva Studio is in background",
                        int(IDC_ED_PREF_TICK_BACKGROUND), 14, 29, 262, 10),
      dlg::GroupBox("Rendering Preferences", IDC_STATIC, 7, 49, 276, 30),
      dlg::LText("Render Window Background Color", IDC_STATIC, 14, 62, 124, 8),
      dlg::Control("", int(IDC_ED_PREF_COLOR_SWATCH), "STATIC", SS_BLACKFRAME, 140, 59, 60, 14),
      dlg::PushButton("Change", int(IDC_ED_PREF_COLOR_CHANGE), 206, 59, 50, 14),
      dlg::GroupBox("Crash Dump Email Preferences (Developer Build Only)", IDC_STATIC, 7, 82, 276, 94),
  };
  const char* const labels[WEdDlgPreferences::kMailCount] = {"Receiver Name", "Receiver Email", "Sender Name",
                                                            "Sender Email", "SMTP Server"};
  for (uint32_t i = 0; i < WEdDlgPreferences::kMailCount; ++i) {
    // Rows are 16 units apart: row i sits at y = 94 + 16·i, so the SMTP row (i = 4) is at 158.
    // Each label is 2 units lower so it lines up with the 12-unit edit and button.
    const int y = 94 + int(i) * 16;
    dialog.items.push_back(dlg::LText(labels[i], IDC_STATIC, 14, y + 2, 60, 8));
    dialog.items.push_back(dlg::EditText(int(kMailEditIDs[i]), 76, y, 150, 12, ES_READONLY | ES_AUTOHSCROLL));
    dialog.items.push_back(dlg::PushButton("Change", int(kMailChangeIDs[i]), 230, y, 46, 12));
  }
  // OK and Cancel at the bottom come last, so Tab goes down the box as it is laid out.
  dialog.items.push_back(dlg::DefPushButton("OK", IDOK, 178, 181, 50, 14));
  dialog.items.push_back(dlg::PushButton("Cancel", IDCANCEL, 233, 181, 50, 14));
  // The template is registered under IDD_ED_PREFERENCES in the library module, the same ID and
  // instance handle StaticClassInit gives the dialog class, so creating the dialog finds it.
  return win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(IDD_ED_PREFERENCES), std::move(dialog));
}

// Initialising a namespace-scope constant runs the registration once, when this file's statics are
// initialised.
const bool sEdDlgPreferencesTemplateRegistered = RegisterPreferencesTemplate();

// The mail values are free text, kept as typed.
const char* const kMailFieldNames[WEdDlgPreferences::kMailCount] = {
    "receiver name", "receiver email address", "sender name", "sender email address", "SMTP server"};
// Ties a mail row's dialog, edit, Change button and display name together. OnWmCommand builds the
// same value again for ED_AskValue, so the declared field and the field asked about match.
STypedField MailField(uint32_t i) {
  return {IDD_ED_PREFERENCES, kMailEditIDs[i], kMailChangeIDs[i], kMailFieldNames[i], EFieldHolds::kFreeText};
}
bool DeclareMailFields() {
  // Returns true whatever FIELD_Declare does, only so the loop can initialise a static constant.
  for (uint32_t i = 0; i < WEdDlgPreferences::kMailCount; ++i) FIELD_Declare(MailField(i));
  return true;
}
const bool sEdDlgPreferencesFieldsDeclared = DeclareMailFields();

// A handler that sets or clears one of the dialog's flags.
template <bool WEdDlgPreferences::*Field, bool On>
bool SetFlag(RObject* object, uint32_t, char**) {
  // Field is a pointer to a bool member chosen at compile time; each flag and state gets its own
  // instantiation, giving the four handlers StaticClassInit registers.
  static_cast<WEdDlgPreferences*>(object)->*Field = On;
  return false;
}

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(WEdDlgPreferences, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdDlgPreferences)
void WEdDlgPreferences::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_PREFERENCES);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  // Closing the window by its frame counts as Cancel, so DialogRun writes nothing back.
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject* object, uint32_t, char**) {
    static_cast<WEdDlgPreferences*>(object)->DialogClose(true);
    return false;
  });
  // These command names are the box names given to WIN_BindControl in WindowProc with "_Checked"
  // or "_Unchecked" appended.
  sClass->WindowClassRegisterCommandHandler("UseLastWorkspace_Checked",
                                            &SetFlag<&WEdDlgPreferences::mUseLastWorkspace, true>);
  sClass->WindowClassRegisterCommandHandler("UseLastWorkspace_Unchecked",
                                            &SetFlag<&WEdDlgPreferences::mUseLastWorkspace, false>);
  sClass->WindowClassRegisterCommandHandler("TickBackground_Checked",
                                            &SetFlag<&WEdDlgPreferences::mTickBackground, true>);
  sClass->WindowClassRegisterCommandHandler("TickBackground_Unchecked",
                                            &SetFlag<&WEdDlgPreferences::mTickBackground, false>);
}

void WEdDlgPreferences::DialogRun(WEdMainWindow* main) {
  // The unique_ptr frees the dialog object when DialogRun returns, confirmed or not; the window
  // itself is already destroyed by DialogClose by then.
  std::unique_ptr<WEdDlgPreferences> dialog(new WEdDlgPreferences);
  // A missing preference reads as 0, so by default both boxes are unticked and the swatch is
  // black.
  dialog->mUseLastWorkspace = ED_PrefGetDword("UseLastWorkspace", 0) != 0;
  dialog->mTickBackground = ED_PrefGetDword("TickBackground", 0) != 0;
  dialog->mColor = ED_PrefGetDword("RenderWindowColor", 0);
  for (uint32_t i = 0; i < kMailCount; ++i) {
    CDatString text;
    // mMail takes the text read, before the account value may replace it, so a stored empty
    // preference stays empty.
    const bool stored = ED_PrefGetText(kMailPrefs[i], text);
    dialog->mMail[i] = text;
    // An empty preference is the user's choice; only a missing one is proposed from
    // the account.
    CDatString account;
    // Only the three sender rows have an account value; for the receiver rows the pointer is null
    // and the text stays as read.
    if (!stored && kAccountValues[i] && SYS_RegKeyGetText(kAccountValues[i], account)) dialog->mMail[i] = account;
  }

  // The values are written only when the dialog could be created and ended through OK; mCancelled
  // is set by Cancel or by closing the frame.
  if (dialog->DialogCreate(main, true) && !dialog->mCancelled) {
    ED_PrefSetDword("UseLastWorkspace", dialog->mUseLastWorkspace ? 1 : 0);
    ED_PrefSetDword("TickBackground", dialog->mTickBackground ? 1 : 0);
    ED_PrefSetDword("RenderWindowColor", dialog->mColor);
    // Every mail value is written, changed or not.
    for (uint32_t i = 0; i < kMailCount; ++i) ED_PrefSetString(kMailPrefs[i], *dialog->mMail[i]);
    // The preferences are still saved when there is no main window; only the background ticking is
    // skipped.
    if (main) main->MainSetTickBackground(dialog->mTickBackground);
    const CDatString* m = dialog->mMail;
    // The texts go over in EMail order: receiver name, receiver email, sender name, sender email,
    // SMTP server.
    WIN_SetCrashEmailInfo(*m[0], *m[1], *m[2], *m[3], *m[4]);
  }
}

void WEdDlgPreferences::DialogPaintSwatch() {
  // The dialog paints over its frame item, as a dialog whose children are not
  // clipped from its painting does; the frame item draws only its border, so the
  // colour stays when the item repaints.
  HWND item = GetDlgItem(WindowGetHandle(), int(IDC_ED_PREF_COLOR_SWATCH));
  RECT rect;
  if (!item || !GetClientRect(item, &rect)) return;
  HDC dc = GetDC(item);
  if (!dc) return;
  // Unpacks 0x00RRGGBB: 0x00FF8000, for example, gives red 255, green 128 and blue 0.
  HBRUSH brush = CreateSolidBrush(RGB((mColor >> 16) & 0xFF, (mColor >> 8) & 0xFF, mColor & 0xFF));
  // Rectangle fills with the selected brush and outlines with the DC's current pen. The previous
  // brush is selected back before the new one is deleted, so the DC never holds a deleted object.
  HGDIOBJ previous = SelectObject(dc, brush);
  Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
  SelectObject(dc, previous);
  DeleteObject(brush);
  ReleaseDC(item, dc);
}

bool WEdDlgPreferences::DialogGetSwatchRect(RECT& rect) {
  HWND item = GetDlgItem(WindowGetHandle(), int(IDC_ED_PREF_COLOR_SWATCH));
  if (!item || !GetWindowRect(item, &rect)) return false;
  // GetWindowRect gives screen coordinates; mapping both corners from the desktop (null) to the
  // dialog turns them into the client coordinates InvalidateRect needs.
  MapWindowPoints(nullptr, WindowGetHandle(), reinterpret_cast<POINT*>(&rect), 2);
  return true;
}

LRESULT WEdDlgPreferences::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg == WM_INITDIALOG) {
    // Checking a box reports "_Checked", whose handler sets the same field again.
    mUseLastWorkspaceBox = WIN_BindControl<WCheckBox>(this, IDC_ED_PREF_USE_LAST_WORKSPACE, "UseLastWorkspace");
    mUseLastWorkspaceBox->CheckBoxSetChecked(mUseLastWorkspace);
    mTickBackgroundBox = WIN_BindControl<WCheckBox>(this, IDC_ED_PREF_TICK_BACKGROUND, "TickBackground");
    mTickBackgroundBox->CheckBoxSetChecked(mTickBackground);
    for (uint32_t i = 0; i < kMailCount; ++i) {
      mMailEdits[i] = WIN_BindControl<WEditBox>(this, kMailEditIDs[i], nullptr);
      mMailEdits[i]->WindowSetText("%s", *mMail[i]);
    }
    WIN_CenterWindow(hwnd);
    RECT swatch;
    // Invalidating only the swatch queues a WM_PAINT, whose handler draws the colour once the
    // dialog shows.
    if (DialogGetSwatchRect(swatch)) InvalidateRect(hwnd, &swatch, TRUE);
    // The base handler still sees WM_INITDIALOG; returning TRUE lets the dialog manager set the
    // default focus.
    WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
    return TRUE;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint validate the update region, so WM_PAINT does not keep arriving; the
    // swatch is then drawn through its own item's DC.
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    DialogPaintSwatch();
    return TRUE;
  }
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

void WEdDlgPreferences::DialogClose(bool cancelled) {
  // OK leaves an earlier cancel in place: the flag is only ever set here.
  if (cancelled) mCancelled = true;
  WindowDestroy();
  // Once WindowDestroy has taken the controls, their pointers are cleared so nothing later reaches
  // a destroyed control.
  mUseLastWorkspaceBox = mTickBackgroundBox = nullptr;
  for (WEditBox*& edit : mMailEdits) edit = nullptr;
}

bool WEdDlgPreferences::OnWmCommand(uint32_t id, WWindow*, uint32_t) {
  // Both buttons end the dialog; only Cancel marks it cancelled.
  if (id == IDOK || id == IDCANCEL) {
    DialogClose(id == IDCANCEL);
    return true;
  }
  if (id == IDC_ED_PREF_COLOR_CHANGE) {
    RECT swatch;
    // The swatch is redrawn only when WIN_ColorBox returns true and the swatch item can be found.
    if (WIN_ColorBox(mColor) && DialogGetSwatchRect(swatch)) InvalidateRect(WindowGetHandle(), &swatch, TRUE);
    return true;
  }
  for (uint32_t i = 0; i < kMailCount; ++i) {
    if (id != kMailChangeIDs[i]) continue;
    // Hands ED_AskValue the row's declared field, its value, its display edit and its caption and
    // prompt.
    ED_AskValue(MailField(i), mMail[i], mMailEdits[i], kMailCaptions[i], kMailPrompts[i]);
    return true;
  }
  // Any other ID is reported as not handled here.
  return false;
}

}  // namespace TRV
