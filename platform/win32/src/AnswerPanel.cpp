// The file dialogs' and folder browser's controls for a person at a display. They
// answer through the dialog's modal frame, the same path the scripted user takes.
#include "AnswerPanel.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "win32/FolderList.h"
#include "win32/Printing.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace win32::detail {

namespace {

// Control ids shared by the panel's layout, by Fill and by PanelProc; kType is the "Files of type"
// combo box.
constexpr int kWhere = 1091, kList = 1120, kName = 1152, kType = 1136;

// Per-dialog state. Subclass stores it in Panels under the dialog's handle, and it stays there
// until WM_NCDESTROY.
struct Panel {
  PanelKind kind = PanelKind::Open;
  bool many = false;  // an open box that takes several files of one folder
  ModalFrame* frame = nullptr;
  std::string folder;
  FileFilters filters;
  std::string pattern;  // the chosen type's wildcards; empty: every file
  // The window procedure the dialog had before Subclass, to which PanelProc forwards every message
  // it does not consume.
  WNDPROC old = nullptr;
};

std::unordered_map<HWND, Panel>& Panels() {
  static std::unordered_map<HWND, Panel> panels;
  return panels;
}

// For example, "C:\\docs\\a.lip" becomes "C:/docs/a.lip".
std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An absolute name is kept as it is. Otherwise "/home" and "x" give "/home/x", and "/" and "x"
// give "/x".
std::string Join(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
}

// The folder itself for "..", its parent; other names below it.
std::string Enter(const std::string& folder, const std::string& name) {
  if (name != "..") return Join(folder, name);
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  size_t slash = f.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : f.substr(0, slash);
}

// Each ';'-separated wildcard is tried with case folding, and "*.*" takes any name, even one
// without a dot. For example, "*.txt;*.md" matches "Read.MD".
bool Matches(const std::string& name, const std::string& pattern) {
  if (pattern.empty()) return true;
  size_t start = 0;
  // The loop also reaches an empty piece after a trailing ';', which is skipped; a piece without a
  // following ';' ends it.
  while (start <= pattern.size()) {
    size_t end = pattern.find(';', start);
    std::string one = pattern.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!one.empty() && (one == "*.*" || fnmatch(one.c_str(), name.c_str(), FNM_CASEFOLD) == 0)) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// "Look in: " and as much of the folder's path as the label holds on one line: a
// path too long keeps its end, the folder itself, after "...", from a separator
// where one is left.
std::string LookInText(HWND label, const std::string& folder) {
  const std::string prefix = "Look in: ";
  RECT room{};
  HDC dc = GetDC(label);
  // Without a device context or a client rectangle, the whole path is returned without shortening.
  if (!dc || !GetClientRect(label, &room)) {
    if (dc) ReleaseDC(label, dc);
    return prefix + folder;
  }
  auto fits = [&](const std::string& text) {
    SIZE size{};
    return GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size) && size.cx <= room.right;
  };
  std::string text = prefix + folder;
  if (!fits(text)) {
    // The longest end that fits: the widths grow with the length kept.
    size_t low = 0, high = folder.size();
    // A binary search on the number of trailing characters kept; mid rounds up so that low always
    // advances. With 40 characters it tries 20 first, then 30 or 10.
    while (low < high) {
      const size_t mid = (low + high + 1) / 2;
      if (fits(prefix + "..." + folder.substr(folder.size() - mid))) low = mid;
      else high = mid - 1;
    }
    std::string end = folder.substr(folder.size() - low);
    const size_t separator = end.find('/');
    // The kept end is cut back to its first '/' unless that slash is its last character, so
    // "ome/user/docs" becomes "/user/docs".
    if (separator != std::string::npos && separator + 1 < end.size()) end = end.substr(separator);
    text = prefix + "..." + end;
  }
  ReleaseDC(label, dc);
  return text;
}

void Fill(HWND dialog, Panel& p) {
  SetDlgItemTextA(dialog, kWhere, LookInText(GetDlgItem(dialog, kWhere), p.folder).c_str());
  HWND list = GetDlgItem(dialog, kList);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  std::vector<std::string> folders, files;
  // "[..]" leads the list except at the root, and the folder sort starts after it so it stays on
  // top.
  if (p.folder != "/") folders.push_back("[..]");
  std::vector<std::string> names;
  ListFolderNames(p.folder, names);
  for (const std::string& name : names) {
    // Names starting with a dot are hidden, which also keeps "." and ".." out of the listing.
    if (name[0] == '.') continue;
    if (IsFolder(Join(p.folder, name))) folders.push_back("[" + name + "]");
    else if (p.kind != PanelKind::Folder && Matches(name, p.pattern)) files.push_back(name);
  }
  std::sort(folders.begin() + (p.folder != "/" ? 1 : 0), folders.end());
  std::sort(files.begin(), files.end());
  for (const auto* group : {&folders, &files})
    for (const std::string& entry : *group) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
}

// The entry `i` of the list as a name, and whether it is a folder ("[name]").
std::string EntryAt(HWND list, LRESULT i, bool* folder) {
  *folder = false;
  if (i < 0) return "";
  char text[1024] = {};
  // An entry whose text does not fit the 1024-byte buffer comes back empty and not a folder.
  if (SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof text)) return "";
  SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
  std::string entry = text;
  *folder = entry.size() >= 2 && entry.front() == '[' && entry.back() == ']';
  return *folder ? entry.substr(1, entry.size() - 2) : entry;
}

