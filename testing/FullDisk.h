#pragma once
// A folder on a small file system of its own, for the tests of what a writer says
// when the disk is full: a tmpfs of a few blocks, mounted over a folder the test
// makes, filled to the last block by one file. Mounting takes the right to mount
// (root, in the test machines); without it Mounted() is false and the test skips
// with SkipReason(). The file system goes with the object, and its folder too.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace trv::testing {

class FullDisk {
 public:
  // A tmpfs of `bytes` over the new folder `folder` (its parent must exist).
  explicit FullDisk(const std::string& folder, size_t bytes = 64 * 1024) : mFolder(folder) {
    if (mkdir(folder.c_str(), 0700) != 0) {
      mWhy = "cannot make " + folder + ": " + std::strerror(errno);
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      mWhy = std::string("a small file system cannot be mounted here (") + std::strerror(errno) +
             "); the full-disk cases need the right to mount one";
      return;
    }
    mMounted = true;
  }
  ~FullDisk() {
    if (mMounted) umount2(mFolder.c_str(), MNT_DETACH);
    rmdir(mFolder.c_str());
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool Mounted() const { return mMounted; }
  const std::string& SkipReason() const { return mWhy; }
  const std::string& Path() const { return mFolder; }

  // Fills the disk with one file ("filler") until a write is refused for want of
  // room; true when it was. Files written before keep their bytes.
  bool Fill() {
    const std::string filler = mFolder + "/filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const char block[4096] = {};
    ssize_t n;
    while ((n = write(fd, block, sizeof block)) > 0) {
    }
    // The last partial block as well, byte by byte.
    while ((n = write(fd, block, 1)) > 0) {
    }
    const bool full = n < 0 && errno == ENOSPC;
    close(fd);
    return full;
  }
  // Gives the room back.
  void Empty() { unlink((mFolder + "/filler").c_str()); }

 private:
  std::string mFolder;
  std::string mWhy;
  bool mMounted = false;
};

}  // namespace trv::testing
