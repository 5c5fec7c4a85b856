// PlaySoundA: which files it accepts, what the recording back end keeps (and how
// many), and that a back end of the caller's receives the sound instead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Fixture.h"
#include "WaveBytes.h"
#include "win32/MMSystem.h"

namespace {

namespace fs = std::filesystem;

// A RIFF WAVE file: PCM, `channels`, 8000 Hz, 16 bits, `data` bytes of samples,
// with `extra` (an odd-sized unknown chunk) before the format when asked.
std::string Wave(uint16_t channels, uint32_t data, bool extra = false) {
  return wavebytes::Wave({1, channels, 8000, 16}, std::string(data, '\x01'), extra);
}

// Wave(1, 8) with the format tag of MPEG layer 3.
std::string Mp3() {
  std::string file = Wave(1, 8);
  file[20] = 0x55;
  return file;
}

// `file` with `chunks` of metadata between its "WAVE" and its format.
std::string WithChunksFirst(const std::string& file, const std::string& chunks) {
  std::string out = file.substr(0, 4);
  wavebytes::Put32(out, uint32_t(file.size() - 8 + chunks.size()));
  return out + file.substr(8, 4) + chunks + file.substr(12);
}

// `count` chunks of the kinds a recorder or sound editor writes ahead of the
// samples, each with a body of its own length.
std::string MetadataChunks(int count) {
  static const char* const kKinds[] = {"LIST", "bext", "JUNK", "iXML", "cue ", "smpl", "fact", "PEAK", "id3 "};
  std::string chunks;
  for (int i = 0; i < count; ++i) {
    const uint32_t size = uint32_t(1 + i * 37 % 500);
    chunks += kKinds[i % 9];
    wavebytes::Put32(chunks, size);
    chunks += std::string(size + (size & 1u), 'm');
  }
  return chunks;
}

class PlaySound : public win32test::Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    char tmpl[] = "/tmp/sound_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    mFolder = tmpl;
  }
  void TearDown() override {
    fs::remove_all(mFolder);
    Win32Test::TearDown();
  }
  std::string Put(const char* name, const std::string& bytes) {
    std::string path = mFolder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string mFolder;
};

TEST_F(PlaySound, AcceptsWaveFilesOnly) {
  std::string good = Wave(2, 100, true);
  std::string cutData = good.substr(0, good.size() - 40);  // data chunk claims more than is there
  struct {
    const char* name;
    std::string bytes;
    DWORD flags;
    BOOL result;
    const char* recorded;  // text recorded, null when nothing is
  } cases[] = {
      {"good.wav", good, SND_FILENAME | SND_ASYNC, TRUE, "format 1, 2 channels, 8000 Hz, 16 bits, 100 bytes"},
      {"cut.wav", cutData, SND_FILENAME | SND_ASYNC, TRUE, "format 1, 2 channels, 8000 Hz, 16 bits, 60 bytes"},
      {"empty.wav", "", SND_FILENAME | SND_ASYNC, FALSE, nullptr},
      {"avi.wav", std::string("RIFF\x04\0\0\0AVI ", 12), SND_FILENAME | SND_ASYNC, FALSE, nullptr},
      {"nodata.wav", Wave(1, 0).substr(0, 36), SND_FILENAME, FALSE, nullptr},
      {"mono.wav", Wave(1, 8), SND_FILENAME, TRUE, "format 1, 1 channels, 8000 Hz, 16 bits, 8 bytes"},
      {"mp3.wav", Mp3(), SND_FILENAME | SND_ASYNC, FALSE, nullptr},
      {"alias.wav", good, SND_ALIAS | SND_ASYNC, FALSE, nullptr},
      {"noflag.wav", good, SND_ASYNC, FALSE, nullptr},
      // Metadata in plenty ahead of the format is walked past; ten mebibytes of
      // empty chunks are not walked to their end, whatever follows them.
      {"tagged.wav", WithChunksFirst(Wave(1, 8), MetadataChunks(200)), SND_FILENAME, TRUE,
       "format 1, 1 channels, 8000 Hz, 16 bits, 8 bytes"},
      {"empty-chunks.wav", WithChunksFirst(Wave(1, 8), std::string(10 << 20, '\0')), SND_FILENAME, FALSE, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    win32::ScriptedUser::Reset();
    std::string path = Put(c.name, c.bytes);
    EXPECT_EQ(PlaySoundA(path.c_str(), nullptr, c.flags), c.result);
    const auto& history = win32::ScriptedUser::History();
    ASSERT_EQ(history.size(), c.recorded ? 1u : 0u);
    if (!c.recorded) continue;
    EXPECT_EQ(history[0].kind, win32::ShownBox::Kind::Sound);
    EXPECT_EQ(history[0].caption, path);
    EXPECT_EQ(history[0].text, c.recorded);
    EXPECT_EQ(history[0].flags, c.flags);
  }
  // A missing file, a folder and a fifo are refused without blocking.
  std::string fifo = mFolder + "/fifo.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {mFolder + "/missing.wav", mFolder, fifo})
    EXPECT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC), FALSE) << path;
  EXPECT_EQ(PlaySoundA(nullptr, nullptr, SND_ASYNC), TRUE);
  EXPECT_TRUE(win32::ScriptedUser::History().empty());
}

