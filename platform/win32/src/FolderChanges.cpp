#include "win32/FolderChanges.h"

#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "win32/ErrHandlingApi.h"

namespace {

// A watch of one folder: the changes told for it and not yet read.
struct ChangeWatch {
  int wd = -1;             // the system's watch of the folder (shared by the watches of one folder)
  DWORD filter = 0;        // dwNotifyFilter
  uint32_t mask = 0;       // the events it asked for
  bool gone = false;       // the folder went: nothing more is told
  bool overflow = false;   // changes were lost since the last read
  std::vector<std::pair<uint32_t, std::string>> pending;  // events told, not yet read: mask and name
};

// Every watch of the program shares one queue of the system's (a user has few
// of them), each folder one watch of it.
struct ChangeHub {
  int fd = -1;
  std::unordered_map<HANDLE, std::unique_ptr<ChangeWatch>> watches;  // by handle (the watch's own address)
  std::unordered_map<int, std::vector<ChangeWatch*>> byFolder;        // by the system's watch
};

// Events held for a watch nobody reads, past which its changes count as lost.
constexpr size_t kMostPending = 8192;

std::mutex gHubMutex;
ChangeHub& Hub() {
  static auto* hub = new ChangeHub();  // never destroyed: used at exit
  return *hub;
}

ChangeWatch* Find(HANDLE handle) {
  auto it = Hub().watches.find(handle);
  return it == Hub().watches.end() ? nullptr : it->second.get();
}

// Hands every event the system queued to the watches of its folder.
bool Pump() {
  ChangeHub& hub = Hub();
  alignas(inotify_event) char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(hub.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    if (got <= 0) return false;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        for (auto& [handle, watch] : hub.watches) watch->overflow = true;
        continue;
      }
      auto folder = hub.byFolder.find(e->wd);
      if (folder == hub.byFolder.end()) continue;
      for (ChangeWatch* watch : folder->second) {
        if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          watch->gone = true;
          continue;
        }
        if (!(e->mask & watch->mask) || e->len == 0 || watch->overflow) continue;
        if (watch->pending.size() >= kMostPending) {
          watch->overflow = true;
          watch->pending.clear();
          continue;
        }
        watch->pending.emplace_back(e->mask, std::string(e->name, ::strnlen(e->name, e->len)));
      }
    }
  }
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

// Takes every change told for the watch, listing them into out (when given).
Drained Drain(ChangeWatch& watch, std::vector<win32::FolderChange>* out, size_t budget) {
  const bool pumped = Pump();
  std::vector<std::pair<uint32_t, std::string>> pending;
  pending.swap(watch.pending);
  if (watch.gone) return Drained::kGone;
  if (!pumped) return Drained::kFailed;
  if (watch.overflow) {
    watch.overflow = false;
    return Drained::kOverflow;
  }
  if (!out) return Drained::kNames;
  size_t used = 0;
  for (auto& [mask, name] : pending) {
    const bool folder = (mask & IN_ISDIR) != 0;
    if (!(watch.filter & (folder ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_CREATION |
                                                                     FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                                                     FILE_NOTIFY_CHANGE_ATTRIBUTES)))
      continue;
    DWORD action = 0;
    if (mask & IN_CREATE) action = FILE_ACTION_ADDED;
    else if (mask & IN_DELETE) action = FILE_ACTION_REMOVED;
    else if (mask & IN_MOVED_FROM) action = FILE_ACTION_RENAMED_OLD_NAME;
    else if (mask & IN_MOVED_TO) action = FILE_ACTION_RENAMED_NEW_NAME;
    else if (mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) action = FILE_ACTION_MODIFIED;
    if (!action) continue;
    win32::FolderChange change{action, std::move(name)};
    if (!out->empty() && out->back() == change) continue;
    used += RecordSize(change.FileName);
    if (used > budget) {
      out->clear();
      return Drained::kOverflow;
    }
    out->push_back(std::move(change));
  }
  return Drained::kNames;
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
  if (NetworkFileSystem(lpPathName)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  const std::lock_guard<std::mutex> lock(gHubMutex);
  ChangeHub& hub = Hub();
  if (hub.fd < 0) hub.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (hub.fd < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  // What the queue holds so far is the other watches': handed to them first.
  Pump();
  auto watch = std::make_unique<ChangeWatch>();
  watch->filter = dwNotifyFilter;
  watch->mask = mask;
  // Another watch of the folder shares the system's, which tells both what
  // either asked for.
  watch->wd = ::inotify_add_watch(hub.fd, lpPathName, mask | IN_MASK_ADD);
  if (watch->wd < 0) {
    SetLastError(errno == ENOENT || errno == ENOTDIR || errno == EACCES ? ERROR_PATH_NOT_FOUND : ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle = watch.get();
  hub.byFolder[watch->wd].push_back(watch.get());
  hub.watches.emplace(handle, std::move(watch));
  return handle;
}

BOOL FindNextChangeNotification(HANDLE hChangeHandle) {
  const std::lock_guard<std::mutex> lock(gHubMutex);
  ChangeWatch* watch = Find(hChangeHandle);
  if (!watch) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return Drain(*watch, nullptr, 0) != Drained::kFailed;
}

BOOL FindCloseChangeNotification(HANDLE hChangeHandle) {
  const std::lock_guard<std::mutex> lock(gHubMutex);
  ChangeHub& hub = Hub();
  ChangeWatch* watch = Find(hChangeHandle);
  if (!watch) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Pump();
  auto folder = hub.byFolder.find(watch->wd);
  if (folder != hub.byFolder.end()) {
    std::vector<ChangeWatch*>& sharing = folder->second;
    sharing.erase(std::remove(sharing.begin(), sharing.end(), watch), sharing.end());
    // The last watch of the folder ends the system's.
    if (sharing.empty()) {
      if (!watch->gone) ::inotify_rm_watch(hub.fd, watch->wd);
      hub.byFolder.erase(folder);
    }
  }
  hub.watches.erase(hChangeHandle);
  return TRUE;
}

namespace win32 {

BOOL ReadFolderChanges(HANDLE hChangeHandle, DWORD nBufferLength, std::vector<FolderChange>& changes) {
  changes.clear();
  const std::lock_guard<std::mutex> lock(gHubMutex);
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
