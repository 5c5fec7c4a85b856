// The application: start-up from the command line, the message loop with idle
// work, templates, recent files, the profile file and the shell's file types.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "WndMaps.h"
#include "mfc/AfxWin.h"
#include "win32/ErrHandlingApi.h"
#include "win32/FileLock.h"
#include "win32/Profile.h"
#include "win32/Registry.h"

namespace {

// A function-local static holding the one registered application pointer. It is returned by
// reference so the constructor, the destructor and AfxResetApp can assign it. It stays null until
// a CWinApp is constructed.
CWinApp*& TheApp() {
  static CWinApp* app = nullptr;
  return app;
}

}  // namespace

CWinApp* AfxGetApp() { return TheApp(); }
CWnd* AfxGetMainWnd() { return TheApp() ? TheApp()->m_pMainWnd : nullptr; }
// Falls back to the running program's module handle when there is no application yet, or when
// AfxWinInit has not yet set m_hInstance.
HINSTANCE AfxGetInstanceHandle() { return TheApp() && TheApp()->m_hInstance ? TheApp()->m_hInstance : GetModuleHandleA(nullptr); }
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }
// Gives an empty string rather than null when there is no application or no name, so callers can
// pass the result straight to printf or MessageBoxA.
LPCTSTR AfxGetAppName() { return TheApp() && TheApp()->m_pszAppName ? TheApp()->m_pszAppName : ""; }
void AfxResetApp() { TheApp() = nullptr; }

// With an application, the box goes through its DoMessageBox, which supplies the app name as
// caption and an owner window. Without one, the box has a null caption.
int AfxMessageBox(LPCTSTR text, UINT type, UINT helpId) {
  if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(text, type, helpId);
  return ::MessageBoxA(::GetActiveWindow(), text, nullptr, type);
}

// A helpId of UINT(-1) means "use the prompt's own id". For example, AfxMessageBox(id, MB_OK,
// UINT(-1)) passes id as the help id.
int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
  CString text;
  text.LoadString(promptId);
  return AfxMessageBox(text, type, helpId == UINT(-1) ? promptId : helpId);
}

// Returns a null or empty path as an empty string. A relative path is joined to the working
// folder. lexically_normal then folds "." and ".." without touching the disk, so with the working
// folder /home/u, "a/../b.txt" becomes "/home/u/b.txt". Links are not resolved. If the working
// folder cannot be read, the path comes back unchanged.
CString AfxFullPath(LPCTSTR path) {
  if (!path || !*path) return CString(path ? path : "");
  std::filesystem::path p(path);
  if (p.is_relative()) {
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    if (error) return CString(path);
    p = here / p;
  }
  return CString(p.lexically_normal().string().c_str());
}

// Every "%1" in the loaded string is replaced, and a null argument counts as empty. No other
// placeholder is touched.
void AfxFormatString1(CString& out, UINT id, LPCTSTR arg) {
  CString format;
  format.LoadString(id);
  out = format;
  out.Replace("%1", arg ? arg : "");
}

// The exception is thrown as a heap pointer, so catch sites catch CFileException* and hold the
// object.
void AfxThrowFileException(int cause, LONG osError, LPCTSTR fileName) {
  throw new CFileException(cause, osError, fileName);
}

// Formats into a CString and sends it to the debugger output. No newline is added, so callers
// include their own.
void AfxTrace(const char* format, ...) {
  CString text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  OutputDebugStringA(text);
}

