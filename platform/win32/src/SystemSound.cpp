// The sound back end that plays through ALSA. One thread of its own makes every
// call on the device; the caller's thread only hands it sounds and stops, and reads
// what it found.
#include "win32/SystemSound.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

namespace win32 {

namespace {

// The samples read from the file at a time, whatever the data chunk claims.
constexpr size_t kBufferBytes = 64 * 1024;
// The device's buffer: long enough not to run dry on a busy machine.
constexpr unsigned kLatencyUs = 200000;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ALSA's own words on the thread's last failure: it names what went wrong (the
// file its file plug-in could not write, say) only through its error handler,
// which would print it on standard error.
thread_local std::string tAlsaSaid;
void KeepAlsaWords(const char*, int, const char*, int error, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  tAlsaSaid = text;
  if (error) tAlsaSaid += " (" + std::generic_category().message(error) + ")";
}

// ALSA's reason for `error`, with its own words when it said any.
std::string AlsaReason(int error) {
  std::string reason = snd_strerror(error);
  if (!tAlsaSaid.empty()) reason += ": " + tAlsaSaid;
  return reason;
}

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

// One sound handed to the sound thread.
struct SystemSound::Playback {
  WaveSound sound;
  int file = -1;
  std::atomic<bool> stop{false};
  bool played = false;  // (under Thread::mutex) every sample reached the device

  Playback() = default;
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;
  ~Playback() {
    if (file >= 0) close(file);
  }
};

// What the caller's thread and the sound thread share; the sound thread holds it
// too, so that a thread left to a device that does not answer outlives its
// SystemSound safely.
struct SystemSound::Thread {
  std::string device;
  int wake = -1;  // an eventfd written to wake the thread's waits on the device
  std::mutex mutex;
  std::condition_variable changed;
  // Under `mutex`:
  std::shared_ptr<Playback> next;     // handed over, not yet taken
  std::shared_ptr<Playback> current;  // the one the thread plays
  bool quit = false;
  bool ended = false;                 // the thread has left the device
  std::vector<std::string> reports;   // lines for the caller's thread
  // The device call under way: since when (steady milliseconds, 0 for none) and
  // which, so that the caller sees a device that does not answer.
  std::atomic<int64_t> callSince{0};
  std::atomic<const char*> callName{""};
  // The sound thread's own:
  snd_pcm_t* pcm = nullptr;
  // The device's failure has been said: once, whatever else it does after.
  std::atomic<bool> said{false};

  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  explicit Thread(std::string name) : device(std::move(name)) {}
  ~Thread() {
    if (wake >= 0) close(wake);
  }

  void Say(std::string line) {
    std::lock_guard<std::mutex> lock(mutex);
    reports.push_back(std::move(line));
  }
  std::string Name() const { return "the sound device \"" + device + "\""; }
  // How long the device call under way has lasted, 0 for none.
  int64_t CallMs() const {
    const int64_t since = callSince;
    return since ? NowMs() - since : 0;
  }
  bool Stuck() const { return CallMs() > kStopWaitMs; }
  // What the caller says of a device that does not answer; `left` when the
  // thread is left to it.
  std::string StuckLine(bool left) const {
    const int64_t ms = CallMs();
    const std::string what = ms ? "ALSA's " + std::string(callName.load()) + " has not returned for " +
                                      std::to_string(ms) + " ms"
                                : "its sound has not stopped in " + std::to_string(kStopWaitMs) + " ms";
    return "Sound: " + Name() + " does not answer (" + what + "); " +
           (left ? "its sound is left to it" : "sounds wait for it");
  }
  template <class Call>
  auto Device(const char* name, Call call) {
    callName = name;
    callSince = NowMs();
    auto result = call();
    callSince = 0;
    return result;
  }

  void Main() {
    // A device writing into a pipe whose reader has gone fails that write rather
    // than end the program, whatever the program does with the signal.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
      std::shared_ptr<Playback> playback;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return quit || next; });
        if (quit) break;
        playback = std::move(next);
        current = playback;
      }
      uint64_t count;
      while (read(wake, &count, sizeof count) > 0) {
      }
      const bool played = Play(*playback);
      {
        std::lock_guard<std::mutex> lock(mutex);
        playback->played = played;
        current.reset();
      }
      changed.notify_all();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      current.reset();
      next.reset();
      ended = true;
    }
    changed.notify_all();
  }

  void CloseDevice() {
    if (!pcm) return;
    Device("snd_pcm_drop", [&] { return snd_pcm_drop(pcm); });
    Device("snd_pcm_close", [&] { return snd_pcm_close(pcm); });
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
  // Sleeps `ms`, or less when woken.
  void Nap(int ms) {
    pollfd fd = {wake, POLLIN, 0};
    poll(&fd, 1, ms);
  }
  // Writes `frames` frames of `data`; false when stopped or the device failed.
  bool WriteAll(Playback& p, const uint8_t* data, size_t frames) {
    const size_t frameBytes = p.sound.blockAlign;
    while (frames > 0 && !p.stop) {
      const snd_pcm_sframes_t n = Device("snd_pcm_writei", [&] { return snd_pcm_writei(pcm, data, frames); });
      if (n > 0) {
        data += size_t(n) * frameBytes;
        frames -= size_t(n);
        continue;
      }
      if (n == 0 || n == -EAGAIN) {
        WaitDevice(100);
        continue;
      }
      const int recovered = Device("snd_pcm_recover", [&] { return snd_pcm_recover(pcm, int(n), 1); });
      if (recovered == -EAGAIN) {
        Nap(20);
      } else if (recovered < 0) {
        if (!said.exchange(true))
          Say("Sound: " + Name() + " could not be written to (ALSA: " + AlsaReason(int(n)) +
              "); the sound is not played");
        return false;
      }
    }
    return !p.stop;
  }
  // Lets the device play out what it holds: no longer than its buffer lasts and a
  // margin, and no longer than until a stop.
  void Drain(const Playback& p) {
    if (Device("snd_pcm_drain", [&] { return snd_pcm_drain(pcm); }) != -EAGAIN) return;
    snd_pcm_uframes_t bufferFrames = 0, periodFrames = 0;
    snd_pcm_get_params(pcm, &bufferFrames, &periodFrames);
    const uint32_t rate = p.sound.samplesPerSec ? p.sound.samplesPerSec : 1;
    const int64_t end = NowMs() + 2000 + int64_t(uint64_t(bufferFrames) * 1000 / rate);
    while (!p.stop && NowMs() < end) {
      Device("snd_pcm_avail_update", [&] { return snd_pcm_avail_update(pcm); });
      if (snd_pcm_state(pcm) != SND_PCM_STATE_DRAINING) break;
      Nap(20);
    }
  }
  // Plays `p` whole; false when it was stopped or could not be played.
  bool Play(Playback& p) {
    tAlsaSaid.clear();
    const WaveSound& sound = p.sound;
    // Opened without blocking: a device another program holds says so at once.
    int error = Device("snd_pcm_open",
                       [&] { return snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); });
    if (error < 0) {
      pcm = nullptr;
      if (!said.exchange(true))
        Say("Sound: " + Name() + " could not be opened (ALSA: " + AlsaReason(error) + "); sounds are not played");
      return false;
    }
    if (p.stop) {
      CloseDevice();
      return false;
    }
    error = Device("snd_pcm_set_params", [&] {
      return snd_pcm_set_params(pcm, FormatOf(sound.bitsPerSample), SND_PCM_ACCESS_RW_INTERLEAVED, sound.channels,
                                sound.samplesPerSec, 1, kLatencyUs);
    });
    if (error < 0) {
      Say("Sound: " + Name() + " does not play " + sound.path + " (" + std::to_string(sound.bitsPerSample) +
          " bits, " + std::to_string(sound.channels) + " channels, " + std::to_string(sound.samplesPerSec) +
          " Hz; ALSA: " + AlsaReason(error) + ")");
      CloseDevice();
      return false;
    }
    const size_t frameBytes = sound.blockAlign;
    std::vector<uint8_t> buffer(kBufferBytes / frameBytes * frameBytes);
    uint64_t at = sound.dataOffset, left = sound.dataBytes;
    bool played = true;  // every frame read reached the device
    while (left >= frameBytes) {
      const size_t want = size_t(left < buffer.size() ? left : buffer.size());
      size_t got = 0;
      while (got < want) {
        const ssize_t n = pread(p.file, buffer.data() + got, want - got, off_t(at + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
      }
      // A file cut shorter since its header was read ends the sound where it ends;
      // a part of a frame is not played.
      if (!WriteAll(p, buffer.data(), got / frameBytes)) {
        played = false;
        break;
      }
      if (got < want) break;
      at += got;
      left -= got;
    }
    if (played && !p.stop) Drain(p);
    CloseDevice();
    return played && !p.stop;
  }
};

SystemSound::SystemSound(std::function<void(const std::string&)> report, std::string device)
    : report_(std::move(report)), device_(std::move(device)) {
  snd_lib_error_set_handler(KeepAlsaWords);
}

SystemSound::~SystemSound() { Close(); }

void SystemSound::Report() {
  if (!thread_) return;
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(thread_->mutex);
    lines.swap(thread_->reports);
  }
  if (thread_->Stuck() && !thread_->said.exchange(true)) lines.push_back(thread_->StuckLine(false));
  if (report_)
    for (const std::string& line : lines) report_(line);
}

