// The studio run by its scripted user on real folders that someone else may have
// filled: names holding '\', links up the tree, FIFOs and sockets where a frame
// goes, paths and names past what the path rules hold, long workspace values, a
// workspace file and a registry lock that are links. Each run is judged by the
// disk afterwards: what must survive survives byte for byte, and nothing appears
// where it must not.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Editor/MeshGenerators.h"
#include "Editor/tests/EdTestSupport.h"
#include "FullDisk.h"
#include "WriterPlaces.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "StudioRun.h"

using namespace TRV;

namespace {

namespace fs = std::filesystem;

// What a path holds, as far as a run may change it: a file's bytes, a link's
// target, or the kind of anything else.
std::string Snapshot(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "<missing>";
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISFIFO(st.st_mode)) return "<fifo>";
  if (S_ISSOCK(st.st_mode)) return "<socket>";
  if (S_ISCHR(st.st_mode)) return "<character device>";
  if (S_ISDIR(st.st_mode)) return "<folder>";
  return "file: " + trvedtest::ReadAll(path);
}

// A socket bound at `path`: a special file that, like a device node, is no place
// for a frame; made without privileges.
bool MakeSocket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return made;
}

struct Case;

class HostileFolderRunTest : public edtest::EditorTest {
 protected:
  // An .orb file holding the blueprint Cube, saved by the kernel: the bytes every
  // case copies where it wants an object file.
  void SetUp() override {
    EditorTest::SetUp();
    const std::string maker = MakeWorkspace("maker", "Maker");
    Init();
    ASSERT_TRUE(Main()->WorkspaceOpen(maker.c_str()));
    auto* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(ED_GetWorkspace());
    file->OrbItemSetName(COrbRefString("Shapes.orb"));
    ASSERT_TRUE(MESH_CreateCube(file, "Cube", 200.0f));
    file->OrbFileSetModified();
    ASSERT_TRUE(file->OrbFileSave());
    ASSERT_TRUE(Main()->WorkspaceClose());
    orb = trvedtest::ReadAll(mFolder + "/maker/Shapes.orb");
    ASSERT_GT(orb.size(), 100u);
  }
  void TearDown() override {
    // Deep folders and links: the library's own folder delete would stop at them.
    std::error_code ec;
    // A folder a case locked is opened again, so that its files can go.
    for (const auto& c : fs::directory_iterator(mFolder + "/case", ec))
      fs::permissions(c.path() / "ws" / "Locked", fs::perms::owner_all, ec);
    fs::remove_all(mFolder + "/case", ec);
    EditorTest::TearDown();
  }

  // Lays out and runs each case in a folder of its own, then judges the disk.
  void Play(const std::vector<Case>& cases);

  std::string orb;
};

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// What a case lays out on disk and how the studio is run on it.
struct Layout {
  std::string script;                   // the steps; empty: the short form in `args`
  std::vector<std::string> args;        // options before --script, or the short form
  std::string registry = "registry";    // relative to the case's folder
  std::vector<std::string> keep;        // unchanged by the run (relative or absolute)
  std::vector<std::string> absent;      // never made (relative)
  std::map<std::string, std::string> holds;  // a file (relative) holds this text afterwards
  std::vector<std::string> said;        // on standard output or error, besides the case's own
  std::vector<std::string> unsaid;      // never on standard output or error
  std::vector<std::string> immutable;   // marked immutable for the run (relative), cleared after
  bool skip = false;                    // the case cannot run here
};

struct Case {
  const char* what;
  std::function<void(const std::string& at, Layout& layout)> make;  // `at`: the case's own folder
  int code;
  std::vector<std::string> said;  // on standard output or error
};

}  // namespace


