// RIFF WAVE files for the sound tests, written field by field in little-endian
// order.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace wavebytes {

inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}
inline void Put16(std::string& s, uint16_t v) {
  s += char(v);
  s += char(v >> 8);
}

struct Format {
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  bool extensible = false;  // written as WAVE_FORMAT_EXTENSIBLE with `tag` as its sub-format
};

// The header of a RIFF WAVE file in `format` whose data chunk claims `claim` bytes,
// with an odd-sized chunk (padded to an even size) before the format when `extra`.
inline std::string WaveHead(const Format& f, uint32_t claim, bool extra = false) {
  std::string body = "WAVE";
  if (extra) {
    body += "LIST";
    Put32(body, 3);
    body += std::string("abc") + '\0';
  }
  const uint16_t align = uint16_t(f.channels * f.bits / 8);
  body += "fmt ";
  Put32(body, f.extensible ? 40 : 16);
  Put16(body, f.extensible ? 0xFFFE : f.tag);
  Put16(body, f.channels);
  Put32(body, f.rate);
  Put32(body, f.rate * align);
  Put16(body, align);
  Put16(body, f.bits);
  if (f.extensible) {
    Put16(body, 22);
    Put16(body, f.bits);
    Put32(body, 0);
    Put16(body, f.tag);
    body += std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14);
  }
  body += "data";
  Put32(body, claim);
  std::string file = "RIFF";
  Put32(file, uint32_t(body.size() + claim));
  return file + body;
}

// A whole RIFF WAVE file in `format` holding `samples`.
inline std::string Wave(const Format& f, const std::string& samples, bool extra = false) {
  return WaveHead(f, uint32_t(samples.size()), extra) + samples;
}

// ALSA configurations under which no device can be opened as "default".
struct NoDeviceConfig {
  const char* what;
  const char* config;
};
inline constexpr NoDeviceConfig kNoDeviceConfigs[] = {
    {"no default device", "pcm.sink {\n  type null\n}\n"},
    {"a card that is not there", "pcm.!default {\n  type hw\n  card 31\n}\n"},
};

// Devices that misbehave, as ALSA's "file" plug-in over its "null" device makes
// them when its output is a stream server's pipe or a recorder's file.
enum class Misbehaviour {
  kUnreadFifo,    // a pipe no program reads: opening it blocks
  kReaderLeaves,  // a pipe whose reader leaves after the first bytes
  kHeldFifo,      // a pipe a program holds open and never reads: writes stall
  kNoOutputFile,  // an output file that cannot be created
};
struct MisbehavingDevice {
  const char* what;
  Misbehaviour how;
};
inline constexpr MisbehavingDevice kMisbehavingDevices[] = {
    {"a pipe no program reads", Misbehaviour::kUnreadFifo},
    {"a pipe whose reader leaves after the first bytes", Misbehaviour::kReaderLeaves},
    {"a pipe held open and never read", Misbehaviour::kHeldFifo},
    {"an output file that cannot be created", Misbehaviour::kNoOutputFile},
};

// The output of a misbehaving device in `folder`, and the ALSA configuration
// whose default device writes raw samples to it. Letting it go (Release, or the
// end of the object) reads whatever the device still writes, so that a sound
// thread held by it ends.
class MisbehavingOutput {
 public:
  MisbehavingOutput(const std::string& folder, Misbehaviour how) : how_(how) {
    path_ = folder + (how == Misbehaviour::kNoOutputFile ? "/no-such-folder/heard.raw" : "/device.fifo");
    if (how == Misbehaviour::kNoOutputFile) return;
    mkfifo(path_.c_str(), 0600);
    if (how == Misbehaviour::kHeldFifo) held_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (how == Misbehaviour::kReaderLeaves)
      leaver_ = std::thread([path = path_] {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char first[16];
        if (fd >= 0 && read(fd, first, sizeof first) >= 0) close(fd);
      });
  }
  ~MisbehavingOutput() {
    Release();
    StopReading();
  }
  MisbehavingOutput(const MisbehavingOutput&) = delete;
  MisbehavingOutput& operator=(const MisbehavingOutput&) = delete;

  std::string Config() const {
    return "pcm.!default {\n  type file\n  slave.pcm \"sink\"\n  file \"" + path_ +
           "\"\n  format \"raw\"\n}\npcm.sink {\n  type null\n}\n";
  }
  // Reads the pipe from now on, and drops the end held open.
  void Release() {
    if (how_ == Misbehaviour::kNoOutputFile || draining_.joinable()) return;
    if (leaver_.joinable()) {
      // A reader that never came: the device never opened the pipe.
      const int unblock = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (unblock >= 0) close(unblock);
      leaver_.join();
    }
    // Open before the held end closes, so that the pipe never lacks a reader.
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    draining_ = std::thread([this, fd] {
      char block[65536];
      for (bool last = false; !last;) {
        // What the device wrote before the stop is read too: its last bytes
        // reach the pipe as it is closed, just before the reading stops.
        last = stop_;
        ssize_t n;
        while ((n = read(fd, block, sizeof block)) > 0) drained_ += uint64_t(n);
        if (!last) usleep(2000);
      }
      close(fd);
    });
    if (held_ >= 0) close(held_);
    held_ = -1;
  }
  // Stops reading (the thread that read is ended); the bytes read since Release.
  uint64_t StopReading() {
    stop_ = true;
    if (draining_.joinable()) draining_.join();
    return drained_;
  }

 private:
  Misbehaviour how_;
  std::string path_;
  int held_ = -1;
  std::thread leaver_, draining_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> drained_{0};
};

}  // namespace wavebytes
