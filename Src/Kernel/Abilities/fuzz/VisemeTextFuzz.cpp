// Viseme texts come from files that other programs write. The first byte chooses
// the format and the path: the text is parsed as it stands, and loaded as a curve
// object's data block whose "TextLength" may claim more than the block holds. A
// parsed curve must give weights that are finite, never negative, and add up to 1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Abilities/LipsyncCurve.h"
#include "Abilities/OrbLipsyncCurve.h"
#include "Core/Mem.h"
#include "Core/fuzz/CorpusSeeds.h"
#include "Core/fuzz/FuzzLogTarget.h"

namespace {

void CheckWeights(TRV::CLipsyncCurve& curve) {
  const float times[] = {-1.0f, 0.0f, 0.37f, 1.0f, 12.5f, 1e6f, NAN};
  for (float t : times) {
    float w[TRV::LIPSYNC_VISEME_COUNT];
    curve.EvalWeights(t, w);
    float sum = 0.0f;
    for (float x : w) {
      if (!std::isfinite(x) || x < 0.0f) __builtin_trap();
      sum += x;
    }
    if (std::fabs(sum - 1.0f) > 1e-3f && sum != 0.0f) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Texts past 16 KB in both formats (mode 0: .lip, 1: .SYNC), the second also as a
  // data block whose length claims more than it holds (mode 7).
  std::string lip(1, '\0');
  lip += "AniMeter\n200 Function Curve 1 Cage 0\nCage 2000\n";
  for (int k = 0; k < 2000; ++k) lip += std::to_string(k) + " 50 0\n";
  std::string sync(1, '\7');
  sync += "Echo curve\n24.0 100\nBump 2000\n";
  for (int k = 0; k < 2000; ++k) sync += std::to_string(k) + " 50 0\n";
  fuzzseeds::SeedCorpusFolders(*argc, *argv,
                               {{"seed_long_lip", std::vector<uint8_t>(lip.begin(), lip.end())},
                                {"seed_long_sync", std::vector<uint8_t>(sync.begin(), sync.end())}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  TRV::CLipsyncCurve curve;
  curve.LoadVisemeText(text.c_str(), (mode & 1) != 0);
  CheckWeights(curve);

  if (mode & 2) {
    auto* object = static_cast<TRV::ROrbLipsyncCurve*>(TRV::ROrbLipsyncCurve::StaticNew());
    object->OrbObjInitAttributes();
    TRV::IOrbAttrTable* table = object->OrbObjGetAttributes();
    // Now and then a length past the block, or a negative one.
    const int32_t length = (mode & 4) ? int32_t(text.size()) + (mode >> 3) - 16 : int32_t(text.size());
    table->AttrTableSetIntNamed("TextLength", 0, length);
    table->AttrTableSetStringNamed("SrcFileName", 0, (mode & 1) ? "f.SYNC" : "f.lip");
    TRV::IFileReadWrite* in = TRV::MEM_CreateMemoryFile(text.empty() ? nullptr : text.data(), uint32_t(text.size()));
    TRV::ROrbLipsyncCurveData* block = object->OrbLipsyncGetData();
    if (block->OrbObjDataLoad(in, 1)) {
      if (length > 0 && block->text.GetLength() != uint32_t(length)) __builtin_trap();
      CheckWeights(block->curve);
    }
    in->FileClose();
    delete object;
  }
  return 0;
}
