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
// last one the main window is asked to close. An action that does not fit (a key
// the window it reaches takes no action for included), or a
// prompt that finds no action (one still up when the script ends included), ends
// the run: the driver's error goes to standard error and the exit code is 2.
// Memory that runs out past every nearer catch ends any run, played or not, with
// exit code 1 and a line on standard error that says so.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <iostream>
#include <new>
#include <sstream>

#include "mfc/Afx.h"
#include "win32/Display.h"
#include "win32/PlayWords.h"
#include "win32/TestDriver.h"

namespace {

using win32::UserAction;
namespace user = win32::user;

CFrameWnd* MainFrame() {
  CWnd* main = AfxGetMainWnd();
  return main && main->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(main) : nullptr;
}

CView* ActiveView() {
  CFrameWnd* main = MainFrame();
  CFrameWnd* frame = main ? main->GetActiveFrame() : nullptr;
  return frame ? frame->GetActiveView() : nullptr;
}

// One action of the script; false (with why) when the line does not parse. The
// words every program on the window layer shares come from there; the framework
// adds its command, tree and dump words.
bool ParseAction(const std::string& line, UserAction& action, std::string& why) {
  size_t space = line.find(' ');
  std::string verb = line.substr(0, space);
  std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  switch (win32::ParsePlayWord(verb, rest, action, why)) {
    case win32::PlayWord::Parsed: return true;
    case win32::PlayWord::Bad: return false;
    case win32::PlayWord::Unknown: break;
  }
  int id = 0;
  if (verb == "command") {
    if (!win32::PlayNumberOf(rest, id) || id <= 0 || id > 0xFFFF) return why = "command needs an id", false;
    action = user::Do([id](HWND) {
      if (CFrameWnd* main = MainFrame()) main->SendMessage(WM_COMMAND, static_cast<WPARAM>(id), 0);
    });
  } else if (verb == "tree") {
    if (rest.empty()) return why = "tree needs a path", false;
    action = user::Do([rest](HWND) {
      CView* view = ActiveView();
      if (!view || !view->m_hWnd) throw win32::ScriptError("scripted tree " + rest + ": no view is active");
      win32::ScriptedUser::Perform(::GetParent(view->m_hWnd), user::SelectTree(view->GetDlgCtrlID(), rest));
    });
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
    // Why, in words: the script a person named is not there, or is no file.
    error = std::string("cannot read the script ") + (path ? path : "") + (path ? ": " + WhyNotOpened(path, fe.m_lOsError) : "");
    return false;
  }
  // The size of the open file: a script is lines of actions, and a file larger than
  // any script (one line of gigabytes, say) is refused before a byte is read.
  const ULONGLONG size = file.GetLength();
  if (size > kMostPlayScriptBytes) {
    error = std::string("cannot read the script ") + path + ": the file holds " + std::to_string(size) +
            " bytes, more than the " + std::to_string(kMostPlayScriptBytes) + " bytes that can be read";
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
  // The run ends by closing the main window, as the user would; which no user
  // can while a box or dialog waits for an answer. Closed under it, the windows
  // that asked would be gone when the box returned to them.
  win32::ScriptedUser::Queue(user::Do([](HWND) {
    win32::ScriptedUser::FailIfWaiting();
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
  }));
  return true;
}

}  // namespace mfc

namespace mfc {
namespace {
// A played script belongs to the run that queued it: each run starts unplayed,
// and what it played ends with it (tests run the framework more than once).
struct RunPlayState {
  RunPlayState() { gPlaying = gFailed = false; }
  ~RunPlayState() { gPlaying = gFailed = false; }
};
}  // namespace
}  // namespace mfc

int AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  const mfc::RunPlayState runPlayState;
  // "--play FILE" belongs to the framework, not to the program's command line.
  // So do "--headless" and the choice of a display: a played script always runs
  // headless, anything else shows on the desktop named by DISPLAY when there is one.
  std::vector<char*> args;
  const char* play = nullptr;
  bool headless = false;
  // The program's name for what it says before the application has named itself.
  std::string program = argc > 0 && argv[0] ? argv[0] : "program";
  program = program.substr(program.rfind('/') + 1);
  const char* name = program.c_str();
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string(argv[i]) == "--play") {
      if (i + 1 >= argc) {
        fprintf(stderr, "%s: --play needs the file of a user script\n", name);
        return 2;
      }
      play = argv[++i];
      continue;
    }
    if (i > 0 && std::string(argv[i]) == "--headless") {
      headless = true;
      continue;
    }
    args.push_back(argv[i]);
  }
  bool desktop = false;
  if (play) {
    std::string error;
    if (!mfc::QueuePlayScript(play, error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
  } else if (!headless) {
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    desktop = win32::ChooseDisplay(count, args.data());
    args.resize(count);
  }
  if (!AfxWinInit(static_cast<int>(args.size()), args.data())) {
    fprintf(stderr, "%s: the application could not be set up\n", name);
    return 1;
  }
  std::string opening;  // the file start-up opens
  int shellCommand = CCommandLineInfo::FileNew;
  {
    // A switch the program does not know is refused before anything starts.
    CCommandLineInfo info;
    app->ParseCommandLine(info);
    if (!info.m_strUnknownSwitch.IsEmpty()) {
      fprintf(stderr,
              "%s: unknown switch '%s': the switches are /p, /pt, /dde, /unregister, /unregserver and /embedding "
              "(or with -), and --play FILE and --headless; a file whose name starts with '-' is given with its "
              "folder (./%s)\n",
              name, info.m_strUnknownSwitch.GetString(), info.m_strUnknownSwitch.GetString());
      return 2;
    }
    // A run that would end at once ends before start-up: it writes nothing (no
    // profile, no file types in the registry) and says why.
    if (info.m_nShellCommand == CCommandLineInfo::FilePrint && info.m_strFileName.IsEmpty()) {
      fprintf(stderr, "%s: /p needs the file to print (/p FILE)\n", name);
      return 2;
    }
    if (info.m_nShellCommand == CCommandLineInfo::FilePrintTo) {
      // Printing goes to PDF files here: there is no printer to name.
      fprintf(stderr, "%s: /pt (print to a named printer) is not available: pages are printed to PDF files\n",
              app->m_pszAppName ? app->m_pszAppName : name);
      return 1;
    }
    // Headless with no script and no action queued, nobody could use the windows:
    // the program says so and ends instead of waiting for no one. A print or an
    // unregistration does its work and ends without anyone.
    if (!play && !desktop && win32::ScriptedUser::Pending() == 0 &&
        info.m_nShellCommand != CCommandLineInfo::FilePrint &&
        info.m_nShellCommand != CCommandLineInfo::AppUnregister) {
      fprintf(stderr,
              "%s: running headless (--headless, or no display) without a script: nobody can use its windows, so it "
              "ends here (exit 2); give --play FILE, or start it on a desktop without --headless\n",
              name);
      return 2;
    }
    shellCommand = info.m_nShellCommand;
    opening = info.m_strFileName.Std();
  }
  try {
    if (!app->InitInstance()) {
      // "/p FILE" ends start-up after printing: a job that printed is success; so
      // does "/unregister", which succeeds when the types are gone.
      int code = app->m_nCommandLinePrintPages > 0 || app->m_bCommandLineUnregistered ? 0 : 1;
      // Start-up that failed on the file it was to open (its box answered) says so
      // where the person looks after the box has gone.
      if (code == 1 && shellCommand == CCommandLineInfo::FileOpen)
        fprintf(stderr, "%s: start-up ended: %s could not be opened\n", name, opening.c_str());
      else if (code == 1 && (shellCommand == CCommandLineInfo::FileNew || shellCommand == CCommandLineInfo::FileDDE))
        fprintf(stderr, "%s: start-up ended before the program's window was ready\n", name);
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
  } catch (const std::bad_alloc&) {
    // Memory ran out where nothing nearer could go on without it (a window's
    // paint, a command): the program ends, saying so. Nothing is saved on the way
    // out, so every file on disk stays as it was; the text is fixed, as there may
    // be no memory to format one.
    fputs(app->m_pszAppName ? app->m_pszAppName : "program", stderr);
    fputs(": out of memory; the program ends and leaves its files as they were on disk\n", stderr);
    // The windows and documents go without a question (what unwound has let its
    // memory go); should even that run short, the process's end takes them.
    try {
      if (app->m_pMainWnd) {
        app->CloseAllDocuments(TRUE);
        if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
      }
    } catch (const std::bad_alloc&) {
    }
    return 1;
  }
}
