/*
 * Gives tests a fresh working folder, a way to start either a small test MDI application or the
 * real program with a command line, and helpers that load, save and describe a conversation
 * document in memory. FolderTest::SetUp makes a folder under /tmp, makes it the working directory,
 * sets the program path inside it and writes Properties.txt there. Its TearDown fails the test if
 * scripted user actions are still queued, returns to the old folder and deletes the new one.
 * AppTest adds one-time resource registration and an in-memory registry, and its TearDown closes
 * documents and the main window before deleting the app.
 */
#include "TalkwrightTestApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app.h"
#include "win32/ModulePath.h"
#include "win32/Registry.h"
#include "win32/Resources.h"

namespace twtest {

IMPLEMENT_DYNCREATE(CRecordingView, CNodeView)

void CRecordingView::OnInitialUpdate() {
  // The document is given this view before the base class runs its initial update.
  static_cast<CTalkwrightDoc*>(GetDocument())->SetNodeView(this);
  CNodeView::OnInitialUpdate();
}

// Records each update that carries a node as "hint:name"; hint 3 on node Greet gives "3:Greet".
// Updates without a node are ignored, and the base class's OnUpdate is never called. It also
// tracks the last selected node and clears it when that node is removed.
void CRecordingView::OnUpdate(CView*, LPARAM hint, CObject* object) {
  auto* node = dynamic_cast<CNode*>(object);
  if (!node) return;
  hints.push_back(std::to_string(hint) + ":" + node->GetName().GetString());
  if (hint == kHintSelectNode) selected = node;
  if (hint == kHintRemoveNode && node == selected) selected = nullptr;
}

// Writes one line per node in document order: the name, "<parent" if there is one, a colon, then
// the property texts after a space joined by "|", then " ->" and the child names. A node A under R
// with two properties and one child B gives "A<R: x|y -> B".
std::string Describe(const CTalkwrightDoc& doc) {
  std::string out;
  for (const CNode* n : doc.Nodes()) {
    out += n->GetName().Std();
    if (n->GetParent()) out += "<" + n->GetParent()->GetName().Std();
    out += ":";
    for (int i = 0; i < n->GetPropertyCount(); ++i) out += (i ? "|" : " ") + n->GetProperty(i)->GetText().Std();
    if (n->GetChildCount()) {
      out += " ->";
      for (const CNode* c : n->Children()) out += " " + c->GetName().Std();
    }
    out += "\n";
  }
  return out;
}

CTalkwrightDoc& Load(CTalkwrightDoc& doc, const std::string& text, const std::string& path) {
  // The path is set on the memory file before Serialize reads it, so the load sees the file's
  // name.
  CMemFile file(text);
  file.SetFilePath(path.c_str());
  CArchive ar(&file, CArchive::load);
  doc.Serialize(ar);
  // As an open does, once the file is read.
  if (!path.empty()) doc.SetPathName(path.c_str(), FALSE);
  return doc;
}

void SaveInto(CTalkwrightDoc& doc, CFile& file, const std::string& path) {
  file.SetFilePath(path.c_str());
  CArchive ar(&file, CArchive::store);
  doc.Serialize(ar);
  // Closing the archive flushes its buffer into the file, so Save's Bytes() sees everything
  // written.
  ar.Close();
}

std::string Save(CTalkwrightDoc& doc, const std::string& path) {
  CMemFile file;
  SaveInto(doc, file, path);
  return file.Bytes();
}

// Builds the text a save is expected to produce. Each line is paired with its line end as read,
// and an empty end stands for the document's LineEnd().
std::string WholeStringSave(const CTalkwrightDoc& doc, const std::string& title) {
  // Each line with its end as read ("" for the file's own), made whole below.
  std::vector<std::pair<std::string, std::string>> lines;
  auto endOf = [](LineEndAsRead code) { return std::string(LineEndText(code)); };
  for (size_t i = 0; i < doc.HeaderLines().size(); ++i) lines.emplace_back(doc.HeaderLines()[i], endOf(doc.HeaderLineEnds()[i]));
  for (const CNode* node : doc.Nodes()) {
    const std::string& name = node->GetName().Std();
    const std::string& sectionLine = node->GetSectionLine().Std();
    std::string_view readName;
    // The section line is kept as read only when it still names this node; otherwise it is rebuilt
    // as "[name]".
    lines.emplace_back(conversationfile::IsSectionLine(sectionLine, &readName) && readName == name ? sectionLine : "[" + name + "]",
                       endOf(node->GetSectionLineEnd()));
    // The lines of a property: itself, and a LongText's SoundFile line.
    auto propertyLines = [&](const CProperty* p) {
      std::vector<std::pair<std::string, std::string>> out;
      std::string text = p->GetName().IsEmpty() ? p->GetValue().Std() : p->GetName().Std() + "=" + p->GetValue().Std();
      // A nameless property whose text is a section line for another node gets this node's name in
      // the brackets, keeping whatever followed "]".
      if (p->GetName().IsEmpty() && conversationfile::IsSectionLine(text, &readName) && readName != name)
        text = "[" + name + "]" + text.substr(text.find(']') + 1);
      out.emplace_back(text, endOf(p->GetLineEnd()));
      // For title Cellar and node Greet this adds "SoundFile=Cellar.Greet", with the same line end
      // as the LongText line.
      if (p->IsLongText()) out.emplace_back("SoundFile=" + title + "." + name, endOf(p->GetLineEnd()));
      return out;
    };
    // The lines standing among the links by their place; links made in the editor last.
    std::vector<std::pair<int, std::vector<std::pair<std::string, std::string>>>> links;
    for (int i = 0; i < node->GetPropertyCount(); ++i) {
      const CProperty* p = node->GetProperty(i);
      // Properties with a link order of zero or more are placed among the links; the rest are
      // written at once, in order.
      if (p->GetLinkOrder() >= 0) links.emplace_back(p->GetLinkOrder(), propertyLines(p));
      else for (auto& l : propertyLines(p)) lines.push_back(l);
    }
    for (const CNode* child : node->Children()) {
      const CNode::ReadLink* read = child->GetReadLink();
      // Root's children are written as Conversation=, every other node's as NextNode=.
      std::string key = name == "Root" ? "Conversation" : "NextNode", value = child->GetName().Std();
      // As read, with the name of now in place of the first token.
      if (read && read->key.Std() == key) {
        std::string_view rest = read->value.Std();
        const conversationfile::Reference target = conversationfile::ReadReference(conversationfile::NextToken(rest, ","));
        const bool thisFile = conversationfile::NamesThisFile(target, title);
        // If the read link's first token already names this child in this file, the whole read
        // value is kept. Otherwise the first token is replaced by the child's name, prefixed with
        // the file part when the reference was scoped to this file.
        value = target.Node == value && thisFile ? read->value.Std()
                : conversationfile::WithFirstToken(read->value.Std(), thisFile && target.Scoped ? std::string(target.File) + "." + value : value);
      }
      // A link with no read record gets order INT_MAX and an empty end, so it sorts last and uses
      // the document's line end.
      links.push_back({read ? read->order : INT_MAX, {{key + "=" + value, read ? endOf(read->end) : ""}}});
    }
    // A stable sort keeps links with equal orders, such as several at INT_MAX, in the order they
    // were added.
    std::stable_sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& link : links)
      for (const auto& l : link.second) lines.push_back(l);
    for (uint32_t k = 0; k < node->GetBlankLinesAfter(); ++k) lines.emplace_back("", "");
  }
  // Where the file read had no end after its last line, none after the last
  // line written (nor empty lines).
  if (!doc.FinalLineEnd())
    while (!lines.empty() && lines.back().first.empty() && lines.back().second.empty()) lines.pop_back();
  std::string out = doc.HasByteOrderMark() ? std::string(conversationfile::kByteOrderMark) : std::string();
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i].first;
    // Every line gets an end, except the last one when the file read had no final line end.
    if (i + 1 < lines.size() || doc.FinalLineEnd()) out += lines[i].second.empty() ? doc.LineEnd() : lines[i].second;
  }
  return out;
}

