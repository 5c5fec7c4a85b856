// The back end that plays through the system's sound device, driven by PlaySoundA.
// Each test gives ALSA a configuration of its own (ALSA_CONFIG_PATH), whose default
// device is ALSA's "file" plug-in over its "null" device: it writes what it is
// given, in the format it was opened in, to a WAV file the test reads, so that no
// sound card is needed and nothing is heard.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DamageSweep.h"
#include "WaveBytes.h"
#include "win32/SystemSound.h"

namespace systemsoundtest {
namespace {

namespace fs = std::filesystem;

using wavebytes::Format;
using wavebytes::Wave;
using wavebytes::WaveHead;

// `bytes` bytes of a sound no two positions of which are likely alike.
std::string Samples(size_t bytes, uint32_t seed) {
  std::string s(bytes, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x >> 24);
  }
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// What the device wrote to one WAV file: its format and samples.
struct Heard {
  win32::WaveSound format;
  std::string samples;
};

class SystemSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/system_sound_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    mFolder = tmpl;
    const char* was = std::getenv("ALSA_CONFIG_PATH");
    mHadConfig = was != nullptr;
    if (was) mConfigWas = was;
    // Each opening of the device writes a file of its own: heard.wav, then
    // heard.wav.0001 and on.
    UseConfig("pcm.!default {\n  type file\n  slave.pcm \"sink\"\n  file \"" + mFolder +
              "/heard.wav\"\n  format \"wav\"\n  truncate false\n}\npcm.sink {\n  type null\n}\n");
    win32::SetSoundBackEnd(&mSound);
  }
  void TearDown() override {
    mSound.Stop();
    win32::SetSoundBackEnd(nullptr);
    if (mHadConfig)
      setenv("ALSA_CONFIG_PATH", mConfigWas.c_str(), 1);
    else
      unsetenv("ALSA_CONFIG_PATH");
    fs::remove_all(mFolder);
    for (const std::string& big : mBig) unlink(big.c_str());
  }
  // Makes `text` ALSA's whole configuration.
  void UseConfig(const std::string& text) {
    const std::string path = mFolder + "/alsa.conf";
    std::ofstream(path) << text;
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = mFolder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A sparse file, in memory where the system offers a tmpfs: `head` then holes to
  // `size` bytes.
  std::string PutSparse(const std::string& head, uint64_t size) {
    std::string path;
    for (const std::string& folder : {std::string("/dev/shm"), mFolder}) {
      path = folder + "/system_sound_big_XXXXXX";
      const int fd = mkstemp(path.data());
      if (fd < 0) continue;
      mBig.push_back(path);
      const bool made = write(fd, head.data(), head.size()) == ssize_t(head.size()) && ftruncate(fd, off_t(size)) == 0;
      close(fd);
      if (made) return path;
    }
    ADD_FAILURE() << "no sparse file could be made";
    return path;
  }
  // The files the device wrote, oldest first.
  std::vector<Heard> HeardFiles() const {
    std::vector<Heard> heard;
    for (int i = 0;; ++i) {
      char suffix[16] = "";
      if (i > 0) snprintf(suffix, sizeof suffix, ".%04d", i);
      const std::string path = mFolder + "/heard.wav" + suffix;
      if (!fs::exists(path)) break;
      Heard one;
      EXPECT_TRUE(win32::ReadWaveSound(path.c_str(), one.format)) << path;
      one.samples = ReadFile(path).substr(size_t(one.format.dataOffset), one.format.dataBytes);
      heard.push_back(std::move(one));
    }
    return heard;
  }
  void ForgetHeard() {
    for (const auto& entry : fs::directory_iterator(mFolder))
      if (entry.path().filename().string().rfind("heard.wav", 0) == 0) fs::remove(entry.path());
  }
  // Waits until the device has written more than `bytes` bytes of its first file.
  void WaitUntilHeard(uintmax_t bytes) {
    const std::string path = mFolder + "/heard.wav";
    std::error_code error;
    for (int i = 0; i < 60000; ++i) {
      if (fs::exists(path, error) && fs::file_size(path, error) > bytes) return;
      usleep(1000);
    }
    FAIL() << "the device wrote nothing";
  }

  std::vector<std::string> mReports;
  win32::SystemSound mSound{[this](const std::string& line) { mReports.push_back(line); }};
  std::string mFolder;
  std::vector<std::string> mBig;
  bool mHadConfig = false;
  std::string mConfigWas;
};

// The device is opened in the file's own format, rate and channels, and receives
// exactly the file's samples, across the bounded buffers they are read in.
TEST_F(SystemSoundTest, TheDeviceReceivesExactlyTheFilesSamples) {
  const struct {
    const char* what;
    Format format;
    size_t frames;
    DWORD flags;
    bool extra;
  } cases[] = {
      {"16-bit mono, 22,050 Hz", {1, 1, 22050, 16}, 22050, SND_ASYNC},
      {"8-bit stereo, 11,025 Hz, waited for", {1, 2, 11025, 8}, 40001, SND_SYNC},
      {"24-bit mono, 48,000 Hz, a chunk before the format", {1, 1, 48000, 24}, 30011, SND_ASYNC, true},
      {"24-bit stereo written as an extensible format", {1, 2, 44100, 24, true}, 12345, SND_ASYNC},
      {"32-bit, 8 channels", {1, 8, 8000, 32}, 3001, SND_SYNC},
  };
  uint32_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetHeard();
    const std::string samples = Samples(c.frames * c.format.channels * c.format.bits / 8, seed++);
    const std::string path = Put("sound.wav", Wave(c.format, samples, c.extra));
    ASSERT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | c.flags), TRUE);
    if (c.flags & SND_ASYNC)
      EXPECT_TRUE(mSound.Wait(-1));
    else
      EXPECT_FALSE(mSound.Playing()) << "a sound played without SND_ASYNC has ended when the call returns";
    const std::vector<Heard> heard = HeardFiles();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].format.formatTag, 1u);
    EXPECT_EQ(heard[0].format.channels, c.format.channels);
    EXPECT_EQ(heard[0].format.samplesPerSec, c.format.rate);
    EXPECT_EQ(heard[0].format.bitsPerSample, c.format.bits);
    EXPECT_EQ(heard[0].samples.size(), samples.size());
    EXPECT_TRUE(heard[0].samples == samples) << "the samples differ";
  }
  EXPECT_TRUE(mReports.empty());
}

