// Every damaged copy of a plug-in (each byte of its header, its segment table and
// its dynamic section turned over, and the file cut every few hundred bytes),
// loaded beside a sound plug-in: the copy is loaded and its start-up ran, or it is
// named with why, and the sound one loads either way. A copy that crashes, hangs
// or ends the program while it loads or unloads would end the test with it.
//
// Each copy is tried in processes of its own, so the sweep takes thousands of
// them: it is cut into pieces (a plug-in's region of the file, a share of a long
// region) that run as tests of their own, side by side. The sanitizer build, where
// each trial costs much more, takes every seventh copy of each plug-in's sweep.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "DamageSweep.h"
#include "Orb/Plugin.h"
#include "OrbTestSupport.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSweepStride = 7;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kSweepStride = 7;
#else
constexpr size_t kSweepStride = 1;
#endif
#else
constexpr size_t kSweepStride = 1;
#endif

// The parts of a plug-in's file the sweep damages, in the order it takes them.
enum class ESweepRegion { kHeader, kSegmentTable, kDynamicSection, kCuts };

// One piece of the sweep: share `slice` (0-based) of `slices` of one region of one
// plug-in's copies.
struct SSweepPiece {
  const char* plugin;  // the plug-in's name in the test's name
  ESweepRegion region;
  int slice;
  int slices;
};

std::string PieceName(const testing::TestParamInfo<SSweepPiece>& info) {
  static const char* const kRegions[] = {"Header", "SegmentTable", "DynamicSection", "Cuts"};
  const SSweepPiece& p = info.param;
  std::string name = std::string(p.plugin) + "_" + kRegions[int(p.region)];
  if (p.slices > 1) name += "_" + std::to_string(p.slice + 1) + "of" + std::to_string(p.slices);
  return name;
}

// The piece as its test's name says it (the test framework would print its bytes,
// a pointer among them, into the name CTest lists).
void PrintTo(const SSweepPiece& piece, std::ostream* out) {
  *out << PieceName(testing::TestParamInfo<SSweepPiece>(piece, 0));
}

// The plug-in's bytes, read once a process for all the pieces it runs.
const std::string& SweptPluginBytes(const std::string& path) {
  static std::map<std::string, std::string> read;
  auto found = read.find(path);
  if (found == read.end()) {
    std::stringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    found = read.emplace(path, bytes.str()).first;
  }
  return found->second;
}

// One damaged copy: a byte turned over, or a cut.
struct SSweepDamage {
  uint64_t at;  // the byte turned over, or the bytes kept
  bool cut;
};

class EveryDamagedCopyOfAPlugIn : public testing::TestWithParam<SSweepPiece> {};

