// The studio against a source-control store whose records disagree with their
// sections and files, run as a person runs it: the source-control sample made
// (Props.orb at versions 1 and 2), then one number of a record changed. Each
// command names the damaged record and why, and nothing is written from it: the
// record, the working copy and the store's other files stay as they were.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "StudioRun.h"
#include "vss/VssStore.h"

namespace {

using trvedtest::Outcome;
using trvedtest::ReadAll;
using trvedtest::RunStudio;

namespace fs = std::filesystem;

// Every file below `folder` with its bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = ReadAll(entry.path().string());
  return files;
}

class StoreRecordRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/trved-store-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    out = folder;
    // The sample's database (its password is the one its script types) and
    // its run: Props.orb added, checked out, changed and checked in.
    ASSERT_TRUE(VssStoreCreateDatabase((out + "/store").c_str(), "Studio"));
    ASSERT_TRUE(VssStoreSetUser((out + "/store").c_str(), "alice", "studio-sample", 1));
    fs::create_directories(out + "/work");
    Outcome sample = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out,
                                     "--script", std::string(TRVED_SAMPLES) + "/source-control.trv"});
    ASSERT_EQ(sample.code, 0) << sample.out << sample.err;
    props = out + "/store/data/00000002.item";
    root = out + "/store/data/00000001.item";
    ASSERT_NE(ReadAll(props).find("Name=\"Props.orb\""), std::string::npos) << ReadAll(props);
    ASSERT_NE(ReadAll(props).find("[Version2]"), std::string::npos);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(out);
  }

  // The studio on the sample's workspace running `steps` (after it opens;
  // `answers` are given before it opens).
  Outcome Run(const std::string& steps, const std::string& answers = "") {
    const std::string script = out + "/steps.trv";
    std::ofstream(script) << answers << "workspace open $OUT/work/Studio.tws\n" << steps;
    return RunStudio(out, {"--registry", out + "/registry", "--alerts", "--fixed-step", "0.0333", "--out", out,
                           "--script", script});
  }

  // Changes the first `from` of the record `path` into `to`.
  static void Change(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes = ReadAll(path);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << bytes;
    bytes.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::string out, props, root;
};

// A record whose version is not that of its sections: Check Out and Get Latest
// Version say which record and why, in their boxes, and neither writes the
// working copy (version 1 in place of the real version 2) nor the record.
TEST_F(StoreRecordRunTest, ARecordWhoseVersionDisagreesWithItsSectionsIsNamedAndNothingIsWrittenFromIt) {
  Change(props, "\nVersion=2\n", "\nVersion=1\n");
  const std::map<std::string, std::string> before = Files(out + "/store");
  const std::string copy = ReadAll(out + "/work/Props.orb");
  // The box shows the first words of its text to a run that does not answer
  // it; the store's own line names the record and why (the boxes' whole text
  // is the commands' tests').
  const std::string said =
      "vss: the record " + props + " is damaged: it is at version 1 but holds 2 versions; nothing is read or written "
      "from it";
  // The workspace's opening meets the record first: a person sees it in a box
  // then, not only on standard error.
  const std::string atOpen =
      "workspace: a box the run did not answer: message box 'Torva Studio - Alert' (\"[Warning] SourceSafe: the "
      "record ";
  const std::string logged = "[Warning] SourceSafe: the record " + props +
                             " is damaged: it is at version 1 but holds 2 versions; nothing is read or written from it";
  struct Case {
    const char* name;
    const char* answers;  // before the workspace opens
    const char* steps;
    int code;
    std::vector<std::string> shown;  // on standard error (code 1) or the log (code 0)
  } cases[] = {
      {"the opening, its box unanswered", "", "quit\n", 1, {atOpen, said}},
      {"the opening and Refresh Status, the box answered", "answer ok\n",
       "popup Props.orb \"Source Control/Refresh Status\"\nquit\n", 0, {logged, said}},
      {"Check Out, its box unanswered", "answer ok\n", "popup Props.orb \"Source Control/Check Out\"\nquit\n", 1,
       {"popup: message box 'Check Out' (\"Unable to check out version from SourceSafe", said}},
      {"Get Latest Version, its box unanswered", "answer ok\n",
       "popup Props.orb \"Source Control/Get Latest Version\"\nquit\n", 1,
       {"popup: message box 'Get Latest Version'", said}},
      {"Check Out, its box answered", "answer ok\n", "answer ok\npopup Props.orb \"Source Control/Check Out\"\nquit\n",
       0, {said}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome run = Run(c.steps, c.answers);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    for (const std::string& text : c.shown)
      EXPECT_NE((run.out + run.err).find(text), std::string::npos) << text << "\n" << run.out << run.err;
    EXPECT_EQ(Files(out + "/store"), before) << "a file of the store was written";
    EXPECT_EQ(ReadAll(out + "/work/Props.orb"), copy) << "the working copy was written";
  }
}

// A project whose list lost its child: the file reads as one the store does not
// hold, but Add File is refused, naming the item and the project that no longer
// lists it, and no second item of the name is made.
TEST_F(StoreRecordRunTest, AProjectWhoseListLostAChildTakesNoSecondItemOfItsName) {
  Change(root, "\nChildren=2\n", "\nChildren=\n");
  const std::map<std::string, std::string> before = Files(out + "/store");
  const std::string said =
      "vss: the project $/ does not list its item 00000002 \"Props.orb\", whose record names it as its project; "
      "nothing was added";
  struct Case {
    const char* name;
    const char* steps;
    int code;
  } cases[] = {
      {"unanswered", "popup Props.orb \"Source Control/Add File\"\nquit\n", 1},
      {"answered", "answer ok\npopup Props.orb \"Source Control/Add File\"\nquit\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome run = Run(c.steps);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(said), std::string::npos) << run.out << run.err;
    if (c.code) {
      EXPECT_NE(run.err.find("message box 'Add File to SourceSafe'"), std::string::npos) << run.err;
    }
    EXPECT_EQ(Files(out + "/store"), before) << "a file of the store was written";
  }
}

}  // namespace
