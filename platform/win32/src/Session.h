// The state of the window layer's one session: windows, classes, the message
// queue, focus, the cursor and the keyboard. Internal to the layer.
#pragma once

#include <atomic>
#include <cstdarg>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <unordered_map>
#include <vector>

#include "win32/ErrHandlingApi.h"
#include "win32/GdiBackEnd.h"
#include "win32/WinGdi.h"
#include "win32/WinUser.h"

namespace win32::detail {

// The screen without a display (headless); on a display the screen is the
// display's (ScreenWidth, ScreenHeight below). Non-client metrics of the fixed model.
constexpr int kHeadlessScreenWidth = 1280;
constexpr int kHeadlessScreenHeight = 1024;
constexpr int kCaption = 20;
constexpr int kSmallCaption = 16;
constexpr int kThickFrame = 4;
constexpr int kDialogFrame = 3;
constexpr int kBorder = 1;
constexpr int kClientEdge = 2;
constexpr int kScrollBar = 16;
constexpr int kCharWidth = 8;
// The text face's rows above the baseline (the baseline row included) and below it;
// every glyph's ink lies within them.
constexpr int kCharAscent = 13;
constexpr int kCharDescent = 3;
constexpr int kCharHeight = kCharAscent + kCharDescent;
// A menu bar holds one line of the text face, ascent and descent, with a margin of
// rows above and below it, so that no title loses its descenders.
constexpr int kMenuBarMargin = 2;
constexpr int kMenuBar = kCharHeight + 2 * kMenuBarMargin;

// A value for a new handle of any kind. Values are never reused, so a stale
// handle is recognised as such.
uintptr_t NewHandleValue();

// A line on standard error for a programmer's mistake the layer refuses.
void Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool EqualNoCase(const std::string& a, const char* b);
std::string Lower(const std::string& s);

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSm = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;  // "#id" for a numbered menu
  std::vector<BYTE> classExtra;
  int windows = 0;  // live windows of the class
};

// Per-kind data of the layer's own controls.
class ControlState {
 public:
  virtual ~ControlState() = default;
};

// One of a window's own scroll bars, as SCROLLINFO holds it.
struct ScrollBarState {
  int min = 0, max = 0;
  UINT page = 0;  // 0: the thumb has a fixed size
  int pos = 0;
  int trackPos = 0;  // where a dragged thumb stands
};

struct DialogState {
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  HWND savedFocus = nullptr;
  int defId = 0;  // set by DM_SETDEFID; 0: the BS_DEFPUSHBUTTON child, if any
};

struct Window {
  HWND hwnd = nullptr;
  WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  Window* parent = nullptr;   // child windows
  HWND owner = nullptr;       // top-level windows
  std::vector<Window*> children;  // z-order, top first (creation order)
  RECT rect{};                // window rectangle, screen coordinates
  UINT_PTR id = 0;
  HMENU menu = nullptr;       // menu bar of a top-level window
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;
  HICON iconSmall = nullptr;
  HICON iconBig = nullptr;
  HFONT font = nullptr;
  enum class Show { Normal, Minimized, Maximized } show = Show::Normal;
  RECT restoreRect{};
  bool destroying = false;
  bool dead = false;
  // The invalid area in client coordinates; empty when valid.
  RECT update{};
  bool erase = false;
  // WM_PAINT was handed out for the current invalid area; cleared by invalidation.
  bool paintGiven = false;
  std::unique_ptr<Surface> surface;
  std::unique_ptr<DialogState> dialog;
  std::unique_ptr<ControlState> control;
  std::vector<HWND> toolTips;  // tool-tip windows watching this window's mouse
  ScrollBarState scrollBars[2];  // SB_HORZ, SB_VERT
  // A vertical bar that a control lays out inside its own client area (client
  // coordinates; empty: none), for a list drawn beside other parts of the control.
  // It keeps its state in scrollBars[SB_VERT] and is drawn and worked by the mouse
  // as the window's own bars are.
  RECT innerVBar{};
  // A child window with a caption (a document window inside its frame): whether the
  // last WM_NCACTIVATE it had by default handling said it is the active one.
  bool captionActive = false;

  bool IsChild() const { return (style & WS_CHILD) != 0; }
  bool HasMenuBar() const { return !IsChild() && menu != nullptr; }
};