TEST_P(EveryDamagedCopyOfAPlugIn, IsLoadedOrNamedWithWhy) {
  const SSweepPiece& piece = GetParam();
  const std::string sample =
      std::string(piece.plugin) == "TestPlugin" ? TRV_TEST_PLUGIN : TRV_TEST_MESHPORT_PLUGIN;
  const std::string& bytes = SweptPluginBytes(sample);
  Elf64_Ehdr header;
  ASSERT_GT(bytes.size(), sizeof header);
  std::memcpy(&header, bytes.data(), sizeof header);
  // The regions: the header, the segment table, and the dynamic section.
  std::vector<std::pair<uint64_t, uint64_t>> regions{{0, sizeof header},
                                                     {header.e_phoff, header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr)}};
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr p;
    std::memcpy(&p, bytes.data() + header.e_phoff + i * sizeof p, sizeof p);
    if (p.p_type == PT_DYNAMIC) regions.push_back({p.p_offset, p.p_offset + p.p_filesz});
  }
  ASSERT_EQ(regions.size(), 3u);
  // The plug-in's whole sweep, numbered as one list, so that the sanitizer build's
  // stride takes the same copies however the sweep is cut into pieces.
  std::vector<SSweepDamage> damage;
  std::vector<size_t> regionStart;
  for (const auto& [begin, end] : regions) {
    regionStart.push_back(damage.size());
    for (uint64_t at = begin; at < end && at < bytes.size(); ++at) damage.push_back({at, false});
  }
  regionStart.push_back(damage.size());
  for (const size_t cut : trv::testing::CutsEvery(bytes.size(), bytes.size() / 97)) damage.push_back({cut, true});
  regionStart.push_back(damage.size());
  const size_t regionBegin = regionStart[size_t(piece.region)], regionEnd = regionStart[size_t(piece.region) + 1];
  const size_t first = regionBegin + (regionEnd - regionBegin) * size_t(piece.slice) / size_t(piece.slices);
  const size_t last = regionBegin + (regionEnd - regionBegin) * size_t(piece.slice + 1) / size_t(piece.slices);
  ASSERT_LT(first, last) << "an empty piece of the sweep";

  char tmpl[] = "/tmp/plugins_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  setenv("TRV_PLUGIN_TRIAL_SECONDS", "10", 1);
  const bool testPlugin = sample == TRV_TEST_PLUGIN;
  size_t copies = 0, loaded = 0, skipped = 0;
  for (size_t n = (first + kSweepStride - 1) / kSweepStride * kSweepStride; n < last; n += kSweepStride) {
    const SSweepDamage& d = damage[n];
    const std::string what =
        d.cut ? "cut at " + std::to_string(d.at) : "byte " + std::to_string(d.at) + " turned over";
    SCOPED_TRACE(what);
    ++copies;
    const std::string folder = root + "/" + std::to_string(n);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(TRV_TEST_PLUGIN, folder + "/b.tpi");
    const std::string bad = folder + "/a.tpi";
    {
      // Written from the one reading of the plug-in, the damaged byte in its place.
      std::ofstream out(bad, std::ios::binary);
      out.write(bytes.data(), std::streamsize(d.at));
      if (!d.cut) {
        out.put(char(bytes[d.at] ^ 0xFF));
        out.write(bytes.data() + d.at + 1, std::streamsize(bytes.size() - d.at - 1));
      }
      ASSERT_TRUE(out.flush()) << bad;
    }
    orbtest::LogCapture log;
    EXPECT_TRUE(TRV::PLG_Init(folder.c_str()));
    size_t started = 0;
    bool soundLoaded = false, badLoaded = false, badNamed = false;
    for (const std::string& line : log.lines) {
      if (line.find("Test plug-in started") != std::string::npos) ++started;
      if (line.find("PLG_Init: the plug-in " + folder + "/b.tpi was loaded") != std::string::npos) soundLoaded = true;
      if (line.find("PLG_Init: the plug-in " + bad + " was loaded") != std::string::npos) badLoaded = true;
      const std::string skip = "[Warning] PLG_Init: the plug-in " + bad + " was skipped: ";
      const size_t at = line.find(skip);
      if (at != std::string::npos && line.size() > at + skip.size() + 2) badNamed = true;
    }
    EXPECT_TRUE(soundLoaded) << testing::PrintToString(log.lines);
    EXPECT_NE(badLoaded, badNamed) << testing::PrintToString(log.lines);
    EXPECT_EQ(TRV::PLG_GetPluginCount(), badLoaded ? 2u : 1u);
    // A copy of the test plug-in that loaded ran its start-up in this process.
    EXPECT_EQ(started, testPlugin && badLoaded ? 2u : 1u) << testing::PrintToString(log.lines);
    loaded += badLoaded;
    skipped += badNamed;
    EXPECT_TRUE(TRV::PLG_Shutdown());
    std::filesystem::remove_all(folder);
    if (HasFailure()) break;
  }
  unsetenv("TRV_PLUGIN_TRIAL_SECONDS");
  // Both kinds of end were met where both are possible: damage the loader takes in
  // its stride, and damage it refuses (a cut copy is never whole).
  if (piece.region != ESweepRegion::kCuts) EXPECT_GT(loaded, 0u);
  EXPECT_GT(skipped, 0u);
  std::printf("%zu damaged copies: %zu loaded, %zu skipped by name\n", copies, loaded, skipped);
  std::filesystem::remove_all(root);
}

// Each plug-in's regions, the long ones in shares of about a hundred copies, which
// take a few seconds each on one core.
std::vector<SSweepPiece> SweepPieces() {
  const std::pair<ESweepRegion, int> kShares[] = {{ESweepRegion::kHeader, 1},
                                                   {ESweepRegion::kSegmentTable, 5},
                                                   {ESweepRegion::kDynamicSection, 4},
                                                   {ESweepRegion::kCuts, 1}};
  std::vector<SSweepPiece> pieces;
  for (const char* plugin : {"TestPlugin", "Meshport"})
    for (const auto& [region, slices] : kShares)
      for (int slice = 0; slice < slices; ++slice) pieces.push_back({plugin, region, slice, slices});
  return pieces;
}

INSTANTIATE_TEST_SUITE_P(Plugins, EveryDamagedCopyOfAPlugIn, testing::ValuesIn(SweepPieces()), PieceName);

}  // namespace
