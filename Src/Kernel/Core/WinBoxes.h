// Small ready-made dialogs that any code can put up with one call: a box that asks
// for a line of text, boxes that let the user pick one or several entries of a
// list, a modeless progress box that follows the library's progress reports
// (Core/Progress.h), and a test box. Their templates are the library's own
// (Core/WinResources.h); the modal ones are owned by the main window and disable the
// registered modeless dialogs while they are up.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Dialog.h"
#include "Core/Progress.h"
#include "Core/Str.h"

namespace TRV {

class WComboBox;
class WEditBox;
class WLabel;
class WListBox;
class WProgressBar;

// Longest text the input box returns.
constexpr uint32_t WIN_INPUT_BOX_MAX_TEXT = 255;

// Asks for a line of text: `text` is the initial contents, the prompt is `format`
// with its arguments. Returns the edited text (at most 255 characters; the box takes
// no more) in a static buffer valid until the next call, or null when the user
// cancelled or closed the box. An initial text longer than the box holds is never
// shown cut (OK would hand back the cut text as the answer): the box is not opened,
// an error naming `caption`, the text's length and what the box holds is logged
// (an alert while alerts are on), and the result is null, so the caller changes
// nothing.
char* WIN_InputBox(const char* caption, const char* text, const char* format, ...) TRV_PRINTF(3, 4);
// Single selection among the entries of `items`, separated by semicolons (an empty
// entry ends the list). `index` is the 1-based entry selected at the start (0: none)
// and receives the chosen one (0 when nothing is selected). False when cancelled,
// leaving `index` alone.
bool WIN_SelectBox(uint32_t& index, const char* caption, const char* items, const char* format, ...)
    TRV_PRINTF(4, 5);
// Multiple selection, nothing selected at the start. On confirmation `indices`
// receives the 1-BASED numbers of the selected entries in list order. False when
// cancelled, leaving `indices` alone.
bool WIN_SelectBoxMulti(TDatArray<uint32_t>& indices, const char* caption, const char* items, const char* format,
                        ...) TRV_PRINTF(4, 5);
// With `query`: whether the progress box exists and has a window. Otherwise `show`
// makes the box (once) as a modeless dialog over the main window, and `show` false
// destroys it; true, or false when the box cannot be made.
bool WIN_ProgressBox(bool show, bool query);
// Shows the test box modally.
void WIN_TestBox();

// The input box ("WWinInputBoxDialog", template 117).
class WWinInputBoxDialog : public WDialog {
  TRV_DECLARE_CLASS(WWinInputBoxDialog, WDialogClass)

 public:
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  CDatString mCaption;
  CDatString mText;    // in: the initial text; out: the edited one
  CDatString mPrompt;
  WLabel* mLabel = nullptr;
  WEditBox* mEditBox = nullptr;
  bool mCancelled = true;  // until OK is pressed
};

// The selection boxes: two class records named "WWinSelectBoxDialog", one for the
// single-selection template 167 and one for the multiple-selection template 168.
// The object answers to the record of its kind.
class WWinSelectBoxDialog : public WDialog {
  TRV_DECLARE_CLASS(WWinSelectBoxDialog, WDialogClass)

 public:
  explicit WWinSelectBoxDialog(bool multiple = false);

  // The multiple-selection record.
  static WDialogClass* sMultiClass;
  static WDialogClass* StaticGetMultiClass();

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  CDatString mCaption;
  CDatString mItems;
  CDatString mPrompt;
  WLabel* mLabel = nullptr;
  WListBox* mListBox = nullptr;
  uint32_t mIndex = 0;          // single: 1-based, 0 for none
  TDatArray<uint32_t> mChosen;  // multiple: 1-based, in list order
  bool mCancelled = true;       // until OK is pressed
  bool mMultiple = false;

 private:
  void SelectBoxTakeResult();
};

// The progress box ("WWinProgressBoxDialog", template 118): shows the library's
// progress while it exists. Enter, Escape and closing do nothing.
class WWinProgressBoxDialog : public WDialog {
  TRV_DECLARE_CLASS(WWinProgressBoxDialog, WDialogClass)

 public:
  WWinProgressBoxDialog();
  // Stops following the progress, then as WDialog's.
  ~WWinProgressBoxDialog() override;

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  // The bar shows `percent`; a non-null `text` becomes the label, a non-null
  // `title` the caption.
  void ProgressBoxUpdate(uint32_t percent, const char* text, const char* title);

  class CSpy : public ILibProgressSpy {
   public:
    explicit CSpy(WWinProgressBoxDialog* box) : mBox(box) {}
    void ProgressSpyUpdate(uint32_t percent, const char* text, const char* title) override {
      mBox->ProgressBoxUpdate(percent, text, title);
    }

   private:
    WWinProgressBoxDialog* mBox;
  };

  WLabel* mLabel = nullptr;
  WProgressBar* mProgress = nullptr;
  CSpy mSpy;
  uint32_t mSpyHandle = 0;  // 0 while not registered
};

// The test box ("WWinTestBoxDialog", template 177): a list whose selected entry gets
// a combo box laid over it.
class WWinTestBoxDialog : public WDialog {
  TRV_DECLARE_CLASS(WWinTestBoxDialog, WDialogClass)

 public:
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  WListBox* mListBox = nullptr;
  WComboBox* mComboBox = nullptr;

 private:
  void TestBoxShowCombo(bool show);
};

// Places `dialog` in the middle of the screen.
void WIN_CenterWindow(HWND dialog);

}  // namespace TRV