TEST_F(HostileFolderRunTest, WhatMustSurviveSurvivesByteForByte) {
  const std::string o = orb;
  std::unique_ptr<trv::testing::FullDisk> smallDisk;  // the full-disk case's, for the length of the test
  auto workspace = [&](const std::string& at, const std::string& title) {
    Write(at + "/ws.tws", "[Workspace]\r\nRootFolder=" + at + "/ws\r\nTitle=" + title + "\r\n");
    return "workspace open " + at + "/ws.tws\n";
  };
  const std::string longName(251, 'n');
  std::string deep;  // relative to the workspace root; with the root, past 280 characters
  for (int i = 0; i < 5; ++i) deep += (i ? "/" : "") + std::string("Level") + char('A' + i) + std::string(50, 'd');
  const std::string deepParent = deep.substr(0, deep.rfind('/'));
  const std::string longTitle = "Team " + std::string(1995, 't');

  const std::vector<Case> cases = {
      {"a file named with a backslash is left out; the real file and the one outside stay",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Meshes/Shapes.orb", o);
         Write(at + "/ws/Meshes\\Shapes.orb", o + "backslash");
         Write(at + "/ws/..\\Outside.orb", o + "dots");
         Write(at + "/Outside.orb", o + "outside");
         s.script = "answer ok\n" + workspace(at, "Slashes") +
                    "list\nsave\nanswer yes\ncommand Meshes\\Shapes.orb EditDelete\n";
         s.keep = {"ws/Meshes/Shapes.orb", "ws/Meshes\\Shapes.orb", "ws/..\\Outside.orb", "Outside.orb"};
       },
       1,
       {"Meshes\\Shapes.orb\" is left out of the workspace", "..\\Outside.orb\" is left out of the workspace",
        "no item 'Meshes\\Shapes.orb'"}},
      {"a folder link up the tree is not followed, so nothing is deleted through it",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Body.orb", o);
         Write(at + "/ws/Art/Head.orb", o + "head");
         fs::create_directory_symlink("..", at + "/ws/up");
         fs::create_directory_symlink(at + "/ws/Art", at + "/ws/Side");
         s.script = "answer ok\n" + workspace(at, "Links") + "list\nanswer yes\ncommand up/ws EditDelete\n";
         s.keep = {"ws/Body.orb", "ws/Art/Head.orb", "ws/up", "ws/Side"};
       },
       1,
       {"/up\" is left out of the workspace: links to folders are not followed", "no item 'up/ws'"}},
      {"each entry the scan leaves out is named in the open's box, which an unanswered run fails on",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Body.orb", o);
         Write(at + "/ws/Meshes\\Shapes.orb", o);
         Write(at + "/ws/notes\\todo.txt", "not an item: not named");
         fs::create_directory_symlink("..", at + "/ws/up");
         if (geteuid() != 0) {  // root enters any folder
           Write(at + "/ws/Locked/Inner.orb", o);
           fs::permissions(at + "/ws/Locked", fs::perms::none);
         }
         // The error gives the box's first line; the kernel's workspace test reads the rest.
         s.said = {std::string("message box 'Load Files' (\"") + (geteuid() != 0 ? "3" : "2") +
                   " problems reading the files:"};
         s.script = workspace(at, "Left out") + "list\n";
         s.keep = {"ws/Body.orb", "ws/Meshes\\Shapes.orb", "ws/up"};
         s.unsaid = {"todo.txt: left out"};
       },
       1,
       {"steps.trv:1: workspace: message box 'Load Files'"}},
      {"frame refuses a FIFO",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         ASSERT_EQ(mkfifo((at + "/frame.png").c_str(), 0600), 0);
         s.script = workspace(at, "Frames") + "entity Cube\nframe " + at + "/frame.png\n";
         s.keep = {"frame.png", "ws/Shapes.orb"};
       },
       1,
       {"frame.png is not a regular file"}},
      {"frame refuses a socket, as it would a device node",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         ASSERT_TRUE(MakeSocket(at + "/frame.png"));
         s.script = workspace(at, "Frames") + "entity Cube\nframe " + at + "/frame.png\n";
         s.keep = {"frame.png"};
       },
       1,
       {"frame.png is not a regular file"}},
      {"frame refuses the null device (only where the run cannot write /dev, never as root)",
       [&](const std::string& at, Layout& s) {
         s.skip = geteuid() == 0;
         Write(at + "/ws/Shapes.orb", o);
         s.script = workspace(at, "Frames") + "entity Cube\nframe /dev/null\n";
         s.keep = {"/dev/null"};
       },
       1,
       {"/dev/null is not a regular file"}},
      {"--frame refuses a FIFO as well",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         workspace(at, "Frames");
         ASSERT_EQ(mkfifo((at + "/frame.png").c_str(), 0600), 0);
         s.args = {at + "/ws.tws", "--entity", "Cube", "--frame", at + "/frame.png"};
         s.keep = {"frame.png", "ws/Shapes.orb"};
       },
       1,
       {"frame.png is not a regular file"}},
      {"frame refuses a folder without write bits, for root too",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         fs::create_directories(at + "/ro");
         fs::permissions(at + "/ro", fs::perms::owner_read | fs::perms::owner_exec);
         s.script = workspace(at, "Frames") + "entity Cube\nframe " + at + "/ro/sub/frame.png\n";
         s.absent = {"ro/sub"};
       },
       1,
       {"frame: cannot write the frame", "/ro/sub/frame.png: the folder ", "/ro is read-only"}},
      {"frame onto a link to a file leaves the link and the file it names",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         Write(at + "/kept.png", "kept");
         fs::create_symlink(at + "/kept.png", at + "/frame.png");
         s.script = workspace(at, "Frames") + "entity Cube\nframe " + at + "/frame.png\n";
         s.keep = {"frame.png", "kept.png", "ws/Shapes.orb"};
       },
       1,
       {"frame.png\" is a link: it was not written, and the file it names is left as it is"}},
      {"frame over a read-only file leaves it and says so",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         Write(at + "/frame.png", "kept");
         chmod((at + "/frame.png").c_str(), 0444);
         s.script = workspace(at, "Frames") + "entity Cube\nframe " + at + "/frame.png\n";
         s.keep = {"frame.png"};
       },
       1,
       {"/frame.png: it is read-only"}},
      {"frame over an immutable file leaves it and says so",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         Write(at + "/frame.png", "kept");
         s.script = workspace(at, "Frames") + "entity Cube\nframe " + at + "/frame.png\n";
         s.immutable = {"frame.png"};
         s.keep = {"frame.png"};
       },
       1,
       {"/frame.png: it is marked immutable"}},
      {"frame onto its name in other letters replaces that one file",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         Write(at + "/FRAME.PNG", "another program's");
         s.script = workspace(at, "Frames") + "entity Cube\nframe " + at + "/frame.png\n";
         s.absent = {"frame.png"};
         s.holds = {{"FRAME.PNG", "PNG"}};
       },
       0,
       {"/FRAME.PNG (it replaced the file that was there)"}},
      {"frame on a full disk leaves the old frame and says so",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         smallDisk = std::make_unique<trv::testing::FullDisk>(at + "/small");
         if (!smallDisk->Mounted()) {
           std::cout << "[  SKIPPED ] a full disk: " << smallDisk->SkipReason() << "\n";
           s.skip = true;
           return;
         }
         Write(at + "/small/frame.png", "kept");
         ASSERT_TRUE(smallDisk->Fill());
         s.script = workspace(at, "Frames") + "entity Cube\nframe " + at + "/small/frame.png\n";
         s.keep = {"small/frame.png"};
       },
       1,
       {"/small/frame.png: the disk is full"}},
      // The layout of the windows is saved in the workspace file when the run ends,
      // as at a person's Exit: a file that cannot take it is named with why, and
      // the run does not end well.
      {"the layout at the run's end into an immutable workspace file is said, the file kept",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         s.script = workspace(at, "Kept") + "list\n";
         s.immutable = {"ws.tws"};
         s.keep = {"ws.tws", "ws/Shapes.orb"};
         s.said = {"the layout of the workspace's windows was not saved in " + at + "/ws.tws: it is marked immutable"};
       },
       1,
       {}},
      {"the layout at the run's end onto a full disk is said, the file kept",
       [&](const std::string& at, Layout& s) {
         smallDisk = std::make_unique<trv::testing::FullDisk>(at + "/small");
         if (!smallDisk->Mounted()) {
           std::cout << "[  SKIPPED ] a full disk: " << smallDisk->SkipReason() << "\n";
           s.skip = true;
           return;
         }
         Write(at + "/small/ws/Shapes.orb", o);
         Write(at + "/small/ws.tws", "[Workspace]\r\nRootFolder=" + at + "/small/ws\r\nTitle=Full\r\n");
         ASSERT_TRUE(smallDisk->Fill());
         s.script = "workspace open " + at + "/small/ws.tws\nlist\nquit\n";
         s.keep = {"small/ws.tws", "small/ws/Shapes.orb"};
         s.said = {"the layout of the workspace's windows was not saved in " + at + "/small/ws.tws: the disk is full"};
       },
       1,
       {}},
      {"--frame onto a link to a file leaves the link and the file it names",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         workspace(at, "Frames");
         Write(at + "/kept.png", "kept");
         fs::create_symlink(at + "/kept.png", at + "/frame.png");
         s.args = {at + "/ws.tws", "--entity", "Cube", "--frame", at + "/frame.png"};
         s.keep = {"frame.png", "kept.png", "ws/Shapes.orb"};
       },
       1,
       {"frame.png\" is a link: it was not written, and the file it names is left as it is"}},
      {"a workspace file whose disk entry is a link is not saved through it",
       [&](const std::string& at, Layout& s) {
         Write(at + "/shared/Shapes.orb", o);
         fs::create_directories(at + "/ws");
         fs::create_symlink(at + "/shared/Shapes.orb", at + "/ws/Shapes.orb");
         s.script = workspace(at, "Linked") + "answer text Box\ncommand Shapes.orb/Cube EditRename\nsave\n";
         s.keep = {"ws/Shapes.orb", "shared/Shapes.orb"};
       },
       1,
       {"Shapes.orb\" is a link: it was not written, and the file it names is left as it is", "could not save"}},
      {"renames under a path past 259 characters are refused before the disk is touched",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/" + deep + "/Deep.orb", o);
         s.script = workspace(at, "Deep") + "answer text Renamed\nanswer ok\ncommand " + deep +
                    "/Deep.orb EditRename\nanswer text Moved\nanswer ok\ncommand " + deep + " EditRename\nlist\nquit\n";
         s.keep = {"ws/" + deep + "/Deep.orb"};
         s.absent = {"ws/" + deepParent + "/Renamed.orb", "ws/" + deep + "/Renamed.orb", "ws/" + deepParent + "/Moved",
                     "ws/Moved"};
       },
       0,
       {"    Deep.orb (ROrbFile)", "LevelE" + std::string(50, 'd') + " (ROrbFolder)"}},
      {"a new file's name that no save can hold is refused in the name box",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         s.script = workspace(at, "Names") + "answer text " + longName +
                    "\nanswer ok\nanswer text Short\ncommand / EditFolderNewFile\nsave\nlist\nquit\n";
         s.keep = {"ws/Shapes.orb"};
         s.absent = {"ws/" + longName + ".orb"};
         s.holds = {{"ws/Short.orb", "QORB"}};
       },
       0,
       {"  Shapes.orb (ROrbFile)", "  Short.orb (ROrbFile)"}},
      {"a root past 255 characters is read whole: the folder its first 255 name is not opened",
       [&](const std::string& at, Layout& s) {
         const std::string cut = at + "/" + std::string(255 - at.size() - 1, 'r');
         Write(cut + "/Parent.orb", o);
         const std::string root = cut + "/" + std::string(44, 's');
         fs::create_directories(root);
         Write(at + "/ws.tws", "[Workspace]\r\nRootFolder=" + root + "\r\nTitle=Long\r\n");
         s.script = "workspace open " + at + "/ws.tws\nlist\n";
         s.keep = {"ws.tws", cut + "/Parent.orb"};
       },
       1,
       {"cannot be used: its full path is longer than 259 characters", "cannot open the workspace"}},
      {"a title of 2,000 characters comes back whole and is written back whole",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         s.script = workspace(at, longTitle) + "list\nquit\n";
         s.keep = {"ws/Shapes.orb"};
         s.holds = {{"ws.tws", "\r\nTitle=" + longTitle + "\r\n"}};
       },
       0,
       {longTitle + " (ROrbWorkspaceFolder)"}},
      {"a linked workspace file keeps its link and every key of the file it names",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         Write(at + "/shared/team.tws", "[Workspace]\r\nRootFolder=" + at + "/ws\r\nTitle=Team\r\nVssIniPath=" + at +
                                            "/vss/srcsafe.ini\r\nVssProjectRoot=$/Art/\r\nVssUserName=alice\r\n"
                                            "TeamOwnKey=kept\r\n\r\n[Editor]\r\nRenderWindowPosX=5\r\n");
         fs::create_symlink("shared/team.tws", at + "/mine.tws");
         s.script = "workspace open " + at + "/mine.tws\nlist\nsave\nquit\n";
         s.args = {"-novss"};
         s.keep = {"mine.tws", "shared/team.tws", "ws/Shapes.orb"};
         // The layout is not written through the link, and the step says so: a
         // run that could not save what it was asked to does not end well.
         s.said = {"steps.trv:3: save: could not save the layout in " + at + "/mine.tws: it is a link"};
       },
       1,
       {"mine.tws\" is a link: its settings were not written", "Team (ROrbWorkspaceFolder)"}},
      {"a registry lock that is a link is refused, and nothing is made where it points",
       [&](const std::string& at, Layout& s) {
         fs::create_directories(at + "/prefs");
         fs::create_symlink(at + "/victim", at + "/prefs/registry.lock");
         s.registry = "prefs/registry";
         s.script = "workspace new " + at + "/ws/Test.tws Test\nquit\n";
         s.keep = {"prefs/registry.lock"};
         s.absent = {"victim", "ws", "prefs/registry"};
       },
       2,
       {"registry.lock is a link or not a file"}},
      {"a registry lock linked to a file leaves that file as it was",
       [&](const std::string& at, Layout& s) {
         Write(at + "/kept.txt", "kept");
         fs::create_directories(at + "/prefs");
         fs::create_symlink(at + "/kept.txt", at + "/prefs/registry.lock");
         s.registry = "prefs/registry";
         s.script = "workspace new " + at + "/ws/Test.tws Test\nquit\n";
         s.keep = {"prefs/registry.lock", "kept.txt"};
         s.absent = {"ws", "prefs/registry"};
       },
       2,
       {"registry.lock is a link or not a file"}},
  };

  Play(cases);
}

