// The disk stream: one C library file stream behind both stream interfaces.
#include <sys/stat.h>

#include <cstdio>

#include "Core/Disk.h"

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

// Opens `native` with `mode`; refuses folders, which the C library on this
// platform would open.
FILE* OpenRegular(const char* native, const char* mode) {
  FILE* file = std::fopen(native, mode);
  if (!file) return nullptr;
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

}  // namespace

IFileRead* DISK_OpenFileRead(const char* path) {
  char native[DISK_NATIVE_PATH_SIZE];
  if (!path || !DISK_ResolvePath(path, native)) return nullptr;
  FILE* file = OpenRegular(native, "rb");
  return file ? new CDiskFile(file) : nullptr;
}

IFileWrite* DISK_CreateFileWrite(const char* path) {
  char native[DISK_NATIVE_PATH_SIZE];
  if (!path || !DISK_ResolveForCreate(path, native)) return nullptr;
  // As on Windows, a read-only file is not overwritten, whoever asks.
  struct stat st;
  if (stat(native, &st) == 0 && !(st.st_mode & S_IWUSR)) return nullptr;
  FILE* file = OpenRegular(native, "wb");
  return file ? new CDiskFile(file) : nullptr;
}

}  // namespace TRV
