// Lip-sync curve objects: the class records, the attributes, the data block, and the
// import commands as a person runs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Abilities/AbilParams.h"
#include "Abilities/OrbLipsyncCurve.h"
#include "Core/Disk.h"
#include "Core/Mem.h"
#include "Core/WinResources.h"
#include "Core/tests/LogCapture.h"
#include "Core/tests/PeakMemory.h"
#include "DamageSweep.h"
#include "Ent/OrbScripts.h"
#include "Orb/OrbBoneFrames.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "win32/TestDriver.h"

namespace TRV {

// A curve and a scripts object whose leave to change can be refused.
class RLockableLipsyncCurve : public ROrbLipsyncCurve {
  TRV_DECLARE_CLASS(RLockableLipsyncCurve, ROrbObjectClass)

 public:
  bool OrbObjRequestModify() override { return !locked; }
  bool locked = false;
};
TRV_IMPLEMENT_CLASS_RECORD(RLockableLipsyncCurve, ROrbLipsyncCurve, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RLockableLipsyncCurve)
void RLockableLipsyncCurve::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("LockableLipsyncCurve");
  sClass->OrbObjClassSetDataClass(ROrbLipsyncCurveData::StaticGetClass());
}

class RLockableLipsyncScripts : public ROrbScripts {
  TRV_DECLARE_CLASS(RLockableLipsyncScripts, ROrbObjectClass)

 public:
  bool OrbObjRequestModify() override { return !locked; }
  bool locked = false;
};
TRV_IMPLEMENT_CLASS_RECORD(RLockableLipsyncScripts, ROrbScripts, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RLockableLipsyncScripts)
void RLockableLipsyncScripts::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("LockableLipsyncScripts");
  sClass->OrbObjClassSetDataClass(ROrbScriptsData::StaticGetClass());
}

