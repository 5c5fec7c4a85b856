/*
 * Implements the ready-made boxes: each class's StaticClassInit points its class record at a
 * template in the library's module and installs an "OnWindowClose" handler. WindowProc fills the
 * controls on WM_INITDIALOG, and OnWmCommand stores the answer in the object's fields and destroys
 * the window. The free WIN_* functions make a box, run it with DialogCreate over the main window
 * and read those fields afterwards. The input answer is copied into a file-static buffer, and the
 * progress box lives in a file-static pointer between calls. The selection dialog has two class
 * records, and each object picks one by its mMultiple flag.
 */
#include "Core/WinBoxes.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "Core/ControlBind.h"
#include "Core/Controls.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/WinApp.h"
#include "Core/WinResources.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// The buffer WIN_InputBox returns: 255 characters plus the terminator, overwritten by each
// confirmed call.
char sInputResult[WIN_INPUT_BOX_MAX_TEXT + 1];
// The one progress box, or null. Its destructor also clears this pointer, so it never points at a
// deleted box.
WWinProgressBoxDialog* sProgressBox = nullptr;

// `text` cut to the input box's longest text: the edit box takes no more, so this
// only guards the result buffer against a text set around the box's limit.
CDatString InputBoxText(const char* text) {
  char bounded[WIN_INPUT_BOX_MAX_TEXT + 1];
  // strnlen stops at 255, so a 300-character text keeps its first 255 characters and bounded[255]
  // ends it; null gives "".
  const size_t n = text ? strnlen(text, WIN_INPUT_BOX_MAX_TEXT) : 0;
  if (n) std::memcpy(bounded, text, n);
  bounded[n] = 0;
  return CDatString(bounded);
}

// Whether text holds the word "password", in any case.
bool NamesPassword(const char* text) {
  static const char kWord[] = "password";
  const size_t length = sizeof kWord - 1;
  // Tries each start position; the `at` test lets a null text return false. Input characters are
  // lowercased before comparing, and at[k] stops the match at the text's end, so "Enter PassWord:"
  // matches at position 6.
  for (const char* at = text; at && *at; ++at) {
    size_t k = 0;
    while (k < length && at[k] && std::tolower(static_cast<unsigned char>(at[k])) == kWord[k]) ++k;
    if (k == length) return true;
  }
  return false;
}

// The template is looked up in the library's module, not the application's.
void SetDialogFromTemplate(WDialogClass* record, uint32_t dialogID) {
  record->DialogClassSetDialogID(dialogID);
  record->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
}

}  // namespace

// Does nothing for a null window or when its rectangle cannot be read. On a 1920-wide screen a
// 400-wide dialog gets x = (1920 - 400) / 2 = 760; its size and Z order are kept.
void WIN_CenterWindow(HWND dialog) {
  RECT box;
  if (!dialog || !GetWindowRect(dialog, &box)) return;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - int(box.right - box.left)) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - int(box.bottom - box.top)) / 2;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Input box --------------------------------------------------------------------

TRV_IMPLEMENT_CLASS_RECORD(WWinInputBoxDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WWinInputBoxDialog)
void WWinInputBoxDialog::StaticClassInit() {
  SetDialogFromTemplate(sClass, IDD_WIN_INPUT_BOX);
  // The box lives on in its caller's hands after it ends: closing only ends it.
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject* object, uint32_t, char**) {
    WWinInputBoxDialog* box = static_cast<WWinInputBoxDialog*>(object);
    // Closing counts as cancelling, so WIN_InputBox returns null.
    box->mCancelled = true;
    box->WindowDestroy();
    // The controls go with the window, so the pointers are cleared for OnWmCommand's null check.
    box->mLabel = nullptr;
    box->mEditBox = nullptr;
    return false;
  });
}

