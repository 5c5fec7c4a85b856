// The one temporary folder of a benchmark program: every file a benchmark writes
// goes below it, and it is removed whole when the program ends, whether it returns
// from main, calls exit, aborts, crashes or is stopped by a signal (SIGINT, SIGTERM
// or SIGHUP as a time limit sends, SIGQUIT, SIGUSR1, a closed pipe's SIGPIPE, ...),
// so that a run leaves nothing in the temporary folder, in shared memory or in the
// working folder. SIGKILL leaves no time for that: each folder is held by a lock
// for as long as its program runs, and a program's next start removes the folders
// of its own name that no running program holds.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The start of this program's folder names: "trv-bench-<program>-".
inline std::string FolderPrefix() { return std::string("trv-bench-") + program_invocation_short_name + "-"; }

// Removes the folders of this program's name under `top` that no running program
// holds: a program killed with no time to clean up (SIGKILL) left them. A folder
// being made is held before it is used (see MakeFolder), so none is taken away
// from a program that runs.
inline void RemoveAbandonedFolders(const std::string& top) {
  DIR* dir = opendir(top.c_str());
  if (!dir) return;
  const std::string prefix = FolderPrefix();
  while (dirent* entry = readdir(dir)) {
    if (std::string(entry->d_name).rfind(prefix, 0) != 0) continue;
    int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Emptied and removed while the lock is held: a program that makes a folder
      // of the same name meanwhile sees it gone and makes another.
      int inside = dup(fd);
      if (inside >= 0) EmptyFolder(inside);
      unlinkat(dirfd(dir), entry->d_name, AT_REMOVEDIR);
    }
    close(fd);
  }
  closedir(dir);
}

// Where the program's folders go: $TMPDIR (or /tmp), and /dev/shm when there is one.
inline std::string TemporaryTop() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}
inline bool HaveSharedMemory() {
  struct stat st;
  return stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode);
}

// At the program's start, whether or not it makes a folder this time.
inline const bool gAbandonedRemoved = [] {
  RemoveAbandonedFolders(TemporaryTop());
  if (HaveSharedMemory()) RemoveAbandonedFolders("/dev/shm");
  return true;
}();

}  // namespace detail

// Ends the program when a file or folder a benchmark needs cannot be made:
// names it and why on standard error, reports no figure (none can be trusted on
// files that were never written), and exits with 1, the folders removed.
[[noreturn]] inline void CannotMake(const std::string& what, const std::string& why) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: cannot make %s: %s; the benchmarks stop here and report no figure\n",
               program_invocation_short_name, what.c_str(), why.c_str());
  std::exit(1);
}

namespace detail {

// Makes the program's folder `which` under `top`, once, and holds it for the
// program's life; ends the program, saying why, when it cannot.
inline std::string MakeFolder(int which, const std::string& top) {
  std::string pattern;
  for (;;) {
    pattern = top + "/" + FolderPrefix() + "XXXXXX";
    if (pattern.size() >= sizeof gFolders[which]) CannotMake("a folder in " + top, "its path is too long");
    if (!mkdtemp(pattern.data())) CannotMake("a folder in " + top, std::strerror(errno));
    // The lock is held until the program ends, however it ends (the descriptor is
    // never closed). Another
    // program's start may have removed the folder between its making and the
    // lock: then it is made again.
    int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat held, named;
    if (fd >= 0 && flock(fd, LOCK_EX) == 0 && fstat(fd, &held) == 0 && lstat(pattern.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      break;
    if (fd >= 0) close(fd);
  }
  pattern.copy(gFolders[which], pattern.size());
  gFolders[which][pattern.size()] = 0;
  static const bool hooked = [] {
    std::atexit(RemoveFolders);
    // Every signal whose default ends the program, unless it is ignored (as under
    // nohup): the folders go first, then the signal ends the program as it would have.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGABRT, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM,
                  SIGPROF, SIGXCPU, SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
      struct sigaction now;
      if (sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) ::signal(s, OnSignal);
    }
    return true;
  }();
  (void)hooked;
  return pattern;
}

}  // namespace detail

// The program's folder in $TMPDIR (or /tmp), made at the first call.
inline const std::string& Folder() {
  static const std::string folder = detail::MakeFolder(0, detail::TemporaryTop());
  return folder;
}

// The program's folder on the memory file system (/dev/shm) where there is one, so
// that what is timed is the program's own work and not the disk's flushes; else
// Folder().
inline const std::string& MemoryFolder() {
  static const std::string folder = detail::HaveSharedMemory() ? detail::MakeFolder(1, "/dev/shm") : Folder();
  return folder;
}

// The path of `name` in the program's folder.
inline std::string Path(const std::string& name) { return Folder() + "/" + name; }

// A new, empty folder in the program's folder (or its memory folder) whose name
// starts with `stem`; the program ends, saying why, when none can be made.
inline std::string NewFolder(const std::string& stem, bool memory = false) {
  std::string pattern = (memory ? MemoryFolder() : Folder()) + "/" + stem + "-XXXXXX";
  if (!mkdtemp(pattern.data())) CannotMake("a folder " + pattern, std::strerror(errno));
  return pattern;
}

// Makes the folder `path` and those above it that are missing; the program ends,
// saying why, when one cannot be made.
inline void MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    struct stat st;
    if (mkdir(part.c_str(), 0700) != 0 && !(errno == EEXIST && stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      CannotMake("the folder " + part, std::strerror(errno));
  }
}

// Writes `bytes` as the whole of the file `path` (made or emptied), every write
// and the close checked: a benchmark never times a file that was not written
// whole. The program ends, saying why, when it cannot be.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) CannotMake(path, std::strerror(errno));
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      close(fd);
      unlink(path.c_str());
      CannotMake(path, std::strerror(error));
    }
    at += size_t(n);
  }
  if (close(fd) != 0) {
    const int error = errno;
    unlink(path.c_str());
    CannotMake(path, std::strerror(error));
  }
}

}  // namespace bench