namespace {

using win32::ScriptedUser;
namespace user = win32::user;
typedef ROrbScriptsData::CScript CScript;
typedef ROrbScriptsData::SScriptItem SScriptItem;

const char* const kSync = "Echo curve\n24.0 100\nBump 2\n0 50 0\n10 100 0\n";
const char* const kLip = "AniMeter\n200 Function Curve 1 Cage 0\nCage 2 0 0.5 0 100 1 0\n";

template <class T>
T* NewObject(ROrbTreeItem* parent, const char* name) {
  T* object = static_cast<T*>(T::StaticNew());
  if (parent) object->OrbItemSetParent(parent);
  object->OrbItemSetName(COrbRefString(name));
  object->OrbObjInitAttributes();
  return object;
}

IOrbAttrTable* Attrs(ROrbObject* object) { return object->OrbObjGetAttributes(); }

// Loads `block` as the curve's data block, "TextLength" and "SrcFileName" set first.
bool LoadBlock(ROrbLipsyncCurve* curve, int32_t length, const char* source, const std::string& block,
               uint32_t version = 1) {
  Attrs(curve)->AttrTableSetIntNamed("TextLength", 0, length);
  Attrs(curve)->AttrTableSetStringNamed("SrcFileName", 0, source);
  IFileReadWrite* in = block.empty() ? MEM_CreateMemoryFile(nullptr, 0)
                                     : MEM_CreateMemoryFile(const_cast<char*>(block.data()), uint32_t(block.size()));
  const bool ok = curve->OrbLipsyncGetData()->OrbObjDataLoad(in, version);
  in->FileClose();
  return ok;
}

TEST(LipsyncCurveObject, ClassRecordsAndAttributes) {
  ROrbObjectClass* cls = ROrbObjectClass::StaticFindObjectClass(COrbRefString("OrbLipsyncCurve"));
  ASSERT_EQ(cls, ROrbLipsyncCurve::StaticGetClass());
  EXPECT_STREQ(RClass::StaticGetClassNamed("ROrbLipsyncCurveData")->GetName(), "ROrbLipsyncCurveData");
  EXPECT_STREQ(cls->OrbObjClassGetLabelText(), "Lipsync Curve");
  ASSERT_EQ(cls->OrbObjClassGetDataClass(), ROrbLipsyncCurveData::StaticGetClass());
  EXPECT_EQ(ROrbLipsyncCurveData::StaticGetClass()->OrbObjDataClassGetVersion(), 1u);
  EXPECT_TRUE(ROrbLipsyncCurveData::StaticGetClass()->OrbObjDataClassGetFlushable());

  ROrbLipsyncCurve* curve = static_cast<ROrbLipsyncCurve*>(ROrbLipsyncCurve::StaticNew());
  IOrbAttrTable* table = Attrs(curve);
  table->AttrTableSetIntNamed("TextLength", 0, 12);  // kept: made only when absent
  curve->OrbObjInitAttributes();
  struct Case {
    const char* name;
    IOrbAttrTable::EAttrType type;
  };
  for (const Case& c : {Case{"TextLength", IOrbAttrTable::ATTR_INT}, Case{"PlayRate", IOrbAttrTable::ATTR_FLOAT},
                        Case{"FrameCount", IOrbAttrTable::ATTR_INT}, Case{"SrcFileName", IOrbAttrTable::ATTR_STRING}}) {
    SCOPED_TRACE(c.name);
    const uint32_t handle = table->AttrTableFind(c.name, 0);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(table->AttrTableGetType(handle), c.type);
    EXPECT_TRUE(table->AttrTableGetFlags(handle) & IOrbAttrTable::ATTR_FLAG_PROTECTED);
  }
  EXPECT_EQ(table->AttrTableGetIntNamed("TextLength", 0, -1), 12);
  EXPECT_EQ(table->AttrTableGetFloatNamed("PlayRate", 0, -1), 1.0f);
  EXPECT_EQ(table->AttrTableGetIntNamed("FrameCount", 0, -1), 0);
  EXPECT_STREQ(table->AttrTableGetStringNamed("SrcFileName", 0, nullptr), "");
  delete curve;
}

TEST(LipsyncCurveObject, DataBlockLoads) {
  struct Case {
    const char* name;
    int32_t length;
    const char* source;
    std::string block;
    uint32_t version;
    bool ok;
    int32_t bumpKeys, cageKeys;
    const char* logged;
  };
  const std::string sync(kSync), lip(kLip);
  const Case cases[] = {
      {"Echo text", int32_t(sync.size()), "a.sync", sync, 1, true, 2, 0, nullptr},
      {"extension in capitals", int32_t(sync.size()), "A.SYNC", sync, 1, true, 2, 0, nullptr},
      {"AniMeter text", int32_t(lip.size()), "x.lip", lip, 1, true, 0, 2, nullptr},
      {"Echo text read as AniMeter", int32_t(sync.size()), "x.lip", sync, 1, true, 0, 0, "Function Curve"},
      {"no source name", int32_t(lip.size()), "", lip, 1, true, 0, 2, nullptr},
      {"no text", 0, "a.sync", sync, 1, true, 0, 0, nullptr},
      {"block too short", 200, "a.sync", sync, 1, false, 0, 0, "does not fit its block"},
      {"negative length", -1, "a.sync", sync, 1, false, 0, 0, "does not fit its block"},
      {"another version", int32_t(sync.size()), "a.sync", sync, 2, false, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ROrbLipsyncCurve* curve = NewObject<ROrbLipsyncCurve>(nullptr, "C");
    LogCapture log;
    EXPECT_EQ(LoadBlock(curve, c.length, c.source, c.block, c.version), c.ok);
    if (c.logged) {
      EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    }
    ROrbLipsyncCurveData* data = curve->OrbLipsyncGetData();
    EXPECT_EQ(data->curve.GetTrack(1).keys.GetKeyCount(), uint32_t(c.bumpKeys));
    EXPECT_EQ(data->curve.GetTrack(2).keys.GetKeyCount(), uint32_t(c.cageKeys));
    if (c.ok && c.length > 0) {
      EXPECT_EQ(std::string(*data->text, data->text.GetLength()), c.block.substr(0, size_t(c.length)));
    }
    delete curve;
  }
  EXPECT_FALSE(ROrbLipsyncCurveData().OrbObjDataLoad(nullptr, 1));
}

TEST(LipsyncCurveObject, SaveWritesTextLengthBytes) {
  ROrbLipsyncCurve* curve = NewObject<ROrbLipsyncCurve>(nullptr, "C");
  // A stored block may hold a NUL (an import refuses one): it is written as stored.
  const std::string text = std::string(kSync) + std::string(1, '\0') + "after a NUL";
  ASSERT_TRUE(LoadBlock(curve, int32_t(text.size()), "a.sync", text));
  struct Case {
    int32_t length;
    std::string written;
  };
  for (const Case& c : {Case{int32_t(text.size()), text}, Case{5, text.substr(0, 5)}, Case{0, ""},
                        Case{int32_t(text.size()) + 3, text + std::string(3, '\0')}}) {
    SCOPED_TRACE(c.length);
    Attrs(curve)->AttrTableSetIntNamed("TextLength", 0, c.length);
    IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
    ASSERT_TRUE(curve->OrbLipsyncGetData()->OrbObjDataSave(out, nullptr));
    const char* bytes = static_cast<const char*>(out->FileGetBuffer());
    EXPECT_EQ(std::string(bytes ? bytes : "", out->FileSize()), c.written);
    out->FileClose();
  }
  EXPECT_FALSE(curve->OrbLipsyncGetData()->OrbObjDataSave(nullptr, nullptr));
  delete curve;
}

// The records a viseme text declares, counted as a person counts them: tokens are
// runs of letters, digits, '_' and '.', and minus signs, and anything else only
// separates them; a number may have a minus sign before it. The first line is
// skipped. `whole` says whether every number the text must hold is there and
// written as a number (a whole one where a count or an AniMeter time goes).
struct SDeclared {
  size_t blocks = 0, keys = 0;
  bool whole = true;
};
SDeclared Declared(const std::string& text, bool isSync) {
  std::vector<std::string> tokens;
  size_t at = text.find_first_of("\r\n");
  at = at == std::string::npos ? text.size() : at + 1;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '-') {
      tokens.emplace_back("-");
      ++at;
    } else if (isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
      const size_t start = at;
      while (at < text.size() && (isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' || text[at] == '.')) ++at;
      tokens.push_back(text.substr(start, at - start));
    } else {
      ++at;
    }
  }
  size_t next = 0;
  SDeclared declared;
  auto number = [&](bool wholeNumber = false) {
    if (next < tokens.size() && tokens[next] == "-") ++next;
    if (next >= tokens.size()) {
      declared.whole = false;
      return 0L;
    }
    const std::string& token = tokens[next++];
    const size_t digits = std::count_if(token.begin(), token.end(), [](char c) { return isdigit(static_cast<unsigned char>(c)); });
    const size_t dots = size_t(std::count(token.begin(), token.end(), '.'));
    if (digits == 0 || digits + dots != token.size() || dots > (wholeNumber ? 0u : 1u)) declared.whole = false;
    return atol(token.c_str());
  };
  auto blocks = [&](size_t most) {
    while (next < tokens.size() && declared.blocks < most) {
      ++next;  // the viseme's name
      const long n = number(true);
      ++declared.blocks;
      declared.keys += size_t(std::max(n, 0L));
      for (long k = 0; k < 3 * n; ++k) number(!isSync && k % 3 == 0);
    }
  };
  if (isSync) {
    number();
    number();
    blocks(SIZE_MAX);
  } else {
    number(true);
    next += 2;  // "Function Curve"
    const long c = number(true);
    next += size_t(std::max(c, 0L));
    const long m = number(true);
    next += size_t(std::max(m, 0L));
    blocks(size_t(std::max(c, 0L)));
    if (next < tokens.size()) declared.whole = false;  // more than the blocks it declares
  }
  return declared;
}

// A curve's whole model, key by key: for each track its range and each key's time,
// value and slope, then the rate and the length.
std::vector<float> ModelOf(ROrbLipsyncCurve* curve) {
  CLipsyncCurve& parsed = curve->OrbLipsyncGetData()->curve;
  std::vector<float> model;
  for (uint32_t i = 0; i < LIPSYNC_VISEME_COUNT; ++i) {
    SVisemeTrack& track = parsed.GetTrack(i);
    model.insert(model.end(), {float(track.keys.GetKeyCount()), track.minTime, track.maxTime});
    for (uint32_t k = 0; k < track.keys.GetKeyCount(); ++k) {
      const CKeyCurve::SKey& key = track.keys.GetKey(k);
      model.insert(model.end(), {key.time, key.value, key.slope});
    }
  }
  model.insert(model.end(), {parsed.GetRate(), parsed.GetLength()});
  return model;
}

// Damaged copies of a two-block Echo text and a two-block AniMeter text (each byte of
// their first lines turned over, zero, one more and one less; each digit turned into
// every other, each number made one larger; each cut every few bytes), imported
// into a curve: each is refused with its reason and changes nothing, or every key of
// every block the copy declares (an AniMeter text's count of blocks; in an Echo
// text, each block it holds) is read, the text kept is the whole file, and the
// block saved and loaded again gives the same curve, key by key.
TEST(LipsyncCurveObject, VisemeTextDamageSweep) {
  struct Sample {
    const char* path;
    std::string text;
    size_t headBytes;
  };
  const Sample samples[] = {
      {"/x/s.sync", "Echo\n24 10\nBump 2\n0 50 0\n10 100 0\nCage 1\n5 40 0\n", 40},
      {"/x/s.lip", "AniMeter\n200 Function Curve 2 Bump Cage 0\nBump 1 0 0.5 0\nCage 2 0 1 0 10 0.5 0\n", 60},
  };
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.path);
    const bool isSync = LIPSYNC_IsSyncPath(sample.path);
    const std::vector<uint8_t> bytes(sample.text.begin(), sample.text.end());
    size_t accepted = 0, refused = 0;
    for (const trv::testing::DamagedCopy& copy :
         trv::testing::TextDamagedCopies(bytes, sample.headBytes, trv::testing::CutsEvery(bytes.size(), 2))) {
      SCOPED_TRACE(copy.what);
      ROrbLipsyncCurve* curve = NewObject<ROrbLipsyncCurve>(nullptr, "C");
      LogCapture log;
      CDatString reason;
      const char* text = reinterpret_cast<const char*>(copy.bytes.data());
      const std::string copyText(copy.bytes.begin(), copy.bytes.end());
      trv::testing::ReadOutcome outcome;
      outcome.refused = !curve->OrbLipsyncImport(copy.bytes.empty() ? "" : text, uint32_t(copy.bytes.size()),
                                                 sample.path, &reason);
      outcome.reason = *reason;
      const SDeclared declared = Declared(copyText, isSync);
      outcome.declared = declared.keys;
      const std::vector<float> model = ModelOf(curve);
      size_t blocksRead = 0;
      for (uint32_t i = 0; i < LIPSYNC_VISEME_COUNT; ++i) {
        const uint32_t keys = curve->OrbLipsyncGetData()->curve.GetTrack(i).keys.GetKeyCount();
        outcome.read += keys;
        blocksRead += keys > 0;
      }
      trv::testing::ExpectAccountsForEveryRecord(copy, outcome);
      if (outcome.refused) {
        ++refused;
        EXPECT_EQ(Attrs(curve)->AttrTableGetIntNamed("TextLength", 0, -1), 0) << "nothing changed";
        EXPECT_EQ(curve->OrbLipsyncGetData()->text.GetLength(), 0u) << "no text taken";
      } else {
        ++accepted;
        EXPECT_TRUE(declared.whole) << "a text without every number it must hold, or with more than it declares";
        EXPECT_EQ(blocksRead, declared.blocks) << "every block the text declares is read";
        // The text kept is every byte the curve was made of, and no other.
        ROrbLipsyncCurveData* data = curve->OrbLipsyncGetData();
        EXPECT_EQ(std::string(*data->text, data->text.GetLength()), copyText);
        EXPECT_EQ(Attrs(curve)->AttrTableGetIntNamed("TextLength", 0, -1), int32_t(copy.bytes.size()));
        IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
        ASSERT_TRUE(data->OrbObjDataSave(out, nullptr));
        const char* saved = static_cast<const char*>(out->FileGetBuffer());
        const std::string block(saved ? saved : "", out->FileSize());
        out->FileClose();
        EXPECT_EQ(block, copyText) << "the block saved is the text read";
        ROrbLipsyncCurve* again = NewObject<ROrbLipsyncCurve>(nullptr, "D");
        ASSERT_TRUE(LoadBlock(again, int32_t(block.size()), sample.path, block));
        EXPECT_EQ(ModelOf(again), model) << "the saved block holds the curve that was read, key by key";
        delete again;
      }
      delete curve;
    }
    EXPECT_GT(accepted, 0u);
    EXPECT_GT(refused, 0u);
  }
}

