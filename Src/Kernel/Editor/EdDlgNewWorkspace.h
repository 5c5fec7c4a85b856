// The New Workspace dialog ("WEdDlgNewWorkspace", template 122): what a new
// workspace file needs. The title is typed; the folders and the source-control
// settings are read-only displays changed through their "Change" buttons, and the
// password is shown masked.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Controls.h"
#include "Core/DatString.h"

namespace TRV {

class WEdDlgNewWorkspace : public WDialog {
  TRV_DECLARE_CLASS(WEdDlgNewWorkspace, WDialogClass)

 public:
  // The four source-control values, in dialog order.
  enum EVss : uint32_t { kVssIniPath, kVssProjectRoot, kVssUserName, kVssPassword, kVssCount };

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  // Enables or disables item `id` of the dialog.
  void DialogEnableItem(uint32_t id, bool enable);
  // Enables the four source-control "Change" buttons, or disables them.
  void DialogEnableVssButtons(bool enable);

  WEditBox* mFileNameEdit = nullptr;
  WEditBox* mTitleEdit = nullptr;
  WEditBox* mRootFolderEdit = nullptr;
  WEditBox* mTexturesRootEdit = nullptr;
  WCheckBox* mTexturesUseWorkspaceBox = nullptr;
  WCheckBox* mVssEnableBox = nullptr;
  WEditBox* mVssEdits[kVssCount] = {};

  CDatString mFileName;      // set by the caller before the dialog runs
  CDatString mRootFolder;
  CDatString mTexturesRoot;  // "" for the workspace root
  CDatString mTitle;
  CDatString mVss[kVssCount];
  bool mCancelled = false;
  bool mVssEnabled = false;

 private:
  // Ends the modal dialog; its controls go with it.
  void DialogClose(bool cancelled);
};

}  // namespace TRV
