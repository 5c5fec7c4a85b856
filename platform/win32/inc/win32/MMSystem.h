// Sound playback: PlaySoundA for RIFF WAVE files, and the back end that plays them.
//
// PlaySoundA checks the file and hands the sound to the current back end. The
// system's sound device is reached through SystemSound (win32/SystemSound.h), which
// a program installs with SetSoundBackEnd. Without one the default back end plays
// nothing audible: it records each sound (path, format, data length) in the
// scripted user's history, so that tests see what was played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "win32/WinTypes.h"

// fdwSound flags.
#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_MEMORY 0x0004u
#define SND_LOOP 0x0008u
#define SND_NOSTOP 0x0010u
#define SND_ALIAS 0x00010000u
#define SND_FILENAME 0x00020000u
#define SND_RESOURCE 0x00040004u

// Plays the sound file `pszSound` (SND_FILENAME; `hmod` is ignored; '\' separates
// folders, and a file whose name the folder holds in other letters is that file,
// as win32::DiskSpelling finds it; the back end is given that path): with SND_ASYNC
// it returns once the sound has started, else once it has ended. A new sound stops
// the one playing; with SND_NOSTOP it is refused (FALSE) while one plays. TRUE when
// the file is a readable RIFF WAVE file with a format chunk and a data chunk, its
// format one that can be played (PlayableWave) and the back end took it; FALSE
// otherwise, without a message. A null `pszSound` stops the sound playing and
// returns TRUE. Aliases, resources and sounds in memory are not supported: FALSE.
BOOL PlaySoundA(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound);

namespace win32 {

// What PlaySoundA found in a file.
struct WaveSound {
  std::string path;
  uint16_t formatTag = 0;       // 1 for PCM
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint16_t blockAlign = 0;      // bytes of one frame (a sample of every channel)
  uint16_t bitsPerSample = 0;
  uint64_t dataOffset = 0;      // where the data chunk's samples start in the file
  uint32_t dataBytes = 0;       // bytes of the data chunk present in the file
  DWORD flags = 0;              // the fdwSound flags of the call
};

// Reads the RIFF WAVE header of `path` into `sound` (path and flags are left to
// the caller); false for a file that cannot be opened, is not a regular file or is
// not a WAVE file with "fmt " and "data" chunks among its first 1,024 chunks. An extensible format whose
// sub-format is one of the standard ones gives that sub-format's tag (PCM: 1).
bool ReadWaveSound(const char* path, WaveSound& sound);

// Whether `sound` is in a format the back ends play: PCM (tag 1) of 8 (unsigned),
// 16, 24 or 32 bits (signed, little-endian), 1 to 8 channels, a rate above 0 and
// frames of channels x bits / 8 bytes.
bool PlayableWave(const WaveSound& sound);

class SoundBackEnd {
 public:
  virtual ~SoundBackEnd() = default;
  // Starts playing `sound` (a PlayableWave), stopping the sound playing; false when
  // it cannot. Waits for the end only when sound.flags has no SND_ASYNC.
  virtual bool Play(const WaveSound& sound) = 0;
  // Stops the sound playing, if any.
  virtual void Stop() {}
};

// Installs `backEnd` (not owned); null returns to the default, recording back end,
// which keeps at most kMaxRecordedSounds sounds in the history (those after are
// taken and not kept) until the scripted user's next Reset.
constexpr size_t kMaxRecordedSounds = 1024;
void SetSoundBackEnd(SoundBackEnd* backEnd);

}  // namespace win32