// The file is named as the studio's items name it: '\' separates folders, and a
// name the folder holds in other letters is that file; the exact spelling comes
// first. The device receives that file's samples, or nothing when no spelling of
// the name is there.
TEST_F(SystemSoundTest, AFileNamedInOtherLettersOrWithBackslashesIsPlayed) {
  const struct {
    const char* what;
    std::vector<std::string> files;  // made in the row's folder, each with samples of its own
    std::string asked;               // after the row's folder and a separator
    bool backslashes;                // the row's folder written with '\' too
    int heard;                       // the file whose samples the device receives, -1 none
  } cases[] = {
      {"the name in other letters", {"Hello.WAV"}, "hello.wav", false, 0},
      {"a folder separated by '\\'", {"voice/hello.wav"}, "voice\\hello.wav", false, 0},
      {"the whole path written with '\\'", {"hello.wav"}, "hello.wav", true, 0},
      {"'\\' and other letters together", {"voice/HELLO.wav"}, "voice\\Hello.Wav", false, 0},
      {"the exact spelling before another", {"hello.wav", "HELLO.WAV"}, "HELLO.WAV", false, 1},
      {"no spelling of the name", {"other.wav"}, "hello.wav", false, -1},
  };
  const Format format{1, 1, 8000, 16};
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetHeard();
    const std::string folder = mFolder + "/row" + std::to_string(row++);
    std::vector<std::string> samples;
    for (const std::string& name : c.files) {
      samples.push_back(Samples(2 * 500, uint32_t(100 * row + samples.size())));
      fs::create_directories(fs::path(folder + "/" + name).parent_path());
      std::ofstream(folder + "/" + name, std::ios::binary) << Wave(format, samples.back());
    }
    std::string path = folder + "/" + c.asked;
    if (c.backslashes) std::replace(path.begin(), path.end(), '/', '\\');
    EXPECT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_SYNC), c.heard >= 0 ? TRUE : FALSE) << path;
    const std::vector<Heard> heard = HeardFiles();
    EXPECT_EQ(heard.size(), c.heard >= 0 ? 1u : 0u) << path;
    if (c.heard >= 0 && heard.size() == 1) EXPECT_TRUE(heard[0].samples == samples[size_t(c.heard)]) << "another file's samples";
  }
  EXPECT_TRUE(mReports.empty());
}

