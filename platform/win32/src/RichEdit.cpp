// The rich-edit control, plain text only: the edit control with the rich-edit
// messages, its limit rules and its event mask.
#include <algorithm>
#include <cstring>

#include "EditState.h"
#include "win32/RichEdit.h"

namespace win32::detail {

namespace {

// Clamps both ends to the text length. A negative first means the start and a negative last means
// the end, and reversed ends are swapped. With 10 characters, (3,-1) gives (3,10) and (8,2) gives
// (2,8).
std::pair<size_t, size_t> Range(const EditState& state, LONG first, LONG last) {
  size_t len = state.text.size();
  size_t a = first < 0 ? 0 : std::min(static_cast<size_t>(first), len);
  size_t b = last < 0 ? len : std::min(static_cast<size_t>(last), len);
  if (b < a) std::swap(a, b);
  return {a, b};
}

// Only SF_TEXT is read; any other format sets dwError to -1 and reads nothing. Reading continues
// in 4096-byte chunks until the callback reports an error or returns zero bytes. Input past the
// limit is cut: with a limit of 100, a 90-character text and a 10-character selection, 80
// characters are kept, so 20 bytes fit.
LRESULT StreamIn(HWND hwnd, EditState& state, WPARAM flags, EDITSTREAM* stream) {
  if (!stream || !stream->pfnCallback) return 0;
  if (!(flags & SF_TEXT)) {
    stream->dwError = static_cast<DWORD>(-1);
    return 0;
  }
  std::string in;
  BYTE buffer[4096];
  for (;;) {
    LONG done = 0;
    DWORD error = stream->pfnCallback(stream->dwCookie, buffer, sizeof buffer, &done);
    if (error) {
      stream->dwError = error;
      break;
    }
    if (done <= 0) break;
    // The min guards against a callback that reports more bytes than the buffer holds.
    in.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::min<LONG>(done, sizeof buffer)));
  }
  size_t a = 0, b = state.text.size();
  if (flags & SFF_SELECTION) {
    a = state.SelMin();
    b = state.SelMax();
  }
  size_t kept = state.text.size() - (b - a);
  size_t room = kept >= state.limit ? 0 : state.limit - kept;
  if (in.size() > room) in.resize(room);
  state.text.replace(a, b - a, in);
  // Replacing the whole text puts the caret at 0 and clears modified. Replacing the selection puts
  // the caret after the inserted text and sets modified.
  state.anchor = state.caret = (flags & SFF_SELECTION) ? a + in.size() : 0;
  state.modified = (flags & SFF_SELECTION) != 0;
  EditNotify(hwnd, state, EN_UPDATE);
  EditNotify(hwnd, state, EN_CHANGE);
  InvalidateRect(hwnd, nullptr, TRUE);
  return static_cast<LRESULT>(in.size());
}

// When the callback accepts only part of a chunk, written grows by just that part and the rest is
// offered again. The return value counts the bytes accepted.
LRESULT StreamOut(const EditState& state, WPARAM flags, EDITSTREAM* stream) {
  if (!stream || !stream->pfnCallback) return 0;
  size_t a = 0, b = state.text.size();
  if (flags & SFF_SELECTION) {
    a = state.SelMin();
    b = state.SelMax();
  }
  size_t written = 0;
  while (a + written < b) {
    size_t chunk = std::min<size_t>(4096, b - a - written);
    BYTE buffer[4096];
    std::memcpy(buffer, state.text.data() + a + written, chunk);
    LONG done = 0;
    DWORD error = stream->pfnCallback(stream->dwCookie, buffer, static_cast<LONG>(chunk), &done);
    if (error) {
      stream->dwError = error;
      break;
    }
    if (done <= 0) break;
    written += static_cast<size_t>(std::min<LONG>(done, static_cast<LONG>(chunk)));
  }
  return static_cast<LRESULT>(written);
}