// The entry the list's selection stands on: of a list of several selections, the
// one the keyboard is on, when it is selected.
std::string Selected(HWND dialog, bool* folder) {
  HWND list = GetDlgItem(dialog, kList);
  const LRESULT i = SendMessageA(list, LB_GETCURSEL, 0, 0);
  const LRESULT count = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
  // LB_GETSELCOUNT is LB_ERR on a single-selection list, so this check applies only to
  // multi-select lists. There the caret item counts only when it is also selected.
  if (count != LB_ERR && (i < 0 || SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0)) {
    *folder = false;
    return "";
  }
  return EntryAt(list, i, folder);
}

// The files selected in the list, in its order (folders left out).
std::vector<std::string> SelectedFiles(HWND dialog) {
  HWND list = GetDlgItem(dialog, kList);
  std::vector<std::string> names;
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // A positive LB_GETSEL result means the item is selected.
    if (SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
    bool folder = false;
    std::string name = EntryAt(list, i, &folder);
    if (!folder && !name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// The whole text of the dialog's control `id`, however long: a name cut here would
// be chosen, and saved under, as if it were the one typed.
std::string ItemText(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  const int length = control ? GetWindowTextLengthA(control) : 0;
  if (length <= 0) return "";
  std::string text(static_cast<size_t>(length) + 1, '\0');
  // The buffer has room for the terminator, then shrinks to the count actually copied; a negative
  // count is clamped to 0.
  text.resize(static_cast<size_t>(std::max(GetWindowTextA(control, text.data(), length + 1), 0)));
  return text;
}

// A frame that refuses the action is reported through Fail, naming the action.
void Answer(Panel& p, const UserAction& action) {
  if (!p.frame->answer(action)) Fail("the dialog did not take " + action.Describe());
}

// Red, green and blue use 701, 702 and 703, both in the layout and when read back in Ok.
constexpr int kRed = 701;  // then green and blue

constexpr int kPrintFile = 801, kA4 = 811, kLetter = 812, kLandscape = 813;

// Dispatches on the panel's kind; every branch either answers the frame or leaves the dialog up
// for another try.
void Ok(HWND dialog, Panel& p) {
  if (p.kind == PanelKind::Print) {
    const std::string file = ItemText(dialog, kPrintFile);
    // With an empty file name, nothing is answered and the dialog stays.
    if (!file.empty()) Answer(p, user::Print(file));
    return;
  }
  if (p.kind == PanelKind::PrintSetup) {
    // A checked Letter button gives DMPAPER_LETTER; anything else gives A4.
    Answer(p, user::PrintSetup(SendDlgItemMessageA(dialog, kLetter, BM_GETCHECK, 0, 0) == BST_CHECKED ? DMPAPER_LETTER : DMPAPER_A4,
                               SendDlgItemMessageA(dialog, kLandscape, BM_GETCHECK, 0, 0) == BST_CHECKED));
    return;
  }
  if (p.kind == PanelKind::Colour) {
    // A part the colour cannot hold (past 255, past 32 bits, or none) is named in a
    // box and the panel stays for another answer.
    static const char* const kParts[] = {"red", "green", "blue"};
    int part[3];
    for (int i = 0; i < 3; ++i) {
      BOOL ok = FALSE;
      // Read unsigned, so "-1" fails ok, while "300" passes ok but fails the range check.
      const UINT value = GetDlgItemInt(dialog, kRed + i, &ok, FALSE);
      if (!ok || value > 255) {
        HWND edit = GetDlgItem(dialog, kRed + i);
        std::string typed(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
        typed.resize(static_cast<size_t>(GetWindowTextA(edit, typed.data(), static_cast<int>(typed.size()))));
        const std::string text =
            std::string("The ") + kParts[i] + " part \"" + typed + "\" is not a whole number from 0 to 255.";
        MessageBoxA(dialog, text.c_str(), "Color", MB_OK | MB_ICONEXCLAMATION);
        DialogSetFocus(edit);
        return;
      }
      part[i] = static_cast<int>(value);
    }
    Answer(p, user::Colour(RGB(part[0], part[1], part[2])));
    return;
  }
  if (p.kind == PanelKind::Folder) {
    bool folder = false;
    std::string chosen = Selected(dialog, &folder);
    // With no folder selected, or with "..", the answer is the folder shown.
    Answer(p, user::Folder(folder && chosen != ".." ? Join(p.folder, chosen) : p.folder));
    return;
  }
  // Enter on a folder of the list enters it, as a double click does.
  bool folder = false;
  // The list selection counts only while the list has the keyboard; Enter in the name box uses the
  // typed text.
  const std::string chosen = GetFocus() == GetDlgItem(dialog, kList) ? Selected(dialog, &folder) : "";
  if (folder) {
    p.folder = Enter(p.folder, chosen);
    Fill(dialog, p);
    return;
  }
  const std::string typed = ItemText(dialog, kName);
  std::vector<std::string> names;
  // Quoted lists are read only by an open box; a save box takes the typed text as one name.
  if (p.kind == PanelKind::Open && SplitQuotedNames(typed, names)) {
    // The quoted list the box shows for several files, or one typed so: each a
    // file of the folder shown.
    if (names.size() > 1 && !p.many) {
      MessageBoxA(dialog, "Choose one file only: this box opens one file.", "Open", MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if (names.size() > 1) {
      Answer(p, user::OpenFiles(p.folder, names));
      return;
    }
  }
  // A single quoted name is unwrapped, so "\"a.lip\"" becomes "a.lip".
  std::string name = Slashed(names.size() == 1 ? names[0] : typed);
  if (name.empty()) return;
  std::string path = Join(p.folder, name);
  // A name that is a folder enters it and clears the box instead of answering.
  if (IsFolder(path)) {
    p.folder = path;
    SetDlgItemTextA(dialog, kName, "");
    Fill(dialog, p);
    return;
  }
  Answer(p, p.kind == PanelKind::Save ? user::SaveFile(path) : user::OpenFile(path));
}

LRESULT CALLBACK PanelProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = Panels().find(dialog);
  // Messages to a dialog without an entry, such as after WM_NCDESTROY, return 0.
  if (it == Panels().end()) return 0;
  Panel& p = it->second;
  // Copied first because the entry, and p with it, is erased on WM_NCDESTROY before forwarding.
  WNDPROC old = p.old;
  if (msg == WM_COMMAND) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDOK) {
      Ok(dialog, p);
      return 0;
    }
    if (id == IDCANCEL) {
      Answer(p, user::Cancel());
      return 0;
    }
    if (id == kType && code == CBN_SELCHANGE) {
      LRESULT chosen = SendDlgItemMessageA(dialog, kType, CB_GETCURSEL, 0, 0);
      // Combo items are added in filter order, so item i is filter i; an out-of-range index
      // changes nothing.
      if (chosen >= 0 && static_cast<size_t>(chosen) < p.filters.size()) {
        p.pattern = p.filters[static_cast<size_t>(chosen)].second;
        Fill(dialog, p);
      }
      return 0;
    }
    if (id == kList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
      bool folder = false;
      std::string chosen = Selected(dialog, &folder);
      // In a multi-select list the name box mirrors the selected files: one plainly, several
      // quoted, none leaving it as it was.
      if (code == LBN_SELCHANGE && p.many) {
        // The files chosen, as the name box takes several: each in quotes.
        const std::vector<std::string> files = SelectedFiles(dialog);
        if (files.size() == 1) SetDlgItemTextA(dialog, kName, files[0].c_str());
        if (files.size() > 1) SetDlgItemTextA(dialog, kName, QuotedNames(files).c_str());
      } else if (code == LBN_SELCHANGE && !folder && p.kind != PanelKind::Folder) {
        SetDlgItemTextA(dialog, kName, chosen.c_str());
      }
      if (code == LBN_DBLCLK && folder) {
        p.folder = Enter(p.folder, chosen);
        Fill(dialog, p);
      } else if (code == LBN_DBLCLK && p.kind != PanelKind::Folder) {
        Ok(dialog, p);
      }
      return 0;
    }
  }
  if (msg == WM_NCDESTROY) Panels().erase(it);
  return CallWindowProcA(old, dialog, msg, wParam, lParam);
}

// The entry, with the previous procedure, is stored before PanelProc is installed, so PanelProc
// never sees a message without it.
void Subclass(HWND dialog, Panel p) {
  p.old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(dialog, GWLP_WNDPROC));
  Panels()[dialog] = p;
  SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PanelProc));
}

