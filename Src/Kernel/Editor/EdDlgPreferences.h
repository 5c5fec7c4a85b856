// The Preferences dialog ("WEdDlgPreferences", template 166): the editor's registry
// preferences. Check boxes and the colour swatch edit their fields at once; the
// other values are read-only displays changed through their "Change" buttons.
// Nothing is written until the dialog is confirmed.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Controls.h"
#include "Core/DatString.h"

namespace TRV {

class WEdMainWindow;

class WEdDlgPreferences : public WDialog {
  TRV_DECLARE_CLASS(WEdDlgPreferences, WDialogClass)

 public:
  // The crash-mail texts, in the order they are handed over.
  enum EMail : uint32_t { kReceiverName, kReceiverEmail, kSenderName, kSenderEmail, kSmtpServer, kMailCount };
  // Their preference names.
  static const char* const kMailPrefs[kMailCount];

  // The Preferences command: fills a dialog from the preferences (the sender's
  // values from the mail account when their preferences are missing), runs it
  // modally over `main` and, unless cancelled, writes every value back, sets the
  // main window's background ticking and hands the crash-mail texts over.
  static void DialogRun(WEdMainWindow* main);

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  WCheckBox* mUseLastWorkspaceBox = nullptr;
  WCheckBox* mTickBackgroundBox = nullptr;
  WEditBox* mMailEdits[kMailCount] = {};
  bool mCancelled = false;
  bool mUseLastWorkspace = false;
  bool mTickBackground = false;
  uint32_t mColor = 0;  // 0x00RRGGBB
  CDatString mMail[kMailCount];

 private:
  // Ends the modal dialog; its controls go with it.
  void DialogClose(bool cancelled);
  // Fills the swatch with the colour, inside a border of the current pen.
  void DialogPaintSwatch();
  // The swatch's rectangle in the dialog's client area; false without the item.
  bool DialogGetSwatchRect(RECT& rect);
};

}  // namespace TRV
