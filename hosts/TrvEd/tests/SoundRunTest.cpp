// The studio plays the recordings its lip-sync scripts play: Batch Import Viseme
// Text makes a script whose sound item plays the text's .wav, and the script
// started on the entity window's Processes page is heard. The run's ALSA
// configuration (ALSA_CONFIG_PATH) makes its default device ALSA's "file" plug-in
// over the "null" device, which writes what it is given to a WAV file the test
// reads: no sound card is needed and nothing is heard.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "StudioRun.h"
#include "WaveBytes.h"
#include "win32/MMSystem.h"

namespace soundruntest {
namespace {

namespace fs = std::filesystem;
using trvedtest::Outcome;

// A 16-bit mono recording at 22,050 Hz of `samples`.
std::string Recording(const std::string& samples) { return wavebytes::Wave({1, 1, 22050, 16}, samples); }

class SoundRunTest : public trvedtest::StudioFolderTest {
 protected:
  void SetUp() override {
    StudioFolderTest::SetUp();
    const char* was = std::getenv("ALSA_CONFIG_PATH");
    hadConfig = was != nullptr;
    if (was) configWas = was;
  }
  void TearDown() override {
    if (hadConfig)
      setenv("ALSA_CONFIG_PATH", configWas.c_str(), 1);
    else
      unsetenv("ALSA_CONFIG_PATH");
    StudioFolderTest::TearDown();
  }
  // Makes `text` the whole ALSA configuration of the runs that follow.
  void UseConfig(const std::string& text) {
    const std::string path = out + "/alsa.conf";
    std::ofstream(path) << text;
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
  }
  // A workspace with a cube, its lip-sync script Phello made by Batch Import Viseme
  // Text from hello.lip (and so playing hello.wav), the scripts given to the cube,
  // and the script started `starts` times in channel 0 of the Processes page, each
  // start followed by `passes` passes, then the steps `then`, and the end.
  std::string LipSyncSteps(int starts, int passes = 3, const std::string& then = "") const {
    std::string steps =
        "workspace new $OUT/ws/Test.tws Test\nanswer text Faces\ncommand / EditFolderNewFile\n"
        "answer text Cube\nanswer text 200\npopup Faces.orb \"Generate/Generate Cube\"\n"
        "answer pick \"Entity Scripts\"\nanswer text Talk\npopup Faces.orb \"New Object...\"\n"
        "answer pick \"Bone Frames\"\nanswer text Visemes\npopup Faces.orb \"New Object...\"\n"
        "answer yes\nopen $OUT/hello.lip\nanswer pick Faces.orb/Visemes\nanswer text P\nanswer ok\n"
        "popup Faces.orb/Talk \"Scripts/Batch Import Viseme Text...\"\n"
        "popup Faces.orb/Cube \"Modify...\"\nanswer menu \"Create New Attribute/Scripts\"\ndblclick 1042 -1\n"
        "answer pick Faces.orb/Talk\ndblclick 1042 1 3\nsave\nentity Cube\n";
    for (int i = 0; i < starts; ++i)
      steps += "answer choose 1\ndblclick 1096 0 1\npasses " + std::to_string(passes) + "\n";
    return steps + then + "quit\n";
  }
  // hello.lip, whose curve lasts 6 frames (200 x 0.03), and its recording of
  // `samples`, named `recording`.
  void PutLipSync(const std::string& samples, const std::string& recording = "hello.wav") const {
    std::ofstream(out + "/hello.lip") << "AniMeter\n200 Function Curve 1 Cage 0\nCage 2 0 0.5 0 100 1 0\n";
    std::ofstream(out + "/" + recording, std::ios::binary) << Recording(samples);
  }
  // How many times the device was opened: the file plug-in writes heard.wav, then
  // heard.wav.0001 and on.
  int Plays() const {
    int plays = 0;
    for (;; ++plays) {
      char suffix[16] = "";
      if (plays > 0) std::snprintf(suffix, sizeof suffix, ".%04d", plays);
      if (!std::ifstream(out + "/heard.wav" + suffix).good()) return plays;
    }
  }
  void UseHeardFile() {
    UseConfig("pcm.!default {\n  type file\n  slave.pcm \"sink\"\n  file \"" + out +
              "/heard.wav\"\n  format \"wav\"\n  truncate false\n}\npcm.sink {\n  type null\n}\n");
  }