// ---- The commands ---------------------------------------------------------------------

struct SChooser {
  RObject* choice = nullptr;
  bool confirm = true;
  std::string caption, prompt;
  RObject* current = nullptr;
  uint32_t flags = 0;
  int calls = 0;
};
SChooser gChooser;

const SOrbEditorServices kServices = {
    nullptr,
    nullptr,
    [](RObject*& result, const char* caption, ROrbTreeItem*, RObject* current, ED_EntryFilter filter, uint32_t flags,
       const char* prompt) {
      ++gChooser.calls;
      gChooser.caption = caption;
      gChooser.prompt = prompt;
      gChooser.current = current;
      gChooser.flags = flags;
      const bool accepted = !filter || !gChooser.choice || filter(gChooser.choice);
      result = gChooser.confirm && accepted ? gChooser.choice : nullptr;
      return gChooser.confirm;
    },
};

class LipsyncCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUser::Reset();
    gChooser = SChooser();
    mPrevious = ORB_SetEditorServices(&kServices);
    char pattern[] = "/tmp/lipsynccmdXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
    mWorkspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    mWorkspace->OrbItemSetName(COrbRefString("Test"));
    mWorkspace->OrbWorkspaceSetRoot(mDir.c_str());
    mFile = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    mFile->OrbItemSetParent(mWorkspace);
    mFile->OrbItemSetName(COrbRefString("Faces.orb"));
    mCurve = NewObject<RLockableLipsyncCurve>(mFile, "Mouth");
    ASSERT_TRUE(mCurve->OrbLipsyncImport(kSync, uint32_t(strlen(kSync)), "/old/Mouth.sync"));
    mCurve->OrbObjClearModified();
  }
  void TearDown() override {
    ScriptedUser::Reset();
    ORB_SetEditorServices(mPrevious);
    delete mWorkspace;
    DISK_DeleteFolder(mDir.c_str());
  }
  std::string PathOf(const char* name) const { return mDir + "/" + name; }
  void WriteText(const char* name, const std::string& text) {
    std::ofstream(PathOf(name), std::ios::binary) << text;
  }
  const win32::ShownBox& LastBox() { return ScriptedUser::History().back(); }
  // What an import may change, as one text.
  static std::string State(ROrbLipsyncCurve* curve) {
    ROrbLipsyncCurveData* data = curve->OrbLipsyncGetData();
    IOrbAttrTable* a = Attrs(curve);
    return std::string(*data->text) + "|" + std::to_string(a->AttrTableGetIntNamed("TextLength", 0, -1)) + "|" +
           std::to_string(a->AttrTableGetFloatNamed("PlayRate", 0, -1)) + "|" +
           std::to_string(a->AttrTableGetIntNamed("FrameCount", 0, -1)) + "|" +
           a->AttrTableGetStringNamed("SrcFileName", 0, "?") + "|" +
           std::to_string(data->curve.GetTrack(1).keys.GetKeyCount()) + "|" +
           std::to_string(data->curve.GetTrack(2).keys.GetKeyCount()) + "|" +
           std::to_string(curve->OrbItemGetModified());
  }

  const SOrbEditorServices* mPrevious = nullptr;
  std::string mDir;
  ROrbWorkspaceFolder* mWorkspace = nullptr;
  ROrbFile* mFile = nullptr;
  RLockableLipsyncCurve* mCurve = nullptr;
};