// The box gives its first stop the keyboard as it opens.
INT_PTR CALLBACK PanelDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// Coordinates are given in dialog units and doubled into pixels.
HWND Add(HWND dialog, const char* cls, const char* text, DWORD style, int id, int x, int y, int cx, int cy,
         DWORD exStyle = 0) {
  // Dialog units are 2 x 2 pixels.
  return CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x * 2, y * 2, cx * 2, cy * 2, dialog,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

}  // namespace

// For example, `  "a.lip"  "b.lip"` yields a.lip and b.lip, while `"a" b` is refused because 'b'
// is not a quote.
bool SplitQuotedNames(const std::string& text, std::vector<std::string>& names) {
  names.clear();
  size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos || text[at] != '"') return false;
  while (at != std::string::npos) {
    if (text[at] != '"') return false;
    const size_t close = text.find('"', at + 1);
    if (close == std::string::npos) return false;
    std::string name = text.substr(at + 1, close - at - 1);
    if (name.empty()) return false;
    names.push_back(std::move(name));
    at = text.find_first_not_of(' ', close + 1);
  }
  return true;
}

std::string QuotedNames(const std::vector<std::string>& names) {
  std::string text;
  // {"a.lip", "b.lip"} gives "\"a.lip\" \"b.lip\"", and an empty list gives "".
  for (const std::string& name : names) text += (text.empty() ? "\"" : " \"") + name + "\"";
  return text;
}