void HostileFolderRunTest::Play(const std::vector<Case>& cases) {
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string at = mFolder + "/case/" + std::to_string(index++);
    fs::create_directories(at);
    Layout s;
    c.make(at, s);
    if (HasFatalFailure()) return;
    for (const std::string& path : s.immutable)
      if (!trv::testing::SetImmutable(at + "/" + path, true)) {
        std::cout << "[  SKIPPED ] " << c.what << ": the immutable flag cannot be set here\n";
        s.skip = true;
      }
    if (s.skip) continue;
    auto full = [&](const std::string& path) { return path[0] == '/' ? path : at + "/" + path; };
    std::map<std::string, std::string> before;
    for (const std::string& path : s.keep) {
      before[full(path)] = Snapshot(full(path));
      ASSERT_NE(before[full(path)], "<missing>") << path;
    }
    std::vector<std::string> run{"--registry", at + "/" + s.registry};
    if (!s.script.empty()) {
      Write(at + "/steps.trv", s.script);
      run.insert(run.end(), {"--fixed-step", "0.0333", "--out", at});
      run.insert(run.end(), s.args.begin(), s.args.end());
      run.insert(run.end(), {"--script", at + "/steps.trv"});
    } else {
      run.insert(run.end(), s.args.begin(), s.args.end());
    }
    const trvedtest::Outcome outcome = trvedtest::RunStudio(at, run);
    EXPECT_EQ(outcome.code, c.code) << outcome.err << outcome.out;
    std::vector<std::string> said = c.said;
    said.insert(said.end(), s.said.begin(), s.said.end());
    for (const std::string& text : said)
      EXPECT_NE((outcome.out + outcome.err).find(text), std::string::npos) << text << "\n" << outcome.err;
    for (const auto& [path, was] : before) EXPECT_EQ(Snapshot(path), was) << path;
    for (const std::string& path : s.absent) EXPECT_EQ(Snapshot(full(path)), "<missing>") << path;
    for (const auto& [path, text] : s.holds)
      EXPECT_NE(trvedtest::ReadAll(full(path)).find(text), std::string::npos) << path;
    for (const std::string& text : s.unsaid)
      EXPECT_EQ((outcome.out + outcome.err).find(text), std::string::npos) << text << "\n" << outcome.err;
    for (const std::string& path : s.immutable) trv::testing::SetImmutable(at + "/" + path, false);
  }
}

