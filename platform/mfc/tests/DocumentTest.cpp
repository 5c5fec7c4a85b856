// New, open, save, save-as and close with their prompts, as the user does them;
// failed saves; recent files; captions.
#include "TestApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "win32/Profile.h"
#include "win32/Registry.h"
#include "win32/TestDriver.h"

namespace mfctest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

class DocumentTest : public AppTest {
 protected:
  // The File menu's entries as it shows them when it opens, recent files and all.
  std::vector<std::string> FileMenuTexts() const {
    HMENU file = GetSubMenu(::GetMenu(Main()->m_hWnd), 0);
    Main()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
    std::vector<std::string> texts;
    for (int i = 0; i < GetMenuItemCount(file); ++i) {
      char text[512] = {};
      GetMenuStringA(file, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      texts.push_back(text);
    }
    return texts;
  }
};

TEST_F(DocumentTest, StartUpMakesAnUntitledDocumentInAMaximisedChild) {
  ASSERT_TRUE(Start());
  CTestDoc* doc = ActiveDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "Dialog1");
  EXPECT_EQ(doc->newDocuments, 1);
  EXPECT_EQ(doc->pathSeenBySerialize, "");  // read from an empty file
  EXPECT_EQ(ActiveView()->initialUpdates, 1);
  EXPECT_GE(ActiveView()->activations, 1);
  EXPECT_EQ(ActiveView()->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
  EXPECT_EQ(Caption(Main()), "Talkwright - Dialog1");
  EXPECT_EQ(Caption(Main()->MDIGetActive()), "Dialog1");
  EXPECT_EQ(AfxGetAppName(), std::string("talkwrt"));
  // The document type's menu is shown while a document is open.
  EXPECT_EQ(GetMenuItemCount(::GetMenu(Main()->m_hWnd)), 3);

  // Not through the loop, no accelerator takes the key: nothing acts, and the
  // scripted key says so.
  EXPECT_THROW(Do(user::Key('N', false, true)), win32::ScriptError);
  EXPECT_NE(win32::ScriptedUser::LastError().find("took no action for the key Ctrl+N"), std::string::npos)
      << win32::ScriptedUser::LastError();
  Do(user::MenuBar("File/New"));
  EXPECT_EQ(ActiveDoc()->GetTitle(), "Dialog2");
  EXPECT_EQ(Caption(Main()), "Talkwright - Dialog2");
}

TEST_F(DocumentTest, TheFocusGivenToTheMainFrameReachesTheActiveView) {
  ASSERT_TRUE(Start());
  const HWND view = ActiveView()->m_hWnd;
  ::SetFocus(Main()->m_hWnd);
  EXPECT_EQ(::GetFocus(), view);
  // So a modal box over the frame gives the view its focus back when it closes.
  ScriptedUser::Queue(user::Answer(IDOK));
  AfxMessageBox("Go on", MB_OK);
  EXPECT_EQ(::GetFocus(), view);
}

TEST_F(DocumentTest, SaveAsWritesTheFileThenTakesItsName) {
  ASSERT_TRUE(Start());
  CTestDoc* doc = ActiveDoc();
  doc->lines = {"[Root]", "Speaker=Tobel"};
  doc->SetModifiedFlag(TRUE);
  std::string path = Path("Quest.DLG");
  ScriptedUser::Queue(user::SaveFile(path));
  Do(user::MenuBar("File/Save As..."));
  EXPECT_EQ(ReadFile(path), "[Root]\nSpeaker=Tobel\n");
  // Serialize saw the target as the archive's path, and the old (empty) name.
  EXPECT_EQ(doc->pathSeenBySerialize, path);
  EXPECT_EQ(doc->pathNameDuringSerialize, "");
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_EQ(doc->GetTitle(), "Quest.DLG");
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(Caption(Main()), "Talkwright - Quest.DLG");
  const win32::ShownBox& box = ScriptedUser::History().back();
  EXPECT_EQ(box.kind, win32::ShownBox::Kind::SaveFile);
  // The extension proposed and filtered on is the one the filter's name shows, in
  // its letters.
  EXPECT_EQ(box.fileName, "Dialog1.dlg");
  ASSERT_GE(box.filters.size(), 2u);
  EXPECT_EQ(box.filters[0], (std::pair<std::string, std::string>{"Dialog Files (*.dlg)", "*.dlg"}));
  EXPECT_EQ(box.defaultExtension, "dlg");

  // Save now writes to the same file without asking.
  doc->lines.push_back("LongText=Hi");
  EXPECT_THROW(Do(user::Key('S', false, true)), win32::ScriptError);  // not through the loop: no accelerator
  ScriptedUser::Queue(user::Key('S', false, true), user::Close());
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(ReadFile(path), "[Root]\nSpeaker=Tobel\nLongText=Hi\n");
}

TEST_F(DocumentTest, OpenReadsTheFileAndFailuresSayCannotOpen) {
  std::string path = Path("Two.DLG");
  WriteFile(path, "a\r\nb\n");
  ASSERT_TRUE(Start({path}));
  CTestDoc* doc = ActiveDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_EQ(doc->newDocuments, 0);

  // Opening it again activates the open document.
  ScriptedUser::Queue(user::OpenFile(path));
  Do(user::MenuBar("File/Open..."));
  EXPECT_EQ(Main()->Children().size(), 1u);

  std::string missing = Path("missing.DLG");
  ScriptedUser::Queue(user::OpenFile(missing), user::Answer(IDOK));
  Do(user::MenuBar("File/Open..."));
  const win32::ShownBox& box = ScriptedUser::History().back();
  EXPECT_EQ(box.text, "Cannot open " + missing + ": it does not exist.");
  EXPECT_EQ(box.caption, "talkwrt");
  EXPECT_EQ(Main()->Children().size(), 1u);
  EXPECT_EQ(ActiveDoc(), doc);

  // A file that memory runs out reading is not blamed: the box names memory.
  std::string big = Path("Big.DLG");
  WriteFile(big, "nomemory\n");
  ScriptedUser::Queue(user::OpenFile(big), user::Answer(IDOK));
  Do(user::MenuBar("File/Open..."));
  EXPECT_EQ(ScriptedUser::History().back().text, "Cannot open " + big + ": out of memory.");
  EXPECT_EQ(Main()->Children().size(), 1u);
  EXPECT_EQ(ReadFile(big), "nomemory\n");

  // A folder is not a document.
  ScriptedUser::Queue(user::OpenFile(folder), user::Answer(IDOK));
  Do(user::MenuBar("File/Open..."));
  EXPECT_EQ(Main()->Children().size(), 1u);

  // A document that refuses its file with a CUserException has said why itself:
  // no second box.
  std::string refused = Path("Refused.DLG");
  WriteFile(refused, "refuse\n");
  const size_t boxes = ScriptedUser::History().size();
  ScriptedUser::Queue(user::OpenFile(refused), user::Answer(IDOK));
  Do(user::MenuBar("File/Open..."));
  std::vector<std::string> said;
  for (size_t i = boxes; i < ScriptedUser::History().size(); ++i)
    if (ScriptedUser::History()[i].kind == win32::ShownBox::Kind::MessageBox)
      said.push_back(ScriptedUser::History()[i].text);
  EXPECT_EQ(said, std::vector<std::string>{"refused"});
  EXPECT_EQ(Main()->Children().size(), 1u);
  EXPECT_EQ(ActiveDoc(), doc);
}

TEST_F(DocumentTest, StartUpFailsWhenTheCommandLineFileDoesNotOpen) {
  ScriptedUser::Queue(user::Answer(IDOK));
  EXPECT_FALSE(Start({Path("nothing.DLG")}));
}

TEST_F(DocumentTest, ClosingAModifiedDocumentAsks) {
  ASSERT_TRUE(Start());
  std::string path = Path("Ask.DLG");
  struct Case {
    int answer;
    bool closed;
    bool saved;
  } cases[] = {{IDCANCEL, false, false}, {IDNO, true, false}, {IDYES, true, true}};
  for (const Case& c : cases) {
    if (!ActiveDoc()) Do(user::MenuBar("File/New"));
    CTestDoc* doc = ActiveDoc();
    doc->lines = {"x"};
    doc->SetModifiedFlag(TRUE);
    std::string title = doc->GetTitle().GetString();
    ScriptedUser::Queue(user::Answer(c.answer));
    if (c.answer == IDYES) ScriptedUser::Queue(user::SaveFile(path));
    Do(user::MenuBar("File/Close"));
    const auto& history = ScriptedUser::History();
    const win32::ShownBox& prompt = history[history.size() - (c.answer == IDYES ? 2 : 1)];
    EXPECT_EQ(prompt.text, "Save changes to " + title + "?");
    EXPECT_EQ(prompt.flags & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
    EXPECT_EQ(ActiveDoc() == nullptr, c.closed) << c.answer;
    EXPECT_EQ(ReadFile(path) == "x\n", c.saved) << c.answer;
  }
}

TEST_F(DocumentTest, FailedSaveKeepsTheOldBytesAndTheModifiedFlag) {
  ASSERT_TRUE(Start());
  std::string path = Path("Keep.DLG");
  WriteFile(path, "old\n");
  CTestDoc* doc = ActiveDoc();
  doc->lines = {"new1", "new2"};
  doc->SetModifiedFlag(TRUE);
  struct Case {
    const char* what;
    bool readOnly;
    bool failWhileSaving;
    bool outOfMemory;
    const char* said;  // what the box says after "Cannot save PATH"
  } cases[] = {{"write fails half way", false, true, false, ": the disk is full."},
               {"target is read-only", true, false, false, ": it is read-only."},
               {"memory runs out half way", false, false, true,
                ": out of memory. The file on disk is left as it was."}};
  for (const Case& c : cases) {
    doc->failWhileSaving = c.failWhileSaving;
    doc->outOfMemoryWhileSaving = c.outOfMemory;
    chmod(path.c_str(), c.readOnly ? 0444 : 0644);
    // The document never read the file there: it is replaced only after "already
    // exists" is answered Yes; a read-only one is refused before that.
    if (!c.readOnly) ScriptedUser::Queue(user::Answer(IDYES));
    ScriptedUser::Queue(user::Answer(IDOK));
    EXPECT_FALSE(doc->DoSave(path.c_str())) << c.what;
    EXPECT_EQ(ScriptedUser::History().back().text, "Cannot save " + path + c.said) << c.what;
    EXPECT_EQ(ReadFile(path), "old\n") << c.what;
    EXPECT_TRUE(doc->IsModified()) << c.what;
    EXPECT_EQ(doc->GetPathName(), "") << c.what;
  }
  chmod(path.c_str(), 0644);
  // Nothing was left beside the target.
  FILE* ls = popen(("ls -A '" + folder + "'").c_str(), "r");
  ASSERT_NE(ls, nullptr);
  char line[256];
  std::vector<std::string> files;
  while (fgets(line, sizeof line, ls)) files.push_back(line);
  pclose(ls);
  for (const std::string& f : files) EXPECT_EQ(f.find(".Keep"), std::string::npos) << f;
}

// A name too long for the save beside it is refused before anything is written,
// and the box says why and names the longest name a file saved there may have.
TEST_F(DocumentTest, ANameTooLongToSaveUnderIsRefusedWithTheLimit) {
  ASSERT_TRUE(Start());
  CTestDoc* doc = ActiveDoc();
  doc->lines = {"kept"};
  doc->SetModifiedFlag(TRUE);
  // The refusal's box is answered OK; a save that goes through shows none, and the
  // program's windows stay for the saves after it.
  ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
  // Saves under a name of `length` bytes; the longest name the box then names,
  // or 0 when the file was saved.
  auto save = [&](size_t length) -> size_t {
    const std::string name = std::string(length - 4, 'n') + ".DLG";
    const std::string path = Path(name);
    const size_t shown = ScriptedUser::History().size();
    if (doc->DoSave(path.c_str())) {
      EXPECT_EQ(ScriptedUser::History().size(), shown) << "a box came with a save that went through";
      EXPECT_EQ(ReadFile(path), "kept\n");
      return 0;
    }
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_TRUE(doc->IsModified());
    if (ScriptedUser::History().size() != shown + 1) {
      ADD_FAILURE() << "no box";
      return 0;
    }
    const std::string said = ScriptedUser::History().back().text;
    const std::string head = "Cannot save " + path + ": the name \"" + name + "\" is " + std::to_string(length) +
                             " bytes long; a file is saved under a name of at most ";
    if (said.rfind(head, 0) != 0) {
      ADD_FAILURE() << said;
      return 0;
    }
    const size_t most = std::strtoul(said.c_str() + head.size(), nullptr, 10);
    EXPECT_EQ(said.substr(head.size()), std::to_string(most) + " bytes.");
    return most;
  };
  // 255 bytes, as long as a name may be, leaves no room for the temporary.
  const size_t most = save(255);
  // What the save adds beside the name: ".saving.", the process and a counter.
  ASSERT_LE(most, 255u - std::string(".saving.").size() - std::to_string(getpid()).size() - 2);
  ASSERT_GE(most, 200u);
  // One past the limit is refused; at it the file saves. (The counter in the
  // temporary's name may gain a digit between two saves: the limit then named is
  // the one tried.)
  size_t limit = save(most + 1);
  ASSERT_GT(limit, 0u);
  ASSERT_LE(limit, most);
  size_t again = save(limit);
  if (again != 0) again = save(again);
  EXPECT_EQ(again, 0u) << "a name at the limit saves";
  ScriptedUser::SetMessageBoxAutoAnswer(0);
}

TEST_F(DocumentTest, RecentFilesAreKeptInTheProfileFile) {
  ASSERT_TRUE(Start());
  std::vector<std::string> paths;
  for (const char* name : {"a.DLG", "b.DLG", "c.DLG", "d.DLG", "e.DLG"}) {
    paths.push_back(Path(name));
    WriteFile(paths.back(), "x\n");
  }
  for (const std::string& p : paths) ASSERT_NE(app->OpenDocumentFile(p.c_str()), nullptr);
  app->OpenDocumentFile(paths[1].c_str());  // already open: moves first again
  std::string ini = Path("talkwrt.INI");
  char value[512];
  std::vector<std::string> listed;
  for (const char* key : {"File1", "File2", "File3", "File4", "File5"}) {
    GetPrivateProfileStringA("Recent File List", key, "", value, sizeof value, ini.c_str());
    listed.push_back(value);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{paths[4], paths[3], paths[2], paths[1], ""}));

  // The File menu shows them, and choosing one opens it.
  for (CTestDoc* d = ActiveDoc(); d; d = ActiveDoc()) d->OnCloseDocument();
  EXPECT_EQ(FileMenuTexts(), (std::vector<std::string>{"&New\tCtrl+N", "&Open...\tCtrl+O", "", "&1 " + paths[4],
                                             "&2 " + paths[3], "&3 " + paths[2], "&4 " + paths[1], "", "E&xit"}));
  Main()->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 3, 0);
  ASSERT_NE(ActiveDoc(), nullptr);
  EXPECT_EQ(ActiveDoc()->GetPathName(), paths[1]);
  // A recent file that no longer opens leaves the list.
  unlink(paths[2].c_str());
  ScriptedUser::Queue(user::Answer(IDOK));
  Main()->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 3, 0);
  EXPECT_EQ(app->m_pRecentFileList->GetCount(), 3);

  // A new run of the program reads the list back.
  app->CloseAllDocuments(TRUE);
  app->m_pMainWnd->DestroyWindow();
  delete app;
  app = nullptr;
  ScriptedUser::Reset();
  ASSERT_TRUE(Start());
  EXPECT_EQ((*app->m_pRecentFileList)[0], paths[1].c_str());
  EXPECT_EQ(app->m_pRecentFileList->GetCount(), 3);
}