void AddAnswerPanel(HWND dialog, PanelKind kind, ModalFrame& frame, const std::string& folder,
                    const std::string& name, const FileFilters& filters, size_t chosen, bool many) {
  // Headless, or on a dead dialog, nothing is added, and ChosenFileType then gives -1.
  if (!S().display.load() || !IsWindow(dialog)) return;
  Panel p;
  p.kind = kind;
  // Several files are allowed only in an open box, whatever many says.
  p.many = many && kind == PanelKind::Open;
  p.frame = &frame;
  p.filters = filters;
  // An out-of-range chosen leaves the pattern empty, so every file is listed.
  if (chosen < filters.size()) p.pattern = filters[chosen].second;
  p.folder = Slashed(folder);
  // A missing or empty folder falls back to the current directory, or "/" if getcwd fails.
  if (p.folder.empty() || !IsFolder(p.folder)) {
    char cwd[4096];
    p.folder = getcwd(cwd, sizeof cwd) ? cwd : "/";
  }
  RECT client;
  GetClientRect(dialog, &client);
  // Halving the client size matches Add's doubling.
  int width = client.right / 2, height = client.bottom / 2;  // in dialog units
  // A folder browser has no name or type rows, so its list starts lower and ends nearer the
  // bottom.
  int listTop = kind == PanelKind::Folder ? 40 : 18;
  int listBottom = height - (kind == PanelKind::Folder ? 24 : 56);
  Add(dialog, "STATIC", "", SS_NOPREFIX | SS_LEFTNOWORDWRAP, kWhere, 7, listTop - 11, width - 14, 8);
  Add(dialog, "LISTBOX", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | (p.many ? LBS_EXTENDEDSEL : 0), kList,
      7, listTop, width - 14, listBottom - listTop);
  if (kind != PanelKind::Folder) {
    Add(dialog, "STATIC", "File name:", 0, IDC_STATIC, 7, height - 52, 40, 8);
    Add(dialog, "EDIT", name.c_str(), ES_AUTOHSCROLL | WS_TABSTOP, kName, 66, height - 54, width - 73, 12,
        WS_EX_CLIENTEDGE);
    Add(dialog, "STATIC", "Files of type:", 0, IDC_STATIC, 7, height - 36, 57, 8);
    HWND types = Add(dialog, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_TABSTOP, kType, 66, height - 38,
                     width - 73, 80);
    for (const auto& [description, wildcards] : filters)
      SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(description.c_str()));
    if (chosen < filters.size()) SendMessageA(types, CB_SETCURSEL, chosen, 0);
  }
  const char* ok = kind == PanelKind::Save ? "Save" : kind == PanelKind::Open ? "Open" : "OK";
  Add(dialog, "BUTTON", ok, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, width - 114, height - 20, 50, 14);
  Add(dialog, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, width - 57, height - 20, 50, 14);
  Subclass(dialog, p);
  // Fill runs on the stored entry, so the folder it works with is the one PanelProc later reads
  // and changes.
  Fill(dialog, Panels()[dialog]);
  // The name field comes with its default text selected, so what a person types
  // replaces it.
  if (HWND focus = GetDlgItem(dialog, kind == PanelKind::Folder ? kList : kName)) DialogSetFocus(focus);
}

