// Files read whole by path, on whatever a hostile folder holds there (the first
// byte picks it, see PlantedPath.h; the second the reader's limit): a file or a
// link to one reads exactly as its bytes, a sparse file as its bytes and the
// zeros of its holes, unless it is larger than the limit, when it is refused
// before it is read with its size and the limit as the reason; a FIFO, a folder or
// a dangling link is refused without blocking. Sparse files grow by a few MiB or
// to 4 GiB and more, past what a whole-file read can hold: they cost no disk.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/WholeFile.h"
#include "Core/fuzz/FuzzLogTarget.h"
#include "Core/fuzz/PlantedPath.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The size of a sparse file, by the upper bits of the selector (0 to 31): the
// bytes and up to 15 MiB of holes, or 4 to 19 GiB.
uint64_t SparseSize(uint8_t selector, size_t size) {
  const uint64_t step = selector >> 3;
  return step < 16 ? size + (step << 20) : (4 + (step - 16)) << 30;
}

// The reader's limit: 0 stands for the largest; otherwise a few bytes to a few
// MiB, below and above the sizes planted.
uint64_t Most(uint8_t choice) { return choice == 0 ? TRV::DISK_WHOLE_FILE_MOST : uint64_t(choice) << (choice & 15); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  if (size < 2) return 0;
  const uint8_t selector = data[0];
  const uint64_t most = Most(data[1]);
  const uint8_t* bytes = data + 2;
  const size_t length = size - 2;
  const uint8_t kind = selector % plantedpath::kKindCount;
  const bool sparse = kind == plantedpath::kSparse;
  const std::string path = plantedpath::Plant("whole_file", "Fuzz.bin", sparse ? kind : selector, bytes, length);
  uint64_t fileSize = length;
  if (sparse) {
    fileSize = SparseSize(selector, length);
    if (truncate(path.c_str(), off_t(fileSize)) != 0) return 0;
  }
  TRV::CDatString read("unread"), tooLarge("stale");
  const bool ok = TRV::DISK_ReadWholeFile(path.c_str(), read, most, &tooLarge);
  switch (kind) {
    case plantedpath::kFile:
    case plantedpath::kLinkToFile:
    case plantedpath::kSparse: {
      const uint64_t limit = most < TRV::DISK_WHOLE_FILE_MOST ? most : TRV::DISK_WHOLE_FILE_MOST;
      if (fileSize > limit) {
        Check(!ok && std::strcmp(*read, "unread") == 0);
        const std::string reason = "the file holds " + std::to_string(fileSize) + " bytes, more than the " +
                                   std::to_string(limit) + " bytes that can be read";
        Check(reason == *tooLarge);
        break;
      }
      Check(ok && tooLarge.GetLength() == 0 && read.GetLength() == fileSize && (*read)[fileSize] == '\0');
      Check(length == 0 || std::memcmp(*read, bytes, length) == 0);
      for (uint64_t i = length; i < fileSize; ++i) Check((*read)[i] == '\0');
      break;
    }
    default: Check(!ok && tooLarge.GetLength() == 0 && std::strcmp(*read, "unread") == 0); break;
  }
  return 0;
}
