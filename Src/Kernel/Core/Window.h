// Windows of the toolkit: WWindow, a reflective object bound to one Win32 window,
// and WClass, the class record of window classes, which carries the Win32 class
// settings and the table of named command handlers.
//
// Windows form a tree (a window owns its child windows and controls) and talk to
// each other with text commands: the toolkit turns window messages into commands
// such as "OnWindowSize", and WindowCommandf runs the handlers registered under the
// command's name on the window's class and then on each super class, most derived
// first, until a handler returns false.
//
// Commands the toolkit sends, and the handlers registered on WWindow's class:
//   "OnWindowMove"              after WM_MOVE (after the children's "OnParentMove")
//   "OnParentMove"              to each child when its parent received WM_MOVE
//   "OnWindowSize"              WM_SIZE other than minimise; handler: records the
//                               new size and sends "OnWindowAutoResize dx dy" to
//                               each child with the change
//   "OnWindowAutoResize dx dy"  handler: grows or shrinks a window that follows its
//                               parent's width and/or height, then "OnWindowSize"
//   "OnWindowClose"             WM_CLOSE; handler: deletes the window object. A class
//                               whose objects must survive a close registers its own
//                               handler that returns false.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Class.h"
#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/DatTree.h"
#include "Core/Object.h"
#include "Core/Str.h"
#include "Core/Vec.h"
#include "win32/WinTypes.h"


namespace TRV {

// A command handler: argv[0] is the command name, argv[1 .. argc-1] its arguments.
// Returning false stops the chain of handlers of super classes.
typedef bool (*WindowCommandHandler)(RObject* window, uint32_t argc, char** argv);

// Class record of window classes (registered name "WClass").
class WClass : public RClass {
  TRV_DECLARE_CLASS(WClass, RClass)

 public:
  // The system's application icon.
  static constexpr uint32_t kDefaultIconID = 32512;
  // Stock-object index of the black brush.
  static constexpr uint32_t kDefaultBackgroundBrush = 4;
  // Prefix of the Win32 class names the toolkit registers.
  static constexpr const char* kClassNamePrefix = "TRV_WIN_";

  WClass();
  ~WClass() override;

  void WindowClassSetStyle(uint32_t style) { mStyle = style; }
  uint32_t WindowClassGetStyle() const { return mStyle; }
  // Icon resource id; 0 = no icon.
  void WindowClassSetIconID(uint32_t id) { mIconID = id; }
  uint32_t WindowClassGetIconID() const { return mIconID; }
  // Menu resource id; 0 = no menu.
  void WindowClassSetMenuID(uint32_t id) { mMenuID = id; }
  uint32_t WindowClassGetMenuID() const { return mMenuID; }
  // Module holding the menu and the icon; null = the application's module.
  void WindowClassSetMenuInstance(HINSTANCE instance) { mMenuInstance = instance; }
  HINSTANCE WindowClassGetMenuInstance() const { return mMenuInstance; }
  // Stock-object index of the background brush; 0 = none.
  void WindowClassSetBackgroundBrush(uint32_t brush) { mBackgroundBrush = brush; }
  uint32_t WindowClassGetBackgroundBrush() const { return mBackgroundBrush; }

  // The Win32 class name: "TRV_WIN_" and the class name unless one was set with
  // WindowClassRegisterExisting.
  const char* WindowClassGetClassName();
  // Binds the record to an existing Win32 class (the system's controls); true.
  bool WindowClassRegisterExisting(const char* name);
  // Registers the Win32 class once, with the toolkit's window procedure; true when
  // it exists, false when the registration fails.
  bool WindowClassRegister();
  bool WindowClassIsRegistered() const { return mRegistered; }

  // Appends a handler for command `name` (not copied: a literal or a text that
  // outlives the record). No duplicate check: the first one registered is found.
  bool WindowClassRegisterCommandHandler(const char* name, WindowCommandHandler handler);
  // This class's first handler of that name (any case); null for a null name or
  // none. Super classes are not searched.
  WindowCommandHandler WindowClassGetCommandHandler(const char* name);

 private:
  struct SHandler {
    const char* name;              // the caller's text
    uint32_t nameHash;             // STR_Hashi(name)
    WindowCommandHandler handler;
  };

  CDatString mWindowClassName;                        // built on first request
  uint32_t mStyle = 0;                                // Win32 class style bits
  uint32_t mIconID = kDefaultIconID;
  uint32_t mMenuID = 0;
  HINSTANCE mMenuInstance = nullptr;
  uint32_t mBackgroundBrush = kDefaultBackgroundBrush;
  bool mRegistered = false;                           // the Win32 class exists
  TDatArray<SHandler> mHandlers;                      // in registration order
};

// A reflective window (registered name "WWindow"; not made by name).
class WWindow : public RObject, public TDatTreeItem<WWindow> {
  TRV_DECLARE_CLASS(WWindow, WClass)