// With no selection, CB_GETCURSEL's CB_ERR also gives -1.
int ChosenFileType(HWND dialog) {
  if (Panels().find(dialog) == Panels().end()) return -1;
  const LRESULT chosen = SendDlgItemMessageA(dialog, kType, CB_GETCURSEL, 0, 0);
  return chosen < 0 ? -1 : static_cast<int>(chosen);
}

namespace {

// Makes, subclasses and shows a dialog answering frame as kind.
HWND ShowPanelDialog(const DialogTemplate& t, HWND owner, PanelKind kind, ModalFrame& frame) {
  // The panel carries no folder or filters; Ok reads these kinds straight from their controls.
  HWND dialog = MakeDialog(nullptr, t, owner, PanelDialogProc, 0, true);
  if (!dialog) return nullptr;
  Panel p;
  p.kind = kind;
  p.frame = &frame;
  Subclass(dialog, p);
  if (!frame.hwnd) frame.panel = dialog;
  ShowWindow(dialog, SW_SHOWNORMAL);
  return dialog;
}

}  // namespace

HWND ShowPrintPanel(HWND owner, bool setup, bool a4, bool landscape, ModalFrame& frame) {
  if (!S().display.load()) return nullptr;
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = 200;
  t.cy = 70;
  t.caption = setup ? "Print Setup" : "Print";
  if (setup) {
    // The two sizes are one group and one tab stop: the arrows choose between them.
    t.items.push_back(dlg::AutoRadioButton("A&4", kA4, 7, 8, 60, 10, WS_GROUP | WS_TABSTOP));
    t.items.push_back(dlg::AutoRadioButton("&Letter", kLetter, 7, 22, 60, 10));
    t.items.push_back(dlg::AutoCheckBox("L&andscape", kLandscape, 90, 8, 80, 10, WS_GROUP));
  } else {
    t.items.push_back(dlg::LText("Print to the PDF &file:", IDC_STATIC, 7, 8, 120, 8));
    t.items.push_back(dlg::EditText(kPrintFile, 7, 20, 186, 12, ES_AUTOHSCROLL));
  }
  t.items.push_back(dlg::DefPushButton("OK", IDOK, 86, 49, 50, 14, WS_GROUP));
  t.items.push_back(dlg::PushButton("Cancel", IDCANCEL, 143, 49, 50, 14));
  HWND dialog = ShowPanelDialog(t, owner, setup ? PanelKind::PrintSetup : PanelKind::Print, frame);
  if (!dialog) return nullptr;
  if (setup) {
    CheckDlgButton(dialog, a4 ? kA4 : kLetter, BST_CHECKED);
    CheckDlgButton(dialog, kLandscape, landscape ? BST_CHECKED : BST_UNCHECKED);
    // The keyboard starts on the size chosen, where the arrows choose another.
    DialogSetFocus(GetDlgItem(dialog, a4 ? kA4 : kLetter));
  } else {
    char cwd[4096];
    // The default is print.pdf in the current directory, or /tmp/print.pdf when getcwd fails.
    std::string file = std::string(getcwd(cwd, sizeof cwd) ? cwd : "/tmp") + "/print.pdf";
    SetDlgItemTextA(dialog, kPrintFile, file.c_str());
    DialogSetFocus(GetDlgItem(dialog, kPrintFile));
  }
  return dialog;
}

