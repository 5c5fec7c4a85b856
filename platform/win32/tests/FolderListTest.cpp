// The one listing of folders of this layer: names holding '\' are left out, each
// named in the debugger output, whether the folder is given by path or open.
#include "win32/FolderList.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "win32/DebugApi.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FolderList, ANameHoldingABackslashIsLeftOutAndNamed) {
  char made[] = "/tmp/trv-folderlist-XXXXXX";
  ASSERT_TRUE(mkdtemp(made));
  const std::string top = made;
  struct Case {
    const char* what;
    std::vector<std::string> files, folders;  // made in the case's folder
    std::vector<std::string> listed;          // sorted
    std::vector<std::string> named;           // in the debugger output
  } cases[] = {
      {"plain names are all listed", {"a.txt", "B.tws"}, {"sub"}, {"B.tws", "a.txt", "sub"}, {}},
      {"a file and a folder whose names lead elsewhere are left out",
       {"a.txt", "..\\Victim.orb", "..\\..\\Outside.txt"},
       {"x", "x\\..\\.."},
       {"a.txt", "x"},
       {"..\\Victim.orb", "..\\..\\Outside.txt", "x\\..\\.."}},
      {"a folder holding only such names lists empty", {"\\"}, {"a\\b"}, {}, {"\\", "a\\b"}},
      {"an empty folder", {}, {}, {}, {}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = top + "/" + std::to_string(index++);
    fs::create_directories(folder);
    for (const std::string& f : c.files) std::fclose(std::fopen((folder + "/" + f).c_str(), "w"));
    for (const std::string& f : c.folders) fs::create_directories(folder + "/" + f);
    // By path, then open (read to its end by its owner first: the listing starts
    // from the first entry all the same).
    for (bool open : {false, true}) {
      SCOPED_TRACE(open ? "open" : "by path");
      win32::ClearDebugOutput();
      std::vector<std::string> names;
      if (open) {
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::vector<std::string> first;
        ASSERT_TRUE(win32::ListFolderNames(fd, folder, first));
        win32::ClearDebugOutput();
        ASSERT_TRUE(win32::ListFolderNames(fd, folder, names));
        ::close(fd);
      } else {
        ASSERT_TRUE(win32::ListFolderNames(folder, names));
      }
      EXPECT_EQ(Sorted(names), c.listed);
      const std::string& said = win32::DebugOutput();
      for (const std::string& name : c.named)
        EXPECT_NE(said.find("\"" + folder + "/" + name + "\" is left out of the folder's listing"), std::string::npos)
            << name << "\n" << said;
      EXPECT_EQ(size_t(std::count(said.begin(), said.end(), '\n')), c.named.size()) << said;
    }
  }
  std::vector<std::string> names{"stale"};
  EXPECT_FALSE(win32::ListFolderNames(top + "/missing", names));
  EXPECT_TRUE(names.empty());
  fs::remove_all(top);
}

}  // namespace
