// Seeds for the readers' fuzzers: files made by the test writer, written into each
// corpus folder given on the command line (once; existing seeds are kept).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../tests/ChunkFileWriter.h"
#include "Core/Log.h"

namespace meshport_fuzz {

using Seeds = std::vector<std::pair<const char*, std::vector<uint8_t>>>;

// Also quiets the log: every damaged input logs a line.
inline void SeedCorpusFolders(int argc, char** argv, const Seeds& seeds) {
  TRV::LOG_SetLevel(TRV::LOG_LEVEL_ERROR, 0);
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    const char* arg = argv[i];
    if (arg[0] == '-' || stat(arg, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    for (const auto& [name, bytes] : seeds) {
      std::string path = std::string(arg) + "/" + name;
      if (stat(path.c_str(), &st) == 0) continue;
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
    }
  }
}

}  // namespace meshport_fuzz