// A new sound stops the one playing (the device got the first one's start and the
// whole of the second), and so does PlaySoundA(NULL); with SND_NOSTOP the new one is
// refused while the first plays on. A file cut short while it plays ends the sound
// where it ends.
TEST_F(SystemSoundTest, ANewSoundOrNoneStopsTheOnePlaying) {
  const Format format{1, 2, 48000, 16};
  // A gigabyte of samples: the head a pattern, the rest the file's holes.
  const std::string head = Samples(1 << 20, 7);
  const uint32_t claim = 1u << 30;
  const std::string longSound = PutSparse(WaveHead(format, claim) + head, 44 + uint64_t(claim));
  const std::string second = Samples(4 * 3000, 8);
  const std::string secondPath = Put("second.wav", Wave(format, second));
  enum Then { kSecond, kNone, kNoStop, kCut };
  const struct {
    const char* what;
    Then then;
  } cases[] = {{"a second sound", kSecond},
               {"no sound", kNone},
               {"a second sound with SND_NOSTOP", kNoStop},
               {"the file cut short (last: it cuts the file)", kCut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetHeard();
    ASSERT_EQ(PlaySoundA(longSound.c_str(), nullptr, SND_FILENAME | SND_ASYNC), TRUE);
    WaitUntilHeard(64 * 1024);
    switch (c.then) {
      case kSecond:
        EXPECT_EQ(PlaySoundA(secondPath.c_str(), nullptr, SND_FILENAME | SND_SYNC), TRUE);
        break;
      case kNone:
        EXPECT_EQ(PlaySoundA(nullptr, nullptr, SND_ASYNC), TRUE);
        EXPECT_FALSE(mSound.Playing());
        break;
      case kNoStop:
        EXPECT_EQ(PlaySoundA(secondPath.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NOSTOP), FALSE);
        EXPECT_TRUE(mSound.Playing()) << "the first sound plays on";
        mSound.Stop();
        break;
      case kCut:
        ASSERT_EQ(truncate(longSound.c_str(), off_t(44 + head.size())), 0);
        EXPECT_TRUE(mSound.Wait(-1));
        break;
    }
    const std::vector<Heard> heard = HeardFiles();
    ASSERT_EQ(heard.size(), c.then == kSecond ? 2u : 1u);
    // The first sound's start, in whole frames, and not its end.
    const std::string& first = heard[0].samples;
    EXPECT_GT(first.size(), 0u);
    EXPECT_LT(first.size(), claim);
    EXPECT_EQ(first.size() % 4, 0u);
    const size_t patterned = std::min(first.size(), head.size());
    EXPECT_TRUE(first.compare(0, patterned, head, 0, patterned) == 0) << "the first sound's start differs";
    EXPECT_EQ(first.find_first_not_of('\0', patterned), std::string::npos);
    if (c.then == kSecond) EXPECT_TRUE(heard[1].samples == second) << "the second sound is not whole";
  }
}

// A sound whose data chunk claims 4 GiB, in a sparse file that holds them, plays to
// its end from buffers of a bounded size.
TEST_F(SystemSoundTest, ASoundOfFourGigabytesPlaysFromBoundedMemory) {
  UseConfig("pcm.!default {\n  type null\n}\n");
  const uint32_t claim = 0xFFFFFFFCu;
  const std::string path = PutSparse(WaveHead({1, 2, 48000, 16}, claim), 44 + uint64_t(claim));
  auto status = [](const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10) * 1024;
    return 0ull;
  };
  // The peak is counted from here (writing 5 resets it).
  std::ofstream("/proc/self/clear_refs") << "5";
  const unsigned long long before = status("VmRSS:");
  ASSERT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_SYNC), TRUE);
  const unsigned long long peak = status("VmHWM:");
  ASSERT_GT(before, 0u);
  EXPECT_LT(peak, before + (64ull << 20)) << "the peak grew by " << (peak - before) << " bytes";
}

