// Files read whole by path, on whatever a hostile folder holds there (the first
// byte picks it, see PlantedPath.h; the second the reader's limit; the third the
// format: text, bounded by that limit alone, or the 3D Studio or bitmap format of
// the importers, with their own limits and their look at the first bytes): a file
// or a link to one reads exactly as its bytes, a sparse file as its bytes and the
// zeros of its holes, unless its first bytes are not the format's, when it is
// refused for the format's reason, or it is larger than the limit, when it is
// refused with its size and the limit as the reason, both before the rest is
// read; a FIFO, a folder or a dangling link is refused without blocking. Sparse
// files grow by a few MiB or to 4 GiB and more, past what a whole-file read can
// hold: they cost no disk.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Core/WholeFile.h"
#include "Core/fuzz/CorpusSeeds.h"
#include "Core/fuzz/FuzzLogTarget.h"
#include "Core/fuzz/PlantedPath.h"
#include "Editor/Mesh3ds.h"
#include "Orb/BumpMap.h"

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

// Sparse files of 4 and 5 GiB (the selector's upper bits, see SparseSize) for each
// format: zeros, which no binary format begins with, and each format's own first
// bytes, which its size then refuses.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  constexpr uint8_t k4GiB = plantedpath::kSparse + 21 * plantedpath::kKindCount;  // 131: step 16
  constexpr uint8_t k5GiB = plantedpath::kSparse + 22 * plantedpath::kKindCount;  // 137: step 17
  std::vector<uint8_t> bmp(54, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = 54;
  bmp[18] = 4;
  bmp[22] = 1;
  bmp[28] = 24;
  fuzzseeds::Seeds seeds = {{"seed_text_sparse_4_gib", {k4GiB, 0, 0, 't', 'e', 'x', 't'}},
                            {"seed_3ds_zeros_4_gib", {k4GiB, 0, 1}},
                            {"seed_3ds_main_chunk_5_gib", {k5GiB, 0, 1, 0x4D, 0x4D, 6, 0, 0, 0}},
                            {"seed_3ds_short", {plantedpath::kFile, 0, 1, 'M', 'M'}},
                            {"seed_bmp_zeros_5_gib", {k5GiB, 0, 2}}};
  std::vector<uint8_t> bmpSparse{k5GiB, 0, 2};
  bmpSparse.insert(bmpSparse.end(), bmp.begin(), bmp.end());
  seeds.push_back({"seed_bmp_header_5_gib", bmpSparse});
  fuzzseeds::SeedCorpusFolders(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  if (size < 3) return 0;
  const uint8_t selector = data[0];
  const TRV::SDiskWholeFileFormat text{Most(data[1])};
  const TRV::SDiskWholeFileFormat* const formats[] = {&text, &TRV::MESH_3DS_FORMAT, &TRV::ORB_BUMP_FORMAT};
  const TRV::SDiskWholeFileFormat& format = *formats[data[2] % 3];
  const uint8_t* bytes = data + 3;
  const size_t length = size - 3;
  const uint8_t kind = selector % plantedpath::kKindCount;
  const bool sparse = kind == plantedpath::kSparse;
  const std::string path = plantedpath::Plant("whole_file", "Fuzz.bin", sparse ? kind : selector, bytes, length);
  uint64_t fileSize = length;
  if (sparse) {
    fileSize = SparseSize(selector, length);
    if (truncate(path.c_str(), off_t(fileSize)) != 0) return 0;
  }
  TRV::CDatString read("unread");
  TRV::SDiskWholeFileRefusal refusal;
  refusal.reason = "stale";
  const bool ok = TRV::DISK_ReadWholeFile(path.c_str(), read, format, &refusal);
  switch (kind) {
    case plantedpath::kFile:
    case plantedpath::kLinkToFile:
    case plantedpath::kSparse: {
      // What the format is shown: the first bytes, holes read as zeros.
      if (format.header) {
        const uint64_t shown = fileSize < format.headerBytes ? fileSize : format.headerBytes;
        std::string head(size_t(shown), '\0');
        std::memcpy(head.data(), bytes, length < shown ? length : size_t(shown));
        TRV::CDatString reason;
        if (!format.header(reinterpret_cast<const uint8_t*>(head.data()), uint32_t(shown), fileSize, reason)) {
          Check(!ok && std::strcmp(*read, "unread") == 0 && refusal.kind == TRV::DISK_WHOLE_FILE_NOT_THE_FORMAT);
          Check(reason.GetLength() == 0 || std::strcmp(*reason, *refusal.reason) == 0);
          break;
        }
      }
      const uint64_t limit = format.most < TRV::DISK_WHOLE_FILE_MOST ? format.most : TRV::DISK_WHOLE_FILE_MOST;
      if (fileSize > limit) {
        Check(!ok && std::strcmp(*read, "unread") == 0 && refusal.kind == TRV::DISK_WHOLE_FILE_TOO_LARGE);
        const std::string reason = "the file holds " + std::to_string(fileSize) + " bytes, more than the " +
                                   std::to_string(limit) + " bytes that can be read";
        Check(reason == *refusal.reason);
        break;
      }
      Check(ok && refusal.kind == TRV::DISK_WHOLE_FILE_NOT_REFUSED && refusal.reason.GetLength() == 0);
      Check(read.GetLength() == fileSize && (*read)[fileSize] == '\0');
      Check(length == 0 || std::memcmp(*read, bytes, length) == 0);
      for (uint64_t i = length; i < fileSize; ++i) Check((*read)[i] == '\0');
      break;
    }
    default:
      Check(!ok && refusal.kind == TRV::DISK_WHOLE_FILE_NOT_REFUSED && refusal.reason.GetLength() == 0 &&
            std::strcmp(*read, "unread") == 0);
      break;
  }
  return 0;
}
