// The scripted user of our Win32 layer: tests play the person in front of the
// screen with it, and never wait for one.
//
// A user action (clicking a control, typing, choosing list or tree items, pressing
// a key, closing a window, answering a message box, choosing a colour, a menu item
// or files) is made with one of the win32::user functions and then either
//
//   - queued with ScriptedUser::Queue before the call that raises a modal box or
//     dialog: every modal loop of the layer (DialogBoxParamA, MessageBoxA,
//     TrackPopupMenu, ChooseColorA, GetOpenFileNameA, GetSaveFileNameA,
//     SHBrowseForFolderA, GetMessageA) dispatches the messages waiting and, when
//     none is left, plays the next queued action on its innermost modal window.
//     Actions are played strictly in the order queued; or
//   - performed at once on a given window with ScriptedUser::Perform, for
//     modeless windows.
//
// Failing fast. A modal loop that needs the user while no action is queued throws
// win32::ScriptError naming the window that waits ("message box 'Delete Level'
// (\"Are you sure ...\") is waiting for the user, but no user action is
// scripted"). So does an action that does not fit (an answer to a dialog that is
// not a message box, a control that does not exist, is disabled or hidden, an item
// that does not exist, a menu item that is greyed). The exception leaves the modal
// loops, each destroying its window and re-enabling its owner, and reaches the
// test unless the code under test catches it; its text is also kept in
// ScriptedUser::LastError() for that case.
//
// Controls are found by identifier among the target window's descendants (the
// direct children first); identifier 0 means the target window itself. Item
// indices are 0-based. Mouse actions move the cursor to the item (so code that
// asks GetCursorPos finds it there) and send the button messages to the control,
// which reacts as on the platform; key actions post WM_KEYDOWN / WM_KEYUP to the
// focus window, so that IsDialogMessageA of the loop sees them.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "win32/WinUser.h"

namespace win32 {

// A modal window needed the user and nothing was scripted, or a scripted action
// did not fit what was on the screen.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One step of the user. Made by the functions of namespace user.
struct UserAction {
  enum class Kind {
    Click, DoubleClick, RightClick, Check, Type, Select, SelectMany, ClickColumn,
    SelectTree, ExpandTree, DoubleClickTree, RightClickTree, Key, Hover, Close,
    Answer, Colour, Cancel, Menu, MenuCommand, MenuBar, OpenFile, OpenFiles, SaveFile,
    Folder, Do, DragTree, DragTreeOutside, Print, PrintSetup
  };
  Kind kind = Kind::Click;
  int id = 0;        // control identifier; 0: the target window itself
  int index = -1;    // item index (0-based), tab index, column of ClickColumn
  int column = 0;    // list-view column of a click
  std::vector<int> indices;
  std::string text;  // typed text, item path "A/B/C", file or folder path
  std::vector<std::string> names;
  COLORREF colour = 0;
  UINT key = 0;      // virtual key, message-box button or menu command
  bool shift = false;
  bool control = false;
  bool alt = false;  // Key: held with Alt (WM_SYSKEYDOWN, as the platform sends it)
  bool on = false;   // Check: the wanted state
  std::function<void(HWND)> call;