TEST_F(LipsyncCommandTest, ImportReplacesTextCurveAndAttributes) {
  WriteText("Speech.LIP", kLip);
  ScriptedUser::Queue(user::OpenFile(PathOf("Speech.LIP")));
  ASSERT_TRUE(mCurve->ExecuteCommandf("importvisemetext"));
  const auto& boxes = ScriptedUser::History();
  ASSERT_EQ(boxes.size(), 1u);  // the file dialog, and no message after it
  EXPECT_EQ(boxes[0].caption, "Import File");
  ASSERT_EQ(boxes[0].filters.size(), 2u);
  EXPECT_EQ(boxes[0].filters[1].second, "*.sync");
  EXPECT_EQ(State(mCurve), std::string(kLip) + "|" + std::to_string(strlen(kLip)) + "|30.000000|6|Speech.LIP|0|2|1");
  EXPECT_FLOAT_EQ(mCurve->OrbLipsyncGetData()->curve.GetLength(), 6.0f);
}

TEST_F(LipsyncCommandTest, ImportFailuresChangeNothing) {
  WriteText("bad.sync", "header\n24 10 Frog 1 0 0 0\n");
  WriteText("empty.sync", "");
  // A NUL before the second block: the first block alone is not taken for the file.
  WriteText("nul.sync", std::string("header\n24 10\nBump 1 0 50 0\n\0Cage 1 0 10 0\n", 42));
  WriteText("cut.lip", "AniMeter\n10 Function Curve 2 Bump Cage 0\nBump 1 0 1 0\n");
  const std::string before = State(mCurve);
  struct Case {
    std::string path;
    const char* message;  // null: no message at all
  };
  const Case cases[] = {
      {PathOf("bad.sync"), "Unable to process viseme text\nUnrecognized viseme name \"Frog\" on line 2"},
      {PathOf("empty.sync"), "Unable to process viseme text\nNo Text"},
      {PathOf("nul.sync"), "Unable to process viseme text\nFound a NUL byte on line 4"},
      {PathOf("cut.lip"),
       "Unable to process viseme text\nThe text declares 2 viseme blocks, but ends after line 3 with 1 of them"},
      {PathOf("missing.sync"), "Unable to open file for import"},
      {mDir, "Unable to open file for import"},  // a folder is not a file
      {"", nullptr},                             // cancelled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ScriptedUser::Reset();
    if (c.path.empty()) {
      ScriptedUser::Queue(user::Cancel());
    } else {
      ScriptedUser::Queue(user::OpenFile(c.path), user::Answer(IDOK));
    }
    ASSERT_TRUE(mCurve->ExecuteCommandf("ImportVisemeText"));
    if (c.message) {
      EXPECT_EQ(LastBox().caption, "Import File");
      EXPECT_EQ(LastBox().text, c.message);
    } else {
      EXPECT_EQ(ScriptedUser::History().size(), 1u);
    }
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    EXPECT_EQ(State(mCurve), before);
  }
  // Refused leave: nothing is shown (an unscripted box would throw) and nothing
  // changes.
  ScriptedUser::Reset();
  mCurve->locked = true;
  ASSERT_TRUE(mCurve->ExecuteCommandf("ImportVisemeText"));
  EXPECT_TRUE(ScriptedUser::History().empty());
  EXPECT_EQ(State(mCurve), before);
  // The command has no partner: it is always offered.
  EXPECT_EQ(ROrbLipsyncCurve::StaticGetClass()->GetCommandNamed("ImportVisemeText_Disabled"), nullptr);
}

