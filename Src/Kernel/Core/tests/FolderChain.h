// Chains of nested folders for tests of trees deeper than a path can name: made
// and removed one level at a time, relative to the folder above, as only such a
// tree can be.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace folderchain {

// Nests `levels` folders named "n" below the folder `top` (made if missing) and
// writes each of `files` (level, 0 for `top` itself, to its name and bytes) in its
// level. False when a level cannot be made.
inline bool Make(const std::string& top, int levels,
                 const std::multimap<int, std::pair<std::string, std::string>>& files = {}) {
  std::filesystem::create_directories(top);
  const int here = open(".", O_RDONLY | O_DIRECTORY);
  bool made = chdir(top.c_str()) == 0;
  for (int level = 0; made && level <= levels; ++level) {
    auto range = files.equal_range(level);
    for (auto it = range.first; it != range.second; ++it)
      std::ofstream(it->second.first, std::ios::binary) << it->second.second;
    if (level < levels) made = mkdir("n", 0755) == 0 && chdir("n") == 0;
  }
  made = fchdir(here) == 0 && made;
  close(here);
  return made;
}

// Removes what Make made below `top` (the folders "n" and every file in them), from
// the bottom up; `top` itself stays. False when something stays.
inline bool Remove(const std::string& top) {
  const int here = open(".", O_RDONLY | O_DIRECTORY);
  int entered = 0;
  bool removed = chdir(top.c_str()) == 0;
  while (removed && chdir("n") == 0) ++entered;
  for (; removed && entered >= 0; --entered) {
    for (const auto& entry : std::filesystem::directory_iterator("."))
      if (entry.path().filename() != "n") std::filesystem::remove(entry.path());
    if (entered > 0) removed = chdir("..") == 0 && rmdir("n") == 0;
  }
  removed = fchdir(here) == 0 && removed;
  close(here);
  return removed;
}

}  // namespace folderchain
