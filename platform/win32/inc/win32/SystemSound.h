// The sound back end that plays through the system's sound: ALSA's PCM device
// "default" (which reaches PipeWire or PulseAudio where the desktop runs one, and
// which ~/.asoundrc or ALSA_CONFIG_PATH may name otherwise).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "win32/MMSystem.h"

namespace win32 {

class SystemSound final : public SoundBackEnd {
 public:
  // Plays on the ALSA PCM `device`. `report` receives one line, on the thread that
  // called Play, the first time the device cannot be opened (naming it and ALSA's
  // reason), and each time the device refuses a sound's format; nothing is shown.
  explicit SystemSound(std::function<void(const std::string&)> report = {}, std::string device = "default");
  // Stops the sound playing (Stop).
  ~SystemSound() override;
  SystemSound(const SystemSound&) = delete;
  SystemSound& operator=(const SystemSound&) = delete;

  // Opens the device without blocking, in the sound's own sample format, rate and
  // channels, and plays the file's samples from its own thread, read in bounded
  // buffers; the bytes the file holds are played and never more. Stops the sound
  // playing first, or, with SND_NOSTOP, returns false while one plays. False, and
  // nothing plays, when the file or the device cannot be opened or the device takes
  // no such format. Without SND_ASYNC, returns once the sound has ended.
  bool Play(const WaveSound& sound) override;
  // Stops the sound playing and closes the device; waits for it kStopWaitMs at most
  // (a device that does not answer is left to its thread, which ends when the
  // device lets it go).
  void Stop() override;
  // Whether a sound is playing.
  bool Playing() const;
  // Waits until no sound plays, `ms` milliseconds at most (negative: no end); true
  // when none does.
  bool Wait(int ms);

  static constexpr int kStopWaitMs = 1000;

 private:
  struct Playback;
  std::function<void(const std::string&)> report_;
  std::string device_;
  bool reportedOpen_ = false;  // the device's failure to open has been reported
  std::shared_ptr<Playback> playing_;
  std::thread thread_;
};

}  // namespace win32
