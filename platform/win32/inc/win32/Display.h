// Showing the layer's windows to a person: the start-up choice between running
// headless (windows live in memory only, as in tests) and on an X server, and the
// images of top-level windows as a screen shows them.
//
// On a display every top-level window is one X window holding the window's image:
// frame, caption, menu bar, client area and its child windows, composed from the
// surfaces the GDI draws into. X input becomes the messages the layer's windows
// know (mouse, wheel and keys hit-tested to the child window, the close box and the
// window manager's close as WM_SYSCOMMAND SC_CLOSE, moves and resizes as WM_MOVE
// and WM_SIZE). Modal loops wait on the X connection when no scripted action is
// queued, so a person answers them; scripted actions still come first.
#pragma once

#include <functional>
#include <string>

#include "win32/GdiBackEnd.h"

namespace win32 {

// The start-up choice, made once by a program's main: opens the X display named by
// DISPLAY unless argv holds "--headless" or DISPLAY is unset or empty. Removes
// "--headless" from argv. Returns true when windows show on a display; false
// (headless) when not wanted or the display cannot be opened (a line on standard
// error says so).
bool ChooseDisplay(int& argc, char** argv);
// Opens the X display name (null: DISPLAY) and installs it as the layer's display
// and GDI back end. False when it cannot be opened or one is open already.
bool OpenDisplay(const char* name);
// Destroys the X windows and closes the connection; the layer is headless again.
void CloseDisplay();
bool DisplayIsOpen();
// Puts every top-level window whose image changed (or was uncovered) on the
// screen and waits until the X server has it.
void FlushDisplay();
// Reads the X input that has arrived, turns it into messages and processes them
// (ScriptedUser::RunUntilIdle), event by event; waits up to waitMs milliseconds
// for the first event. Returns the number of X events handled.
int PumpDisplay(int waitMs = 0);
// A modal loop that waits this many seconds for input on the display without any
// arriving throws ScriptError naming what waits; 0 (the default) waits for ever.
// Tests set it so that nothing can hang.
void SetDisplayIdleLimit(double seconds);
// The X window (an XID) showing the top-level window of hwnd, 0 when none.
unsigned long DisplayWindowOf(HWND hwnd);

// The keyboard and mouse as the display reads them, before they become messages:
// what a raw input layer (a game's keyboard and mouse devices) wants to see.
struct DisplayInput {
  enum class Kind { Key, Button, Motion };
  Kind kind = Kind::Key;
  HWND window = nullptr;  // the top-level window the event belongs to
  UINT key = 0;           // Key: the virtual key (0 for keys the layer does not know)
  // Key: the keyboard's scan code, with 0x80 added for the keys of the extended
  // set (right Ctrl and Alt, keypad Enter and slash, Print, the cursor block);
  // the same whatever Num Lock says, left and right apart; 0 for unknown keys.
  UINT scanCode = 0;
  int button = 0;         // Button: 0 left, 1 right, 2 middle, 3 wheel forward, 4 back
  bool down = false;      // Key, Button
  int x = 0, y = 0;       // Motion and Button: the pointer on the X screen
};
// Called on the loop's thread for each key, button and pointer motion event of a
// window of the layer, before the event becomes messages; a button press comes
// after the window it activates is active, so that the activating click counts as
// that window's press. An empty hook removes it.
void SetDisplayInputHook(std::function<void(const DisplayInput&)> hook);

// The image of the window as a screen shows it, the size of its window rectangle:
// its non-client area, its client surface and the visible child windows inside
// it, clipped to their parents. Areas not yet painted show the class background.
// An empty surface for an invalid window.
Surface ComposeWindow(HWND hwnd);
// The same into `out`, whose pixels' storage is used again where it is large enough.
void ComposeWindow(HWND hwnd, Surface& out);
// Writes ComposeWindow(hwnd) to path as an 8-bit RGB PNG file through FileSave
// (the target is replaced only when all was written). False for an invalid window
// or when the save fails.
bool WriteWindowPng(HWND hwnd, const std::string& path);

}  // namespace win32
