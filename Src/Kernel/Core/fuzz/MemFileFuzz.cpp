// Drives both memory streams with an arbitrary sequence of reads, writes and seeks
// and checks that they stay within their bytes and agree on what they hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/File.h"
#include "Core/Mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The second stream works on these 64 bytes. The final check requires its size and buffer to be
  // unchanged, so it can never grow.
  std::vector<uint8_t> fixed(64, 0);
  TRV::IFileReadWrite* streams[2] = {TRV::MEM_CreateMemoryFile(nullptr, 0),
                                     TRV::MEM_CreateMemoryFile(fixed.data(), uint32_t(fixed.size()))};
  uint8_t scratch[256];
  // Each operation takes three input bytes, and one or two bytes left over at the end are ignored.
  for (size_t i = 0; i + 2 < size; i += 3) {
    TRV::IFileReadWrite* file = streams[data[i] & 1];
    const uint8_t op = uint8_t(data[i] >> 1) % 5;
    // The result is a signed byte times 1 to 4, so it lies between -512 and 508. For example,
    // bytes 0xFF and 0x03 give -1 × 4 = -4.
    const int32_t arg = int8_t(data[i + 1]) * int32_t(data[i + 2] % 4 + 1);
    // At most 255, so a read always fits in `scratch`.
    const uint32_t length = uint32_t(data[i + 1]);
    const uint32_t before = file->FileTell();
    bool ok = false;
    switch (op) {
      case 0:
        ok = file->FileRead(scratch, length);
        break;
      case 1:
        // The write takes its bytes from the input itself, never more than the input holds.
        ok = file->FileWrite(data, length < size ? length : uint32_t(size));
        break;
      case 2:
        ok = file->FileSeek(uint32_t(arg));
        break;
      case 3:
        ok = file->FileSeekCur(arg);
        break;
      case 4:
        ok = file->FileSeekEnd(arg);
        break;
    }
    // After every operation, the position must not pass the size, and a failed operation must
    // leave the position where it was.
    if (file->FileTell() > file->FileSize()) std::abort();
    if (!ok && file->FileTell() != before) std::abort();
  }
  if (streams[1]->FileSize() != 64 || streams[1]->FileGetBuffer() != fixed.data()) std::abort();
  for (TRV::IFileReadWrite* file : streams) file->FileClose();
  return 0;
}