// A file is one entry of the list and one document however it is named: by a
// path relative to the working folder, with "." and ".." steps, or in full. The
// list holds the full name.
TEST_F(DocumentTest, AFileIsListedAndOpenedOnceHoweverItsPathIsWritten) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  WriteFile(Path("a.DLG"), "x\n");
  CDocument* first = app->OpenDocumentFile("a.DLG");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(app->m_pRecentFileList->GetCount(), 1);
  EXPECT_EQ((*app->m_pRecentFileList)[0], Path("a.DLG").c_str());
  for (const std::string& name : {Path("a.DLG"), std::string("./a.DLG"), std::string("sub/../a.DLG"),
                                  folder + "//sub/./../a.DLG"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(app->OpenDocumentFile(name.c_str()), first) << "opened a second time";
    ASSERT_EQ(app->m_pRecentFileList->GetCount(), 1);
    EXPECT_EQ((*app->m_pRecentFileList)[0], Path("a.DLG").c_str());
  }
  // Saved under its own name by a relative path: still one entry.
  ASSERT_TRUE(first->DoSave("./a.DLG"));
  ASSERT_EQ(app->m_pRecentFileList->GetCount(), 1);
  EXPECT_EQ((*app->m_pRecentFileList)[0], Path("a.DLG").c_str());
  // An entry kept by an earlier run under a relative name gives way to the full one.
  first->OnCloseDocument();
  app->WriteProfileString("Recent File List", "File1", "a.DLG");
  app->m_pRecentFileList->ReadList();
  ASSERT_EQ(app->m_pRecentFileList->GetCount(), 1);
  ASSERT_EQ((*app->m_pRecentFileList)[0], "a.DLG");
  app->AddToRecentFileList(Path("a.DLG").c_str());
  ASSERT_EQ(app->m_pRecentFileList->GetCount(), 1);
  EXPECT_EQ((*app->m_pRecentFileList)[0], Path("a.DLG").c_str());
  // The File menu shows a name with an '&' whole: the '&' doubled marks no key.
  WriteFile(Path("Tom&Jerry.DLG"), "x\n");
  ASSERT_NE(app->OpenDocumentFile("Tom&Jerry.DLG"), nullptr);
  const std::vector<std::string> texts = FileMenuTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "&1 " + folder + "/Tom&&Jerry.DLG"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "&2 " + Path("a.DLG")), texts.end());
}

std::string DefaultValue(const char* key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return "<missing>";
  char value[512] = {};
  DWORD size = sizeof value;
  DWORD type = 0;
  LSTATUS r = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(h);
  return r == ERROR_SUCCESS ? value : "<no value>";
}

TEST_F(DocumentTest, ShellTypesAreRegistered) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(DefaultValue(".DLG"), "Talkwright.Document");
  EXPECT_EQ(DefaultValue("Talkwright.Document"), "Dialog Document");
  EXPECT_EQ(DefaultValue("Talkwright.Document\\shell\\open\\command"), Path("talkwrt") + " \"%1\"");
  EXPECT_EQ(DefaultValue("Talkwright.Document\\shell\\print\\command"), Path("talkwrt") + " /p \"%1\"");
}

}  // namespace
}  // namespace mfctest