// Only what can be played reaches the device: a format that is not PCM, or that
// no device plays, is refused and nothing is heard.
TEST_F(SystemSoundTest, AFormatThatCannotBePlayedIsRefused) {
  const std::string samples = Samples(400, 3);
  std::string badAlign = Wave({1, 2, 8000, 16}, samples);
  badAlign[32] = 3;  // frames of 3 bytes for two channels of 16 bits
  // Extensible formats: one whose sub-format GUID is no standard one (though it
  // starts as PCM's does), one whose extension is too short to hold a sub-format.
  std::string unknownGuid = Wave({1, 2, 8000, 16, true}, samples);
  unknownGuid[20 + 39] = 0x72;
  std::string shortExtension = Wave({1, 2, 8000, 16, true}, samples);
  shortExtension[20 + 16] = 0;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"format tag 0x55 (MPEG layer 3)", Wave({0x55, 2, 8000, 16}, samples)},
      {"floating point", Wave({3, 1, 8000, 32}, samples)},
      {"an extensible format of floating point", Wave({3, 1, 8000, 32, true}, samples)},
      {"no channels", Wave({1, 0, 8000, 16}, samples)},
      {"nine channels", Wave({1, 9, 8000, 16}, samples)},
      {"a rate of 0", Wave({1, 1, 0, 16}, samples)},
      {"12 bits", Wave({1, 1, 8000, 12}, samples)},
      {"a frame size that is not the channels' samples", badAlign},
      {"an extensible format of an unknown sub-format", unknownGuid},
      {"an extensible format too short to name its sub-format", shortExtension},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetHeard();
    const std::string path = Put("bad.wav", c.bytes);
    EXPECT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_SYNC), FALSE);
    EXPECT_TRUE(HeardFiles().empty());
  }
}

// Every byte of a small sound's head changed, and the file cut at every length:
// each copy is refused and nothing is heard, or the device is opened in the
// format the copy declares and receives the samples it holds, in whole frames,
// never a byte more.
TEST_F(SystemSoundTest, ADamagedFileIsRefusedOrPlaysOnlyTheBytesPresent) {
  const std::string text = Wave({1, 2, 8000, 16}, Samples(4 * 40, 5));
  const std::vector<uint8_t> sample(text.begin(), text.end());
  std::vector<size_t> cuts;
  for (size_t cut = 0; cut < sample.size(); ++cut) cuts.push_back(cut);
  std::vector<trv::testing::DamagedCopy> copies = trv::testing::DamagedCopies(sample, 0, cuts);
  trv::testing::AddByteDamage(copies, sample, 0, 44, "header");
  size_t played = 0;
  for (const auto& copy : copies) {
    SCOPED_TRACE(copy.what);
    ForgetHeard();
    const std::string path = Put("damaged.wav", std::string(copy.bytes.begin(), copy.bytes.end()));
    const BOOL result = PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_SYNC);
    const std::vector<Heard> heard = HeardFiles();
    if (!result) {
      EXPECT_TRUE(heard.empty());
      continue;
    }
    ++played;
    win32::WaveSound declared;
    ASSERT_TRUE(win32::ReadWaveSound(path.c_str(), declared));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].format.channels, declared.channels);
    EXPECT_EQ(heard[0].format.samplesPerSec, declared.samplesPerSec);
    EXPECT_EQ(heard[0].format.bitsPerSample, declared.bitsPerSample);
    const size_t whole = declared.dataBytes / declared.blockAlign * declared.blockAlign;
    EXPECT_LE(declared.dataOffset + declared.dataBytes, copy.bytes.size());
    EXPECT_TRUE(heard[0].samples == text.substr(size_t(declared.dataOffset), whole)) << heard[0].samples.size();
  }
  EXPECT_GT(played, 40u) << "the sweep played the copies whose damage leaves a sound";
}

