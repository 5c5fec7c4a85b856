// Archives over memory and files.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstring>

#include "engine/Archive.h"

// Archives move bytes through one Serialize call whose direction is set by the loading or saving
// flag. The memory and file readers copy bytes out and, on a short read, zero the rest and set the
// error flag; the writers append to a vector or write to a temporary file. The file writer
// publishes its bytes only in Close, which syncs, renames the temporary file onto the target and
// syncs the folder; destroying it without Close removes the temporary file. On a big-endian host a
// value is byte-reversed around Serialize, then reversed back.
void FArchive::ByteOrderSerialize(void* V, int32_t Length) {
  if constexpr (std::endian::native == std::endian::little) {
    Serialize(V, Length);
  } else {
    uint8_t* b = static_cast<uint8_t*>(V);
    uint8_t tmp[16];
    if (Length > 16) return SetError();
    for (int32_t i = 0; i < Length; ++i) tmp[i] = b[Length - 1 - i];
    Serialize(tmp, Length);
    for (int32_t i = 0; i < Length; ++i) b[i] = tmp[Length - 1 - i];
  }
}

// The length goes first as an int32, then the bytes with no terminator.
FArchive& operator<<(FArchive& Ar, FString& V) {
  int32_t len = Ar.IsLoading() ? 0 : V.Len();
  Ar << len;
  if (Ar.IsLoading()) {
    // A loaded length is checked against what remains before anything is allocated: with TotalSize
    // 100 and Tell 10, a length of 95 sets the error.
    if (len < 0 || Ar.IsError() || len > Ar.TotalSize() - Ar.Tell()) {
      Ar.SetError();
      return Ar;
    }
    std::string s(static_cast<size_t>(len), '\0');
    Ar.Serialize(s.data(), len);
    V = FString(std::move(s));
  } else {
    Ar.Serialize(const_cast<char*>(*V), len);
  }
  return Ar;
}

FBufferReader::FBufferReader(const void* InData, int64_t InSize)
    : Data(static_cast<const uint8_t*>(InData)), Size(InSize < 0 ? 0 : InSize) {
  ArIsLoading = true;
}

void FBufferReader::Serialize(void* V, int64_t Length) {
  if (Length <= 0) return;
  // The read is clamped to what is left: with Size 10, Pos 8 and Length 4, two bytes are copied
  // and two are zeroed.
  int64_t n = Size - Pos < Length ? Size - Pos : Length;
  if (n > 0) std::memcpy(V, Data + Pos, static_cast<size_t>(n));
  Pos += n;
  if (n < Length) {
    std::memset(static_cast<uint8_t*>(V) + n, 0, static_cast<size_t>(Length - n));
    ArIsError = true;
  }
}

FBufferWriter::FBufferWriter(std::vector<uint8_t>& InBytes) : Bytes(InBytes) { ArIsSaving = true; }

void FBufferWriter::Serialize(void* V, int64_t Length) {
  if (Length <= 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(V);
  Bytes.insert(Bytes.end(), p, p + Length);
}

FArchiveFileReader::FArchiveFileReader(int InFd, int64_t InSize) : Fd(InFd), Size(InSize) { ArIsLoading = true; }

FArchiveFileReader::~FArchiveFileReader() { ::close(Fd); }

void FArchiveFileReader::Serialize(void* V, int64_t Length) {
  if (Length <= 0) return;
  uint8_t* out = static_cast<uint8_t*>(V);
  int64_t done = 0;
  while (done < Length) {
    // A read may return fewer bytes than asked, so it loops; end of file (0) or a failure (-1)
    // stops it.
    ssize_t n = ::read(Fd, out + done, static_cast<size_t>(Length - done));
    if (n <= 0) break;
    done += n;
  }
  Pos += done;
  if (done < Length) {
    std::memset(out + done, 0, static_cast<size_t>(Length - done));
    ArIsError = true;
  }
}

FArchiveFileWriter::FArchiveFileWriter(int InFd, FString InTemp, FString InTarget)
    : Fd(InFd), TempPath(std::move(InTemp)), TargetPath(std::move(InTarget)) {
  ArIsSaving = true;
}

FArchiveFileWriter::~FArchiveFileWriter() {
  if (Fd >= 0) {
    ::close(Fd);
    ::unlink(*TempPath);
  }
}

void FArchiveFileWriter::Serialize(void* V, int64_t Length) {
  if (Length <= 0 || Fd < 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(V);
  int64_t done = 0;
  while (done < Length) {
    ssize_t n = ::write(Fd, p + done, static_cast<size_t>(Length - done));
    if (n <= 0) {
      ArIsError = true;
      return;
    }
    done += n;
  }
  Pos += done;
}

bool FArchiveFileWriter::Close() {
  if (Fd < 0) return false;
  // The bytes are flushed before the rename puts them under the target name; a failed close also
  // fails the whole call, and Fd is set to -1 so the destructor leaves the file alone.
  bool ok = !ArIsError && ::fsync(Fd) == 0;
  ok = (::close(Fd) == 0) && ok;
  Fd = -1;
  if (ok) ok = ::rename(*TempPath, *TargetPath) == 0;
  if (!ok) {
    ::unlink(*TempPath);
    return false;
  }
  FString folder = TargetPath;
  int32_t slash = folder.InStr("/", true);
  // A slash at 0 gives "/", and no slash (negative) gives ".".
  folder = slash > 0 ? folder.Left(slash) : FString(slash == 0 ? "/" : ".");
  // Syncing the folder keeps the rename; a failure here is ignored because the file is already in
  // place.
  int dfd = ::open(*folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}
