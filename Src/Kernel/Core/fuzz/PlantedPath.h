// For fuzz targets of readers that take a path: the input becomes whatever a hostile
// folder may hold at that path, chosen by one byte: the bytes as a regular file, a
// link to such a file, a FIFO, a folder, a dangling link, or the file made sparse
// past its bytes. The entry lives in the target's own folder (FuzzFolder.h) and is
// replaced by the next input's.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Core/fuzz/FuzzFolder.h"

namespace plantedpath {

enum EKind : uint8_t { kFile, kLinkToFile, kFifo, kFolder, kDanglingLink, kSparse, kKindCount };

// Plants `size` bytes at `<folder>/<name>` as the kind `selector` picks (modulo the
// kinds); a sparse file grows by up to 32 MiB of holes (`selector` >> 3 MiB). Returns
// the path.
inline std::string Plant(const char* prefix, const char* name, uint8_t selector, const uint8_t* data,
                         size_t size) {
  const std::string& folder = fuzzfolder::Get(prefix);
  const std::string path = folder + "/" + name, target = folder + "/target.bin";
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  std::filesystem::remove_all(target, ec);
  auto write = [&](const std::string& at) {
    if (FILE* f = std::fopen(at.c_str(), "wb")) {
      if (size) std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  };
  switch (EKind(selector % kKindCount)) {
    case kFile: write(path); break;
    case kLinkToFile:
      write(target);
      if (symlink(target.c_str(), path.c_str()) != 0) write(path);
      break;
    case kFifo: mkfifo(path.c_str(), 0600); break;
    case kFolder: mkdir(path.c_str(), 0700); break;
    case kDanglingLink: symlink((folder + "/missing").c_str(), path.c_str()); break;
    case kSparse: {
      write(path);
      const int grown = truncate(path.c_str(), off_t(size + (size_t(selector >> 3) << 20)));
      (void)grown;  // a file that did not grow is still a file to read
      break;
    }
    default: break;
  }
  return path;
}

}  // namespace plantedpath