// Doubles each '&' so the menu shows it literally instead of taking it as a mnemonic marker;
// "R&D.txt" becomes "R&&D.txt".
std::string afx::MenuText(const CString& name) {
  std::string out;
  for (char c : std::string(name.GetString())) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

// Returns the extension as spelled in the filter name, else the template's filterExt, else empty.
// Example: filterExt ".dlg" with name "Dialogs (*.DLG)": wanted is "*.dlg". The '*' found gives
// here "*.DLG", and the next character ')' is not alphanumeric. The case-insensitive compare
// matches, so the result is ".DLG". With "(*.dlgx)", the 'x' after the match rejects it and ".dlg"
// is returned.
CString afx::FilterExtension(const CDocTemplate* docTemplate) {
  CString ext, name;
  if (!docTemplate || !docTemplate->GetDocString(ext, CDocTemplate::filterExt)) return CString();
  if (!docTemplate->GetDocString(name, CDocTemplate::filterName)) return ext;
  const std::string wanted = "*" + ext.Std(), shown = name.Std();
  // Tries each '*' in the shown name in turn, left to right, and the first whole match wins.
  for (size_t at = shown.find('*'); at != std::string::npos; at = shown.find('*', at + 1)) {
    const std::string here = shown.substr(at, wanted.size());
    // The whole of a pattern: what follows is no letter of a longer extension.
    const size_t after = at + wanted.size();
    const bool whole = after >= shown.size() || !std::isalnum(static_cast<unsigned char>(shown[after]));
    // The size check rejects a cut-short substring when the '*' lies too near the end of the name.
    if (whole && here.size() == wanted.size() && CString(here.c_str()).CompareNoCase(wanted.c_str()) == 0)
      return CString(here.c_str() + 1);
  }
  return ext;
}

// ---- CRecentFileList -------------------------------------------------------------------------

CRecentFileList::CRecentFileList(UINT start, LPCTSTR section, LPCTSTR entryFormat, int size)
    : m_nStart(start), m_strSectionName(section), m_strEntryFormat(entryFormat), m_nSize(size > 0 ? size : 0) {}

// An index out of range gives an empty CString instead of failing. OnOpenRecentFile reads an empty
// result as "no such entry".
CString CRecentFileList::operator[](int index) const {
  return index >= 0 && index < GetCount() ? m_arrNames[static_cast<size_t>(index)] : CString();
}

void CRecentFileList::Add(LPCTSTR path) {
  // A list of size zero keeps nothing, and empty or null paths are ignored.
  if (!path || !*path || m_nSize == 0) return;
  // A file is listed once, by its full name, however it was named when opened or
  // saved (and however an entry kept from before was written). Paths name files
  // of a case-sensitive file system: compared byte by byte.
  CString p = AfxFullPath(path);
  m_arrNames.erase(std::remove_if(m_arrNames.begin(), m_arrNames.end(),
                                  [&p](const CString& listed) { return AfxFullPath(listed) == p; }),
                   m_arrNames.end());
  m_arrNames.insert(m_arrNames.begin(), p);
  if (GetCount() > m_nSize) m_arrNames.resize(static_cast<size_t>(m_nSize));
}

// An index out of range is ignored.
void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < GetCount()) m_arrNames.erase(m_arrNames.begin() + index);
}

// Reads keys built from m_strEntryFormat with 1-based numbers, up to m_nSize of them. Empty or
// missing entries are skipped, so gaps close up: File1=a, empty File2, File3=c gives [a,c].
// Entries are kept as written; Add compares them by full path later. Without an application, the
// list stays empty.
void CRecentFileList::ReadList() {
  m_arrNames.clear();
  CWinApp* app = AfxGetApp();
  if (!app) return;
  for (int i = 0; i < m_nSize; ++i) {
    CString entry;
    entry.Format(m_strEntryFormat, i + 1);
    CString path = app->GetProfileString(m_strSectionName, entry);
    if (!path.IsEmpty()) m_arrNames.push_back(path);
  }
}

void CRecentFileList::WriteList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  // The whole list in one save: the file is looked at once for another
  // program's change, and asked about once.
  std::vector<ProfileKeyWrite> keys;
  // Every slot up to m_nSize is written. Slots past the list's end are sent as keys with no value,
  // so entries left by a longer earlier list are part of the same save.
  for (int i = 0; i < m_nSize; ++i) {
    CString entry;
    entry.Format(m_strEntryFormat, i + 1);
    ProfileKeyWrite key{m_strSectionName.Std(), entry.Std(), std::nullopt};
    if (i < GetCount()) key.value = m_arrNames[static_cast<size_t>(i)].Std();
    keys.push_back(std::move(key));
  }
  SetLastError(ERROR_SUCCESS);
  // When the write succeeds, or ProfileLastWriteDeclined reports true, nothing is printed.
  if (app->WriteProfileKeys(keys) || ProfileLastWriteDeclined()) return;
  // The profile could not be written (another program keeps its lock, or changed
  // it and nobody could be asked; it is read-only, a link, a folder): the list is
  // not kept this time, which is said with why, and the program ends without
  // trying again.
  const std::string why = GetLastError() == DWORD(ERROR_SHARING_VIOLATION) ? win32::LastFileLockBusy()
                                                                            : ProfileLastWriteFailure();
  const std::string profile =
      win32::DiskSpelling(app->m_pszProfileName ? app->m_pszProfileName : "");
  fprintf(stderr, "%s: the list of recent files was not saved in %s: %s\n",
          app->m_pszAppName ? app->m_pszAppName : "program", profile.c_str(),
          why.empty() ? "it could not be written" : why.c_str());
}

