// The engine layer's hot paths: parsing a conversation-sized profile file into
// sections beside a plain read of the same bytes, and name find/add beside
// std::unordered_map.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchFolder.h"
#include "engine/Core.h"

namespace {

// About 1 MB of .dlg text as the editor writes it.
std::string MakeDlg() {
  std::string s;
  // Nodes are added until the text reaches 1 MiB (1,048,576 bytes); the last node stops just past
  // that size.
  for (int i = 0; s.size() < (1u << 20); ++i) {
    s += "[Node" + std::to_string(i) + "]\nSpeaker=Tobel\nShortText=Hello there\nLongText=Welcome back, traveller.\n";
    s += "SoundFile=Quest.Node" + std::to_string(i) + "\nPriority=5\nCondition='Guard'.Health > 50\n";
    s += "NextNode=Node" + std::to_string(i + 1) + "\nNextNode=Farewell\n\n";
  }
  return s;
}

const std::string& DlgPath() {
  // The file is written below the program's folder once, at the first call; later calls return the
  // same path.
  static std::string path = [] {
    std::string p = bench::Path("EngineBench.dlg");
    bench::WriteFile(p, MakeDlg());
    return p;
  }();
  return path;
}

void BM_PlainRead(benchmark::State& state) {
  std::string bytes;
  for (auto _ : state) {
    appLoadFileBytes(bytes, DlgPath().c_str(), MaxConfigFileBytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  // The size of the last read stands for every iteration, as each reads the same file.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainRead);

void BM_ReadAndParseSections(benchmark::State& state) {
  std::string bytes;
  for (auto _ : state) {
    appLoadFileBytes(bytes, DlgPath().c_str(), MaxConfigFileBytes);
    FConfigFile file;
    // bytes is moved into the parser and refilled by the next iteration's load.
    file.Parse(std::move(bytes));
    benchmark::DoNotOptimize(file.FindSection("Node0"));
  }
  // bytes was moved away, so the size comes from building the text again, after the timed loop.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(MakeDlg().size()));
}
BENCHMARK(BM_ReadAndParseSections);

// Every section's key lines read as well, as a full import of the file does.
void BM_ReadAndParseEveryKey(benchmark::State& state) {
  std::string bytes;
  for (auto _ : state) {
    appLoadFileBytes(bytes, DlgPath().c_str(), MaxConfigFileBytes);
    FConfigFile file;
    file.Parse(std::move(bytes));
    // Looks up every section by the name it was parsed under.
    for (const FString& name : file.SectionNames()) benchmark::DoNotOptimize(file.FindSection(name));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(MakeDlg().size()));
}
BENCHMARK(BM_ReadAndParseEveryKey);

std::vector<std::string> Words() {
  std::vector<std::string> w;
  // 4096 distinct names, as each is a different multiple of 7919.
  for (int i = 0; i < 4096; ++i) w.push_back("Speaker_" + std::to_string(i * 7919));
  return w;
}

void BM_NameFindAdd(benchmark::State& state) {
  std::vector<std::string> w = Words();
  size_t i = 0;
  for (auto _ : state) {
    // Masking with 4095 cycles through the 4096 words.
    FName n(w[i++ & 4095].c_str(), FNAME_Add);
    benchmark::DoNotOptimize(n.GetIndex());
  }
}
BENCHMARK(BM_NameFindAdd);

void BM_NameFindOnly(benchmark::State& state) {
  std::vector<std::string> w = Words();
  // Every word is added before the timed loop, so the loop measures only look-ups.
  for (const std::string& s : w) FName(s.c_str(), FNAME_Add);
  size_t i = 0;
  for (auto _ : state) {
    FName n(w[i++ & 4095].c_str(), FNAME_Find);
    benchmark::DoNotOptimize(n.GetIndex());
  }
}
BENCHMARK(BM_NameFindOnly);

void BM_UnorderedMapFindAdd(benchmark::State& state) {
  std::vector<std::string> w = Words();
  std::unordered_map<std::string, int32_t> map;
  size_t i = 0;
  for (auto _ : state) {
    // try_emplace inserts only on the first pass through the words, with the map's size then as
    // its value (0 to 4095); every later iteration finds an existing entry.
    auto it = map.try_emplace(w[i++ & 4095], static_cast<int32_t>(map.size())).first;
    benchmark::DoNotOptimize(it->second);
  }
}
BENCHMARK(BM_UnorderedMapFindAdd);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A main of its own, so the file can be removed once every benchmark has run; calling DlgPath
  // here writes the file first if no benchmark did.
  std::remove(DlgPath().c_str());
  return 0;
}