// Properties.txt is taken from the folder above the test sources.
std::string ShippedProperties() { return FolderTest::ReadFile(TRV_TEST_SOURCE_DIR "/../Properties.txt"); }

// ---- folders ----------------------------------------------------------------------------

void FolderTest::SetUp() {
  win32::ScriptedUser::Reset();
  // mkdtemp rewrites the XXXXXX in place, so pattern then holds the new folder's name.
  char pattern[] = "/tmp/twtestXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder = pattern;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  oldFolder = cwd;
  ASSERT_EQ(chdir(folder.c_str()), 0);
  win32::SetProgramPath((folder + "/Talkwright").c_str());
  WriteFile(Path("Properties.txt"), ShippedProperties());
}

void FolderTest::TearDown() {
  EXPECT_EQ(win32::ScriptedUser::Pending(), 0u) << "scripted actions were left unplayed";
  win32::ScriptedUser::Reset();
  win32::SetProgramPath(nullptr);
  if (chdir(oldFolder.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << oldFolder;
  std::string cmd = "rm -rf '" + folder + "'";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << folder;
}

void FolderTest::WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode with truncation writes the bytes unchanged over any old content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void FolderTest::WriteConversation(const std::string& path, const std::string& text) {
  WriteFile(path, text);
  CTalkwrightDoc doc;
  CMemFile file(text);
  file.SetFilePath(path.c_str());
  CArchive ar(&file, CArchive::load);
  doc.Serialize(ar);
  // Queues one OK answer for the scripted user when the document reports sound file changes.
  // TearDown fails the test if that answer is never played.
  if (!doc.SoundFileChanges().empty()) win32::ScriptedUser::Queue(win32::user::Answer(IDOK));
}

std::string FolderTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- the program ---------------------------------------------------------------------------

namespace {

class CTestChildFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CTestChildFrame)
};
IMPLEMENT_DYNCREATE(CTestChildFrame, CMDIChildWnd)

}  // namespace

