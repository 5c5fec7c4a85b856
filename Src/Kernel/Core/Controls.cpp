/*
 * Implements the control wrappers declared in Core/Controls.h by sending each system control its
 * own messages through SendMessageA. Helpers in an unnamed namespace turn the list and combo
 * answers, which are 0-based positions or -1, into the 1-based indices with 0 for failure that the
 * wrappers return. Notifications from buttons, check boxes and combos arrive through
 * ControlOnWmCommand and leave as formatted commands to the parent window. The rich edit takes new
 * text through a stream callback that reads from a source record on the caller's stack.
 */
#include "Core/Controls.h"

#include <algorithm>
#include <cstring>

#include "win32/Windows.h"

namespace TRV {

// Each wrapper is bound to the system's class of its control, so that the class
// record names it when the wrapper is made by class name.
#define TRV_IMPLEMENT_CONTROL_CLASS(X, systemClass)   \
  TRV_IMPLEMENT_CLASS_RECORD(X, WControl, WClass)     \
  TRV_IMPLEMENT_CLASS_NEW(X)                          \
  void X::StaticClassInit() { sClass->WindowClassRegisterExisting(systemClass); }

// Each line registers one wrapper; WButton and WCheckBox both name the system class "BUTTON".
TRV_IMPLEMENT_CONTROL_CLASS(WLabel, "STATIC")
TRV_IMPLEMENT_CONTROL_CLASS(WButton, "BUTTON")
TRV_IMPLEMENT_CONTROL_CLASS(WCheckBox, "BUTTON")
TRV_IMPLEMENT_CONTROL_CLASS(WEditBox, "EDIT")
TRV_IMPLEMENT_CONTROL_CLASS(WListBox, "LISTBOX")
TRV_IMPLEMENT_CONTROL_CLASS(WComboBox, "COMBOBOX")
TRV_IMPLEMENT_CONTROL_CLASS(WProgressBar, "msctls_progress32")
TRV_IMPLEMENT_CONTROL_CLASS(WRichEdit, "RICHEDIT")

#undef TRV_IMPLEMENT_CONTROL_CLASS

namespace {

// Answers of the list and combo messages are 0-based positions or LB_ERR / CB_ERR
// (both -1); this turns them into 1-based indices with 0 for failure.
uint32_t OneBased(LRESULT position) { return position < 0 ? 0 : uint32_t(position) + 1; }

// The item count a list or combo answers to `msg`; 0 without a window or on error.
uint32_t ItemCount(WWindow* control, UINT msg) {
  HWND hwnd = control->WindowGetHandle();
  if (!hwnd) return 0;
  // Without a handle the count is 0, so the indexed operations that check `index > count` also
  // refuse when there is no window.
  const LRESULT count = SendMessageA(hwnd, msg, 0, 0);
  return count < 0 ? 0 : uint32_t(count);
}

// Adds `text` to a list or combo through `msg`; its 1-based position, 0 on failure.
uint32_t AddText(WWindow* control, UINT msg, const char* text) {
  HWND hwnd = control->WindowGetHandle();
  if (!hwnd || !text) return 0;
  // LB_ADDSTRING and CB_ADDSTRING answer the 0-based position where the sorted list placed the
  // text, or a negative error; OneBased maps position 4 to 5 and -1 to 0.
  return OneBased(SendMessageA(hwnd, msg, 0, reinterpret_cast<LPARAM>(text)));
}

}  // namespace

// ---- WButton ----------------------------------------------------------------------

bool WButton::ControlOnWmCommand(uint32_t code) {
  // Nothing may touch this control after WindowCommandf, so the command is the last step before
  // returning.
  if (code != BN_CLICKED) return false;
  // The handlers may delete the dialog and this control with it.
  if (WWindow* parent = TreeGetParent()) parent->WindowCommandf("%s_Clicked", ControlGetName());
  return true;
}

// ---- WCheckBox --------------------------------------------------------------------

bool WCheckBox::ControlOnWmCommand(uint32_t code) {
  if (code != BN_CLICKED) return false;
  // The state is read before the command is sent because the handlers may delete this control.
  const bool checked = CheckBoxGetChecked();
  if (WWindow* parent = TreeGetParent())
    parent->WindowCommandf(checked ? "%s_Checked" : "%s_Unchecked", ControlGetName());
  return true;
}

bool WCheckBox::CheckBoxGetChecked() {
  HWND hwnd = WindowGetHandle();
  // BM_GETCHECK can also answer BST_INDETERMINATE, which compares unequal here and reads as false.
  return hwnd && SendMessageA(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void WCheckBox::CheckBoxSetChecked(bool checked) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return;
  // The old state is read before BM_SETCHECK so that a real change can be told from a repeat:
  // setting true on a checked box sends nothing.
  const bool was = CheckBoxGetChecked();
  SendMessageA(hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  // Setting the state it already has is not a change and raises nothing.
  if (was != checked) ControlOnWmCommand(BN_CLICKED);
}

// ---- WEditBox ---------------------------------------------------------------------

void WEditBox::EditSetTextLimit(uint32_t characters) {
  // EM_LIMITTEXT takes the limit in WPARAM.
  if (HWND hwnd = WindowGetHandle()) SendMessageA(hwnd, EM_LIMITTEXT, characters, 0);
}

// ---- WListBox ---------------------------------------------------------------------

uint32_t WListBox::ListGetCount() { return ItemCount(this, LB_GETCOUNT); }

uint32_t WListBox::ListAddString(const char* text) { return AddText(this, LB_ADDSTRING, text); }

void WListBox::ListDeleteString(uint32_t index) {
  // ListGetCount is 0 without a handle, so this test also covers a missing window before the
  // handle is used unchecked.
  if (index == 0 || index > ListGetCount()) return;
  // The wrapper's 1-based index becomes the control's 0-based position: index 1 deletes position
  // 0.
  SendMessageA(WindowGetHandle(), LB_DELETESTRING, index - 1, 0);
}

void WListBox::ListSetThumbIndex(uint32_t index) {
  if (index == 0 || index > ListGetCount()) return;
  // FALSE asks for the caret item to be scrolled fully into view, not partly.
  SendMessageA(WindowGetHandle(), LB_SETCARETINDEX, index - 1, FALSE);
}

void WListBox::ListSetSelected(uint32_t index) {
  HWND hwnd = WindowGetHandle();
  // Index 0 passes this test because it clears the selection rather than naming an item.
  if (!hwnd || index > ListGetCount()) return;
  // -1 clears the selection.
  SendMessageA(hwnd, LB_SETCURSEL, index == 0 ? WPARAM(-1) : WPARAM(index - 1), 0);
}

uint32_t WListBox::ListGetSelected() {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return 0;
  return OneBased(SendMessageA(hwnd, LB_GETCURSEL, 0, 0));
}

void WListBox::ListSetSelectedMulti(uint32_t index, bool on) {
  HWND hwnd = WindowGetHandle();
  // Index 0 is allowed because it becomes position -1, which applies the change to every item.
  if (!hwnd || index > ListGetCount()) return;
  // Position -1 stands for every item.
  SendMessageA(hwnd, LB_SETSEL, on ? TRUE : FALSE, index == 0 ? LPARAM(-1) : LPARAM(index - 1));
}

bool WListBox::ListGetSelectedMulti(TDatArray<uint32_t>& selected) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return false;
  // A single-selection list answers LB_ERR.
  const LRESULT count = SendMessageA(hwnd, LB_GETSELCOUNT, 0, 0);
  // A negative answer means a single-selection list, so the array is left untouched and false
  // reports it.
  if (count < 0) return false;
  selected.Clear();
  if (count == 0) return true;
  // The buffer is sized from the count just read; LB_GETSELITEMS writes at most WPARAM entries
  // into it.
  TDatArray<int32_t> positions{uint32_t(count)};
  const LRESULT got =
      SendMessageA(hwnd, LB_GETSELITEMS, WPARAM(count), reinterpret_cast<LPARAM>(positions.GetData()));
  // The loop stops at the smaller of the two answers in case fewer positions were written; the
  // positions are copied as 0-based, unchanged.
  for (LRESULT i = 0; i < std::min(got, count); ++i) selected.AddItem(uint32_t(positions[uint32_t(i)]));
  return true;
}

bool WListBox::ListGetItemRect(uint32_t index, RECT* rect) {
  if (!rect || index == 0 || index > ListGetCount()) return false;
  // The rectangle is filled by the control; a failed call answers LB_ERR and leaves it unreliable,
  // hence false.
  return SendMessageA(WindowGetHandle(), LB_GETITEMRECT, index - 1, reinterpret_cast<LPARAM>(rect)) != LB_ERR;
}

// ---- WComboBox --------------------------------------------------------------------

bool WComboBox::ControlOnWmCommand(uint32_t code) {
  // Only selection changes are handled; other combo notifications return false for the default
  // handling.
  if (code != CBN_SELCHANGE) return false;
  if (WWindow* parent = TreeGetParent()) parent->WindowCommandf("%s_SelChanged", ControlGetName());
  return true;
}

uint32_t WComboBox::ComboGetItemCount() { return ItemCount(this, CB_GETCOUNT); }

uint32_t WComboBox::ComboAddItem(const char* text) { return AddText(this, CB_ADDSTRING, text); }

uint32_t WComboBox::ComboInsertItem(uint32_t index, const char* text) {
  HWND hwnd = WindowGetHandle();
  // Index count + 1 is accepted so that the item can be appended: with 3 items, index 4 inserts at
  // position 3.
  if (!hwnd || !text || index == 0 || index > ComboGetItemCount() + 1) return 0;
  return OneBased(SendMessageA(hwnd, CB_INSERTSTRING, index - 1, reinterpret_cast<LPARAM>(text)));
}

void WComboBox::ComboDeleteItem(uint32_t index) {
  if (index == 0 || index > ComboGetItemCount()) return;
  SendMessageA(WindowGetHandle(), CB_DELETESTRING, index - 1, 0);
}

void WComboBox::ComboDeleteAllItems() {
  if (HWND hwnd = WindowGetHandle()) SendMessageA(hwnd, CB_RESETCONTENT, 0, 0);
}

void WComboBox::ComboSetSelectedItem(uint32_t index) {
  if (index == 0 || index > ComboGetItemCount()) return;
  // Index 0 returns here, so CB_SETCURSEL is never sent with -1 and the selection stays.
  SendMessageA(WindowGetHandle(), CB_SETCURSEL, index - 1, 0);
}

uint32_t WComboBox::ComboGetSelectedItem() {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return 0;
  return OneBased(SendMessageA(hwnd, CB_GETCURSEL, 0, 0));
}

bool WComboBox::ComboSetItemUserValue(uint32_t index, uintptr_t value) {
  if (index == 0 || index > ComboGetItemCount()) return false;
  // CB_SETITEMDATA answers CB_ERR on failure; any other answer means the value was stored.
  return SendMessageA(WindowGetHandle(), CB_SETITEMDATA, index - 1, LPARAM(value)) != CB_ERR;
}

uintptr_t WComboBox::ComboGetItemUserValue(uint32_t index) {
  if (index == 0 || index > ComboGetItemCount()) return 0;
  const LRESULT value = SendMessageA(WindowGetHandle(), CB_GETITEMDATA, index - 1, 0);
  // A stored value equal to CB_ERR cannot be told from an error and is returned as 0.
  return value == CB_ERR ? 0 : uintptr_t(value);
}

// ---- WProgressBar -----------------------------------------------------------------

void WProgressBar::ProgressInitialize() {
  HWND hwnd = WindowGetHandle();
  // The flag is set only once a handle exists, so a call made before the control is bound is
  // repeated on the next operation.
  if (mInitialised || !hwnd) return;
  SendMessageA(hwnd, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessageA(hwnd, PBM_SETSTEP, 1, 0);
  SendMessageA(hwnd, PBM_SETPOS, 0, 0);
  mInitialised = true;
}

void WProgressBar::ProgressSetPercent(uint32_t percent) {
  ProgressInitialize();
  // Percentages above 100 are clamped: 150 sets the bar to 100.
  if (HWND hwnd = WindowGetHandle()) SendMessageA(hwnd, PBM_SETPOS, std::min<uint32_t>(percent, 100), 0);
}

uint32_t WProgressBar::ProgressGetPercent() {
  ProgressInitialize();
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return 0;
  const LRESULT position = SendMessageA(hwnd, PBM_GETPOS, 0, 0);
  return position < 0 ? 0 : uint32_t(position);
}

// ---- WRichEdit --------------------------------------------------------------------

namespace {

// Source of RichEditSetText's stream: the rest of the caller's text.
struct SRichEditSource {
  // The next character still to be handed to the control; advanced by each read.
  const char* text;
  // Characters still to hand over; reaching 0 ends the stream.
  uint32_t left;
};

DWORD CALLBACK RichEditReadSource(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
  SRichEditSource* source = reinterpret_cast<SRichEditSource*>(cookie);
  // A non-positive buffer size takes nothing, so the copy below never runs with a negative length.
  const uint32_t n = size <= 0 ? 0 : std::min(source->left, uint32_t(size));
  std::memcpy(buffer, source->text, n);
  source->text += n;
  source->left -= n;
  *done = LONG(n);
  // Returning 0 tells the control to keep reading; a read that reports 0 bytes ends the stream.
  return 0;
}

}  // namespace

void WRichEdit::RichEditSetTextLimit(uint32_t characters) {
  // EM_EXLIMITTEXT takes the limit in LPARAM, unlike EM_LIMITTEXT.
  if (HWND hwnd = WindowGetHandle()) SendMessageA(hwnd, EM_EXLIMITTEXT, 0, LPARAM(characters));
}

uint32_t WRichEdit::RichEditGetTextLength() {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return 0;
  const LRESULT length = SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0);
  return length < 0 ? 0 : uint32_t(length);
}

void WRichEdit::RichEditSetSelection(int32_t first, int32_t last) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return;
  CHARRANGE range{first, last};
  SendMessageA(hwnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

void WRichEdit::RichEditGetSelection(int32_t& first, int32_t& last) {
  first = last = 0;
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return;
  CHARRANGE range{0, 0};
  // If the message fails the range stays {0, 0}, so both outputs read 0.
  SendMessageA(hwnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  first = range.cpMin;
  last = range.cpMax;
}

uint32_t WRichEdit::RichEditGetLineFromChar(int32_t position) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd) return 0;
  const LRESULT line = SendMessageA(hwnd, EM_EXLINEFROMCHAR, 0, LPARAM(position));
  return line < 0 ? 0 : uint32_t(line);
}

uint32_t WRichEdit::RichEditSetText(const char* text, uint32_t length) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !text) return 0;
  // Length 0 measures the text to its NUL, so an empty string streams nothing.
  SRichEditSource source{text, length ? length : uint32_t(std::strlen(text))};
  EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, &RichEditReadSource};
  // SF_TEXT streams plain text and replaces the whole content; the answer is the count of
  // characters read in.
  const LRESULT taken = SendMessageA(hwnd, EM_STREAMIN, SF_TEXT, reinterpret_cast<LPARAM>(&stream));
  return taken < 0 ? 0 : uint32_t(taken);
}