  // A short text for error messages, as "Click(1003)".
  std::string Describe() const;
};

namespace user {
// Left click on a control: a button is pressed, a check box toggled by the
// control's own rules, other controls get the focus.
UserAction Click(int id);
// Clicks a check box when its state differs from on.
UserAction Check(int id, bool on);
// Gives the edit (or drop-down combo) box the focus, selects all of its text and
// types text character by character (WM_CHAR each; the control's limit, number
// and read-only rules apply). Use Key for Enter, Escape and Tab.
UserAction Type(int id, std::string text);
// Chooses item index with a plain click: a list box item (a multiple-selection box
// toggles it), a combo box item through its drop-down list (CBN_DROPDOWN,
// CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP), a list-view item, a tab.
UserAction Select(int id, int index);
// Makes exactly these items of a multiple- or extended-selection list box, or of a
// list view, selected (clicks with Ctrl, or toggles).
UserAction SelectMany(int id, std::vector<int> indices);
// Double and right click on item index (a list box or list-view item; -1: empty
// space) in column (list view).
UserAction DoubleClick(int id, int index, int column = 0);
UserAction RightClick(int id, int index, int column = 0);
// Clicks the header of a list-view column.
UserAction ClickColumn(int id, int column);
// Tree-view items by the texts from the root down, separated by '/'.
UserAction SelectTree(int id, std::string path);
// Clicks the item's expand button (expanding or collapsing it).
UserAction ExpandTree(int id, std::string path);
UserAction DoubleClickTree(int id, std::string path);
UserAction RightClickTree(int id, std::string path);
// The print dialog's answer: print to the PDF file path.
UserAction Print(std::string path);
// The print setup dialog's answer: paper DMPAPER_A4 or DMPAPER_LETTER, and the
// orientation.
UserAction PrintSetup(int paper, bool landscape);
// Drags tree item from onto item to (paths as for SelectTree): the left button goes
// down on from's label, the mouse moves past the drag distance (TVN_BEGINDRAG),
// then onto to's label, where the button comes up. Mouse messages go to the
// window that has the capture, else to the tree.
UserAction DragTree(int id, std::string from, std::string to);
// Drags item from out of the tree to side ("above", "below", "left" or "right",
// 8 pixels outside the client area) and moves there moves times before the
// button comes up.
UserAction DragTreeOutside(int id, std::string from, std::string side, int moves);
// Presses and releases a key in the focus window.
UserAction Key(UINT virtualKey, bool shift = false, bool control = false, bool alt = false);
// Moves the mouse over the control (tool tips show their tip).
UserAction Hover(int id);
// The window's close button: WM_SYSCOMMAND SC_CLOSE. Fails for a window without a
// system menu (WS_SYSMENU) or of a class with CS_NOCLOSE.
UserAction Close();
// Clicks the button IDOK, IDCANCEL, IDYES, IDNO ... of a message box.
UserAction Answer(int button);
// The colour chooser's answer.
UserAction Colour(COLORREF colour);
// Cancels a colour, file or folder dialog or a popup menu.
UserAction Cancel();
// Chooses a popup-menu item by its texts from the top ("Edit/Copy"; '&' and any
// text after a tab are ignored; a text holding a '/' is matched whole, the longest
// fitting text first), or by command identifier.
UserAction Menu(std::string path);
UserAction MenuCommand(UINT command);
// Chooses an item of the target window's menu bar by its texts: WM_INITMENU,
// WM_INITMENUPOPUP for each popup on the way, then WM_COMMAND is sent.
UserAction MenuBar(std::string path);
// The open dialog's answer: one file (full path), or several files of one folder.
UserAction OpenFile(std::string path);
UserAction OpenFiles(std::string folder, std::vector<std::string> names);
UserAction SaveFile(std::string path);
// The folder browser's answer.
UserAction Folder(std::string path);
// Runs call with the innermost modal window (or the target) - to look at a dialog
// while it is up, or to act in a way the other actions do not cover.
UserAction Do(std::function<void(HWND)> call);
}  // namespace user

// One modal box, menu or common dialog that was shown, as the user saw it, or a
// sound the default sound back end was given (Sound: caption the path, text the
// format and data length, flags the PlaySoundA flags).
struct ShownBox {
  enum class Kind { MessageBox, Menu, Colour, OpenFile, SaveFile, Folder, Print, Sound };
  Kind kind = Kind::MessageBox;
  HWND owner = nullptr;
  std::string caption;        // message box caption, dialog or browser title
  std::string text;           // message box text; the menu as lines "text\tid" with
                              // two spaces of indent per level, "-" for separators,
                              // "[grey]" and "[x]" marks
  UINT flags = 0;             // message box type, TrackPopupMenu, CC_ or OFN_ flags
  COLORREF colour = 0;        // colour chooser: the colour given
  std::string folder;         // file dialogs: the initial folder; browser: the
                              // selection set with BFFM_SETSELECTIONA
  std::string fileName;       // file dialogs: the name proposed in lpstrFile
  std::string defaultExtension;
  std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
  DWORD filterIndex = 0;
  int answer = 0;             // message box: the button; menu: the command; others:
                              // 1 when chosen, 0 when cancelled
};

class ScriptedUser {
 public:
  // Appends actions to the queue that modal loops play.
  static void Queue(UserAction action);
  template <class... More>
  static void Queue(UserAction first, UserAction second, More... more) {
    Queue(std::move(first));
    Queue(std::move(second), std::move(more)...);
  }
  // Actions queued and not yet played.
  static size_t Pending();
  // Takes the actions queued and not yet played out of the queue, oldest first: a
  // caller that must have others played before them queues those, then these again.
  static std::vector<UserAction> TakePending();
  // Who judges whether a scripted key acted.
  enum class KeyJudge {
    Layer,  // the layer, by what the key's messages told (see Perform)
    Caller  // the caller, by what its window reports of it (a window whose keys act
            // through its input devices, after the passes that read them)
  };
  // Plays the action on target now, then processes the messages it caused
  // (RunUntilIdle). Throws ScriptError when it does not fit, and, as a person
  // sees a key do nothing, for a key (judged by the layer) after which no
  // command ran, no control told of a change, no window was made, shown, hidden
  // or destroyed, no menu opened, and focus, activation and the focused control's
  // text, selection and scroll position are as they were: "the window 'W' took
  // no action for the key F5 ...". A key a modal loop plays is judged the same
  // way, once the messages it caused are processed (before the next action). A
  // Select that changes nothing so (the item was the selected one, its control
  // had the focus) fails the same way: "... took no action for the selection of
  // item 1 ...".
  static void Perform(HWND target, const UserAction& action, KeyJudge judge = KeyJudge::Layer);
  // Takes up to count messages from the queue and dispatches them, offering each to
  // IsDialogMessageA of its dialog first; returns how many were processed.
  static int RunPasses(int count);
  // Processes messages until none is left; throws ScriptError after limit of them
  // (a window that keeps posting).
  static int RunUntilIdle(int limit = 100000);

