#include "Core/WholeFile.h"

#include <cstring>

#include "Core/Disk.h"
#include "Core/Log.h"

namespace TRV {

namespace {

// Bytes read at a time: a file's memory grows with what it has given.
constexpr uint32_t kPiece = 65536;

}  // namespace

bool DISK_ReadWholeFile(const char* path, CDatString& bytes, const SDiskWholeFileFormat& format,
                        SDiskWholeFileRefusal* refusal) {
  if (refusal) *refusal = SDiskWholeFileRefusal();
  const uint64_t most = format.most < DISK_WHOLE_FILE_MOST ? format.most : DISK_WHOLE_FILE_MOST;
  uint64_t size = 0;
  IFileRead* in = DISK_OpenFileRead(path, size);
  if (!in) return false;
  const auto refuse = [&](EDiskWholeFileRefusal kind, CDatString& reason) {
    in->FileClose();
    LOG_Logf("DISK_ReadWholeFile: %s: %s", path, *reason);
    if (refusal) {
      refusal->kind = kind;
      refusal->reason = std::move(reason);
    }
    return false;
  };
  // The first bytes say what the file is; only they are read before it is judged.
  CDatString read;
  if (format.header) {
    const uint32_t want = size < format.headerBytes ? uint32_t(size) : format.headerBytes;
    const uint32_t at = read.Add(want);
    if (want && !in->FileRead(&read[at], want)) read.SetCount(0);  // shrunk meanwhile: it has no header
    CDatString reason;
    // Counted as an array: the NUL that makes it a string comes last.
    if (!format.header(reinterpret_cast<const uint8_t*>(read.GetData()), read.GetCount(), size, reason)) {
      if (!reason.GetLength()) reason = "its first bytes are not those of the format";
      return refuse(DISK_WHOLE_FILE_NOT_THE_FORMAT, reason);
    }
  }
  if (size > most) {
    CDatString reason;
    reason.Setf("the file holds %llu bytes, more than the %llu bytes that can be read", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(most));
    return refuse(DISK_WHOLE_FILE_TOO_LARGE, reason);
  }
  // The size is the file's as it was opened: a file that grows meanwhile is read
  // no further, one that shrinks as far as it goes.
  const uint32_t length = uint32_t(size);
  for (uint32_t done = read.GetCount(); done < length;) {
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

bool DISK_ReadWholeFile(const char* path, CDatString& bytes, uint64_t most, CDatString* tooLarge) {
  SDiskWholeFileRefusal refusal;
  const bool read = DISK_ReadWholeFile(path, bytes, SDiskWholeFileFormat{most}, &refusal);
  if (tooLarge) *tooLarge = std::move(refusal.reason);
  return read;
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
