// What a writer knew of its file against what another program left there, and
// the save helper's answer: every change, replacement, move, deletion, a name in
// other letters and a file made where none was known is asked about (or refused
// where nobody can be asked), never written over unseen, and one file is left.
#include "win32/FileStamp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "win32/FileSave.h"

namespace filechange {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes in place (the same inode), as an editor that rewrites a file does.
void WriteInPlace(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Puts a new file in place by a rename, as a program that saves safely does.
void Replace(const std::string& path, const std::string& text) {
  WriteInPlace(path + ".other", text);
  fs::rename(path + ".other", path);
}

// The names of `dir` without regard to case that equal `name`.
std::vector<std::string> NamesLike(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  auto fold = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
  };
  for (const auto& entry : fs::directory_iterator(dir))
    if (fold(entry.path().filename().string()) == fold(name)) found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

class FileChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/trv-filechange-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/Q.dlg";
  }
  void TearDown() override {
    win32::SetFileChangeQuestion(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // No temporary of a save is left in the folder.
  void ExpectNoTemporary() {
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().find(".saving."), std::string::npos) << entry.path();
  }
  std::string dir, path;
};

const std::string kMine = "[Q001]\nLongText=What the editor holds.\n";
const std::string kRead = "[Q001]\nLongText=What was read.\n";

// What another program does to the file the writer read as kRead (or to its
// folder, where the writer knew of no file).
struct Doing {
  const char* what;
  bool knewAFile;  // the writer read kRead from Q.dlg; else it knew of none
  std::function<void(const std::string& dir, const std::string& path)> act;
  win32::FileChange::Kind kind;
  const char* diskName;  // the file a save would write, as the disk spells it
  std::string left;      // what a save refused leaves at diskName ("" for nothing)
};

std::vector<Doing> Doings() {
  using K = win32::FileChange::Kind;
  std::string oneByte = kRead;
  oneByte[10] = char(oneByte[10] + 1);
  return {
      {"nothing", true, [](const std::string&, const std::string&) {}, K::kNone, "Q.dlg", kRead},
      {"the same bytes written again", true, [](const std::string&, const std::string& p) { WriteInPlace(p, kRead); },
       K::kNone, "Q.dlg", kRead},
      {"the same bytes put in place by another file", true,
       [](const std::string&, const std::string& p) { Replace(p, kRead); }, K::kNone, "Q.dlg", kRead},
      {"one byte changed, the size kept", true,
       [oneByte](const std::string&, const std::string& p) { WriteInPlace(p, oneByte); }, K::kChanged, "Q.dlg",
       oneByte},
      {"one byte added", true, [](const std::string&, const std::string& p) { WriteInPlace(p, kRead + "x"); },
       K::kChanged, "Q.dlg", kRead + "x"},
      {"the last byte taken off", true,
       [](const std::string&, const std::string& p) { WriteInPlace(p, kRead.substr(0, kRead.size() - 1)); },
       K::kChanged, "Q.dlg", kRead.substr(0, kRead.size() - 1)},
      {"replaced by another file", true,
       [](const std::string&, const std::string& p) { Replace(p, "[Extra]\nKey=theirs\n"); }, K::kChanged, "Q.dlg",
       "[Extra]\nKey=theirs\n"},
      {"deleted", true, [](const std::string&, const std::string& p) { fs::remove(p); }, K::kGone, "Q.dlg", ""},
      {"moved away", true, [](const std::string& d, const std::string& p) { fs::rename(p, d + "/Elsewhere.dlg"); },
       K::kGone, "Q.dlg", ""},
      {"moved to its name in other letters and edited", true,
       [](const std::string& d, const std::string& p) {
         fs::rename(p, d + "/q.dlg");
         WriteInPlace(d + "/q.dlg", kRead + "[Extra]\n");
       },
       K::kOtherFile, "q.dlg", kRead + "[Extra]\n"},
      {"moved to its name in other letters, unchanged", true,
       [](const std::string& d, const std::string& p) { fs::rename(p, d + "/q.dlg"); }, K::kOtherFile, "q.dlg",
       kRead},
      {"none known, none made", false, [](const std::string&, const std::string&) {}, K::kNone, "Q.dlg", ""},
      {"none known, one made", false, [](const std::string&, const std::string& p) { WriteInPlace(p, "theirs"); },
       K::kMade, "Q.dlg", "theirs"},
      {"none known, one made in other letters", false,
       [](const std::string& d, const std::string&) { WriteInPlace(d + "/Q.DLG", "theirs"); }, K::kMade, "Q.DLG",
       "theirs"},
  };
}

// Sets up the folder as the writer left it, and returns what the writer knows.
win32::FileStamp Known(const Doing& d, const std::string& path) {
  if (!d.knewAFile) return win32::FileStamp();
  WriteInPlace(path, kRead);
  // Taken as a reader takes it: from the open file, with the bytes it read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes(kRead.size(), '\0');
  EXPECT_EQ(read(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  const win32::FileStamp stamp = win32::FileStamp::OfRead(path, fd, bytes);
  close(fd);
  return stamp;
}

TEST_F(FileChangeTest, EveryChangeIsSeenAndNamedAsTheDiskSpellsIt) {
  for (const Doing& d : Doings()) {
    SCOPED_TRACE(d.what);
    TearDown();
    SetUp();
    const win32::FileStamp known = Known(d, path);
    d.act(dir, path);
    const win32::FileChange change = win32::CompareWithDisk(path, known);
    EXPECT_EQ(int(change.kind), int(d.kind));
    EXPECT_EQ(change.path, dir + "/" + d.diskName);
    if (d.kind == win32::FileChange::Kind::kNone) continue;
    // The question and the reason name the file a Yes would write.
    EXPECT_NE(change.Question().find(d.diskName), std::string::npos) << change.Question();
    EXPECT_FALSE(change.Reason().empty());
  }
}

// Through the save: nobody to ask refuses, and so does a writer that holds a lock
// others wait on, though its program has a question; No keeps what the other
// program left; Yes writes the file the question named, and no second file
// appears.
TEST_F(FileChangeTest, ASaveAsksOrRefusesAndLeavesOneFile) {
  enum Answer { kNobody, kNo, kYes, kRefusing };
  for (const Doing& d : Doings()) {
    for (Answer answer : {kNobody, kNo, kYes, kRefusing}) {
      SCOPED_TRACE(std::string(d.what) + (answer == kNobody ? ", nobody to ask"
                                          : answer == kNo   ? ", No"
                                          : answer == kYes  ? ", Yes"
                                                            : ", a writer that may not ask"));
      TearDown();
      SetUp();
      const win32::FileStamp known = Known(d, path);
      d.act(dir, path);
      int asked = 0;
      std::string question;
      if (answer != kNobody)
        win32::SetFileChangeQuestion([&](const win32::FileChange& c) {
          ++asked;
          question = c.Question();
          return answer != kNo;
        });
      win32::FileSave save;
      const bool changed = d.kind != win32::FileChange::Kind::kNone;
      const bool begun = save.Begin(path, 0644, known,
                                    answer == kRefusing ? win32::FileSave::Asking::kRefuse : win32::FileSave::Asking::kAsk);
      EXPECT_EQ(asked, changed && (answer == kNo || answer == kYes) ? 1 : 0);
      EXPECT_EQ(begun, !changed || answer == kYes);
      EXPECT_EQ(save.TargetPath(), dir + "/" + d.diskName);
      if (begun) {
        ASSERT_TRUE(save.Write(kMine.data(), kMine.size()));
        ASSERT_TRUE(save.Commit());
        EXPECT_EQ(Read(dir + "/" + d.diskName), kMine);
        // What the writer keeps from now on is the file as saved.
        EXPECT_FALSE(win32::CompareWithDisk(path, save.Written()));
      } else {
        EXPECT_TRUE(save.Changed());
        EXPECT_EQ(save.Declined(), answer == kNo);
        EXPECT_EQ(save.Reason(), save.Change().Reason());
        EXPECT_EQ(fs::exists(dir + "/" + d.diskName), !d.left.empty());
        if (!d.left.empty()) EXPECT_EQ(Read(dir + "/" + d.diskName), d.left);
      }
      // One file of the name, whatever its letters, and no temporary.
      EXPECT_LE(NamesLike(dir, "Q.dlg").size(), 1u);
      ExpectNoTemporary();
    }
  }
}

// A change made while the new file is written is not written over either: the
// question before was about the file as it was then.
TEST_F(FileChangeTest, AChangeWhileTheSaveWritesIsKept) {
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* left;  // nullptr: no file
  } cases[] = {
      {"changed in place", [&] { WriteInPlace(path, "theirs"); }, "theirs"},
      {"replaced", [&] { Replace(path, "theirs"); }, "theirs"},
      {"deleted", [&] { fs::remove(path); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteInPlace(path, kRead);
    win32::FileSave save;
    ASSERT_TRUE(save.Begin(path, 0644, win32::FileStamp::Of(path)));
    ASSERT_TRUE(save.Write(kMine.data(), kMine.size()));
    c.act();
    EXPECT_FALSE(save.Commit());
    EXPECT_TRUE(save.Changed());
    EXPECT_EQ(fs::exists(path), c.left != nullptr);
    if (c.left) EXPECT_EQ(Read(path), c.left);
    ExpectNoTemporary();
  }
  // A new file where another program made one meanwhile is refused the same way.
  fs::remove(path);
  win32::FileSave save;
  ASSERT_TRUE(save.Begin(path, 0644, win32::FileStamp()));
  ASSERT_TRUE(save.Write(kMine.data(), kMine.size()));
  WriteInPlace(path, "theirs");
  EXPECT_FALSE(save.Commit());
  EXPECT_EQ(Read(path), "theirs");
}

// What no Yes could make writable is refused before anyone is asked: a changed
// file that is read-only, or a folder now at the name.
TEST_F(FileChangeTest, WhatCannotBeWrittenIsRefusedBeforeAnyQuestion) {
  int asked = 0;
  win32::SetFileChangeQuestion([&](const win32::FileChange&) { return ++asked > 0; });
  WriteInPlace(path, kRead);
  const win32::FileStamp known = win32::FileStamp::Of(path);
  WriteInPlace(path, "theirs");
  chmod(path.c_str(), 0444);
  win32::FileSave save;
  EXPECT_FALSE(save.Begin(path, 0644, known));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(save.Reason(), "it is read-only");
  EXPECT_EQ(Read(path), "theirs");
  chmod(path.c_str(), 0644);
  fs::remove(path);
  fs::create_directory(path);
  win32::FileSave other;
  EXPECT_FALSE(other.Begin(path, 0644, known));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(other.Reason(), "it is a folder");
}

// A file known by its identity alone (its bytes not read whole): one as old as a
// change no clock tick could hide is trusted by what identifies it; a file changed
// lately is read and hashed when the stamp is taken.
TEST_F(FileChangeTest, IdentityIsTrustedOnlyForAFileNotChangedLately) {
  WriteInPlace(path, kRead);
  auto openStamp = [&] {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const win32::FileStamp stamp = win32::FileStamp::OfOpen(path, fd);
    close(fd);
    return stamp;
  };
  // Written just now: its bytes are read.
  const win32::FileStamp lately = openStamp();
  EXPECT_TRUE(lately.Hashed());
  WriteInPlace(path, kRead);
  EXPECT_FALSE(win32::CompareWithDisk(path, lately)) << "the same bytes again";
  // As if it had not changed for long: the identity alone is kept.
  const int64_t before = win32::SetRecentChangeWindow(0);
  const win32::FileStamp old = openStamp();
  EXPECT_FALSE(old.Hashed());
  EXPECT_FALSE(win32::CompareWithDisk(path, old)) << "left alone";
  struct Case {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"a byte added", [&] { WriteInPlace(path, kRead + "x"); }},
      {"replaced with the same size", [&] { Replace(path, std::string(kRead.size(), 'z')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteInPlace(path, kRead);
    const win32::FileStamp stamp = openStamp();
    c.act();
    EXPECT_EQ(int(win32::CompareWithDisk(path, stamp).kind), int(win32::FileChange::Kind::kChanged));
  }
  win32::SetRecentChangeWindow(before);
}

// Rewritten, with the same size, within the tick of the file system's clock in
// which it was stamped: every time and the identity are as they were, and only
// the bytes tell. Tried until a rewrite falls in the same tick; a clock that
// gives each change a time of its own never lets one.
TEST_F(FileChangeTest, ARewriteInTheTickOfItsStampIsToldByItsBytes) {
  auto openStamp = [&] {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const win32::FileStamp stamp = win32::FileStamp::OfOpen(path, fd);
    close(fd);
    return stamp;
  };
  bool sameTick = false;
  for (int attempt = 0; attempt < 200 && !sameTick; ++attempt) {
    WriteInPlace(path, kRead);
    const win32::FileStamp stamp = openStamp();
    struct stat was {}, now {};
    ASSERT_EQ(stat(path.c_str(), &was), 0);
    WriteInPlace(path, std::string(kRead.size(), 'y'));
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    sameTick = was.st_ino == now.st_ino && was.st_mtim.tv_sec == now.st_mtim.tv_sec &&
               was.st_mtim.tv_nsec == now.st_mtim.tv_nsec && was.st_ctim.tv_sec == now.st_ctim.tv_sec &&
               was.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
    if (sameTick)
      EXPECT_EQ(int(win32::CompareWithDisk(path, stamp).kind), int(win32::FileChange::Kind::kChanged));
  }
  if (!sameTick) GTEST_SKIP() << "no rewrite fell in the tick of its stamp: the clock here is finer";
}

// A file the save box was told to replace is replaced without a second question,
// once, while it is as the box saw it; any other file, or a later save, asks.
TEST_F(FileChangeTest, TheSaveBoxsYesCoversOneSaveOfTheFileItSaw) {
  int asked = 0;
  win32::SetFileChangeQuestion([&](const win32::FileChange&) {
    ++asked;
    return false;
  });
  auto save = [&](const std::string& target) {
    win32::FileSave s;
    return s.Begin(target, 0644, win32::FileStamp()) && s.Write("mine", 4) && s.Commit();
  };
  WriteInPlace(path, "theirs");
  WriteInPlace(dir + "/Other.dlg", "other");
  win32::NoteReplaceConfirmed(path);
  EXPECT_FALSE(save(dir + "/Other.dlg")) << "another file is not covered";
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(save(path));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Read(path), "mine");
  EXPECT_FALSE(save(path)) << "taken once";
  EXPECT_EQ(asked, 2);
  // Changed after the box saw it: asked again, as changed.
  WriteInPlace(path, "theirs");
  win32::NoteReplaceConfirmed(path);
  WriteInPlace(path, "theirs, changed");
  std::string question;
  win32::SetFileChangeQuestion([&](const win32::FileChange& c) {
    question = c.Question();
    return false;
  });
  EXPECT_FALSE(save(path));
  EXPECT_EQ(question, "Q.dlg was changed by another program since it was opened. Replace it with this version?");
  EXPECT_EQ(Read(path), "theirs, changed");
}

// The save box's question about a document's own file says when another program
// changed it since the document read it.
TEST_F(FileChangeTest, TheSaveBoxNamesAChangeToTheDocumentsOwnFile) {
  WriteInPlace(path, kRead);
  const win32::FileStamp known = win32::FileStamp::Of(path);
  const std::string note = ", and another program changed it since it was opened";
  EXPECT_EQ(win32::KnownFileForSaveBox::NoteFor(path), "") << "no document knows it";
  win32::KnownFileForSaveBox scope(path, known);
  EXPECT_EQ(win32::KnownFileForSaveBox::NoteFor(path), "");
  WriteInPlace(path, kRead + "[Extra]\n");
  EXPECT_EQ(win32::KnownFileForSaveBox::NoteFor(path), note);
  Replace(path, "other");
  EXPECT_EQ(win32::KnownFileForSaveBox::NoteFor(path), note) << "replaced by another file";
  WriteInPlace(dir + "/Other.dlg", "x");
  EXPECT_EQ(win32::KnownFileForSaveBox::NoteFor(dir + "/Other.dlg"), "") << "another file";
}

// No bytes add nothing, with or without a buffer (an empty read hands none):
// at the start and with part of a stripe held. The instrumented build tells a
// copy from no buffer.
TEST(ContentHashTest, NoBytesAddNothing) {
  const std::string bytes = "0123456789";
  win32::ContentHash plain;
  plain.Add(bytes.data(), bytes.size());
  win32::ContentHash cut;
  cut.Add(nullptr, 0);
  cut.Add(bytes.data(), 5);
  cut.Add(nullptr, 0);
  cut.Add(std::string_view().data(), 0);
  cut.Add(bytes.data() + 5, 5);
  EXPECT_EQ(cut.Value(), plain.Value());
  EXPECT_EQ(cut.Size(), bytes.size());
  win32::ContentHash none, empty;
  none.Add(nullptr, 0);
  EXPECT_EQ(none.Value(), empty.Value());
  EXPECT_EQ(none.Size(), 0u);
}

// The hash is one function of the bytes on every machine, however it reads its
// words: the values of a few texts, whole and in pieces of 1 to 33 bytes.
TEST(ContentHashTest, TheValuesOfKnownTexts) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += char(i);
  const struct {
    std::string text;
    uint64_t value;
  } cases[] = {
      {"", 0xef46db3751d8e999ull},
      {"a", 0xd24ec4f1a98c6e5bull},
      {"0123456789", 0x3f5fc178a81867e7ull},
      {"[N000001]\nSpeaker=Player\n", 0x092283cd643487fcull},
      {bytes.substr(0, 31), 0xc346d2b59b4d8ee1ull},
      {bytes.substr(0, 32), 0xcbf59c5116ff32b4ull},
      {bytes.substr(0, 33), 0x0c535d1acafb8eadull},
      {bytes.substr(0, 100), 0x6ac1e58032166597ull},
      {bytes, 0x1facbe8406cd904bull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.text.size()) + " bytes");
    for (size_t piece = 1; piece <= 33; piece += 8) {
      win32::ContentHash h;
      for (size_t at = 0; at < c.text.size(); at += piece) h.Add(c.text.data() + at, std::min(piece, c.text.size() - at));
      EXPECT_EQ(h.Value(), c.value) << "in pieces of " << piece;
    }
  }
}

// The hash of the stamp covers every byte, wherever the pieces it was given were
// cut: any seed.
TEST(ContentHashTest, EveryByteCountsWhereverThePiecesAreCut) {
  std::random_device device;
  const unsigned seed = device();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (size_t size : {size_t(0), size_t(1), size_t(7), size_t(31), size_t(32), size_t(33), size_t(100), size_t(4099)}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = char(random());
    win32::ContentHash whole;
    whole.Add(bytes.data(), bytes.size());
    // Cut anywhere, in pieces of any size: the same value.
    for (int round = 0; round < 20; ++round) {
      win32::ContentHash pieces;
      for (size_t at = 0; at < size;) {
        const size_t piece = std::min<size_t>(size - at, random() % 70);
        pieces.Add(bytes.data() + at, piece);
        at += piece;
      }
      EXPECT_EQ(pieces.Value(), whole.Value()) << size;
      EXPECT_EQ(pieces.Size(), size);
    }
    // A byte one up or one down, anywhere, or one more or one fewer byte: another value.
    for (size_t i = 0; i < size; ++i)
      for (int step : {1, -1}) {
        std::string other = bytes;
        other[i] = char(other[i] + step);
        win32::ContentHash h;
        h.Add(other.data(), other.size());
        EXPECT_NE(h.Value(), whole.Value()) << size << " at " << i;
      }
    win32::ContentHash longer, shorter;
    longer.Add((bytes + '\0').data(), size + 1);
    EXPECT_NE(longer.Value(), whole.Value()) << size;
    if (size > 0) {
      shorter.Add(bytes.data(), size - 1);
      EXPECT_NE(shorter.Value(), whole.Value()) << size;
    }
  }
}

}  // namespace
}  // namespace filechange