LRESULT WWinInputBoxDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg != WM_INITDIALOG) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  WindowSetText("%s", *mCaption);
  mLabel = WIN_BindControl<WLabel>(this, IDC_WIN_INPUT_LABEL, "Label");
  mLabel->WindowSetText("%s", *mPrompt);
  mEditBox = WIN_BindControl<WEditBox>(this, IDC_WIN_INPUT_EDIT, "EditBox");
  // The result holds no more than this, so the user cannot type more.
  mEditBox->EditSetTextLimit(WIN_INPUT_BOX_MAX_TEXT);
  mEditBox->WindowSetText("%s", *mText);
  // A box that asks for a password shows what is typed as stars.
  if (NamesPassword(*mCaption) || NamesPassword(*mPrompt))
    SendDlgItemMessageA(hwnd, IDC_WIN_INPUT_EDIT, EM_SETPASSWORDCHAR, '*', 0);
  WIN_CenterWindow(hwnd);
  // The base handles WM_INITDIALOG too, but its result is dropped and TRUE is returned.
  WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  // The focus goes to the edit box.
  return TRUE;
}

bool WWinInputBoxDialog::OnWmCommand(uint32_t id, WWindow*, uint32_t) {
  // Any other command is left to other handling by returning false.
  if (id != IDOK && id != IDCANCEL) return false;
  mCancelled = id == IDCANCEL;
  if (!mCancelled) {
    // If the edit box is already gone, the text is null and the answer becomes "".
    const char* text = mEditBox ? mEditBox->WindowGetText() : nullptr;
    mText = InputBoxText(text);
  }
  WindowDestroy();
  mLabel = nullptr;
  mEditBox = nullptr;
  return true;
}

// The length is checked before any window is made, so a 300-character text only logs and returns
// null.
char* WIN_InputBox(const char* caption, const char* text, const char* format, ...) {
  const size_t length = text ? std::strlen(text) : 0;
  if (length > WIN_INPUT_BOX_MAX_TEXT) {
    LOG_Errorf("%s: the text to change is %zu characters long, longer than the %u characters the input box holds; "
               "it was left as it is",
               caption ? caption : "Input", length, WIN_INPUT_BOX_MAX_TEXT);
    return nullptr;
  }
  // The box is deleted on every return path.
  std::unique_ptr<WWinInputBoxDialog> box(new WWinInputBoxDialog);
  box->mCaption = caption ? caption : "";
  box->mText = text ? text : "";
  va_list args;
  va_start(args, format);
  if (format) box->mPrompt.SetVa(format, args);
  va_end(args);
  // mCancelled starts true, so any ending other than OK, or a failed DialogCreate, returns null.
  if (!box->DialogCreate(WIN_GetMainWindow(), true) || box->mCancelled) return nullptr;
  // Only reached after OK, where mText came through InputBoxText; its at most 255 characters and
  // terminator fit the buffer.
  std::memcpy(sInputResult, *box->mText, box->mText.GetLength() + 1);
  return sInputResult;
}

// ---- Selection boxes ----------------------------------------------------------------

namespace {

// Shared by both selection records: closing counts as cancelling and drops the control pointers.
bool OnSelectBoxClose(RObject* object, uint32_t, char**) {
  WWinSelectBoxDialog* box = static_cast<WWinSelectBoxDialog*>(object);
  box->mCancelled = true;
  box->WindowDestroy();
  box->mLabel = nullptr;
  box->mListBox = nullptr;
  return false;
}

// Factory of the multiple-selection record, so objects it makes have mMultiple set.
RObject* NewMultiSelectBox() { return new WWinSelectBoxDialog(true); }

}  // namespace

// Written out by hand: the object answers to one of two records.
constinit WDialogClass* WWinSelectBoxDialog::sClass = nullptr;
constinit WDialogClass* WWinSelectBoxDialog::sMultiClass = nullptr;
TRV_REGISTER_CLASS_AT_LOAD(WWinSelectBoxDialog)
[[maybe_unused]] static const void* const sMultiClassRegistered = WWinSelectBoxDialog::StaticGetMultiClass();

WDialogClass* WWinSelectBoxDialog::StaticGetClass() {
  return REF_StaticGetClass<WWinSelectBoxDialog, WDialog, WDialogClass>(sClass, "WWinSelectBoxDialog");
}

RObject* WWinSelectBoxDialog::StaticNew() { return new WWinSelectBoxDialog(false); }

