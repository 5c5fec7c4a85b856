// The folder change notification: each change another program makes in the
// folder is told by the name it changed, once a run; what does not fit the
// records, and a folder that went, are told as such, never as "nothing changed".
#include "win32/FolderChanges.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "win32/ErrHandlingApi.h"

namespace folderchanges {
namespace {

namespace fs = std::filesystem;

// Truncating means that writing a file that already exists counts as a change to its contents, not
// as a new file. The ASSERTs end the calling test when the open fails or the write is short.
void Write(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

// mkdtemp fills in the X's and creates the folder; on failure the empty string is returned, and
// every test checks for it before using the path.
std::string MadeFolder() {
  char made[] = "/tmp/trv-folderchanges-XXXXXX";
  if (!mkdtemp(made)) return std::string();
  return made;
}

using Changes = std::vector<win32::FolderChange>;

TEST(FolderChanges, EachChangeIsToldByItsName) {
  const std::string top = MadeFolder();
  ASSERT_FALSE(top.empty());
  // The filter most cases use: it leaves out attributes and folder names, so a chmod or mkdir
  // under it is expected to tell nothing.
  constexpr DWORD kFiles = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
  struct Case {
    const char* what;
    DWORD filter;
    std::function<void(const std::string&)> change;  // made in the watched folder (it holds a.dlg and b.dlg)
    // The expected records, in the order they are read.
    Changes told;
  } cases[] = {
      {"nothing changed", kFiles, [](const std::string&) {}, {}},
      {"a file written in place", kFiles, [](const std::string& d) { Write(d + "/a.dlg", "[A]\n"); },
       {{FILE_ACTION_MODIFIED, "a.dlg"}}},
      {"a file made", kFiles, [](const std::string& d) { Write(d + "/c.dlg", "[C]\n"); },
       {{FILE_ACTION_ADDED, "c.dlg"}, {FILE_ACTION_MODIFIED, "c.dlg"}}},
      {"a file removed", kFiles, [](const std::string& d) { ::unlink((d + "/b.dlg").c_str()); }, {{FILE_ACTION_REMOVED, "b.dlg"}}},
      {"a file renamed over another", kFiles, [](const std::string& d) { ::rename((d + "/a.dlg").c_str(), (d + "/b.dlg").c_str()); },
       {{FILE_ACTION_RENAMED_OLD_NAME, "a.dlg"}, {FILE_ACTION_RENAMED_NEW_NAME, "b.dlg"}}},
      {"a file's mode, told as attributes", FILE_NOTIFY_CHANGE_ATTRIBUTES,
       [](const std::string& d) { ::chmod((d + "/a.dlg").c_str(), 0600); }, {{FILE_ACTION_MODIFIED, "a.dlg"}}},
      {"a file's mode, not asked for", kFiles, [](const std::string& d) { ::chmod((d + "/a.dlg").c_str(), 0600); }, {}},
      {"a folder made, not asked for", kFiles, [](const std::string& d) { ::mkdir((d + "/sub").c_str(), 0755); }, {}},
      {"a folder made, asked for", FILE_NOTIFY_CHANGE_DIR_NAME, [](const std::string& d) { ::mkdir((d + "/sub").c_str(), 0755); },
       {{FILE_ACTION_ADDED, "sub"}}},
      {"a file written twice, then another", kFiles,
       [](const std::string& d) {
         // Two writes of a.dlg in one run come back as a single MODIFIED, followed by b.dlg's.
         Write(d + "/a.dlg", "[A]\n");
         Write(d + "/a.dlg", "[A2]\n");
         Write(d + "/b.dlg", "[B]\n");
       },
       {{FILE_ACTION_MODIFIED, "a.dlg"}, {FILE_ACTION_MODIFIED, "b.dlg"}}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own subfolder (top/0, top/1, ...), so one case's removal or rename never
    // touches another case's a.dlg and b.dlg.
    const std::string folder = top + "/" + std::to_string(index++);
    fs::create_directories(folder);
    // Both files exist before the watch starts, so making them is not among the changes a case
    // expects.
    Write(folder + "/a.dlg", "[a]\n");
    Write(folder + "/b.dlg", "[b]\n");
    const HANDLE watch = FindFirstChangeNotificationA(folder.c_str(), FALSE, c.filter);
    ASSERT_NE(watch, INVALID_HANDLE_VALUE);
    c.change(folder);
    // The entry placed here first must be gone after the read: ReadFolderChanges replaces the
    // vector's contents and does not add to them.
    Changes told{{FILE_ACTION_ADDED, "left over"}};
    EXPECT_TRUE(win32::ReadFolderChanges(watch, 4096, told));
    EXPECT_EQ(told, c.told);
    // Told once: the next look finds nothing more.
    EXPECT_TRUE(win32::ReadFolderChanges(watch, 4096, told));
    EXPECT_TRUE(told.empty());
    // Each case closes its own handle before the next watch is made.
    EXPECT_TRUE(FindCloseChangeNotification(watch));
  }
  fs::remove_all(top);
}

TEST(FolderChanges, WhatCannotBeToldByNameIsSaid) {
  const std::string top = MadeFolder();
  ASSERT_FALSE(top.empty());
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    // The buffer size passed to ReadFolderChanges.
    DWORD buffer;
    DWORD error;        // of ReadFolderChanges
    bool tellsLater;    // a file written after is told by the same handle
  } cases[] = {
      {"more names than the records hold",
       [](const std::string& d) {
         // Forty new names, each told as added and modified, do not fit in 512; the read fails
         // with ERROR_NOTIFY_ENUM_DIR, yet the handle keeps watching.
         for (int i = 0; i < 40; ++i) Write(d + "/f" + std::to_string(i) + ".dlg", "x");
       },
       512, ERROR_NOTIFY_ENUM_DIR, true},
      {"the folder removed", [](const std::string& d) { fs::remove_all(d); }, 4096, ERROR_PATH_NOT_FOUND, false},
      {"the folder moved away and another put in its place",
       [](const std::string& d) {
         ::rename(d.c_str(), (d + ".old").c_str());
         // A new folder at the old path does not bring the watch back: the read still reports
         // ERROR_PATH_NOT_FOUND, and a later file there is not told.
         fs::create_directories(d);
       },
       4096, ERROR_PATH_NOT_FOUND, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = top + "/" + std::to_string(index++);
    fs::create_directories(folder);
    const HANDLE watch = FindFirstChangeNotificationA(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
    ASSERT_NE(watch, INVALID_HANDLE_VALUE);
    c.change(folder);
    Changes told;
    // Clearing the error first means the check below sees the code this read set, not one left by
    // an earlier call.
    SetLastError(0);
    EXPECT_FALSE(win32::ReadFolderChanges(watch, c.buffer, told));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_TRUE(told.empty());
    // later.dlg is written only when a folder stands at the path; where the folder was removed
    // nothing is written, and the second read must still fail.
    if (fs::exists(folder)) Write(folder + "/later.dlg", "y");
    const BOOL later = win32::ReadFolderChanges(watch, c.buffer, told);
    EXPECT_EQ(later != FALSE, c.tellsLater);
    // After the overflow the same handle tells later.dlg in full: only the changes from before the
    // failed read were lost.
    if (c.tellsLater) EXPECT_EQ(told, (Changes{{FILE_ACTION_ADDED, "later.dlg"}, {FILE_ACTION_MODIFIED, "later.dlg"}}));
    EXPECT_TRUE(FindCloseChangeNotification(watch));
  }
  fs::remove_all(top);
}

// Two watches of one folder (two documents of it open) each hear every change,
// whichever asks first, and one closed leaves the other hearing.
TEST(FolderChanges, WatchesOfOneFolderEachTellEveryChange) {
  const std::string top = MadeFolder();
  ASSERT_FALSE(top.empty());
  // a watches only last writes while b also watches names, so the single write of x.dlg gives a
  // MODIFIED alone and b ADDED then MODIFIED.
  const HANDLE a = FindFirstChangeNotificationA(top.c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
  const HANDLE b = FindFirstChangeNotificationA(top.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  Write(top + "/x.dlg", "x");
  Changes told;
  EXPECT_TRUE(win32::ReadFolderChanges(a, 4096, told));
  EXPECT_EQ(told, (Changes{{FILE_ACTION_MODIFIED, "x.dlg"}}));
  // a was read first, and b still holds its own records of the same write.
  EXPECT_TRUE(win32::ReadFolderChanges(b, 4096, told));
  EXPECT_EQ(told, (Changes{{FILE_ACTION_ADDED, "x.dlg"}, {FILE_ACTION_MODIFIED, "x.dlg"}}));
  EXPECT_TRUE(FindCloseChangeNotification(a));
  ::unlink((top + "/x.dlg").c_str());
  // With a closed, b still tells the unlink.
  EXPECT_TRUE(win32::ReadFolderChanges(b, 4096, told));
  EXPECT_EQ(told, (Changes{{FILE_ACTION_REMOVED, "x.dlg"}}));
  EXPECT_TRUE(FindCloseChangeNotification(b));
  fs::remove_all(top);
}

TEST(FolderChanges, HandlesAndFolders) {
  const std::string top = MadeFolder();
  ASSERT_FALSE(top.empty());
  Write(top + "/file.dlg", "x");
  struct Case {
    const char* what;
    std::string path;
    BOOL subtree;
    DWORD filter;
    DWORD error;  // of FindFirstChangeNotificationA
  } cases[] = {
      {"no folder there", top + "/none", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, ERROR_PATH_NOT_FOUND},
      {"a file, not a folder", top + "/file.dlg", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, ERROR_PATH_NOT_FOUND},
      {"its subfolders as well", top, TRUE, FILE_NOTIFY_CHANGE_FILE_NAME, ERROR_NOT_SUPPORTED},
      {"no change asked for", top, FALSE, 0, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(FindFirstChangeNotificationA(c.path.c_str(), c.subtree, c.filter), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // FindNextChangeNotification lets what was told go; a closed handle is none.
  const HANDLE watch = FindFirstChangeNotificationA(top.c_str(), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
  ASSERT_NE(watch, INVALID_HANDLE_VALUE);
  // The change is pending when FindNextChangeNotification runs; that call drops it, so the read
  // that follows finds nothing.
  Write(top + "/file.dlg", "y");
  EXPECT_TRUE(FindNextChangeNotification(watch));
  Changes told;
  EXPECT_TRUE(win32::ReadFolderChanges(watch, 4096, told));
  EXPECT_TRUE(told.empty());
  EXPECT_TRUE(FindCloseChangeNotification(watch));
  // The first letter of each label picks the call; each of the three must fail on the closed
  // handle with ERROR_INVALID_HANDLE.
  for (const char* what : {"read", "next", "close"}) {
    SCOPED_TRACE(what);
    SetLastError(0);
    const BOOL done = what[0] == 'r' ? win32::ReadFolderChanges(watch, 4096, told)
                      : what[0] == 'n' ? FindNextChangeNotification(watch)
                                       : FindCloseChangeNotification(watch);
    EXPECT_FALSE(done);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  fs::remove_all(top);
}

}  // namespace
}  // namespace folderchanges
