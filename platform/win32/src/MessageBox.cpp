// Message boxes: a dialog made on the fly with the text and the buttons of the
// box's type, run modally.
#include <algorithm>

#include "Controls.h"
#include "Gdi.h"
#include "Modal.h"

namespace win32::detail {

namespace {

// The list that holds the text of a box taller than the screen.
constexpr int kTextList = 0x7FF0;

struct BoxButton {
  int id;
  const char* text;
};

std::vector<BoxButton> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    case MB_CANCELTRYCONTINUE: return {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"}};
    default: return {{IDOK, "OK"}};
  }
}

// What the box's procedure needs: the box's type and, for a text taller than the
// screen allows, the rows its list shows.
struct BoxSetup {
  UINT type = 0;
  std::vector<std::string> listRows;
};

INT_PTR CALLBACK MessageBoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      const auto* setup = reinterpret_cast<const BoxSetup*>(lParam);
      UINT type = setup->type;
      SetWindowLongPtrA(box, DWLP_USER, static_cast<LONG_PTR>(type));
      if (HWND list = GetDlgItem(box, kTextList))
        for (const std::string& row : setup->listRows)
          SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
      auto buttons = ButtonsOf(type);
      size_t def = std::min(buttons.size() - 1, static_cast<size_t>((type & MB_DEFMASK) >> 8));
      SendMessageA(box, DM_SETDEFID, static_cast<WPARAM>(buttons[def].id), 0);
      DialogSetFocus(GetDlgItem(box, buttons[def].id));
      return FALSE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      UINT type = static_cast<UINT>(GetWindowLongPtrA(box, DWLP_USER));
      auto buttons = ButtonsOf(type);
      bool has = std::any_of(buttons.begin(), buttons.end(), [id](const BoxButton& b) { return b.id == id; });
      if (has) {
        EndDialog(box, id);
      } else if (id == IDCANCEL && (type & MB_TYPEMASK) == MB_OK) {
        // Escape on a box with only OK answers OK.
        EndDialog(box, IDOK);
      } else {
        // A command no button of the box answers (Escape where the box has no
        // Cancel) is ignored, as the box ignores it for a person: the command
        // that reached it tells of no action.
        --S().seenChanges;
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Names the box by its caption and its text; a long text by its first paragraph,
// so that a question whose first paragraph names what it is about (two folders, a
// file) is told from another by it. A paragraph past kBoxTextShown characters is
// cut.
constexpr size_t kBoxTextShown = 400;

std::string BoxText(UINT type, const std::string& caption, const std::string& text) {
  std::string shown = text;
  if (text.size() > 60) {
    shown = text.substr(0, text.find("\n\n"));
    if (shown.size() > kBoxTextShown) shown = shown.substr(0, kBoxTextShown - 3);
    if (shown.size() < text.size()) shown += "...";
  }
  return "message box '" + caption + "' (\"" + shown + "\")";
}

}  // namespace

}  // namespace win32::detail