// Replaces the menu's recent-file entries with the current list. The item at m_nIndex serves as
// the placeholder, whose text is kept in m_strOriginal.
void CRecentFileList::UpdateMenu(CCmdUI* cmdUI) {
  CMenu* menu = cmdUI->m_pMenu;
  if (!menu) return;
  // Captured only while empty, so the placeholder's text is read once, before any list entries
  // have replaced it.
  if (m_strOriginal.IsEmpty()) menu->GetMenuString(cmdUI->m_nIndex, m_strOriginal, MF_BYPOSITION);
  // Take out the entries shown last time, then show the list in their place.
  UINT first = ID_FILE_MRU_FIRST + m_nStart;
  // Deletes by command id across the whole possible range, so however many entries were shown last
  // time, all go.
  for (UINT id = first; id < first + static_cast<UINT>(m_nSize); ++id) menu->DeleteMenu(id, MF_BYCOMMAND);
  if (m_arrNames.empty()) {
    // An empty list shows the placeholder again, grayed, under the first id.
    menu->InsertMenu(cmdUI->m_nIndex, MF_BYPOSITION | MF_STRING | MF_GRAYED, first, m_strOriginal);
    return;
  }
  for (int i = 0; i < GetCount(); ++i) {
    CString text;
    // Entries get mnemonics &1, &2 and so on, and MenuText keeps any '&' in the path literal.
    text.Format("&%d %s", i + 1, afx::MenuText(m_arrNames[static_cast<size_t>(i)]).c_str());
    menu->InsertMenu(cmdUI->m_nIndex + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, first + static_cast<UINT>(i), text);
  }
  // Moves the caller's position to the last inserted entry and refreshes the item count, so the
  // update walk continues after the entries. For example, three files inserted at index 2 occupy
  // 2, 3 and 4, and m_nIndex becomes 4.
  cmdUI->m_nIndex += static_cast<UINT>(GetCount() - 1);
  cmdUI->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
  // Marks the item's enabling as handled by this update.
  cmdUI->m_bEnableChanged = TRUE;
}

// ---- CCommandLineInfo -------------------------------------------------------------------------

namespace {

// The switches of the command line, without their sign, in any case: the shell
// command each asks for, or the embedding flag.
struct CommandSwitch {
  // Compared case-insensitively, without the leading '-' or '/'.
  const char* Word;
  int ShellCommand;  // unused for embedding
  // Set only for "embedding", which sets m_bRunEmbedded instead of choosing a shell command.
  bool Embedding;
};
// Both "unregister" and "unregserver" choose AppUnregister.
constexpr CommandSwitch kSwitches[] = {{"p", CCommandLineInfo::FilePrint, false},
                                       {"pt", CCommandLineInfo::FilePrintTo, false},
                                       {"dde", CCommandLineInfo::FileDDE, false},
                                       {"unregister", CCommandLineInfo::AppUnregister, false},
                                       {"unregserver", CCommandLineInfo::AppUnregister, false},
                                       {"embedding", 0, true}};

// A linear, case-insensitive search that returns null when nothing matches. ParseCommandLine also
// uses it to decide whether "/x" is a switch.
const CommandSwitch* FindSwitch(const char* word) {
  for (const CommandSwitch& s : kSwitches)
    if (CString(word).CompareNoCase(s.Word) == 0) return &s;
  return nullptr;
}

}  // namespace

// For a flag, a known switch sets its command or the embedding flag. Only the first unknown switch
// is kept, prefixed with "-". For a non-flag, the first one becomes the file name and turns
// FileNew into FileOpen. With /pt, the next three name the printer, driver and port, and further
// ones are dropped. Both "/p f" and "f /p" end with FilePrint.
void CCommandLineInfo::ParseParam(LPCTSTR param, BOOL flag, BOOL) {
  CString p = param;
  if (flag) {
    if (const CommandSwitch* s = FindSwitch(param)) {
      if (s->Embedding) m_bRunEmbedded = TRUE;
      else m_nShellCommand = s->ShellCommand;
    } else if (m_strUnknownSwitch.IsEmpty()) {
      m_strUnknownSwitch = CString("-") + p;
    }
    return;
  }
  if (m_strFileName.IsEmpty()) {
    m_strFileName = p;
    if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
  } else if (m_nShellCommand == FilePrintTo) {
    if (m_strPrinterName.IsEmpty()) m_strPrinterName = p;
    else if (m_strDriverName.IsEmpty()) m_strDriverName = p;
    else if (m_strPortName.IsEmpty()) m_strPortName = p;
  }
}

