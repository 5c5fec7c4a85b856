// Verify Sound: the media player named by the registry is started on the node's
// recording, through a stub player that records what it was given.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "DialogInspection.h"
#include "TalkwrightTestApp.h"
#include "win32/Process.h"
#include "win32/Registry.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;
using D = CNodePropertiesDialog;

class VerifySoundTest : public AppTest {
 protected:
  // A player in a folder whose name needs quoting; each run appends its folder,
  // its program path and its arguments to the log, then a line "end".
  void SetUp() override {
    AppTest::SetUp();
    player = Path("Media \"Play\" er\\");
    ASSERT_EQ(mkdir(player.c_str(), 0755), 0);
    log = Path("player.log");
    WriteFile(player + "/wmplayer.exe",
              "#!/bin/sh\n{ pwd; printf '%s\\n' \"$0\"; for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; "
              "echo end; } >> '" + log + "'\n");
    ASSERT_EQ(chmod((player + "/wmplayer.exe").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("My.Work").c_str(), 0755), 0);
    WriteConversation(Path("My.Work/Quest.dlg"), "[Greet it]\nSpeaker=Tobel\nLongText=Hello\n");
    ASSERT_TRUE(Start({Path("My.Work/Quest.dlg")}));
  }
  // Sets the player's folder in the registry; null removes the value.
  void SetFolder(const char* folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\MediaPlayer", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (folder)
      RegSetValueExA(key, "Installation Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                     static_cast<DWORD>(strlen(folder) + 1));
    else
      RegDeleteValueA(key, "Installation Directory");
    RegCloseKey(key);
  }
  // Clicks Verify Sound in the first node's dialog, answering a message when
  // one is expected; returns the messages shown.
  std::vector<std::string> Verify(bool expectMessage) {
    size_t shown = ScriptedUser::History().size();
    ScriptedUser::Queue(user::Click(D::IDC_VERIFY_SOUND));
    if (expectMessage) ScriptedUser::Queue(user::Answer(IDOK));
    ScriptedUser::Queue(user::Click(IDCANCEL));
    ActiveDoc()->EditNodeProperties();
    std::vector<std::string> texts;
    for (size_t i = shown; i < ScriptedUser::History().size(); ++i) texts.push_back(ScriptedUser::History()[i].text);
    return texts;
  }
  // The log once count runs have ended (the editor does not wait for them).
  std::string WaitForRuns(int count) {
    std::string text;
    for (int tries = 0; tries < 1000; ++tries) {
      text = ReadFile(log);
      int ends = 0;
      for (size_t at = text.find("end\n"); at != std::string::npos; at = text.find("end\n", at + 1)) ++ends;
      if (ends >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }
  std::string player, log;
};

TEST_F(VerifySoundTest, ThePlayerGetsTheRecordingAsOneArgument) {
  SetFolder(player.c_str());
  EXPECT_EQ(Verify(false), std::vector<std::string>{});
  // The recording's path: the document's name without its extension (the '.'
  // of the folder stays), the node name and ".wav".
  EXPECT_EQ(WaitForRuns(1), player + "\n" + player + "/wmplayer.exe\narg " + Path("My.Work/Quest/Greet it.wav") + "\nend\n");
}

TEST_F(VerifySoundTest, FailuresShowTheMessageAndStartNothing) {
  const std::string head = "Unable to launch Windows Media Player: ";
  const std::string value = "(the registry value HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MediaPlayer\\Installation Directory)";
  const std::string empty = Path("empty");
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  struct Case {
    const char* what;
    const char* folder;  // null: no registry value; "player": the stub's folder
    const char* name;
    std::string why;     // what the message says after its own words
  } cases[] = {
      {"no registry value", nullptr, "Greet",
       "the registry value HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MediaPlayer\\Installation Directory is not set"},
      {"no such folder", "/nonexistent", "Greet", "the folder /nonexistent " + value + ": there is no such folder"},
      {"no player in the folder", empty.c_str(), "Greet",
       "the folder " + empty + " " + value + ": it holds no wmplayer.exe"},
      {"a name with a slash", "player", "../Greet", "the node name \"../Greet\" holds a separator or a quote"},
      {"a name with a backslash", "player", "..\\Greet", "the node name \"..\\Greet\" holds a separator or a quote"},
      {"a name with a quote", "player", "Greet\" \"--x",
       "the node name \"Greet\" \"--x\" holds a separator or a quote"},
  };
  for (const Case& c : cases) {
    SetFolder(c.folder && std::string(c.folder) == "player" ? player.c_str() : c.folder);
    ActiveDoc()->GetNode(0)->SetName(c.name);
    EXPECT_EQ(Verify(true), std::vector<std::string>{head + c.why}) << c.what;
  }
  // One good run after them: the log holds it alone.
  ActiveDoc()->GetNode(0)->SetName("Greet");
  EXPECT_EQ(Verify(false), std::vector<std::string>{});
  std::string text = WaitForRuns(1);
  EXPECT_EQ(text.find("end\n"), text.size() - 4) << text;
}

// The player's folder is read from the registry whole: at the 259 characters it
// was once read into and one past them the player starts, instead of the folder
// reading as no player at all.
TEST_F(VerifySoundTest, APlayerInALongFolderIsStarted) {
  for (size_t length : {size_t(259), size_t(260)}) {
    SCOPED_TRACE(length);
    std::string folder = Path("long") + std::to_string(length);
    ASSERT_LT(folder.size() + 2, length);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    while (folder.size() + 101 < length) {
      folder += "/" + std::string(99, 'p');
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    folder += "/" + std::string(length - folder.size() - 1, 'q');
    ASSERT_EQ(folder.size(), length);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteFile(folder + "/wmplayer.exe", ReadFile(player + "/wmplayer.exe"));
    ASSERT_EQ(chmod((folder + "/wmplayer.exe").c_str(), 0755), 0);
    SetFolder(folder.c_str());
    std::remove(log.c_str());
    EXPECT_EQ(Verify(false), std::vector<std::string>{});
    EXPECT_EQ(WaitForRuns(1), folder + "\n" + folder + "/wmplayer.exe\narg " + Path("My.Work/Quest/Greet it.wav") +
                                  "\nend\n");
  }
}

// A document opened by a path relative to the editor's folder: the player, which
// runs in its own folder, gets the recording's absolute path all the same.
TEST_F(VerifySoundTest, ADocumentOpenedByARelativePathGivesTheAbsoluteRecording) {
  SetFolder(player.c_str());
  WriteConversation(Path("My.Work/Other.dlg"), "[Greet]\nSpeaker=Tobel\nLongText=Hello\n");
  char was[4096];
  ASSERT_NE(getcwd(was, sizeof was), nullptr);
  ASSERT_EQ(chdir(Path("My.Work").c_str()), 0);
  CDocument* opened = app->OpenDocumentFile("Other.dlg");
  EXPECT_NE(opened, nullptr);
  EXPECT_EQ(ActiveDoc(), opened);
  std::vector<std::string> shown = opened && ActiveDoc() == opened ? Verify(false) : std::vector<std::string>{"not opened"};
  ASSERT_EQ(chdir(was), 0);
  EXPECT_EQ(shown, std::vector<std::string>{});
  EXPECT_EQ(WaitForRuns(1), player + "\n" + player + "/wmplayer.exe\narg " + Path("My.Work/Other/Greet.wav") + "\nend\n");
}

TEST(RecordingPathTest, TheDocumentsAbsolutePathWithoutItsExtension) {
  char pattern[] = "/tmp/twrecXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string here = pattern;
  char was[4096];
  ASSERT_NE(getcwd(was, sizeof was), nullptr);
  ASSERT_EQ(chdir(here.c_str()), 0);
  struct Case {
    std::string document;
    std::string recording;
  } cases[] = {
      {"/talks/my.work/Quest.dlg", "/talks/my.work/Quest/Greet.wav"},
      {"/talks/my.work/Quest", "/talks/my.work/Quest/Greet.wav"},
      {"/Quest.dlg", "/Quest/Greet.wav"},
      // A save writes SoundFile=Q.v2.Greet, which the game finds in Q\v2\Greet.ogg.
      {"/talks/Q.v2.dlg", "/talks/Q/v2/Greet.wav"},
      // SoundFile=Yes, please.Greet: the game takes its first token, Yes.
      {"/talks/Yes, please.dlg", "/talks/Yes.wav"},
      // A backslash is a character of a name here, never a separator.
      {"/talks/Side\\Quest.dlg", "/talks/Side\\Quest/Greet.wav"},
      // Relative paths are taken from the current folder, not the player's.
      {"Quest.dlg", here + "/Quest/Greet.wav"},
      {"my.work/Quest.dlg", here + "/my.work/Quest/Greet.wav"},
      // An untitled document: the current folder.
      {"", here + "/Greet.wav"},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordingPath(c.document.c_str(), "Greet"), c.recording) << c.document;
  EXPECT_EQ(chdir(was), 0);
  EXPECT_EQ(rmdir(here.c_str()), 0);
}

}  // namespace
}  // namespace twtest
