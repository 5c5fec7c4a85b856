// Seeds for a fuzz target's corpus: inputs that once broke a reader, or that reach
// deep into it, written into each corpus folder given on the command line (once;
// existing files are kept). Call it from LLVMFuzzerInitialize.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace fuzzseeds {

using Seeds = std::vector<std::pair<const char*, std::vector<uint8_t>>>;

inline void SeedCorpusFolders(int argc, char** argv, const Seeds& seeds) {
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    const char* arg = argv[i];
    if (arg[0] == '-' || stat(arg, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    for (const auto& [name, bytes] : seeds) {
      const std::string path = std::string(arg) + "/" + name;
      if (stat(path.c_str(), &st) == 0) continue;
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
    }
  }
}

// Little-endian words appended to a seed.
inline void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

}  // namespace fuzzseeds
