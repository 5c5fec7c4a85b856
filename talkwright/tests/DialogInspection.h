// Looking at a dialog while the scripted user has it up: item texts of lists and
// combos, control texts and enable states.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc.h"
#include "win32/WinUser.h"

namespace twtest {

inline std::string ControlText(HWND dialog, int id) {
  char text[1024] = {};
  GetWindowTextA(GetDlgItem(dialog, id), text, sizeof text);
  return text;
}

inline bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

// The items of a list box or combo box, in order.
inline std::vector<std::string> Items(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  char kind[32] = {};
  GetClassNameA(control, kind, sizeof kind);
  bool combo = std::string(kind) == "COMBOBOX" || std::string(kind) == "ComboBox";
  int count = static_cast<int>(SendMessageA(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    char text[1024] = {};
    SendMessageA(control, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

inline int Selected(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  char kind[32] = {};
  GetClassNameA(control, kind, sizeof kind);
  bool combo = std::string(kind) == "COMBOBOX" || std::string(kind) == "ComboBox";
  return static_cast<int>(SendMessageA(control, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
}

// The row of a definition's name in the property dialog's list ("[None]" is row 0).
inline int DefinitionRow(const CTalkwrightDoc& doc, const char* name) {
  for (int i = 0; i < doc.GetDefinitionCount(); ++i)
    if (doc.GetDefinition(i)->GetName() == name) return i + 1;
  ADD_FAILURE() << name << " is not defined";
  return 0;
}

}  // namespace twtest
