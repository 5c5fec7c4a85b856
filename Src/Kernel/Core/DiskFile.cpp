// The disk streams, and ranges of files read by name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Core/Disk.h"
#include "Core/DiskNative.h"
#include "Core/DiskRange.h"
#include "win32/FileSave.h"

namespace TRV {

namespace {

// Reads up to `length` bytes at `at`; the count read, short only at the end of the
// file or on an error.
size_t PreadFull(int fd, uint8_t* to, size_t length, off_t at) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd, to + done, length - done, at + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  return done;
}

bool ReadAt(int fd, uint8_t* to, size_t length, off_t at) { return PreadFull(fd, to, length, at) == length; }

// What both disk streams share: the position each keeps itself, so that telling it
// never asks the system (each such question is a system call).
class CDiskStream : public IFileReadWrite {
 public:
  bool FileIsOpen() override { return true; }
  bool FileSeek(uint32_t position) override { return SeekTo(off_t(position)); }
  bool FileSeekCur(int32_t offset) override {
    if (mPosition + offset < 0) return false;
    return SeekTo(mPosition + offset);
  }
  uint32_t FileTell() override { return uint32_t(mPosition); }
  void* FileGetBuffer() override { return nullptr; }

 protected:
  virtual bool SeekTo(off_t position) = 0;

  off_t mPosition = 0;  // bytes from the start
};

// A read stream: the file's descriptor, the size the file had when opened, and a
// buffer of our own for small reads. Every read is a pread at the position, so a
// seek never costs a system call, and a large request goes straight into the
// caller's memory.
class CDiskFileRead final : public CDiskStream {
 public:
  CDiskFileRead(int fd, off_t size) : mFd(fd), mSizeAtOpen(size) {}
  int Fd() const { return mFd; }

  bool FileClose() override {
    close(mFd);
    mFd = -1;
    return IFile::FileClose();
  }
  // The C library's meaning: a positive offset lies past the end (memory streams
  // move back from the end instead).
  bool FileSeekEnd(int32_t offset) override {
    if (mSizeAtOpen + offset < 0) return false;
    return SeekTo(mSizeAtOpen + offset);
  }
  // Held at the largest 32-bit size: a file of 4 GiB and a few bytes must not
  // pass for a file of a few bytes.
  uint32_t FileSize() override { return mSizeAtOpen > off_t(0xFFFFFFFF) ? 0xFFFFFFFFu : uint32_t(mSizeAtOpen); }

  // All or nothing: a short transfer leaves the position where it was.
  bool FileRead(void* buffer, uint32_t length) override {
    if (length == 0) return true;
    if (!buffer) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    if (length >= sizeof mBuffer) {
      if (!ReadAt(mFd, out, length, mPosition)) return false;
      mPosition += length;
      return true;
    }
    // Whatever of the request the buffer holds, then the rest from a refill.
    uint32_t done = 0;
    if (mPosition >= mBufferAt && mPosition < mBufferAt + off_t(mBuffered)) {
      const uint32_t skip = uint32_t(mPosition - mBufferAt);
      done = std::min(length, mBuffered - skip);
      std::memcpy(out, mBuffer + skip, done);
    }
    if (done < length && !Refill(out + done, length - done, mPosition + done)) return false;
    mPosition += length;
    return true;
  }
  bool FileWrite(const void*, uint32_t length) override { return length == 0; }

 protected:
  ~CDiskFileRead() override {
    if (mFd >= 0) close(mFd);
  }

 private:
  bool SeekTo(off_t position) override {
    mPosition = position;
    return true;
  }

  // Fills the buffer around `at` and copies the `length` bytes there to `out`. Near
  // the end of the file the buffer takes the file's last bytes, so that the tables a
  // file keeps at its end come in one read whatever order they are read in. Reading
  // on from the buffer's end fills all of it; a read elsewhere (a header, a table
  // sought out) is likely to be followed by few bytes, and fills a page's worth.
  bool Refill(uint8_t* out, uint32_t length, off_t at) {
    const bool onwards = mBuffered && at == mBufferAt + off_t(mBuffered);
    const off_t fill = onwards ? off_t(sizeof mBuffer) : std::max(kSoughtFill, off_t(length));
    const off_t start = std::min(at, std::max(off_t(0), mSizeAtOpen - fill));
    ssize_t n;
    do n = pread(mFd, mBuffer, size_t(fill), start);
    while (n < 0 && errno == EINTR);
    mBufferAt = start;
    mBuffered = n > 0 ? uint32_t(n) : 0;
    const uint32_t skip = uint32_t(at - start);
    if (mBuffered >= skip + length) {
      std::memcpy(out, mBuffer + skip, length);
      return true;
    }
    // A short read (the file shrank or grew since it was opened): the range, exactly.
    return ReadAt(mFd, out, length, at);
  }

