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
  // Plays on the ALSA PCM `device`. Every call on the device (open, set-up, write,
  // drain, close) is made from the back end's one sound thread, so that a device
  // that blocks or stalls holds up no caller. `report` receives one line, on the
  // thread that calls Play, Stop, Wait, Report or Close, for what the sound thread
  // found: the first time the device cannot be opened, cannot be written to (each
  // naming it and ALSA's reason) or does not answer, whichever comes first (the
  // device's failure is said once), and each time it refuses a sound's format;
  // nothing is shown.
  explicit SystemSound(std::function<void(const std::string&)> report = {}, std::string device = "default");
  // Close.
  ~SystemSound() override;
  SystemSound(const SystemSound&) = delete;
  SystemSound& operator=(const SystemSound&) = delete;

  // Hands the sound to the sound thread, which stops the sound playing, opens the
  // device without blocking in the sound's own sample format, rate and channels,
  // and plays the file's samples, read in bounded buffers; the bytes the file
  // holds are played and never more. The caller never waits on the device: a
  // sound handed over while the device holds the thread replaces any sound still
  // waiting for it and plays once the device lets the thread go. With SND_NOSTOP,
  // returns false while a sound plays. False, and nothing plays, when the file
  // cannot be opened or after Close. Without SND_ASYNC, returns once the sound has
  // ended (false when it could not be played), or once the device has not
  // answered for kStopWaitMs.
  bool Play(const WaveSound& sound) override;
  // Stops the sound playing, and drops one waiting for the device; returns once
  // the device is let go, kLetGoWaitMs at most, and at once when the device
  // already does not answer.
  void Stop() override;
  // Whether a sound is playing or waiting for the device.
  bool Playing() const;
  // Waits until no sound plays, `ms` milliseconds at most (negative: no end, but
  // for a device that has not answered for kStopWaitMs); true when none does.
  bool Wait(int ms);
  // Passes the lines the sound thread left to `report`.
  void Report();
  // Stops the sound and ends the sound thread: waits kStopWaitMs at most for it,
  // and not at all when the device already does not answer (the thread is then
  // left to end when the device lets it go, and touches nothing of this object).
  // Then Report. Play refuses every sound after it.
  void Close();

  // How long a stop at the end waits for the device, and how long a device call
  // may last before the device is said not to answer.
  static constexpr int kStopWaitMs = 1000;
  // How long a stop waits for the device to be let go.
  static constexpr int kLetGoWaitMs = 250;

 private:
  struct Playback;
  struct Thread;
  std::function<void(const std::string&)> report_;
  std::string device_;
  std::shared_ptr<Thread> thread_;  // what the sound thread shares: null until the first sound, and after Close
  std::thread worker_;              // the sound thread
  bool closed_ = false;
};

}  // namespace win32
