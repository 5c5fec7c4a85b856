// The scripted run: "--play FILE" on the command line plays a user script through
// the program's own loops, so that a program on the framework runs headless.
//
// One action per line; blank lines and lines starting with '#' are skipped:
//   key Ctrl+S            a key (Ctrl+, Shift+, Alt+; letters, digits, F1-F12, Delete,
//                         Insert, Enter, Escape, Tab, Space, Backspace, Home, End,
//                         Up, Down, Left, Right)
//   menu File/Save As...  a menu-bar item by its texts
//   command 57603         WM_COMMAND to the main window, as a menu item sends it
//   click ID              a control (toolbar buttons included)
//   type ID text          typing into an edit or combo box
//   select ID n           item n (0-based) of a list, combo or list view
//   tree A/B              selects the item in the active view's tree
//   answer yes|no|cancel|ok   the next message box
//   open PATH / save PATH / cancel    the next file dialog
//   print PATH            the next print dialog: print to the PDF file PATH
//   dump                  prints the program's state (see DumpState) to standard output
// Every action is queued at start-up and played by the loops in order; after the
// last one the main window is asked to close. An action that does not fit, or a
// prompt that finds no action, ends the run: the driver's error goes to standard
// error and the exit code is 2.
#include <cstdio>
#include <algorithm>
#include <iostream>
#include <sstream>

#include "mfc/Afx.h"
#include "win32/Display.h"
#include "win32/TestDriver.h"

namespace {

using win32::UserAction;
namespace user = win32::user;

bool KeyOf(std::string name, UINT& vk, bool& shift, bool& control, bool& alt) {
  shift = control = alt = false;
  for (;;) {
    if (name.rfind("Ctrl+", 0) == 0) {
      control = true;
      name = name.substr(5);
    } else if (name.rfind("Alt+", 0) == 0) {
      alt = true;
      name = name.substr(4);
    } else if (name.rfind("Shift+", 0) == 0) {
      shift = true;
      name = name.substr(6);
    } else {
      break;
    }
  }
  static const std::pair<const char*, UINT> named[] = {
      {"Delete", VK_DELETE}, {"Insert", VK_INSERT}, {"Enter", VK_RETURN}, {"Escape", VK_ESCAPE},
      {"Tab", VK_TAB},       {"Space", VK_SPACE},   {"Backspace", VK_BACK}, {"Home", VK_HOME},
      {"End", VK_END},       {"Up", VK_UP},         {"Down", VK_DOWN},      {"Left", VK_LEFT},
      {"Right", VK_RIGHT}};
  for (auto& [text, key] : named)
    if (name == text) {
      vk = key;
      return true;
    }
  if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
    vk = static_cast<UINT>(name[0]);
    return true;
  }
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    vk = static_cast<UINT>(name[0] - 'a' + 'A');
    return true;
  }
  if (name.size() >= 2 && name[0] == 'F') {
    int n = atoi(name.c_str() + 1);
    if (n >= 1 && n <= 12 && name == "F" + std::to_string(n)) {
      vk = static_cast<UINT>(VK_F1 + n - 1);
      return true;
    }
  }
  return false;
}

bool NumberOf(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = strtol(text.c_str(), &end, 10);
  if (*end || v < -0x7FFFFFFFL || v > 0x7FFFFFFFL) return false;
  value = static_cast<int>(v);
  return true;
}

CFrameWnd* MainFrame() {
  CWnd* main = AfxGetMainWnd();
  return main && main->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(main) : nullptr;
}

CView* ActiveView() {
  CFrameWnd* main = MainFrame();
  CFrameWnd* frame = main ? main->GetActiveFrame() : nullptr;
  return frame ? frame->GetActiveView() : nullptr;
}

