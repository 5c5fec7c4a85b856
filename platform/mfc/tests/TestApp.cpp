/*
 * Builds the small MDI program the tests drive and the fixture that starts and stops it. The
 * document, view, frames and application each log a "receiver:id" entry into the shared Ran() list
 * when a routed command reaches them, so tests can tell which handler won. RegisterResources
 * supplies the menus, strings, toolbar, bitmap and accelerators under the ids that InitInstance
 * and CMainFrame::OnCreate load. SetUp resets the process-wide state and moves into a fresh
 * temporary folder. Start then runs AfxWinInit, InitInstance and the pending scripted actions, in
 * that order. TearDown checks that no scripted actions are left, closes what is open and removes
 * the folder.
 */
#include "TestApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>

#include "win32/ModulePath.h"
#include "win32/Profile.h"
#include "win32/Registry.h"
#include "win32/Resources.h"

namespace mfctest {

// A function-local static, so the list exists on first use and outlives each test; SetUp clears
// it, so entries never carry over between tests.
std::vector<std::string>& Ran() {
  static std::vector<std::string> ran;
  return ran;
}

namespace {
// For example, Note("doc", 32802) appends "doc:32802".
void Note(const char* who, UINT id) { Ran().push_back(std::string(who) + ":" + std::to_string(id)); }
}  // namespace

// ---- document ---------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTestDoc, CDocument)

BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
  ON_COMMAND(kDocCommand, OnDocCommand)
  ON_COMMAND(kViewAndDoc, OnViewAndDoc)
  ON_COMMAND(kDocAndApp, OnDocAndApp)
  ON_COMMAND(kOutOfMemory, OnOutOfMemory)
  ON_UPDATE_COMMAND_UI(kDisabledByDoc, OnUpdateDisabledByDoc)
END_MESSAGE_MAP()

void CTestDoc::Serialize(CArchive& ar) {
  // Records the path of the archive's file, or an empty string when the archive has no file,
  // beside the document's own path name at that moment, so tests can compare the two.
  pathSeenBySerialize = ar.GetFile() ? ar.GetFile()->GetFilePath().GetString() : "";
  pathNameDuringSerialize = GetPathName().GetString();
  if (ar.IsStoring()) {
    for (const std::string& line : lines) {
      ar.WriteString((line + "\n").c_str());
      if (failWhileSaving) {
        // Flushing first makes the line just written reach the archive's file before the throw, so
        // a test can inspect what a failed save leaves.
        ar.Flush();
        AfxThrowFileException(CFileException::diskFull, 28, ar.GetFile()->GetFilePath());
      }
      if (outOfMemoryWhileSaving) {
        ar.Flush();
        // Throws std::bad_alloc rather than a framework exception, which reaches a different catch
        // than the file exception above.
        throw std::bad_alloc();
      }
    }
  } else {
    // Cleared before loading, so reading into a reused document replaces its lines instead of
    // appending to them.
    lines.clear();
    CString line;
    while (ar.ReadString(line)) lines.push_back(line.GetString());
    if (!lines.empty() && lines.front() == "refuse") {
      // The message box comes before the throw, so a scripted run must answer it. The exception is
      // thrown as a heap pointer, as framework exceptions are.
      AfxMessageBox("refused", MB_OK);
      throw new CUserException;
    }
    if (!lines.empty() && lines.front() == "nomemory") throw std::bad_alloc();
  }
}

BOOL CTestDoc::OnNewDocument() {
  // Counts only when the base class succeeded, so newDocuments is the number of successful new
  // documents.
  if (!CDocument::OnNewDocument()) return FALSE;
  ++newDocuments;
  return TRUE;
}

void CTestDoc::OnDocCommand() {
  Note("doc", kDocCommand);
  // Marking the document modified is what makes closing it ask whether to save, which a script
  // must then answer.
  SetModifiedFlag(TRUE);
}
void CTestDoc::OnViewAndDoc() { Note("doc", kViewAndDoc); }
void CTestDoc::OnDocAndApp() { Note("doc", kDocAndApp); }
void CTestDoc::OnOutOfMemory() {
  // Logged before the throw, so Ran().back() proves the handler was reached even though it never
  // returns.
  Note("doc", kOutOfMemory);
  throw std::bad_alloc();
}
// The view owns the command, yet this document-level update handler still disables it.
void CTestDoc::OnUpdateDisabledByDoc(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }

// ---- view ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTestView, CView)

BEGIN_MESSAGE_MAP(CTestView, CView)
  ON_COMMAND(kViewCommand, OnViewCommand)
  ON_COMMAND(kViewAndDoc, OnViewAndDoc)
  ON_COMMAND(kDisabledByDoc, OnDisabledByDoc)
  ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
  ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
  ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, CView::OnFilePrint)
  ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_DIRECT, OnUpdatePrint)
