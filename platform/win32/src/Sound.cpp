// PlaySoundA and the recording sound back end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Modal.h"
#include "win32/FileSave.h"
#include "win32/MMSystem.h"
#include "win32/TestDriver.h"

namespace win32 {

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads exactly `size` bytes at `offset`; false on a short read.
bool ReadAt(int fd, uint64_t offset, uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, out + done, size - done, off_t(offset + done));
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Records each sound in the scripted user's history: caption the path, text the
// format, flags the call's flags.
class RecordingSoundBackEnd final : public SoundBackEnd {
 public:
  bool Play(const WaveSound& sound) override {
    const auto& history = ScriptedUser::History();
    size_t kept = 0;
    for (const ShownBox& shown : history) kept += shown.kind == ShownBox::Kind::Sound;
    if (kept >= kMaxRecordedSounds) return true;
    ShownBox box;
    box.kind = ShownBox::Kind::Sound;
    box.caption = sound.path;
    char text[128];
    std::snprintf(text, sizeof text, "format %u, %u channels, %u Hz, %u bits, %u bytes", unsigned(sound.formatTag),
                  unsigned(sound.channels), unsigned(sound.samplesPerSec), unsigned(sound.bitsPerSample),
                  unsigned(sound.dataBytes));
    box.text = text;
    box.flags = sound.flags;
    box.answer = 1;
    detail::RecordShown(std::move(box));
    return true;
  }
};

RecordingSoundBackEnd gRecording;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
// The chunks walked to find the format and the samples: far more than the few a
// recorder or editor writes ahead of them (the text, broadcast, cue and padding
// chunks), and few enough that the caller's check stays short however many a
// file holds.
constexpr int kMaxChunks = 1024;
SoundBackEnd* gBackEnd = nullptr;

}  // namespace

bool ReadWaveSound(const char* path, WaveSound& sound) {
  if (!path) return false;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  uint8_t head[12];
  ok = ok && ReadAt(fd, 0, head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 &&
       std::memcmp(head + 8, "WAVE", 4) == 0;
  bool haveFormat = false, haveData = false;
  const uint64_t fileSize = ok ? uint64_t(st.st_size) : 0;
  // Chunks follow one another, each padded to an even size; a size running past the
  // end of the file is cut at the end.
  int chunks = 0;
  for (uint64_t at = 12; ok && at + 8 <= fileSize && !(haveFormat && haveData) && chunks++ < kMaxChunks;) {
    uint8_t chunk[8];
    if (!ReadAt(fd, at, chunk, sizeof chunk)) break;
    const uint32_t size = Le32(chunk + 4);
    const uint64_t body = at + 8;
    const uint64_t present = size <= fileSize - body ? size : fileSize - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      uint8_t fmt[40];
      if (present < 16 || !ReadAt(fd, body, fmt, 16)) break;
      sound.formatTag = Le16(fmt);
      sound.channels = Le16(fmt + 2);
      sound.samplesPerSec = Le32(fmt + 4);
      sound.blockAlign = Le16(fmt + 12);
      sound.bitsPerSample = Le16(fmt + 14);
      // An extensible format names its sub-format by a GUID whose last 14 bytes
      // are those of every standard format; its first two are the format's tag.
      static const uint8_t kStandardTail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
      if (sound.formatTag == kWaveFormatExtensible && present >= sizeof fmt && ReadAt(fd, body, fmt, sizeof fmt) &&
          Le16(fmt + 16) >= 22 && std::memcmp(fmt + 26, kStandardTail, sizeof kStandardTail) == 0)
        sound.formatTag = Le16(fmt + 24);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
      sound.dataOffset = body;
      sound.dataBytes = uint32_t(present);
      haveData = true;
    }
    at = body + uint64_t(size) + (size & 1u);
  }
  close(fd);
  return ok && haveFormat && haveData && sound.channels != 0;
}

bool PlayableWave(const WaveSound& sound) {
  const bool bits = sound.bitsPerSample == 8 || sound.bitsPerSample == 16 || sound.bitsPerSample == 24 ||
                    sound.bitsPerSample == 32;
  return sound.formatTag == 1 && bits && sound.channels >= 1 && sound.channels <= 8 && sound.samplesPerSec > 0 &&
         uint32_t(sound.blockAlign) == uint32_t(sound.channels) * sound.bitsPerSample / 8;
}

void SetSoundBackEnd(SoundBackEnd* backEnd) { gBackEnd = backEnd; }

}  // namespace win32

BOOL PlaySoundA(LPCSTR pszSound, HMODULE, DWORD fdwSound) {
  win32::SoundBackEnd* backEnd = win32::gBackEnd ? win32::gBackEnd : &win32::gRecording;
  if (!pszSound) {
    backEnd->Stop();
    return TRUE;
  }
  if ((fdwSound & (SND_ALIAS | SND_RESOURCE | SND_MEMORY)) != 0 || (fdwSound & SND_FILENAME) == 0) return FALSE;
  // The file as the disk holds it: '\' separates folders, and a name in other
  // letters is that file (artists' files name each other in any case).
  std::string path = pszSound;
  std::replace(path.begin(), path.end(), '\\', '/');
  path = win32::DiskSpelling(path);
  win32::WaveSound sound;
  if (!win32::ReadWaveSound(path.c_str(), sound) || !win32::PlayableWave(sound)) return FALSE;
  sound.path = path;
  sound.flags = fdwSound;
  return backEnd->Play(sound) ? TRUE : FALSE;
}