// ---- CWinApp ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
  ON_COMMAND(ID_APP_EXIT, OnAppExit)
  ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
  ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) {
  // Without a name, m_pszAppName is left to AfxWinInit, which fills it from the title string or
  // the executable's name.
  if (appName) {
    m_appName = appName;
    m_pszAppName = m_appName.c_str();
  }
  // Registers this object as the application; a later construction replaces it.
  TheApp() = this;
  // A save that finds its file changed by another program asks the person in
  // the program's own box.
  win32::SetFileChangeQuestion([](const win32::FileChange& change) {
    // The question's text is shown with Yes and No, and only Yes lets the save replace the changed
    // file.
    return AfxMessageBox(change.Question().c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
  });
}

// The application owns the recent list and every template, and deletes them here.
CWinApp::~CWinApp() {
  delete m_pRecentFileList;
  for (CDocTemplate* t : m_templates) delete t;
  // Only the registered application clears the pointer and the question hook, so destroying an
  // older object leaves a newer one working.
  if (TheApp() == this) {
    TheApp() = nullptr;
    win32::SetFileChangeQuestion(nullptr);
  }
}

// Needs a CWinApp constructed first, or returns FALSE. m_lpCmdLine joins the arguments after the
// program's with single spaces and no quoting. The executable's name loses its folder and last
// extension, so "/opt/x/editor.bin" gives "editor" and the profile "editor.INI". dot > 0 keeps a
// name like ".hidden" whole.
BOOL AfxWinInit(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) return FALSE;
  app->m_hInstance = GetModuleHandleA(nullptr);
  app->m_args.clear();
  // Null argv entries are kept as empty strings, so m_args has exactly argc entries.
  for (int i = 0; i < argc; ++i) app->m_args.emplace_back(argv[i] ? argv[i] : "");
  app->m_cmdLine.clear();
  for (size_t i = 1; i < app->m_args.size(); ++i) {
    if (i > 1) app->m_cmdLine += ' ';
    app->m_cmdLine += app->m_args[i];
  }
  app->m_lpCmdLine = app->m_cmdLine.c_str();
  char path[4096] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string name = path;
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  app->m_exeName = name;
  app->m_pszExeName = app->m_exeName.c_str();
  // The application name: string 57344 when there is one, else the executable's.
  CString title;
  if (title.LoadString(AFX_IDS_APP_TITLE)) {
    app->m_appName = title.GetString();
  } else if (app->m_appName.empty()) {
    app->m_appName = name;
  }
  // Re-pointed after every assignment to m_appName, since the assignment may move its characters.
  app->m_pszAppName = app->m_appName.c_str();
  // A relative profile name: the file is in the working folder.
  app->m_profileName = name + ".INI";
  app->m_pszProfileName = app->m_profileName.c_str();
  // The profile as the program finds it at its start: what its writes replace.
  app->m_profileKnown = ProfileStampOf(app->m_pszProfileName);
  return TRUE;
}

// Saves the recent list before deleting temporary objects. Run returns this value when the loop
// ends.
int CWinApp::ExitInstance() {
  SaveStdProfileSettings();
  AfxDeleteTempObjects();
  return 0;
}