class LipsyncBatchTest : public LipsyncCommandTest {
 protected:
  void SetUp() override {
    LipsyncCommandTest::SetUp();
    mScripts = NewObject<RLockableLipsyncScripts>(mFile, "Talk");
    mBones = NewObject<ROrbBoneFrames>(mFile, "Visemes");
    // "ph" is the curve that "H" with the prefix "P" replaces; "PLocked" may not be
    // changed.
    mOld = NewObject<ROrbLipsyncCurve>(mFile, "ph");
    ASSERT_TRUE(mOld->OrbLipsyncImport(kLip, uint32_t(strlen(kLip)), "/old/ph.lip"));
    mLocked = NewObject<RLockableLipsyncCurve>(mFile, "PLocked");
    mLocked->locked = true;
    ROrbScriptsData* data = mScripts->OrbScriptsGetData();
    data->ScriptsAppend("PH")->ScriptAddItem();
    data->ScriptsAppend("Keep");
    data->ScriptsAppend("pH");
    WriteText("H.sync", kSync);
    WriteText("Bad.lip", "AniMeter\n10 Function Curve 1 x 0 Frog 1 0 0 0\n");
    WriteText("Locked.sync", kSync);
    gChooser.choice = mBones;
  }
  void Run(const std::vector<std::string>& names, const char* prefix) {
    ScriptedUser::Queue(user::Answer(IDYES), user::OpenFiles(mDir, names),
                        user::Do([this](HWND box) { mInitialPrefix = TextOfItem(box, IDC_WIN_INPUT_EDIT); }),
                        user::Type(IDC_WIN_INPUT_EDIT, prefix), user::Key(VK_RETURN), user::Answer(IDOK));
    ASSERT_TRUE(mScripts->ExecuteCommandf("BatchImportVisemeText"));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
  }
  static std::string TextOfItem(HWND box, int id) {
    char text[256] = {};
    GetDlgItemTextA(box, id, text, sizeof(text));
    return text;
  }
  std::vector<CScript*> ScriptsNamed(const char* name) {
    std::vector<CScript*> found;
    ROrbScriptsData* data = mScripts->OrbScriptsGetData();
    for (uint32_t i = 0; i < data->ScriptsGetCount(); ++i)
      if (strcasecmp(data->ScriptsGet(i)->EntScriptGetName(), name) == 0) found.push_back(data->ScriptsGet(i));
    return found;
  }
  uint32_t CurveCount() {
    uint32_t n = 0;
    for (TDatTreeIter<ROrbTreeItem> it(mFile); it; ++it) n += ObjCast<ROrbLipsyncCurve>(*it) != nullptr;
    return n;
  }

