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
#include <map>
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
  // absolute path), with its textures root $OUT/orig/Textures, the file Art.orb
  // holding a cube and the file Meshes/Shapes.orb holding another; kept as made,
  // and laid out again as $OUT/orig and its copy $OUT/copy for each case.
  void MakeWorkspace() {
    fs::create_directories(out + "/orig/Textures");
    Outcome made = Steps(
        "workspace new $OUT/orig/W.tws W $OUT/orig/Textures\nanswer text Art\ncommand / EditFolderNewFile\n"
        "answer text Cube\nanswer text 200\npopup Art.orb \"Generate/Generate Cube\"\n"
        "answer text Meshes\ncommand / EditFolderNewFolder\nanswer text Shapes\ncommand Meshes EditFolderNewFile\n"
        "answer text Ball\nanswer text 100\npopup Meshes/Shapes.orb \"Generate/Generate Cube\"\nsave\n");
    ASSERT_EQ(made.code, 0) << made.out << made.err;
    ASSERT_NE(Bytes(out + "/orig/W.tws").find("RootFolder=" + out + "/orig"), std::string::npos)
        << Bytes(out + "/orig/W.tws");
    fs::copy(out + "/orig", out + "/made", fs::copy_options::recursive);
    art = Bytes(out + "/made/Art.orb");
    tws = Bytes(out + "/made/W.tws");
    ASSERT_FALSE(art.empty());
    ASSERT_NE(Bytes(out + "/made/Meshes/Shapes.orb").find("BallModel"), std::string::npos);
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
// The same for Meshes/Shapes.orb.
const char kChangeAndSaveShapes[] =
    "answer text Floor\nanswer text 400\nanswer text 8\nanswer text 1\n"
    "popup Meshes/Shapes.orb \"Generate/Generate Plane\"\nsave\n";

// Every file and folder below `folder`, by its path from `top`: a file's bytes,
// "<folder>" or "<link>". Links are not followed.
void Held(const std::string& top, const std::string& folder, std::map<std::string, std::string>& held) {
  if (!fs::exists(folder)) return;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string below = fs::relative(it->path(), top).string();
    held[below] = it->is_symlink() ? "<link>" : it->is_directory() ? "<folder>" : Bytes(it->path().string());
  }
}

