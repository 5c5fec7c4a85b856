// Modal loops and the scripted user's side of them. Internal.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Session.h"
#include "win32/Resources.h"
#include "win32/TestDriver.h"

namespace win32::detail {

enum class ModalKind { Dialog, MessageBox, Menu, Colour, FileDialog, Folder, MessageWait };

// One modal loop that is running. Frames stack up as loops nest; the innermost one
// receives the scripted actions.
struct ModalFrame {
  ModalFrame(ModalKind kind, HWND hwnd, std::string what);
  ~ModalFrame();
  ModalFrame(const ModalFrame&) = delete;
  ModalFrame& operator=(const ModalFrame&) = delete;

  ModalKind kind;
  HWND hwnd;         // the dialog or box window, when there is one
  std::string what;  // how error texts name it: "dialog 'Input Box'"
  HWND panel = nullptr;  // the window a person answers it in, when hwnd is none
  bool ended = false;
  bool quit = false;  // WM_QUIT ended the loop (and was posted again)
  // Menus and common dialogs take their answers here; false when the action does
  // not fit. Dialogs and message boxes have none: actions act on their window.
  std::function<bool(const UserAction&)> answer;
};

// Makes a dialog from a template: the dialog window, its controls in template
// order, then WM_INITDIALOG. Shows a modeless dialog whose template has
// WS_VISIBLE. Null on failure.
HWND MakeDialog(HINSTANCE instance, const DialogTemplate& dialog, HWND parent, DLGPROC proc, LPARAM param,
                bool modal);
// Runs a made dialog modally: disables owner, shows the dialog, runs the loop
// until EndDialog, re-enables owner, makes `openedFrom` (the window active before
// the dialog was made) active again and destroys the dialog. Returns the EndDialog
// result (0 when the loop ended otherwise).
INT_PTR RunDialog(HWND dialog, HWND owner, ModalKind kind, const std::string& what, HWND openedFrom);
// The owner of a common dialog: its top-level window, disabled while the dialog is up
// when it was enabled before.
struct CommonDialogOwner {
  HWND owner = nullptr;
  bool disabled = false;
  HWND openedFrom = nullptr;  // the window active when the dialog opened
};
CommonDialogOwner DisableCommonDialogOwner(HWND owner);
// Gives the owner back its input and activation, then destroys the dialog (and with
// it any child dialogs).
void CloseCommonDialog(const CommonDialogOwner& owner, HWND dialog);
// When a box has closed (its windows hidden or gone, its owner enabled again):
// the window it was opened from takes the activation back when the box held it,
// or when no window holds it, wherever the pointer is.
void ReturnFromBox(bool boxWasActive, HWND openedFrom, HWND owner);
// Gives a dialog control the focus as the dialog manager does (edit text selected).
void DialogSetFocus(HWND control);
// Whether Enter in `control` presses a default push button: one of the dialogs
// holding it (its page, the box round that) has one. A control that acts on Enter
// itself takes the key only where it does not.
bool EnterPressesDefaultButton(HWND control);

// Dispatches waiting messages (through IsDialogMessageA for dialogs and boxes) and
// plays scripted actions until frame.ended, the frame's window is destroyed, or
// WM_QUIT arrives.
void RunModalLoop(ModalFrame& frame);
// Plays the next queued action on frame; throws ScriptError when none is queued
// (unless the auto answer applies) or when it does not fit.
void PlayNextUserAction(ModalFrame& frame);
// The window of the innermost modal box that is up (a dialog, message box, file
// dialog, folder browser, colour chooser or print dialog shown on the screen);
// null when none is. Popup menus and message waits are no boxes.
HWND ModalBoxWindow();
// Whether the top-level window `top` belongs to the box `box`: the box itself or
// a window it owns (a dropped list, a popup menu), directly or through others.
bool BelongsToBox(HWND top, HWND box);
// Throws ScriptError with text, keeping it as the last error.
[[noreturn]] void Fail(const std::string& text);
// Whether something other than a folder already has the name `path` (either
// separator; a relative path from the working folder, where the caller writes it):
// a file, or a link of any kind, which a save there would replace; names are the
// same file whatever their case, as the callers' own look-ups take them. When one
// has, returns `path` with its last name spelt as the disk holds that file: `path`
// itself when the name is there exactly, else the entry of its folder that equals
// it without regard to case (of several, the least in byte order, the one the
// library's look-ups open); empty when nothing but a folder has the name.
std::string TakenSpelling(const std::string& path);
// The question a box asks before the file `shownName` (as the disk spells it, at
// `path`) is replaced, over `owner` with the box's caption: true when the answer
// is Yes, which the save helper then takes as leave to replace the file as it is
// now (NoteReplaceConfirmed). It says when the file is one the program knows and
// another program changed since (KnownFileForSaveBox). It comes as any message box
// does, so a script answers it too.
bool ConfirmReplace(HWND owner, const std::string& caption, const std::string& shownName, const std::string& path);
// Records a shown box; returns its position in the history.
size_t RecordShown(ShownBox box);
ShownBox& ShownAt(size_t index);

}  // namespace win32::detail