// While no message waits, OnIdle is called with counts 0, 1 and so on until it returns FALSE; then
// GetMessageA blocks. The count restarts after each message. GetMessageA returning zero ends the
// loop through ExitInstance.
int CWinApp::Run() {
  for (;;) {
    MSG msg;
    LONG idle = 0;
    while (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idle++)) break;
    if (!::GetMessageA(&msg, nullptr, 0, 0)) return ExitInstance();
    // TRUE from PreTranslateMessage means the message was taken, so it is neither translated nor
    // dispatched.
    if (!PreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
}

// Pass 0 refreshes the main frame's control bars, those of its active child frame when different,
// and the title, then asks for another pass. Any later pass deletes temporary objects and returns
// FALSE, ending the idle stretch. Each stretch therefore makes at most two passes.
BOOL CWinApp::OnIdle(LONG count) {
  if (count == 0) {
    CWnd* main = m_pMainWnd;
    if (main && main->m_hWnd && main->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
      auto* frame = static_cast<CFrameWnd*>(main);
      frame->UpdateControlBars();
      if (CFrameWnd* active = frame->GetActiveFrame(); active && active != frame) active->UpdateControlBars();
      frame->OnUpdateFrameTitle(TRUE);
    }
    return TRUE;
  }
  AfxDeleteTempObjects();
  return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
  // Each framework window from the message's window up to its top-level window
  // may take the message (frames translate their accelerators).
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    // Windows without a permanent framework object are skipped, but the walk still goes on to
    // their parent.
    CWnd* w = CWnd::FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

// The owner is the active window, else the main window. The caption is the app name, and the help
// id is ignored.
int CWinApp::DoMessageBox(LPCTSTR text, UINT type, UINT) {
  HWND owner = ::GetActiveWindow();
  if (!owner && m_pMainWnd) owner = m_pMainWnd->m_hWnd;
  return ::MessageBoxA(owner, text, AfxGetAppName(), type);
}

// Null is ignored. LoadTemplate runs before the template is stored, and the application then owns
// it.
void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) {
  if (!docTemplate) return;
  docTemplate->LoadTemplate();
  m_templates.push_back(docTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const {
  // A POSITION holds the index plus one, so null can mean "no more"; the first template is 1.
  return m_templates.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

// With three templates: pos 1 returns [0] and sets pos 2; pos 2 returns [1] and sets pos 3; pos 3
// returns [2] and sets null. A null or out-of-range pos returns null and leaves pos null.
CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const {
  size_t index = reinterpret_cast<uintptr_t>(pos) - 1;
  if (!pos || index >= m_templates.size()) {
    pos = nullptr;
    return nullptr;
  }
  pos = index + 1 < m_templates.size() ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(index + 2)) : nullptr;
  return m_templates[index];
}

// A document already open for the path is activated and returned at once. Otherwise the template
// rating the path highest opens it; ties go to the earlier template because of the strict >. A
// template must rate above noAttempt to be chosen. Null or empty paths give null.
CDocument* CWinApp::OpenDocumentFile(LPCTSTR path) {
  if (!path || !*path) return nullptr;
  CDocTemplate* best = nullptr;
  CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
  for (CDocTemplate* t : m_templates) {
    CDocument* open = nullptr;
    CDocTemplate::Confidence c = t->MatchDocType(path, open);
    if (c == CDocTemplate::yesAlreadyOpen && open) {
      // Already open: bring its window forward.
      POSITION pos = open->GetFirstViewPosition();
      // Activates the frame of the first view only; a document with no view is returned without
      // activation.
      if (CView* v = open->GetNextView(pos))
        if (CFrameWnd* f = v->GetParentFrame()) f->ActivateFrame();
      return open;
    }
    if (c > bestMatch) {
      bestMatch = c;
      best = t;
    }
  }
  return best ? best->OpenDocumentFile(path) : nullptr;
}

// Each addition is saved straight away, so every open or save writes the profile.
void CWinApp::AddToRecentFileList(LPCTSTR path) {
  if (!m_pRecentFileList) return;
  m_pRecentFileList->Add(path);
  m_pRecentFileList->WriteList();
}

// Filters come from the given template, or from every template when none is given. Only templates
// with both a filter name and an extension contribute. The default extension comes from the first
// such template, without its dot: ".dlg" gives "dlg". On cancel or failure, fileName is left
// unchanged.
BOOL CWinApp::DoPromptFileName(CString& fileName, LPCTSTR title, DWORD flags, BOOL openFile, CDocTemplate* docTemplate) {
  // Filters: each template's, then all files.
  std::string filter;
  CString defaultExt;
  for (CDocTemplate* t : m_templates) {
    if (docTemplate && t != docTemplate) continue;
    CString name;
    const CString ext = afx::FilterExtension(t);
    if (t->GetDocString(name, CDocTemplate::filterName) && !ext.IsEmpty()) {
      filter += name.Std() + '\0' + "*" + ext.Std() + '\0';
      if (defaultExt.IsEmpty()) defaultExt = ext.Mid(1);
    }
  }
  filter += std::string("All Files (*.*)") + '\0' + "*.*" + '\0' + '\0';
  char buffer[4096] = {};
  // The starting name is copied into the dialog's buffer and cut short if longer than it.
  snprintf(buffer, sizeof buffer, "%s", fileName.GetString());
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof buffer;
  ofn.lpstrTitle = title;
  ofn.Flags = flags | OFN_PATHMUSTEXIST;
  ofn.lpstrDefExt = defaultExt.IsEmpty() ? nullptr : defaultExt.GetString();
  BOOL ok = openFile ? ::GetOpenFileNameA(&ofn) : ::GetSaveFileNameA(&ofn);
  if (!ok) return FALSE;
  fileName = buffer;
  return TRUE;
}

// Stops at the first template that refuses, returning FALSE; later templates are not asked.
BOOL CWinApp::SaveAllModified() {
  for (CDocTemplate* t : m_templates)
    if (!t->SaveAllModified()) return FALSE;
  return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
  for (CDocTemplate* t : m_templates) t->CloseAllDocuments(endSession);
}

// Replaces any earlier list. Zero means no list at all, so the recent-file item is disabled and
// AddToRecentFileList does nothing. Entries are read from section "Recent File List", under keys
// File1, File2 and so on.
void CWinApp::LoadStdProfileSettings(UINT maxRecent) {
  delete m_pRecentFileList;
  m_pRecentFileList = nullptr;
  if (maxRecent == 0) return;
  m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(maxRecent));
  // Taken before the list is read: what a later write must find to replace it
  // unasked.
  m_profileKnown = ProfileStampOf(m_pszProfileName);
  m_pRecentFileList->ReadList();
}

// Called from ExitInstance, so the list is written once more at the end.
void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

// Reads into a 4096-byte buffer; a null default counts as empty.
CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) {
  char buffer[4096] = {};
  ::GetPrivateProfileStringA(section, entry, defaultValue ? defaultValue : "", buffer, sizeof buffer, m_pszProfileName);
  return CString(buffer);
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) {
  return ::GetPrivateProfileIntA(section, entry, defaultValue, m_pszProfileName);
}

// A null section or entry bypasses the checked write and goes to WritePrivateProfileStringA
// directly. A null value becomes a key with no value.
BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
  // The program's own write, as every write of its profile: checked against the
  // profile as the program knows it.
  if (!section || !entry) return ::WritePrivateProfileStringA(section, entry, value, m_pszProfileName);
  ProfileKeyWrite key{section, entry, std::nullopt};
  if (value) key.value = value;
  return WriteProfileKeys({key});
}