// Names holding '\' in the folders a command or a scan lists: each listing leaves
// them out with a line naming them, so nothing is deleted, loaded or read through
// them, and what they would have named survives byte for byte.
TEST_F(HostileFolderRunTest, ANameHoldingABackslashLeadsNowhere) {
  const std::string o = orb;
  auto workspace = [&](const std::string& at, const std::string& extra) {
    Write(at + "/ws.tws", "[Workspace]\r\nRootFolder=" + at + "/ws\r\nTitle=Names\r\n" + extra);
    return "workspace open " + at + "/ws.tws\n";
  };
  const std::vector<Case> cases = {
      {"Delete Folder deletes the folder's own files and nothing its odd names would reach",
       [&](const std::string& at, Layout& s) {
         // A sound file of its own bytes: a mark after the tables, the length the
         // header gives grown to hold it.
         std::string victim = o + "victim";
         for (int i = 0; i < 4; ++i) victim[size_t(8 + i)] = char((victim.size() >> (8 * i)) & 0xFF);
         Write(at + "/ws/Victim.orb", victim);
         Write(at + "/ws/Art/Real.orb", o);
         Write(at + "/ws/Art/Sub/Inner.orb", o);
         Write(at + "/ws/Art/..\\Victim.orb", "planted");
         Write(at + "/ws/Art/..\\..\\Outside.txt", "planted");
         Write(at + "/ws/Art/..\\..\\Other/Note.txt", "planted");
         Write(at + "/Outside.txt", "outside the workspace");
         Write(at + "/Other/Kept.txt", "a folder beside the workspace");
         s.script = "answer ok\n" + workspace(at, "") + "answer yes\nanswer ok\ncommand Art EditDelete\nlist\nquit\n";
         s.keep = {"ws/Victim.orb", "Outside.txt", "Other/Kept.txt", "ws/Art/..\\Victim.orb",
                   "ws/Art/..\\..\\Outside.txt", "ws/Art/..\\..\\Other/Note.txt"};
         s.absent = {"ws/Art/Real.orb", "ws/Art/Sub"};
       },
       0,
       {"Art/..\\Victim.orb\" is left out of the folder's listing",
        "Art/..\\..\\Other\" is left out of the folder's listing", "  Victim.orb (ROrbFile)"}},
      {"the plug-in scan loads the plug-ins in its folder and none its odd names would reach",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         Write(at + "/plugins/readme.txt", "the plug-in folder");
         fs::copy_file(TRVED_TEST_PLUGIN, at + "/plugins/Good.tpi");
         fs::create_directories(at + "/plugins/x");
         fs::create_directories(at + "/plugins/x\\..\\..");
         fs::copy_file(TRVED_TEST_PLUGIN, at + "/Evil.tpi");
         s.script = workspace(at, "") + "list\nquit\n";
         s.args = {"--plugins", at + "/plugins"};
         s.keep = {"Evil.tpi", "plugins/Good.tpi"};
         s.said = {"PLG_Init: the plug-in " + at + "/plugins/Good.tpi was loaded"};
         s.unsaid = {"Evil.tpi"};
       },
       0,
       {"plugins/x\\..\\..\" is left out of the folder's listing"}},
      {"the texture search stays below the textures folder",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         // The cube's material asks for the texture "default": the first extension
         // searched is .dds, so one outside the folder would win over the .png inside.
         Write(at + "/tex/sub/default.png", "not an image, inside");
         fs::create_directories(at + "/tex/x");
         fs::create_directories(at + "/tex/x\\..\\..");
         Write(at + "/default.dds", "not an image, outside");
         s.script = workspace(at, "TexturesRoot=" + at + "/tex\r\n") + "entity Cube\nframe " + at +
                    "/frame.png\nquit\n";
         s.keep = {"default.dds", "tex/sub/default.png"};
         s.unsaid = {"default.dds"};
       },
       0,
       {"tex/x\\..\\..\" is left out of the folder's listing", "D3DXCreateTextureFromFileA failed",
        "sub/default.png"}},
  };
  Play(cases);
}

