// The change monitor over inotify: one watch per folder, added for the whole tree
// at start and for each folder that appears later. The worker thread keeps its own
// memory (the C++ heap, not the unlocked process allocator) and writes no log.
#include "Core/DiskMonitor.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Disk.h"
#include "Core/DiskNative.h"
#include "Core/Log.h"

namespace TRV {

namespace {

constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_ONLYDIR;
constexpr int kBurstGapMs = 250;

std::atomic<DiskChangeCallback> sCallback{nullptr};

// Folders the monitor leaves out (their names hold '\', as every listing leaves
// them out), as (folder, name), kept until the application's thread names them in
// the log: the monitor's own thread may not log.
std::mutex sLeftOutLock;
std::vector<std::pair<std::string, std::string>> sLeftOut;

void KeepLeftOut(void*, const char* folder, const char* name) {
  std::lock_guard<std::mutex> held(sLeftOutLock);
  sLeftOut.emplace_back(folder, name);
}

// On the application's thread: names in the log what the monitor left out since.
void LogLeftOut() {
  std::vector<std::pair<std::string, std::string>> names;
  {
    std::lock_guard<std::mutex> held(sLeftOutLock);
    names.swap(sLeftOut);
  }
  for (const auto& [folder, name] : names) DISK_LogLeftOut(nullptr, folder.c_str(), name.c_str());
}

class CChangeMonitor {
 public:
  // Takes both descriptors; they close when the thread ends.
  CChangeMonitor(int inotifyFd, int stopFd, void* parameter)
      : mInotify(inotifyFd), mStop(stopFd), mParameter(parameter) {}
  ~CChangeMonitor() {
    close(mInotify);
    close(mStop);
  }

  // The folders still to watch wait on a stack of their own, and each folder is
  // closed before those below it are opened: a tree of any depth is watched without
  // a call or an open folder per level.
  void WatchTree(const std::string& top) {
    std::vector<std::string> pending{top};
    while (!pending.empty()) {
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      int wd = inotify_add_watch(mInotify, folder.c_str(), kWatchMask);
      if (wd < 0) continue;
      mFolders[wd] = folder;
      DIR* dir = opendir(folder.c_str());
      if (!dir) continue;
      while (dirent* e = DISK_ReadFolder(dir, folder.c_str(), KeepLeftOut)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::string child = folder + "/" + e->d_name;
        struct stat st;
        // Links are not followed: a link back up the tree would never end.
        if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) pending.push_back(std::move(child));
      }
      closedir(dir);
    }
  }

  void Run() {
    TDatArray<SDiskChangeEvent> events;  // never filled, so it never allocates
    for (;;) {
      if (!Wait(-1)) return;
      // Keep gathering while changes follow each other closely.
      for (;;) {
        int ready = Wait(kBurstGapMs);
        if (ready < 0) return;
        if (ready == 0) break;
      }
      if (DiskChangeCallback callback = sCallback.load()) callback(mParameter, events);
      if (mStopped) return;
    }
  }

  // Marks the thread to end after the callback that is running.
  void StopSoon() { mStopped = true; }

 private:
  // Waits for changes: 1 when some were read, 0 on time-out, -1 (or false) when
  // asked to stop or the notification failed.
  int Wait(int timeoutMs) {
    pollfd fds[2] = {{mInotify, POLLIN, 0}, {mStop, POLLIN, 0}};
    int n;
    do n = poll(fds, 2, timeoutMs); while (n < 0 && errno == EINTR);
    if (n < 0 || (fds[1].revents & POLLIN) || mStopped) return -1;
    if (n == 0) return 0;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
    Drain();
    return 1;
  }

  void Drain() {
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
      ssize_t n = read(mInotify, buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
        auto* e = reinterpret_cast<inotify_event*>(buffer + at);
        if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && e->len) {
          auto folder = mFolders.find(e->wd);
          // A folder made later passes the same rule as one listed at start.
          if (folder != mFolders.end()) {
            if (DISK_NameMayBeListed(e->name))
              WatchTree(folder->second + "/" + e->name);
            else
              KeepLeftOut(nullptr, folder->second.c_str(), e->name);
          }
        }
        if (e->mask & IN_IGNORED) mFolders.erase(e->wd);
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
  }

  int mInotify;
  int mStop;
  void* mParameter;
  std::atomic<bool> mStopped{false};
  std::unordered_map<int, std::string> mFolders;  // watch descriptor -> folder path
};

void Stop();

struct SMonitorHandle {
  // A monitor still running at exit is stopped, not left to a destroyed thread object.
  ~SMonitorHandle() {
    sCallback.store(nullptr);
    Stop();
  }
  std::thread thread;
  CChangeMonitor* monitor = nullptr;  // owned by the thread
  int stopFd = -1;                    // a copy for signalling; the monitor closes it
};
SMonitorHandle sMonitor;

void RunMonitor(CChangeMonitor* monitor) {
  try {
    monitor->Run();
  } catch (const std::bad_alloc&) {
    // Out of memory for a folder's watch: the thread may neither log nor end the
    // process (an exception leaving a thread aborts it), so it stops watching. The
    // application's own allocations meet the same shortage and report it.
  }
  delete monitor;
}

bool Start(void* parameter) {
  const char* folder = DISK_GetCurrentFolder();
  int inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd < 0) {
    LOG_Logf("DISK_ChangeMonitor: Unable to watch %s", folder);
    return false;
  }
  int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd < 0) {
    close(inotifyFd);
    LOG_Logf("DISK_ChangeMonitor: Unable to watch %s", folder);
    return false;
  }
  auto* monitor = new CChangeMonitor(inotifyFd, stopFd, parameter);
  monitor->WatchTree(*folder ? folder : ".");
  LogLeftOut();
  sMonitor.monitor = monitor;
  sMonitor.stopFd = stopFd;
  sMonitor.thread = std::thread(RunMonitor, monitor);
  return true;
}

void Stop() {
  if (!sMonitor.thread.joinable()) return;
  if (std::this_thread::get_id() == sMonitor.thread.get_id()) {
    // Stopped from its own callback: it cannot wait for itself; it ends when the
    // callback returns.
    sMonitor.monitor->StopSoon();
    sMonitor.thread.detach();
  } else {
    uint64_t one = 1;
    ssize_t written = write(sMonitor.stopFd, &one, sizeof one);
    (void)written;
    sMonitor.thread.join();
  }
  sMonitor.monitor = nullptr;
  sMonitor.stopFd = -1;
}

}  // namespace

bool DISK_ChangeMonitor(DiskChangeCallback callback, void* parameter) {
  // What the monitor's thread left out since the last call, unless this is that
  // thread (a callback that stops the monitor).
  if (std::this_thread::get_id() != sMonitor.thread.get_id()) LogLeftOut();
  if (!callback) {
    sCallback.store(nullptr);
    Stop();
    return true;
  }
  sCallback.store(callback);
  if (!sMonitor.thread.joinable()) Start(parameter);
  return true;
}

}  // namespace TRV