TEST_F(WorkspaceCopyRunTest, ACopiedWorkspaceWritesOnlyTheFilesThePersonChose) {
  MakeWorkspace();
  struct Case {
    const char* what;
    bool orig, copy;    // which folders are there
    std::string steps;  // the whole script
    int code;
    // The files (below $OUT) the run writes: each .orb among them holds the
    // change; every other file and folder of orig, copy and apart keeps its bytes.
    std::set<std::string> written;
    std::function<void(const Outcome&)> more;  // further checks
    std::function<void()> before;              // what changes in the folders first
    // The files (below $OUT) the run makes, each .orb among them holding the change.
    std::set<std::string> made = {};
  };
  // The files of both folders are only below Meshes, as a workspace's often are.
  const auto onlyBelow = [this] {
    fs::remove(out + "/orig/Art.orb");
    fs::remove(out + "/copy/Art.orb");
  };
  // Each folder holds its workspace file beside its root folder data/, which holds
  // the rest, and the workspace file names $OUT/orig/data: the folder of both was
  // copied.
  const auto besideRoot = [this] {
    for (const char* folder : {"/orig", "/copy"}) {
      const std::string top = out + folder;
      fs::rename(top, out + "/moving");
      fs::create_directories(top);
      fs::rename(out + "/moving", top + "/data");
      fs::rename(top + "/data/W.tws", top + "/W.tws");
      std::string text = Bytes(top + "/W.tws");
      for (const char* key : {"RootFolder=", "TexturesRoot="}) {
        const size_t at = text.find(key) + std::string(key).size();
        text.insert(text.find("/orig", at) + 5, "/data");
      }
      std::ofstream(top + "/W.tws", std::ios::binary) << text;
    }
  };
  // Neither folder holds an .orb file: a workspace of folders only.
  const auto foldersOnly = [this] {
    for (const char* folder : {"/orig", "/copy"}) {
      fs::remove(out + folder + "/Art.orb");
      fs::remove(out + folder + "/Meshes/Shapes.orb");
    }
  };
  // The workspace copied into its own folder orig/backup, as
  // `cp -r orig orig.tmp && mv orig.tmp orig/backup` leaves it.
  const auto copyInside = [this] {
    fs::copy(out + "/orig", out + "/orig.tmp", fs::copy_options::recursive);
    fs::rename(out + "/orig.tmp", out + "/orig/backup");
  };
  // An unanswered question fails the open, naming both folders.
  const auto namesBoth = [this](const Outcome& run) {
    EXPECT_NE(run.err.find("steps.trv:1:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\"" + out + "/orig\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\"" + out + "/copy\""), std::string::npos) << run.err;
  };
  const Case cases[] = {
      // Unanswered: the run fails at the open, naming both folders, and neither
      // file is written.
      {"copy, unanswered", true, true, "workspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 1, {},
       namesBoth},
      // Yes: the copy's own files, and from then on the copy names its own folder,
      // its textures root with it, and opens without a question.
      {"copy, its own files", true, true,
       "answer yes\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 0,
       {"copy/Art.orb", "copy/W.tws"},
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
       "answer no\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 0, {"orig/Art.orb"},
       [this](const Outcome&) { EXPECT_EQ(Bytes(out + "/copy/W.tws"), tws); }},
      // A copy whose workspace file was renamed, or whose files grew apart from
      // the first folder's, is as much a copy.
      {"copy, its workspace file renamed", true, true, "workspace open $OUT/copy/Copy.tws\n" + std::string(kChangeAndSave),
       1, {}, nullptr, [this] { fs::rename(out + "/copy/W.tws", out + "/copy/Copy.tws"); }},
      {"copy, grown apart", true, true, "answer yes\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 0,
       {"copy/Art.orb", "copy/W.tws"}, nullptr,
       [this] {
         std::ofstream(out + "/orig/Extra.orb") << "x";
         fs::create_directories(out + "/copy/More");
       }},
      // Whatever else either folder holds, a copy holding any of the root's .orb
      // files at the same place below it asks: its files all below a folder, and
      // the copy's workspace file renamed, a folder more or fewer, some of the
      // files only, other files in either.
      {"copy below a folder, renamed, unanswered", true, true,
       "workspace open $OUT/copy/Other.tws\n" + std::string(kChangeAndSaveShapes), 1, {}, namesBoth,
       [this, onlyBelow] {
         onlyBelow();
         fs::rename(out + "/copy/W.tws", out + "/copy/Other.tws");
       }},
      {"copy below a folder, renamed, Yes", true, true,
       "answer yes\nworkspace open $OUT/copy/Other.tws\n" + std::string(kChangeAndSaveShapes), 0,
       {"copy/Meshes/Shapes.orb", "copy/Other.tws"}, nullptr,
       [this, onlyBelow] {
         onlyBelow();
         fs::rename(out + "/copy/W.tws", out + "/copy/Other.tws");
       }},
      {"copy below a folder, renamed, No", true, true,
       "answer no\nworkspace open $OUT/copy/Other.tws\n" + std::string(kChangeAndSaveShapes), 0,
       {"orig/Meshes/Shapes.orb"}, nullptr,
       [this, onlyBelow] {
         onlyBelow();
         fs::rename(out + "/copy/W.tws", out + "/copy/Other.tws");
       }},
      {"copy below a folder, an empty folder more, unanswered", true, true,
       "workspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSaveShapes), 1, {}, namesBoth,
       [this, onlyBelow] {
         onlyBelow();
         fs::create_directories(out + "/copy/Sounds");
       }},
      {"copy below a folder, a folder fewer, Yes", true, true,
       "answer yes\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSaveShapes), 0,
       {"copy/Meshes/Shapes.orb", "copy/W.tws"}, nullptr,
       [this, onlyBelow] {
         onlyBelow();
         fs::remove_all(out + "/copy/Textures");
       }},
      {"copy holding some of the files, No", true, true,
       "answer no\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSaveShapes), 0,
       {"orig/Meshes/Shapes.orb"}, nullptr, [this] { fs::remove(out + "/copy/Art.orb"); }},
      {"copy below a folder, other files in either, Yes", true, true,
       "answer yes\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSaveShapes), 0,
       {"copy/Meshes/Shapes.orb", "copy/W.tws"}, nullptr,
       [this, onlyBelow] {
         onlyBelow();
         std::ofstream(out + "/orig/notes.txt") << "orig";
         fs::copy_file(out + "/made/Art.orb", out + "/orig/Meshes/Props.orb");
         std::ofstream(out + "/copy/Meshes/notes.txt") << "copy";
         fs::copy_file(out + "/made/Art.orb", out + "/copy/Extra.orb");
       }},
      // Names in other letters are one name: a copy whose file or folder is spelt
      // in other letters is a copy all the same.
      {"copy, its file spelt in other letters, unanswered", true, true,
       "workspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSaveShapes), 1, {}, namesBoth,
       [this, onlyBelow] {
         onlyBelow();
         fs::rename(out + "/copy/Meshes/Shapes.orb", out + "/copy/Meshes/SHAPES.orb");
       }},
      {"copy, its file spelt in other letters, Yes", true, true,
       "answer yes\nworkspace open $OUT/copy/W.tws\nanswer text Floor\nanswer text 400\nanswer text 8\n"
       "answer text 1\npopup Meshes/SHAPES.orb \"Generate/Generate Plane\"\nsave\n",
       0, {"copy/Meshes/SHAPES.orb", "copy/W.tws"}, nullptr,
       [this, onlyBelow] {
         onlyBelow();
         fs::rename(out + "/copy/Meshes/Shapes.orb", out + "/copy/Meshes/SHAPES.orb");
       }},
      {"copy, its folder spelt in other letters, Yes", true, true,
       "answer yes\nworkspace open $OUT/copy/W.tws\nanswer text Floor\nanswer text 400\nanswer text 8\n"
       "answer text 1\npopup meshes/Shapes.orb \"Generate/Generate Plane\"\nsave\n",
       0, {"copy/meshes/Shapes.orb", "copy/W.tws"}, nullptr,
       [this, onlyBelow] {
         onlyBelow();
         fs::rename(out + "/copy/Meshes", out + "/copy/meshes");
       }},
      // A workspace of folders only, copied and its workspace file renamed: a file
      // made in the copy goes where the person chose.
      {"copy of folders only, renamed, unanswered", true, true,
       "workspace open $OUT/copy/Copy.tws\nanswer text Props\ncommand / EditFolderNewFile\n" +
           std::string(kChangeAndSave).replace(std::string(kChangeAndSave).find("Art.orb"), 7, "Props.orb"),
       1, {}, namesBoth,
       [this, foldersOnly] {
         foldersOnly();
         fs::rename(out + "/copy/W.tws", out + "/copy/Copy.tws");
       }},
      {"copy of folders only, renamed, Yes", true, true,
       "answer yes\nworkspace open $OUT/copy/Copy.tws\nanswer text Props\ncommand / EditFolderNewFile\n" +
           std::string(kChangeAndSave).replace(std::string(kChangeAndSave).find("Art.orb"), 7, "Props.orb"),
       0, {"copy/Copy.tws"},
       [this](const Outcome&) {
         EXPECT_NE(Bytes(out + "/copy/Copy.tws").find("RootFolder=" + out + "/copy\r\n"), std::string::npos);
       },
       [this, foldersOnly] {
         foldersOnly();
         fs::rename(out + "/copy/W.tws", out + "/copy/Copy.tws");
       },
       {"copy/Props.orb"}},
      // Copied into its own folder: its workspace file there is a copy's.
      {"copy inside its root, unanswered", true, false,
       "workspace open $OUT/orig/backup/W.tws\n" + std::string(kChangeAndSave), 1, {},
       [this](const Outcome& run) {
         EXPECT_NE(run.err.find("steps.trv:1:"), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("lies in a folder below its root folder \"" + out + "/orig\""), std::string::npos)
             << run.err;
         EXPECT_NE(run.err.find("\"" + out + "/orig/backup\""), std::string::npos) << run.err;
       },
       copyInside},
      {"copy inside its root, Yes", true, false,
       "answer yes\nworkspace open $OUT/orig/backup/W.tws\n" + std::string(kChangeAndSave), 0,
       {"orig/backup/Art.orb", "orig/backup/W.tws"},
       [this](const Outcome&) {
         const std::string written = Bytes(out + "/orig/backup/W.tws");
         EXPECT_NE(written.find("RootFolder=" + out + "/orig/backup\r\n"), std::string::npos) << written;
         EXPECT_NE(written.find("TexturesRoot=" + out + "/orig/backup/Textures\r\n"), std::string::npos)
             << written;
       },
       copyInside},
      {"copy inside its root, No", true, false,
       "answer no\nworkspace open $OUT/orig/backup/W.tws\n" + std::string(kChangeAndSave), 0, {"orig/Art.orb"},
       nullptr, copyInside},
      {"the original, a copy inside it", true, false, "workspace open $OUT/orig/W.tws\n" + std::string(kChangeAndSave),
       0, {"orig/Art.orb"}, nullptr, copyInside},
      // The workspace file inside the folder it names, and one kept apart from its
      // folder on purpose (its folder holds no copy of the files), ask nothing.
      {"the original", true, true, "workspace open $OUT/orig/W.tws\n" + std::string(kChangeAndSave), 0,
       {"orig/Art.orb"}, nullptr},
      {"kept apart", true, false, "workspace open $OUT/apart/W.tws\n" + std::string(kChangeAndSave), 0,
       {"orig/Art.orb"}, nullptr},
      // The workspace file beside its root folder, the folder of both copied: the
      // copy asks too, offering its own root folder; the original asks nothing.
      {"copy beside its root, unanswered", true, true, "workspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave),
       1, {},
       [this](const Outcome& run) {
         EXPECT_NE(run.err.find("steps.trv:1:"), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("\"" + out + "/orig/data\""), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("\"" + out + "/copy/data\""), std::string::npos) << run.err;
       },
       besideRoot},
      {"copy beside its root, Yes", true, true,
       "answer yes\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 0,
       {"copy/data/Art.orb", "copy/W.tws"},
       [this](const Outcome&) {
         const std::string written = Bytes(out + "/copy/W.tws");
         EXPECT_NE(written.find("RootFolder=" + out + "/copy/data\r\n"), std::string::npos) << written;
         EXPECT_NE(written.find("TexturesRoot=" + out + "/copy/data/Textures\r\n"), std::string::npos) << written;
       },
       besideRoot},
      {"copy beside its root, No", true, true,
       "answer no\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 0, {"orig/data/Art.orb"},
       nullptr, besideRoot},
      {"the original beside its root", true, true, "workspace open $OUT/orig/W.tws\n" + std::string(kChangeAndSave), 0,
       {"orig/data/Art.orb"}, nullptr, besideRoot},
      // Moved: the folder it names is gone. Unanswered the run fails naming both;
      // Yes works on the moved files; No opens nothing, and says why.
      {"moved, unanswered", false, true, "workspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 1, {},
       [this](const Outcome& run) {
         EXPECT_NE(run.err.find("\"" + out + "/orig\""), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("\"" + out + "/copy\""), std::string::npos) << run.err;
       }},
      {"moved, its own files", false, true,
       "answer yes\nworkspace open $OUT/copy/W.tws\n" + std::string(kChangeAndSave), 0,
       {"copy/Art.orb", "copy/W.tws"}, nullptr},
      {"moved, declined", false, true, "answer no\nworkspace open $OUT/copy/W.tws\n", 1, {},
       [this](const Outcome& run) {
         EXPECT_NE(run.err.find("steps.trv:2: workspace: cannot open the workspace"), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("its root folder \"" + out + "/orig\" is gone, and \"Load Workspace\" was answered No"),
                   std::string::npos)
             << run.err;
         EXPECT_EQ(run.err.find("no workspace the studio can read"), std::string::npos) << run.err;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LayOut(c.orig, c.copy);
    fs::remove_all(out + "/apart");
    fs::create_directories(out + "/apart");
    fs::copy_file(out + "/made/W.tws", out + "/apart/W.tws");
    if (c.before) c.before();
    std::map<std::string, std::string> before;
    for (const char* folder : {"/orig", "/copy", "/apart"}) Held(out, out + folder, before);
    Outcome run = Steps(c.steps);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    std::map<std::string, std::string> after;
    for (const char* folder : {"/orig", "/copy", "/apart"}) Held(out, out + folder, after);
    for (const std::string& file : c.made) {
      EXPECT_TRUE(!before.count(file) && after.count(file)) << file << " was made";
      EXPECT_NE(after[file].find("FloorModel"), std::string::npos) << file;
      after.erase(file);
    }
    for (const std::string& file : c.written) {
      EXPECT_TRUE(before.count(file) && after.count(file) && before[file] != after[file]) << file << " was written";
      if (file.size() > 4 && file.compare(file.size() - 4, 4, ".orb") == 0)
        EXPECT_NE(after[file].find("FloorModel"), std::string::npos) << file;
      before.erase(file);
      after.erase(file);
    }
    std::vector<std::string> changed;  // made, removed or written unasked
    for (const auto& [file, bytes] : after)
      if (!before.count(file) || before[file] != bytes) changed.push_back(file);
    for (const auto& held : before)
      if (!after.count(held.first)) changed.push_back(held.first);
    EXPECT_EQ(changed, std::vector<std::string>()) << "files other than those written keep their bytes";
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
