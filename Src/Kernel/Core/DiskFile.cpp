// The disk stream: one C library file stream behind both stream interfaces.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Core/Disk.h"
#include "win32/FileSave.h"

namespace TRV {

namespace {

// The stream keeps its own position, so that reads and seeks never ask the C library
// for it (each such question is a system call). A read stream also keeps the size its
// file had when opened, seeks only by moving that position, and reads a large
// request straight from the file at it; the C library's stream is brought to the
// position only when a small read needs its buffer.
class CDiskFile final : public IFileReadWrite {
 public:
  CDiskFile(FILE* file, bool write) : mFile(file) {
    // Our own buffer spares the C library the look at the file it takes to size one.
    std::setvbuf(file, mBuffer, _IOFBF, sizeof mBuffer);
    struct stat st;
    if (!write && fstat(fileno(file), &st) == 0) mSizeAtOpen = st.st_size;
  }

  bool FileClose() override {
    std::fclose(mFile);
    mFile = nullptr;
    return IFile::FileClose();
  }
  bool FileIsOpen() override { return true; }
  bool FileSeek(uint32_t position) override { return SeekTo(off_t(position)); }
  bool FileSeekCur(int32_t offset) override {
    if (mPosition + offset < 0) return false;
    return SeekTo(mPosition + offset);
  }
  // The C library's meaning: a positive offset lies past the end (memory streams
  // move back from the end instead).
  bool FileSeekEnd(int32_t offset) override {
    if (IsReadStream()) {
      if (mSizeAtOpen + offset < 0) return false;
      return SeekTo(mSizeAtOpen + offset);
    }
    if (fseeko(mFile, off_t(offset), SEEK_END) != 0) return false;
    mPosition = ftello(mFile);
    return true;
  }
  uint32_t FileTell() override { return uint32_t(mPosition); }
  uint32_t FileSize() override {
    if (IsReadStream()) return uint32_t(mSizeAtOpen);
    fseeko(mFile, 0, SEEK_END);
    off_t size = ftello(mFile);
    fseeko(mFile, mPosition, SEEK_SET);
    return uint32_t(size);
  }
  void* FileGetBuffer() override { return nullptr; }

  // All or nothing: a short transfer puts the position back where it was.
  bool FileRead(void* buffer, uint32_t length) override {
    if (length == 0) return true;
    if (!buffer) return false;
    if (IsReadStream() && length >= sizeof mBuffer) return ReadDirect(static_cast<uint8_t*>(buffer), length);
    if (mStdioBehind && fseeko(mFile, mPosition, SEEK_SET) != 0) return false;
    mStdioBehind = false;
    if (std::fread(buffer, 1, length, mFile) == length) {
      mPosition += length;
      return true;
    }
    std::clearerr(mFile);
    fseeko(mFile, mPosition, SEEK_SET);
    return false;
  }
  bool FileWrite(const void* buffer, uint32_t length) override {
    if (length == 0) return true;
    if (!buffer) return false;
    if (std::fwrite(buffer, 1, length, mFile) == length) {
      mPosition += length;
      return true;
    }
    std::clearerr(mFile);
    fseeko(mFile, mPosition, SEEK_SET);
    return false;
  }

 protected:
  ~CDiskFile() override {
    if (mFile) std::fclose(mFile);
  }

 private:
  bool IsReadStream() const { return mSizeAtOpen >= 0; }

  bool SeekTo(off_t position) {
    if (IsReadStream()) {
      mPosition = position;
      mStdioBehind = true;
      return true;
    }
    if (fseeko(mFile, position, SEEK_SET) != 0) return false;
    mPosition = position;
    return true;
  }

  // `length` bytes at the position, past the C library's buffer; the stream is then
  // behind the position.
  bool ReadDirect(uint8_t* buffer, uint32_t length) {
    uint32_t done = 0;
    while (done < length) {
      ssize_t n = pread(fileno(mFile), buffer + done, length - done, mPosition + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += uint32_t(n);
    }
    mPosition += length;
    mStdioBehind = true;
    return true;
  }

  FILE* mFile;  // owned
  off_t mPosition = 0;        // bytes from the start
  off_t mSizeAtOpen = -1;     // a read stream's file size when opened; -1 for a write stream
  bool mStdioBehind = false;  // the C library's stream is not at mPosition
  char mBuffer[16384];        // the C library's stream buffer
};

// Opens `native` for reading or (`write`) as a new or emptied file. Only regular
// files are opened: a folder, or a FIFO or device planted at the name, is refused,
// and the open itself never waits (on a FIFO without a writer, say).
FILE* OpenRegular(const char* native, bool write) {
  int fd = -1;
  if (!write) {
    fd = win32::OpenRegularFileRead(native);
  } else {
    fd = open(native, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0)) {
      close(fd);
      fd = -1;
    }
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, write ? "wb" : "rb");
  if (!file) close(fd);
  return file;
}

}  // namespace

IFileRead* DISK_OpenFileRead(const char* path) {
  char native[DISK_NATIVE_PATH_SIZE];
  if (!path || !DISK_ResolvePath(path, native)) return nullptr;
  FILE* file = OpenRegular(native, false);
  return file ? new CDiskFile(file, false) : nullptr;
}

IFileWrite* DISK_CreateFileWrite(const char* path) {
  char native[DISK_NATIVE_PATH_SIZE];
  if (!path || !DISK_ResolveForCreate(path, native)) return nullptr;
  // As on Windows, a read-only file is not overwritten, whoever asks.
  struct stat st;
  if (stat(native, &st) == 0 && !(st.st_mode & S_IWUSR)) return nullptr;
  FILE* file = OpenRegular(native, true);
  return file ? new CDiskFile(file, true) : nullptr;
}

}  // namespace TRV