// One action of the script; false (with why) when the line does not parse.
bool ParseAction(const std::string& line, UserAction& action, std::string& why) {
  size_t space = line.find(' ');
  std::string verb = line.substr(0, space);
  std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  int id = 0, n = 0;
  if (verb == "key") {
    UINT vk = 0;
    bool shift = false, control = false, alt = false;
    if (!KeyOf(rest, vk, shift, control, alt)) return why = "unknown key '" + rest + "'", false;
    action = user::Key(vk, shift, control, alt);
  } else if (verb == "menu") {
    if (rest.empty()) return why = "menu needs a path", false;
    action = user::MenuBar(rest);
  } else if (verb == "command") {
    if (!NumberOf(rest, id) || id <= 0 || id > 0xFFFF) return why = "command needs an id", false;
    action = user::Do([id](HWND) {
      if (CFrameWnd* main = MainFrame()) main->SendMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
    });
  } else if (verb == "click") {
    if (!NumberOf(rest, id)) return why = "click needs a control id", false;
    action = user::Click(id);
  } else if (verb == "type") {
    size_t gap = rest.find(' ');
    if (!NumberOf(rest.substr(0, gap), id)) return why = "type needs a control id", false;
    action = user::Type(id, gap == std::string::npos ? "" : rest.substr(gap + 1));
  } else if (verb == "select") {
    size_t gap = rest.find(' ');
    if (gap == std::string::npos || !NumberOf(rest.substr(0, gap), id) || !NumberOf(rest.substr(gap + 1), n))
      return why = "select needs a control id and an item", false;
    action = user::Select(id, n);
  } else if (verb == "tree") {
    if (rest.empty()) return why = "tree needs a path", false;
    action = user::Do([rest](HWND) {
      CView* view = ActiveView();
      if (!view || !view->m_hWnd) throw win32::ScriptError("scripted tree " + rest + ": no view is active");
      win32::ScriptedUser::Perform(::GetParent(view->m_hWnd), user::SelectTree(view->GetDlgCtrlID(), rest));
    });
  } else if (verb == "answer") {
    int button = rest == "yes" ? IDYES : rest == "no" ? IDNO : rest == "cancel" ? IDCANCEL : rest == "ok" ? IDOK : 0;
    if (!button) return why = "answer is yes, no, cancel or ok", false;
    action = user::Answer(button);
  } else if (verb == "open") {
    if (rest.empty()) return why = "open needs a path", false;
    action = user::OpenFile(rest);
  } else if (verb == "save") {
    if (rest.empty()) return why = "save needs a path", false;
    action = user::SaveFile(rest);
  } else if (verb == "print") {
    if (rest.empty()) return why = "print needs a path", false;
    action = user::Print(rest);
  } else if (verb == "cancel" && rest.empty()) {
    action = user::Cancel();
  } else if (verb == "dump" && rest.empty()) {
    action = user::Do([](HWND) {
      mfc::DumpState(std::cout);
      std::cout << std::flush;
    });
  } else {
    return why = "unknown action '" + line + "'", false;
  }
  return true;
}

// Depth first with a stack of the next item on each level: trees may be any
// depth. Deep trees make long indents, so lines go out as they are made.
void DumpTree(const CTreeCtrl& tree, HTREEITEM first, std::ostream& out) {
  static const std::string kBlanks(4096, ' ');
  std::vector<HTREEITEM> next;
  if (first) next.push_back(first);
  while (!next.empty()) {
    HTREEITEM item = next.back();
    for (size_t indent = 2 * next.size(); indent > 0;) {
      size_t n = std::min(indent, kBlanks.size());
      out.write(kBlanks.data(), static_cast<std::streamsize>(n));
      indent -= n;
    }
    out << tree.GetItemText(item).Std() << '\n';
    next.back() = tree.GetNextSiblingItem(item);
    if (HTREEITEM child = tree.GetChildItem(item)) next.push_back(child);
    while (!next.empty() && !next.back()) next.pop_back();
  }
}

}  // namespace