  RLockableLipsyncScripts* mScripts = nullptr;
  ROrbBoneFrames* mBones = nullptr;
  ROrbLipsyncCurve* mOld = nullptr;
  RLockableLipsyncCurve* mLocked = nullptr;
  std::string mInitialPrefix;
};

TEST_F(LipsyncBatchTest, MakesCurvesAndScripts) {
  LogCapture log;
  Run({"H.sync", "Bad.lip", "Locked.sync"}, "P");
  const auto& boxes = ScriptedUser::History();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Batch import viseme text");
  EXPECT_EQ(boxes[1].caption, "Import Files");
  // The closing box names the files left out, and why.
  EXPECT_EQ(boxes[2].text, "Imported 1 of 3 files. Not imported:\n\n" + PathOf("Bad.lip") +
                               ": its viseme text cannot be processed: Unrecognized viseme name \"Frog\" on line 2\n" +
                               PathOf("Locked.sync") +
                               ": the curve \"PLocked\" may not be changed");
  EXPECT_EQ(mInitialPrefix, "Faces");
  EXPECT_EQ(gChooser.caption, "Viseme Bone Frames");
  EXPECT_EQ(gChooser.prompt, "Please select a viseme bone frames object to use in the generated scripts:");
  EXPECT_EQ(gChooser.flags, 8u);
  EXPECT_EQ(gChooser.current, nullptr);

  // "ph" took the new text; the file that did not parse made no curve (no empty
  // "PBad" stays behind); "PLocked" kept its text.
  EXPECT_EQ(State(mOld), std::string(kSync) + "|" + std::to_string(strlen(kSync)) + "|24.000000|100|H.sync|2|0|1");
  EXPECT_STREQ(mOld->OrbItemGetName(), "ph");
  EXPECT_EQ(CurveCount(), 3u);
  EXPECT_EQ(mFile->OrbItemFindChildNamed(COrbRefString("PBad"), false), nullptr);
  EXPECT_EQ(mLocked->OrbLipsyncGetData()->text.GetLength(), 0u);
  EXPECT_NE(log.Text().find("BatchImportVisemeText: Unable to process \"" + PathOf("Bad.lip") +
                            "\" viseme text: Unrecognized viseme name \"Frog\" on line 2"),
            std::string::npos)
      << log.Text();
  EXPECT_NE(log.Text().find("BatchImportVisemeText: Not permitted to modify \"PLocked\""), std::string::npos);

  // Both old scripts of the name went; one new one plays the curve.
  EXPECT_EQ(ScriptsNamed("Keep").size(), 1u);
  EXPECT_TRUE(ScriptsNamed("PBad").empty());
  EXPECT_TRUE(ScriptsNamed("PLocked").empty());
  const std::vector<CScript*> made = ScriptsNamed("PH");
  ASSERT_EQ(made.size(), 1u);
  CScript* script = made[0];
  EXPECT_STRCASEEQ(script->EntScriptGetName(), "PH");  // shared strings keep their first spelling
  EXPECT_EQ(script->EntScriptGetFrameRate(), 24.0f);
  EXPECT_EQ(script->EntScriptGetFrameCount(), 100.0f);
  EXPECT_NE(script->EntScriptGetAttributes(), nullptr);
  EXPECT_EQ(script->ScriptGetGroup(), mScripts);
  ASSERT_EQ(script->ScriptGetItemCount(), 3u);

  SScriptItem* lipsync = script->ScriptGetItem(0);
  EXPECT_STREQ(*lipsync->className, "ApplyLipsyncCurve");
  EXPECT_EQ(lipsync->thread, 0u);
  EXPECT_EQ(lipsync->startFrame, 0.0f);
  EXPECT_EQ(lipsync->flags, 0u);
  EXPECT_EQ(lipsync->params.ParamListFindNamed("LipsyncCurve")->ParamGetValue(0, false)->ValueGetObject(), mOld);
  EXPECT_EQ(lipsync->params.ParamListFindNamed("VisemeBoneFrames")->ParamGetValue(0, false)->ValueGetObject(), mBones);
  EXPECT_EQ(lipsync->params.ParamListFindNamed("RateMultiplier")->ParamGetValue(0, false)->ValueGetFloat(), 1.0f);
  EXPECT_EQ(lipsync->params.ParamListFindNamed("StartFrame")->ParamGetValue(0, false)->ValueGetFloat(), 0.0f);

  SScriptItem* sound = script->ScriptGetItem(1);
  EXPECT_STREQ(*sound->className, "PlaySound");
  EXPECT_EQ(sound->thread, 1u);
  EXPECT_EQ(sound->startFrame, 0.0f);
  EXPECT_STREQ(sound->params.ParamListFindNamed("SoundFileName")->ParamGetValue(0, false)->ValueGetText(),
               PathOf("H.wav").c_str());

  SScriptItem* end = script->ScriptGetItem(2);
  EXPECT_EQ(end->abilityClass, nullptr);
  EXPECT_EQ(end->className.GetHandle(), 0u);
  EXPECT_EQ(end->thread, 1u);
  EXPECT_EQ(end->startFrame, 99.0f);
  EXPECT_EQ(script->ScriptGetThreadCount(), 2u);
  EXPECT_TRUE(mScripts->OrbItemGetModified());

  // The next batch offers the bone frames chosen this time; with every file
  // imported, the box says the import is complete.
  ScriptedUser::Reset();
  Run({"H.sync"}, "Q");
  EXPECT_EQ(gChooser.current, mBones);
  EXPECT_EQ(ScriptsNamed("QH").size(), 1u);
  EXPECT_EQ(LastBox().text, "Import complete.");
}