// A configuration naming no device that exists: every sound is handed over and
// none plays, and the first says so, once, naming the device and ALSA's reason.
TEST_F(SystemSoundTest, WithoutADeviceTheFirstSoundSaysSoOnce) {
  const std::string path = Put("sound.wav", Wave({1, 1, 8000, 16}, Samples(200, 2)));
  for (const auto& c : wavebytes::kNoDeviceConfigs) {
    SCOPED_TRACE(c.what);
    UseConfig(c.config);
    std::vector<std::string> reports;
    win32::SystemSound sound([&](const std::string& line) { reports.push_back(line); });
    win32::SetSoundBackEnd(&sound);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC), TRUE);
      EXPECT_TRUE(sound.Wait(-1));
    }
    EXPECT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_SYNC), FALSE) << "a sound waited for did not play";
    win32::SetSoundBackEnd(&mSound);
    ASSERT_EQ(reports.size(), 1u);
    const std::string opening = "the sound device \"default\" could not be opened (ALSA: ";
    const size_t at = reports[0].find(opening);
    ASSERT_NE(at, std::string::npos) << reports[0];
    EXPECT_NE(reports[0][at + opening.size()], ')') << "ALSA's reason is given: " << reports[0];
  }
}

size_t Entries(const char* folder) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) n += !entry.path().empty();
  return n;
}

// A device that blocks as it is set up, whose reader leaves, that stops taking
// samples, or whose output cannot be made: no call waits on it (each returns
// within a bound far below the stop's), sounds handed over meanwhile add no
// thread and no descriptor past the one sound thread's, the device is named in
// one line of the report with what it did, and, let go, it plays the last sound
// handed over and the thread ends. A pipe's reader leaving costs the process
// nothing, though it does not ignore the signal.
TEST_F(SystemSoundTest, AMisbehavingDeviceHoldsUpNoCaller) {
  signal(SIGPIPE, SIG_DFL);
  const std::string first = Put("first.wav", Wave({1, 2, 48000, 16}, Samples(1 << 20, 11)));
  const std::string later = Put("later.wav", Wave({1, 1, 8000, 16}, Samples(4000, 12)));
  const struct {
    wavebytes::Misbehaviour how;
    const char* said;  // what the one line says the device did
    bool playsLater;   // once let go, the device plays the last sound handed over
  } expected[] = {
      {wavebytes::Misbehaviour::kUnreadFifo, "does not answer (ALSA's snd_pcm_set_params", true},
      {wavebytes::Misbehaviour::kReaderLeaves, "could not be written to (ALSA: ", true},
      {wavebytes::Misbehaviour::kHeldFifo, "does not answer (ALSA's snd_pcm_writei", true},
      {wavebytes::Misbehaviour::kNoOutputFile, "could not be written to (ALSA: ", false},
  };
  for (const auto& device : wavebytes::kMisbehavingDevices) {
    SCOPED_TRACE(device.what);
    const auto& e = *std::find_if(std::begin(expected), std::end(expected), [&](auto& x) { return x.how == device.how; });
    fs::remove_all(mFolder + "/row");
    fs::create_directories(mFolder + "/row");
    const size_t tasks = Entries("/proc/self/task");
    wavebytes::MisbehavingOutput output(mFolder + "/row", device.how);
    UseConfig(output.Config());
    // The output's own reader is a thread of this process too.
    const size_t sideTasks = Entries("/proc/self/task") - tasks, fds = Entries("/proc/self/fd");
    std::vector<std::string> reports;
    {
      win32::SystemSound sound([&](const std::string& line) { reports.push_back(line); });
      win32::SetSoundBackEnd(&sound);
      auto bounded = [&](const std::function<void()>& call, const char* what,
                         int64_t limit = win32::SystemSound::kStopWaitMs / 2) {
        const auto start = std::chrono::steady_clock::now();
        call();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(ms, limit) << what << " waited on the device";
      };
      bounded([&] { EXPECT_EQ(PlaySoundA(first.c_str(), nullptr, SND_FILENAME | SND_ASYNC), TRUE); }, "a sound");
      // Let the device hold the thread past the bound at which it is said not to answer.
      sound.Wait(win32::SystemSound::kStopWaitMs + 500);
      for (int i = 0; i < 8; ++i)
        bounded([&] { EXPECT_EQ(PlaySoundA(later.c_str(), nullptr, SND_FILENAME | SND_ASYNC), TRUE); },
                "a sound handed over while the device holds the thread");
      bounded([&] { sound.Stop(); }, "a stop");
      bounded([&] { EXPECT_EQ(PlaySoundA(later.c_str(), nullptr, SND_FILENAME | SND_ASYNC), TRUE); }, "a sound");
      EXPECT_LE(Entries("/proc/self/task"), tasks + sideTasks + 1) << "one sound thread";
      EXPECT_LE(Entries("/proc/self/fd"), fds + 8) << "the descriptors of one sound and its device";
      if (e.playsLater) {
        output.Release();
        EXPECT_TRUE(sound.Wait(60000)) << "the last sound plays once the device lets the thread go";
      }
      win32::SetSoundBackEnd(&mSound);
      // The end waits for the device its bound, at most.
      bounded([&] { sound.Close(); }, "the end",
              e.playsLater ? win32::SystemSound::kStopWaitMs / 2
                           : win32::SystemSound::kStopWaitMs + win32::SystemSound::kLetGoWaitMs + 500);
    }
    output.Release();
    // The sound thread left to the device ends once the device lets it go.
    for (int i = 0; i < 10000 && Entries("/proc/self/task") > tasks + 1; ++i) usleep(1000);
    const uint64_t drained = output.StopReading();
    EXPECT_EQ(Entries("/proc/self/task"), tasks) << "the sound thread ended";
    if (e.playsLater) EXPECT_GE(drained, 4000u) << "the last sound reached the device";
    ASSERT_EQ(reports.size(), 1u) << (reports.empty() ? "" : reports[0] + "\n" + reports.back());
    EXPECT_NE(reports[0].find("Sound: the sound device \"default\" " + std::string(e.said)), std::string::npos)
        << reports[0];
  }
}

