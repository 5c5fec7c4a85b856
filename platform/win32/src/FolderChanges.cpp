#include "win32/FolderChanges.h"

#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "win32/ErrHandlingApi.h"

namespace {

// A watch of one folder: the system's watch queue and what it reports.
struct ChangeWatch {
  int fd = -1;          // the inotify queue, read without waiting
  DWORD filter = 0;     // dwNotifyFilter
  bool gone = false;    // the folder went: nothing more is told
  ~ChangeWatch() {
    if (fd >= 0) ::close(fd);
  }
};

std::mutex gWatchesMutex;
// The live watches by their handle (the watch's own address).
std::unordered_map<HANDLE, std::unique_ptr<ChangeWatch>>& Watches() {
  static auto* watches = new std::unordered_map<HANDLE, std::unique_ptr<ChangeWatch>>();  // never destroyed: used at exit
  return *watches;
}

ChangeWatch* Find(HANDLE handle) {
  auto it = Watches().find(handle);
  return it == Watches().end() ? nullptr : it->second.get();
}

// File systems whose changes another machine makes the system does not see.
bool NetworkFileSystem(const char* path) {
  struct statfs fs {};
  if (::statfs(path, &fs) != 0) return false;
  switch (static_cast<uint64_t>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE (sshfs and its like)
    case 0x01021997:  // 9P
      return true;
    default:
      return false;
  }
}

// The size of the platform's record of a change to name: 12 bytes, then the
// name in UTF-16, rounded up to 4 bytes.
size_t RecordSize(const std::string& name) {
  size_t units = 0;
  for (unsigned char c : name) {
    if ((c & 0xC0) != 0x80) ++units;  // a letter starts here
    if (c >= 0xF0) ++units;           // one past the basic plane takes two units
  }
  return (12 + 2 * units + 3) & ~size_t(3);
}

enum class Drained { kNames, kOverflow, kGone, kFailed };

// Reads every event queued, listing the changes into out (when given).
Drained Drain(ChangeWatch& watch, std::vector<win32::FolderChange>* out, size_t budget) {
  alignas(inotify_event) char buffer[1 << 16];
  Drained result = watch.gone ? Drained::kGone : Drained::kNames;
  size_t used = 0;
  for (;;) {
    const ssize_t got = ::read(watch.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) return Drained::kFailed;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        if (result == Drained::kNames) result = Drained::kOverflow;
        continue;
      }
      if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        watch.gone = true;
        result = Drained::kGone;
        continue;
      }
      if (result != Drained::kNames || !out || e->len == 0) continue;
      const bool folder = (e->mask & IN_ISDIR) != 0;
      if (!(watch.filter & (folder ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_CREATION |
                                                                       FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                                                       FILE_NOTIFY_CHANGE_ATTRIBUTES)))
        continue;
      DWORD action = 0;
      if (e->mask & IN_CREATE) action = FILE_ACTION_ADDED;
      else if (e->mask & IN_DELETE) action = FILE_ACTION_REMOVED;
      else if (e->mask & IN_MOVED_FROM) action = FILE_ACTION_RENAMED_OLD_NAME;
      else if (e->mask & IN_MOVED_TO) action = FILE_ACTION_RENAMED_NEW_NAME;
      else if (e->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) action = FILE_ACTION_MODIFIED;
      if (!action) continue;
      win32::FolderChange change{action, std::string(e->name, ::strnlen(e->name, e->len))};
      if (!out->empty() && out->back() == change) continue;
      used += RecordSize(change.FileName);
      if (used > budget) {
        result = Drained::kOverflow;
        out->clear();
        continue;
      }
      out->push_back(std::move(change));
    }
  }
  return result;
}

}  // namespace

HANDLE FindFirstChangeNotificationA(LPCSTR lpPathName, BOOL bWatchSubtree, DWORD dwNotifyFilter) {
  if (bWatchSubtree) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  if (!lpPathName || !dwNotifyFilter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  uint32_t mask = IN_ONLYDIR | IN_EXCL_UNLINK | IN_DELETE_SELF | IN_MOVE_SELF;
  if (dwNotifyFilter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_CREATION))
    mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if (dwNotifyFilter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) mask |= IN_MODIFY | IN_CLOSE_WRITE;
  if (dwNotifyFilter & FILE_NOTIFY_CHANGE_ATTRIBUTES) mask |= IN_ATTRIB;
  auto watch = std::make_unique<ChangeWatch>();
  watch->filter = dwNotifyFilter;
  watch->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch->fd < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  if (::inotify_add_watch(watch->fd, lpPathName, mask) < 0) {
    SetLastError(errno == ENOENT || errno == ENOTDIR || errno == EACCES ? ERROR_PATH_NOT_FOUND : ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  // Checked once the watch is set: the folder then watched is the one looked at.
  if (NetworkFileSystem(lpPathName)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  const std::lock_guard<std::mutex> lock(gWatchesMutex);
  const HANDLE handle = watch.get();
  Watches().emplace(handle, std::move(watch));
  return handle;
}

BOOL FindNextChangeNotification(HANDLE hChangeHandle) {
  const std::lock_guard<std::mutex> lock(gWatchesMutex);
  ChangeWatch* watch = Find(hChangeHandle);
  if (!watch) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return Drain(*watch, nullptr, 0) != Drained::kFailed;
}

BOOL FindCloseChangeNotification(HANDLE hChangeHandle) {
  const std::lock_guard<std::mutex> lock(gWatchesMutex);
  if (Watches().erase(hChangeHandle) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

namespace win32 {

BOOL ReadFolderChanges(HANDLE hChangeHandle, DWORD nBufferLength, std::vector<FolderChange>& changes) {
  changes.clear();
  const std::lock_guard<std::mutex> lock(gWatchesMutex);
  ChangeWatch* watch = Find(hChangeHandle);
  if (!watch) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  switch (Drain(*watch, &changes, nBufferLength)) {
    case Drained::kNames:
      return TRUE;
    case Drained::kOverflow:
      changes.clear();
      SetLastError(ERROR_NOTIFY_ENUM_DIR);
      return FALSE;
    case Drained::kGone:
    case Drained::kFailed:
      changes.clear();
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
  }
  return FALSE;
}

}  // namespace win32
