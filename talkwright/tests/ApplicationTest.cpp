// The Talkwright application through the scripted user: start-up, the command
// table's enables and ticks per shown view, the view switch with its toolbars and
// speaker combo, printing only from the script view, and leaving with changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DialogInspection.h"
#include "TalkwrightTestApp.h"
#include "win32/Registry.h"
#include "XServer.h"
#include "app.h"
#include "goto.h"
#include "mainfrm.h"
#include "nodes.h"
#include "property.h"
#include "resources.h"
#include "script.h"
#include "speakerview.h"
#include "win32/Display.h"
#include "win32/Printing.h"

// Xlib after the test framework, whose names its macros would hit.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "XPerson.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
using win32test::Stroke;
namespace user = win32::user;

const char kQuest[] =
    "[Root]\nConversation=Greet\n"
    "[Greet]\nSpeaker=Tobel\nLongText=Welcome back.\nSoundFile=Quest.Greet\nNextNode=Ask\nNextNode=Leave\n"
    "[Ask]\nSpeaker=Player\nLongText=Any work?\nSoundFile=Quest.Ask\nNextNode=Work\n"
    "[Work]\nSpeaker=Vessa\nLongText=The cellar.\nSoundFile=Quest.Work\n"
    "[Leave]\nSpeaker=Player\nLongText=Goodbye.\nSoundFile=Quest.Leave\n";

// Tobel speaks three lines (Greet, Work, Leave in script order), Vessa one (Rats).
const char kCellar[] =
    "[Root]\nConversation=Greet\n"
    "[Greet]\nSpeaker=Tobel\nLongText=Welcome back.\nSoundFile=Cellar.Greet\nNextNode=Ask\nNextNode=Leave\n"
    "[Ask]\nSpeaker=Player\nLongText=Any work?\nSoundFile=Cellar.Ask\nNextNode=Work\n"
    "[Work]\nSpeaker=Tobel\nLongText=The cellar needs clearing.\nSoundFile=Cellar.Work\nNextNode=Rats\n"
    "[Rats]\nSpeaker=Vessa\nLongText=Mind the rats.\nSoundFile=Cellar.Rats\n"
    "[Leave]\nSpeaker=Tobel\nLongText=Farewell, then.\nSoundFile=Cellar.Leave\n";

class ApplicationTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    win32::SetPrinterBackEnd(win32::PrinterBackEnd::Recorder);
  }
  void TearDown() override {
    win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
    AppTest::TearDown();
  }
  // Starts the application itself with the command line args; false when
  // start-up failed.
  bool Start(std::vector<std::string> args = {}) { return StartProgram(std::move(args)); }
  bool StartWith(const std::string& name, const std::string& text) {
    WriteConversation(Path(name), text);
    return Start({Path(name)});
  }
  CMainFrame* Main() const { return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr; }
  CTalkwrightDoc* Doc() const { return Main() ? dynamic_cast<CTalkwrightDoc*>(Main()->GetActiveDocument()) : nullptr; }
  CView* Shown() const { return Main() && Main()->MDIGetActive() ? Main()->MDIGetActive()->GetActiveView() : nullptr; }
  void Command(UINT id) {
    Main()->SendMessage(WM_COMMAND, id, 0);
    ScriptedUser::RunUntilIdle();
  }
  CTestCmdUI State(UINT id) {
    CTestCmdUI state;
    state.m_nID = id;
    state.DoUpdate(Main(), TRUE);
    return state;
  }
  std::vector<UINT> Buttons() const {
    std::vector<UINT> ids;
    for (int i = 0; i < Main()->m_wndToolBar.GetCount(); ++i) ids.push_back(Main()->m_wndToolBar.GetItemID(i));
    return ids;
  }
  HWND Combo() const { return ::GetDlgItem(Main()->m_wndToolBar.m_hWnd, ID_SPEAKER_COMBO); }
};

TEST_F(ApplicationTest, AnEmptyCommandLineOpensDialog1WithTheNodeView) {
  ASSERT_TRUE(Start());
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(Doc()->GetTitle(), "Dialog1");
  EXPECT_TRUE(Shown()->IsKindOf(RUNTIME_CLASS(CNodeView)));
  EXPECT_TRUE(Main()->MDIGetActive()->IsZoomed());
  EXPECT_EQ(Buttons(), std::vector<UINT>(std::begin(kNodeToolBarEntries), std::end(kNodeToolBarEntries)));
  EXPECT_TRUE(Main()->m_wndToolBar.GetToolBarCtrl().IsButtonChecked(ID_VIEW_NODES));
  EXPECT_EQ(Main()->m_wndStatusBar.GetCount(), 4);
  CString caption;
  Main()->GetWindowText(caption);
  EXPECT_EQ(caption, "Talkwright - Dialog1");
  // The two other views exist, hidden, outside the document's list.
  ASSERT_NE(Doc()->GetScriptView(), nullptr);
  ASSERT_NE(Doc()->GetSpeakerView(), nullptr);
  EXPECT_FALSE(Doc()->GetScriptView()->IsWindowVisible());
  EXPECT_FALSE(Doc()->GetSpeakerView()->IsWindowVisible());
  POSITION pos = Doc()->GetFirstViewPosition();
  EXPECT_EQ(Doc()->GetNextView(pos), Doc()->GetNodeView());
  EXPECT_EQ(pos, nullptr);
}

TEST_F(ApplicationTest, AFileOnTheCommandLineOpensAndJoinsTheRecentFiles) {
  ASSERT_TRUE(StartWith("Quest.dlg", kQuest));
  EXPECT_EQ(Doc()->GetPathName(), Path("Quest.dlg"));
  EXPECT_EQ(Doc()->GetNodeCount(), 5);
  // The whole tree is shown and the speaker list has a row per speaker.
  EXPECT_EQ(Doc()->GetNodeView()->GetTreeCtrl().GetCount(), 5u);
  auto* speakers = static_cast<CSpeakerView*>(Doc()->GetSpeakerView());
  EXPECT_EQ(speakers->GetListCtrl().GetItemCount(), 3);
  EXPECT_EQ(speakers->FindRow(Doc()->GetSpeaker(2)), speakers->GetListCtrl().GetItemCount() - 1);
  app->SaveStdProfileSettings();
  EXPECT_EQ(app->GetProfileString("Recent File List", "File1"), Path("Quest.dlg"));
}

// A file named on the command line by a relative path and then saved under its
// full path by Save As is one entry of the recent-file list, by its full path;
// File > Open by its full path brings its window forward instead of a second copy.
TEST_F(ApplicationTest, AFileOpenedByARelativePathIsOneRecentFile) {
  WriteFile(Path("Quest.dlg"), kQuest);
  ASSERT_TRUE(Start({"Quest.dlg"}));
  CTalkwrightDoc* doc = Doc();
  ASSERT_NE(doc, nullptr);
  // Saved over itself: Yes to the box's question.
  ScriptedUser::Queue(user::SaveFile(Path("Quest.dlg")), user::Answer(IDYES));
  Command(ID_FILE_SAVE_AS);
  ScriptedUser::Queue(user::OpenFile(Path("Quest.dlg")));
  Command(ID_FILE_OPEN);
  EXPECT_EQ(Doc(), doc) << "the file was opened a second time";
  app->SaveStdProfileSettings();
  EXPECT_EQ(app->GetProfileString("Recent File List", "File1"), Path("Quest.dlg"));
  EXPECT_EQ(app->GetProfileString("Recent File List", "File2"), "");
}