// A curve whose stored block was refused when the file was read is not replaced:
// the file that would replace it is left out, and the closing box says why.
TEST_F(LipsyncBatchTest, ACurveWhoseBlockWasRefusedIsLeftOutByName) {
  ASSERT_TRUE(mFile->OrbFileSave());
  const std::string path = PathOf("Faces.orb");
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The entry of "ph" (64 bytes: name's string index at 0, data version at 8) as
  // written by a newer version of its type.
  const auto u32 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24); };
  bool patched = false;
  for (uint32_t i = 0; i < u32(0x18); ++i) {
    const size_t entry = u32(0x1C) + 64 * size_t(i);
    size_t text = u32(0x14);
    for (uint32_t k = u32(entry); k > 0; --k) text += std::strlen(reinterpret_cast<const char*>(&bytes[text])) + 1;
    if (std::string(reinterpret_cast<const char*>(&bytes[text])) != "ph") continue;
    bytes[entry + 8] = bytes[entry + 9] = 0xFF;
    patched = true;
  }
  ASSERT_TRUE(patched);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 std::streamsize(bytes.size()));
  delete mFile;
  mFile = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  mFile->OrbItemSetParent(mWorkspace);
  mFile->OrbItemSetName(COrbRefString("Faces.orb"));
  ASSERT_TRUE(mWorkspace->OrbWorkspaceBeginFileLoading());
  ASSERT_TRUE(mFile->OrbFileLoad());
  mWorkspace->OrbWorkspaceEndFileLoading(false);
  const auto named = [&](const char* name) { return mFile->OrbItemFindChildNamed(COrbRefString(name), false); };
  mScripts = ObjCast<RLockableLipsyncScripts>(named("Talk"));
  mBones = ObjCast<ROrbBoneFrames>(named("Visemes"));
  auto* held = ObjCast<ROrbLipsyncCurve>(named("ph"));
  ASSERT_TRUE(mScripts && mBones && held);
  gChooser.choice = mBones;
  const uint32_t curves = CurveCount();

  Run({"H.sync", "Bad.lip"}, "P");
  EXPECT_EQ(LastBox().text, "Imported 0 of 2 files. Not imported:\n\n" + PathOf("H.sync") + ": " +
                                std::string(*held->OrbObjGetDataRefusal()) + "\n" + PathOf("Bad.lip") +
                                ": its viseme text cannot be processed: Unrecognized viseme name \"Frog\" on line 2");
  EXPECT_NE(std::string(*held->OrbObjGetDataRefusal()), "");
  EXPECT_EQ(CurveCount(), curves);
  EXPECT_FALSE(held->OrbItemGetModified());
  EXPECT_EQ(ScriptsNamed("PH").size(), 2u) << "the scripts of its name are left as they were";
}