  static constexpr off_t kSoughtFill = 4096;  // bytes

  int mFd;                  // owned
  off_t mSizeAtOpen;        // the file's size when opened
  off_t mBufferAt = 0;      // file position of mBuffer[0]
  uint32_t mBuffered = 0;   // bytes of mBuffer that hold the file
  uint8_t mBuffer[16384];
};

// A write stream: a save through the temporary-file helper, written through one
// C library stream on the temporary. Nothing reaches the target until FileClose,
// and FileClose puts the file in place only when every write, the flush and the
// close succeeded; otherwise the target stays as it was and FileClose is false.
class CDiskFile final : public CDiskStream {
 public:
  CDiskFile(win32::FileSave* save, FILE* file) : mSave(save), mFile(file) {
    // Our own buffer spares the C library the look at the file it takes to size one.
    std::setvbuf(file, mBuffer, _IOFBF, sizeof mBuffer);
  }

  bool FileClose() override {
    if (!mError && (std::fflush(mFile) != 0 || std::ferror(mFile))) mError = errno ? errno : EIO;
    if (std::fclose(mFile) != 0 && !mError) mError = errno;
    mFile = nullptr;
    bool ok = mError == 0;
    if (ok) {
      ok = mSave->Commit();
      if (!ok) DISK_SetLastSaveFailure(mSave->Error().c_str(), mSave->Reason().c_str());
    } else {
      DISK_SetLastSaveFailure(mError == ENOSPC || mError == EDQUOT || mError == EFBIG ? "Disk full" : "Unknown error",
                              win32::WhyNotWritten(mSave->TargetPath(), mError).c_str());
      mSave->Abandon();
    }
    IFile::FileClose();
    return ok;
  }
  // The C library's meaning: a positive offset lies past the end.
  bool FileSeekEnd(int32_t offset) override {
    if (!Seek(off_t(offset), SEEK_END)) return false;
    mPosition = ftello(mFile);
    return true;
  }
  uint32_t FileSize() override {
    Seek(0, SEEK_END);
    off_t size = ftello(mFile);
    Seek(mPosition, SEEK_SET);
    return uint32_t(size);
  }

  // All or nothing: a short transfer puts the position back where it was. A stream
  // opened for writing reads nothing.
  bool FileRead(void* buffer, uint32_t length) override {
    if (length == 0) return true;
    if (!buffer) return false;
    if (std::fread(buffer, 1, length, mFile) == length) {
      mPosition += length;
      return true;
    }
    std::clearerr(mFile);
    fseeko(mFile, mPosition, SEEK_SET);
    return false;
  }
  // A write that fails dooms the save: the file it would have made is never put in
  // place, whatever the caller does next.
  bool FileWrite(const void* buffer, uint32_t length) override {
    if (length == 0) return true;
    if (!buffer) return false;
    if (std::fwrite(buffer, 1, length, mFile) == length) {
      mPosition += length;
      return true;
    }
    mError = errno ? errno : EIO;
    std::clearerr(mFile);
    fseeko(mFile, mPosition, SEEK_SET);
    return false;
  }

 protected:
  // Reached only through FileClose, which has closed the stream.
  ~CDiskFile() override {
    if (mFile) std::fclose(mFile);
    delete mSave;  // abandons a save that was not committed
  }

 private:
  bool SeekTo(off_t position) override {
    if (!Seek(position, SEEK_SET)) return false;
    mPosition = position;
    return true;
  }
  // A seek writes out what the buffer holds first: a write that fails there (a
  // full disk) dooms the save, with its reason.
  bool Seek(off_t offset, int whence) {
    if (fseeko(mFile, offset, whence) == 0) return true;
    if (std::ferror(mFile)) {
      if (!mError) mError = errno ? errno : EIO;
      std::clearerr(mFile);
    }
    return false;
  }

