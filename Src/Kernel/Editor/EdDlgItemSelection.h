// The Select Entry box ("WEdDlgItemSelection", template 133): the modal chooser of
// one entry of the workspace (an object, a file, a folder or a category node),
// behind ED_WorkspaceBox (Orb/OrbEditorServices.h). It shows a prompt, a workspace
// tree (without popups, live updates or source-control states) and the text of
// the current choice; "Select None" is offered when no entry is a valid answer.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Controls.h"
#include "Core/DatString.h"
#include "Orb/OrbEditorServices.h"

namespace TRV {

class ROrbTreeItem;
class WEdWorkspaceTreeView;

class WEdDlgItemSelection : public WDialog {
  TRV_DECLARE_CLASS(WEdDlgItemSelection, WDialogClass)

 public:
  WEdDlgItemSelection() = default;
  WEdDlgItemSelection(const WEdDlgItemSelection&) = delete;
  WEdDlgItemSelection& operator=(const WEdDlgItemSelection&) = delete;

  // The box, modal over the main window: the tree below `root` (null: the open
  // workspace) filled with the fill flags of Editor/EdWorkspaceTreeView.h (with
  // ED_FILL_FILTER_OBJECTS only the objects `filter` accepts are listed), starting
  // at `current` when `filter` (null: accepts all) accepts it and the tree holds
  // it; `prompt` is shown as it is. Only entries `filter` accepts can be chosen.
  // True on OK with the entry in `result` (null only with ED_BOX_NO_ENTRY_ALLOWED);
  // false with `result` null when cancelled. The editor's workspaceBox service.
  static bool DialogRun(RObject*& result, const char* caption, ROrbTreeItem* root, RObject* current,
                        ED_EntryFilter filter, uint32_t flags, const char* prompt);

  // The text shown for `entry`: " " for none, "Label (Type)" or "Unknown" for a
  // category's class, "Type'Name'" for an object, the workspace path for a folder
  // or file, " " for anything else.
  static CDatString StaticGetEntryText(RObject* entry);

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

 private:
  // Takes the tree's selection as the current entry ("EntryTree_SelChanged").
  void DialogTakeSelection();
  // Shows the current entry's text and enables OK when it may be confirmed.
  void DialogShowCurrent();
  // Ends the modal dialog; its controls go with it.
  void DialogClose(bool cancelled);

  WEdWorkspaceTreeView* mTree = nullptr;
  WEditBox* mEntryName = nullptr;
  WLabel* mPrompt = nullptr;
  CDatString mCaption;
  CDatString mPromptText;
  RObject* mCurrent = nullptr;        // the initial choice on entry, the result on exit
  ROrbTreeItem* mStart = nullptr;     // null: the open workspace
  ED_EntryFilter mFilter = nullptr;   // null: accepts all
  uint32_t mFlags = 0;
  bool mCancelled = false;
};

}  // namespace TRV