CDatString WRichEdit::RichEditGetTextRange(int32_t first, int32_t last) {
  CDatString result;
  HWND hwnd = WindowGetHandle();
  const uint32_t length = RichEditGetTextLength();
  // The length is read before the handle test; without a handle it is 0 and the result stays
  // empty.
  if (!hwnd || first < 0 || uint32_t(first) > length) return result;
  // A negative or too large `last` is clamped to the end: with 10 characters, first 2 and last -1
  // read positions 2 to 9.
  const uint32_t end = (last < 0 || uint32_t(last) > length) ? length : uint32_t(last);
  if (end <= uint32_t(first)) return result;
  // One extra slot holds the terminator; for the example above the buffer has 9 chars.
  TDatArray<char> buffer(end - uint32_t(first) + 1);
  TEXTRANGEA range{{first, LONG(end)}, buffer.GetData()};
  const LRESULT got = SendMessageA(hwnd, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  // The terminator goes after the characters actually copied, capped at the buffer's last slot, so
  // a short answer still yields a terminated string.
  buffer[std::min<uint32_t>(got < 0 ? 0 : uint32_t(got), end - uint32_t(first))] = 0;
  result = buffer.GetData();
  return result;
}

CDatString WRichEdit::RichEditGetText(uint32_t maxLength) {
  CDatString result;
  HWND hwnd = WindowGetHandle();
  if (!hwnd || maxLength == 0) return result;
  // The request is capped by the current length: maxLength 100 on a 40-character text gives a
  // 41-byte buffer.
  const uint32_t length = std::min(maxLength, RichEditGetTextLength());
  TDatArray<char> buffer(length + 1);
  // The buffer starts empty so that a failed WM_GETTEXT still leaves a valid string.
  buffer[0] = 0;
  SendMessageA(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(buffer.GetData()));
  // The terminator at `length` bounds the result even if the control wrote fewer characters or the
  // text changed in between.
  buffer[length] = 0;
  result = buffer.GetData();
  return result;
}

}  // namespace TRV