  bool hadConfig = false;
  std::string configWas;
};

// The recording beside the .lip file is played whatever the letters of its name:
// the script names it "hello.wav", as the import makes it from hello.lip.
TEST_F(SoundRunTest, ALipSyncScriptPlaysItsRecording) {
  std::string samples(2 * 11025, '\0');
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = char((i * 37) ^ (i >> 7));
  for (const char* recording : {"hello.wav", "HELLO.WAV", "Hello.Wav"}) {
    SCOPED_TRACE(recording);
    std::system(("rm -rf '" + out + "/ws' '" + out + "'/heard.wav* '" + out + "'/*.[wW][aA][vV]").c_str());
    PutLipSync(samples, recording);
    UseHeardFile();
    Outcome run = Steps(LipSyncSteps(1));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    win32::WaveSound heard;
    if (!win32::ReadWaveSound((out + "/heard.wav").c_str(), heard)) {
      ADD_FAILURE() << "the device received no recording";
      continue;
    }
    EXPECT_EQ(heard.channels, 1u);
    EXPECT_EQ(heard.samplesPerSec, 22050u);
    EXPECT_EQ(heard.bitsPerSample, 16u);
    const std::string file = trvedtest::ReadAll(out + "/heard.wav");
    EXPECT_TRUE(file.substr(size_t(heard.dataOffset), heard.dataBytes) == samples) << "the samples differ";
    EXPECT_EQ(Plays(), 1) << "the recording was played once";
  }
}

// A script started on the Processes page loops, and each run through its timeline
// enters the sound item anew and plays the recording again: the 6-frame script,
// advanced a frame a pass, starts its second run at its 7th pass and its third at
// its 13th (the start and the quit take three passes beside the passes asked). Started
// again, it plays the recording once more: three plays for two starts 3 passes
// apart, the first having begun its second run by the second start.
TEST_F(SoundRunTest, EachRunOfTheScriptPlaysItsRecordingOnce) {
  PutLipSync(std::string(400, '\x10'));
  const struct {
    const char* what;
    int starts, passes, plays;
  } cases[] = {
      {"started once, ended within its first run", 1, 3, 1},
      {"started once, ended in its second run", 1, 9, 2},
      {"started once, ended in its third run", 1, 12, 3},
      {"started twice, the first ended within its first run", 2, 1, 2},
      {"started twice, the first ended in its second run", 2, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::system(("rm -rf '" + out + "/ws' '" + out + "'/heard.wav*").c_str());
    UseHeardFile();
    Outcome run = Steps(LipSyncSteps(c.starts, c.passes));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(Plays(), c.plays);
  }
}

// Where no device can be opened the studio goes on: the first sound says so in one
// line of the log, at the level of a plain log line (never an alert), naming the
// device and ALSA's reason; the sounds after it (the script started twice plays
// its recording more than once) say nothing, and the run ends well.
TEST_F(SoundRunTest, WithoutASoundDeviceTheStudioSaysSoOnceAndGoesOn) {
  PutLipSync(std::string(400, '\x10'));
  for (const auto& c : wavebytes::kNoDeviceConfigs) {
    SCOPED_TRACE(c.what);
    std::system(("rm -rf '" + out + "/ws'").c_str());
    UseConfig(c.config);
    Outcome run = Steps(LipSyncSteps(2));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "") << "ALSA's own messages are not printed";
    const std::string line = "[Log] Sound: the sound device \"default\" could not be opened (ALSA: ";
    const size_t first = run.out.find(line);
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_NE(run.out[first + line.size()], ')') << "ALSA's reason is given\n" << run.out;
    EXPECT_EQ(run.out.find("could not be opened", first + line.size()), std::string::npos) << "said once\n" << run.out;
  }
}

// A sound still playing when the studio ends does not hold the end up, even where
// the device has stopped taking it: here the device writes into a pipe that no one
// reads once it is full, and the run ends as it would without the sound.
TEST_F(SoundRunTest, ASoundTheDeviceHoldsWhenTheStudioEndsDoesNotHoldUpTheEnd) {
  PutLipSync(std::string(1 << 20, '\x20'));
  const std::string fifo = out + "/device.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  UseConfig("pcm.!default {\n  type file\n  slave.pcm \"sink\"\n  file \"" + fifo +
            "\"\n  format \"raw\"\n}\npcm.sink {\n  type null\n}\n");
  Outcome run = Steps(LipSyncSteps(1));
  int held = 0;
  ioctl(reader, FIONREAD, &held);
  close(reader);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_GT(held, 0) << "the device received the sound";
}

// A device that blocks as it is set up, whose reader leaves, that stops taking
// samples or whose output cannot be made costs the run nothing next to a run with
// no device at all: the script, started twice, plays its long recording more than
// once, and the steps after it make and save a file; the run ends well, as soon,
// with the same file saved, one line naming the device, and no more threads or
// descriptors than the one sound thread and its device hold.
TEST_F(SoundRunTest, AMisbehavingDeviceCostsTheRunNothing) {
  PutLipSync(std::string(1 << 20, '\x20'));
  const std::string then =
      "answer text After\ncommand / EditFolderNewFile\nanswer text Cube\nanswer text 200\n"
      "popup After.orb \"Generate/Generate Cube\"\nsave\n";
  const std::string steps = LipSyncSteps(2, 7, then);
  struct Row {
    trvedtest::Outcome run;
    trvedtest::Held held;
    int64_t ms = 0;
    std::string saved;
  };
  auto play = [&](const std::string& config) {
    std::system(("rm -rf '" + out + "/ws'").c_str());
    UseConfig(config);
    Row row;
    const auto start = std::chrono::steady_clock::now();
    row.run = Steps(steps, &row.held);
    row.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    row.saved = trvedtest::ReadAll(out + "/ws/After.orb");
    return row;
  };
  auto saidOnce = [](const std::string& log) {
    const std::string line = "[Log] Sound: the sound device \"default\" ";
    const size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "said once\n" << log;
  };
  const Row none = play(wavebytes::kNoDeviceConfigs[0].config);
  ASSERT_EQ(none.run.code, 0) << none.run.out << none.run.err;
  ASSERT_FALSE(none.saved.empty()) << "the file was saved\n" << none.run.out;
  saidOnce(none.run.out);
  for (const auto& device : wavebytes::kMisbehavingDevices) {
    SCOPED_TRACE(device.what);
    fs::remove_all(out + "/device");
    fs::create_directories(out + "/device");
    wavebytes::MisbehavingOutput output(out + "/device", device.how);
    const Row row = play(output.Config());
    output.Release();
    EXPECT_EQ(row.run.code, 0) << row.run.out << row.run.err;
    EXPECT_TRUE(row.saved == none.saved) << "the file saved after the sounds is the one saved without a device\n"
                                         << row.run.out;
    saidOnce(row.run.out);
    EXPECT_LT(row.ms, none.ms + 3000) << "the run took " << row.ms << " ms, without a device " << none.ms << " ms";
    EXPECT_LE(row.held.threads, none.held.threads) << "the one sound thread";
    // The sound the device holds (its file, the device's output and its own), one
    // waiting for it and one being handed over.
    EXPECT_LE(row.held.descriptors, none.held.descriptors + 5) << "the descriptors of one sound and its device";
    std::printf("%s: %lld ms (no device %lld ms), %zu threads (%zu), %zu descriptors (%zu)\n", device.what,
                (long long)row.ms, (long long)none.ms, row.held.threads, none.held.threads, row.held.descriptors,
                none.held.descriptors);
  }
}

}  // namespace
}  // namespace soundruntest
