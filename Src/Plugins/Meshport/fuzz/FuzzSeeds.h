// Seeds for the readers' fuzzers: files made by the test writer, written into each
// corpus folder given on the command line (once; existing seeds are kept).
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "../tests/ChunkFileWriter.h"
#include "ChunkFile.h"
#include "Core/Log.h"
#include "Core/fuzz/CorpusSeeds.h"

namespace meshport_fuzz {

using Seeds = fuzzseeds::Seeds;

// Also quiets the log: every damaged input logs a line.
inline void SeedCorpusFolders(int argc, char** argv, const Seeds& seeds) {
  TRV::LOG_SetLevel(TRV::LOG_LEVEL_ERROR, 0);
  fuzzseeds::SeedCorpusFolders(argc, argv, seeds);
}

// `bytes` with the float at `at` made `value`: the shapes of values that are not
// numbers (nan, inf, -inf).
inline std::vector<uint8_t> WithFloat(std::vector<uint8_t> bytes, size_t at, float value) {
  if (at + 4 <= bytes.size()) std::memcpy(bytes.data() + at, &value, 4);
  return bytes;
}

// A sample PSK with point 1's y, and a sample PSA with its frame rate, not a number.
inline std::vector<uint8_t> NonFinitePsk(float value) {
  meshport_test::SampleLayout at;
  std::vector<uint8_t> bytes = meshport_test::SamplePsk(3, 4, 2, 2, 3, 5, &at);
  return WithFloat(bytes, at.chunkStart[1] + 32 + 12 + 4, value);
}
inline std::vector<uint8_t> NonFinitePsa(float value) {
  meshport_test::SampleLayout at;
  std::vector<uint8_t> bytes = meshport_test::SamplePsa(3, 4, &at);
  return WithFloat(bytes, at.chunkStart[2] + 32 + 152, value);
}

// `bytes` followed by chunks of kinds the readers do not read: one of two 4-byte
// records, and an empty one.
inline std::vector<uint8_t> WithChunksAfter(std::vector<uint8_t> bytes) {
  meshport_test::ChunkFileWriter w;
  w.bytes = std::move(bytes);
  w.Header("EXTRAUVS0", 2, 4).U32(1).U32(2).Header("MORE", 0, 0);
  return w.bytes;
}

// Whether every float the reader gave is a finite number, as it promises.
inline bool Finite(const float* values, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}
inline bool AllFinite(const Meshport::SPskFile& f) {
  for (const Meshport::SPskPoint& p : f.points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  for (const Meshport::SPskVertex& v : f.vertices)
    if (!std::isfinite(v.u) || !std::isfinite(v.v)) return false;
  for (const Meshport::SPskBone& b : f.bones)
    if (!Finite(b.quat, 4) || !Finite(b.position, 3)) return false;
  for (const Meshport::SPskWeight& w : f.weights)
    if (!std::isfinite(w.weight)) return false;
  return true;
}
inline bool AllFinite(const Meshport::SPsaFile& f) {
  for (const Meshport::SPskBone& b : f.bones)
    if (!Finite(b.quat, 4) || !Finite(b.position, 3)) return false;
  for (const Meshport::SPsaAnimInfo& a : f.animations)
    if (!std::isfinite(a.frameRate)) return false;
  for (const Meshport::SPsaKey& k : f.keys)
    if (!Finite(k.quat, 4) || !Finite(k.position, 3)) return false;
  return true;
}

}  // namespace meshport_fuzz
