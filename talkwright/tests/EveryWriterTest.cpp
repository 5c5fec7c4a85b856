// Every writer of Talkwright over a file it read, against what another program
// did to that file since and what stands at its name (the places of
// testing/WriterPlaces.h, and a full disk): each asks in Talkwright's box, naming
// the file as the disk spells it, or refuses saying why; No and every refusal
// leave the file as the other program left it and report no success; Yes writes
// one file under the disk's spelling. The writers: Save (Ctrl+S), Save As over
// the document's own file, and the list of recent files in Talkwright.INI.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FullDisk.h"
#include "TalkwrightTestApp.h"
#include "WriterPlaces.h"
#include "mainfrm.h"
#include "mfc/AfxRes.h"
#include "win32/Registry.h"

namespace twtest {
namespace everywriter {
namespace {

namespace fs = std::filesystem;
using trv::testing::WriterPlace;
using win32::ScriptedUser;
namespace user = win32::user;

const char kQuest[] = "[Root]\nConversation=Start\n[Start]\nSpeaker=Tobel\nLongText=Hello.\nSoundFile=Quest.Start\n";
const char kProfile[] = "[Recent File List]\r\nFile1=/elsewhere/Old.dlg\r\n";

class EveryWriterTest : public AppTest {
 public:
  std::string At(const std::string& name) const { return Path(name); }
  CWinApp* App() const { return app; }
  std::string said;  // what the writer said on standard error
  CMainFrame* Frame() const { return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr; }
  CTalkwrightDoc* Doc() const { return Frame() ? dynamic_cast<CTalkwrightDoc*>(Frame()->GetActiveDocument()) : nullptr; }
  void Command(UINT id) {
    Frame()->SendMessage(WM_COMMAND, id, 0);
    ScriptedUser::RunUntilIdle();
  }
  // The program started on Quest.dlg (its profile there before it), the document
  // changed by the writer.
  void StartOnQuest() {
    WriteFile(Path("Talkwright.INI"), kProfile);
    WriteFile(Path("Quest.dlg"), kQuest);
    ASSERT_TRUE(StartProgram({Path("Quest.dlg")}));
    ASSERT_NE(Doc(), nullptr);
    Doc()->RenameNode(Doc()->FindNode("Start"), "Begin");
    Doc()->SetModifiedFlag(TRUE);
  }
  void Again() {
    TearDown();
    SetUp();
  }
  std::vector<std::string> BoxesSince(size_t from) const {
    std::vector<std::string> texts;
    for (size_t i = from; i < ScriptedUser::History().size(); ++i)
      if (ScriptedUser::History()[i].kind == win32::ShownBox::Kind::MessageBox)
        texts.push_back(ScriptedUser::History()[i].text);
    return texts;
  }
};

// One writer: the file it writes, and how a person makes it write, with
// `answer` for the question about another program's change (or the box's
// question before it replaces a file): "yes", "no", or "" when it refuses (a box
// saying why then takes OK, where it says it in one). True when it reported
// success.
struct Writer {
  const char* name;
  const char* file;
  std::function<bool(EveryWriterTest&, const std::string& answer)> write;
  bool box;  // a refusal is said in a box (else on standard error)
  std::vector<WriterPlace::Kind> skip;  // places where the writer asks nothing (a name chosen anew)
};

TEST_F(EveryWriterTest, EachTalkwrightWriterAsksOrRefusesAndLeavesOneFile) {
  const std::vector<Writer> writers = {
      {"Save (Ctrl+S)", "Quest.dlg",
       [](EveryWriterTest& t, const std::string& answer) {
         ScriptedUser::Queue(user::Answer(answer == "yes" ? IDYES : answer == "no" ? IDNO : IDOK));
         t.Command(ID_FILE_SAVE);
         return !t.Doc()->IsModified();
       },
       true,
       {}},
      // The name typed in the box is the document's own: the box's question says
      // another program changed it; a file moved or deleted is no file there.
      {"Save As over the document's own file", "Quest.dlg",
       [](EveryWriterTest& t, const std::string& answer) {
         ScriptedUser::Queue(user::SaveFile(t.At("Quest.dlg")));
         if (answer == "no")
           ScriptedUser::Queue(user::Answer(IDNO), user::Cancel());
         else if (answer == "yes")
           ScriptedUser::Queue(user::Answer(IDYES));
         else
           ScriptedUser::Queue(user::Answer(IDYES), user::Answer(IDOK));  // replace, then why it was not
         t.Command(ID_FILE_SAVE_AS);
         return !t.Doc()->IsModified();
       },
       true,
       // A name the box finds nothing at, or a folder, it does not ask about.
       {WriterPlace::kMoved, WriterPlace::kDeleted, WriterPlace::kFolder}},
      {"the list of recent files in Talkwright.INI", "Talkwright.INI",
       [](EveryWriterTest& t, const std::string& answer) {
         if (!answer.empty()) ScriptedUser::Queue(user::Answer(answer == "yes" ? IDYES : IDNO));
         ::testing::internal::CaptureStderr();
         t.App()->AddToRecentFileList(t.At("New.dlg").c_str());
         t.said = ::testing::internal::GetCapturedStderr();
         return trv::testing::Snapshot(win32::DiskSpelling(t.At("Talkwright.INI"))).find("New.dlg") !=
                std::string::npos;
       },
       false,
       {}},
  };
  int rows = 0, skipped = 0;
  for (const Writer& writer : writers) {
    for (const WriterPlace& place : trv::testing::WriterPlaces()) {
      if (std::find(writer.skip.begin(), writer.skip.end(), place.kind) != writer.skip.end()) continue;
      for (const bool yes : {false, true}) {
        if (yes && !*place.asks) continue;
        SCOPED_TRACE(std::string(writer.name) + ", " + place.what + (yes ? ", Yes" : ""));
        Again();
        StartOnQuest();
        if (HasFatalFailure()) return;
        const std::string path = Path(writer.file);
        const trv::testing::PlaceRow row = trv::testing::MakePlace(place, path);
        if (row.skipped) {
          ++skipped;
          continue;
        }
        ++rows;
        const std::string& disk = row.disk;
        const std::string& diskName = row.diskName;
        const size_t shown = ScriptedUser::History().size();
        said.clear();
        const bool reported = writer.write(*this, *place.asks ? (yes ? "yes" : "no") : "");
        EXPECT_EQ(ScriptedUser::Pending(), 0u) << "every answer was asked for";
        const std::vector<std::string> boxes = BoxesSince(shown);
        if (*place.asks) {
          bool named = false;
          for (const std::string& b : boxes) named = named || b.find(diskName) != std::string::npos;
          EXPECT_TRUE(named) << "asked, naming " << diskName << ": " << ::testing::PrintToString(boxes);
          // Over its own file Save As says what the other program did in its own question.
          if (std::string(writer.name).rfind("Save As", 0) != 0)
            EXPECT_TRUE(trv::testing::AnyHolds(boxes, place.asks)) << ::testing::PrintToString(boxes);
          else if (place.kind != WriterPlace::kOtherLetters)
            EXPECT_TRUE(trv::testing::AnyHolds(boxes, "another program changed it")) << ::testing::PrintToString(boxes);
          // No was the person's answer: no box says the save failed.
          if (!yes) EXPECT_FALSE(trv::testing::AnyHolds(boxes, "Cannot save")) << ::testing::PrintToString(boxes);
          // Yes: the document names the file it wrote, as the disk spells it.
          if (yes && writer.box)
            EXPECT_EQ(std::string(Doc()->GetPathName().GetString()), disk);
        } else if (writer.box) {
          // "it is read-only" in the save helper's words; a link's box names it
          // ("\"X\" is a link: it was not written").
          EXPECT_TRUE(trv::testing::AnyHolds(boxes, std::string(place.refuses).substr(3))) << ::testing::PrintToString(boxes);
        } else {
          EXPECT_NE(said.find(place.refuses), std::string::npos) << said;
        }
        EXPECT_EQ(reported, yes) << "success is reported only after Yes";
        trv::testing::ExpectLeft(row, yes);
        trv::testing::Undo(place, path);
      }
    }
  }
  EXPECT_EQ(rows + skipped, 37) << "every writer in every place";
}

// A full disk: Save says so in its box and the recent-file list on standard
// error; the files keep their bytes.
TEST_F(EveryWriterTest, AFullDiskIsSaidByEachTalkwrightWriter) {
  trv::testing::FullDisk disk(Path("small"), 256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.SkipReason();
  const std::string quest = disk.Path() + "/Quest.dlg";
  WriteFile(quest, kQuest);
  WriteFile(Path("Talkwright.INI"), kProfile);
  ASSERT_TRUE(StartProgram({quest}));
  ASSERT_NE(Doc(), nullptr);
  Doc()->RenameNode(Doc()->FindNode("Start"), "Begin");
  Doc()->SetModifiedFlag(TRUE);
  ASSERT_TRUE(disk.Fill());
  ScriptedUser::Queue(user::Answer(IDOK));
  const size_t shown = ScriptedUser::History().size();
  Command(ID_FILE_SAVE);
  EXPECT_TRUE(trv::testing::AnyHolds(BoxesSince(shown), "Cannot save " + quest + ": the disk is full."))
      << ::testing::PrintToString(BoxesSince(shown));
  EXPECT_EQ(ReadFile(quest), kQuest);
  EXPECT_TRUE(Doc()->IsModified());
  disk.Empty();
}

// Started with its settings file in other letters (talkwright.ini), Talkwright
// reads its list of recent files from that file and writes it back there: one
// settings file, never a Talkwright.INI beside it.
TEST_F(EveryWriterTest, TheSettingsFileInOtherLettersIsTheOneReadAndWritten) {
  WriteFile(Path("talkwright.ini"), kProfile);
  WriteFile(Path("Quest.dlg"), kQuest);
  ASSERT_TRUE(StartProgram({Path("Quest.dlg")}));
  ASSERT_NE(App()->m_pRecentFileList, nullptr);
  ASSERT_EQ(App()->m_pRecentFileList->GetCount(), 2) << "Quest.dlg and the list read";
  EXPECT_EQ((*App()->m_pRecentFileList)[1], "/elsewhere/Old.dlg");
  App()->AddToRecentFileList(Path("New.dlg").c_str());
  EXPECT_EQ(trv::testing::NamesLike(Path("Talkwright.INI")), std::vector<std::string>{"talkwright.ini"});
  const std::string written = ReadFile(Path("talkwright.ini"));
  EXPECT_NE(written.find("New.dlg"), std::string::npos) << written;
  EXPECT_NE(written.find("/elsewhere/Old.dlg"), std::string::npos) << written;
}

// The file-type keys Talkwright writes at its start into the registry file: a file
// that cannot take them (read-only, a link, a folder, immutable, on a full disk)
// is named on standard error with why, the start goes on, and the file is left as
// it was.
TEST_F(EveryWriterTest, TheFileTypeKeysThatCannotBeWrittenAreSaid) {
  int rows = 0;
  for (const WriterPlace& place : trv::testing::WriterPlaces()) {
    if (*place.asks) continue;  // read again under its lock at each change: nothing to ask
    SCOPED_TRACE(place.what);
    Again();
    const std::string registry = Path("registry");
    ASSERT_TRUE(RegStoreUseFile(registry.c_str()));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string skip = trv::testing::ActOn(place, registry);
    if (!skip.empty()) {
      std::cout << "[  SKIPPED ] " << place.what << ": " << skip << "\n";
      continue;
    }
    ++rows;
    const std::string before = trv::testing::Snapshot(registry);
    ::testing::internal::CaptureStderr();
    const bool started = StartProgram({});
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(started);
    EXPECT_NE(said.find(": its document types were not registered: the registry file " + registry), std::string::npos)
        << said;
    EXPECT_NE(said.find(place.refuses), std::string::npos) << said;
    EXPECT_EQ(trv::testing::Snapshot(registry), before);
    trv::testing::Undo(place, registry);
    RegStoreUseMemory();
  }
  EXPECT_EQ(rows, 4) << "read-only, a link, a folder, immutable";
  // A full disk under the registry file.
  Again();
  trv::testing::FullDisk disk(Path("small"), 256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.SkipReason();
  const std::string full = disk.Path() + "/registry";
  ASSERT_TRUE(RegStoreUseFile(full.c_str()));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const std::string before = trv::testing::Snapshot(full);
  ASSERT_TRUE(disk.Fill());
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(StartProgram({}));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the registry file " + full + ": the file cannot be written: the disk is full"),
            std::string::npos)
      << said;
  EXPECT_EQ(trv::testing::Snapshot(full), before);
  RegStoreUseMemory();
  disk.Empty();
}

}  // namespace
}  // namespace everywriter
}  // namespace twtest
