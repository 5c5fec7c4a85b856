#include "Core/DiskSave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Core/Disk.h"
#include "win32/FileSave.h"

namespace TRV {

// A buffered stream on the temporary: writes and seeks like a disk stream, and
// remembers any failure (a short write, a flush or close that failed) for the
// commit.
class CDiskSave::CStream final : public IFileWrite {
 public:
  explicit CStream(FILE* file) : mFile(file) {}

  // Flushes and closes the buffer; the stream itself belongs to the save.
  bool FileClose() override {
    if (!mFile) return !mFailed;
    if (std::fflush(mFile) != 0 || std::ferror(mFile)) Failed(errno);
    if (std::fclose(mFile) != 0) Failed(errno);
    mFile = nullptr;
    return !mFailed;
  }
  bool FileIsOpen() override { return mFile != nullptr; }
  // A seek writes out what the buffer holds first: a write that fails there (a
  // full disk) is the save's failure, and its reason.
  bool FileSeek(uint32_t position) override { return Seek(off_t(position), SEEK_SET); }
  bool FileSeekCur(int32_t offset) override { return Seek(off_t(offset), SEEK_CUR); }
  bool FileSeekEnd(int32_t offset) override { return Seek(off_t(offset), SEEK_END); }
  uint32_t FileTell() override { return mFile ? uint32_t(ftello(mFile)) : 0; }
  // The size written so far, as the file holds it once the buffer is flushed.
  uint32_t FileSize() override {
    struct stat st;
    if (!mFile || std::fflush(mFile) != 0 || fstat(fileno(mFile), &st) != 0) {
      Failed(mFile ? errno : EBADF);
      return 0;
    }
    return uint32_t(st.st_size);
  }
  void* FileGetBuffer() override { return nullptr; }
  bool FileWrite(const void* buffer, uint32_t length) override {
    if (length == 0) return true;
    if (!buffer || !mFile) return false;
    off_t position = ftello(mFile);
    if (std::fwrite(buffer, 1, length, mFile) == length) return true;
    Failed(errno);
    std::clearerr(mFile);
    fseeko(mFile, position, SEEK_SET);
    return false;
  }

  bool Failed() const { return mFailed; }
  bool Seek(off_t offset, int whence) {
    if (!mFile) return false;
    if (fseeko(mFile, offset, whence) == 0) return true;
    if (std::ferror(mFile)) {
      Failed(errno);
      std::clearerr(mFile);
    }
    return false;
  }
  // errno of the first write, flush or close that failed.
  int Error() const { return mError; }
  void Destroy() {
    FileClose();
    IFile::FileClose();
  }

 protected:
  ~CStream() override = default;

 private:
  void Failed(int error) {
    if (!mFailed) mError = error ? error : EIO;
    mFailed = true;
  }

  FILE* mFile;  // owned
  bool mFailed = false;
  int mError = 0;
};

CDiskSave::~CDiskSave() { DiskSaveAbandon(); }

void CDiskSave::TakeOutcome() {
  if (!mSave) return;
  mChanged = mSave->Changed();
  mDeclined = mSave->Declined();
  mWritten = mSave->Written();
}

IFileWrite* CDiskSave::DiskSaveBegin(const char* path, const win32::FileStamp& known) {
  DiskSaveAbandon();
  mChanged = mDeclined = false;
  mWritten = win32::FileStamp();
  char native[DISK_NATIVE_PATH_SIZE];
  if (!path || !DISK_ResolveForCreate(path, native)) {
    DISK_SetLastSaveFailure("Invalid path", path ? "its path is longer than a path may be" : "no file is named");
    return nullptr;
  }
  mSave = new win32::FileSave();
  if (!mSave->Begin(native, win32::NewFileMode(), known)) {
    TakeOutcome();
    DISK_SetLastSaveFailure(mSave->Error().c_str(), mSave->Reason().c_str());
    DiskSaveAbandon();
    return nullptr;
  }
  int fd = dup(mSave->Fd());
  FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    if (fd >= 0) close(fd);
    DISK_SetLastError("Unknown error");
    DiskSaveAbandon();
    return nullptr;
  }
  mStream = new CStream(file);
  return mStream;
}

bool CDiskSave::DiskSaveCommit() {
  if (!mSave || !mStream) {
    DISK_SetLastError("Unknown error");
    return false;
  }
  // The buffer reaches the file before the file is synced and renamed.
  bool ok = mStream->FileClose() && !mStream->Failed();
  const int error = mStream->Error();
  mStream->Destroy();
  mStream = nullptr;
  if (!ok) {
    const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
    DISK_SetLastSaveFailure(full ? "Disk full" : "Unknown error",
                            win32::WhyNotWritten(mSave->TargetPath(), error).c_str());
    DiskSaveAbandon();
    return false;
  }
  ok = mSave->Commit();
  TakeOutcome();
  if (!ok) DISK_SetLastSaveFailure(mSave->Error().c_str(), mSave->Reason().c_str());
  delete mSave;
  mSave = nullptr;
  return ok;
}

CDatString CDiskSave::DiskSaveWriteFailure() const {
  if (!mSave || !mStream || !mStream->Failed()) return CDatString();
  return CDatString(win32::WhyNotWritten(mSave->TargetPath(), mStream->Error()).c_str());
}

void CDiskSave::DiskSaveAbandon() {
  if (mStream) mStream->Destroy();
  mStream = nullptr;
  if (mSave) mSave->Abandon();
  delete mSave;
  mSave = nullptr;
}

}  // namespace TRV