void WWinSelectBoxDialog::StaticClassInit() {
  SetDialogFromTemplate(sClass, IDD_WIN_SELECT_BOX);
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", &OnSelectBoxClose);
}

// Built on first call. sMultiClass is stored before the record is initialized, so a nested call
// made during setup gets this record rather than making a second one.
WDialogClass* WWinSelectBoxDialog::StaticGetMultiClass() {
  if (sMultiClass) return sMultiClass;
  WDialogClass* record = static_cast<WDialogClass*>(WDialogClass::StaticNew());
  sMultiClass = record;
  // Same name and parent as the single record, but with its own factory and template.
  record->ClassInit("WWinSelectBoxDialog", WDialog::StaticGetClass(), StaticGetClassFlags(), &NewMultiSelectBox);
  record->AddInterface(WDialog::StaticGetClass(), 0);
  SetDialogFromTemplate(record, IDD_WIN_SELECT_BOX_MULTI);
  record->WindowClassRegisterCommandHandler("OnWindowClose", &OnSelectBoxClose);
  return record;
}

// Each object reports the record that matches its kind.
WDialogClass* WWinSelectBoxDialog::GetClass() { return mMultiple ? StaticGetMultiClass() : StaticGetClass(); }

WWinSelectBoxDialog::WWinSelectBoxDialog(bool multiple) : mMultiple(multiple) {}

LRESULT WWinSelectBoxDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg != WM_INITDIALOG) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  WindowSetText("%s", *mCaption);
  mLabel = WIN_BindControl<WLabel>(this, IDC_WIN_SELECT_LABEL, "Label");
  mLabel->WindowSetText("%s", *mPrompt);
  mListBox = WIN_BindControl<WListBox>(this, IDC_WIN_SELECT_LIST, "ListBox");
  // Entries end at the first empty one, also where two semicolons meet.
  CDatString entries = mItems;
  entries.Append(";");
  char* entry = entries.GetData();
  while (char* end = std::strchr(entry, ';')) {
    if (end == entry) break;
    *end = 0;
    mListBox->ListAddString(entry);
    entry = end + 1;
  }
  // A multiple box starts with nothing selected.
  if (!mMultiple) mListBox->ListSetSelected(mIndex);
  WIN_CenterWindow(hwnd);
  WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  return TRUE;
}

void WWinSelectBoxDialog::SelectBoxTakeResult() {
  // Without a list box the window is already gone, so the previous results are kept.
  if (!mListBox) return;
  if (!mMultiple) {
    mIndex = mListBox->ListGetSelected();
    return;
  }
  TDatArray<uint32_t> positions;
  mListBox->ListGetSelectedMulti(positions);
  mChosen.Clear();
  // The list's positions count from 0, so {0, 2} becomes {1, 3}.
  for (uint32_t position : positions) mChosen.AddItem(position + 1);
}

bool WWinSelectBoxDialog::OnWmCommand(uint32_t id, WWindow*, uint32_t code) {
  switch (id) {
    case IDC_WIN_SELECT_LIST:
      // A double-click on the list confirms like OK; other list notifications are not handled.
      if (code != LBN_DBLCLK) return false;
      [[fallthrough]];
    case IDOK:
      SelectBoxTakeResult();
      mCancelled = false;
      break;
    case IDCANCEL:
      mCancelled = true;
      break;
    // The None and All buttons change the selection and keep the box open.
    case IDC_WIN_SELECT_NONE:
      if (mListBox) {
        if (mMultiple)
          mListBox->ListSetSelectedMulti(0, false);
        else
          mListBox->ListSetSelected(0);
      }
      return true;
    case IDC_WIN_SELECT_ALL:
      if (mListBox && mMultiple) mListBox->ListSetSelectedMulti(0, true);
      return true;
    default:
      return false;
  }
  // Only OK, a double-click and Cancel get here and end the box.
  WindowDestroy();
  mLabel = nullptr;
  mListBox = nullptr;
  return true;
}

namespace {

// Runs a selection box over the main window; false when it was cancelled.
bool RunSelectBox(WWinSelectBoxDialog& box, const char* caption, const char* items, const char* format,
                  va_list args) {
  box.mCaption = caption ? caption : "";
  box.mItems = items ? items : "";
  if (format) box.mPrompt.SetVa(format, args);
  // The answer counts only when the box was made and not cancelled.
  return box.DialogCreate(WIN_GetMainWindow(), true) && !box.mCancelled;
}

}  // namespace