// A device that takes nothing more (its output blocked) keeps no one waiting on
// the sound: stopping it returns, and the sound's thread ends once the device lets
// it go.
TEST_F(SystemSoundTest, StoppingASoundADeviceHoldsDoesNotWaitOnIt) {
  const std::string fifo = mFolder + "/device.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The device writes into a pipe that no one reads once it is full.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  UseConfig("pcm.!default {\n  type file\n  slave.pcm \"sink\"\n  file \"" + fifo +
            "\"\n  format \"raw\"\n}\npcm.sink {\n  type null\n}\n");
  // The pipe's end closed below fails the device's write rather than the process.
  signal(SIGPIPE, SIG_IGN);
  auto tasks = [] {
    std::vector<std::string> ids;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) ids.push_back(entry.path().filename());
    return ids;
  };
  const std::vector<std::string> before = tasks();
  const std::string path = Put("sound.wav", Wave({1, 2, 48000, 16}, Samples(1 << 20, 4)));
  ASSERT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC), TRUE);
  // Stopped once the pipe is full and the sound's thread waits in its write.
  auto writing = [&] {
    for (const std::string& id : tasks()) {
      if (std::find(before.begin(), before.end(), id) != before.end()) continue;
      long call = -1;
      std::ifstream("/proc/self/task/" + id + "/syscall") >> call;
      if (call == SYS_write) return true;
    }
    return false;
  };
  bool stuck = false;
  for (int i = 0; i < 60000 && !(stuck = writing()); ++i) usleep(1000);
  ASSERT_TRUE(stuck) << "the device's write waits on the full pipe";
  EXPECT_TRUE(mSound.Playing());
  EXPECT_EQ(PlaySoundA(nullptr, nullptr, SND_ASYNC), TRUE);
  EXPECT_FALSE(mSound.Playing());
  close(reader);
  // The one sound thread waits for the next sound until the back end is closed.
  mSound.Close();
  for (int i = 0; i < 60000 && tasks().size() > before.size(); ++i) usleep(1000);
  EXPECT_EQ(tasks().size(), before.size()) << "the sound's thread ended";
}

}  // namespace
}  // namespace systemsoundtest