// A display that modal loops wait on when no scripted action is queued (the X
// back end); none while the layer runs headless.
class DisplayWait {
 public:
  virtual ~DisplayWait() = default;
  // Shows what changed, waits for input or a wake-up and turns what arrived into
  // posted messages. Throws ScriptError (through Fail) when nothing arrived within
  // the idle limit; what names the loop that waits.
  virtual void WaitForInput(const std::string& what) = 0;
  // Ends a wait early; callable from any thread.
  virtual void Wake() = 0;
  // Offers text to other programs as the display's clipboard.
  virtual void ClipboardPut(const std::string& text) = 0;
  // The text another program offers as the clipboard; false when none does (or it
  // did not answer in time).
  virtual bool ClipboardGet(std::string* text) = 0;
};

// The clipboard's text: the display's clipboard when a display is open, else one
// kept in the process.
void ClipboardPut(const std::string& text);
std::string ClipboardGet();

struct Session {
  std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
  std::vector<Window*> topLevels;  // creation order
  std::vector<std::unique_ptr<Window>> graveyard;
  std::vector<std::unique_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
  HWND desktop = nullptr;

  std::deque<MSG> queue;
  // Messages posted from other threads wait here until the application thread
  // next looks at its queue.
  std::mutex inboxLock;
  std::vector<MSG> inbox;
  std::thread::id thread = std::this_thread::get_id();
  std::atomic<DisplayWait*> display{nullptr};
  bool quitPending = false;
  int quitCode = 0;
  DWORD messageCount = 0;
  int sendDepth = 0;
  // The messages sent so far that tell of something a person sees happen or that
  // the program was told happened (see CountSeenChange): a scripted key that leaves
  // it as it was took no action.
  uint64_t seenChanges = 0;
  int modalDepth = 0;

  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  // The window a modal box was opened from, still disabled when the box ended (its
  // caller re-enables it afterwards): it becomes active again when it is enabled,
  // unless another window was activated meanwhile than `returnInstead`, which
  // held the activation in between.
  HWND returnTo = nullptr;
  HWND returnInstead = nullptr;
  bool appActive = true;
  POINT cursor{};
  HCURSOR cursorShape = nullptr;
  int cursorCount = 0;
  RECT cursorClip{0, 0, kHeadlessScreenWidth, kHeadlessScreenHeight};
  BYTE keys[256] = {};
  // Alt or F10 pressed alone into a window's default handling: its release lights
  // the menu bar, unless another key or a button went down meanwhile (Alt with a
  // letter opens that letter's menu instead). 0 when none is waiting.
  UINT keyMenuArmed = 0;
  // The screen in pixels: the open display's, else the headless figures.
  int screenWidth = kHeadlessScreenWidth;
  int screenHeight = kHeadlessScreenHeight;

  BOOL dragFullWindows = TRUE;
};

Session& S();
// The screen's size in pixels.
inline int ScreenWidth() { return S().screenWidth; }
inline int ScreenHeight() { return S().screenHeight; }
// Makes the screen width x height (each kept within 1..32767, what a screen's
// coordinates hold): the desktop window takes the size, and the cursor's clip
// becomes the whole screen.
void SetScreenSize(int width, int height);
// The live window of a handle; null for null, unknown or destroyed handles.
Window* Win(HWND hwnd);
// As Win, setting ERROR_INVALID_WINDOW_HANDLE when there is none.
Window* WinOrError(HWND hwnd);
// Frees destroyed windows when no window procedure and no modal loop is running.
void CollectDeadWindows();

// Non-client insets of a window of that style with a menu bar menuHeight pixels
// high (0: none): left, top, right, bottom.
RECT NonClientInsets(DWORD style, DWORD exStyle, int menuHeight, bool scrollBars);
// The height of w's menu bar as laid out at w's width: kMenuBar for each row its
// items fill (a bar too wide for its window wraps to more rows); 0 without a bar.
int MenuBarHeight(const Window* w);
// The client rectangle of the window in screen coordinates.
RECT ClientRectOnScreen(const Window* w);
// The origin of the area child coordinates are relative to: the parent's client
// area, or the screen.
POINT ParentOrigin(const Window* w);
bool RectEmpty(const RECT& r);
RECT Intersect(const RECT& a, const RECT& b);
RECT Union(const RECT& a, const RECT& b);
bool Contains(const RECT& r, POINT p);
int Width(const RECT& r);
int Height(const RECT& r);