using namespace win32::detail;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  Session& s = S();
  if (owner && !WinOrError(owner)) return 0;
  std::string body = text ? text : "";
  std::string title = caption ? caption : "Error";
  auto buttons = ButtonsOf(type);

  // Lay the box out in dialog units (2 x 2 pixels): the text over a row of 50 x 14
  // buttons, the whole box within the screen.
  const int screenWidth = (ScreenWidth() - 2 * kDialogFrame) / 2;
  const int screenHeight = (ScreenHeight() - kCaption - 2 * kDialogFrame) / 2;
  int longest = 0, run = 0;
  for (char c : body) {
    if (c == '\n') {
      run = 0;
    } else {
      longest = std::max(longest, ++run);
    }
  }
  int textWidth = std::min(longest * 4, 400);
  int buttonsWidth = static_cast<int>(buttons.size()) * 56 - 6;
  bool canClose = std::any_of(buttons.begin(), buttons.end(), [](const BoxButton& b) { return b.id == IDCANCEL; }) ||
                  (type & MB_TYPEMASK) == MB_OK;
  // The caption is never cut by the close box: its margins, its text (4 units a
  // character) and the close box beside it, up to the width of the screen.
  int captionWidth = static_cast<int>(std::min<size_t>(title.size(), static_cast<size_t>(screenWidth)));
  captionWidth = std::min(4 * captionWidth + (canClose ? 12 : 4), screenWidth);
  int width = std::min(std::max(std::max(textWidth, buttonsWidth) + 14, captionWidth), screenWidth);
  // The text is as tall as the rows the static control wraps it into at its width
  // (a word wider than the box, such as a long path, breaks inside itself).
  auto rowsAt = [&body](int pixels) {
    return LayOutText(body, DT_WORDBREAK | DT_NOPREFIX, std::max(pixels, kCharWidth),
                      [](std::string_view t) { return double(TextWidth(std::string(t))); });
  };
  const int textPixels = 2 * (width - 14);
  int textHeight = static_cast<int>(rowsAt(textPixels).size()) * (kCharHeight / 2);
  // A text taller than the screen allows goes into a list of its rows with a
  // scroll bar, in a box as tall as the screen, so that every row can be read.
  BoxSetup setup;
  setup.type = type;
  const int frame = 7 + 7 + 14 + 7;
  const bool tooTall = frame + textHeight > screenHeight;
  if (tooTall) {
    textHeight = std::max(screenHeight - frame, kCharHeight / 2);
    setup.listRows = rowsAt(textPixels - 2 * kBorder - kScrollBar);
  }
  win32::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | (canClose ? WS_SYSMENU : 0);
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) t.exStyle |= WS_EX_TOPMOST;
  t.cx = width;
  t.cy = frame + textHeight;
  t.caption = title;
  if (tooTall) {
    t.items.push_back(win32::dlg::ListBox(kTextList, 7, 7, width - 14, textHeight,
                                          WS_VSCROLL | LBS_NOSEL | LBS_NOINTEGRALHEIGHT));
  } else {
    t.items.push_back(win32::dlg::LText("", IDC_STATIC, 7, 7, width - 14, textHeight, SS_NOPREFIX));
    t.items.back().text = body;
  }
  int x = (width - buttonsWidth) / 2;
  for (const BoxButton& b : buttons) {
    t.items.push_back(win32::dlg::PushButton(b.text, b.id, x, 7 + textHeight + 7, 50, 14));
    x += 56;
  }

  win32::ShownBox shown;
  shown.kind = win32::ShownBox::Kind::MessageBox;
  shown.owner = owner;
  shown.caption = title;
  shown.text = body;
  shown.flags = type;
  size_t record = RecordShown(shown);

  // Without an owner a task-modal box disables every top-level window.
  std::vector<HWND> disabled;
  if (!owner && (type & MB_TASKMODAL))
    for (Window* w : std::vector<Window*>(s.topLevels))
      if (Win(w->hwnd) && !(w->style & WS_DISABLED)) {
        EnableWindow(w->hwnd, FALSE);
        disabled.push_back(w->hwnd);
      }
  auto reenable = [&disabled] {
    for (HWND h : disabled)
      if (IsWindow(h)) EnableWindow(h, TRUE);
  };
  INT_PTR answer = 0;
  // Taken before the box is made: its initialisation activates it.
  const HWND openedFrom = GetActiveWindow();
  try {
    HWND box = MakeDialog(nullptr, t, owner, MessageBoxProc, reinterpret_cast<LPARAM>(&setup), true);
    if (box) answer = RunDialog(box, owner ? TopLevelOf(Win(owner))->hwnd : nullptr, ModalKind::MessageBox,
                                BoxText(type, title, body), openedFrom);
  } catch (...) {
    reenable();
    throw;
  }
  reenable();
  ShownAt(record).answer = static_cast<int>(answer);
  return static_cast<int>(answer);
}

BOOL MessageBeep(UINT) { return TRUE; }