// Every command that makes, renames or deletes a path holds it to the 259 characters
// a path may hold, before the disk is touched: under a folder whose path is past
// 300 characters nothing is made, renamed or deleted, and a folder made at the
// limit can be deleted again.
TEST_F(HostileFolderRunTest, EveryCommandThatMakesAPathHoldsItToTheLimit) {
  const std::string o = orb;
  auto workspace = [&](const std::string& at) {
    Write(at + "/ws.tws", "[Workspace]\r\nRootFolder=" + at + "/ws\r\nTitle=Deep\r\n");
    return "workspace open " + at + "/ws.tws\n";
  };
  std::string deep;  // relative to the workspace root; with the root, past 300 characters
  for (int i = 0; i < 6; ++i) deep += (i ? "/" : "") + std::string("Level") + char('A' + i) + std::string(50, 'd');
  // The name that makes a new folder's path, root and separator included, `length`
  // characters long.
  auto nameFor = [](const std::string& at, size_t length) {
    return std::string(length - (at + "/ws").size() - 1, 'm');
  };
  const std::vector<Case> cases = {
      {"New Folder under the deep folder makes nothing",
       [&](const std::string& at, Layout& s) {
         ASSERT_GT((at + "/ws/" + deep).size(), 300u);
         Write(at + "/ws/" + deep + "/Deep.orb", o);
         s.script = workspace(at) + "answer text Sub\nanswer ok\ncommand " + deep +
                    " EditFolderNewFolder\nlist\nquit\n";
         s.keep = {"ws/" + deep + "/Deep.orb"};
         s.absent = {"ws/" + deep + "/Sub"};
         s.unsaid = {"Sub (ROrbFolder)"};
       },
       0,
       {"Deep.orb (ROrbFile)"}},
      {"New File under the deep folder makes no item, so a save writes nothing",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/" + deep + "/Deep.orb", o);
         s.script = workspace(at) + "answer text Fresh\nanswer ok\ncommand " + deep +
                    " EditFolderNewFile\nsave\nlist\nquit\n";
         s.keep = {"ws/" + deep + "/Deep.orb"};
         s.absent = {"ws/" + deep + "/Fresh.orb"};
         s.unsaid = {"Fresh.orb (ROrbFile)"};
       },
       0,
       {"Deep.orb (ROrbFile)"}},
      {"Delete File under the deep folder deletes nothing",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/" + deep + "/Deep.orb", o);
         s.script = workspace(at) + "answer yes\nanswer ok\ncommand " + deep + "/Deep.orb EditDelete\nlist\nquit\n";
         s.keep = {"ws/" + deep + "/Deep.orb"};
       },
       0,
       {"Deep.orb (ROrbFile)"}},
      {"a new folder whose path is 259 characters is made and deleted again",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         const std::string name = nameFor(at, 259);
         s.script = workspace(at) + "answer text " + name + "\ncommand / EditFolderNewFolder\nlist\n" +
                    "answer yes\ncommand " + name + " EditDelete\nlist\nquit\n";
         s.keep = {"ws/Shapes.orb"};
         s.absent = {"ws/" + name};
         s.said = {"  " + name + " (ROrbFolder)"};
       },
       0,
       {}},
      {"a new folder whose path is 260 characters is not made",
       [&](const std::string& at, Layout& s) {
         Write(at + "/ws/Shapes.orb", o);
         const std::string name = nameFor(at, 260);
         s.script = workspace(at) + "answer text " + name + "\nanswer ok\ncommand / EditFolderNewFolder\nlist\nquit\n";
         s.keep = {"ws/Shapes.orb"};
         s.absent = {"ws/" + name};
         s.unsaid = {name + " (ROrbFolder)"};
       },
       0,
       {"Shapes.orb (ROrbFile)"}},
  };
  Play(cases);
}
