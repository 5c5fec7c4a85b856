// A workspace copied with its folder writes the files the person opened: its
// workspace file still names the first folder by its absolute path, and opening it
// asks which folder's files to work on, naming both. And a file keeps its own
// letters: names another file of the workspace gave first in other letters are
// shown and saved as the file spells them, and a name several items share is not
// guessed at.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Orb/OrbFileFormat.h"
#include "StudioRun.h"

namespace copyrun {

using trvedtest::Outcome;
namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The texts of an .orb file's string table, as its bytes spell them.
std::vector<std::string> StringTable(const std::string& bytes) {
  std::vector<std::string> texts;
  TRV::SOrbFileHeader header;
  if (bytes.size() < TRV::ORB_HEADER_SIZE ||
      !header.Decode(reinterpret_cast<const uint8_t*>(bytes.data())) ||
      uint64_t(header.stringOffset) + header.stringBytes > bytes.size()) {
    ADD_FAILURE() << "not an .orb file";
    return texts;
  }
  size_t at = header.stringOffset;
  const size_t end = size_t(header.stringOffset) + header.stringBytes;
  while (at < end) {
    const size_t nul = bytes.find('\0', at);
    if (nul == std::string::npos || nul >= end) break;
    texts.push_back(bytes.substr(at, nul - at));
    at = nul + 1;
  }
  EXPECT_EQ(texts.size(), header.stringCount);
  return texts;
}

class WorkspaceCopyRunTest : public trvedtest::StudioFolderTest {
 protected:
  // $OUT/made: the workspace W.tws whose root is $OUT/orig (written there by its
  // absolute path), with its textures root $OUT/orig/Textures and the file
  // Art.orb holding a cube; kept as made, and laid out again as $OUT/orig and its
  // copy $OUT/copy for each case.
  void MakeWorkspace() {
    fs::create_directories(out + "/orig/Textures");
    Outcome made = Steps(
        "workspace new $OUT/orig/W.tws W $OUT/orig/Textures\nanswer text Art\ncommand / EditFolderNewFile\n"
        "answer text Cube\nanswer text 200\npopup Art.orb \"Generate/Generate Cube\"\nsave\n");
    ASSERT_EQ(made.code, 0) << made.out << made.err;
    ASSERT_NE(Bytes(out + "/orig/W.tws").find("RootFolder=" + out + "/orig"), std::string::npos)
        << Bytes(out + "/orig/W.tws");
    fs::copy(out + "/orig", out + "/made", fs::copy_options::recursive);
    art = Bytes(out + "/made/Art.orb");
    tws = Bytes(out + "/made/W.tws");
    ASSERT_FALSE(art.empty());
  }
  // $OUT/orig and $OUT/copy as made (`copy` false: no copy; `orig` false: the
  // original is gone, as after a move).
  void LayOut(bool orig, bool copy) {
    fs::remove_all(out + "/orig");
    fs::remove_all(out + "/copy");
    if (orig) fs::copy(out + "/made", out + "/orig", fs::copy_options::recursive);
    if (copy) fs::copy(out + "/made", out + "/copy", fs::copy_options::recursive);
  }

