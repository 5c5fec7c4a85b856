// Thin wrappers of the system's simple controls: label, push button, check box,
// edit box, list box, combo box, progress bar and rich edit.
//
// Each wrapper binds to a dialog item with ControlCreate (Core/Dialog.h), drives it
// with its messages behind small operations, and turns its notifications into
// commands to its dialog, named after the control: a button named Clear makes the
// dialog run the handlers of "Clear_Clicked". Commands are sent only while the
// control has a parent window.
//
// Shared rules:
//   - Item indices are 1-based; 0 means none. An operation given index 0, or an
//     index past the item count, does nothing and answers 0 or false, unless its
//     comment says otherwise.
//   - An operation on a wrapper without a window handle does nothing and answers
//     0, false or an empty text.
//   - User values are pointer-sized.
//
// Every wrapper is a reflective window class bound to the system's window class
// (WindowClassRegisterExisting) and can be made by class name. List views, tree
// views, tab controls and tool tips have headers of their own.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Dialog.h"

namespace TRV {

// A static text ("WLabel", system class "STATIC").
class WLabel : public WControl {
  TRV_DECLARE_CLASS(WLabel, WClass)
};

// A push button ("WButton", "BUTTON"). Sends "<name>_Clicked" when clicked.
class WButton : public WControl {
  TRV_DECLARE_CLASS(WButton, WClass)

 public:
  // BN_CLICKED: sends the command, handled. Other codes are not handled.
  bool ControlOnWmCommand(uint32_t code) override;
};

// A check box ("WCheckBox", "BUTTON"). Sends "<name>_Checked" or "<name>_Unchecked"
// with the state after a click, or after CheckBoxSetChecked changed the state.
class WCheckBox : public WControl {
  TRV_DECLARE_CLASS(WCheckBox, WClass)

 public:
  bool ControlOnWmCommand(uint32_t code) override;

  // Whether the box is checked; an indeterminate box reads as not checked.
  bool CheckBoxGetChecked();
  // Sets the state; when it changed, sends the command as a click does. The
  // receiving handlers may delete the dialog and with it this control.
  void CheckBoxSetChecked(bool checked);
};

// An edit box ("WEditBox", "EDIT"). Its text is WindowSetText / WindowGetText.
class WEditBox : public WControl {
  TRV_DECLARE_CLASS(WEditBox, WClass)

 public:
  // Most characters the user may type (EM_LIMITTEXT); 0 lifts the limit.
  void EditSetTextLimit(uint32_t characters);
};

// A list box ("WListBox", "LISTBOX").
class WListBox : public WControl {
  TRV_DECLARE_CLASS(WListBox, WClass)

 public:
  // Number of strings (0 on error).
  uint32_t ListGetCount();
  // Adds the string (the list's own sort order applies); the index of the new
  // string, 0 for a null text or on error.
  uint32_t ListAddString(const char* text);
  void ListDeleteString(uint32_t index);
  // Moves the caret (focus rectangle) to the item and scrolls it into view.
  void ListSetThumbIndex(uint32_t index);
  // Selects the item of a single-selection list; index 0 clears the selection.
  void ListSetSelected(uint32_t index);
  // The selected item of a single-selection list, 0 when none.
  uint32_t ListGetSelected();
  // Selects or deselects the item of a multiple-selection list; index 0 applies to
  // every item.
  void ListSetSelectedMulti(uint32_t index, bool on);
  // Empties `selected` and fills it with the selected items of a multiple-selection
  // list as 0-BASED positions, in list order. False without a handle or for a
  // single-selection list; true with an empty array when nothing is selected.
  bool ListGetSelectedMulti(TDatArray<uint32_t>& selected);
  // The item's bounding rectangle in the list's client coordinates.
  bool ListGetItemRect(uint32_t index, RECT* rect);
};

// A combo box ("WComboBox", "COMBOBOX"). Sends "<name>_SelChanged" when the user
// changes the selection.
class WComboBox : public WControl {
  TRV_DECLARE_CLASS(WComboBox, WClass)

 public:
  bool ControlOnWmCommand(uint32_t code) override;

  uint32_t ComboGetItemCount();
  // Adds the item (the list's own sort order applies); its index, 0 for a null
  // text or on error.
  uint32_t ComboAddItem(const char* text);
  // Inserts the item so that it becomes item `index` (1 to count + 1; the list is
  // not sorted); its index, 0 for index 0 or past count + 1, a null text or on
  // error.
  uint32_t ComboInsertItem(uint32_t index, const char* text);
  void ComboDeleteItem(uint32_t index);
  void ComboDeleteAllItems();
  // Index 0 is ignored: the selection stays.
  void ComboSetSelectedItem(uint32_t index);
  // The selected item, 0 when none.
  uint32_t ComboGetSelectedItem();
  bool ComboSetItemUserValue(uint32_t index, uintptr_t value);
  // The item's user value, 0 on error.
  uintptr_t ComboGetItemUserValue(uint32_t index);
};

// A progress bar ("WProgressBar", "msctls_progress32") running from 0 to 100.
class WProgressBar : public WControl {
  TRV_DECLARE_CLASS(WProgressBar, WClass)

 public:
  void ProgressSetPercent(uint32_t percent);
  uint32_t ProgressGetPercent();

 protected:
  // Once per control, when it has a handle: range 0 to 100, step 1, position 0.
  void ProgressInitialize();

 private:
  bool mInitialised = false;
};

// A rich-edit control ("WRichEdit", "RICHEDIT"), plain text only. Character
// positions are 0-based.
class WRichEdit : public WControl {
  TRV_DECLARE_CLASS(WRichEdit, WClass)

 public:
  // Most characters the control accepts.
  void RichEditSetTextLimit(uint32_t characters);
  uint32_t RichEditGetTextLength();
  void RichEditSetSelection(int32_t first, int32_t last);
  void RichEditGetSelection(int32_t& first, int32_t& last);
  // 0-based line of the character position.
  uint32_t RichEditGetLineFromChar(int32_t position);
  // Replaces the whole text with `length` characters of `text` (0: up to its NUL);
  // the number of characters taken (the text limit may cut it), 0 for null.
  uint32_t RichEditSetText(const char* text, uint32_t length);
  // The characters from `first` up to `last` (exclusive; -1: the end of the text);
  // empty for a range outside the text.
  CDatString RichEditGetTextRange(int32_t first, int32_t last);
  // The text, at most `maxLength` characters; empty for 0.
  CDatString RichEditGetText(uint32_t maxLength);
};

}  // namespace TRV
