// The text and selection shared by the edit and rich-edit controls. Internal.
#pragma once

#include <string>

#include "Controls.h"

namespace win32::detail {

struct EditState : ControlState {
  std::string text;
  size_t anchor = 0;  // where the selection started
  size_t caret = 0;   // where it ends; the caret
  size_t limit = 30000;
  bool modified = false;
  bool rich = false;
  DWORD eventMask = 0;  // rich edit: which of EN_CHANGE, EN_UPDATE are sent
  char passwordChar = '*';
  size_t firstColumn = 0;  // a single-line box that scrolls: the character at its left edge
  COLORREF background = 0xFFFFFFFF;

  size_t SelMin() const { return anchor < caret ? anchor : caret; }
  size_t SelMax() const { return anchor < caret ? caret : anchor; }
  void Select(size_t from, size_t to) {
    anchor = from < text.size() ? from : text.size();
    caret = to < text.size() ? to : text.size();
  }
  // Lines end after "\r\n", '\n', or a '\r' alone.
  size_t BreakAt(size_t i) const {
    if (i >= text.size()) return 0;
    if (text[i] == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    return text[i] == '\n' ? 1 : 0;
  }
  int LineCount() const {
    int lines = 1;
    for (size_t i = 0; i < text.size();) {
      size_t b = BreakAt(i);
      if (b) {
        ++lines;
        i += b;
      } else {
        ++i;
      }
    }
    return lines;
  }
  // The first character of line, or npos beyond the last line.
  size_t LineStart(int line) const {
    if (line < 0) return std::string::npos;
    size_t i = 0;
    for (int l = 0; l < line; ++l) {
      while (i < text.size() && !BreakAt(i)) ++i;
      if (i >= text.size()) return std::string::npos;
      i += BreakAt(i);
    }
    return i;
  }
  int LineOf(size_t index) const {
    int line = 0;
    for (size_t i = 0; i < text.size() && i < index;) {
      size_t b = BreakAt(i);
      if (b) {
        if (i + b > index) break;
        ++line;
        i += b;
      } else {
        ++i;
      }
    }
    return line;
  }
  size_t LineLength(int line) const {
    size_t start = LineStart(line);
    if (start == std::string::npos) return 0;
    size_t end = start;
    while (end < text.size() && !BreakAt(end)) ++end;
    return end - start;
  }
};

// Sends an EN_ notification of an edit or rich-edit control to its parent; a rich
// edit sends EN_CHANGE and EN_UPDATE only when its event mask asks.
void EditNotify(HWND hwnd, const EditState& state, UINT code);
// The edit control's window procedure, for both kinds.
LRESULT EditProcOf(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool rich);
// Replaces the selection with text as user input or EM_REPLACESEL does: the limit
// cuts it (EN_MAXTEXT), then EN_UPDATE and EN_CHANGE. Returns whether it changed.
bool EditReplace(HWND hwnd, EditState& state, std::string text);

}  // namespace win32::detail
