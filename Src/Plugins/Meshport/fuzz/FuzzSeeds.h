// Seeds for the readers' fuzzers: files made by the test writer, written into each
// corpus folder given on the command line (once; existing seeds are kept).
#pragma once

#include "../tests/ChunkFileWriter.h"
#include "Core/Log.h"
#include "Core/fuzz/CorpusSeeds.h"

namespace meshport_fuzz {

using Seeds = fuzzseeds::Seeds;

// Also quiets the log: every damaged input logs a line.
inline void SeedCorpusFolders(int argc, char** argv, const Seeds& seeds) {
  TRV::LOG_SetLevel(TRV::LOG_LEVEL_ERROR, 0);
  fuzzseeds::SeedCorpusFolders(argc, argv, seeds);
}

}  // namespace meshport_fuzz