IMPLEMENT_DYNCREATE(CTestMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CTestMainFrame, CMDIFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

int CTestMainFrame::OnCreate(LPCREATESTRUCTA cs) {
  // Any failure returns -1, which stops the window from being created.
  if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
  static const UINT indicators[] = {ID_SEPARATOR};
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 1)) return -1;
  return 0;
}

// This is the default view class; TearDown puts it back so a test that changes it does not affect
// the next test.
CRuntimeClass* AppTest::viewClass = RUNTIME_CLASS(CRecordingView);

namespace {

class CTestApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    AddDocTemplate(new CMultiDocTemplate(129, RUNTIME_CLASS(CTalkwrightDoc), RUNTIME_CLASS(CTestChildFrame),
                                         AppTest::viewClass));
    auto* main = new CTestMainFrame;
    if (!main->LoadFrame(128)) return FALSE;
    m_pMainWnd = main;
    CCommandLineInfo info;
    ParseCommandLine(info);
    if (!ProcessShellCommand(info)) return FALSE;
    main->ShowWindow(m_nCmdShow);
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

void RegisterResources() {
  // Resources are registered only once per process, however many tests run SetUp.
  static bool done = false;
  if (done) return;
  done = true;
  win32::RegisterStringResource(nullptr, AFX_IDS_APP_TITLE, "talkwrt");
  win32::RegisterStringResource(nullptr, 128, "Talkwright");
  win32::RegisterStringResource(
      nullptr, 129, "\nDialog\nDialog\nDialog Files (*.dlg)\n.DLG\nTalkwright.Document\nDialog Document");
  win32::MenuTemplateItem file;
  file.text = "&File";
  file.items.resize(1);
  file.items[0].text = "&New";
  file.items[0].id = ID_FILE_NEW;
  win32::RegisterMenuResource(nullptr, 128, {file});
  win32::RegisterMenuResource(nullptr, 129, {file});
}

}  // namespace

