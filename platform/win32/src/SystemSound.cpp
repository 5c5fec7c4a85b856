// The sound back end that plays through ALSA.
#include "win32/SystemSound.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <system_error>
#include <vector>

namespace win32 {

namespace {

// The samples read from the file at a time, whatever the data chunk claims.
constexpr size_t kBufferBytes = 64 * 1024;
// The device's buffer: long enough not to run dry on a busy machine.
constexpr unsigned kLatencyUs = 200000;

// ALSA prints its own errors on standard error; the back end says what matters
// through its report instead.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_format_t FormatOf(uint16_t bits) {
  switch (bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

}  // namespace

struct SystemSound::Playback {
  snd_pcm_t* pcm = nullptr;
  int file = -1;
  int wake = -1;             // an eventfd written to stop the playback
  uint64_t offset = 0;       // the first sample byte in the file
  uint64_t bytes = 0;        // sample bytes to play at most
  uint32_t frameBytes = 0;
  uint32_t rate = 0;         // frames per second
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;         // the thread has closed the device

  Playback() = default;
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;
  ~Playback() {
    CloseDevice();
    if (file >= 0) close(file);
    if (wake >= 0) close(wake);
  }
  void CloseDevice() {
    if (!pcm) return;
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    pcm = nullptr;
  }
  // Waits up to `ms` for the device to take more, or for a stop.
  void WaitDevice(int ms) {
    const int count = snd_pcm_poll_descriptors_count(pcm);
    std::vector<pollfd> fds(size_t(count > 0 ? count : 0) + 1);
    fds[0] = {wake, POLLIN, 0};
    if (count > 0) snd_pcm_poll_descriptors(pcm, fds.data() + 1, unsigned(count));
    poll(fds.data(), fds.size(), ms);
  }
  // Sleeps `ms`, or less when stopped.
  void Nap(int ms) {
    pollfd fd = {wake, POLLIN, 0};
    poll(&fd, 1, ms);
  }
  // Writes `frames` frames of `data`; false when stopped or the device failed.
  bool WriteAll(const uint8_t* data, size_t frames) {
    while (frames > 0 && !stop) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm, data, frames);
      if (n > 0) {
        data += size_t(n) * frameBytes;
        frames -= size_t(n);
        continue;
      }
      if (n == 0 || n == -EAGAIN) {
        WaitDevice(100);
        continue;
      }
      const int recovered = snd_pcm_recover(pcm, int(n), 1);
      if (recovered == -EAGAIN) {
        Nap(20);
      } else if (recovered < 0) {
        return false;
      }
    }
    return !stop;
  }
  // Lets the device play out what it holds: no longer than its buffer lasts and a
  // margin, and no longer than until a stop.
  void Drain() {
    if (snd_pcm_drain(pcm) != -EAGAIN) return;
    snd_pcm_uframes_t bufferFrames = 0, periodFrames = 0;
    snd_pcm_get_params(pcm, &bufferFrames, &periodFrames);
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(2000 + uint64_t(bufferFrames) * 1000 / (rate ? rate : 1));
    while (!stop && std::chrono::steady_clock::now() < end) {
      snd_pcm_avail_update(pcm);
      if (snd_pcm_state(pcm) != SND_PCM_STATE_DRAINING) break;
      Nap(20);
    }
  }
  void Run() {
    std::vector<uint8_t> buffer(kBufferBytes / frameBytes * frameBytes);
    uint64_t at = offset, left = bytes;
    bool played = true;  // every frame read reached the device
    while (left >= frameBytes) {
      const size_t want = size_t(left < buffer.size() ? left : buffer.size());
      size_t got = 0;
      while (got < want) {
        const ssize_t n = pread(file, buffer.data() + got, want - got, off_t(at + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
      }
      // A file cut shorter since its header was read ends the sound where it ends;
      // a part of a frame is not played.
      if (!WriteAll(buffer.data(), got / frameBytes)) {
        played = false;
        break;
      }
      if (got < want) break;
      at += got;
      left -= got;
    }
    if (played && !stop) Drain();
    CloseDevice();
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    ended.notify_all();
  }
};

SystemSound::SystemSound(std::function<void(const std::string&)> report, std::string device)
    : report_(std::move(report)), device_(std::move(device)) {
  snd_lib_error_set_handler(Quiet);
}

SystemSound::~SystemSound() { Stop(); }

bool SystemSound::Playing() const {
  if (!playing_) return false;
  std::lock_guard<std::mutex> lock(playing_->mutex);
  return !playing_->done;
}

bool SystemSound::Wait(int ms) {
  if (!playing_) return true;
  std::unique_lock<std::mutex> lock(playing_->mutex);
  if (ms < 0) {
    playing_->ended.wait(lock, [&] { return playing_->done; });
    return true;
  }
  return playing_->ended.wait_for(lock, std::chrono::milliseconds(ms), [&] { return playing_->done; });
}

void SystemSound::Stop() {
  if (!playing_) return;
  playing_->stop = true;
  const uint64_t one = 1;
  if (write(playing_->wake, &one, sizeof one) < 0) {
    // The counter is full only when written that often already: the thread is told.
  }
  if (Wait(kStopWaitMs))
    thread_.join();
  else
    thread_.detach();  // the thread keeps the playback until the device lets it go
  playing_.reset();
}

bool SystemSound::Play(const WaveSound& sound) {
  if (!PlayableWave(sound)) return false;
  if ((sound.flags & SND_NOSTOP) && Playing()) return false;
  Stop();
  auto playback = std::make_shared<Playback>();
  Playback& p = *playback;
  p.file = open(sound.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (p.file < 0 || fstat(p.file, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  p.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (p.wake < 0) return false;
  p.offset = sound.dataOffset;
  p.bytes = sound.dataBytes;
  p.frameBytes = sound.blockAlign;
  p.rate = sound.samplesPerSec;
  // Opened without blocking: a device another program holds says so at once.
  int error = snd_pcm_open(&p.pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (error < 0) {
    p.pcm = nullptr;
    if (!reportedOpen_ && report_)
      report_("Sound: the sound device \"" + device_ + "\" could not be opened (ALSA: " + snd_strerror(error) +
              "); sounds are not played");
    reportedOpen_ = true;
    return false;
  }
  error = snd_pcm_set_params(p.pcm, FormatOf(sound.bitsPerSample), SND_PCM_ACCESS_RW_INTERLEAVED, sound.channels,
                             sound.samplesPerSec, 1, kLatencyUs);
  if (error < 0) {
    if (report_)
      report_("Sound: the sound device \"" + device_ + "\" does not play " + sound.path + " (" +
              std::to_string(sound.bitsPerSample) + " bits, " + std::to_string(sound.channels) + " channels, " +
              std::to_string(sound.samplesPerSec) + " Hz; ALSA: " + snd_strerror(error) + ")");
    return false;
  }
  try {
    thread_ = std::thread([playback] { playback->Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  playing_ = std::move(playback);
  if (!(sound.flags & SND_ASYNC)) Wait(-1);
  return true;
}

}  // namespace win32