  // Answers message boxes that find no scripted action with button (or, when the
  // box has no such button, its default button) instead of failing; 0 switches
  // this off (the default).
  static void SetMessageBoxAutoAnswer(int button);
  // The boxes shown since the last Reset, oldest first.
  static const std::vector<ShownBox>& History();
  // The text of the last ScriptError thrown; empty when none was.
  static const std::string& LastError();
  // How many ScriptErrors were thrown since the process began (Reset keeps the
  // count): a run compares it around a step to find a box left unanswered whose
  // failure something on the way caught (an alert raised while logging).
  static uint64_t Failures();
  // For the end of a script: when a modal window (a dialog, a message box, a
  // menu, a colour, file or folder chooser) still waits for the user, fails as a
  // modal loop that finds no action does, naming that window. Nothing otherwise.
  static void FailIfWaiting();

  // Makes LoadLibraryA of name (as LoadLibraryA compares names) fail, or succeed
  // again.
  static void FailLibraryLoad(const char* name, bool fail = true);
  // Switches the application to the background or back: WM_ACTIVATEAPP to every
  // top-level window and WM_ACTIVATE to the active one.
  static void SetAppActive(bool active);
  // Drags a border of hwnd as the user would: WM_ENTERSIZEMOVE, WM_SIZING with the
  // proposed window rectangle (which the window may change), the move to the
  // rectangle it left, WM_EXITSIZEMOVE.
  static void DragResize(HWND hwnd, const RECT& proposed, int edge = WMSZ_BOTTOMRIGHT);

  // Back to a fresh session: destroys every window, empties the message queue and
  // the action queue, clears the history, the last error, focus, capture, cursor,
  // key states, system parameters, library-load failures and the auto answer.
  // Window classes, resources, GDI objects, menus and image lists stay. Must not be
  // called from inside a modal loop.
  static void Reset();
};

// How often a tree view had to search a list of siblings from end to end to
// find an item (a count tests use to show that filling a tree stays linear).
uint64_t TreeViewSiblingSearches();

}  // namespace win32