// Every checked write passes the stamp taken when the profile was last read, so the write can tell
// whether another program changed the file since.
BOOL CWinApp::WriteProfileKeys(const std::vector<ProfileKeyWrite>& keys) {
  return WritePrivateProfileKeys(m_pszProfileName, keys, m_profileKnown);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
  // Sixteen bytes hold any 32-bit int: "-2147483648" is eleven characters plus the NUL.
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return WriteProfileString(section, entry, text);
}

HCURSOR CWinApp::LoadCursor(UINT id) const { return ::LoadCursorA(m_hInstance, MAKEINTRESOURCEA(id)); }
HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconA(m_hInstance, MAKEINTRESOURCEA(id)); }

namespace {
// Creates or opens the key under HKEY_CLASSES_ROOT and sets its default value. The size counts the
// terminating NUL. status keeps the code of whichever call failed, and the key is closed either
// way.
bool SetKeyText(const std::string& key, const std::string& value, LSTATUS& status) {
  HKEY h = nullptr;
  status = RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
  if (status != ERROR_SUCCESS) return false;
  status = RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
  RegCloseKey(h);
  return status == ERROR_SUCCESS;
}
}  // namespace

// For each template with a type id, this writes the type name, the icon "program,0" and the open
// command `program "%1"`. compat adds the print and printto commands. The extension's key gets the
// type id as its value. The first failure prints why and stops, leaving keys already written in
// place.
void CWinApp::RegisterShellFileTypes(BOOL compat) {
  char exe[4096] = {};
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string program = exe;
  for (CDocTemplate* t : m_templates) {
    CString typeId, typeName, ext;
    if (!t->GetDocString(typeId, CDocTemplate::regFileTypeId) || typeId.IsEmpty()) continue;
    // The result is not checked, so a template without a type name writes an empty value.
    t->GetDocString(typeName, CDocTemplate::regFileTypeName);
    std::string id = typeId.Std();
    std::vector<std::pair<std::string, std::string>> keys = {{id, typeName.Std()},
                                                             {id + "\\DefaultIcon", program + ",0"},
                                                             {id + "\\shell\\open\\command", program + " \"%1\""}};
    if (compat) {
      keys.emplace_back(id + "\\shell\\print\\command", program + " /p \"%1\"");
      keys.emplace_back(id + "\\shell\\printto\\command", program + " /pt \"%1\" \"%2\" \"%3\" \"%4\"");
    }
    if (t->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty()) keys.emplace_back(ext.Std(), id);
    for (const auto& [key, value] : keys) {
      LSTATUS status = ERROR_SUCCESS;
      if (SetKeyText(key, value, status)) continue;
      // Start-up goes on without the types (nobody asked for them), says why, and
      // tries no further key: another program keeping the registry's lock, a
      // registry file that cannot be written (a full disk, read-only, a link,
      // immutable, a folder), or one another program changed meanwhile.
      const char* file = RegStoreGetFile();
      const std::string why = status == ERROR_SHARING_VIOLATION
                                  ? win32::LastFileLockBusy()
                                  : std::string("the registry file ") + file + ": " + RegStoreWhyRefused(status);
      fprintf(stderr, "%s: its document types were not registered: %s\n", m_pszAppName ? m_pszAppName : "program",
              why.c_str());
      return;
    }
  }
}

