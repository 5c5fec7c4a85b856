// A sound file is outside input: any bytes must be read without harm, and what is
// accepted must describe a data chunk that lies inside the file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "win32/MMSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One file for every run, in memory where the system offers a tmpfs.
  static struct STempFile {
    std::string path;
    ~STempFile() {
      if (!path.empty()) unlink(path.c_str());
    }
  } file{[] {
    for (const char* folder : {"/dev/shm", "/tmp"}) {
      std::string name = std::string(folder) + "/wavefuzzXXXXXX";
      int fd = mkstemp(name.data());
      if (fd < 0) continue;
      close(fd);
      return name;
    }
    return std::string();
  }()};
  const std::string& path = file.path;
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) return 0;
  const bool written = size == 0 || write(fd, data, size) == ssize_t(size);
  close(fd);
  if (!written) return 0;
  win32::WaveSound sound;
  if (win32::ReadWaveSound(path.c_str(), sound)) {
    if (sound.dataOffset + sound.dataBytes > size || sound.channels == 0) abort();
  }
  return 0;
}
