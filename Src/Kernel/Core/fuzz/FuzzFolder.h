// A folder of a fuzz target's own for the files its inputs become: in memory
// (/dev/shm) where the machine has it, removed when the target exits.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzfolder {

inline std::string& Path() {
  static std::string path;
  return path;
}

inline void Remove() {
  std::error_code ec;
  std::filesystem::remove_all(Path(), ec);
}

// The folder, made on first use with a name starting with `prefix`.
inline const std::string& Get(const char* prefix) {
  if (Path().empty()) {
    char tmpl[64];
    std::snprintf(tmpl, sizeof tmpl, "%s/%sXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", prefix);
    if (!mkdtemp(tmpl)) std::abort();
    Path() = tmpl;
    std::atexit(Remove);
  }
  return Path();
}

}  // namespace fuzzfolder