// Deletion results are ignored. Afterwards, every key that should be gone is opened again, and
// TRUE is returned only if none of them opens. Templates without a type id are skipped, so with
// none at all the result is TRUE.
BOOL CWinApp::UnregisterShellFileTypes() {
  BOOL gone = TRUE;
  for (CDocTemplate* t : m_templates) {
    CString typeId, ext;
    if (!t->GetDocString(typeId, CDocTemplate::regFileTypeId) || typeId.IsEmpty()) continue;
    const std::string id = typeId.Std();
    // Deepest first: a key goes only once it has no keys below it.
    for (const char* below : {"\\shell\\open\\command", "\\shell\\open", "\\shell\\print\\command", "\\shell\\print",
                              "\\shell\\printto\\command", "\\shell\\printto", "\\shell", "\\DefaultIcon", ""})
      RegDeleteKeyA(HKEY_CLASSES_ROOT, (id + below).c_str());
    std::vector<std::string> keys{id};
    // The extension's key goes only while it names this type.
    if (t->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty()) {
      char value[512] = {};
      // One byte short of the buffer, so the value stays NUL-terminated even when the stored
      // string fills it.
      DWORD size = sizeof value - 1;
      HKEY h = nullptr;
      bool ours = false;
      if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ext.Std().c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
        ours = RegQueryValueExA(h, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
               id == value;
        RegCloseKey(h);
      }
      if (ours) {
        RegDeleteKeyA(HKEY_CLASSES_ROOT, ext.Std().c_str());
        keys.push_back(ext.Std());
      }
    }
    // What is said is what the store holds now.
    for (const std::string& key : keys) {
      HKEY h = nullptr;
      if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
        RegCloseKey(h);
        gone = FALSE;
      }
    }
  }
  return gone;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  // Skips the program's own name. A flag's sign is removed before ParseParam, and the third
  // argument tells whether this is the final argument. "/P" is a switch, since FindSwitch ignores
  // case. A lone "-" is too short for a flag and becomes a file name.
  for (size_t i = 1; i < m_args.size(); ++i) {
    const std::string& a = m_args[i];
    // "-x" is a flag. On this system "/" also starts every absolute path, so "/x"
    // is a flag only when x is one of the switches: "/p" prints, "/x.dlg" and
    // "/tmp/x.dlg" are files.
    bool flag = a.size() > 1 && (a[0] == '-' || (a[0] == '/' && FindSwitch(a.c_str() + 1)));
    info.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == m_args.size());
  }
}