 public:
  // Passed for a position or size, lets the system choose.
  static constexpr uint32_t kDefault = 0xFFFFFFFFu;
  WWindow();
  // Destroys the window and deletes its children (WWindow::WindowDestroy).
  ~WWindow() override;

  // Creates the Win32 window of the object's class under `parent` (null: a top-level
  // window) and shows it. Width and height are the client area's: 0 gives 640 by
  // 480, kDefault lets the system choose; kDefault for x or y is the default
  // position. `menu` is a child window's identifier, or a menu; 0 loads the class's
  // menu when it has one. The object becomes the parent's last child. False when the
  // class cannot be registered or the window cannot be made.
  virtual bool WindowCreate(WWindow* parent, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                            const char* title, uint32_t style, uint32_t exStyle, uintptr_t menu);
  // Deletes every child window object (first to last), leaves the parent, destroys
  // the Win32 window when there is one and clears the handle; true.
  virtual bool WindowDestroy();
  // Turns messages into commands and hooks (see the file comment). Messages not
  // handled go to DefWindowProcA when `callDefault` is set, else give 0. A window
  // destroyed from outside (with its parent, or by the system) forgets its handle.
  virtual LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault);
  // Runs the command line (formatted, at most 255 characters and 32 words, split as class
  // commands are) through the handlers of the window's class and its super classes,
  // most derived first, until one returns false. Returns whether any handler ran.
  // A handler may delete the window.
  virtual bool WindowCommandf(const char* format, ...) TRV_PRINTF(2, 3);
  // Sets the window text (formatted, whole); nothing without a window.
  virtual void WindowSetText(const char* format, ...) TRV_PRINTF(2, 3);
  // The whole window text in a buffer shared by all windows,
  // valid until the next call; null without a window.
  virtual char* WindowGetText();
  // WM_COMMAND from a child control that did not handle it; true when handled.
  virtual bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code);
  // WM_NOTIFY that the sending control left to its window; the message's result.
  virtual LRESULT OnWmNotify(uint32_t id, WWindow* control, uint32_t code, void* header);

  // Binds the object to `hwnd` and stores the object in the window's user data.
  void WindowSetHandle(HWND hwnd);
  HWND WindowGetHandle() const { return mHwnd; }
  // The object stored in a window's user data, or null.
  static WWindow* StaticWindowGetObject(HWND hwnd);

  void WindowSetContext(void* context) { mContext = context; }
  void* WindowGetContext() const { return mContext; }
  // Smallest size the user can drag the window to; 0 = no minimum.
  void WindowSetMinSize(const VVec2& size) { mMinSize = size; }
  VVec2 WindowGetMinSize() const { return mMinSize; }
  // Whether the window follows its parent's width (x) and height (y) changes.
  void WindowSetAutoResize(bool x, bool y) {
    mAutoResizeX = x;
    mAutoResizeY = y;
  }
  void WindowGetAutoResize(bool& x, bool& y) const {
    x = mAutoResizeX;
    y = mAutoResizeY;
  }
  // Records the outer size of the window.
  void WindowUpdateCurSize();
  float WindowGetCurWidth() const { return mCurWidth; }
  float WindowGetCurHeight() const { return mCurHeight; }

  // The object is a reflective object in the process allocator (zero-filled).
  static void* operator new(size_t size) { return RObject::operator new(size); }
  static void operator delete(void* block) { RObject::operator delete(block); }

  // The window procedure of every class the toolkit registers.
  static LRESULT CALLBACK StaticWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  // Clears the window's user data and forgets the handle without destroying the
  // window.
  void WindowReleaseHandle();

 private:
  HWND mHwnd = nullptr;      // null until created or bound
  void* mContext = nullptr;  // the caller's value
  VVec2 mMinSize{0.0f, 0.0f};
  float mCurWidth = 0.0f;    // outer size at the last WindowUpdateCurSize
  float mCurHeight = 0.0f;
  bool mAutoResizeX = false;
  bool mAutoResizeY = false;
};

// Turns a window rectangle into the client rectangle of a window with that style
// (the inverse of AdjustWindowRectEx); false when the adjustment fails.
bool WIN_UnAdjustWindowRectEx(RECT* rect, uint32_t style, bool menu, uint32_t exStyle);

}  // namespace TRV
