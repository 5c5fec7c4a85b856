// The disk stream: one C library file stream behind both stream interfaces.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "Core/Disk.h"
#include "win32/FileSave.h"

namespace TRV {

namespace {

class CDiskFile final : public IFileReadWrite {
 public:
  explicit CDiskFile(FILE* file) : mFile(file) {}

  bool FileClose() override {
    std::fclose(mFile);
    mFile = nullptr;
    return IFile::FileClose();
  }
  bool FileIsOpen() override { return true; }
  bool FileSeek(uint32_t position) override { return fseeko(mFile, off_t(position), SEEK_SET) == 0; }
  bool FileSeekCur(int32_t offset) override { return fseeko(mFile, off_t(offset), SEEK_CUR) == 0; }
  // The C library's meaning: a positive offset lies past the end (memory streams
  // move back from the end instead).
  bool FileSeekEnd(int32_t offset) override { return fseeko(mFile, off_t(offset), SEEK_END) == 0; }
  uint32_t FileTell() override { return uint32_t(ftello(mFile)); }
  uint32_t FileSize() override {
    off_t position = ftello(mFile);
    fseeko(mFile, 0, SEEK_END);
    off_t size = ftello(mFile);
    fseeko(mFile, position, SEEK_SET);
    return uint32_t(size);
  }
  void* FileGetBuffer() override { return nullptr; }

  // All or nothing: a short transfer puts the position back where it was.
  bool FileRead(void* buffer, uint32_t length) override {
    if (length == 0) return true;
    if (!buffer) return false;
    off_t position = ftello(mFile);
    if (std::fread(buffer, 1, length, mFile) == length) return true;
    std::clearerr(mFile);
    fseeko(mFile, position, SEEK_SET);
    return false;
  }
  bool FileWrite(const void* buffer, uint32_t length) override {
    if (length == 0) return true;
    if (!buffer) return false;
    off_t position = ftello(mFile);
    if (std::fwrite(buffer, 1, length, mFile) == length) return true;
    std::clearerr(mFile);
    fseeko(mFile, position, SEEK_SET);
    return false;
  }

 protected:
  ~CDiskFile() override {
    if (mFile) std::fclose(mFile);
  }

 private:
  FILE* mFile;  // owned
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
  return file ? new CDiskFile(file) : nullptr;
}

IFileWrite* DISK_CreateFileWrite(const char* path) {
  char native[DISK_NATIVE_PATH_SIZE];
  if (!path || !DISK_ResolveForCreate(path, native)) return nullptr;
  // As on Windows, a read-only file is not overwritten, whoever asks.
  struct stat st;
  if (stat(native, &st) == 0 && !(st.st_mode & S_IWUSR)) return nullptr;
  FILE* file = OpenRegular(native, true);
  return file ? new CDiskFile(file) : nullptr;
}

}  // namespace TRV
