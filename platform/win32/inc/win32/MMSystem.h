// Sound playback: PlaySoundA for RIFF WAVE files, and the back end that plays them.
//
// PlaySoundA checks the file and hands the sound to the current back end, then
// returns at once. The default back end plays nothing audible: it records each
// sound (path, format, data length) in the scripted user's history, so that tests
// see what was played. A real audio back end installs itself with SetSoundBackEnd.
#pragma once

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

// Plays the sound file `pszSound` (SND_FILENAME; `hmod` is ignored). TRUE when the
// file is a readable RIFF WAVE file with a format chunk and a data chunk and the back
// end took it; FALSE otherwise, without a message. A null `pszSound` stops nothing
// (sounds are not kept playing) and returns TRUE. Aliases, resources and sounds in
// memory are not supported: FALSE.
BOOL PlaySoundA(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound);

namespace win32 {

// What PlaySoundA found in a file.
struct WaveSound {
  std::string path;
  uint16_t formatTag = 0;       // 1 for PCM
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint16_t bitsPerSample = 0;
  uint32_t dataBytes = 0;       // bytes of the data chunk present in the file
  DWORD flags = 0;              // the fdwSound flags of the call
};

// Reads the RIFF WAVE header of `path` into `sound` (path and flags are left to
// the caller); false for a file that cannot be opened, is not a regular file or is
// not a WAVE file with "fmt " and "data" chunks.
bool ReadWaveSound(const char* path, WaveSound& sound);

class SoundBackEnd {
 public:
  virtual ~SoundBackEnd() = default;
  // Starts playing `sound`; false when it cannot. Must not wait for the end.
  virtual bool Play(const WaveSound& sound) = 0;
};

// Installs `backEnd` (not owned); null returns to the default, recording back end.
void SetSoundBackEnd(SoundBackEnd* backEnd);

}  // namespace win32