END_MESSAGE_MAP()

bool CTestView::printable = true;
// printable is static, so one flag governs every view; SetUp sets it back to true for each test.
void CTestView::OnUpdatePrint(CCmdUI* cmdUI) { cmdUI->Enable(printable); }

void CTestView::OnInitialUpdate() {
  ++initialUpdates;
  CView::OnInitialUpdate();
}

// The hint is stored as decimal text; a hint of 3 appends "3".
void CTestView::OnUpdate(CView*, LPARAM hint, CObject*) { updates.push_back(std::to_string(hint)); }

void CTestView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) {
  // Only activations are counted; deactivations pass straight to the base class.
  if (activate) ++activations;
  CView::OnActivateView(activate, activateView, deactiveView);
}

void CTestView::OnViewCommand() { Note("view", kViewCommand); }
void CTestView::OnViewAndDoc() { Note("view", kViewAndDoc); }
void CTestView::OnDisabledByDoc() { Note("view", kDisabledByDoc); }
void CTestView::OnEditUndo() { Note("view", ID_EDIT_UNDO); }
void CTestView::OnUpdateEditUndo(CCmdUI* cmdUI) { cmdUI->Enable(undoEnabled); }

// ---- frames ------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
  ON_COMMAND(kChildCommand, OnChildCommand)
END_MESSAGE_MAP()

void CChildFrame::OnChildCommand() { Note("child", kChildCommand); }

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
  ON_WM_CREATE()
  ON_COMMAND(kMainCommand, OnMainCommand)
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCTA cs) {
  // The base class must create the frame first; returning -1 makes the frame's creation fail.
  if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
  static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  // Toolbar 128 and its bitmap come from RegisterResources. Any failure here returns -1, which
  // makes LoadFrame fail and InitInstance return FALSE.
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
      !m_wndToolBar.LoadToolBar(128)) {
    TRACE0("Failed to create toolbar\n");
    return -1;
  }
  // The 4 passed here is the number of entries in indicators above; the two must stay equal.
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 4)) {
    TRACE0("Failed to create status bar\n");
    return -1;
  }
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  // Docking needs both the bar and the frame enabled first, which the two lines above do.
  DockControlBar(&m_wndToolBar);
  return 0;
}

void CMainFrame::OnMainCommand() { Note("main", kMainCommand); }

// ---- application ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
  ON_COMMAND(kAppCommand, OnAppCommand)
  ON_COMMAND(kDocAndApp, OnDocAndApp)
END_MESSAGE_MAP()

void CTestApp::OnAppCommand() { Note("app", kAppCommand); }
void CTestApp::OnDocAndApp() { Note("app", kDocAndApp); }

