// The one temporary folder of a benchmark program: every file a benchmark writes
// goes below it, and it is removed whole when the program ends, whether it returns
// from main, calls exit, aborts or is stopped by SIGINT, SIGTERM or SIGHUP (as a time limit
// stops it), so that a run leaves nothing in the temporary folder, in shared
// memory or in the working folder.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

namespace detail {

// The program's folders, filled once each before the handlers are set; read by the
// handlers. The first is in the temporary folder, the second in shared memory.
inline char gFolders[2][4096] = {"", ""};

// Removes everything below the open folder `fd` and closes it, with system calls
// alone, as a signal handler may (no allocation); each level holds one descriptor.
inline void EmptyFolder(int fd) {
  alignas(8) char buffer[4096];
  bool removed = true;
  // A folder is read again after it was changed, until a pass removes nothing.
  while (removed) {
    removed = false;
    lseek(fd, 0, SEEK_SET);
    long n;
    while ((n = syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
      for (long at = 0; at < n;) {
        struct Entry {
          uint64_t inode;
          int64_t offset;
          unsigned short length;
          unsigned char type;
          char name[1];
        };
        const Entry* entry = reinterpret_cast<const Entry*>(buffer + at);
        at += entry->length;
        const char* name = entry->name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        if (unlinkat(fd, name, 0) == 0) {
          removed = true;
          continue;
        }
        int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) continue;
        EmptyFolder(child);
        if (unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
  }
  close(fd);
}

inline void RemoveFolders() {
  for (char* folder : gFolders) {
    if (!folder[0]) continue;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) EmptyFolder(fd);
    rmdir(folder);
    folder[0] = 0;
  }
}

inline void OnSignal(int signal) {
  RemoveFolders();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// Makes the program's folder `which` under `top`, once; aborts when it cannot.
inline std::string MakeFolder(int which, const std::string& top) {
  std::string pattern = top + "/trv-bench-XXXXXX";
  if (!mkdtemp(pattern.data()) || pattern.size() >= sizeof gFolders[which]) {
    std::fprintf(stderr, "no temporary folder could be made in %s\n", top.c_str());
    std::abort();
  }
  pattern.copy(gFolders[which], pattern.size());
  gFolders[which][pattern.size()] = 0;
  static const bool hooked = [] {
    std::atexit(RemoveFolders);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGABRT}) ::signal(s, OnSignal);
    return true;
  }();
  (void)hooked;
  return pattern;
}

}  // namespace detail

// The program's folder in $TMPDIR (or /tmp), made at the first call.
inline const std::string& Folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    return detail::MakeFolder(0, tmp && *tmp ? tmp : "/tmp");
  }();
  return folder;
}

// The program's folder on the memory file system (/dev/shm) where there is one, so
// that what is timed is the program's own work and not the disk's flushes; else
// Folder().
inline const std::string& MemoryFolder() {
  static const std::string folder = [] {
    struct stat st;
    return stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? detail::MakeFolder(1, "/dev/shm") : Folder();
  }();
  return folder;
}

// The path of `name` in the program's folder.
inline std::string Path(const std::string& name) { return Folder() + "/" + name; }

// A new, empty folder in the program's folder (or its memory folder) whose name
// starts with `stem`.
inline std::string NewFolder(const std::string& stem, bool memory = false) {
  std::string pattern = (memory ? MemoryFolder() : Folder()) + "/" + stem + "-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

}  // namespace bench