LRESULT RichProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(hwnd);
  // Windows whose control is not an EditState, and any message not handled here, go to the edit
  // procedure with its last argument set to true.
  auto* state = w ? dynamic_cast<EditState*>(w->control.get()) : nullptr;
  if (!state) return EditProcOf(hwnd, msg, wParam, lParam, true);
  switch (msg) {
    case EM_EXLIMITTEXT:
      // A zero lParam sets the limit to 64000.
      state->limit = lParam ? static_cast<size_t>(lParam) : 64000;
      return 0;
    case EM_EXGETSEL:
      if (auto* r = reinterpret_cast<CHARRANGE*>(lParam)) {
        r->cpMin = static_cast<LONG>(state->SelMin());
        r->cpMax = static_cast<LONG>(state->SelMax());
      }
      return 0;
    case EM_EXSETSEL: {
      auto* r = reinterpret_cast<const CHARRANGE*>(lParam);
      if (!r) return 0;
      // A negative cpMin collapses the selection onto the caret.
      if (r->cpMin < 0) {
        state->anchor = state->caret;
      } else {
        auto [a, b] = Range(*state, r->cpMin, r->cpMax);
        state->Select(a, b);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(state->SelMax());
    }
    case EM_EXLINEFROMCHAR:
      return state->LineOf(static_cast<size_t>(std::max<LPARAM>(0, lParam)));
    case EM_GETTEXTRANGE: {
      auto* r = reinterpret_cast<TEXTRANGEA*>(lParam);
      if (!r || !r->lpstrText) return 0;
      auto [a, b] = Range(*state, r->chrg.cpMin, r->chrg.cpMax);
      // The caller's buffer must hold b - a + 1 bytes. The message carries no buffer size.
      std::memcpy(r->lpstrText, state->text.data() + a, b - a);
      r->lpstrText[b - a] = 0;
      return static_cast<LRESULT>(b - a);
    }
    case EM_GETTEXTLENGTHEX: {
      auto* g = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam);
      size_t n = state->text.size();
      // With GTL_USECRLF, every break whose length is 1 counts as two characters. The loop steps
      // over whole breaks, and over single characters where BreakAt returns 0.
      if (g && (g->flags & GTL_USECRLF))
        for (size_t i = 0; i < state->text.size();) {
          size_t b = state->BreakAt(i);
          if (b == 1) ++n;
          i += b ? b : 1;
        }
      return static_cast<LRESULT>(n);
    }
    case EM_GETSELTEXT: {
      auto* out = reinterpret_cast<char*>(lParam);
      if (!out) return 0;
      size_t n = state->SelMax() - state->SelMin();
      std::memcpy(out, state->text.data() + state->SelMin(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case EM_STREAMIN:
      return StreamIn(hwnd, *state, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_STREAMOUT:
      return StreamOut(*state, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_SETEVENTMASK: {
      DWORD old = state->eventMask;
      state->eventMask = static_cast<DWORD>(lParam);
      return old;
    }
    case EM_GETEVENTMASK:
      return state->eventMask;
    case EM_SETBKGNDCOLOR: {
      // 0xFFFFFFFF stands for the system window colour, and a nonzero wParam returns to it. The
      // previous colour is returned as it actually showed.
      COLORREF old = state->background == 0xFFFFFFFF ? GetSysColor(COLOR_WINDOW) : state->background;
      state->background = wParam ? 0xFFFFFFFF : static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    // Formatting messages are accepted and have no effect on the plain text.
    case EM_SETCHARFORMAT:
    case EM_SETPARAFORMAT:
    case EM_SETTARGETDEVICE:
    case EM_CANPASTE:
      return TRUE;
    case EM_GETCHARFORMAT:
    case EM_GETPARAFORMAT:
    case EM_HIDESELECTION:
    case EM_SETOPTIONS:
    case EM_GETOPTIONS:
    case EM_SETUNDOLIMIT:
      return 0;
    case EM_FINDTEXT:
      // Text search reports not found.
      return -1;
    default:
      return EditProcOf(hwnd, msg, wParam, lParam, true);
  }
}

LRESULT CALLBACK RichEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return RichProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterRichEditClass(int version) {
  // Version 1 registers under RICHEDIT_CLASS10A and every other version under RICHEDIT_CLASSA. A
  // class that already exists is not added again.
  const char* name = version == 1 ? RICHEDIT_CLASS10A : RICHEDIT_CLASSA;
  if (!FindClass(name)) AddSystemClass(name, RichEditProc, CS_DBLCLKS, 0, nullptr, nullptr);
}

}  // namespace win32::detail