bool WIN_SelectBox(uint32_t& index, const char* caption, const char* items, const char* format, ...) {
  std::unique_ptr<WWinSelectBoxDialog> box(new WWinSelectBoxDialog(false));
  // The caller's index becomes the initial selection; it is written back only on confirmation.
  box->mIndex = index;
  va_list args;
  va_start(args, format);
  const bool chosen = RunSelectBox(*box, caption, items, format, args);
  va_end(args);
  if (chosen) index = box->mIndex;
  return chosen;
}

bool WIN_SelectBoxMulti(TDatArray<uint32_t>& indices, const char* caption, const char* items, const char* format,
                        ...) {
  std::unique_ptr<WWinSelectBoxDialog> box(new WWinSelectBoxDialog(true));
  va_list args;
  va_start(args, format);
  const bool chosen = RunSelectBox(*box, caption, items, format, args);
  va_end(args);
  // `indices` is left untouched on cancel.
  if (chosen) indices = box->mChosen;
  return chosen;
}

// ---- Progress box -------------------------------------------------------------------

TRV_IMPLEMENT_CLASS_RECORD(WWinProgressBoxDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WWinProgressBoxDialog)
void WWinProgressBoxDialog::StaticClassInit() {
  SetDialogFromTemplate(sClass, IDD_WIN_PROGRESS_BOX);
  // Only WIN_ProgressBox ends the box: the default close handler would delete it
  // behind the module's back.
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject*, uint32_t, char**) { return false; });
}

// The spy holds this box, so reported progress reaches ProgressBoxUpdate.
WWinProgressBoxDialog::WWinProgressBoxDialog() : mSpy(this) {}

WWinProgressBoxDialog::~WWinProgressBoxDialog() {
  // Unregistered first so the library stops calling into this box before it is gone.
  if (mSpyHandle) LIB_RemoveProgressSpy(mSpyHandle);
  mSpyHandle = 0;
  // Deleted with its parent window, the box is gone for the module as well.
  if (sProgressBox == this) sProgressBox = nullptr;
}

LRESULT WWinProgressBoxDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg != WM_INITDIALOG) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  // Title and label stay blank until the first report.
  WindowSetText("%s", "");
  mLabel = WIN_BindControl<WLabel>(this, IDC_WIN_PROGRESS_LABEL, "Label");
  mLabel->WindowSetText("%s", "");
  mProgress = WIN_BindControl<WProgressBar>(this, IDC_WIN_PROGRESS_BAR, "Progress");
  mProgress->ProgressSetPercent(0);
  // Registering tells the spy the current progress at once.
  if (!mSpyHandle) mSpyHandle = LIB_AddProgressSpy(&mSpy);
  WIN_CenterWindow(hwnd);
  return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

bool WWinProgressBoxDialog::OnWmCommand(uint32_t id, WWindow*, uint32_t) {
  // Enter and Escape do not close the box.
  return id == IDOK || id == IDCANCEL;
}

// Before WM_INITDIALOG the control pointers are null and only the title can change.
void WWinProgressBoxDialog::ProgressBoxUpdate(uint32_t percent, const char* text, const char* title) {
  if (mProgress) mProgress->ProgressSetPercent(percent);
  if (text && mLabel) mLabel->WindowSetText("%s", text);
  if (title) WindowSetText("%s", title);
}

bool WIN_ProgressBox(bool show, bool query) {
  // With `query`, `show` is ignored and nothing changes.
  if (query) return sProgressBox && sProgressBox->WindowGetHandle();
  if (!show) {
    // Deleting null does nothing, so hiding when there is no box still returns true.
    delete sProgressBox;
    sProgressBox = nullptr;
    return true;
  }
  // A box that still has its window is reused rather than made twice.
  if (sProgressBox && sProgressBox->WindowGetHandle()) return true;
  // A box whose window was destroyed from outside is made anew.
  delete sProgressBox;
  sProgressBox = nullptr;
  WWinProgressBoxDialog* box = new WWinProgressBoxDialog;
  // Made modeless; on failure the half-made box is deleted and a warning logged.
  if (!box->DialogCreate(WIN_GetMainWindow(), false)) {
    delete box;
    LOG_Warnf("The progress box could not be made");
    return false;
  }
  sProgressBox = box;
  return true;
}

