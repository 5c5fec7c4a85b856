// The resource table of our Win32 layer: dialog templates, menus, bitmaps and icons
// defined in code and registered under a module handle and a resource name.
//
// On the platform these come from a module's resource section; here a module
// registers them at start-up (typically from a static initialiser), and
// DialogBoxParamA, CreateDialogParamA, LoadMenuA, LoadBitmapA, LoadIconA and
// LoadImageA find them by the same module handle and name. A module handle is any
// value the program uses as one (the layer never dereferences it); a null module
// means the program's own (GetModuleHandleA(NULL)). Names are numbers
// (MAKEINTRESOURCE(id) or "#id") or texts compared without regard to case.
// Registering a name again replaces the earlier resource.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "win32/WinUser.h"

namespace win32 {

// One control of a dialog template. Positions and sizes are in dialog units
// (2 x 2 pixels), relative to the dialog's client area.
struct DialogItemTemplate {
  std::string windowClass;  // "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", a
                            // common-control class or any registered class
  std::string text;
  int id = IDC_STATIC;      // the control identifier (GWLP_ID)
  DWORD style = 0;          // WS_CHILD is always added
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
};

// A dialog template. (x, y) is relative to the owner's client area (the parent's
// for WS_CHILD dialogs; the screen with DS_ABSALIGN or without owner); DS_CENTER
// centres the dialog on the screen. (cx, cy) is the size of the client area.
struct DialogTemplate {
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  std::string windowClass;  // empty: the dialog class "#32770"
  int menu = 0;             // menu resource of the same module; 0: none
  std::vector<DialogItemTemplate> items;
};

// One item of a menu resource: a command, a separator (MF_SEPARATOR) or, when it
// has items, a popup. flags may hold MF_GRAYED, MF_DISABLED, MF_CHECKED,
// MF_SEPARATOR and MF_MENUBREAK.
struct MenuTemplateItem {
  std::string text;
  UINT id = 0;
  UINT flags = 0;
  std::vector<MenuTemplateItem> items;
};

// Register a resource; false (with a line on standard error) for a null name, a
// size below 1, a pixel count that does not match, or a control without class.
bool RegisterDialogTemplate(HMODULE module, LPCSTR name, DialogTemplate dialog);
bool RegisterDialogTemplate(HMODULE module, int id, DialogTemplate dialog);
bool RegisterMenuResource(HMODULE module, int id, std::vector<MenuTemplateItem> items);
// pixels: width x height COLORREF values, the top row first.
bool RegisterBitmapResource(HMODULE module, int id, int width, int height,
                            std::vector<COLORREF> pixels);
// An icon; pixels of colour transparent (CLR_INVALID: none) are transparent.
bool RegisterIconResource(HMODULE module, int id, int width, int height,
                          std::vector<COLORREF> pixels, COLORREF transparent = 0xFFFFFFFF);
// The registered template, or null. The pointer stays valid until the name is
// registered again.
const DialogTemplate* FindDialogTemplate(HMODULE module, LPCSTR name);
// Every dialog template registered under `module` (null: the program's own), by
// the table's key of its name ("#126" for a number, else the name in lower case),
// in the order of the keys. The pointers stay valid until a name is registered again.
std::vector<std::pair<std::string, const DialogTemplate*>> ListDialogTemplates(HMODULE module);
// Forgets every resource of the module.
void RemoveModuleResources(HMODULE module);

// Pixels drawn as text, one character per pixel and one string per row, each
// character looked up in palette (an unknown character gives black). All rows must
// be as long as the first; a ragged picture gives an empty result.
std::vector<COLORREF> PixelsFromArt(std::initializer_list<const char*> rows,
                                    std::initializer_list<std::pair<char, COLORREF>> palette);

// Controls written as the resource-script statements of the same names, with their
// default styles (WS_CHILD | WS_VISIBLE, and WS_TABSTOP where the statement has
// it); style is added to those.
namespace dlg {
DialogItemTemplate LText(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate RText(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate CText(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate PushButton(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate DefPushButton(const char* text, int id, int x, int y, int cx, int cy,
                                 DWORD style = 0);
DialogItemTemplate CheckBox(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate AutoCheckBox(const char* text, int id, int x, int y, int cx, int cy,
                                DWORD style = 0);
DialogItemTemplate AutoRadioButton(const char* text, int id, int x, int y, int cx, int cy,
                                   DWORD style = 0);
DialogItemTemplate GroupBox(const char* text, int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate EditText(int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate ListBox(int id, int x, int y, int cx, int cy, DWORD style = 0);
DialogItemTemplate ComboBox(int id, int x, int y, int cx, int cy, DWORD style = 0);
// Any class; style is used as given, with WS_CHILD | WS_VISIBLE added.
DialogItemTemplate Control(const char* text, int id, const char* windowClass, DWORD style, int x,
                           int y, int cx, int cy, DWORD exStyle = 0);
}  // namespace dlg

}  // namespace win32