  win32::FileSave* mSave;  // owned
  FILE* mFile;             // owned: a stream on a copy of the temporary's descriptor
  int mError = 0;          // errno of the first write, flush or close that failed
  char mBuffer[16384];     // the C library's stream buffer
};

// Opens `native` for reading and fills `st` from what was opened. Only a regular
// file is opened: a folder, or a FIFO or device planted at the name, is refused, and
// the open itself never waits (on a FIFO without a writer, say).
int OpenRegularRead(const char* native, struct stat& st) {
  int fd = open(native, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = error;
    return -1;
  }
  // O_NONBLOCK was only for the open; no other status flag is set.
  fcntl(fd, F_SETFL, 0);
  return fd;
}

// The file DISK_ReadFileRange read last on this thread, with what identified it
// then: the same device, inode and change time mean the same, unchanged file.
struct SRangeFile {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec changed = {};

  ~SRangeFile() { Forget(); }
  void Forget() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  bool Holds(const struct stat& st) const {
    return fd >= 0 && st.st_dev == device && st.st_ino == inode && st.st_ctim.tv_sec == changed.tv_sec &&
           st.st_ctim.tv_nsec == changed.tv_nsec;
  }
};
thread_local SRangeFile tRangeFile;

}  // namespace

IFileRead* DISK_OpenFileRead(const char* path) {
  uint64_t size;
  return DISK_OpenFileRead(path, size);
}

IFileRead* DISK_OpenFileRead(const char* path, uint64_t& size) {
  size = 0;
  char native[DISK_NATIVE_PATH_SIZE];
  if (!path || !DISK_NativePath(path, native)) return nullptr;
  // A name that is there as spelled resolves to itself: only another spelling needs
  // the folder searched.
  struct stat st;
  int fd = OpenRegularRead(native, st);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR) && DISK_ResolvePath(path, native))
    fd = OpenRegularRead(native, st);
  if (fd < 0) return nullptr;
  size = uint64_t(st.st_size);
  return new CDiskFileRead(fd, st.st_size);
}

win32::FileStamp DISK_StampOfOpenFile(IFileRead* in, const char* path) {
  auto* file = dynamic_cast<CDiskFileRead*>(in);
  char native[DISK_NATIVE_PATH_SIZE];
  if (!file || !path || !DISK_NativePath(path, native)) return win32::FileStamp();
  return win32::FileStamp::OfOpen(native, file->Fd());
}

IFileWrite* DISK_CreateFileWrite(const char* path, const win32::FileStamp& known) {
  char native[DISK_NATIVE_PATH_SIZE];
  if (!path || !DISK_ResolveForCreate(path, native)) {
    DISK_SetLastSaveFailure("Invalid path", path ? "its path is longer than a path may be" : "no file is named");
    return nullptr;
  }
  // As on Windows, a read-only file is not overwritten, whoever asks; nor is a
  // link replaced, or anything but a file.
  auto* save = new win32::FileSave();
  if (!save->Begin(native, win32::NewFileMode(), known)) {
    DISK_SetLastSaveFailure(save->Error().c_str(), save->Reason().c_str());
    delete save;
    return nullptr;
  }
  int fd = dup(save->Fd());
  FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    if (fd >= 0) close(fd);
    delete save;
    return nullptr;
  }
  return new CDiskFile(save, file);
}

uint8_t* DISK_ReadFileRange(const char* path, uint64_t offset, uint32_t length,
                            uint8_t* (*reserve)(void* context, uint32_t size), void* context) {
  char native[DISK_NATIVE_PATH_SIZE];
  if (!path || !reserve || !DISK_NativePath(path, native)) return nullptr;
  // A name that is there as spelled resolves to itself: only another spelling needs
  // the folder searched.
  struct stat st;
  if (stat(native, &st) != 0 && (!DISK_ResolvePath(path, native) || stat(native, &st) != 0)) return nullptr;
  SRangeFile& file = tRangeFile;
  if (!file.Holds(st)) {
    file.Forget();
    int fd = OpenRegularRead(native, st);
    if (fd < 0) return nullptr;
    file.fd = fd;
    file.device = st.st_dev;
    file.inode = st.st_ino;
    file.changed = st.st_ctim;
  }
  if (offset + length > uint64_t(st.st_size)) return nullptr;
  uint8_t* bytes = reserve(context, length);
  if (!bytes || !ReadAt(file.fd, bytes, length, off_t(offset))) return nullptr;
  return bytes;
}

void DISK_ForgetFileRange() { tRangeFile.Forget(); }

}  // namespace TRV
