// The words of a played user script that every program on this layer shares: a
// line of a script names one user action, and these are the actions that need
// nothing but the layer (keys, menus, controls and the answers to boxes and file
// dialogs). Programs add their own words around them.
//
//   key Ctrl+S            a key (Ctrl+, Shift+, Alt+; letters, digits, F1-F12, Delete,
//                         Insert, Enter, Escape, Tab, Space, Backspace, Home, End,
//                         Up, Down, Left, Right)
//   menu File/Save As...  a menu-bar item by its texts
//   click ID              a control (toolbar buttons included)
//   type ID text          typing into an edit or combo box
//   select ID n           item n (0-based) of a list, combo or list view
//   answer yes|no|cancel|ok   the next message box
//   open PATH / save PATH / cancel    the next file dialog
//   print PATH            the next print dialog: print to the PDF file PATH
#pragma once

#include <string>

#include "win32/TestDriver.h"

namespace win32 {

// A key name as above into its virtual key and the modifiers held with it; false
// for a name that is none.
bool PlayKeyOf(std::string name, UINT& vk, bool& shift, bool& control, bool& alt);
// The name of a key as above ("Ctrl+F5"), the modifiers first; "0x14" for a
// virtual key that has no name there.
std::string PlayKeyName(UINT vk, bool shift, bool control, bool alt);
// A whole decimal number in the 32-bit range; false for anything else.
bool PlayNumberOf(const std::string& text, int& value);

enum class PlayWord {
  Parsed,   // action holds the line's action
  Unknown,  // verb is not one of the shared words
  Bad       // a shared word with arguments that do not fit; why says how
};
// The action of the line "verb rest" when verb is one of the shared words.
PlayWord ParsePlayWord(const std::string& verb, const std::string& rest, UserAction& action, std::string& why);

}  // namespace win32