namespace mfc {

namespace {
bool gPlaying = false;
bool gFailed = false;
}  // namespace

bool IsPlayingScript() { return gPlaying; }

void NoteScriptedFailure() {
  if (gPlaying) gFailed = true;
}

std::string DumpState() {
  std::ostringstream out;
  DumpState(out);
  return out.str();
}

void DumpState(std::ostream& out) {
  CFrameWnd* main = MainFrame();
  if (!main) {
    out << "no main window\n";
    return;
  }
  CString caption;
  main->GetWindowText(caption);
  out << "caption: " + caption.Std() + "\n";
  CDocument* doc = main->GetActiveDocument();
  if (doc) {
    out << "document: " + doc->GetTitle().Std() + "\n";
    out << "path: " + doc->GetPathName().Std() + "\n";
    out << std::string("modified: ") + (doc->IsModified() ? "yes" : "no") + "\n";
  } else {
    out << "document: none\n";
  }
  if (CView* view = ActiveView()) {
    out << std::string("view: ") + view->GetRuntimeClass()->m_lpszClassName + "\n";
    if (view->IsKindOf(RUNTIME_CLASS(CTreeView))) {
      CTreeCtrl& tree = static_cast<CTreeView*>(view)->GetTreeCtrl();
      DumpTree(tree, tree.GetRootItem(), out);
    } else if (view->IsKindOf(RUNTIME_CLASS(CListView))) {
      CListCtrl& list = static_cast<CListView*>(view)->GetListCtrl();
      for (int i = 0; i < list.GetItemCount(); ++i) out << "  " + list.GetItemText(i, 0).Std() + "\n";
    }
  }
  if (CWnd* bar = main->GetMessageBar()) {
    CString text;
    bar->GetWindowText(text);
    out << "status: " + text.Std() + "\n";
  }
  for (CControlBar* bar : main->m_listControlBars) {
    if (!bar->IsKindOf(RUNTIME_CLASS(CToolBar))) continue;
    auto* toolbar = static_cast<CToolBar*>(bar);
    for (int i = 0; i < toolbar->GetCount(); ++i) {
      UINT id = 0, style = 0;
      int image = 0;
      toolbar->GetButtonInfo(i, id, style, image);
      if (style & TBBS_SEPARATOR) continue;
      out << "button " + std::to_string(id) + ((style & TBBS_DISABLED) ? " disabled" : " enabled") +
             ((style & TBBS_CHECKED) ? " checked" : " unchecked") + "\n";
    }
  }
}

bool ParsePlayScript(CArchive& ar, const std::string& name, std::vector<win32::UserAction>& actions,
                     std::string& error) {
  CString line;
  int number = 0;
  while (ar.ReadString(line)) {
    ++number;
    line.Trim();
    if (line.IsEmpty() || line[0] == '#') continue;
    UserAction action;
    std::string why;
    if (!ParseAction(line.Std(), action, why)) {
      error = name + ":" + std::to_string(number) + ": " + why;
      return false;
    }
    actions.push_back(std::move(action));
  }
  return true;
}

bool QueuePlayScript(const char* path, std::string& error) {
  CFile file;
  CFileException fe;
  if (!path || !file.Open(path, CFile::modeRead, &fe)) {
    error = std::string("cannot read the script ") + (path ? path : "");
    return false;
  }
  std::vector<UserAction> actions;
  try {
    CArchive ar(&file, CArchive::load);
    if (!ParsePlayScript(ar, path, actions, error)) return false;
  } catch (CException* e) {
    e->Delete();
    error = std::string("cannot read the script ") + path;
    return false;
  }
  gPlaying = true;
  for (UserAction& a : actions) win32::ScriptedUser::Queue(std::move(a));
  // The run ends by closing the main window, as the user would.
  win32::ScriptedUser::Queue(user::Do([](HWND) {
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
  }));
  return true;
}

}  // namespace mfc

int AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  // "--play FILE" belongs to the framework, not to the program's command line.
  // So do "--headless" and the choice of a display: a played script always runs
  // headless, anything else shows on the desktop named by DISPLAY when there is one.
  std::vector<char*> args;
  const char* play = nullptr;
  bool headless = false;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string(argv[i]) == "--play" && i + 1 < argc) {
      play = argv[++i];
      continue;
    }
    if (i > 0 && std::string(argv[i]) == "--headless") {
      headless = true;
      continue;
    }
    args.push_back(argv[i]);
  }
  if (play) {
    std::string error;
    if (!mfc::QueuePlayScript(play, error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
  } else if (!headless) {
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    win32::ChooseDisplay(count, args.data());
    args.resize(count);
  }
  if (!AfxWinInit(static_cast<int>(args.size()), args.data())) return 1;
  try {
    if (!app->InitInstance()) {
      // "/p FILE" ends start-up after printing: a job that printed is success.
      int code = app->m_nCommandLinePrintPages > 0 ? 0 : 1;
      if (app->m_pMainWnd) {
        app->CloseAllDocuments(TRUE);
        if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
      }
      app->ExitInstance();
      return code;
    }
    int code = app->Run();
    return code == 0 && mfc::gFailed ? 1 : code;
  } catch (const win32::ScriptError& e) {
    fprintf(stderr, "%s\n", e.what());
    if (app->m_pMainWnd) {
      app->CloseAllDocuments(TRUE);
      if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    }
    return 2;
  }
}