// A curve is never made under a name the rule of object names refuses, nor beside
// an object of another type of its name: the file is left out, named with why.
TEST_F(LipsyncBatchTest, NamesNoObjectMayHaveAreLeftOutByName) {
  NewObject<ROrbBoneFrames>(mFile, "QH");  // not a curve, so not replaced
  struct Case {
    const char* prefix;
    const char* why;
  } cases[] = {
      {"a/b", "the name \"a/bH\" holds '/', which no object's name may hold"},
      {"a;b", "the name \"a;bH\" holds ';', which no object's name may hold"},
      {"Q", "an object named \"QH\" already exists in this file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    ScriptedUser::Reset();
    const uint32_t curves = CurveCount();
    Run({"H.sync"}, c.prefix);
    // The file as the open box gave it (one file chosen comes back joined by '\').
    const std::string text = LastBox().text, head = "Imported 0 of 1 files. Not imported:\n\n" + mDir;
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_EQ(text.substr(head.size() + 1), std::string("H.sync: ") + c.why) << text;
    EXPECT_EQ(CurveCount(), curves);
    EXPECT_TRUE(ScriptsNamed((std::string(c.prefix) + "H").c_str()).empty());
  }
}

// A prefix no name may begin with is refused in the prefix's own box before any
// file is read: nothing is made, and no file is left out one by one for it.
TEST_F(LipsyncBatchTest, APrefixNoNameMayBeginWithIsRefusedBeforeAnythingIsMade) {
  const uint32_t curves = CurveCount();
  const uint32_t scripts = mScripts->OrbScriptsGetData()->ScriptsGetCount();
  Run({"H.sync"}, " P");
  EXPECT_EQ(LastBox().caption, "Object & Script Prefix");
  EXPECT_EQ(LastBox().text, "The prefix \" P\" begins with a blank, which no object's name may; nothing is changed.");
  EXPECT_EQ(CurveCount(), curves);
  EXPECT_EQ(mScripts->OrbScriptsGetData()->ScriptsGetCount(), scripts);
}

// Many files left out: the box names the first ten and counts the others.
TEST_F(LipsyncBatchTest, ManyFilesLeftOutAreCountedInTheBox) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("Gone" + std::to_string(i) + ".sync");
  names.push_back("H.sync");
  Run(names, "P");
  const std::string text = LastBox().text;
  EXPECT_EQ(text.rfind("Imported 1 of 13 files. Not imported:\n", 0), 0u) << text;
  EXPECT_NE(text.find(PathOf("Gone9.sync") + ": the file cannot be opened\n... and 2 more files (the log names each)"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Gone10.sync"), std::string::npos) << text;
}

TEST_F(LipsyncBatchTest, FilesOfGigabytesAreLeftOutUnread) {
  // Sparse: they cost no disk. Each is passed over from its size alone, with the
  // reason in the log, and the others are imported.
  const uint64_t sizes[] = {uint64_t(1) << 30, (uint64_t(4) << 30) - 2};
  const char* names[] = {"Huge.sync", "Zeros.lip"};
  for (int i = 0; i < 2; ++i) {
    WriteText(names[i], i == 0 ? kSync : "");
    ASSERT_EQ(truncate(PathOf(names[i]).c_str(), off_t(sizes[i])), 0);
  }
  const uint32_t curves = CurveCount();
  LogCapture log;
  trvtest::PeakMemory memory;
  const auto start = std::chrono::steady_clock::now();
  Run({"Huge.sync", "Zeros.lip", "H.sync"}, "P");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  EXPECT_LT(memory.GrowthBytes(), uint64_t(100) << 20);
  std::string named = "Imported 1 of 3 files. Not imported:\n";
  for (int i = 0; i < 2; ++i)
    named += "\n" + PathOf(names[i]) + ": the file holds " + std::to_string(sizes[i]) + " bytes, more than the " +
             std::to_string(LIPSYNC_TEXT_MOST_BYTES) + " bytes that can be read";
  EXPECT_EQ(LastBox().text, named);
  for (int i = 0; i < 2; ++i) {
    const std::string line = "BatchImportVisemeText: Unable to open file \"" + PathOf(names[i]) +
                             "\" for import: the file holds " + std::to_string(sizes[i]) + " bytes, more than the " +
                             std::to_string(LIPSYNC_TEXT_MOST_BYTES) + " bytes that can be read";
    EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();
  }
  // Only "ph" took a text; nothing was made for the others.
  EXPECT_EQ(CurveCount(), curves);
  EXPECT_EQ(mFile->OrbItemFindChildNamed(COrbRefString("PHuge"), false), nullptr);
  EXPECT_EQ(mFile->OrbItemFindChildNamed(COrbRefString("PZeros"), false), nullptr);
  EXPECT_TRUE(ScriptsNamed("PHuge").empty());
  EXPECT_TRUE(ScriptsNamed("PZeros").empty());
  EXPECT_EQ(ScriptsNamed("PH").size(), 1u);
}

TEST_F(LipsyncBatchTest, StopsWithoutBoneFramesOrLeave) {
  const std::string before = State(mOld);
  const uint32_t scripts = mScripts->OrbScriptsGetData()->ScriptsGetCount();
  // The chooser cancelled.
  gChooser.confirm = false;
  ScriptedUser::Queue(user::Answer(IDYES), user::OpenFiles(mDir, {"H.sync"}), user::Answer(IDOK));
  ASSERT_TRUE(mScripts->ExecuteCommandf("BatchImportVisemeText"));
  EXPECT_EQ(LastBox().text, "A viseme bone frames object was not specified.  Import aborted.");
  // No at the question.
  ScriptedUser::Reset();
  ScriptedUser::Queue(user::Answer(IDNO));
  ASSERT_TRUE(mScripts->ExecuteCommandf("BatchImportVisemeText"));
  EXPECT_EQ(ScriptedUser::History().size(), 1u);
  // The prefix box cancelled.
  ScriptedUser::Reset();
  gChooser.confirm = true;
  ScriptedUser::Queue(user::Answer(IDYES), user::OpenFiles(mDir, {"H.sync"}), user::Key(VK_ESCAPE));
  ASSERT_TRUE(mScripts->ExecuteCommandf("BatchImportVisemeText"));
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  EXPECT_EQ(ScriptedUser::History().size(), 2u);  // no message after the prefix box
  EXPECT_EQ(State(mOld), before);
  EXPECT_EQ(CurveCount(), 3u);
  EXPECT_EQ(mScripts->OrbScriptsGetData()->ScriptsGetCount(), scripts);

  // A scripts object the user may not change: the command is disabled, and run by
  // name it shows nothing and changes nothing.
  CDatString disabled;
  ASSERT_TRUE(mScripts->ExecuteCommandf(disabled, "BatchImportVisemeText_Disabled"));
  EXPECT_STREQ(*disabled, "0");
  mScripts->locked = true;
  ASSERT_TRUE(mScripts->ExecuteCommandf(disabled, "batchimportvisemetext_disabled"));
  EXPECT_STREQ(*disabled, "1");
  ScriptedUser::Reset();
  ASSERT_TRUE(mScripts->ExecuteCommandf("BatchImportVisemeText"));
  EXPECT_TRUE(ScriptedUser::History().empty());
}

}  // namespace
}  // namespace TRV