HWND ShowColourPanel(HWND owner, COLORREF initial, ModalFrame& frame) {
  if (!S().display.load()) return nullptr;
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = 150;
  t.cy = 82;
  t.caption = "Color";
  const char* names[] = {"&Red:", "&Green:", "&Blue:"};
  for (int i = 0; i < 3; ++i) {
    t.items.push_back(dlg::LText(names[i], IDC_STATIC, 7, 9 + 16 * i, 30, 8));
    // ES_NUMBER limits typing to digits, while Ok still checks the range.
    t.items.push_back(dlg::EditText(kRed + i, 40, 7 + 16 * i, 30, 12, ES_NUMBER));
  }
  t.items.push_back(dlg::DefPushButton("OK", IDOK, 36, 61, 50, 14));
  t.items.push_back(dlg::PushButton("Cancel", IDCANCEL, 93, 61, 50, 14));
  HWND dialog = ShowPanelDialog(t, owner, PanelKind::Colour, frame);
  if (!dialog) return nullptr;
  // For example, RGB(10, 20, 30) fills the boxes with 10, 20 and 30.
  BYTE parts[3] = {GetRValue(initial), GetGValue(initial), GetBValue(initial)};
  for (int i = 0; i < 3; ++i) SetDlgItemInt(dialog, kRed + i, parts[i], FALSE);
  DialogSetFocus(GetDlgItem(dialog, kRed));
  return dialog;
}

}  // namespace win32::detail
