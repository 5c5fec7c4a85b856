#include "Core/WholeFile.h"

#include <cstring>

#include "Core/Disk.h"
#include "Core/Log.h"

namespace TRV {

namespace {

// Bytes read at a time: a file's memory grows with what it has given.
constexpr uint32_t kPiece = 65536;

}  // namespace

bool DISK_ReadWholeFile(const char* path, CDatString& bytes, uint64_t most, CDatString* tooLarge) {
  if (tooLarge) tooLarge->Set(nullptr);
  if (most > DISK_WHOLE_FILE_MOST) most = DISK_WHOLE_FILE_MOST;
  uint64_t size = 0;
  IFileRead* in = DISK_OpenFileRead(path, size);
  if (!in) return false;
  if (size > most) {
    in->FileClose();
    CDatString reason;
    reason.Setf("the file holds %llu bytes, more than the %llu bytes that can be read", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(most));
    LOG_Logf("DISK_ReadWholeFile: %s: %s", path, *reason);
    if (tooLarge) *tooLarge = std::move(reason);
    return false;
  }
  // The size is the file's as it was opened: a file that grows meanwhile is read
  // no further, one that shrinks as far as it goes.
  CDatString read;
  const uint32_t length = uint32_t(size);
  for (uint32_t done = 0; done < length;) {
    const uint32_t left = length - done;
    const uint32_t n = left < kPiece ? left : kPiece;
    const uint32_t at = read.Add(n);
    if (!in->FileRead(&read[at], n)) {
      read.SetCount(at);
      break;
    }
    done += n;
  }
  in->FileClose();
  read[read.Add(1)] = 0;
  bytes = std::move(read);
  return true;
}

bool DISK_WriteFixedBlock(IFileWrite* file, const CDatString& text, uint32_t length) {
  if (!file) return false;
  if (length == 0) return true;
  TDatArray<char> bytes;
  bytes.AddZeroed(length);
  const uint32_t have = text.GetLength();
  std::memcpy(bytes.GetData(), *text, have < length ? have : length);
  return file->FileWrite(bytes.GetData(), length);
}

}  // namespace TRV
