// The PSK and PSA readers on generated files (a 10,000-point mesh of about 0.9 MB;
// 120,000 keys of 60 bones, about 3.8 MB) beside a plain fread of the same file
// from the page cache. Bytes per second are the file's size.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../Src/Plugins/Meshport/tests/ChunkFileWriter.h"
#include "ChunkFile.h"

namespace {

// A file written once per process in a private temporary folder.
class BenchFile {
 public:
  explicit BenchFile(const std::vector<uint8_t>& bytes, const char* name) : size(bytes.size()) {
    char folder[] = "/tmp/meshportbenchXXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    path = folder_ + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~BenchFile() {
    std::remove(path.c_str());
    rmdir(folder_.c_str());
  }
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;
  std::string path;
  size_t size;

 private:
  std::string folder_;
};

const BenchFile& Psk() {
  static BenchFile f(meshport_test::SamplePsk(10000, 12000, 20000, 4, 60, 30000), "Mesh.psk");
  return f;
}
const BenchFile& Psa() {
  static BenchFile f(meshport_test::SamplePsa(60, 2000), "Anims.psa");
  return f;
}

void PlainRead(benchmark::State& state, const BenchFile& file) {
  std::vector<uint8_t> buffer(file.size);
  for (auto _ : state) {
    FILE* f = std::fopen(file.path.c_str(), "rb");
    size_t n = f ? std::fread(buffer.data(), 1, buffer.size(), f) : 0;
    if (f) std::fclose(f);
    if (n != file.size) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

template <typename File>
void ReaderRead(benchmark::State& state, const BenchFile& file, bool (*read)(const char*, File&)) {
  for (auto _ : state) {
    File f;
    if (!read(file.path.c_str(), f)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(&f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}

void BM_PskRead(benchmark::State& state) { ReaderRead(state, Psk(), Meshport::PskFileRead); }
void BM_PskPlainFread(benchmark::State& state) { PlainRead(state, Psk()); }
void BM_PsaRead(benchmark::State& state) { ReaderRead(state, Psa(), Meshport::PsaFileRead); }
void BM_PsaPlainFread(benchmark::State& state) { PlainRead(state, Psa()); }

BENCHMARK(BM_PskRead);
BENCHMARK(BM_PskPlainFread);
BENCHMARK(BM_PsaRead);
BENCHMARK(BM_PsaPlainFread);

}  // namespace