BOOL CTestApp::InitInstance() {
  Enable3dControls();
  LoadStdProfileSettings(4);
  // The template must be registered before ProcessShellCommand, since that call creates documents
  // through it. Id 129 ties it to string resource 129 and menu 129.
  AddDocTemplate(new CMultiDocTemplate(129, RUNTIME_CLASS(CTestDoc), RUNTIME_CLASS(CChildFrame),
                                       RUNTIME_CLASS(CTestView)));
  auto* main = new CMainFrame;
  if (!main->LoadFrame(128)) return FALSE;
  // m_pMainWnd is set before the command line is processed, so documents opened there find their
  // main window.
  m_pMainWnd = main;
  EnableShellOpen();
  RegisterShellFileTypes(TRUE);
  CCommandLineInfo info;
  ParseCommandLine(info);
  // A failed shell command makes InitInstance return FALSE, which Start reports as false.
  if (!ProcessShellCommand(info)) return FALSE;
  main->ShowWindow(m_nCmdShow);
  main->UpdateWindow();
  return TRUE;
}

void RegisterResources() {
  // Resources are registered process-wide, and every test's SetUp calls this, so a static guard
  // makes only the first call register them.
  static bool done = false;
  if (done) return;
  done = true;
  using win32::MenuTemplateItem;
  win32::RegisterStringResource(nullptr, AFX_IDS_APP_TITLE, "talkwrt");
  win32::RegisterStringResource(nullptr, 128, "Talkwright");
  // The newline-separated fields describe the document type that template 129 uses; the ".DLG"
  // field matches the file names the tests save.
  win32::RegisterStringResource(
      nullptr, 129, "\nDialog\nDialog\nDialog Files (*.dlg)\n.DLG\nTalkwright.Document\nDialog Document");
  auto item = [](const char* text, UINT id, UINT flags = 0) {
    MenuTemplateItem m;
    m.text = text;
    m.id = id;
    m.flags = flags;
    return m;
  };
  auto popup = [](const char* text, std::vector<MenuTemplateItem> items) {
    MenuTemplateItem m;
    m.text = text;
    m.items = std::move(items);
    return m;
  };
  // One separator item is copied into each place it appears in the menus.
  MenuTemplateItem separator = item("", 0, MF_SEPARATOR);
  // Menu 128 belongs to the main frame when no document is open. Menu 129 is the document
  // template's menu, which adds Close, Save, Save As, Edit and Window.
  win32::RegisterMenuResource(nullptr, 128,
                              {popup("&File", {item("&New\tCtrl+N", ID_FILE_NEW), item("&Open...\tCtrl+O", ID_FILE_OPEN),
                                               separator, item("Recent File", ID_FILE_MRU_FILE1), separator,
                                               item("E&xit", ID_APP_EXIT)})});
  win32::RegisterMenuResource(
      nullptr, 129,
      {popup("&File", {item("&New\tCtrl+N", ID_FILE_NEW), item("&Open...\tCtrl+O", ID_FILE_OPEN),
                       item("&Close", ID_FILE_CLOSE), item("&Save\tCtrl+S", ID_FILE_SAVE),
                       item("Save &As...", ID_FILE_SAVE_AS), separator, item("Recent File", ID_FILE_MRU_FILE1),
                       separator, item("E&xit", ID_APP_EXIT)}),
       popup("&Edit", {item("&Undo\tCtrl+Z", ID_EDIT_UNDO), item("Nobody", kNobody)}),
       popup("&Window", {item("&New Window", ID_WINDOW_NEW), item("&Cascade", ID_WINDOW_CASCADE)})});
  win32::RegisterStringResource(nullptr, ID_FILE_NEW, "Create a new document\nNew");
  win32::RegisterStringResource(nullptr, ID_EDIT_UNDO, "Undo the last action\nUndo");
  // The separator takes no image, so four images are needed: New, Save, Undo and the handler-less
  // kNobody button.
  mfc::RegisterToolBarResource(nullptr, 128, {ID_FILE_NEW, ID_FILE_SAVE, ID_SEPARATOR, ID_EDIT_UNDO, kNobody});
  // The strip is 64 by 15 pixels: four 16-pixel-wide images side by side.
  std::vector<COLORREF> strip(static_cast<size_t>(16 * 4 * 15));
  // For example, pixel index 20 is column 20, so (20 % 64) / 16 = 1, giving red 60; the four
  // images get red 0, 60, 120 and 180.
  for (size_t i = 0; i < strip.size(); ++i) strip[i] = RGB((i % 64) / 16 * 60, 0, 0);  // one red per image
  win32::RegisterBitmapResource(nullptr, 128, 16 * 4, 15, strip);
  // These match the shortcuts shown in the menu texts; a scripted "key Ctrl+N" reaches ID_FILE_NEW
  // through this table.
  win32::RegisterAcceleratorResource(nullptr, 128,
                                     {{FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},
                                      {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
                                      {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
                                      {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO}});
}

// ---- fixture ----------------------------------------------------------------------------------

void AppTest::SetUp() {
  // Each call below resets state that lives beyond one test: scripted actions, the registry store,
  // the command log and the print flag.
  RegisterResources();
  win32::ScriptedUser::Reset();
  RegStoreUseMemory();
  Ran().clear();
  CTestView::printable = true;
  // mkdtemp rewrites the XXXXXX in place, so pattern holds the created folder's name afterwards.
  char pattern[] = "/tmp/mfctestXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder = pattern;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  oldFolder = cwd;
  // Entering the folder and placing the program path inside it makes files written relative to
  // either location land where TearDown deletes them.
  ASSERT_EQ(chdir(folder.c_str()), 0);
  win32::SetProgramPath((folder + "/talkwrt").c_str());
}

void AppTest::TearDown() {
  // Checked first, because the cleanup below resets the scripted user and would hide leftover
  // actions.
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "scripted actions were left unplayed";
  if (app) {
    if (app->m_pMainWnd) {
      // Closing the documents can already take the main window away, so it is checked again before
      // DestroyWindow.
      app->CloseAllDocuments(TRUE);
      if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    }
    delete app;
    app = nullptr;
  }
  // Clears the framework's global application state so the next test's new CTestApp starts fresh.
  AfxResetApp();
  AfxDeleteTempObjects();
  win32::ScriptedUser::Reset();
  win32::SetProgramPath(nullptr);
  if (chdir(oldFolder.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << oldFolder;
  // The path is single-quoted for the shell; it comes from the mkdtemp pattern.
  std::string cmd = "rm -rf '" + folder + "'";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << folder;
}

bool AppTest::Start(std::vector<std::string> args) {
  // app is set before anything can fail, so TearDown deletes it even when Start returns false.
  app = new CTestApp;
  // args is taken by value so the program path can go in front. The argv pointers point into args,
  // which outlives both calls that use them.
  args.insert(args.begin(), Path("talkwrt"));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  if (!AfxWinInit(static_cast<int>(argv.size()), argv.data())) return false;
  if (!app->InitInstance()) return false;
  // Plays whatever start-up queued, so tests begin from the settled state after start-up.
  win32::ScriptedUser::RunUntilIdle();
  return true;
}

// The cast relies on InitInstance having made the main window a CMainFrame.
CMainFrame* AppTest::Main() const { return app ? static_cast<CMainFrame*>(app->m_pMainWnd) : nullptr; }

CTestDoc* AppTest::ActiveDoc() const {
  CMainFrame* main = Main();
  // Gives nullptr when there is no application, no main window or no active document.
  return main ? static_cast<CTestDoc*>(main->GetActiveDocument()) : nullptr;
}

CTestView* AppTest::ActiveView() const {
  CMainFrame* main = Main();
  // The active view is taken from the active MDI child, not from the main frame directly.
  CMDIChildWnd* child = main ? main->MDIGetActive() : nullptr;
  return child ? static_cast<CTestView*>(child->GetActiveView()) : nullptr;
}

std::string AppTest::Caption(CWnd* wnd) const {
  CString text;
  wnd->GetWindowText(text);
  return text.GetString();
}

std::string AppTest::ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void AppTest::WriteFile(const std::string& path, const std::string& bytes) {
  // trunc makes the file hold exactly bytes, whatever it held before.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Main() must not be null here, so Start must have succeeded.
void AppTest::Do(const win32::UserAction& action) { win32::ScriptedUser::Perform(Main()->m_hWnd, action); }

}  // namespace mfctest
