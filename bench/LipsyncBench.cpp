// Viseme text parsing: a 1 MB Echo (".sync") text read into a lip-sync curve, beside
// a plain scan of the same text by a PLUME lexer of the same token rules (the
// tokens only counted, nothing converted or stored). Bytes are the text's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "Abilities/LipsyncCurve.h"
#include "Plume.h"

namespace {

constexpr size_t kTextSize = 1u << 20;

const std::string& SyncText() {
  static const std::string text = [] {
    std::mt19937 random(7);
    std::string out = "Echo function curve\n24.0 2400\n";
    out.reserve(kTextSize + 4096);
    char line[64];
    while (out.size() < kTextSize) {
      out += TRV::CLipsyncCurve::sVisemeNames[1 + random() % 15];
      out += " 200\n";
      for (int k = 0; k < 200; ++k) {
        std::snprintf(line, sizeof(line), "%d.%02u %u.%u -%u.%u\n", k * 12, unsigned(random() % 100),
                      unsigned(random() % 100), unsigned(random() % 10), unsigned(random() % 40),
                      unsigned(random() % 10));
        out += line;
      }
    }
    return out;
  }();
  return text;
}

void BM_LoadVisemeText(benchmark::State& state) {
  const std::string& text = SyncText();
  TRV::CLipsyncCurve curve;
  for (auto _ : state) {
    if (!curve.LoadVisemeText(text.c_str(), true)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(curve.GetTrack(1).keys.GetKeyCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LoadVisemeText)->Unit(benchmark::kMillisecond);

void BM_PlumeTokenScan(benchmark::State& state) {
  const std::string& text = SyncText();
  PLUME::ILexLexer* lexer = TRV::LIPSYNC_CreateVisemeLexer();
  for (auto _ : state) {
    lexer->SetInput(text.c_str(), 1, 1, 4);
    PLUME::SLexToken token;
    uint64_t count = 0;
    while (lexer->NextToken(&token, true) != 0) ++count;
    benchmark::DoNotOptimize(count);
  }
  lexer->Release();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PlumeTokenScan)->Unit(benchmark::kMillisecond);

}  // namespace