bool SystemSound::Playing() const {
  if (!thread_) return false;
  std::lock_guard<std::mutex> lock(thread_->mutex);
  return (thread_->next && !thread_->next->stop) || (thread_->current && !thread_->current->stop);
}

bool SystemSound::Wait(int ms) {
  const int64_t end = NowMs() + ms;
  bool none = true;
  while ((none = !Playing()) == false) {
    if (ms >= 0 ? NowMs() >= end : thread_->Stuck()) break;
    std::unique_lock<std::mutex> lock(thread_->mutex);
    thread_->changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  Report();
  return none;
}

void SystemSound::Stop() {
  Report();
  if (!thread_) return;
  {
    std::lock_guard<std::mutex> lock(thread_->mutex);
    thread_->next.reset();
    if (thread_->current) thread_->current->stop = true;
  }
  const uint64_t one = 1;
  if (write(thread_->wake, &one, sizeof one) < 0) {
    // The counter is full only when written that often already: the thread is woken.
  }
  // The device is let go before the caller goes on, unless it does not answer.
  std::unique_lock<std::mutex> lock(thread_->mutex);
  const int64_t end = NowMs() + kLetGoWaitMs;
  while (thread_->current && !thread_->Stuck() && NowMs() < end)
    thread_->changed.wait_for(lock, std::chrono::milliseconds(20));
}

void SystemSound::Close() {
  if (!thread_) {
    closed_ = true;
    return;
  }
  closed_ = true;
  Stop();
  {
    std::lock_guard<std::mutex> lock(thread_->mutex);
    thread_->quit = true;
  }
  thread_->changed.notify_all();
  bool ended = false;
  if (!thread_->Stuck()) {
    std::unique_lock<std::mutex> lock(thread_->mutex);
    ended = thread_->changed.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [&] { return thread_->ended; });
  }
  if (ended) {
    worker_.join();
  } else {
    // The device holds the thread: it ends when the device lets it go.
    worker_.detach();
    if (!thread_->said.exchange(true)) thread_->Say(thread_->StuckLine(true));
  }
  Report();
  thread_.reset();
}

bool SystemSound::Play(const WaveSound& sound) {
  Report();
  if (closed_ || !PlayableWave(sound)) return false;
  if ((sound.flags & SND_NOSTOP) && Playing()) return false;
  auto playback = std::make_shared<Playback>();
  playback->sound = sound;
  playback->file = open(sound.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (playback->file < 0 || fstat(playback->file, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!thread_) {
    auto thread = std::make_shared<Thread>(device_);
    thread->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (thread->wake < 0) return false;
    try {
      worker_ = std::thread([thread] { thread->Main(); });
    } catch (const std::system_error&) {
      return false;
    }
    thread_ = std::move(thread);
  }
  {
    std::lock_guard<std::mutex> lock(thread_->mutex);
    if (thread_->current) thread_->current->stop = true;
    thread_->next = playback;
  }
  thread_->changed.notify_all();
  const uint64_t one = 1;
  if (write(thread_->wake, &one, sizeof one) < 0) {
    // Full only when written that often already: the thread is woken.
  }
  if (sound.flags & SND_ASYNC) return true;
  Wait(-1);
  std::lock_guard<std::mutex> lock(thread_->mutex);
  return playback->played;
}

}  // namespace win32
