/*
 * Lists the entry names of a directory, either from an open descriptor or from a path. It skips
 * "." and "..", and any name holding a backslash is reported through OutputDebugStringA instead of
 * being listed. The path form opens the directory and hands off to the descriptor form, which
 * reads through a duplicate descriptor.
 */
#include "win32/FolderList.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "win32/DebugApi.h"

namespace win32 {

bool ListFolderNames(int fd, const std::string& shown, std::vector<std::string>& names) {
  names.clear();
  // fdopendir takes ownership of the descriptor it gets and closedir closes it, so reading through
  // a duplicate leaves the caller's fd open. The duplicate is closed by hand only when fdopendir
  // fails.
  int listed = dup(fd);
  if (listed < 0) return false;
  DIR* dir = fdopendir(listed);
  if (!dir) {
    close(listed);
    return false;
  }
  rewinddir(dir);  // the duplicate shares the caller's position
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (std::strchr(entry->d_name, '\\')) {
      const std::string line = "\"" + shown + "/" + entry->d_name +
                               "\" is left out of the folder's listing: a name holding '\\' would be read as a path "
                               "to another entry\n";
      OutputDebugStringA(line.c_str());
      continue;
    }
    names.push_back(entry->d_name);
  }
  closedir(dir);
  return true;
}

bool ListFolderNames(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  // An empty path lists the current directory, and the empty string is still what diagnostics show
  // as the prefix.
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool listed = ListFolderNames(fd, folder, names);
  close(fd);
  return listed;
}

}  // namespace win32