TEST_F(PlaySound, InstalledBackEndReceivesTheSound) {
  struct Keep : win32::SoundBackEnd {
    bool Play(const win32::WaveSound& s) override {
      last = s;
      ++plays;
      return answer;
    }
    win32::WaveSound last;
    int plays = 0;
    bool answer = true;
  } keep;
  std::string path = Put("a.wav", Wave(1, 6));
  win32::SetSoundBackEnd(&keep);
  EXPECT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC), TRUE);
  keep.answer = false;
  EXPECT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC), FALSE);
  win32::SetSoundBackEnd(nullptr);
  EXPECT_EQ(keep.plays, 2);
  EXPECT_EQ(keep.last.path, path);
  EXPECT_EQ(keep.last.dataBytes, 6u);
  EXPECT_EQ(keep.last.samplesPerSec, 8000u);
  EXPECT_TRUE(win32::ScriptedUser::History().empty());
  EXPECT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC), TRUE);
  EXPECT_EQ(win32::ScriptedUser::History().size(), 1u);
}

// The recording back end keeps a bounded number of sounds: those past the bound are
// taken (TRUE) and not kept, until the next Reset.
TEST_F(PlaySound, TheRecordingBackEndKeepsABoundedNumberOfSounds) {
  std::string path = Put("a.wav", Wave(1, 6));
  for (size_t i = 0; i < win32::kMaxRecordedSounds + 3; ++i)
    ASSERT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC), TRUE);
  EXPECT_EQ(win32::ScriptedUser::History().size(), win32::kMaxRecordedSounds);
  win32::ScriptedUser::Reset();
  EXPECT_EQ(PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC), TRUE);
  EXPECT_EQ(win32::ScriptedUser::History().size(), 1u);
}

// The formats a back end plays: each clause of the rule, one row.
TEST(PlayableWave, TakesPcmOfWholeBytesAndUpToEightChannels) {
  auto make = [](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int align = -1) {
    win32::WaveSound s;
    s.formatTag = tag;
    s.channels = channels;
    s.samplesPerSec = rate;
    s.bitsPerSample = bits;
    s.blockAlign = uint16_t(align >= 0 ? align : channels * bits / 8);
    return s;
  };
  const struct {
    const char* what;
    win32::WaveSound sound;
    bool playable;
  } cases[] = {
      {"16-bit mono", make(1, 1, 22050, 16), true},
      {"8-bit stereo", make(1, 2, 11025, 8), true},
      {"24-bit, 8 channels", make(1, 8, 48000, 24), true},
      {"32-bit, 1 Hz", make(1, 1, 1, 32), true},
      {"not PCM", make(3, 1, 8000, 32), false},
      {"no channels", make(1, 0, 8000, 16, 0), false},
      {"nine channels", make(1, 9, 8000, 16), false},
      {"a rate of 0", make(1, 1, 0, 16), false},
      {"12 bits", make(1, 1, 8000, 12, 2), false},
      {"0 bits", make(1, 1, 8000, 0, 0), false},
      {"frames one byte long", make(1, 2, 8000, 16, 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(win32::PlayableWave(c.sound), c.playable) << c.what;
}

}  // namespace
