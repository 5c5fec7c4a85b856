// The layer's own window classes: the dialog class and the controls. Internal.
#pragma once

#include <functional>
#include <string>

#include "Session.h"
#include "win32/TypeAhead.h"

namespace win32::detail {

void RegisterDialogClass();
void RegisterStaticClass();
void RegisterButtonClass();
void RegisterEditClass();
void RegisterListBoxClass();
void RegisterComboBoxClass();
void RegisterListViewClass();
void RegisterTreeViewClass();
void RegisterTabControlClass();
void RegisterProgressClass();
void RegisterToolTipsClass();
// The rich-edit classes exist once their library is loaded: version 1 registers
// "RICHEDIT", version 2 "RichEdit20A".
void RegisterRichEditClass(int version);

// The control state of hwnd when it is of type T, else null.
template <class T>
T* StateOf(HWND hwnd) {
  Window* w = Win(hwnd);
  return w ? dynamic_cast<T*>(w->control.get()) : nullptr;
}

// Paints the window's invalid area: BeginPaint, paint(dc, client rect), EndPaint.
void PaintWith(HWND hwnd, const std::function<void(HDC, const RECT&)>& paint);
// One line of text in rect with the DrawTextA format (DT_SINGLELINE added).
void DrawLabel(HDC dc, const RECT& rect, const std::string& text, UINT format, COLORREF colour);
// Width in pixels of text in the layer's fixed font.
int TextWidth(const std::string& text);
// The key a label marks with '&' ("&Yes" marks 'y', "Save && E&xit" 'x'): the
// character after the first single '&', lower case; 0 when none is marked.
char MnemonicOf(const std::string& text);
// A label as it is shown: each single '&' taken out ("&&" shows one '&'). With
// marked, *marked is the place in the shown text of the character the first
// single '&' marks (the one MnemonicOf names), std::string::npos when none.
std::string ShownLabel(const std::string& text, size_t* marked = nullptr);
// The row of a character cell that underlines a marked character: two below
// the baseline, in the descent.
constexpr int kUnderlineRow = kCharAscent + 1;
// Copies text into a caller's buffer of size bytes (cut, NUL-terminated); returns
// the characters copied.
int CopyOut(const std::string& text, LPSTR buffer, int size);
// The text behind lParam, or "" for null.
std::string TextArg(LPARAM lParam);
// Forwards tool-tip tracking of a mouse message that reached w.
void ToolTipsObserve(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
// Hides tool tips whose tool the cursor has left.
void ToolTipsCursorMoved();
// Removes a destroyed window's tools from the tool tips.
void ToolTipsForget(HWND hwnd);

// The letters typed into a list, a list view or a tree (win32/TypeAhead.h).
using win32::TypeAhead;
using win32::TypeAheadFind;

}  // namespace win32::detail