// Each switch the editor takes says what it did, and one it does not know is
// refused before anything starts; headless with nobody to use the windows, it says
// so and ends. A run that ends at once writes nothing: no file types in the
// registry, no profile.
TEST_F(ApplicationTest, EverySwitchSaysWhatItDidAndAnUnknownOneIsRefused) {
  WriteFile(Path("Quest.dlg"), "[Root]\nConversation=A\n\n[A]\nSpeaker=Tobel\nLongText=Hello\nSoundFile=Quest.A\n\n");
  WriteFile(Path("Ok.play"), "answer ok\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* said;  // on standard error
    bool registered;   // the .dlg type is in the registry afterwards
  } cases[] = {
      {{"-bogus.dlg"}, 2, "Talkwright: unknown switch '-bogus.dlg': the switches are /p, /pt, /dde", false},
      {{"/unregister"}, 0, ": its document types are no longer registered", false},
      {{"-UnRegServer"}, 0, ": its document types are no longer registered", false},
      {{"/pt", "Quest.dlg", "Printer", "Driver", "Port"}, 1, "/pt (print to a named printer) is not available", false},
      {{}, 2, "Talkwright: running headless (--headless, or no display) without a script", false},
      {{"Quest.dlg"}, 2, "nobody can use its windows, so it ends here (exit 2)", false},
      {{"Missing.dlg"}, 2, "nobody can use its windows, so it ends here (exit 2)", false},
      {{"/p"}, 2, "Talkwright: /p needs the file to print (/p FILE)", false},
      // Headless, the box of a file that does not open ends the run; answered by a
      // script, start-up ends saying why.
      {{"-P", "Missing.dlg"}, 2, "(\"Cannot open Missing.dlg: it does not exist.\") is waiting for the user", true},
      {{"--play", "Ok.play", "/p", "Missing.dlg"}, 1, "Cannot print Missing.dlg: it could not be opened.", true},
      {{"--play", "Ok.play", "Missing.dlg"}, 1, "Talkwright: start-up ended: Missing.dlg could not be opened", true},
      {{"--play"}, 2, "Talkwright: --play needs the file of a user script", false},
      {{"--play", "Nothere.play", "Quest.dlg"}, 2, "cannot read the script Nothere.play: it does not exist", false},
      {{"--play", ".", "Quest.dlg"}, 2, "cannot read the script .: it is a folder", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("no argument") : c.args[0]);
    RegStoreUseMemory();
    app = new CTalkwrightApp;
    std::vector<std::string> args{Path("Talkwright"), "--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // The profile, the recent-file list, is kept in the working folder.
    const std::string profile = Path("Talkwright.INI");
    std::remove(profile.c_str());
    testing::internal::CaptureStderr();
    const int code = AfxWinMain(static_cast<int>(argv.size()), argv.data());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    struct stat st {};
    if (!c.registered) EXPECT_NE(::stat(profile.c_str(), &st), 0) << "a run that ended at once wrote " << profile;
    std::remove(profile.c_str());
    HKEY key = nullptr;
    const bool registered = RegOpenKeyExA(HKEY_CLASSES_ROOT, "Talkwright.Document", 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    EXPECT_EQ(registered, c.registered);
    EXPECT_EQ(AfxGetMainWnd(), nullptr) << "the run closed its windows";
    delete app;
    app = nullptr;
    AfxResetApp();
    ScriptedUser::Reset();
  }
}

TEST_F(ApplicationTest, AFileThatCannotBeOpenedIsReportedAndTheEditorRunsOnWithoutIt) {
  app = new CTalkwrightApp;
  std::string program = Path("Talkwright"), missing = Path("Missing.dlg");
  std::vector<char*> argv{program.data(), missing.data()};
  bool withoutDocument = false;
  ScriptedUser::Queue(user::Answer(IDOK),  // "Cannot open ..."
                      user::Do([&](HWND) { withoutDocument = Main() && !Main()->GetActiveDocument(); }), user::Close());
  EXPECT_EQ(AfxWinMain(static_cast<int>(argv.size()), argv.data()), 0);
  EXPECT_TRUE(withoutDocument);
  bool reported = false;
  for (const win32::ShownBox& box : ScriptedUser::History()) reported |= box.text.find("Cannot open") == 0;
  EXPECT_TRUE(reported);
}

// A save never replaces a link nor writes through one: Save of a conversation
// opened through a link, and Save As onto a link, are refused with a box naming
// the link, and both the link and the file it names stay as they were.
TEST_F(ApplicationTest, ASaveThroughALinkIsRefusedNamingIt) {
  ASSERT_TRUE(StartWith("Quest.dlg", kQuest));
  struct Case {
    const char* what;
    bool saveAs;
  } cases[] = {{"Save of a conversation opened through a link", false}, {"Save As onto a link", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string real = Path("Real" + std::to_string(n) + ".dlg");
    const std::string link = Path("Link" + std::to_string(n++) + ".dlg");
    const std::string bytes = "[A]\nLongText=Kept as it is\n";
    WriteFile(real, bytes);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    if (c.saveAs) {
      // The link is at that name: Yes to the box's question, then OK.
      ScriptedUser::Queue(user::SaveFile(link), user::Answer(IDYES), user::Answer(IDOK));
      Command(ID_FILE_SAVE_AS);
    } else {
      // OK to the box that names the SoundFile line a save adds.
      ScriptedUser::Queue(user::Answer(IDOK));
      ASSERT_NE(app->OpenDocumentFile(link.c_str()), nullptr);
      ScriptedUser::RunUntilIdle();
      ScriptedUser::Queue(user::Answer(IDOK));
      Command(ID_FILE_SAVE);
    }
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    ASSERT_FALSE(ScriptedUser::History().empty());
    EXPECT_EQ(ScriptedUser::History().back().text,
              "\"" + link + "\" is a link: it was not written, and the file it names is left as it is.");
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    EXPECT_EQ(ReadFile(real), bytes) << "what it names is left as it was";
  }
}

// Save As under the name of a file that is there (another conversation) asks
// first: No goes back to the box with nothing written, and Cancel then leaves the
// file byte for byte and the document as it was; Yes writes the document there
// and it takes that name. The name typed in other letters is that file: the
// question names it as the disk spells it, and Yes replaces it, no second file
// made beside it. Once the document is that file, the question over another
// program's change to it says so.
TEST_F(ApplicationTest, SaveAsOverAnotherConversationAsksFirst) {
  ASSERT_TRUE(StartWith("Quest.dlg", kQuest));
  struct Case {
    const char* what;
    bool yes;
    const char* typed;
    bool own;  // the document's own file, which another program wrote over since
  } cases[] = {{"No, then Cancel, leaves it", false, "Other.dlg", false},
               {"No in other letters, then Cancel, leaves it", false, "OTHER.DLG", false},
               {"Yes in other letters replaces it", true, "other.dlg", false},
               {"Yes over the document's own file, changed by another program, replaces it", true, "Other.dlg", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("Other.dlg"), kCellar);
    ASSERT_NE(Doc(), nullptr);
    Doc()->SetModifiedFlag(TRUE);
    const size_t shown = ScriptedUser::History().size();
    if (c.yes)
      ScriptedUser::Queue(user::SaveFile(Path(c.typed)), user::Answer(IDYES));
    else
      ScriptedUser::Queue(user::SaveFile(Path(c.typed)), user::Answer(IDNO), user::Cancel());
    Command(ID_FILE_SAVE_AS);
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    std::vector<win32::ShownBox> questions;
    for (size_t i = shown; i < ScriptedUser::History().size(); ++i)
      if (ScriptedUser::History()[i].kind == win32::ShownBox::Kind::MessageBox)
        questions.push_back(ScriptedUser::History()[i]);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].caption, "Save As");
    EXPECT_EQ(questions[0].text, c.own ? "Other.dlg already exists, and another program changed it since it was opened. "
                                         "Do you want to replace it?"
                                       : "Other.dlg already exists. Do you want to replace it?");
    EXPECT_EQ(questions[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
    ASSERT_NE(Doc(), nullptr);
    const std::string other = ReadFile(Path("Other.dlg"));
    if (c.yes) {
      EXPECT_NE(other.find("[Work]\nSpeaker=Vessa\nLongText=The cellar.\nSoundFile=Other.Work\n"), std::string::npos)
          << other;
      EXPECT_EQ(std::string(Doc()->GetPathName().GetString()), Path("Other.dlg"));
      EXPECT_FALSE(Doc()->IsModified());
    } else {
      EXPECT_EQ(other, kCellar) << "the file is left byte for byte";
      EXPECT_EQ(std::string(Doc()->GetPathName().GetString()), Path("Quest.dlg"));
      EXPECT_TRUE(Doc()->IsModified());
    }
    if (std::string(c.typed) != "Other.dlg") EXPECT_FALSE(std::filesystem::exists(Path(c.typed)));
  }
}

TEST_F(ApplicationTest, AFileWithoutASectionIsNoConversationAndOpensNothing) {
  ASSERT_TRUE(StartWith("Quest.dlg", kQuest));
  CTalkwrightDoc* quest = Doc();
  struct Case {
    const char* what;
    std::string bytes;
    bool opens;
    int nulLine = 0;  // the line of the first NUL byte, which the box names; 0: none
  } cases[] = {
      {"binary bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\x01\xff[\0", 22), false, 3},
      {"NULs only", std::string(8, '\0'), false, 1},
      // A program whose bytes hold a line that starts with '[': sections of garbage.
      {"a program with bracketed lines",
       std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n[.text]\nmain=\x01\0\x02\n[\x90\x90]\nret\n", 37), false, 1},
      {"a NUL inside a conversation", std::string("[A]\nSpeaker=To\0bel\n", 19), false, 2},
      {"text without a section", "Speaker=Tobel\nLongText=Hello\n", false},
      {"an empty file", "", true},
      {"blank lines", "\n  \r\n\t\n", false},
      {"blank lines ended by carriage returns", "\r\r  \r", false},
      {"text without a section, lines ended by carriage returns", "Speaker=Tobel\rLongText=Hello\r", false},
  };
  for (const Case& c : cases) {
    const std::string path = Path("Other.dlg");
    WriteFile(path, c.bytes);
    const size_t boxes = ScriptedUser::History().size();
    if (!c.opens) ScriptedUser::Queue(user::Answer(IDOK));
    CDocument* opened = app->OpenDocumentFile(path.c_str());
    ScriptedUser::RunUntilIdle();
    EXPECT_EQ(opened != nullptr, c.opens) << c.what;
    if (c.opens) {
      EXPECT_EQ(ScriptedUser::History().size(), boxes) << c.what;
      EXPECT_EQ(Doc()->GetNodeCount(), 0) << c.what;
      Main()->MDIGetActive()->SendMessage(WM_CLOSE);
      ScriptedUser::RunUntilIdle();
    } else {
      // One box naming the file, and the document shown before stays the active one.
      ASSERT_EQ(ScriptedUser::History().size(), boxes + 1) << c.what;
      EXPECT_EQ(ScriptedUser::History().back().text,
                "no conversation found in " + path +
                    (c.nulLine ? ": it holds a NUL byte (on line " + std::to_string(c.nulLine) +
                                     "), which no text file holds, so neither Talkwright nor the game reads it as a "
                                     "conversation file."
                               : std::string()))
          << c.what;
    }
    EXPECT_EQ(Doc(), quest) << c.what;
    EXPECT_EQ(ReadFile(path), c.bytes) << c.what;
  }
}

// The text with every line end (LF, CR LF or a lone CR) made `end`.
std::string WithLineEnds(const std::string& text, const std::string& end) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += end;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST_F(ApplicationTest, AConversationAndItsPropertiesReadTheSameWhateverTheirLineEnds) {
  ASSERT_TRUE(Start());
  const std::string sample = ReadFile(TRV_TEST_SOURCE_DIR "/../samples/Quest.dlg");
  const std::string properties = ShippedProperties();
  ASSERT_FALSE(sample.empty());
  struct Case {
    const char* what;
    std::string end;
  } cases[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR alone", "\r"}};
  std::string model;  // of the first case
  int definitions = 0;
  for (const Case& c : cases) {
    // Each file in a folder of its own under the same name, so that the saves'
    // SoundFile lines agree; Properties.txt is read by every new document.
    const std::string dir = Path(std::string("ends") + std::to_string(&c - cases));
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string path = dir + "/Quest.dlg", bytes = WithLineEnds(sample, c.end);
    const std::string propertyBytes = WithLineEnds(properties, c.end);
    WriteFile(path, bytes);
    WriteFile(Path("Properties.txt"), propertyBytes);
    // The sample's speakers' sections stand beside Root's tree: no node is left
    // out, and nothing is asked.
    const size_t boxes = ScriptedUser::History().size();
    CDocument* opened = app->OpenDocumentFile(path.c_str());
    ScriptedUser::RunUntilIdle();
    ASSERT_NE(opened, nullptr) << c.what;
    ASSERT_EQ(Doc(), opened) << c.what;
    EXPECT_EQ(ScriptedUser::History().size(), boxes) << c.what;
    EXPECT_EQ(Doc()->GetNodeCount(), 8) << c.what;
    EXPECT_EQ(Doc()->GetNodeView()->GetTreeCtrl().GetCount(), 8u) << c.what;
    if (model.empty()) {
      model = Describe(*Doc());
      definitions = Doc()->GetDefinitionCount();
      // One definition a line of the shipped file.
      EXPECT_EQ(definitions, std::count(properties.begin(), properties.end(), '\n')) << c.what;
    }
    EXPECT_EQ(Describe(*Doc()), model) << c.what;
    EXPECT_EQ(Doc()->GetDefinitionCount(), definitions) << c.what;
    EXPECT_EQ(ReadFile(path), bytes) << c.what << ": opening changed the file";
    // Save writes the conversation as it was read, in its own line ends.
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFile(path), bytes) << c.what;
    EXPECT_EQ(ReadFile(Path("Properties.txt")), propertyBytes) << c.what;
    Main()->MDIGetActive()->SendMessage(WM_CLOSE);
    ScriptedUser::RunUntilIdle();
  }
}

TEST_F(ApplicationTest, CommandsAreEnabledAndTickedByTheShownView) {
  ASSERT_TRUE(StartWith("Quest.dlg", kQuest));
  struct Row {
    UINT id;
    int node, script, none;  // per shown view: 0 disabled, 1 enabled, 2 enabled and ticked
  } rows[] = {
      {ID_FILE_NEW, 1, 1, 1},          {ID_FILE_OPEN, 1, 1, 1},          {ID_FILE_SAVE, 1, 1, 0},
      {ID_FILE_PRINT, 0, 1, 0},        {ID_FILE_PRINT_PREVIEW, 0, 1, 0}, {ID_FILE_PRINT_SETUP, 1, 1, 1},
      {ID_EDIT_UNDO, 0, 0, 0},         {ID_EDIT_CUT, 0, 0, 0},           {ID_EDIT_COPY, 0, 0, 0},
      {ID_EDIT_PASTE, 0, 0, 0},        {ID_EDIT_FIND, 0, 0, 0},          {ID_EDIT_REPLACE, 0, 0, 0},
      {ID_FIND_NEXT, 1, 0, 0},         {ID_NODE_ADD, 1, 0, 0},           {ID_NODE_DELETE, 1, 0, 0},
      {ID_NODE_PROPERTIES, 1, 0, 0},   {ID_TOOLBAR_DELETE, 1, 0, 0},     {ID_TOOLBAR_PROPERTIES, 1, 1, 0},
      {ID_DISPLAY_ALL, 0, 1, 0},       {ID_INCLUDE_RECORDED, 0, 1, 0},   {ID_SCRIPT_PROPERTIES, 0, 1, 0},
      {ID_SCRIPT_NEXT, 0, 1, 0},       {ID_SPEAKER_COMBO, 0, 1, 0},      {ID_VIEW_NODES, 2, 1, 0},
      {ID_VIEW_SCRIPT, 1, 2, 0},       {ID_VIEW_SPEAKERS, 1, 1, 0},      {ID_VERIFY_TREE, 0, 0, 0},
      {ID_PREFERENCES, 1, 1, 1},       {ID_APP_ABOUT, 1, 1, 1},          {ID_NODE_GOTO, 1, 0, 0},
      {ID_NODE_PROMOTE, 0, 0, 0},  // the first node is the selected root item
  };
  auto check = [&](int Row::*column, const char* shown) {
    for (const Row& r : rows) {
      CTestCmdUI state = State(r.id);
      EXPECT_EQ(state.m_bEnabled, (r.*column) != 0) << r.id << " in " << shown;
      EXPECT_EQ(state.m_nCheck, (r.*column) == 2 ? 1 : 0) << r.id << " in " << shown;
    }
  };
  check(&Row::node, "node view");
  Command(ID_VIEW_SCRIPT);
  ASSERT_TRUE(Shown()->IsKindOf(RUNTIME_CLASS(CScriptView)));
  check(&Row::script, "script view");
  Command(ID_FILE_CLOSE);
  ASSERT_EQ(Doc(), nullptr);
  check(&Row::none, "no document");
}

TEST_F(ApplicationTest, SwitchingToTheScriptAndBackRestoresTheNodeViewAndItsToolbar) {
  ASSERT_TRUE(StartWith("Quest.dlg", kQuest));
  CView* nodes = Shown();
  CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
  HTREEITEM root = tree.GetRootItem();
  const UINT items = tree.GetCount();
  Command(ID_VIEW_SCRIPT);
  CView* script = Shown();
  ASSERT_EQ(script, Doc()->GetScriptView());
  EXPECT_EQ(script->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
  EXPECT_TRUE(script->IsWindowVisible());
  EXPECT_FALSE(nodes->IsWindowVisible());
  EXPECT_EQ(Buttons(), (std::vector<UINT>{ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_VIEW_NODES, ID_VIEW_SCRIPT, 0,
                                          ID_DISPLAY_ALL, ID_INCLUDE_RECORDED, 0, ID_SCRIPT_PREVIOUS, ID_SCRIPT_NEXT,
                                          ID_TOOLBAR_PROPERTIES, 0, ID_SPEAKER_COMBO}));
  // Hints reach only the shown view.
  POSITION pos = Doc()->GetFirstViewPosition();
  EXPECT_EQ(Doc()->GetNextView(pos), script);
  EXPECT_EQ(pos, nullptr);
  // The combo: "None" selected, then each speaker in document order, in bold "MS Sans Serif".
  CComboBox* combo = static_cast<CComboBox*>(CWnd::FromHandle(Combo()));
  ASSERT_NE(Combo(), nullptr);
  std::vector<std::string> entries;
  for (int i = 0; i < combo->GetCount(); ++i) {
    CString text;
    combo->GetLBText(i, text);
    entries.push_back(text.Std());
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"None", "Tobel", "Player", "Vessa"}));
  EXPECT_EQ(combo->GetCurSel(), 0);
  Main()->UpdateControlBars();  // the idle pass
  EXPECT_TRUE(::IsWindowEnabled(Combo()));  // the script view handles it and there are speakers
  EXPECT_EQ(combo->GetItemDataPtr(2), Doc()->GetSpeaker(1));
  LOGFONTA font{};
  Main()->m_wndToolBar.m_font.GetLogFont(&font);
  EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
  EXPECT_EQ(font.lfHeight, -12);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  // Choosing a speaker reaches the script view.
  ScriptedUser::Perform(Main()->m_wndToolBar.m_hWnd, user::Select(ID_SPEAKER_COMBO, 3));
  EXPECT_EQ(static_cast<CScriptView*>(script)->GetCurrentSpeaker(), Doc()->GetSpeaker(2));
  // Back: toolbar 129, no combo, the same tree.
  Command(ID_VIEW_NODES);
  EXPECT_EQ(Shown(), nodes);
  EXPECT_EQ(nodes->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
  EXPECT_FALSE(script->IsWindowVisible());
  EXPECT_EQ(Buttons(), std::vector<UINT>(std::begin(kNodeToolBarEntries), std::end(kNodeToolBarEntries)));
  EXPECT_EQ(Combo(), nullptr);
  EXPECT_EQ(tree.GetRootItem(), root);
  EXPECT_EQ(tree.GetCount(), items);
  // Speakers changes nothing; the shown view is asked again for nothing.
  Command(ID_VIEW_SPEAKERS);
  EXPECT_EQ(Shown(), nodes);
  Command(ID_VIEW_NODES);
  EXPECT_EQ(Shown(), nodes);
}

TEST_F(ApplicationTest, TheComboIsDisabledWithoutSpeakers) {
  ASSERT_TRUE(Start());
  Command(ID_VIEW_SCRIPT);
  ASSERT_NE(Combo(), nullptr);
  Main()->UpdateControlBars();  // the idle pass
  EXPECT_FALSE(::IsWindowEnabled(Combo()));
  EXPECT_EQ(static_cast<CComboBox*>(CWnd::FromHandle(Combo()))->GetCurSel(), CB_ERR);  // nothing to choose
}

// File > Print prints the script, and only while the script view is shown (Ctrl+P,
// which goes through the program's own message loop, is tried at the screen).
TEST_F(ApplicationTest, OnlyTheScriptViewPrints) {
  ASSERT_TRUE(StartWith("Quest.dlg", kQuest));
  EXPECT_FALSE(State(ID_FILE_PRINT).m_bEnabled);
  Command(ID_FILE_PRINT);
  EXPECT_EQ(app->m_nLastPrintPages, -1);
  Command(ID_VIEW_SCRIPT);
  ScriptedUser::Queue(user::Print(Path("script.pdf")));
  ScriptedUser::Perform(Main()->m_hWnd, user::MenuBar("File/Print..."));
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(app->m_nLastPrintPages, 1);
}

// Window > New Window gives a frame with views of its own: its tree shows the
// document, it switches between its own node and script views, a node added
// or deleted in one tree shows in every tree (one hidden behind a script view
// too), commands act on the active frame's views, and closing one frame leaves
// the other whole; the save question comes with the last frame.
TEST_F(ApplicationTest, ASecondWindowOnADocumentHasViewsOfItsOwn) {
  ASSERT_TRUE(StartWith("Quest.dlg", kQuest));
  CMDIChildWnd* first = Main()->MDIGetActive();
  CTalkwrightDoc* doc = Doc();
  CNodeView* firstTree = doc->GetNodeView();
  ASSERT_NE(firstTree, nullptr);
  Command(ID_WINDOW_NEW);
  CMDIChildWnd* second = Main()->MDIGetActive();
  ASSERT_NE(second, first);
  ASSERT_EQ(Doc(), doc);
  ASSERT_NE(doc->ViewsIn(second), nullptr);
  CNodeView* secondTree = doc->ViewsIn(second)->nodes;
  auto* secondScript = static_cast<CScriptView*>(doc->ViewsIn(second)->script);
  EXPECT_EQ(Shown(), secondTree);
  EXPECT_NE(secondTree, firstTree);
  ASSERT_NE(secondScript, nullptr);
  EXPECT_NE(secondScript, doc->ViewsIn(first)->script);
  EXPECT_EQ(secondTree->GetTreeCtrl().GetCount(), 5u);
  EXPECT_EQ(doc->GetNodeView(), secondTree) << "the active frame's";
  for (UINT id : std::vector<UINT>{ID_VIEW_NODES, ID_VIEW_SCRIPT, ID_NODE_ADD, ID_TOOLBAR_DELETE})
    EXPECT_TRUE(State(id).m_bEnabled) << id;

  // The second window shows its own script; the first keeps its tree.
  Command(ID_VIEW_SCRIPT);
  EXPECT_EQ(Shown(), secondScript);
  EXPECT_EQ(first->GetActiveView(), firstTree);
  EXPECT_EQ(Buttons().size(), 15u);
  EXPECT_EQ(secondScript->GetScriptNodes().size(), 4u);

  // In the first window a node is added, then a node with no children deleted:
  // the tree hidden behind the second window's script follows.
  Main()->MDIActivate(first);
  ASSERT_EQ(Shown(), firstTree);
  EXPECT_EQ(Buttons(), std::vector<UINT>(std::begin(kNodeToolBarEntries), std::end(kNodeToolBarEntries)));
  ScriptedUser::Queue(user::Type(CNodePropertiesDialog::IDC_NAME, "Extra"), user::Click(IDOK));
  Command(ID_NODE_ADD);
  EXPECT_EQ(firstTree->GetTreeCtrl().GetCount(), 6u);
  EXPECT_EQ(secondTree->GetTreeCtrl().GetCount(), 6u);
  EXPECT_EQ(secondScript->GetScriptNodes().size(), 5u);
  ScriptedUser::Perform(first->m_hWnd, user::SelectTree(AFX_IDW_PANE_FIRST,
                                                        "[Root]/[Greet] Welcome back./[Ask] Any work?/[Work] The cellar."));
  Command(ID_NODE_DELETE);
  EXPECT_EQ(doc->GetNodeCount(), 5);
  EXPECT_EQ(secondTree->GetTreeCtrl().GetCount(), 5u);
  for (CNode* node : secondScript->GetScriptNodes()) EXPECT_NE(node->GetName(), "Work");

  // The first window closes without a question: the second stays, whole.
  const size_t asked = ScriptedUser::History().size();
  first->SendMessage(WM_CLOSE);
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(ScriptedUser::History().size(), asked);
  ASSERT_EQ(Main()->MDIGetActive(), second);
  ASSERT_EQ(Doc(), doc);
  EXPECT_EQ(doc->AllViews().size(), 1u);
  EXPECT_EQ(Shown(), secondScript);
  EXPECT_EQ(Buttons().size(), 15u) << "the toolbar follows the window that is left";
  Command(ID_VIEW_NODES);
  ASSERT_EQ(Shown(), secondTree);
  ScriptedUser::Queue(user::Type(CNodePropertiesDialog::IDC_NAME, "Later"), user::Click(IDOK));
  Command(ID_NODE_ADD);
  EXPECT_EQ(secondTree->GetTreeCtrl().GetCount(), 6u);
  EXPECT_EQ(doc->GetNodeCount(), 6);

  // The last window asks.
  ScriptedUser::Queue(user::Answer(IDNO));
  second->SendMessage(WM_CLOSE);
  ScriptedUser::RunUntilIdle();
  ASSERT_GT(ScriptedUser::History().size(), asked);
  EXPECT_EQ(ScriptedUser::History().back().text, "Save changes to " + Path("Quest.dlg") + "?");
  EXPECT_EQ(Doc(), nullptr);
}

TEST_F(ApplicationTest, ExitWithChangesAsksToSave) {
  ASSERT_TRUE(Start());
  Doc()->SetModifiedFlag(TRUE);
  ScriptedUser::Queue(user::Answer(IDCANCEL));
  ScriptedUser::Perform(Main()->m_hWnd, user::MenuBar("File/Exit"));
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(ScriptedUser::History().back().text, "Save changes to Dialog1?");
  ASSERT_NE(Main(), nullptr);  // cancelled: still running
  EXPECT_NE(Doc(), nullptr);
}

// The scripted user's click in the tree of a document window that is not active
// activates that window before it selects, as a person's press does.
TEST_F(ApplicationTest, AScriptedClickInAnInactiveDocumentWindowActivatesIt) {
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  CMDIChildWnd* cellar = Main()->MDIGetActive();
  Command(ID_FILE_NEW);
  ASSERT_NE(Main()->MDIGetActive(), cellar);
  ScriptedUser::Perform(cellar->m_hWnd,
                        user::SelectTree(AFX_IDW_PANE_FIRST, "[Root]/[Greet] Welcome back./[Ask] Any work?"));
  EXPECT_EQ(Main()->MDIGetActive(), cellar);
  ASSERT_NE(Doc(), nullptr);
  CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
  ASSERT_NE(tree.GetSelectedItem(), nullptr);
  EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()).Left(5), "[Ask]");
  EXPECT_TRUE(State(ID_TOOLBAR_DELETE).m_bEnabled);
}

TEST_F(ApplicationTest, TheAboutBoxShowsTheProgramAndCloses) {
  ASSERT_TRUE(Start());
  bool shown = false;
  ScriptedUser::Queue(user::Do([&](HWND dialog) {
    char text[64] = {};
    ::GetWindowTextA(::GetDlgItem(dialog, IDOK), text, sizeof text);
    shown = std::string(text) == "OK";
  }));
  ScriptedUser::Queue(user::Click(IDOK));
  Command(ID_APP_ABOUT);
  EXPECT_TRUE(shown);
}

// The program on a private X server: what a person sees is read back from the
// X windows, and input goes in as real X events.
class OnScreenTest : public ApplicationTest {
 protected:
  void SetUp() override {
    ApplicationTest::SetUp();
    std::string why;
    bool missing = false;
    if (!server.Start(&why, &missing)) {
      if (missing) GTEST_SKIP() << "display tests skipped: " << why;
      FAIL() << why;
    }
    ASSERT_TRUE(win32::OpenDisplay(server.Name().c_str()));
    win32::SetDisplayIdleLimit(10);
    x = XOpenDisplay(server.Name().c_str());
    ASSERT_TRUE(x);
  }
  void TearDown() override {
    ApplicationTest::TearDown();
    win32::CloseDisplay();
    if (x) XCloseDisplay(x);
  }

  // The screen's pixels inside hwnd's client area, as the X server shows them.
  struct Shot {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int i, int j) const { return pixels[static_cast<size_t>(j * width + i)]; }
    // Pixels in [left, right) x [top, bottom) that differ from background.
    int Ink(int left, int top, int right, int bottom, COLORREF background) const {
      int ink = 0;
      for (int j = std::max(top, 0); j < std::min(bottom, height); ++j)
        for (int i = std::max(left, 0); i < std::min(right, width); ++i) ink += At(i, j) != background;
      return ink;
    }
    // The rightmost column in the band holding a pixel other than background; -1
    // when none does.
    int RightmostInk(int left, int top, int right, int bottom, COLORREF background) const {
      for (int i = std::min(right, width) - 1; i >= std::max(left, 0); --i)
        for (int j = std::max(top, 0); j < std::min(bottom, height); ++j)
          if (At(i, j) != background) return i;
      return -1;
    }
  };
  // With whole, the window's frame and caption too.
  Shot Look(HWND hwnd, bool whole = false) {
    ScriptedUser::RunUntilIdle();
    win32::FlushDisplay();
    Shot shot;
    HWND top = ::GetAncestor(hwnd, GA_ROOT);
    RECT frame, client;
    ::GetWindowRect(top, &frame);
    ::GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ::ClientToScreen(hwnd, &origin);
    if (whole) {
      RECT window;
      ::GetWindowRect(hwnd, &window);
      origin = POINT{window.left, window.top};
      client = RECT{0, 0, window.right - window.left, window.bottom - window.top};
    }
    if (const char* folder = std::getenv("TRV_SCREENSHOTS")) {
      char caption[64] = {};
      ::GetWindowTextA(top, caption, sizeof caption);
      win32::WriteWindowPng(top, std::string(folder) + "/" + caption + ".png");
    }
    XImage* image = XGetImage(x, win32::DisplayWindowOf(top), origin.x - frame.left, origin.y - frame.top,
                              static_cast<unsigned>(client.right), static_cast<unsigned>(client.bottom), AllPlanes,
                              ZPixmap);
    if (!image) {
      ADD_FAILURE() << "the X window's image cannot be read";
      return shot;
    }
    shot.width = client.right;
    shot.height = client.bottom;
    for (int j = 0; j < shot.height; ++j)
      for (int i = 0; i < shot.width; ++i) {
        unsigned long p = XGetPixel(image, i, j);
        shot.pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
      }
    XDestroyImage(image);
    return shot;
  }
  // A click of the left button at a point of the screen, once the screen shows
  // what the program has drawn.
  void ClickAt(POINT at) {
    ScriptedUser::RunUntilIdle();
    win32::FlushDisplay();
    XTestFakeMotionEvent(x, -1, at.x, at.y, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
    win32::PumpDisplay(200);
    ScriptedUser::RunUntilIdle();
  }
  // A key struck at the keyboard, once the program has taken it.
  void Press(const Stroke& stroke) {
    ScriptedUser::RunUntilIdle();
    win32::FlushDisplay();
    win32test::StrikeKey(x, stroke);
    win32::PumpDisplay(100);
    ScriptedUser::RunUntilIdle();
  }
  // The left button pressed at from, moved to to in steps, released there.
  void DragFromTo(POINT from, POINT to) {
    XTestFakeMotionEvent(x, -1, from.x, from.y, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XSync(x, False);
    win32::PumpDisplay(100);
    ScriptedUser::RunUntilIdle();
    for (int step = 1; step <= 4; ++step) {
      XTestFakeMotionEvent(x, -1, from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4, 0);
      XSync(x, False);
      win32::PumpDisplay(50);
      ScriptedUser::RunUntilIdle();
    }
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
    win32::PumpDisplay(200);
    ScriptedUser::RunUntilIdle();
  }
  // The centre of a box on the caption of a window with a sizing frame, screen
  // coordinates: 0 the close box, 1 the maximise (or restore) box, 2 the minimise
  // (or restore) box.
  static POINT CaptionBoxCentre(HWND hwnd, int fromRight) {
    RECT r;
    ::GetWindowRect(hwnd, &r);
    const int frame = ::GetSystemMetrics(SM_CXFRAME), caption = ::GetSystemMetrics(SM_CYCAPTION);
    const int size = caption - 4;
    const int offsets[] = {0, size + 2, 2 * size + 2};
    return POINT{r.right - frame - 2 - size / 2 - offsets[fromRight], r.top + frame + caption / 2};
  }
  // Clicks the toolbar button of command id.
  // A text a person types into a field, then Enter, and the box that refuses it.
  struct Typing {
    const char* typed;    // lower case, digits, '.', ',', '/', ' ': no Shift is needed
    const char* refused;  // the box's text; null: taken
  };
  // What the field showed for each typing done.
  struct TypedField {
    std::vector<int> inkCleared, inkTyped;  // ink inside it after the rub-out, and after the typing
    std::vector<std::string> texts;         // its text after the typing
  };
  // For each typing in turn, up to the first taken: a click into field, its text
  // rubbed out (End, Backspace), the text struck, then Enter for OK; when OK is
  // refused a second Enter for the box, struck before the program takes the first,
  // whose box waits for it.
  void TypeEach(HWND field, const std::vector<Typing>& typings, TypedField& seen) {
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    auto strike = [&](const std::vector<KeySym>& keys) {
      for (KeySym k : keys) {
        const KeyCode code = XKeysymToKeycode(x, k);
        XTestFakeKeyEvent(x, code, True, 0);
        XTestFakeKeyEvent(x, code, False, 0);
      }
      XSync(x, False);
      win32::PumpDisplay(300);
      ScriptedUser::RunUntilIdle();
    };
    RECT r;
    ::GetWindowRect(field, &r);
    for (const Typing& typing : typings) {
      ClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      std::vector<KeySym> rub{XK_End};
      rub.insert(rub.end(), 16, XK_BackSpace);
      strike(rub);
      Shot shot = Look(field);
      seen.inkCleared.push_back(shot.Ink(3, 3, shot.width - 3, shot.height - 3, window));
      std::vector<KeySym> keys;
      for (const char* t = typing.typed; *t; ++t)
        keys.push_back(*t == '.' ? XK_period : *t == ',' ? XK_comma : *t == '/' ? XK_slash : *t == ' ' ? XK_space
                                                                                                  : static_cast<KeySym>(*t));
      strike(keys);
      shot = Look(field);
      seen.inkTyped.push_back(shot.Ink(3, 3, shot.width - 3, shot.height - 3, window));
      char text[64] = {};
      ::GetWindowTextA(field, text, sizeof text);
      seen.texts.push_back(text);
      strike(typing.refused ? std::vector<KeySym>{XK_Return, XK_Return} : std::vector<KeySym>{XK_Return});
      if (!typing.refused) break;
    }
  }
  // Each typing was done, drawn in the field emptied of the old text, and each
  // refused one got its box from History()[from] on, answered OK; no other box.
  void ExpectTyped(const std::vector<Typing>& typings, const TypedField& seen, size_t from) {
    ASSERT_EQ(seen.texts.size(), typings.size());
    size_t box = from;
    for (size_t i = 0; i < typings.size(); ++i) {
      const Typing& typing = typings[i];
      SCOPED_TRACE(typing.typed);
      EXPECT_EQ(seen.texts[i], typing.typed);
      EXPECT_EQ(seen.inkCleared[i], 0) << "the old text is still drawn";
      EXPECT_GT(seen.inkTyped[i], 0) << "the typed text is not drawn";
      if (!typing.refused) continue;
      ASSERT_GT(ScriptedUser::History().size(), box);
      EXPECT_EQ(ScriptedUser::History()[box].kind, win32::ShownBox::Kind::MessageBox);
      EXPECT_EQ(ScriptedUser::History()[box].text, typing.refused);
      EXPECT_EQ(ScriptedUser::History()[box].answer, IDOK);
      ++box;
    }
    EXPECT_EQ(ScriptedUser::History().size(), box);
  }
  void ClickButton(UINT id) {
    CToolBar& bar = Main()->m_wndToolBar;
    int index = bar.CommandToIndex(id);
    ASSERT_GE(index, 0) << id;
    CRect r;
    bar.GetItemRect(index, &r);
    POINT centre{r.CenterPoint().x, r.CenterPoint().y};
    ::ClientToScreen(bar.m_hWnd, &centre);
    ClickAt(centre);
  }
  static SIZE CharCell(HWND hwnd) {
    SIZE cell{};
    HDC dc = ::GetDC(hwnd);
    ::GetTextExtentPoint32A(dc, "x", 1, &cell);
    ::ReleaseDC(hwnd, dc);
    return cell;
  }

  win32test::PrivateXServer server;
  Display* x = nullptr;
};

TEST_F(OnScreenTest, TheScriptViewDrawsTheCurrentEntry) {
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  Command(ID_VIEW_SCRIPT);
  auto* script = static_cast<CScriptView*>(Doc()->GetScriptView());
  ASSERT_EQ(Shown(), script);
  const HWND view = script->m_hWnd;
  const SIZE cell = CharCell(view);
  const COLORREF background = ::GetSysColor(COLOR_WINDOW);
  // Each line of the entry in its band: the number column on the left, the
  // lines half an inch (48 pixels) to the right of it, one text line each:
  // speaker, node name, sound file, long text. A line is drawn when its ink ends
  // in the cell of its last character.
  auto checkEntry = [&](const std::string& node, const std::string& speaker, const std::string& longText) {
    Shot shot = Look(view);
    ASSERT_GT(shot.width, 48 + 40 * cell.cx);
    EXPECT_GT(shot.Ink(0, 0, 48, cell.cy, background), 0) << node << ": the entry number";
    const std::string lines[] = {"Speaker: " + speaker, "Node Name: " + node, "", "Long Text: " + longText};
    for (int k = 0; k < 4; ++k) {
      const int top = k * cell.cy, length = static_cast<int>(lines[k].size());
      if (k == 2) {  // the sound file's path depends on the test's folder
        EXPECT_GT(shot.Ink(48, top, shot.width, top + cell.cy, background), 0) << node << ": the sound file";
        continue;
      }
      int right = shot.RightmostInk(48, top, shot.width, top + cell.cy, background);
      EXPECT_GE(right, 48 + (length - 1) * cell.cx) << node << ": " << lines[k];
      EXPECT_LT(right, 48 + length * cell.cx) << node << ": " << lines[k];
    }
  };
  // Tobel's first, middle and last line, stepped to with the Next button.
  ScriptedUser::Perform(Main()->m_wndToolBar.m_hWnd, user::Select(ID_SPEAKER_COMBO, 1));
  ASSERT_NE(script->GetCurrentNode(), nullptr);
  EXPECT_EQ(script->GetCurrentNode()->GetName(), "Greet");
  checkEntry("Greet", "Tobel", "Welcome back.");
  ClickButton(ID_SCRIPT_NEXT);
  EXPECT_EQ(script->GetCurrentNode()->GetName(), "Work");
  checkEntry("Work", "Tobel", "The cellar needs clearing.");
  ClickButton(ID_SCRIPT_NEXT);
  EXPECT_EQ(script->GetCurrentNode()->GetName(), "Leave");
  checkEntry("Leave", "Tobel", "Farewell, then.");
  Main()->UpdateControlBars();
  EXPECT_FALSE(Main()->m_wndToolBar.GetToolBarCtrl().IsButtonEnabled(ID_SCRIPT_NEXT));
  EXPECT_TRUE(Main()->m_wndToolBar.GetToolBarCtrl().IsButtonEnabled(ID_SCRIPT_PREVIOUS));

  // A speaker with one line: that line is shown; there is nothing to step to.
  ScriptedUser::Perform(Main()->m_wndToolBar.m_hWnd, user::Select(ID_SPEAKER_COMBO, 3));
  ASSERT_NE(script->GetCurrentNode(), nullptr);
  EXPECT_EQ(script->GetCurrentNode()->GetName(), "Rats");
  checkEntry("Rats", "Vessa", "Mind the rats.");
  Main()->UpdateControlBars();
  EXPECT_FALSE(Main()->m_wndToolBar.GetToolBarCtrl().IsButtonEnabled(ID_SCRIPT_NEXT));
  EXPECT_FALSE(Main()->m_wndToolBar.GetToolBarCtrl().IsButtonEnabled(ID_SCRIPT_PREVIOUS));
}

TEST_F(OnScreenTest, GotoListsTheNodesAtOnceAndShowsTheChosenOneSelected) {
  // Sixty nodes under Start, more than the tree shows at once; the last is chosen.
  std::string file = "[Start]\n";
  for (int i = 0; i < 60; ++i) file += "NextNode=N" + std::to_string(100 + i) + "\n";
  for (int i = 0; i < 60; ++i) file += "[N" + std::to_string(100 + i) + "]\nShortText=Line " + std::to_string(i) + "\n";
  ASSERT_TRUE(StartWith("Many.dlg", file));
  CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
  const COLORREF window = ::GetSysColor(COLOR_WINDOW), highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  int rowsWithText = -1, rowHeight = 0, fieldBar = -1, listBar = -1, scrolledByArrow = -1, scrolledByPage = -1;
  ScriptedUser::Queue(user::Do([&](HWND dialog) {
                        // The list under the field shows its rows before any key is pressed.
                        HWND combo = ::GetDlgItem(dialog, CGotoDialog::IDC_NODES);
                        rowHeight = static_cast<int>(::SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
                        const int field = static_cast<int>(::SendMessageA(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
                        Shot shot = Look(combo);
                        rowsWithText = 0;
                        for (int top = field + 1; top + rowHeight < shot.height; top += rowHeight)
                          rowsWithText += shot.Ink(4, top, shot.width - 24, top + rowHeight, window) > 0;
                        // The list's scroll bar runs beside its rows, not beside the field.
                        fieldBar = shot.Ink(shot.width - 17, 1, shot.width - 1, field - 1, window);
                        listBar = shot.Ink(shot.width - 17, field + 1, shot.width - 1, shot.height - 1, window);
                        // A click on its lower arrow scrolls one row, on the trough below
                        // the middle one page.
                        RECT r;
                        ::GetWindowRect(combo, &r);
                        ClickAt(POINT{r.right - 9, r.bottom - 9});
                        scrolledByArrow = static_cast<int>(::SendMessageA(combo, CB_GETTOPINDEX, 0, 0));
                        ClickAt(POINT{r.right - 9, r.bottom - 30});
                        scrolledByPage = static_cast<int>(::SendMessageA(combo, CB_GETTOPINDEX, 0, 0));
                      }),
                      user::Select(CGotoDialog::IDC_NODES, 59), user::Click(IDOK));  // [N159], before [Start]
  Command(ID_NODE_GOTO);
  ASSERT_GT(rowHeight, 0);
  EXPECT_GE(rowsWithText, 5);
  EXPECT_EQ(fieldBar, 0);
  EXPECT_GT(listBar, 16 * 16);
  EXPECT_EQ(scrolledByArrow, 1);
  EXPECT_EQ(scrolledByPage, 1 + rowsWithText);
  // The chosen node is the tree's selection, scrolled into view and drawn selected.
  HTREEITEM chosen = tree.GetSelectedItem();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(tree.GetItemText(chosen), "[N159] Line 59");
  CRect label;
  ASSERT_TRUE(tree.GetItemRect(chosen, &label, TRUE));
  Shot shot = Look(tree.m_hWnd);
  ASSERT_GT(label.top, 0);
  ASSERT_LE(label.bottom, shot.height);
  int lit = 0;
  for (int y = label.top; y < label.bottom; ++y)
    for (int i = label.left; i < label.right; ++i) lit += shot.At(i, y) == highlight;
  EXPECT_GT(lit, label.Width() * label.Height() / 3);
}

// The node box as a person uses it: a click into the Name box, the old name
// rubbed out and a new one typed, Enter. A name a link could not find the node by
// is refused with a box saying why, which Enter closes; the box keeps what was
// typed, and the first name a link can find is taken.
TEST_F(OnScreenTest, TheNodeBoxRefusesANameALinkCannotFind) {
  ASSERT_TRUE(StartWith("Names.dlg", "[Greet]\nSpeaker=Tobel\nLongText=Hi.\nSoundFile=Names.Greet\nNextNode=Bye\n[Bye]\nSpeaker=Tobel\n"));
  const std::vector<Typing> typings = {
      {"bye.1", "A node cannot be named bye.1: a '.' in a link names a node of another file (File.Node)."},
      {"yes, please", "A node cannot be named yes, please: a link's name ends at its first ','."},
      {"a // b", "A node cannot be named a // b: a link's name ends before a '//' comment."},
      {"bye", "A node named Bye already exists: the game takes bye for the same name, as it reads names without regard to the "
              "case of their letters."},
      {"bye1", nullptr},
  };
  TypedField seen;
  ScriptedUser::Queue(user::Do([&](HWND dialog) { TypeEach(::GetDlgItem(dialog, CNodePropertiesDialog::IDC_NAME), typings, seen); }));
  const size_t before = ScriptedUser::History().size();
  Command(ID_NODE_PROPERTIES);
  ExpectTyped(typings, seen, before);
  EXPECT_EQ(Doc()->GetNode(0)->GetName(), "bye1");
  EXPECT_TRUE(Doc()->IsModified());
  EXPECT_EQ(Doc()->GetNodeView()->GetTreeCtrl().GetItemText(Doc()->GetNodeView()->GetTreeCtrl().GetRootItem()), "[bye1] Hi.");
}

// A node dragged with the mouse onto another moves with every line of its old
// parent linking to it (the game reads them as one link): the tree draws it
// under the node it was dropped on, and the file saved links it from there only.
TEST_F(OnScreenTest, ANodeDraggedOntoAnotherIsLinkedFromThereOnly) {
  const std::string top = "[Root]\nConversation=A\nConversation=D\n";
  ASSERT_TRUE(StartWith("Moves.dlg", top + "[A]\nNextNode=C\nNextNode=C // again\n[C]\nMood=1\n[D]\n"));
  CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  // The item of that text, each item above it opened.
  auto item = [&](const char* text) -> HTREEITEM {
    std::vector<HTREEITEM> stack{tree.GetRootItem()};
    while (!stack.empty()) {
      HTREEITEM at = stack.back();
      stack.pop_back();
      if (!at) continue;
      if (tree.GetItemText(at) == text) return at;
      tree.Expand(at, TVE_EXPAND);
      for (HTREEITEM child = tree.GetChildItem(at); child; child = tree.GetNextSiblingItem(child)) stack.push_back(child);
    }
    return nullptr;
  };
  auto centre = [&](HTREEITEM of) {
    CRect label;
    EXPECT_TRUE(tree.GetItemRect(of, &label, TRUE));
    POINT at{label.CenterPoint().x, label.CenterPoint().y};
    ::ClientToScreen(tree.m_hWnd, &at);
    return at;
  };
  HTREEITEM c = item("[C]"), d = item("[D]");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(tree.GetParentItem(c), item("[A]"));
  CRect label;
  ASSERT_TRUE(tree.GetItemRect(c, &label, TRUE));
  // Drawn where the press comes, under [A], before it is dragged.
  ASSERT_GT(Look(tree.m_hWnd).Ink(label.left, label.top, label.right, label.bottom, window), 0);
  DragFromTo(centre(c), centre(d));
  CNode* moved = Doc()->FindNode("C");
  ASSERT_TRUE(win32test::AwaitThat([&] {
    win32::PumpDisplay(10);
    return moved->GetParent() == Doc()->FindNode("D");
  }));
  c = item("[C]");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(tree.GetParentItem(c), item("[D]"));
  EXPECT_EQ(tree.GetChildItem(item("[A]")), nullptr);
  CRect under;
  ASSERT_TRUE(tree.GetItemRect(c, &label, TRUE));
  ASSERT_TRUE(tree.GetItemRect(item("[D]"), &under, TRUE));
  EXPECT_GT(label.top, under.top);
  EXPECT_GT(label.left, under.left) << "indented under [D]";
  EXPECT_GT(Look(tree.m_hWnd).Ink(label.left, label.top, label.right, label.bottom, window), 0) << "[C] is drawn under [D]";
  ASSERT_TRUE(Doc()->OnSaveDocument(Path("Moves.dlg").c_str()));
  EXPECT_EQ(ReadFile(Path("Moves.dlg")), top + "[A]\n[C]\nMood=1\n[D]\nNextNode=C\n");
}

// A drop lands on the item under the pointer, where the arrow shows: a drag of
// [C] that passes over [D] (which the drag selects) and ends beside the items,
// where the no-drop cursor shows, or in the other document's window, moves
// nothing, and the tree draws [C] where it was, under [A].
TEST_F(OnScreenTest, ADragEndingOnNoItemMovesNothing) {
  const std::string text = "[Root]\nConversation=A\nConversation=D\n[A]\nNextNode=C\n[C]\nMood=1\n[D]\n";
  ASSERT_TRUE(StartWith("Moves.dlg", text));
  CMDIChildWnd* moves = Main()->MDIGetActive();
  CTalkwrightDoc* doc = Doc();
  Command(ID_FILE_NEW);
  CMDIChildWnd* other = Main()->MDIGetActive();
  ASSERT_NE(other, moves);
  Command(ID_WINDOW_TILE_HORZ);
  Main()->MDIActivate(moves);
  ScriptedUser::RunUntilIdle();
  CTreeCtrl& tree = doc->GetNodeView()->GetTreeCtrl();
  tree.Expand(tree.GetRootItem(), TVE_EXPAND);
  auto item = [&](const char* label) {
    for (HTREEITEM top = tree.GetChildItem(tree.GetRootItem()); top; top = tree.GetNextSiblingItem(top)) {
      if (tree.GetItemText(top) == label) return top;
      tree.Expand(top, TVE_EXPAND);
      for (HTREEITEM c = tree.GetChildItem(top); c; c = tree.GetNextSiblingItem(c))
        if (tree.GetItemText(c) == label) return c;
    }
    return HTREEITEM(nullptr);
  };
  auto onScreen = [&](HWND hwnd, POINT at) {
    ::ClientToScreen(hwnd, &at);
    return at;
  };
  auto centre = [&](HTREEITEM of) {
    CRect label;
    EXPECT_TRUE(tree.GetItemRect(of, &label, TRUE));
    return onScreen(tree.m_hWnd, POINT{label.CenterPoint().x, label.CenterPoint().y});
  };
  ASSERT_NE(item("[C]"), nullptr);
  ASSERT_NE(item("[D]"), nullptr);
  RECT client, otherClient;
  ::GetClientRect(tree.m_hWnd, &client);
  CTreeCtrl& otherTree = static_cast<CTalkwrightDoc*>(other->GetActiveDocument())->GetNodeView()->GetTreeCtrl();
  ::GetClientRect(otherTree.m_hWnd, &otherClient);
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  struct Case {
    const char* what;
    POINT end;  // where the button comes up, screen coordinates
  } cases[] = {
      {"below the items", onScreen(tree.m_hWnd, POINT{client.right / 2, client.bottom - 4})},
      {"right of [D]'s label", [&] {
         CRect label;
         tree.GetItemRect(item("[D]"), &label, TRUE);
         return onScreen(tree.m_hWnd, POINT{label.right + 60, label.CenterPoint().y});
       }()},
      {"in the other document's window", onScreen(otherTree.m_hWnd, POINT{otherClient.right / 2, otherClient.bottom / 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRect was;
    ASSERT_TRUE(tree.GetItemRect(item("[C]"), &was, TRUE));
    const POINT from = centre(item("[C]")), over = centre(item("[D]"));
    // A press on [C] soon after the last one would be a double click.
    win32::PumpDisplay(600);
    // Pressed on [C], over [D], then on to the end.
    XTestFakeMotionEvent(x, -1, from.x, from.y, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XSync(x, False);
    win32::PumpDisplay(100);
    ScriptedUser::RunUntilIdle();
    POINT at = from;
    for (POINT to : {over, c.end}) {
      for (int step = 1; step <= 4; ++step) {
        XTestFakeMotionEvent(x, -1, at.x + (to.x - at.x) * step / 4, at.y + (to.y - at.y) * step / 4, 0);
        XSync(x, False);
        win32::PumpDisplay(50);
        ScriptedUser::RunUntilIdle();
      }
      at = to;
      if (to.x == over.x && to.y == over.y)
        EXPECT_EQ(tree.GetSelectedItem(), item("[D]")) << "the drag is over [D]";
    }
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
    win32::PumpDisplay(200);
    ScriptedUser::RunUntilIdle();
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(doc->FindNode("C")->GetParent(), doc->FindNode("A"));
    EXPECT_EQ(tree.GetParentItem(item("[C]")), item("[A]"));
    EXPECT_EQ(tree.GetChildItem(item("[D]")), nullptr);
    EXPECT_FALSE(doc->IsModified());
    CRect now;
    ASSERT_TRUE(tree.GetItemRect(item("[C]"), &now, TRUE));
    EXPECT_EQ(now, was);
    EXPECT_GT(Look(tree.m_hWnd).Ink(now.left, now.top, now.right, now.bottom, window), 0) << "[C] is drawn where it was";
  }
  ASSERT_TRUE(doc->OnSaveDocument(Path("Moves.dlg").c_str()));
  EXPECT_EQ(ReadFile(Path("Moves.dlg")), text);
}

// The Goto Node field at the keyboard: a typed name chooses its node and enables
// OK (a name of none chooses nothing and greys OK again); Left moves the caret
// into the text, Home and End to its ends, each drawn as a caret line, Shift+Home
// selects the text, drawn inverted; Page Down and Page Up move the list's choice a
// page less one row; Enter goes to the node chosen.
TEST_F(OnScreenTest, TheGotoFieldTakesTheCaretKeysAndPagesAndATypedNameChoosesItsNode) {
  // Sixty nodes under Begin, which sorts first: "[N147]" is the 49th entry.
  std::string file = "[Begin]\n";
  for (int i = 0; i < 60; ++i) file += "NextNode=N" + std::to_string(100 + i) + "\n";
  for (int i = 0; i < 60; ++i) file += "[N" + std::to_string(100 + i) + "]\nSpeaker=Tobel\n";
  ASSERT_TRUE(StartWith("Many.dlg", file));
  CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
  const COLORREF window = ::GetSysColor(COLOR_WINDOW), ink = ::GetSysColor(COLOR_WINDOWTEXT);
  struct Step {
    const char* what;
    std::vector<std::pair<KeySym, bool>> keys;  // struck in turn, Shift held where marked
    const char* text;                           // the field's text after
    int from, to;                               // its selection, or the caret when equal
    int chosen;                                 // the list's choice (-1 none); OK is enabled with one
  };
  const Step steps[] = {
      {"a name of no node", {{XK_bracketleft, false}, {XK_n, false}, {XK_1, false}, {XK_7, false}, {XK_bracketright, false}},
       "[n17]", 5, 5, -1},
      {"Left twice, then 4 makes a node's name", {{XK_Left, false}, {XK_Left, false}, {XK_4, false}}, "[n147]", 4, 4, 48},
      {"Home", {{XK_Home, false}}, "[n147]", 0, 0, 48},
      {"End", {{XK_End, false}}, "[n147]", 6, 6, 48},
      {"Shift+Home", {{XK_Home, true}}, "[n147]", 0, 6, 48},
      {"Delete empties it: no node", {{XK_Delete, false}}, "", 0, 0, -1},
      {"the name again", {{XK_bracketleft, false}, {XK_n, false}, {XK_1, false}, {XK_4, false}, {XK_7, false},
                          {XK_bracketright, false}}, "[n147]", 6, 6, 48},
  };
  std::vector<std::string> failures;
  int rows = 0, afterPageDown = -1, afterPageUp = -1;
  std::string pagedText;
  ScriptedUser::Queue(user::Do([&](HWND dialog) {
    HWND combo = ::GetDlgItem(dialog, CGotoDialog::IDC_NODES);
    HWND ok = ::GetDlgItem(dialog, IDOK);
    Look(combo);  // the box on the screen before the person types
    if (::GetFocus() != combo) failures.push_back("the field does not have the focus");
    auto strike = [&](KeySym sym, bool shifted) { Press({sym, false, false, shifted}); };
    const int field = static_cast<int>(::SendMessageA(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    const SIZE cell = CharCell(combo);
    const int top = (field - cell.cy) / 2;
    for (const Step& step : steps) {
      for (const auto& [sym, shifted] : step.keys) strike(sym, shifted);
      char text[64] = {};
      ::GetWindowTextA(combo, text, sizeof text);
      DWORD from = 0, to = 0;
      ::SendMessageA(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
      const int chosen = static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
      std::string seen = std::string(step.what) + ": '" + text + "' " + std::to_string(from) + "-" +
                         std::to_string(to) + " chose " + std::to_string(chosen) + (::IsWindowEnabled(ok) ? " OK" : " grey");
      std::string want = std::string(step.what) + ": '" + step.text + "' " + std::to_string(step.from) + "-" +
                         std::to_string(step.to) + " chose " + std::to_string(step.chosen) + (step.chosen >= 0 ? " OK" : " grey");
      if (seen != want) failures.push_back(seen + " wanted " + want);
      // On the screen: a caret is a column of ink the height of a character; a
      // selection inverts the text's cells, mostly to ink.
      Shot shot = Look(combo);
      if (step.from == step.to) {
        const int column = 2 + step.from * cell.cx;
        if (shot.Ink(column, top, column + 1, top + cell.cy, window) != cell.cy)
          failures.push_back(std::string(step.what) + ": no caret drawn at column " + std::to_string(column));
      } else {
        const int left = 2 + step.from * cell.cx, right = 2 + step.to * cell.cx;
        int inked = 0;
        for (int y = top; y < top + cell.cy; ++y)
          for (int i = left; i < right; ++i) inked += shot.At(i, y) == ink;
        if (inked < (right - left) * cell.cy / 2) failures.push_back(std::string(step.what) + ": the selection is not drawn");
      }
    }
    // A page of the list is its rows less one.
    const int rowHeight = static_cast<int>(::SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
    RECT client;
    ::GetClientRect(combo, &client);
    rows = (client.bottom - field - 2) / rowHeight;
    strike(XK_Next, false);
    afterPageDown = static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
    char text[64] = {};
    ::GetWindowTextA(combo, text, sizeof text);
    pagedText = text;
    strike(XK_Prior, false);
    afterPageUp = static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
    strike(XK_Return, false);
  }));
  Command(ID_NODE_GOTO);
  EXPECT_EQ(ScriptedUser::Pending(), 0u) << "no Goto Node box";
  EXPECT_EQ(failures, std::vector<std::string>{});
  ASSERT_GT(rows, 2);
  EXPECT_EQ(afterPageDown, 48 + rows - 1);
  EXPECT_EQ(pagedText, "[N" + std::to_string(147 + rows - 1) + "]");
  EXPECT_EQ(afterPageUp, 48);
  HTREEITEM selected = tree.GetSelectedItem();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(std::string(tree.GetItemText(selected).GetString()), "[N147]");
}

// Node Property's "Values in use" at the keyboard: Alt+U reaches the list, Alt+Down
// opens it on the screen, Down lights the next value (drawn lit) and copies it into
// Value; Escape closes the list and takes that back (Value and the list as they
// were when it opened), Enter closes it on the value, both leaving the box open,
// and Tab closes it on the value and goes on to Value; Enter there ends the box
// with the value chosen last.
TEST_F(OnScreenTest, ValuesInUseOpensByAltDownAndClosesByEscapeEnterAndTab) {
  ASSERT_TRUE(StartWith("Props.dlg", "[A]\nSpeaker=Tobel\nNextNode=B\n[B]\nSpeaker=Vessa\nNextNode=C\n[C]\nSpeaker=Corro\n"));
  using P = CPropertyProperties;
  const COLORREF lit = ::GetSysColor(COLOR_HIGHLIGHT);
  struct Close {
    const char* how;
    Stroke key;
    int focus;  // the control with the focus after
  };
  const Close closes[] = {{"Escape", {XK_Escape}, P::IDC_VALUES},
                          {"Enter", {XK_Return}, P::IDC_VALUES},
                          {"Tab", {XK_Tab}, P::IDC_VALUE}};
  std::vector<std::string> seen;
  ScriptedUser::Queue(user::Select(P::IDC_NAMES, DefinitionRow(*Doc(), "Speaker")), user::Do([&](HWND dialog) {
    Look(dialog);  // the box on the screen before the person types
    HWND values = ::GetDlgItem(dialog, P::IDC_VALUES);
    Press({XK_u, true});
    if (::GetFocus() != values) seen.push_back("Alt+U did not reach the list");
    for (const Close& close : closes) {
      Press({XK_Down, true});
      HWND dropped = ::FindWindowA("ListBox", nullptr);
      if (!::SendMessageA(values, CB_GETDROPPEDSTATE, 0, 0) || !dropped) {
        seen.push_back(std::string(close.how) + ": Alt+Down opened nothing");
        continue;
      }
      Press({XK_Down});
      const int chosen = static_cast<int>(::SendMessageA(values, CB_GETCURSEL, 0, 0));
      Shot shot = Look(dropped);
      const int row = static_cast<int>(::SendMessageA(dropped, LB_GETITEMHEIGHT, 0, 0));
      int lighted = 0;
      for (int y = chosen * row; y < (chosen + 1) * row; ++y)
        for (int i = 0; i < shot.width - 20; ++i) lighted += shot.At(i, y) == lit;
      char item[32] = {}, value[32] = {};
      ::SendMessageA(values, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(item));
      ::GetDlgItemTextA(dialog, P::IDC_VALUE, value, sizeof value);
      Press(close.key);
      char after[32] = {};
      ::GetDlgItemTextA(dialog, P::IDC_VALUE, after, sizeof after);
      seen.push_back(std::string(close.how) + ": " + value + " then " + after + (std::string(value) == item ? "" : " not the item") +
                     (lighted > row * (shot.width - 20) / 2 ? "" : ", not drawn lit") +
                     (::SendMessageA(values, CB_GETDROPPEDSTATE, 0, 0) || ::IsWindow(dropped) ? ", left open" : "") +
                     (::GetFocus() == ::GetDlgItem(dialog, close.focus) ? "" : ", the focus elsewhere"));
    }
    Press({XK_Return});
  }));
  P dialog(CProperty(), Doc());
  ASSERT_EQ(dialog.DoModal(), IDOK);
  // The values in use, sorted: Corro, Tobel, Vessa.
  EXPECT_EQ(seen, (std::vector<std::string>{"Escape: Corro then ", "Enter: Corro then Corro", "Tab: Tobel then Tobel"}));
  EXPECT_EQ(std::string(dialog.GetProperty().GetText().GetString()), "Speaker=Tobel");
}

// Node Property's Value as a person types a link there: a click into the box, a
// name typed and Enter. A NextNode to no node of the file is refused with a box
// saying why, which Enter closes; the box keeps what was typed, and a name the
// game finds is taken.
TEST_F(OnScreenTest, NodePropertyRefusesALinkToNoNode) {
  ASSERT_TRUE(StartWith("Links.dlg", "[a]\nSpeaker=Tobel\nNextNode=b\n[b]\nSpeaker=Vessa\nNextNode=c\n[c]\nSpeaker=Corro\n"));
  using P = CPropertyProperties;
  const std::vector<Typing> typings = {
      {"d", "NextNode=d links to no node: this file has no node named d."},
      {"links.e", "NextNode=links.e links to no node: this file has no node named e."},
      {"c", nullptr},
  };
  TypedField seen;
  ScriptedUser::Queue(user::Select(P::IDC_NAMES, DefinitionRow(*Doc(), "NextNode")),
                      user::Do([&](HWND dialog) { TypeEach(::GetDlgItem(dialog, P::IDC_VALUE), typings, seen); }));
  const size_t before = ScriptedUser::History().size();
  P dialog(CProperty(), Doc());
  ASSERT_EQ(dialog.DoModal(), IDOK);
  ExpectTyped(typings, seen, before);
  EXPECT_EQ(std::string(dialog.GetProperty().GetText().GetString()), "NextNode=c");
}

// A file that starts with a byte-order mark and a note above its first section
// shows its Root as the first row of the tree, drawn, and its next node under it,
// which a click selects.
TEST_F(OnScreenTest, AByteOrderMarkAndAHeaderNoteLeaveTheRootInTheTree) {
  ASSERT_TRUE(StartWith("Market.dlg", "\xEF\xBB\xBF// Mara sells apples.\n[Root]\nController=Mara\nConversation=Stall\n"
                                      "[Stall]\nSpeaker=Mara\nLongText=Apples!\n"));
  CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
  const COLORREF window = ::GetSysColor(COLOR_WINDOW), highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  HTREEITEM root = tree.GetRootItem();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(tree.GetItemText(root), "[Root]");
  tree.Expand(root, TVE_EXPAND);
  HTREEITEM stall = tree.GetChildItem(root);
  ASSERT_NE(stall, nullptr);
  EXPECT_EQ(tree.GetItemText(stall), "[Stall] Apples!");
  CRect rootLabel, stallLabel;
  ASSERT_TRUE(tree.GetItemRect(root, &rootLabel, TRUE));
  ASSERT_TRUE(tree.GetItemRect(stall, &stallLabel, TRUE));
  Shot before = Look(tree.m_hWnd);
  EXPECT_GT(before.Ink(rootLabel.left, rootLabel.top, rootLabel.right, rootLabel.bottom, window), 0) << "the Root row is drawn";
  POINT at{stallLabel.CenterPoint().x, stallLabel.CenterPoint().y};
  ::ClientToScreen(tree.m_hWnd, &at);
  ClickAt(at);
  EXPECT_EQ(tree.GetSelectedItem(), stall);
  Shot after = Look(tree.m_hWnd);
  int lit = 0;
  for (int y = stallLabel.top; y < stallLabel.bottom; ++y)
    for (int i = stallLabel.left; i < stallLabel.right; ++i) lit += after.At(i, y) == highlight;
  EXPECT_GT(lit, stallLabel.Width() * stallLabel.Height() / 3);
  // The note and the mark are still there when the file is saved.
  ASSERT_TRUE(Doc()->OnSaveDocument(Path("Market.dlg").c_str()));
  EXPECT_TRUE(ReadFile(Path("Market.dlg")).starts_with("\xEF\xBB\xBF// Mara sells apples.\n[Root]\n"));
}

TEST_F(OnScreenTest, ToolbarButtonsShowTheirPicturesAndTips) {
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  const COLORREF face = ::GetSysColor(COLOR_3DFACE), shadow = ::GetSysColor(COLOR_3DSHADOW);
  struct Button {
    UINT id;
    const char* tip;
  };
  const std::vector<Button> nodeBar = {{ID_FILE_NEW, "New"},        {ID_FILE_OPEN, "Open"},
                                       {ID_FILE_SAVE, "Save"},      {ID_VIEW_NODES, "View Nodes"},
                                       {ID_VIEW_SCRIPT, "View Script"}, {ID_NODE_ADD, "Add"},
                                       {ID_TOOLBAR_DELETE, "Delete"}, {ID_TOOLBAR_PROPERTIES, "Properties"}};
  const std::vector<Button> scriptBar = {
      {ID_FILE_NEW, "New"},         {ID_FILE_OPEN, "Open"},
      {ID_FILE_SAVE, "Save"},       {ID_VIEW_NODES, "View Nodes"},
      {ID_VIEW_SCRIPT, "View Script"}, {ID_DISPLAY_ALL, "Display All"},
      {ID_INCLUDE_RECORDED, "Include Recorded Nodes"}, {ID_SCRIPT_PREVIOUS, "View Previous Node"},
      {ID_SCRIPT_NEXT, "View Next Node"}, {ID_TOOLBAR_PROPERTIES, "Properties"}};
  // The 16 x 15 picture in the middle of a button, as the screen shows it.
  auto pictureOf = [&](UINT id) {
    CToolBar& bar = Main()->m_wndToolBar;
    HWND button = bar.GetButtonWindow(bar.CommandToIndex(id));
    Shot shot = Look(button);
    std::vector<COLORREF> picture;
    const int left = (shot.width - 16) / 2, top = (shot.height - 15) / 2;
    for (int y = top; y < top + 15; ++y)
      for (int i = left; i < left + 16; ++i) picture.push_back(shot.At(i, y));
    return picture;
  };
  // A plain square: the picture's ink is its bounding box's edge, or the whole
  // box with one colour inside the edge.
  auto isSquare = [&](const std::vector<COLORREF>& picture) {
    int left = 16, right = -1, top = 15, bottom = -1;
    for (int y = 0; y < 15; ++y)
      for (int i = 0; i < 16; ++i)
        if (picture[static_cast<size_t>(y * 16 + i)] != face) {
          left = std::min(left, i), right = std::max(right, i), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right < 0) return true;
    bool filled = true, framed = true;
    std::vector<COLORREF> inside;
    for (int y = top; y <= bottom; ++y)
      for (int i = left; i <= right; ++i) {
        COLORREF c = picture[static_cast<size_t>(y * 16 + i)];
        bool ink = c != face;
        bool edge = y == top || y == bottom || i == left || i == right;
        filled = filled && ink;
        framed = framed && ink == edge;
        if (!edge && std::find(inside.begin(), inside.end(), c) == inside.end()) inside.push_back(c);
      }
    return framed || (filled && inside.size() <= 1);
  };
  auto checkBar = [&](const char* name, const std::vector<Button>& buttons) {
    Main()->UpdateControlBars();
    std::vector<std::vector<COLORREF>> seen;
    for (const Button& b : buttons) {
      std::vector<COLORREF> picture = pictureOf(b.id);
      EXPECT_FALSE(isSquare(picture)) << name << ": " << b.tip;
      for (const auto& other : seen) EXPECT_NE(picture, other) << name << ": " << b.tip << " looks like another";
      seen.push_back(picture);
      ScriptedUser::Perform(Main()->m_wndToolBar.m_hWnd, user::Hover(static_cast<int>(b.id)));
      HWND tip = ::FindWindowA(TOOLTIPS_CLASSA, nullptr);
      char text[64] = {};
      if (tip) ::GetWindowTextA(tip, text, sizeof text);
      EXPECT_STREQ(text, b.tip) << name;
    }
  };
  checkBar("node bar", nodeBar);
  Command(ID_VIEW_SCRIPT);
  checkBar("script bar", scriptBar);
  // A disabled button shows its picture's shape in the shadow colour only.
  std::vector<COLORREF> next = pictureOf(ID_SCRIPT_NEXT);
  ScriptedUser::Perform(Main()->m_wndToolBar.m_hWnd, user::Select(ID_SPEAKER_COMBO, 3));  // Vessa: one line
  Main()->UpdateControlBars();
  ASSERT_FALSE(Main()->m_wndToolBar.GetToolBarCtrl().IsButtonEnabled(ID_SCRIPT_NEXT));
  std::vector<COLORREF> greyed = pictureOf(ID_SCRIPT_NEXT);
  for (size_t k = 0; k < next.size(); ++k)
    EXPECT_EQ(greyed[k], next[k] == face ? face : shadow) << "pixel " << k;

  // Without a document every button but New and Open is disabled. Pictures filled
  // inside their outline (a disk, a page, a sheet) keep that outline and their
  // dark lines in the shadow colour, with face colour between: more than one
  // colour, and no square.
  Command(ID_VIEW_NODES);
  Command(ID_FILE_CLOSE);
  ASSERT_EQ(Doc(), nullptr);
  Main()->UpdateControlBars();
  for (UINT id : std::vector<UINT>{ID_FILE_SAVE, ID_VIEW_SCRIPT, ID_TOOLBAR_PROPERTIES, ID_VIEW_NODES, ID_NODE_ADD}) {
    ASSERT_FALSE(Main()->m_wndToolBar.GetToolBarCtrl().IsButtonEnabled(id)) << id;
    std::vector<COLORREF> picture = pictureOf(id);
    int faces = 0, shadows = 0;
    for (COLORREF c : picture) faces += c == face, shadows += c == shadow;
    EXPECT_EQ(faces + shadows, static_cast<int>(picture.size())) << id;
    EXPECT_GT(shadows, 10) << id;
    EXPECT_FALSE(isSquare(picture)) << id;
  }
}

// The speaker combo shows one drop button: no scroll bar of its own beside it.
TEST_F(OnScreenTest, TheSpeakerComboHasOneDropArrow) {
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  Command(ID_VIEW_SCRIPT);
  Main()->UpdateControlBars();
  ASSERT_TRUE(::IsWindowEnabled(Combo()));
  Shot shot = Look(Combo(), true);
  // The button is the last 17 pixels, framed; inside it one arrow of rows of 7, 5,
  // 3 and 1 pixels. Left of it the field holds nothing dark.
  const COLORREF ink = ::GetSysColor(COLOR_BTNTEXT);
  int arrowInk = 0, besideInk = 0;
  for (int j = 2; j < shot.height - 2; ++j) {
    for (int i = shot.width - 16; i < shot.width - 2; ++i) arrowInk += shot.At(i, j) == ink;
    for (int i = shot.width - 40; i < shot.width - 17; ++i) besideInk += shot.At(i, j) == ink;
  }
  EXPECT_EQ(arrowInk, 16);
  EXPECT_EQ(besideInk, 0);
  EXPECT_FALSE(::GetWindowLongA(Combo(), GWL_STYLE) & WS_VSCROLL);
}

// The active document window's caption is drawn active, the others inactive.
TEST_F(OnScreenTest, TheActiveDocumentWindowHasTheActiveCaption) {
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  CMDIChildWnd* first = Main()->MDIGetActive();
  ASSERT_NE(first, nullptr);
  first->ShowWindow(SW_RESTORE);
  first->MoveWindow(10, 10, 300, 200);
  Command(ID_FILE_NEW);
  CMDIChildWnd* second = Main()->MDIGetActive();
  ASSERT_NE(second, first);
  second->ShowWindow(SW_RESTORE);
  second->MoveWindow(330, 10, 300, 200);
  const COLORREF active = ::GetSysColor(COLOR_ACTIVECAPTION), inactive = ::GetSysColor(COLOR_INACTIVECAPTION);
  auto captionOf = [&](CWnd* child) {
    Shot shot = Look(child->m_hWnd, true);
    return shot.At(shot.width - 70, 4 + 10);  // the bar, right of the title, left of the caption's boxes
  };
  struct Step {
    CMDIChildWnd* activate;
  } steps[] = {{nullptr}, {first}, {second}};  // the new document's window is active first
  for (const Step& step : steps) {
    if (step.activate) Main()->MDIActivate(step.activate);
    CMDIChildWnd* now = Main()->MDIGetActive();
    EXPECT_EQ(captionOf(now), active);
    EXPECT_EQ(captionOf(now == first ? second : first), inactive);
  }
}

// The close box on a document window's caption closes that document as File >
// Close does: at once when it is unchanged, after asking when it is modified.
TEST_F(OnScreenTest, TheCloseBoxOfADocumentWindowClosesItAskingWhenModified) {
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  struct Case {
    const char* what;
    bool modified;
    int answer;  // to the question to save; 0: none is asked
    bool closes;
  } cases[] = {
      {"unchanged", false, 0, true},
      {"modified, Cancel", true, IDCANCEL, false},
      {"modified, No", true, IDNO, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Command(ID_FILE_NEW);
    CMDIChildWnd* child = Main()->MDIGetActive();
    ASSERT_NE(child, nullptr);
    const HWND window = child->m_hWnd;
    const std::string title = Doc()->GetTitle().GetString();
    if (c.modified) Doc()->SetModifiedFlag(TRUE);
    const size_t asked = ScriptedUser::History().size();
    if (c.answer) ScriptedUser::Queue(user::Answer(c.answer));
    // The box is drawn where it is clicked: a cross of button text in a raised square.
    POINT box = CaptionBoxCentre(window, 0);
    Shot shot = Look(window, true);
    RECT frame;
    ::GetWindowRect(window, &frame);
    const int bx = box.x - frame.left, by = box.y - frame.top;
    EXPECT_GT(shot.Ink(bx - 6, by - 6, bx + 6, by + 6, ::GetSysColor(COLOR_3DFACE)), 12);
    ClickAt(box);
    EXPECT_EQ(::IsWindow(window) == FALSE, c.closes);
    if (c.answer) {
      ASSERT_GT(ScriptedUser::History().size(), asked);
      EXPECT_EQ(ScriptedUser::History().back().text, "Save changes to " + title + "?");
      EXPECT_EQ(ScriptedUser::Pending(), 0u);
    } else {
      EXPECT_EQ(ScriptedUser::History().size(), asked) << "asked to save an unchanged document";
    }
    if (!c.closes) {
      Doc()->SetModifiedFlag(FALSE);
      Command(ID_FILE_CLOSE);
    }
  }
  // The first document is left, active.
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(std::string(Doc()->GetTitle().GetString()), "Cellar.dlg");
}

// After Tile, a press in the tree of the document window that is not active
// activates that window first (its caption, the main title and the toolbar follow
// it), then selects the item pressed.
TEST_F(OnScreenTest, APressInAnInactiveDocumentWindowActivatesItThenActs) {
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  CMDIChildWnd* cellar = Main()->MDIGetActive();
  auto* cellarDoc = static_cast<CTalkwrightDoc*>(cellar->GetActiveDocument());
  Command(ID_FILE_NEW);  // an empty conversation: nothing to delete
  CMDIChildWnd* fresh = Main()->MDIGetActive();
  ASSERT_NE(fresh, cellar);
  Command(ID_WINDOW_TILE_HORZ);
  Main()->UpdateControlBars();
  CToolBarCtrl& buttons = Main()->m_wndToolBar.GetToolBarCtrl();
  ASSERT_FALSE(buttons.IsButtonEnabled(ID_TOOLBAR_DELETE));
  ASSERT_FALSE(buttons.IsButtonEnabled(ID_TOOLBAR_PROPERTIES));

  const COLORREF active = ::GetSysColor(COLOR_ACTIVECAPTION), inactive = ::GetSysColor(COLOR_INACTIVECAPTION);
  auto captionOf = [&](CWnd* child) {
    Shot shot = Look(child->m_hWnd, true);
    return shot.At(shot.width - 70, 4 + 10);  // the bar, right of the title, left of the boxes
  };
  ASSERT_EQ(captionOf(fresh), active);
  ASSERT_EQ(captionOf(cellar), inactive);

  CTreeCtrl& tree = cellarDoc->GetNodeView()->GetTreeCtrl();
  HTREEITEM root = tree.GetRootItem();
  ASSERT_NE(root, nullptr);
  tree.Expand(root, TVE_EXPAND);
  HTREEITEM pressed = tree.GetChildItem(root);
  ASSERT_NE(pressed, nullptr);
  ASSERT_NE(tree.GetSelectedItem(), pressed);
  CRect label;
  ASSERT_TRUE(tree.GetItemRect(pressed, &label, TRUE));
  POINT at{label.CenterPoint().x, label.CenterPoint().y};
  ::ClientToScreen(tree.m_hWnd, &at);
  ClickAt(at);

  EXPECT_EQ(Main()->MDIGetActive(), cellar);
  EXPECT_EQ(tree.GetSelectedItem(), pressed) << "the press acts as well";
  EXPECT_EQ(::GetFocus(), tree.m_hWnd);
  char title[128] = {};
  ::GetWindowTextA(Main()->m_hWnd, title, sizeof title);
  EXPECT_NE(std::string(title).find("Cellar.dlg"), std::string::npos) << title;
  Main()->UpdateControlBars();
  EXPECT_TRUE(buttons.IsButtonEnabled(ID_TOOLBAR_DELETE));
  EXPECT_TRUE(buttons.IsButtonEnabled(ID_TOOLBAR_PROPERTIES));
  EXPECT_EQ(captionOf(cellar), active);
  EXPECT_EQ(captionOf(fresh), inactive);

  // A press on the other window's caption brings it back the same way.
  RECT other;
  ::GetWindowRect(fresh->m_hWnd, &other);
  ClickAt(POINT{other.left + 120, other.top + 4 + 10});
  EXPECT_EQ(Main()->MDIGetActive(), fresh);
  EXPECT_EQ(captionOf(fresh), active);
  EXPECT_EQ(captionOf(cellar), inactive);
}

// The Goto Node list's scroll bar has a thumb at the list's place: a drag of it
// moves the list with it, and a press beside it pages toward the press.
TEST_F(OnScreenTest, TheGotoListsThumbDragsTheListAndTheLastNodeIsChosen) {
  // Sixty nodes under Begin, which sorts first in the list; [N159] sorts last.
  std::string file = "[Begin]\n";
  for (int i = 0; i < 60; ++i) file += "NextNode=N" + std::to_string(100 + i) + "\n";
  for (int i = 0; i < 60; ++i) file += "[N" + std::to_string(100 + i) + "]\nShortText=Line " + std::to_string(i) + "\n";
  ASSERT_TRUE(StartWith("Many.dlg", file));
  CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
  const COLORREF face = ::GetSysColor(COLOR_3DFACE);
  int count = 0, rows = 0, thumbAtStart = -1, thumbAtEnd = -1, barTop = 0, barBottom = 0;
  int topAfterDrag = -1, topAfterPage = -1, chosen = -1;
  ScriptedUser::Queue(user::Do([&](HWND dialog) {
                        HWND combo = ::GetDlgItem(dialog, CGotoDialog::IDC_NODES);
                        count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
                        const int rowHeight = static_cast<int>(::SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
                        const int field = static_cast<int>(::SendMessageA(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
                        RECT client;
                        ::GetClientRect(combo, &client);
                        rows = (client.bottom - field - 2) / rowHeight;
                        // The bar's track between its arrows, in the combo's client rows.
                        barTop = field + 1 + 16;
                        barBottom = client.bottom - 1 - 16;
                        const int column = client.right - 9;
                        // The thumb: rows of the track whose pixels are face both at the
                        // bar's middle and beside it (the trough is a fine check).
                        auto thumb = [&](int* top, int* bottom) {
                          Shot shot = Look(combo);
                          *top = *bottom = -1;
                          for (int y = barTop; y < barBottom; ++y)
                            if (shot.At(column, y) == face && shot.At(column + 1, y) == face) {
                              if (*top < 0) *top = y;
                              *bottom = y + 1;
                            }
                        };
                        int top = 0, bottom = 0;
                        thumb(&top, &bottom);
                        thumbAtStart = top;
                        POINT grab{column, (top + bottom) / 2};
                        ::ClientToScreen(combo, &grab);
                        POINT end{column, barBottom + 30};
                        ::ClientToScreen(combo, &end);
                        DragFromTo(grab, end);
                        topAfterDrag = static_cast<int>(::SendMessageA(combo, CB_GETTOPINDEX, 0, 0));
                        thumb(&top, &bottom);
                        thumbAtEnd = bottom;
                        // A press in the trough above the thumb pages up.
                        POINT above{column, barTop + 4};
                        ::ClientToScreen(combo, &above);
                        ClickAt(above);
                        topAfterPage = static_cast<int>(::SendMessageA(combo, CB_GETTOPINDEX, 0, 0));
                        // Dragged to the end again, the last row is the last node: a click
                        // on it picks it.
                        thumb(&top, &bottom);
                        grab = POINT{column, (top + bottom) / 2};
                        ::ClientToScreen(combo, &grab);
                        DragFromTo(grab, end);
                        const int first = static_cast<int>(::SendMessageA(combo, CB_GETTOPINDEX, 0, 0));
                        POINT last{client.right / 3, field + 1 + (count - 1 - first) * rowHeight + rowHeight / 2};
                        ::ClientToScreen(combo, &last);
                        ClickAt(last);
                        chosen = static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
                      }),
                      user::Click(IDOK));
  Command(ID_NODE_GOTO);
  ASSERT_EQ(count, 61);
  ASSERT_GT(rows, 2);
  EXPECT_GE(thumbAtStart, barTop);
  EXPECT_LE(thumbAtStart, barTop + 1) << "the thumb starts at the top of its track";
  EXPECT_EQ(topAfterDrag, count - rows) << "the list follows the thumb to its last page";
  EXPECT_GE(thumbAtEnd, barBottom - 1) << "the thumb is drawn at the end of its track";
  EXPECT_LE(thumbAtEnd, barBottom);
  EXPECT_EQ(topAfterPage, count - 2 * rows) << "a press above the thumb pages up";
  EXPECT_EQ(chosen, count - 1);
  HTREEITEM selected = tree.GetSelectedItem();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(tree.GetItemText(selected), "[N159] Line 59");
}

// A document window's caption carries its minimise and maximise boxes after Tile,
// and each answers a click: maximise and restore, minimise to the foot of the
// frame's client area and restore.
TEST_F(OnScreenTest, DocumentWindowsMinimiseAndMaximiseFromTheirCaptionBoxes) {
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  CMDIChildWnd* cellar = Main()->MDIGetActive();
  Command(ID_FILE_NEW);
  Command(ID_WINDOW_TILE_HORZ);
  const HWND window = cellar->m_hWnd;
  ASSERT_FALSE(::IsZoomed(window));
  RECT tiled;
  ::GetWindowRect(window, &tiled);
  const COLORREF face = ::GetSysColor(COLOR_3DFACE), ink = ::GetSysColor(COLOR_BTNTEXT);
  // Glyph pixels inside a box of the caption, as the screen shows them.
  auto glyphInk = [&](int box) {
    POINT centre = CaptionBoxCentre(window, box);
    Shot shot = Look(window, true);
    RECT r;
    ::GetWindowRect(window, &r);
    int n = 0;
    for (int y = centre.y - r.top - 6; y < centre.y - r.top + 6; ++y)
      for (int i = centre.x - r.left - 6; i < centre.x - r.left + 6; ++i) n += shot.At(i, y) == ink;
    return n;
  };
  for (CMDIChildWnd* child : {cellar, Main()->MDIGetActive()}) {
    Shot shot = Look(child->m_hWnd, true);
    RECT r;
    ::GetWindowRect(child->m_hWnd, &r);
    for (int box : {0, 1, 2}) {
      POINT c = CaptionBoxCentre(child->m_hWnd, box);
      EXPECT_EQ(shot.At(c.x - r.left - 7, c.y - r.top), face) << "box " << box << " is a raised square";
    }
  }
  EXPECT_GT(glyphInk(1), 12) << "the maximise box's window";
  EXPECT_GT(glyphInk(2), 4) << "the minimise box's bar";
  RECT area;
  ::GetClientRect(Main()->m_hWndMDIClient, &area);
  ::MapWindowPoints(Main()->m_hWndMDIClient, nullptr, reinterpret_cast<POINT*>(&area), 2);
  const int strip = 2 * ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION);
  struct Step {
    const char* what;
    int box;
    bool zoomed, iconic;
  } steps[] = {
      {"maximise", 1, true, false},
      {"restore from maximised", 1, false, false},
      {"minimise", 2, false, true},
      {"restore from minimised", 2, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ClickAt(CaptionBoxCentre(window, step.box));
    EXPECT_EQ(::IsZoomed(window) != FALSE, step.zoomed);
    EXPECT_EQ(::IsIconic(window) != FALSE, step.iconic);
    RECT now;
    ::GetWindowRect(window, &now);
    if (step.iconic) {
      // Its caption alone, at the foot of the frame's client area on the left.
      EXPECT_EQ(now.bottom, area.bottom);
      EXPECT_EQ(now.left, area.left);
      EXPECT_EQ(now.bottom - now.top, strip);
      EXPECT_GT(glyphInk(2), 12) << "a minimised window's restore box";
    } else if (step.zoomed) {
      EXPECT_EQ(now.right - now.left, area.right - area.left + 2 * ::GetSystemMetrics(SM_CXFRAME));
      EXPECT_GT(glyphInk(1), 12) << "a maximised window's restore box";
    } else {
      EXPECT_TRUE(::EqualRect(&now, &tiled));
    }
  }
}

// The Window menu lists the open documents after its commands, the active one
// ticked; a click on an entry activates that document's window.
TEST_F(OnScreenTest, TheWindowMenuListsTheDocumentsAndAClickActivatesOne) {
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  CMDIChildWnd* cellar = Main()->MDIGetActive();
  Command(ID_FILE_NEW);
  CMDIChildWnd* fresh = Main()->MDIGetActive();
  ASSERT_NE(fresh, cellar);
  CString freshTitle;
  fresh->GetWindowText(freshTitle);
  HMENU bar = ::GetMenu(Main()->m_hWnd);
  // The bar's items and the Window pop-up, as they are laid out: items as wide as
  // their text (8 pixels a character) and a character on each side.
  auto shown = [](HMENU menu, int i) {
    char text[128] = {};
    ::GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    std::string label;
    for (const char* p = text; *p && *p != '\t'; ++p)
      if (*p != '&') label += *p;
    return label;
  };
  RECT frame;
  ::GetWindowRect(Main()->m_hWnd, &frame);
  const int border = ::GetSystemMetrics(SM_CXFRAME), caption = ::GetSystemMetrics(SM_CYCAPTION);
  const int menuHeight = ::GetSystemMetrics(SM_CYMENU);
  int x = frame.left + border + 2, windowItem = -1, windowLeft = 0;
  for (int i = 0; i < ::GetMenuItemCount(bar); ++i) {
    if (shown(bar, i) == "Window") {
      windowItem = i;
      windowLeft = x;
      break;
    }
    x += 8 * static_cast<int>(shown(bar, i).size()) + 16;
  }
  ASSERT_GE(windowItem, 0);
  HMENU windows = ::GetSubMenu(bar, windowItem);
  std::vector<std::string> entries;
  int cellarTop = -1, y = 0;
  for (int i = 0; i < ::GetMenuItemCount(windows); ++i) {
    const bool separator = (::GetMenuState(windows, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0;
    entries.push_back(separator ? "-" : shown(windows, i));
    if (shown(windows, i) == "1 Cellar.dlg") cellarTop = y;
    y += separator ? 8 : menuHeight;
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"New Window", "Cascade", "Tile", "Arrange Icons", "-", "1 Cellar.dlg",
                                               "2 " + std::string(freshTitle.GetString())}));
  EXPECT_TRUE(::GetMenuState(windows, AFX_IDM_FIRST_MDICHILD + 1, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(::GetMenuState(windows, AFX_IDM_FIRST_MDICHILD, MF_BYCOMMAND) & MF_CHECKED);
  ASSERT_GE(cellarTop, 0);

  // A person clicks Window on the bar, then the entry, while the menu runs.
  const POINT onBar{windowLeft + 12, frame.top + border + caption + menuHeight / 2};
  const POINT onEntry{windowLeft + 40, frame.top + border + caption + menuHeight + 1 + cellarTop + menuHeight / 2};
  const std::string name = server.Name();
  const COLORREF menu = ::GetSysColor(COLOR_MENU);
  ScriptedUser::RunUntilIdle();
  win32::FlushDisplay();  // the windows are on the screen before the person looks
  std::thread person([&] {
    Display* own = XOpenDisplay(name.c_str());
    if (!own) return;
    // The screen's pixel at p, as the person sees it.
    auto seen = [&](POINT p) {
      XImage* image = XGetImage(own, DefaultRootWindow(own), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
      if (!image) return COLORREF{0};
      unsigned long v = XGetPixel(image, 0, 0);
      XDestroyImage(image);
      return static_cast<COLORREF>(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    };
    for (POINT p : {onBar, onEntry}) {
      // The entry is clicked once the menu shows it (its left margin in the menu's colour).
      if (p.y == onEntry.y) win32test::AwaitThat([&] { return seen(POINT{windowLeft + 4, p.y}) == menu; });
      XTestFakeMotionEvent(own, -1, p.x, p.y, 0);
      XTestFakeButtonEvent(own, 1, True, 0);
      XTestFakeButtonEvent(own, 1, False, 0);
      XSync(own, False);
    }
    XCloseDisplay(own);
  });
  const auto end = std::chrono::steady_clock::now() + win32test::kPatience;
  while (Main()->MDIGetActive() != cellar && std::chrono::steady_clock::now() < end) {
    win32::PumpDisplay(100);
    ScriptedUser::RunUntilIdle();
  }
  person.join();
  EXPECT_EQ(Main()->MDIGetActive(), cellar);
  ASSERT_FALSE(ScriptedUser::History().empty());
  EXPECT_EQ(ScriptedUser::History().back().kind, win32::ShownBox::Kind::Menu);
  EXPECT_EQ(ScriptedUser::History().back().answer, AFX_IDM_FIRST_MDICHILD);
  EXPECT_TRUE(::GetMenuState(windows, AFX_IDM_FIRST_MDICHILD, MF_BYCOMMAND) & MF_CHECKED);
}


// Window > New Window, the items of the new window's tree drawn; the first
// window's close box clicked, which closes it without a question; then Add
// Node from the toolbar in the window that is left: the new item is drawn, and
// the close box of the last window asks to save, and Yes keeps the work.
TEST_F(OnScreenTest, ASecondWindowIsDrawnAndLiveAfterTheFirstIsClosed) {
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  CMDIChildWnd* first = Main()->MDIGetActive();
  CTalkwrightDoc* doc = Doc();
  ScriptedUser::Perform(Main()->m_hWnd, user::MenuBar("Window/New Window"));
  ScriptedUser::RunUntilIdle();
  CMDIChildWnd* second = Main()->MDIGetActive();
  ASSERT_NE(second, first);
  Command(ID_WINDOW_TILE_HORZ);
  ASSERT_NE(doc->ViewsIn(second), nullptr);
  CNodeView* view = doc->ViewsIn(second)->nodes;
  CTreeCtrl& tree = view->GetTreeCtrl();
  const COLORREF background = ::GetSysColor(COLOR_WINDOW);
  // The labels of the tree's items with ink in them, as the screen shows them.
  auto drawnLabels = [&] {
    Shot shot = Look(view->m_hWnd);
    std::vector<std::string> drawn;
    for (CNode* node : NodesInTreeOrder(tree)) {
      CRect label;
      if (!tree.GetItemRect(view->FindItem(node), &label, TRUE)) continue;
      if (shot.Ink(label.left + 2, label.top + 1, label.right - 1, label.bottom - 1, background) > 0)
        drawn.push_back(node->GetName().Std());
    }
    return drawn;
  };
  EXPECT_EQ(drawnLabels(), (std::vector<std::string>{"Root", "Greet", "Ask", "Work", "Rats", "Leave"}));

  const HWND firstWindow = first->m_hWnd;
  const size_t asked = ScriptedUser::History().size();
  ClickAt(CaptionBoxCentre(firstWindow, 0));
  EXPECT_FALSE(::IsWindow(firstWindow));
  EXPECT_EQ(ScriptedUser::History().size(), asked) << "another window shows the document";
  ASSERT_EQ(Main()->MDIGetActive(), second);
  ASSERT_EQ(Doc(), doc);

  // Add, on the toolbar: the new node goes under the selected first node.
  ScriptedUser::Queue(user::Type(CNodePropertiesDialog::IDC_NAME, "Lantern"), user::Click(IDOK));
  ClickButton(ID_NODE_ADD);
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  EXPECT_EQ(doc->GetNodeCount(), 7);
  EXPECT_EQ(drawnLabels(), (std::vector<std::string>{"Root", "Greet", "Ask", "Work", "Rats", "Leave", "Lantern"}));
  EXPECT_TRUE(doc->IsModified());

  ScriptedUser::Queue(user::Answer(IDYES));
  ClickAt(CaptionBoxCentre(second->m_hWnd, 0));
  ASSERT_GT(ScriptedUser::History().size(), asked);
  EXPECT_EQ(ScriptedUser::History().back().text, "Save changes to " + Path("Cellar.dlg") + "?");
  EXPECT_EQ(Doc(), nullptr);
  EXPECT_NE(ReadFile(Path("Cellar.dlg")).find("[Lantern]"), std::string::npos);
}

// Two documents tiled, one pressed after the other at screen points: the
// toolbar takes the layout of the shown view of the window pressed (the script
// view's with its speaker box and that view's speaker, or the tree's without
// it), and the status bar shows the pressed document's node, or the idle text;
// when a document closes, nothing of it is left on either bar.
TEST_F(OnScreenTest, TheToolbarAndStatusBarFollowTheActiveWindow) {
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  CMDIChildWnd* cellar = Main()->MDIGetActive();
  CTalkwrightDoc* cellarDoc = Doc();
  Command(ID_FILE_NEW);  // an empty conversation: no node to show
  CMDIChildWnd* fresh = Main()->MDIGetActive();
  ASSERT_NE(fresh, cellar);
  Command(ID_WINDOW_TILE_HORZ);
  CNodeView* cellarView = cellarDoc->ViewsIn(cellar)->nodes;
  auto* cellarScript = static_cast<CScriptView*>(cellarDoc->ViewsIn(cellar)->script);
  CTreeCtrl& tree = cellarView->GetTreeCtrl();
  const std::string askStatus = "Node = Ask, Speaker = Player, AbortNode = , ResumeNode = ";
  const std::vector<UINT> nodeBar(std::begin(kNodeToolBarEntries), std::end(kNodeToolBarEntries));
  const COLORREF face = ::GetSysColor(COLOR_3DFACE);
  CStatusBar& status = Main()->m_wndStatusBar;

  auto centreOf = [](HWND hwnd) {
    RECT r;
    ::GetClientRect(hwnd, &r);
    POINT p{r.right / 2, r.bottom / 2};
    ::ClientToScreen(hwnd, &p);
    return p;
  };
  auto pressItem = [&](const char* name) {
    for (CNode* node : NodesInTreeOrder(tree))
      if (node->GetName() == name) {
        CRect label;
        tree.GetItemRect(cellarView->FindItem(node), &label, TRUE);
        POINT at{label.CenterPoint().x, label.CenterPoint().y};
        ::ClientToScreen(tree.m_hWnd, &at);
        ClickAt(at);
        return;
      }
    ADD_FAILURE() << "no item " << name;
  };
  // The status bar's message as drawn: how far right its ink reaches.
  auto statusInkRight = [&] {
    Shot shot = Look(status.m_hWnd);
    return shot.RightmostInk(0, 2, shot.width * 3 / 4, shot.height - 2, face);  // left of the indicators
  };
  // Whether the toolbar shows anything where the speaker box stands in the
  // script view's layout.
  CRect comboPlace;
  auto comboDrawn = [&] {
    Shot shot = Look(Main()->m_wndToolBar.m_hWnd);
    return shot.Ink(comboPlace.left + 4, comboPlace.top + 4, comboPlace.right - 24, comboPlace.bottom - 4, face) > 0;
  };

  struct Step {
    const char* what;
    std::function<void()> act;
    CMDIChildWnd* active;
    bool scriptBar;
    std::string status;  // "" for the idle text
    const char* speaker;  // chosen in the speaker box; null: no box
  };
  const Step steps[] = {
      {"a press on Ask in Cellar's tree", [&] { pressItem("Ask"); }, cellar, false, askStatus, nullptr},
      {"a press in the new document's tree", [&] { ClickAt(centreOf(fresh->GetActiveView()->m_hWnd)); }, fresh,
       false, "", nullptr},
      {"a press back in Cellar's tree", [&] { ClickAt(centreOf(cellarView->m_hWnd)); }, cellar, false, askStatus,
       nullptr},
      {"Cellar's script, with Tobel chosen",
       [&] {
         Command(ID_VIEW_SCRIPT);
         ASSERT_NE(Combo(), nullptr);
         ::GetWindowRect(Combo(), &comboPlace);
         ::MapWindowPoints(nullptr, Main()->m_wndToolBar.m_hWnd, reinterpret_cast<POINT*>(&comboPlace), 2);
         ScriptedUser::Perform(Main()->m_wndToolBar.m_hWnd, user::Select(ID_SPEAKER_COMBO, 1));
       },
       cellar, true, askStatus, "Tobel"},
      {"a press in the new document's tree again", [&] { ClickAt(centreOf(fresh->GetActiveView()->m_hWnd)); },
       fresh, false, "", nullptr},
      {"a press in Cellar's script", [&] { ClickAt(centreOf(cellarScript->m_hWnd)); }, cellar, true, "", "Tobel"},
      {"Cellar's tree again, by the menu", [&] { Command(ID_VIEW_NODES); }, cellar, false, askStatus, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    ASSERT_EQ(Main()->MDIGetActive(), step.active);
    Main()->UpdateControlBars();  // the idle pass
    if (step.scriptBar) {
      EXPECT_EQ(Buttons().size(), 15u);
      ASSERT_NE(Combo(), nullptr);
      auto* combo = static_cast<CComboBox*>(CWnd::FromHandle(Combo()));
      CString chosen;
      combo->GetLBText(combo->GetCurSel(), chosen);
      EXPECT_EQ(chosen, step.speaker);
      EXPECT_EQ(cellarScript->GetCurrentSpeaker()->GetName(), step.speaker);
      EXPECT_TRUE(Main()->m_wndToolBar.GetToolBarCtrl().IsButtonEnabled(ID_DISPLAY_ALL));
      EXPECT_TRUE(comboDrawn());
    } else {
      EXPECT_EQ(Buttons(), nodeBar);
      EXPECT_EQ(Combo(), nullptr);
      EXPECT_TRUE(Main()->m_wndToolBar.GetToolBarCtrl().IsButtonEnabled(ID_NODE_ADD));
      if (!comboPlace.IsRectEmpty()) EXPECT_FALSE(comboDrawn());
    }
    EXPECT_EQ(status.GetPaneText(0).Std(), step.status.empty() ? std::string("Ready") : step.status);
    const int inkRight = statusInkRight();
    const SIZE cell = CharCell(status.m_hWnd);
    if (step.status.empty())
      EXPECT_LT(inkRight, 12 * cell.cx) << "only the idle text is drawn";
    else
      EXPECT_GT(inkRight, static_cast<int>(step.status.size() - 4) * cell.cx) << "the node's line is drawn";
  }

  // Cellar's close box: the new document is left, and nothing of Cellar on the bars.
  ClickAt(CaptionBoxCentre(cellar->m_hWnd, 0));
  ASSERT_EQ(Main()->MDIGetActive(), fresh);
  Main()->UpdateControlBars();
  EXPECT_EQ(status.GetPaneText(0), "Ready");
  EXPECT_LT(statusInkRight(), 12 * CharCell(status.m_hWnd).cx);
  EXPECT_EQ(Buttons(), nodeBar);
  EXPECT_EQ(Combo(), nullptr);
}

// Print Preview shows the page the printer makes: printed to a PDF the script
// takes one page, and so does the preview; the preview's printer measures as
// the PDF printer does (see the window layer's printer tests), its page holds
// the lines in Times New Roman, 14 point bold for the chosen speaker's lines and
// 10 point for the others, each inked where the sheet shown puts it, with no
// ink anywhere else; the emphasis lines stand taller than the body lines.
// Close is clicked on the screen.
TEST_F(OnScreenTest, PrintPreviewDrawsThePrintedPage) {
  CTime::SetClock([] { return CTime(2026, 3, 4, 5, 6, 7).GetTime(); });
  struct ClockBack {
    ~ClockBack() { CTime::SetClock({}); }
  } clockBack;
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  Command(ID_VIEW_SCRIPT);
  ScriptedUser::Perform(Main()->m_wndToolBar.m_hWnd, user::Select(ID_SPEAKER_COMBO, 1));  // Tobel
  Command(ID_DISPLAY_ALL);
  win32::SetPrinterBackEnd(win32::PrinterBackEnd::Pdf);
  ScriptedUser::Queue(user::Print(Path("Cellar.pdf")));
  ScriptedUser::Perform(Main()->m_hWnd, user::MenuBar("File/Print..."));
  ScriptedUser::RunUntilIdle();
  ASSERT_EQ(app->m_nLastPrintPages, 1);
  ASSERT_GT(ReadFile(Path("Cellar.pdf")).size(), 0u);

  const COLORREF white = RGB(255, 255, 255);
  int missing = 0, stray = 0, emphasisInk = 0, bodyInk = 0, sheetWidth = 0;
  // The rows of band [top, bottom) holding ink in columns [left, right).
  auto inkRows = [&](const Shot& shot, int left, int top, int right, int bottom) {
    int rows = 0;
    for (int j = std::max(top, 0); j < std::min(bottom, shot.height); ++j)
      rows += shot.Ink(left, j, right, j + 1, white) > 0;
    return rows;
  };
  win32::RecordedPage page;
  int emphasis = -1, body = -1;
  ScriptedUser::Queue(user::Do([&](HWND dialog) {
    ASSERT_EQ(win32::RecordedPages().size(), 1u);
    page = win32::RecordedPages()[0];
    for (size_t i = 0; i < page.runs.size(); ++i) {
      if (page.runs[i].text == "Speaker: Tobel" && emphasis < 0) emphasis = static_cast<int>(i);
      if (page.runs[i].text == "Node Name: Greet") body = static_cast<int>(i);
    }
    ASSERT_GE(emphasis, 0);
    ASSERT_GE(body, 0);
    HWND surface = ::GetDlgItem(dialog, AFX_ID_PREVIEW_PAGE);
    Shot shot = Look(surface);
    const double scale = std::min(double(shot.width) / page.paperWidth, double(shot.height) / page.paperHeight);
    sheetWidth = static_cast<int>(page.paperWidth * scale);
    const int sheetHeight = static_cast<int>(page.paperHeight * scale);
    const int margin = 75;  // a quarter inch at 300 dots an inch
    auto at = [&](int v) { return static_cast<int>((v + margin) * scale); };
    // Where ink may be: each run's box and each line, two pixels around.
    std::vector<RECT> allowed;
    for (const auto& run : page.runs) {
      RECT r{at(run.rect.left) - 2, at(run.rect.top) - 2, at(run.rect.right) + 2, at(run.rect.bottom) + 2};
      allowed.push_back(r);
      missing += shot.Ink(r.left, r.top, r.right, r.bottom, white) == 0;
    }
    for (const auto& line : page.lines)
      allowed.push_back(RECT{at(line.from.x) - 2, at(line.from.y) - 2, at(line.to.x) + 2, at(line.to.y) + 2});
    for (int j = 0; j < sheetHeight && j < shot.height; ++j)
      for (int i = 0; i < sheetWidth && i < shot.width; ++i) {
        if (shot.At(i, j) == white) continue;
        POINT p{i, j};
        bool inside = false;
        for (const RECT& r : allowed) inside = inside || ::PtInRect(&r, p);
        stray += !inside;
      }
    const auto& e = page.runs[emphasis].rect;
    const auto& b = page.runs[body].rect;
    emphasisInk = inkRows(shot, at(e.left), at(e.top), at(e.right), at(e.bottom));
    bodyInk = inkRows(shot, at(b.left), at(b.top), at(b.right), at(b.bottom));
    // A person closes the preview.
    RECT close;
    ::GetWindowRect(::GetDlgItem(dialog, AFX_ID_PREVIEW_CLOSE), &close);
    ClickAt(POINT{(close.left + close.right) / 2, (close.top + close.bottom) / 2});
  }));
  ScriptedUser::Perform(Main()->m_hWnd, user::MenuBar("File/Print Preview"));
  ScriptedUser::RunUntilIdle();
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  ASSERT_GE(emphasis, 0);
  ASSERT_GE(body, 0);
  for (const auto& run : page.runs) EXPECT_EQ(run.face, "Times New Roman") << run.text;
  EXPECT_EQ(page.runs[emphasis].height, 58);  // 14 point at 300 dots an inch
  EXPECT_EQ(page.runs[emphasis].weight, FW_BOLD);
  EXPECT_EQ(page.runs[body].height, 42);  // 10 point
  EXPECT_EQ(page.runs[body].weight, FW_NORMAL);
  ASSERT_GT(sheetWidth, 200) << "the sheet is drawn large enough to be read";
  EXPECT_EQ(missing, 0) << "lines of the page without ink in the preview";
  EXPECT_EQ(stray, 0) << "ink where the page has none";
  EXPECT_GT(emphasisInk * 10, bodyInk * 12) << "14 point lines stand taller than 10 point ones";
  EXPECT_EQ(win32::GetPrinterBackEnd(), win32::PrinterBackEnd::Pdf);
}

// Both documents minimised by their boxes, then the main window made smaller
// and larger again: the strips are lined up along the foot of the client area
// each time, drawn there, and a click on a strip's restore box restores it.
TEST_F(OnScreenTest, MinimisedWindowsStayAtTheFootWhenTheFrameIsSized) {
  ASSERT_TRUE(StartWith("Cellar.dlg", kCellar));
  CMDIChildWnd* cellar = Main()->MDIGetActive();
  Command(ID_FILE_NEW);
  CMDIChildWnd* fresh = Main()->MDIGetActive();
  Command(ID_WINDOW_TILE_HORZ);
  for (CMDIChildWnd* child : {fresh, cellar}) {
    ClickAt(CaptionBoxCentre(child->m_hWnd, 2));
    ASSERT_TRUE(::IsIconic(child->m_hWnd));
  }
  RECT start;
  ::GetWindowRect(Main()->m_hWnd, &start);
  const int strip = 2 * ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION);
  const COLORREF face = ::GetSysColor(COLOR_3DFACE);
  struct Size {
    int width, height;
  } sizes[] = {{start.right - start.left - 100, (start.bottom - start.top) / 2},
               {start.right - start.left, start.bottom - start.top}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.height);
    ::MoveWindow(Main()->m_hWnd, start.left, start.top, size.width, size.height, TRUE);
    ScriptedUser::RunUntilIdle();
    RECT area;
    ::GetClientRect(Main()->m_hWndMDIClient, &area);
    ::MapWindowPoints(Main()->m_hWndMDIClient, nullptr, reinterpret_cast<POINT*>(&area), 2);
    Shot shot = Look(Main()->m_hWndMDIClient);
    for (CMDIChildWnd* child : {cellar, fresh}) {
      EXPECT_TRUE(::IsIconic(child->m_hWnd));
      RECT r;
      ::GetWindowRect(child->m_hWnd, &r);
      EXPECT_EQ(r.bottom, area.bottom) << "along the foot";
      EXPECT_EQ(r.bottom - r.top, strip);
      EXPECT_GE(r.left, area.left);
      EXPECT_LE(r.right, area.right);
      // The strip is drawn where it stands: its close box, a raised square.
      POINT box = CaptionBoxCentre(child->m_hWnd, 0);
      EXPECT_EQ(shot.At(box.x - 7 - area.left, box.y - area.top), face);
    }
  }
  ClickAt(CaptionBoxCentre(cellar->m_hWnd, 2));
  EXPECT_FALSE(::IsIconic(cellar->m_hWnd));
}

}  // namespace
}  // namespace twtest
