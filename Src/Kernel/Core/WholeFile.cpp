#include "Core/WholeFile.h"

#include <cstring>

#include "Core/Disk.h"

namespace TRV {

bool DISK_ReadWholeFile(const char* path, CDatString& bytes) {
  IFileRead* in = DISK_OpenFileRead(path);
  if (!in) return false;
  TDatArray<char> read;
  char chunk[65536];
  for (;;) {
    const uint32_t left = in->FileSize() > in->FileTell() ? in->FileSize() - in->FileTell() : 0;
    const uint32_t n = left < sizeof(chunk) ? left : uint32_t(sizeof(chunk));
    if (n == 0 || !in->FileRead(chunk, n)) break;
    const uint32_t at = read.Add(n);
    std::memcpy(&read[at], chunk, n);
  }
  in->FileClose();
  bytes.SetCount(read.GetCount() + 1);
  if (read.GetCount()) std::memcpy(bytes.GetData(), read.GetData(), read.GetCount());
  bytes[read.GetCount()] = 0;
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
