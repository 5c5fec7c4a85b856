// The edit control: single- and multi-line text with a selection, a text limit,
// read-only, number and case rules, and the clipboard of the layer.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "EditState.h"
#include "win32/RichEdit.h"

namespace win32::detail {

namespace {

bool Multiline(const Window* w) { return (w->style & ES_MULTILINE) != 0; }

// A single-line box with ES_AUTOHSCROLL scrolls its text sideways so that the
// caret stays in view: typing past the right edge, Home, End, the arrows and a
// drag of the mouse past either edge move the text under the box. Text that
// became shorter is pulled back, so that no blank stands at the right while
// characters are hidden at the left.
void KeepCaretInView(HWND hwnd, const Window* w, EditState& state) {
  // Multi-line boxes and boxes without ES_AUTOHSCROLL never scroll sideways, so firstColumn stays
  // 0 for them.
  if (Multiline(w) || !(w->style & ES_AUTOHSCROLL)) {
    state.firstColumn = 0;
    return;
  }
  RECT rc{};
  GetClientRect(hwnd, &rc);
  // The caret is a line one pixel wide after the last column it may stand at,
  // inside the one-pixel margins on either side.
  const size_t room = static_cast<size_t>(std::max<LONG>(1, (rc.right - 3) / kCharWidth));
  // Worked example with room 10: text of 25, caret 22 and first 5 gives first 12, since 22 > 15.
  // If the text then shrinks to 15 with the caret at 15, then 15 < 12 + 10 and first is pulled
  // back to 5.
  size_t first = std::min(state.firstColumn, state.text.size());
  if (state.caret < first) first = state.caret;
  if (state.caret > first + room) first = state.caret - room;
  if (first > 0 && state.text.size() < first + room) first = state.text.size() > room ? state.text.size() - room : 0;
  state.firstColumn = first;
}

// Every edit, caret move, focus change and style change ends here: the sideways scroll is
// rechecked when the window holds an EditState, then the whole client area is invalidated and
// erased.
void Changed(HWND hwnd) {
  Window* w = Win(hwnd);
  auto* state = w ? dynamic_cast<EditState*>(w->control.get()) : nullptr;
  if (state) KeepCaretInView(hwnd, w, *state);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// An empty or reversed range does nothing and sends no notification; otherwise caret and anchor
// collapse to the start of the removed span, and EN_UPDATE precedes EN_CHANGE.
void DeleteRange(HWND hwnd, EditState& state, size_t from, size_t to) {
  if (from >= to) return;
  state.text.erase(from, to - from);
  state.anchor = state.caret = from;
  state.modified = true;
  EditNotify(hwnd, state, EN_UPDATE);
  EditNotify(hwnd, state, EN_CHANGE);
  Changed(hwnd);
}

void TypeChar(HWND hwnd, Window* w, EditState& state, int ch) {
  if (w->style & ES_READONLY) return;
  bool multi = Multiline(w);
  // Code 8 removes the selection or, without one, the character before the caret.
  if (ch == 8) {
    size_t a = state.SelMin(), b = state.SelMax();
    if (a == b && a > 0) {
      a = a - 1;
      // A CR LF pair before the caret goes as one: in "ab\r\ncd" with the caret at 4, a becomes 3,
      // sees '\n' after '\r' and drops to 2, deleting both.
      if (a > 0 && state.text[a] == '\n' && state.text[a - 1] == '\r') --a;
    }
    DeleteRange(hwnd, state, a, b);
    return;
  }
  // Code 1 selects the whole text without changing it.
  if (ch == 1) {
    state.Select(0, state.text.size());
    Changed(hwnd);
    return;
  }
  std::string s;
  // Line breaks and tabs are only taken by multi-line boxes, and a line break is always stored as
  // CR LF.
  if (ch == '\r' || ch == '\n') {
    if (!multi) return;
    s = "\r\n";
  } else if (ch == '\t') {
    if (!multi) return;
    s = "\t";
  } else if (ch < 32) {
    return;
  } else {
    // ES_NUMBER rejects non-digits before any case folding; with both case styles set, lowercase
    // runs last and wins.
    if ((w->style & ES_NUMBER) && !std::isdigit(ch)) return;
    if (w->style & ES_UPPERCASE) ch = std::toupper(ch);
    if (w->style & ES_LOWERCASE) ch = std::tolower(ch);
    s = std::string(1, static_cast<char>(ch));
  }
  // Going through EditReplace applies the text limit, the selection replacement and the
  // notifications.
  EditReplace(hwnd, state, s);
}

void MoveCaret(HWND hwnd, EditState& state, size_t to, bool extend) {
  // The target is clamped to the text length; without extend the anchor follows, collapsing any
  // selection.
  to = std::min(to, state.text.size());
  state.caret = to;
  if (!extend) state.anchor = to;
  Changed(hwnd);
}

// The character nearest the point (client coordinates less the margin): a point
// left of the box's edge stands before the characters scrolled off there.
size_t CharFromPoint(const EditState& state, int x, int y, bool multi) {
  int line = multi ? std::max(0, y / kCharHeight) : 0;
  line = std::min(line, state.LineCount() - 1);
  size_t start = state.LineStart(line);
  // Half a character is added so a point rounds to the nearest boundary; negative values are
  // floored, not truncated, so x = -kCharWidth yields step -1, one column before the first shown,
  // clamped at 0.
  const int64_t shown = x + kCharWidth / 2;
  const int64_t step = shown >= 0 ? shown / kCharWidth : -((-shown + kCharWidth - 1) / kCharWidth);
  const int64_t column = std::max<int64_t>(0, static_cast<int64_t>(state.firstColumn) + step);
  return start + std::min(static_cast<size_t>(column), state.LineLength(line));
}

void PaintEdit(HWND hwnd, Window* w, const EditState& state) {
  bool enabled = LooksEnabled(w);
  bool readOnly = (w->style & ES_READONLY) != 0;
  bool focused = GetFocus() == hwnd;
  PaintWith(hwnd, [&](HDC dc, const RECT& rc) {
    // Any stored background other than 0xFFFFFFFF is used as is; otherwise disabled and read-only
    // boxes take the face colour.
    COLORREF back = state.background != 0xFFFFFFFF ? state.background
                                                    : GetSysColor((!enabled || readOnly) ? COLOR_3DFACE : COLOR_WINDOW);
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    int lines = Multiline(w) ? state.LineCount() : 1;
    // Columns before the first shown (a single-line box scrolled sideways).
    const size_t first = state.firstColumn;
    for (int line = 0; line < lines; ++line) {
      const size_t start = state.LineStart(line), length = state.LineLength(line);
      // Each line skips the first firstColumn characters; KeepCaretInView holds this at 0 for
      // multi-line boxes.
      const size_t from = std::min(first, length);
      std::string text = state.text.substr(start + from, length - from);
      // Each shown character is masked with the password character, or '*' when that is zero.
      if (w->style & ES_PASSWORD) text.assign(text.size(), state.passwordChar ? state.passwordChar : '*');
      TextOutA(dc, 1, 1 + line * kCharHeight, text.c_str(), static_cast<int>(text.size()));
      // The selection is inverted only on the focused box and only over the part of this line that
      // is shown.
      if (focused && state.SelMin() != state.SelMax()) {
        size_t a = std::max(state.SelMin(), start + from), b = std::min(state.SelMax(), start + length);
        if (a < b) {
          RECT sel{1 + static_cast<LONG>(a - start - from) * kCharWidth, 1 + line * kCharHeight,
                   1 + static_cast<LONG>(b - start - from) * kCharWidth, 1 + (line + 1) * kCharHeight};
          PatBlt(dc, sel.left, sel.top, sel.right - sel.left, sel.bottom - sel.top, DSTINVERT);
        }
      }
      // The caret: a line before the character it stands at, on the focused box
      // without a selection.
      bool caretHere = state.caret >= start + from && state.caret <= start + length &&
                       (line + 1 == lines || state.caret < state.LineStart(line + 1));
      // The test against the next line's start draws a caret standing there on that next line
      // rather than at the end of this one.
      if (focused && enabled && state.SelMin() == state.SelMax() && caretHere) {
        // The caret's x comes from its column less the hidden columns, past the one-pixel margin.
        RECT caret{1 + static_cast<LONG>(state.caret - start - from) * kCharWidth, 1 + line * kCharHeight, 0, 0};
        caret.right = caret.left + 1;
        caret.bottom = caret.top + kCharHeight;
        HBRUSH ink = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
        FillRect(dc, &caret, ink);
        DeleteObject(ink);
      }
    }
  });
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The plain edit class shares the rich edit's handler with rich set to false.
  return EditProcOf(hwnd, msg, wParam, lParam, false);
}

}  // namespace

// Rich controls drop EN_CHANGE and EN_UPDATE unless the event mask asks for them; every other
// code, and every code from a plain edit, reaches the parent.
void EditNotify(HWND hwnd, const EditState& state, UINT code) {
  if (state.rich) {
    if (code == EN_CHANGE && !(state.eventMask & ENM_CHANGE)) return;
    if (code == EN_UPDATE && !(state.eventMask & ENM_UPDATE)) return;
  }
  NotifyParent(hwnd, code);
}

// Returns true only when the text changed.
bool EditReplace(HWND hwnd, EditState& state, std::string s) {
  Window* w = Win(hwnd);
  if (!w) return false;
  // Single-line boxes drop every CR and LF, so pasted lines join.
  if (!Multiline(w)) s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
  size_t a = state.SelMin(), b = state.SelMax();
  // The room counts only text that survives the replacement: limit 10, text 8 and a selection of 3
  // leave kept 5 and room 5, so 7 pasted characters are cut to 5 and EN_MAXTEXT follows EN_CHANGE.
  size_t kept = state.text.size() - (b - a);
  size_t room = kept >= state.limit ? 0 : state.limit - kept;
  bool cut = s.size() > room;
  if (cut) s.resize(room);
  // An empty insert with no selection changes nothing and sends no change notification, only
  // EN_MAXTEXT when the input was cut.
  if (s.empty() && a == b) {
    if (cut) NotifyParent(hwnd, EN_MAXTEXT);
    return false;
  }
  state.text.replace(a, b - a, s);
  state.anchor = state.caret = a + s.size();
  state.modified = true;
  EditNotify(hwnd, state, EN_UPDATE);
  EditNotify(hwnd, state, EN_CHANGE);
  if (cut) NotifyParent(hwnd, EN_MAXTEXT);
  Changed(hwnd);
  return true;
}

// Plain and rich edits share this handler; the EditState is built at WM_NCCREATE and later
// messages find it through the window's control.
LRESULT EditProcOf(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool rich) {
  Window* w = Win(hwnd);
  if (!w) return 0;
  auto* state = dynamic_cast<EditState*>(w->control.get());
  if (msg == WM_NCCREATE) {
    auto s = std::make_unique<EditState>();
    s->rich = rich;
    // Creation text is clipped to the default limit only for rich controls.
    s->limit = rich ? 32767 : 30000;
    auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s->text = cs->lpszName;
    if (rich && s->text.size() > s->limit) s->text.resize(s->limit);
    w->control = std::move(s);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  // Messages reaching a window without an EditState go to the default procedure.
  if (!state) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_SETTEXT: {
      // Setting text resets caret and selection to 0 and clears the modified flag, yet still
      // notifies.
      std::string text = TextArg(lParam);
      if (rich && text.size() > state->limit) text.resize(state->limit);
      state->text = text;
      state->anchor = state->caret = 0;
      state->modified = false;
      EditNotify(hwnd, *state, EN_UPDATE);
      EditNotify(hwnd, *state, EN_CHANGE);
      Changed(hwnd);
      return TRUE;
    }
    case WM_GETTEXT:
      return CopyOut(state->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(state->text.size());
    case WM_CHAR:
      // Only the low byte of the character is used.
      TypeChar(hwnd, w, *state, static_cast<int>(wParam & 0xFF));
      return 0;
    case WM_KEYDOWN: {
      // Shift extends the selection for every caret key below.
      bool shift = GetKeyState(VK_SHIFT) < 0;
      switch (wParam) {
        case VK_DELETE:
          if (!(w->style & ES_READONLY)) {
            size_t a = state->SelMin(), b = state->SelMax();
            // Delete removes at least one character, or BreakAt's count when larger.
            if (a == b && b < state->text.size()) b += std::max<size_t>(1, state->BreakAt(b));
            DeleteRange(hwnd, *state, a, b);
          }
          return 0;
        case VK_LEFT:
          // The caret moves one byte; Left stops at 0 and Right is clamped by MoveCaret.
          MoveCaret(hwnd, *state, state->caret ? state->caret - 1 : 0, shift);
          return 0;
        case VK_RIGHT:
          MoveCaret(hwnd, *state, state->caret + 1, shift);
          return 0;
        case VK_HOME:
          MoveCaret(hwnd, *state, state->LineStart(state->LineOf(state->caret)), shift);
          return 0;
        case VK_END: {
          int line = state->LineOf(state->caret);
          MoveCaret(hwnd, *state, state->LineStart(line) + state->LineLength(line), shift);
          return 0;
        }
        default:
          return 0;
      }
    }
    case WM_GETDLGCODE: {
      // Multi-line boxes want all keys except Escape, Tab, and Enter without ES_WANTRETURN, which
      // the dialog keeps.
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (Multiline(w)) {
        auto* m = reinterpret_cast<const MSG*>(lParam);
        bool keep = m && m->message == WM_KEYDOWN &&
                    ((m->wParam == VK_RETURN && !(w->style & ES_WANTRETURN)) || m->wParam == VK_ESCAPE ||
                     m->wParam == VK_TAB);
        if (!keep) code |= DLGC_WANTALLKEYS;
      }
      return code;
    }
    case EM_GETSEL: {
      // The pointers receive full positions; the packed result clips each to 0xFFFF.
      auto a = static_cast<DWORD>(state->SelMin()), b = static_cast<DWORD>(state->SelMax());
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      return MAKELONG(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
    }
    case EM_SETSEL: {
      // Values are sign-extended from int, so a start of -1 collapses the selection at the caret
      // and a negative end selects to the end.
      auto start = static_cast<long long>(static_cast<int>(wParam));
      auto end = static_cast<long long>(static_cast<int>(lParam));
      if (start == -1) {
        state->anchor = state->caret;
      } else {
        size_t len = state->text.size();
        size_t a = static_cast<size_t>(std::max<long long>(0, start));
        size_t b = end < 0 ? len : static_cast<size_t>(end);
        state->Select(a, b);
      }
      Changed(hwnd);
      return 0;
    }
    case EM_REPLACESEL:
      EditReplace(hwnd, *state, TextArg(lParam));
      return 0;
    case EM_LIMITTEXT:
      // A zero limit picks a large default; existing text is never cut.
      state->limit = wParam ? static_cast<size_t>(wParam) : (rich ? 64000 : 0x7FFFFFFE);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(state->limit);
    case EM_SETREADONLY:
      if (wParam)
        w->style |= ES_READONLY;
      else
        w->style &= ~static_cast<DWORD>(ES_READONLY);
      Changed(hwnd);
      return TRUE;
    case EM_GETMODIFY:
      return state->modified;
    case EM_SETMODIFY:
      state->modified = wParam != 0;
      return 0;
    case EM_GETLINECOUNT:
      return state->LineCount();
    case EM_LINEINDEX: {
      // A line of -1 means the caret's line; a LineStart of npos is reported as -1.
      int line = static_cast<int>(wParam) == -1 ? state->LineOf(state->caret) : static_cast<int>(wParam);
      size_t start = state->LineStart(line);
      return start == std::string::npos ? -1 : static_cast<LRESULT>(start);
    }
    case EM_LINELENGTH: {
      int index = static_cast<int>(wParam);
      // A negative index means the caret's line, and an index past the end gives length 0.
      int line = index < 0 ? state->LineOf(state->caret) : state->LineOf(static_cast<size_t>(index));
      if (index > static_cast<int>(state->text.size())) return 0;
      return static_cast<LRESULT>(state->LineLength(line));
    }
    case EM_LINEFROMCHAR: {
      int index = static_cast<int>(wParam);
      // A negative index means the selection start's line.
      return state->LineOf(index < 0 ? state->SelMin() : static_cast<size_t>(index));
    }
    case EM_GETLINE: {
      // The buffer's first WORD holds its capacity and is overwritten by the line; no terminator
      // is written, and the count copied is returned.
      size_t start = state->LineStart(static_cast<int>(wParam));
      auto* buffer = reinterpret_cast<char*>(lParam);
      if (start == std::string::npos || !buffer) return 0;
      WORD room;
      std::memcpy(&room, buffer, sizeof room);
      size_t n = std::min<size_t>(room, state->LineLength(static_cast<int>(wParam)));
      std::memcpy(buffer, state->text.data() + start, n);
      return static_cast<LRESULT>(n);
    }
    case EM_SETPASSWORDCHAR:
      // A zero character also clears ES_PASSWORD, so the box shows plain text again.
      state->passwordChar = static_cast<char>(wParam);
      if (wParam)
        w->style |= ES_PASSWORD;
      else
        w->style &= ~static_cast<DWORD>(ES_PASSWORD);
      Changed(hwnd);
      return 0;
    case EM_GETPASSWORDCHAR:
      return (w->style & ES_PASSWORD) ? static_cast<unsigned char>(state->passwordChar) : 0;
    case EM_POSFROMCHAR: {
      // A plain edit takes the index in wParam and returns packed x and y; a rich edit takes it in
      // lParam and fills the POINT at wParam when given. Scrolled-off columns give negative x.
      size_t index = rich ? static_cast<size_t>(lParam) : static_cast<size_t>(wParam);
      int line = state->LineOf(index);
      int column = static_cast<int>(index - state->LineStart(line)) - static_cast<int>(state->firstColumn);
      LRESULT pos = MAKELONG(1 + column * kCharWidth, 1 + line * kCharHeight);
      if (rich && wParam) {
        *reinterpret_cast<POINT*>(wParam) = POINT{1 + column * kCharWidth, 1 + line * kCharHeight};
        return 0;
      }
      return pos;
    }
    case EM_CHARFROMPOS: {
      // A plain edit packs the point into lParam, a rich edit points to a POINT; the plain result
      // packs the index with its line.
      POINT p = rich ? *reinterpret_cast<const POINT*>(lParam) : POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      size_t index = CharFromPoint(*state, p.x - 1, p.y - 1, Multiline(w));
      return rich ? static_cast<LRESULT>(index) : MAKELONG(index, state->LineOf(index));
    }
    // Undo, first visible line and margins are all reported as zero.
    case EM_CANUNDO:
    case EM_UNDO:
    case EM_GETFIRSTVISIBLELINE:
    case EM_GETMARGINS:
      return 0;
    // The caret is brought into view by the scroll check that Changed runs.
    case EM_SCROLLCARET:
      Changed(hwnd);
      return TRUE;
    // These requests are accepted with TRUE but change nothing.
    case EM_SETMARGINS:
    case EM_SETTABSTOPS:
    case EM_LINESCROLL:
    case EM_FMTLINES:
      return TRUE;
    case EM_SCROLL:
    case EM_EMPTYUNDOBUFFER:
      return 0;
    case WM_CLEAR:
      if (!(w->style & ES_READONLY)) DeleteRange(hwnd, *state, state->SelMin(), state->SelMax());
      return 0;
    case WM_COPY:
      // Password boxes never copy; cutting also needs the box to be writable.
      if (!(w->style & ES_PASSWORD)) ClipboardPut(state->text.substr(state->SelMin(), state->SelMax() - state->SelMin()));
      return 0;
    case WM_CUT:
      if (!(w->style & ES_PASSWORD) && !(w->style & ES_READONLY)) {
        ClipboardPut(state->text.substr(state->SelMin(), state->SelMax() - state->SelMin()));
        DeleteRange(hwnd, *state, state->SelMin(), state->SelMax());
      }
      return 0;
    case WM_PASTE:
      // Pasting goes through EditReplace for the limit and single-line break stripping.
      if (!(w->style & ES_READONLY)) EditReplace(hwnd, *state, ClipboardGet());
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(hwnd);
      // The window is looked up again after SetFocus, which can run focus handlers, before the
      // caret is placed and the mouse captured.
      if ((w = Win(hwnd)) != nullptr) {
        // Shift extends the selection; the button held selects as the mouse moves.
        MoveCaret(hwnd, *state, CharFromPoint(*state, GET_X_LPARAM(lParam) - 1, GET_Y_LPARAM(lParam) - 1, Multiline(w)),
                  (wParam & MK_SHIFT) != 0);
        SetCapture(hwnd);
      }
      return 0;
    case WM_MOUSEMOVE:
      // Dragging selects only while this box holds the capture and the button is down.
      if (GetCapture() != hwnd || !(wParam & MK_LBUTTON)) return DefWindowProcA(hwnd, msg, wParam, lParam);
      MoveCaret(hwnd, *state, CharFromPoint(*state, GET_X_LPARAM(lParam) - 1, GET_Y_LPARAM(lParam) - 1, Multiline(w)),
                true);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() != hwnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
      ReleaseCapture();
      return 0;
    case WM_SETFOCUS:
      // Focus changes notify the parent and repaint, since caret and selection are drawn only on
      // the focused box.
      EditNotify(hwnd, *state, EN_SETFOCUS);
      Changed(hwnd);
      return 0;
    case WM_KILLFOCUS:
      EditNotify(hwnd, *state, EN_KILLFOCUS);
      Changed(hwnd);
      return 0;
    case WM_ENABLE:
      Changed(hwnd);
      return 0;
    case WM_PAINT:
      PaintEdit(hwnd, w, *state);
      return 0;
    case WM_ERASEBKGND:
      // Nonzero reports the erase as done, since PaintEdit fills the whole client area itself.
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

void RegisterEditClass() {
  // CS_DBLCLKS makes double clicks arrive as WM_LBUTTONDBLCLK, which is handled like a press.
  AddSystemClass("Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, 0, nullptr, nullptr);
}

}  // namespace win32::detail