// Sends a message to a live window (0 for a dead one).
LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
// The deepest visible, live descendant of w whose rectangle holds the screen point
// p (w itself when none does). A disabled child takes the point for its parent; a
// child that answers WM_NCHITTEST with HTTRANSPARENT (a group box) lets it pass to
// the siblings beneath it.
Window* DeepestChildAt(Window* w, POINT p);
// A press of mouse button message (WM_LBUTTONDOWN and kin) on hwnd at hit (HTCLIENT,
// HTCAPTION): WM_MOUSEACTIVATE asks hwnd, which asks its parents, then its top-level
// window is activated unless the answer says not to. False when the answer eats
// the press (or the window went away): it is then not delivered.
bool MousePressActivates(HWND hwnd, UINT hit, UINT message);
// The top-level window of w (w itself when it is top-level).
Window* TopLevelOf(Window* w);
bool IsVisibleTree(const Window* w);
bool IsEnabledTree(const Window* w);
// Whether a control draws itself enabled: only its own WS_DISABLED greys it, so
// the controls of a window disabled under a modal box keep their look.
inline bool LooksEnabled(const Window* w) { return w && !(w->style & WS_DISABLED); }
bool IsDescendant(const Window* ancestor, const Window* w);
// Every window of the subtree, w first, depth first.
void CollectSubtree(Window* w, std::vector<HWND>& out);
// Updates the key table for a key or mouse message taken from the queue.
void TrackInputState(const MSG& msg);
// Whether t is a top-level window a person switches to: shown whole with a caption
// of its own, taking input and the activation (no menu, tool tip or dropped list).
bool IsWindowToSwitchTo(const Window* t);
// The command that a key message asks of its top-level window to go to the
// program's next window: SC_NEXTWINDOW for Ctrl+Tab, Ctrl+F6 and Alt+F6,
// SC_PREVWINDOW for the same with Shift; 0 for any other key.
UINT WindowSwitchCommand(UINT message, WPARAM vk);
// Sends the notification of a child control to its parent: WM_COMMAND with the
// control's identifier and code.
void NotifyParent(HWND control, UINT code);
// Sends WM_NOTIFY to the control's parent; fills hwndFrom, idFrom and code.
LRESULT NotifyParentNm(HWND control, UINT code, NMHDR* header);
// WM_NOTIFY with no more than the header.
LRESULT NotifyPlain(HWND control, UINT code);

// The system classes of the layer (dialog, controls) exist from the first use.
void RegisterSystemClasses();
WindowClass* FindClass(LPCSTR name);
WindowClass* AddSystemClass(const char* name, WNDPROC proc, UINT style, int wndExtra,
                            HBRUSH background, HCURSOR cursor);

// After the non-client area of w changed (menu bar, frame): moves the children with
// the client area, invalidates it and sends WM_WINDOWPOSCHANGED, whose default
// handling sends WM_MOVE and WM_SIZE.
void FrameChanged(Window* w, const RECT& oldClient);
// Invalidates the whole client area of w and its visible descendants.
void InvalidateTree(Window* w, bool erase);
// Drops the window's surface (destroyed or resized).
void DropSurface(Window* w);
// Posted messages of windows that are being destroyed are dropped.
void PurgeQueue(HWND hwnd);
// The next window with WM_PAINT due that passes the filter, or null.
Window* FindWindowToPaint(HWND filter);

// The desktop window: the screen, parent of the top-level windows for GetAncestor.
void CreateDesktopWindow();
// Library loading seams of the scripted user.
void SetLibraryLoadFailure(const char* name, bool fail);
void ResetLibraryLoadFailures();
void ResetCommonDialogError();

// When a modal box ends: makes the window that was active when the box opened
// (`from`) active again, so that the person goes on where they opened it. A
// window that is gone or hidden gives way to `fallback` (the box's owner); one
// that is still disabled (a caller re-enables it after the box) is active while
// `fallback` holds the activation until it is enabled again.
void ReturnActivation(HWND from, HWND fallback);

// Resets everything but classes; used by ScriptedUser::Reset.
void ResetWindows();

}  // namespace win32::detail
