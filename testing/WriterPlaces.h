#pragma once
// What another program may have done to a file between a writer's read of it and
// its write, and what may stand at its name, for the tables that try every writer
// of every program (EveryWriterTest of the studio, of Talkwright and of the window
// layer's stores and tools):
//
//   studio          Save File, Save Folder, the `save` step, the workspace file
//                   with its layout keys, a new object file, every agent's text,
//                   the bump map
//   Talkwright      Save, Save As over its own file, the recent-file list
//                   (Talkwright.INI), the file-type keys (registry file)
//   window layer    the save, a profile file, the registry store
//   tools           RegValue set, MakeStudioSamples
//
// Each row asks (the program's question, naming the file as the disk spells it)
// or refuses naming why, leaves one file under the name, and never reports
// success. A row's `act` runs after the writer read the file at `path`.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace trv::testing {

struct WriterPlace {
  const char* what;
  enum Kind {
    kChanged,      // the bytes changed in place
    kReplaced,     // another file put in its place by a rename
    kMoved,        // moved to another name
    kDeleted,      // deleted
    kOtherLetters, // moved to its name in other letters (and changed there)
    kReadOnly,     // no write bits
    kLink,         // a link to another file at the name
    kFolder,       // a folder at the name
    kImmutable,    // marked immutable
  } kind;
  // The question's start when the writer asks ("" when it refuses).
  const char* asks;
  // The reason a refusal gives, in the save helper's words ("" when it asks).
  const char* refuses;
};

// The other program's bytes, which a No keeps.
inline const std::string& TheirBytes() {
  static const std::string bytes = "[Extra]\r\nKey=another program's\r\n";
  return bytes;
}

inline std::vector<WriterPlace> WriterPlaces() {
  return {
      {"changed by another program", WriterPlace::kChanged, " was changed by another program", ""},
      {"replaced by another program's file", WriterPlace::kReplaced, " was changed by another program", ""},
      {"moved away by another program", WriterPlace::kMoved, " was moved or deleted by another program", ""},
      {"deleted by another program", WriterPlace::kDeleted, " was moved or deleted by another program", ""},
      {"moved to its name in other letters and changed", WriterPlace::kOtherLetters,
       " was moved or deleted by another program", ""},
      {"read-only", WriterPlace::kReadOnly, "", "it is read-only"},
      {"a link", WriterPlace::kLink, "", "it is a link"},
      {"a folder at its name", WriterPlace::kFolder, "", "it is a folder"},
      {"marked immutable", WriterPlace::kImmutable, "", "it is marked immutable"},
  };
}

// The name of `path` in other letters: its last name with the case of each
// letter turned.
inline std::string OtherLetters(const std::string& path) {
  std::string out = path;
  for (size_t i = out.find_last_of('/') + 1; i < out.size(); ++i) {
    char& c = out[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// Sets or clears the immutable flag; false where it cannot be set here.
inline bool SetImmutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return ok;
}

// Does to the file at `path` what the place says; "" when done, else why it
// cannot be done here (the row is skipped). The file the writer would then find
// holds TheirBytes() where another program wrote it.
inline std::string ActOn(const WriterPlace& place, const std::string& path) {
  namespace fs = std::filesystem;
  auto write = [](const std::string& to, const std::string& bytes) {
    std::ofstream(to, std::ios::binary | std::ios::trunc) << bytes;
  };
  switch (place.kind) {
    case WriterPlace::kChanged: {
      std::ofstream(path, std::ios::binary | std::ios::app) << TheirBytes();
      return "";
    }
    case WriterPlace::kReplaced:
      write(path + ".theirs", TheirBytes());
      fs::rename(path + ".theirs", path);
      return "";
    case WriterPlace::kMoved:
      fs::rename(path, path + ".moved");
      return "";
    case WriterPlace::kDeleted:
      fs::remove(path);
      return "";
    case WriterPlace::kOtherLetters:
      fs::rename(path, OtherLetters(path));
      write(OtherLetters(path), TheirBytes());
      return "";
    case WriterPlace::kReadOnly:
      chmod(path.c_str(), 0444);
      return "";
    case WriterPlace::kLink:
      write(path + ".target", TheirBytes());
      fs::remove(path);
      fs::create_symlink(path + ".target", path);
      return "";
    case WriterPlace::kFolder:
      fs::remove(path);
      fs::create_directory(path);
      return "";
    case WriterPlace::kImmutable:
      return SetImmutable(path, true) ? "" : "the file system here keeps no immutable flag, or the test may not set it";
  }
  return "";
}

// Takes back what ActOn did that would keep a folder from being removed.
// (the disk layer's folder removal keeps a read-only file, as it keeps a person's).
inline void Undo(const WriterPlace& place, const std::string& path) {
  if (place.kind == WriterPlace::kImmutable) SetImmutable(path, false);
  if (place.kind == WriterPlace::kReadOnly) chmod(path.c_str(), 0644);
}

// What is at `path` now, for comparing: the bytes of a file, "<link>",
// "<folder>" or "<missing>".
inline std::string Snapshot(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "<missing>";
  if (S_ISLNK(st.st_mode)) return "<link>";
  if (S_ISDIR(st.st_mode)) return "<folder>";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The entries of the folder of `path` whose names equal its name without regard
// to case.
inline std::vector<std::string> NamesLike(const std::string& path) {
  namespace fs = std::filesystem;
  const std::string folder = path.substr(0, path.find_last_of('/'));
  auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
  };
  const std::string name = fold(path.substr(path.find_last_of('/') + 1));
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (fold(entry.path().filename().string()) == name) found.push_back(entry.path().filename().string());
  return found;
}

// One row of a writer's table: the place made at the writer's file, and what the
// writer must leave there.
struct PlaceRow {
  bool skipped = false;  // the place cannot be made here (said on standard output)
  std::string disk;      // the file a save writes: the file's path, or its name in other letters
  std::string diskName;  // its last name, which the question names
  std::string before;    // what stands there before the writer writes (Snapshot)
};

// Does what `place` says to the file at `path` (which the writer read).
inline PlaceRow MakePlace(const WriterPlace& place, const std::string& path) {
  PlaceRow row;
  const std::string skip = ActOn(place, path);
  if (!skip.empty()) {
    std::cout << "[  SKIPPED ] " << place.what << ": " << skip << "\n";
    row.skipped = true;
    return row;
  }
  row.disk = place.kind == WriterPlace::kOtherLetters ? OtherLetters(path) : path;
  row.diskName = row.disk.substr(row.disk.find_last_of('/') + 1);
  row.before = Snapshot(row.disk);
  return row;
}

// After Yes the file the question named is written and alone under its name in
// any letters; else it is as the other program left it, and no second file is
// made beside it.
inline void ExpectLeft(const PlaceRow& row, bool yes) {
  if (yes) {
    EXPECT_NE(Snapshot(row.disk), row.before) << "Yes writes the file the question named";
    EXPECT_EQ(NamesLike(row.disk), std::vector<std::string>{row.diskName}) << "one file of the name";
  } else {
    EXPECT_EQ(Snapshot(row.disk), row.before) << "left as the other program left it";
    EXPECT_LE(NamesLike(row.disk).size(), 1u) << "no second file";
  }
}

// Whether one of `texts` holds `part`.
inline bool AnyHolds(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace trv::testing