void AppTest::SetUp() {
  RegisterResources();
  FolderTest::SetUp();
  RegStoreUseMemory();
}

void AppTest::TearDown() {
  if (app) {
    if (app->m_pMainWnd) {
      // Closing the documents may already destroy the main window, so the pointer is checked
      // again.
      app->CloseAllDocuments(TRUE);
      if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    }
    delete app;
    app = nullptr;
  }
  // The global application state and temporary objects are cleared so the next test can create a
  // fresh app.
  AfxResetApp();
  AfxDeleteTempObjects();
  viewClass = RUNTIME_CLASS(CRecordingView);
  FolderTest::TearDown();
}

namespace {

// Starts app as the program at path would start with args after it.
bool StartApp(CWinApp* app, const std::string& path, std::vector<std::string> args) {
  // The program path becomes argv[0], ahead of the given arguments.
  args.insert(args.begin(), path);
  std::vector<char*> argv;
  // argv points into the strings in args, which stay alive until this function returns.
  for (std::string& a : args) argv.push_back(a.data());
  if (!AfxWinInit(static_cast<int>(argv.size()), argv.data())) return false;
  if (!app->InitInstance()) return false;
  // Work queued while the app starts up is finished before returning.
  win32::ScriptedUser::RunUntilIdle();
  return true;
}

}  // namespace

// Starts the test application, whose views are the class held in viewClass; StartProgram below
// starts the real program's application instead.
bool AppTest::Start(std::vector<std::string> args) {
  app = new CTestApp;
  return StartApp(app, Path("Talkwright"), std::move(args));
}

bool AppTest::StartProgram(std::vector<std::string> args) {
  app = new CTalkwrightApp;
  return StartApp(app, Path("Talkwright"), std::move(args));
}

CTalkwrightDoc* AppTest::ActiveDoc() const {
  CWnd* main = app ? app->m_pMainWnd : nullptr;
  auto* frame = dynamic_cast<CFrameWnd*>(main);
  return frame ? dynamic_cast<CTalkwrightDoc*>(frame->GetActiveDocument()) : nullptr;
}

// Returns null when the active node view is of another class.
CRecordingView* AppTest::ActiveView() const { return dynamic_cast<CRecordingView*>(ActiveNodeView()); }

CNodeView* AppTest::ActiveNodeView() const {
  auto* frame = app ? dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd) : nullptr;
  CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
  return child ? dynamic_cast<CNodeView*>(child->GetActiveView()) : nullptr;
}

CTestMainFrame* AppTest::Main() const { return app ? dynamic_cast<CTestMainFrame*>(app->m_pMainWnd) : nullptr; }

CTalkwrightDoc* EditedCopyTest::Open(const std::string& text) {
  // An app that is already running is reused; if a new one fails to start, this returns null.
  if (!app && !Start()) return nullptr;
  WriteFile(Path("Host.ini"), "[Core.System]\nDialogExt=dlg\n");
  for (const char* sub : {"Dialog", "Dialog/Original", "Dialog/Edited"})
    if (mkdir(Path(sub).c_str(), 0755) != 0 && errno != EEXIST) return nullptr;
  WriteFile(Path("Dialog/Original/T.dlg"), text);
  // The edited copy goes through WriteConversation, so an OK answer is queued if sound file
  // changes are reported, and that copy is the one opened.
  WriteConversation(Path("Dialog/Edited/T.dlg"), text);
  return dynamic_cast<CTalkwrightDoc*>(app->OpenDocumentFile(Path("Dialog/Edited/T.dlg").c_str()));
}

}  // namespace twtest