// Returns whether start-up should go on.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew: {
      // Documents are counted before and after to tell whether the new-file command made one. A
      // handler mapped to ID_FILE_NEW runs first, and OnFileNew runs only when no handler takes
      // the command.
      size_t before = 0, after = 0;
      for (CDocTemplate* t : m_templates)
        for (POSITION p = t->GetFirstDocPosition(); p; t->GetNextDoc(p)) ++before;
      if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
      for (CDocTemplate* t : m_templates)
        for (POSITION p = t->GetFirstDocPosition(); p; t->GetNextDoc(p)) ++after;
      // Start-up needs the main window and the new document.
      return m_pMainWnd != nullptr && (m_templates.empty() || after > before);
    }
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FilePrint: {
      // Open, print without a dialog, and end: start-up "fails" either way, and
      // m_nCommandLinePrintPages tells the exit code.
      m_nCommandLinePrintPages = 0;
      CDocument* doc = OpenDocumentFile(info.m_strFileName);
      if (!doc || !m_pMainWnd) {
        fprintf(stderr, "Cannot print %s: it could not be opened.\n", info.m_strFileName.GetString());
        return FALSE;
      }
      auto* frame = static_cast<CFrameWnd*>(m_pMainWnd);
      // A CTestCmdUI probe asks the frame's update handlers whether direct printing is enabled,
      // without sending the command.
      CTestCmdUI probe;
      probe.m_nID = ID_FILE_PRINT_DIRECT;
      probe.DoUpdate(frame, TRUE);
      if (!probe.m_bEnabled) {
        fprintf(stderr, "Cannot print %s: printing is not available for this document.\n", info.m_strFileName.GetString());
        return FALSE;
      }
      // Zeroed so that only what this command leaves in m_nLastPrintPages is read; a negative
      // count is taken as zero.
      m_nLastPrintPages = 0;
      frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
      m_nCommandLinePrintPages = m_nLastPrintPages > 0 ? m_nLastPrintPages : 0;
      if (m_nCommandLinePrintPages == 0) fprintf(stderr, "Printing %s printed nothing.\n", info.m_strFileName.GetString());
      return FALSE;
    }
    case CCommandLineInfo::FilePrintTo:
      // Printing goes to PDF files here: there is no printer to name.
      fprintf(stderr, "%s: /pt (print to a named printer) is not available: pages are printed to PDF files\n",
              m_pszAppName ? m_pszAppName : "program");
      return FALSE;
    case CCommandLineInfo::AppUnregister:
      // Ends start-up either way; m_bCommandLineUnregistered tells the exit code.
      m_bCommandLineUnregistered = UnregisterShellFileTypes();
      fprintf(stderr, m_bCommandLineUnregistered ? "%s: its document types are no longer registered\n"
                                                 : "%s: its document types could not be removed from the registry\n",
              m_pszAppName ? m_pszAppName : "program");
      return FALSE;
    // Nothing is opened, and start-up goes on.
    case CCommandLineInfo::FileNothing:
    case CCommandLineInfo::FileDDE:
      return TRUE;
    // Any other command ends start-up.
    default:
      return FALSE;
  }
}

BOOL CWinApp::OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) {
  return CCmdTarget::OnCmdMsg(id, nCode, pExtra, handlerInfo);
}

// The first template makes the new document, and a null path means "new". With no templates,
// nothing happens.
void CWinApp::OnFileNew() {
  if (m_templates.empty()) return;
  m_templates.front()->OpenDocumentFile(nullptr);
}

// The prompt offers every template's filter; a cancelled prompt opens nothing.
void CWinApp::OnFileOpen() {
  CString name;
  if (!DoPromptFileName(name, "Open", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr)) return;
  OpenDocumentFile(name);
}

// The main window receives WM_CLOSE and decides itself whether to close.
void CWinApp::OnAppExit() {
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

// The index is the id's distance from ID_FILE_MRU_FILE1, so ID_FILE_MRU_FILE1 + 2 gives entry 2.
// An entry that cannot be opened is dropped and the list saved again. FALSE is returned only when
// there is no list or no entry.
BOOL CWinApp::OnOpenRecentFile(UINT id) {
  if (!m_pRecentFileList) return FALSE;
  int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
  CString path = (*m_pRecentFileList)[index];
  if (path.IsEmpty()) return FALSE;
  if (!OpenDocumentFile(path)) {
    m_pRecentFileList->Remove(index);
    m_pRecentFileList->WriteList();
  }
  return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* cmdUI) {
  // Without a list, the single placeholder item is disabled.
  if (!m_pRecentFileList) {
    cmdUI->Enable(FALSE);
    return;
  }
  m_pRecentFileList->UpdateMenu(cmdUI);
}
