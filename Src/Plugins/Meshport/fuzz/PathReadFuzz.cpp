// The PSK and PSA readers by path, on whatever a hostile folder holds there: the
// input's bytes as a file or behind a link must read exactly as the same bytes in
// memory do; a FIFO, a folder or a dangling link is refused without blocking; a
// sparse file is read as its bytes and holes hold, and one of 4 GiB or more is refused
// before it is read (it costs no disk, and would cost minutes read whole). The
// first byte picks the reader (bit 0) and what is planted (the rest, see
// PlantedPath.h; a sparse file grows by our own sizes, below).
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ChunkFile.h"
#include "Core/fuzz/PlantedPath.h"
#include "FuzzSeeds.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

template <typename File>
void Compare(bool read, const File& fromPath, bool readBytes, const File& fromBytes);

template <>
void Compare(bool read, const Meshport::SPskFile& a, bool readBytes, const Meshport::SPskFile& b) {
  Check(read == readBytes);
  Check(a.points.GetCount() == b.points.GetCount() && a.vertices.GetCount() == b.vertices.GetCount() &&
        a.triangles.GetCount() == b.triangles.GetCount() && a.materials.GetCount() == b.materials.GetCount() &&
        a.bones.GetCount() == b.bones.GetCount() && a.weights.GetCount() == b.weights.GetCount());
}

template <>
void Compare(bool read, const Meshport::SPsaFile& a, bool readBytes, const Meshport::SPsaFile& b) {
  Check(read == readBytes);
  Check(a.bones.GetCount() == b.bones.GetCount() && a.animations.GetCount() == b.animations.GetCount() &&
        a.keys.GetCount() == b.keys.GetCount());
  if (a.keys.GetCount()) Check(std::memcmp(a.keys.GetData(), b.keys.GetData(), sizeof(a.keys[0])) == 0);
}

// The size a sparse file is grown to, by the upper bits of its kind (0 to 15): a
// few MiB of holes, read as far as its chunks go, or 4 to 11 GiB, past the
// largest file the readers take. (A file of a few GiB that they take may claim
// that many bytes of records and have them read, as it should: no input for a
// fuzzer's memory limit.)
uint64_t SparseSize(uint8_t kind, size_t size) {
  const uint64_t step = kind >> 3;
  return step < 8 ? size + (step << 20) : (4 + (step - 8)) << 30;
}

template <typename File>
void Run(uint8_t kind, const uint8_t* data, size_t size, const char* name,
         bool (*byPath)(const char*, File&), bool (*byBytes)(const void*, uint64_t, File&)) {
  const bool sparse = kind % plantedpath::kKindCount == plantedpath::kSparse;
  const std::string path =
      plantedpath::Plant("meshport_path", name, sparse ? uint8_t(plantedpath::kSparse) : kind, data, size);
  const uint64_t grown = sparse ? SparseSize(kind, size) : size;
  if (sparse && truncate(path.c_str(), off_t(grown)) != 0) return;
  File fromPath, fromBytes;
  const bool read = byPath(path.c_str(), fromPath);
  switch (kind % plantedpath::kKindCount) {
    case plantedpath::kFile:
    case plantedpath::kLinkToFile: Compare(read, fromPath, byBytes(data, size, fromBytes), fromBytes); break;
    case plantedpath::kFifo:
    case plantedpath::kFolder:
    case plantedpath::kDanglingLink: Check(!read); break;
    case plantedpath::kSparse: Check(grown < (uint64_t(4) << 30) || !read); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A PSK and a PSA as plain files, behind a link, sparse by a megabyte, and
  // sparse to 4 GiB and to 5 GiB.
  meshport_fuzz::Seeds seeds;
  const std::vector<uint8_t> psk = meshport_test::SamplePsk(3, 4, 2, 2, 3, 5), psa = meshport_test::SamplePsa(3, 4);
  const struct {
    uint8_t kind;
    const char* pskName;
    const char* psaName;
  } kinds[] = {{plantedpath::kFile, "seed_psk_file", "seed_psa_file"},
               {plantedpath::kLinkToFile, "seed_psk_link", "seed_psa_link"},
               {plantedpath::kSparse + plantedpath::kKindCount, "seed_psk_sparse", "seed_psa_sparse"},
               {plantedpath::kSparse + 10 * plantedpath::kKindCount, "seed_psk_sparse_4_gib", "seed_psa_sparse_4_gib"},
               {plantedpath::kSparse + 12 * plantedpath::kKindCount, "seed_psk_sparse_5_gib", "seed_psa_sparse_5_gib"}};
  for (const auto& k : kinds) {
    std::vector<uint8_t> a{uint8_t(k.kind << 1)}, b{uint8_t(k.kind << 1 | 1)};
    a.insert(a.end(), psk.begin(), psk.end());
    b.insert(b.end(), psa.begin(), psa.end());
    seeds.push_back({k.pskName, a});
    seeds.push_back({k.psaName, b});
  }
  // Values that are not numbers, refused alike by path and from bytes.
  std::vector<uint8_t> nanPsk{uint8_t(plantedpath::kFile << 1)}, nanPsa{uint8_t(plantedpath::kFile << 1 | 1)};
  const std::vector<uint8_t> pskNan = meshport_fuzz::NonFinitePsk(NAN), psaNan = meshport_fuzz::NonFinitePsa(NAN);
  nanPsk.insert(nanPsk.end(), pskNan.begin(), pskNan.end());
  nanPsa.insert(nanPsa.end(), psaNan.begin(), psaNan.end());
  seeds.push_back({"seed_psk_nan_point", nanPsk});
  seeds.push_back({"seed_psa_nan_rate", nanPsa});
  meshport_fuzz::SeedCorpusFolders(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  const uint8_t kind = selector >> 1;
  if (selector & 1)
    Run<Meshport::SPsaFile>(kind, data + 1, size - 1, "Anim.psa", &Meshport::PsaFileRead,
                            &Meshport::PsaFileReadFromBytes);
  else
    Run<Meshport::SPskFile>(kind, data + 1, size - 1, "Mesh.psk", &Meshport::PskFileRead,
                            &Meshport::PskFileReadFromBytes);
  return 0;
}
