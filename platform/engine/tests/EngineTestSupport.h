// Shared test fixtures of the engine layer: a scratch folder and a log capture.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Core.h"

namespace enginetest {

// A fresh folder under the temporary folder, removed with the fixture.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "enginetest.XXXXXX").string();
    Path = mkdtemp(tmpl.data());
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Writes a file (folders made as needed); returns its full path.
  std::string Write(const std::string& Name, const std::string& Bytes) const {
    std::filesystem::path p = std::filesystem::path(Path) / Name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << Bytes;
    return p.string();
  }
  std::string Path;
};

// Collects log lines while it lives.
class LogCapture : public FLogCapture {
 public:
  std::vector<std::string> Lines() const { return Texts(); }
  void Clear() { FLogCapture::Lines.clear(); }
};

}  // namespace enginetest