  std::string art, tws;
};

// Steps that change Art.orb and save it.
const char kChangeAndSave[] =
    "answer text Floor\nanswer text 400\nanswer text 8\nanswer text 1\n"
    "popup Art.orb \"Generate/Generate Plane\"\nsave\n";

TEST_F(WorkspaceCopyRunTest, ACopiedWorkspaceWritesOnlyTheFilesThePersonChose) {
  MakeWorkspace();
  enum Changed { kNeither, kOrigOnly, kCopyOnly };
  struct Case {
    const char* what;
    bool orig, copy;    // which folders are there
    std::string steps;  // the whole script
    int code;
    Changed changed;                           // whose Art.orb the save wrote
    std::function<void(const Outcome&)> more;  // further checks
    std::function<void()> before;              // what changes in the folders first
  } cases[] = {
      // Unanswered: the run fails at the open, naming both folders, and neither
      // file is written.
      {"copy, unanswered", true, true, "workspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 1, kNeither,
       [this](const Outcome& run) {
         EXPECT_NE(run.err.find("steps.trv:1:"), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("\"" + out + "/orig\""), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("\"" + out + "/copy\""), std::string::npos) << run.err;
       }},
      // Yes: the copy's own files, and from then on the copy names its own folder,
      // its textures root with it, and opens without a question.
      {"copy, its own files", true, true,
       "answer yes\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 0, kCopyOnly,
       [this](const Outcome&) {
         const std::string written = Bytes(out + "/copy/W.tws");
         EXPECT_NE(written.find("RootFolder=" + out + "/copy\r\n"), std::string::npos) << written;
         EXPECT_NE(written.find("TexturesRoot=" + out + "/copy/Textures\r\n"), std::string::npos) << written;
         EXPECT_EQ(Bytes(out + "/orig/W.tws"), tws);
         Outcome again = Steps("workspace open $OUT/copy/W.tws\nlist Art.orb\n");
         EXPECT_EQ(again.code, 0) << again.out << again.err;
         EXPECT_NE(again.out.find("FloorModel"), std::string::npos) << again.out;
       }},
      // No: the person chose the folder the file names.
      {"copy, the named folder's files", true, true,
       "answer no\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 0, kOrigOnly,
       [this](const Outcome&) { EXPECT_EQ(Bytes(out + "/copy/W.tws"), tws); }},
      // A copy whose workspace file was renamed, or whose files grew apart from
      // the first folder's, is as much a copy.
      {"copy, its workspace file renamed", true, true, "workspace open $OUT/copy/Copy.tws\n" + std::string(kChangeAndSave),
       1, kNeither, nullptr, [this] { fs::rename(out + "/copy/W.tws", out + "/copy/Copy.tws"); }},
      {"copy, grown apart", true, true, "answer yes\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 0,
       kCopyOnly, nullptr,
       [this] {
         std::ofstream(out + "/orig/Extra.orb") << "x";
         fs::create_directories(out + "/copy/More");
       }},
      // The workspace file inside the folder it names, and one kept apart from its
      // folder on purpose (its folder holds no copy of the files), ask nothing.
      {"the original", true, true, "workspace open $OUT/orig/W.tws\n" + std::string(kChangeAndSave), 0, kOrigOnly,
       nullptr},
      {"kept apart", true, false, "workspace open $OUT/apart/W.tws\n" + std::string(kChangeAndSave), 0, kOrigOnly,
       nullptr},
      // Moved: the folder it names is gone. Unanswered the run fails naming both;
      // Yes works on the moved files; No opens nothing.
      {"moved, unanswered", false, true, "workspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 1,
       kNeither,
       [this](const Outcome& run) {
         EXPECT_NE(run.err.find("\"" + out + "/orig\""), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("\"" + out + "/copy\""), std::string::npos) << run.err;
       }},
      {"moved, its own files", false, true,
       "answer yes\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 0, kCopyOnly, nullptr},
      {"moved, declined", false, true, "answer no\nworkspace open $OUT/copy/W.tws\n", 1, kNeither,
       [](const Outcome& run) { EXPECT_NE(run.err.find("steps.trv:2: workspace: cannot open the workspace"), std::string::npos) << run.err; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayOut(c.orig, c.copy);
    fs::remove_all(out + "/apart");
    fs::create_directories(out + "/apart");
    fs::copy_file(out + "/made/W.tws", out + "/apart/W.tws");
    if (c.before) c.before();
    Outcome run = Steps(c.steps);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    if (c.orig) {
      const std::string now = Bytes(out + "/orig/Art.orb");
      if (c.changed == kOrigOnly)
        EXPECT_NE(now.find("FloorModel"), std::string::npos);
      else
        EXPECT_EQ(now, art);
    }
    if (c.copy) {
      const std::string now = Bytes(out + "/copy/Art.orb");
      if (c.changed == kCopyOnly)
        EXPECT_NE(now.find("FloorModel"), std::string::npos);
      else
        EXPECT_EQ(now, art);
    }
    if (c.more) c.more(run);
  }
}

// Props.orb holds "cube" and its set; Shapes.orb, read after it, "Cube" and its
// set, made in another workspace. The workspace shows Shapes.orb's objects as the
// file spells them, and a change and save of Shapes.orb writes back every text of
// its table in its own letters; Props.orb keeps its bytes.
TEST_F(WorkspaceCopyRunTest, AFileKeepsItsOwnLettersOfSharedNames) {
  Outcome made = Steps(
      "workspace new $OUT/a/A.tws A\nanswer text Props\ncommand / EditFolderNewFile\n"
      "answer text cube\nanswer text 100\npopup Props.orb \"Generate/Generate Cube\"\nsave\n");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  made = Steps(
      "workspace new $OUT/b/B.tws B\nanswer text Shapes\ncommand / EditFolderNewFile\n"
      "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\nsave\n");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  fs::rename(out + "/b/Shapes.orb", out + "/a/Shapes.orb");
  const std::string props = Bytes(out + "/a/Props.orb"), shapes = Bytes(out + "/a/Shapes.orb");
  const std::vector<std::string> before = StringTable(shapes);
  ASSERT_NE(std::find(before.begin(), before.end(), "CubeModel"), before.end());

  // Read again from disk, changed and saved twice: each time in its own letters.
  Outcome run = Steps(
      "workspace open $OUT/a/A.tws\nlist Shapes.orb\nlist Props.orb\npopup Shapes.orb Reload\n"
      "answer text Floor\nanswer text 400\nanswer text 8\nanswer text 1\n"
      "popup Shapes.orb \"Generate/Generate Plane\"\nsave\n"
      "answer text Wall\nanswer text 400\nanswer text 8\nanswer text 1\n"
      "popup Shapes.orb \"Generate/Generate Plane\"\nsave\n");
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  const size_t propsList = run.out.find("Props.orb (ROrbFile)");
  ASSERT_NE(propsList, std::string::npos) << run.out;
  const std::string shapesListed = run.out.substr(0, propsList), propsListed = run.out.substr(propsList);
  EXPECT_NE(shapesListed.find("CubeModel ("), std::string::npos) << run.out;
  EXPECT_EQ(shapesListed.find("cubeModel ("), std::string::npos) << run.out;
  EXPECT_NE(propsListed.find("cubeModel ("), std::string::npos) << run.out;

  EXPECT_EQ(Bytes(out + "/a/Props.orb"), props);
  const std::string saved = Bytes(out + "/a/Shapes.orb");
  ASSERT_NE(saved, shapes);
  const std::vector<std::string> after = StringTable(saved);
  const std::set<std::string> written(after.begin(), after.end());
  for (const std::string& text : before) EXPECT_TRUE(written.count(text)) << "\"" << text << "\" kept its letters";
  EXPECT_TRUE(written.count("FloorModel"));
  EXPECT_TRUE(written.count("WallModel"));
  for (const std::string& text : after) EXPECT_EQ(text.rfind("cube", 0), std::string::npos) << text;

  // A rename to other letters only, which the name another file gave first
  // refuses, leaves the file's letters: a later save writes them.
  run = Steps(
      "workspace open $OUT/a/A.tws\nanswer text CUBE\nanswer ok\npopup Shapes.orb/Cube Rename...\nlist Shapes.orb\n"
      "answer text Roof\nanswer text 400\nanswer text 8\nanswer text 1\n"
      "popup Shapes.orb \"Generate/Generate Plane\"\nsave\n");
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("  Cube (ROrbBlueprint)"), std::string::npos) << run.out;
  const std::vector<std::string> refused = StringTable(Bytes(out + "/a/Shapes.orb"));
  EXPECT_NE(std::find(refused.begin(), refused.end(), "RoofModel"), refused.end());
  EXPECT_NE(std::find(refused.begin(), refused.end(), "Cube"), refused.end());
  EXPECT_EQ(std::find(refused.begin(), refused.end(), "cube"), refused.end());

  // A rename to another name and back in the shared letters reads as typed.
  run = Steps(
      "workspace open $OUT/a/A.tws\nanswer text Box\npopup Shapes.orb/Cube Rename...\n"
      "answer text cube\npopup Shapes.orb/Box Rename...\nlist Shapes.orb\nsave\n");
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("cube (ROrbBlueprint)"), std::string::npos) << run.out;
  const std::vector<std::string> renamed = StringTable(Bytes(out + "/a/Shapes.orb"));
  EXPECT_NE(std::find(renamed.begin(), renamed.end(), "cube"), renamed.end());
  EXPECT_EQ(std::find(renamed.begin(), renamed.end(), "Cube"), renamed.end());
}

// A name is looked for in the whole workspace: of blueprints spelt alike in two
// files none is taken for the other; one spelt as written is shown.
TEST_F(WorkspaceCopyRunTest, SeveralItemsOfOneNameAreNotGuessedAt) {
  Outcome made = Steps(
      "workspace new $OUT/w/W.tws W\nanswer text A\ncommand / EditFolderNewFile\nanswer text B\n"
      "command / EditFolderNewFile\nanswer text Cube\nanswer text 200\npopup A.orb \"Generate/Generate Cube\"\n"
      "answer text Cube\nanswer text 100\npopup B.orb \"Generate/Generate Cube\"\n"
      "answer text Spare\nanswer text 100\npopup B.orb \"Generate/Generate Cube\"\nsave\n");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  struct Case {
    const char* steps;
    int code;
    const char* said;  // on standard output (0) or error (1)
  } cases[] = {
      {"entity Cube\n", 1, "the blueprint 'Cube' names each of 'A.orb/Cube', 'B.orb/Cube': write the one meant"},
      {"entity B.orb/Cube\ndump\n", 0, "entity: Cube"},
      {"entity Spare\ndump\n", 0, "entity: Spare"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    Outcome run = Steps(std::string("workspace open $OUT/w/W.tws\n") + c.steps);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    EXPECT_NE((c.code ? run.err : run.out).find(c.said), std::string::npos) << run.out << run.err;
  }
}

}  // namespace copyrun