// ---- Test box -----------------------------------------------------------------------

TRV_IMPLEMENT_CLASS_RECORD(WWinTestBoxDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WWinTestBoxDialog)
void WWinTestBoxDialog::StaticClassInit() {
  SetDialogFromTemplate(sClass, IDD_WIN_TEST_BOX);
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject* object, uint32_t, char**) {
    WWinTestBoxDialog* box = static_cast<WWinTestBoxDialog*>(object);
    // Closing the test box only destroys its window and drops the control pointers.
    box->WindowDestroy();
    box->mListBox = nullptr;
    box->mComboBox = nullptr;
    return false;
  });
}

LRESULT WWinTestBoxDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg != WM_INITDIALOG) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  mListBox = WIN_BindControl<WListBox>(this, IDC_WIN_TEST_LIST, "ListBox");
  for (const char* sample : {"Test Item 1", "Test Item 2", "Test Item 3"}) mListBox->ListAddString(sample);
  mComboBox = WIN_BindControl<WComboBox>(this, IDC_WIN_TEST_COMBO, "ComboBox");
  // The combo box stays hidden and disabled until an entry is picked or Show is pressed.
  TestBoxShowCombo(false);
  WIN_CenterWindow(hwnd);
  WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  return TRUE;
}

// Showing also raises the combo box above the list and gives it the focus. Hiding disables it
// first so it cannot keep the focus while hidden.
void WWinTestBoxDialog::TestBoxShowCombo(bool show) {
  HWND combo = mComboBox ? mComboBox->WindowGetHandle() : nullptr;
  if (!combo) return;
  if (show) {
    ShowWindow(combo, SW_SHOW);
    EnableWindow(combo, TRUE);
    SetWindowPos(combo, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(combo);
  } else {
    EnableWindow(combo, FALSE);
    ShowWindow(combo, SW_HIDE);
  }
}

bool WWinTestBoxDialog::OnWmCommand(uint32_t id, WWindow*, uint32_t code) {
  switch (id) {
    case IDOK:
    case IDCANCEL:
      WindowDestroy();
      mListBox = nullptr;
      mComboBox = nullptr;
      return true;
    case IDC_WIN_TEST_LIST: {
      if (code != LBN_SELCHANGE) return false;
      const uint32_t selected = mListBox ? mListBox->ListGetSelected() : 0;
      RECT entry;
      // A selection of 0, an entry whose rectangle cannot be read, or a missing combo box leaves
      // things as they are.
      if (!selected || !mListBox->ListGetItemRect(selected, &entry) || !mComboBox) return true;
      // The entry's rectangle is the list's; the combo box lies in the dialog.
      MapWindowPoints(mListBox->WindowGetHandle(), WindowGetHandle(), reinterpret_cast<POINT*>(&entry), 2);
      // An entry spanning 10..110 by 20..36 in dialog coordinates puts the combo box at (12, 20),
      // 101 wide and 16 high.
      SetWindowPos(mComboBox->WindowGetHandle(), nullptr, int(entry.left) + 2, int(entry.top),
                   int(entry.right - entry.left) + 1, int(entry.bottom - entry.top), SWP_NOZORDER);
      TestBoxShowCombo(true);
      return true;
    }
    case IDC_WIN_TEST_SHOW:
      TestBoxShowCombo(true);
      return true;
    case IDC_WIN_TEST_HIDE:
      TestBoxShowCombo(false);
      return true;
    default:
      return false;
  }
}

// The result of DialogCreate is not used, and the box is deleted when this returns.
void WIN_TestBox() {
  std::unique_ptr<WWinTestBoxDialog> box(new WWinTestBoxDialog);
  box->DialogCreate(WIN_GetMainWindow(), true);
}

}  // namespace TRV
