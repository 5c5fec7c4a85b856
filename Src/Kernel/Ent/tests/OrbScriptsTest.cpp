// Scripts objects: the byte-exact payload, loading old and damaged payloads, the
// count attributes, the shared list and object values across a workspace reload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Core/Mem.h"
#include "Core/tests/AddressLimit.h"
#include "Core/tests/LogCapture.h"
#include "EntTestSupport.h"
#include "Orb/FixupTable.h"

namespace enttest {
namespace {

typedef ROrbScriptsData::CScript CScript;
typedef ROrbScriptsData::SScriptItem SScriptItem;

uint32_t H(const char* text) { return COrbRefString::StaticIndexForString(text); }

// Little-endian bytes written by hand, with the places of their references.
struct Block {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> refs;  // (offset, ORB_FIXUP_STRINGS or _OBJECTS)
  // The names written, held while the block is and then let go: a name interned
  // and never held (a block the load refuses) would stay in the process's table,
  // and a later test's "s" would read as this "S".
  std::vector<COrbRefString> names;
  Block& U16(uint32_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
    return *this;
  }
  Block& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Block& F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
  }
  Block& Str(const char* text) {
    refs.push_back({uint32_t(bytes.size()), ORB_FIXUP_STRINGS});
    names.emplace_back(text);
    return U32(names.back().GetHandle());
  }
  Block& Obj(ROrbObject* object) {
    refs.push_back({uint32_t(bytes.size()), ORB_FIXUP_OBJECTS});
    return U32(ORB_ObjectGetId(object));
  }
  Block& Zeros(uint32_t words) {
    for (uint32_t i = 0; i < words; ++i) U32(0);
    return *this;
  }
  Block& Script(const char* name, uint32_t items, uint32_t firstItem, float rate, float count, uint32_t attrs,
                uint32_t firstAttr) {
    return Str(name).U16(items).U16(firstItem).F32(rate).F32(count).U16(attrs).U16(firstAttr).Zeros(7);
  }
  Block& Item(const char* cls, float start, uint32_t thread, uint32_t params, uint32_t firstParam, uint32_t flags) {
    return Str(cls).F32(start).U16(thread).U16(params).U32(firstParam).U32(flags).Zeros(3);
  }
  Block& Record(const char* name, uint32_t type, uint32_t countOrIndex, uint32_t value) {
    return Str(name).U16(type).U16(countOrIndex).U32(value).U32(0);
  }
};

// Every referenced word listed by a fixup table, in order.
std::vector<std::pair<uint32_t, uint32_t>> FixupRefs(COrbFixupTable& fixups) {
  std::vector<std::pair<uint32_t, uint32_t>> refs;
  ORB_FixupWalk(fixups.FixupTableGetCommands(), fixups.FixupTableGetCount(), [&](const SOrbFixupRun& run) {
    for (uint32_t i = 0; i < run.count; ++i) refs.push_back({run.offset + 4 * i, run.kind});
    return true;
  });
  return refs;
}

struct Saved {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint32_t, uint32_t>> refs;
};

Saved Save(ROrbScriptsData* data) {
  Saved saved;
  IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
  COrbFixupTable fixups;
  saved.ok = data->OrbObjDataSave(stream, &fixups);
  const uint8_t* p = static_cast<const uint8_t*>(stream->FileGetBuffer());
  saved.bytes.assign(p, p + stream->FileSize());
  stream->FileClose();
  if (fixups.FixupTableIsClosed()) saved.refs = FixupRefs(fixups);
  return saved;
}

void SetCounts(ROrbScripts* group, uint32_t s, uint32_t i, uint32_t p, uint32_t v) {
  IOrbAttrTable* t = group->OrbObjGetAttributes();
  t->AttrTableSetIntNamed("ScriptCount", 0, int32_t(s));
  t->AttrTableSetIntNamed("ItemCount", 0, int32_t(i));
  t->AttrTableSetIntNamed("ParamCount", 0, int32_t(p));
  t->AttrTableSetIntNamed("ValueCount", 0, int32_t(v));
}

// Loads `bytes` into the data of `group` with the given counts.
bool Load(ROrbScripts* group, std::vector<uint8_t> bytes, uint32_t s, uint32_t i, uint32_t p, uint32_t v) {
  ROrbScriptsData* data = group->OrbScriptsGetData();
  data->ScriptsClear();  // so the counts are not recomputed from old scripts
  SetCounts(group, s, i, p, v);
  if (bytes.empty()) bytes.push_back(0);  // a memory stream needs a byte; size checks use the counts
  IFileReadWrite* stream = MEM_CreateMemoryFile(bytes.data(), uint32_t(bytes.size()));
  bool ok = data->OrbObjDataLoad(stream, 1);
  stream->FileClose();
  return ok;
}

AClass::IParamValue* Value(SScriptItem* item, const char* param, uint32_t index = 0) {
  AClass::IParam* p = item->params.ParamListFindNamed(param);
  return p ? p->ParamGetValue(index, false) : nullptr;
}

// Two scripts with 2 and 3 items and 1 and 0 saved attributes (the second has one
// not-saved attribute), carrying string, object, integer and float values.
struct ExampleGroup {
  ExampleGroup() {
    door = NewTestObj("Door");
    group = NewScripts(nullptr, "Group");
    ROrbScriptsData* data = group->OrbScriptsGetData();
    CScript* walk = data->ScriptsAppend("Walk");
    walk->ScriptSetFrameCount(20.0f);
    walk->EntScriptGetAttributes()->AttrTableSetObjectNamed("Target", 0, door);
    SScriptItem* i0 = walk->ScriptAddItem();
    i0->ItemSetClass(AEntTestCount::StaticGetClass());
    Value(i0, "Tag")->ValueSetText("hi");
    Value(i0, "Use")->ValueSetInt(1);
    Value(i0, "Rate")->ValueSetFloat(2.5f);
    Value(i0, "Target")->ValueSetObject(door);
    SScriptItem* i1 = walk->ScriptAddItem();
    i1->ItemSetClass(AEntTestPlain::StaticGetClass());
    i1->params.ParamListFindNamed("Names")->ParamGetValue(1, true)->ValueSetText("b");
    Value(i1, "Names", 0)->ValueSetText("a");
    i1->startFrame = 10.0f;
    i1->thread = 1;
    i1->flags = ROrbScriptsData::ITEM_DISABLED;
    CScript* run = data->ScriptsAppend("Run");
    run->ScriptSetFrameRate(15.0f);
    run->ScriptSetFrameCount(8.0f);
    IOrbAttrTable* t = run->EntScriptGetAttributes();
    t->AttrTableSetIntNamed("Scratch", 0, 5);
    t->AttrTableSetFlags(t->AttrTableFind("Scratch", 0), IOrbAttrTable::ATTR_FLAG_NOSAVE);
    const float starts[] = {0.0f, 4.0f, 2.0f};
    const uint32_t threads[] = {0, 0, 2};
    for (int k = 0; k < 3; ++k) {
      SScriptItem* item = run->ScriptAddItem();
      item->ItemSetClass(AEntTestPlain::StaticGetClass());
      item->startFrame = starts[k];
      item->thread = threads[k];
    }
    walk->BuildThreadInfo();
    run->BuildThreadInfo();
  }
  ~ExampleGroup() {
    delete group;
    delete door;
  }
  // The bytes as the format lays them out.
  Block Expected() const {
    Block b;
    b.Script("Walk", 2, 0, 30.0f, 20.0f, 1, 0).Script("Run", 3, 2, 15.0f, 8.0f, 0, 1);
    b.Item("EntTestCount", 0.0f, 0, 5, 1, 0).Item("EntTestPlain", 10.0f, 1, 1, 6, 1);
    b.Item("EntTestPlain", 0.0f, 0, 1, 7, 0).Item("EntTestPlain", 4.0f, 0, 1, 8, 0);
    b.Item("EntTestPlain", 2.0f, 2, 1, 9, 0);
    b.Record("Target", 4, 0, 0);
    b.Record("Tag", 3, 1, 1).Record("Use", 1, 1, 2).Record("Rate", 2, 1, 3).Record("Target", 4, 1, 4);
    b.Record("Flag", 1, 1, 5).Record("Names", 3, 2, 6);
    b.Record("Names", 3, 0, 8).Record("Names", 3, 0, 8).Record("Names", 3, 0, 8);
    b.Obj(door).Str("hi").U32(1).F32(2.5f).Obj(door).U32(0).Str("a").Str("b");
    return b;
  }
  REntTestObj* door;
  ROrbScripts* group;
};

TEST(ScriptsPayload, EmptyGroupSavesNothingAndLoadsEmpty) {
  ROrbScripts* group = NewScripts(nullptr, "Empty");
  Saved saved = Save(group->OrbScriptsGetData());
  EXPECT_TRUE(saved.ok);
  EXPECT_TRUE(saved.bytes.empty());
  EXPECT_TRUE(Load(group, {}, 0, 0, 0, 0));
  EXPECT_EQ(group->EntScriptGroupGetScriptCount(), 0u);
  EXPECT_FALSE(group->OrbScriptsGetData()->OrbObjDataLoad(nullptr, 1));
  delete group;
}

TEST(ScriptsPayload, GoldenBytesAndRoundTrip) {
  ExampleGroup ex;
  // The counts, recomputed from the payload; the not-saved attribute counts nowhere.
  IOrbAttrTable* attrs = ex.group->OrbObjGetAttributes();
  EXPECT_EQ(attrs->AttrTableGetIntNamed("ScriptCount", 0, -1), 2);
  EXPECT_EQ(attrs->AttrTableGetIntNamed("ItemCount", 0, -1), 5);
  EXPECT_EQ(attrs->AttrTableGetIntNamed("ParamCount", 0, -1), 10);
  EXPECT_EQ(attrs->AttrTableGetIntNamed("ValueCount", 0, -1), 8);

  Saved saved = Save(ex.group->OrbScriptsGetData());
  ASSERT_TRUE(saved.ok);
  Block expected = ex.Expected();
  ASSERT_EQ(saved.bytes.size(), 448u);
  EXPECT_EQ(saved.bytes, expected.bytes);
  EXPECT_EQ(saved.refs, expected.refs);

  // Loading the bytes back gives the same scripts, and saving them the same bytes.
  ROrbScripts* copy = NewScripts(nullptr, "Copy");
  ASSERT_TRUE(Load(copy, saved.bytes, 2, 5, 10, 8));
  ROrbScriptsData* data = copy->OrbScriptsGetData();
  ASSERT_EQ(data->ScriptsGetCount(), 2u);
  CScript* walk = data->ScriptsGet(0);
  EXPECT_STREQ(walk->EntScriptGetName(), "Walk");
  EXPECT_FLOAT_EQ(walk->EntScriptGetFrameCount(), 20.0f);
  EXPECT_EQ(walk->EntScriptGetAttributes()->AttrTableGetObjectNamed("Target", 0, nullptr), ex.door);
  EXPECT_EQ(walk->ScriptGetGroup(), copy);
  SScriptItem* i0 = walk->ScriptGetItem(0);
  EXPECT_EQ(i0->abilityClass, AEntTestCount::StaticGetClass());
  EXPECT_STREQ(Value(i0, "Tag")->ValueGetText(), "hi");
  EXPECT_FLOAT_EQ(Value(i0, "Rate")->ValueGetFloat(), 2.5f);
  EXPECT_EQ(Value(i0, "Target")->ValueGetObject(), ex.door);
  SScriptItem* i1 = walk->ScriptGetItem(1);
  EXPECT_EQ(i1->flags, 1u);
  EXPECT_EQ(i1->thread, 1u);
  EXPECT_STREQ(Value(i1, "Names", 1)->ValueGetText(), "b");
  CScript* run = data->ScriptsGet(1);
  EXPECT_EQ(run->EntScriptGetAttributes()->AttrTableFind("Scratch", 0), 0u);
  EXPECT_FLOAT_EQ(run->ScriptGetItem(1)->startFrame, 4.0f);
  EXPECT_EQ(run->ScriptGetThreadCount(), 3u);  // thread info built after the load
  Saved again = Save(data);
  EXPECT_EQ(again.bytes, saved.bytes);
  delete copy;
}

TEST(ScriptsPayload, LoadCases) {
  struct {
    const char* cls;
    const char* param;
    uint32_t type;
    std::vector<uint32_t> values;
    AClass* wantClass;
    const char* wantLog;  // null: no log line
    const char* check;    // parameter to read
    uint32_t wantCount;
    const char* wantText;
  } cases[] = {
      // Three saved values of a one-value parameter: one loads.
      {"EntTestCount", "Rate", 2, {0x3FC00000u, 0x40200000u, 0x40600000u}, AEntTestCount::StaticGetClass(), nullptr,
       "Rate", 1, "1.500000"},
      // A string saved where an integer is now declared converts.
      {"EntTestCount", "Use", 3, {H("12")}, AEntTestCount::StaticGetClass(), nullptr, "Use", 1, "12"},
      // A parameter the class no longer declares is dropped; defaults stay.
      {"EntTestCount", "Vanished", 1, {7}, AEntTestCount::StaticGetClass(), nullptr, "Use", 1, "0"},
      // A record without values is ignored.
      {"EntTestCount", "Use", 1, {}, AEntTestCount::StaticGetClass(), nullptr, "Use", 1, "0"},
      // The command name in other letter case finds the class.
      {"enttestcount", "Use", 1, {7}, AEntTestCount::StaticGetClass(), nullptr, "Use", 1, "7"},
      // A list parameter takes every saved value.
      {"EntTestPlain", "Names", 3, {H("x"), H("y")}, AEntTestPlain::StaticGetClass(), nullptr, "Names", 2, "x"},

      // An empty class name loads silently.
      {"", "Use", 1, {7}, nullptr, nullptr, nullptr, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " / " + c.param);
    const uint32_t n = uint32_t(c.values.size());
    Block b;
    b.Script("S", 1, 0, 30.0f, 10.0f, 0, 0).Item(c.cls, 0.0f, 0, 1, 0, 0).Record(c.param, c.type, n, 0);
    for (uint32_t v : c.values) b.U32(v);
    ROrbScripts* group = NewScripts(nullptr, "Cases");
    LogCapture log;
    ASSERT_TRUE(Load(group, b.bytes, 1, 1, 1, n));
    SScriptItem* item = group->OrbScriptsGetData()->ScriptsGet(0)->ScriptGetItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->abilityClass, c.wantClass);
    if (c.wantLog) {
      EXPECT_NE(log.Text().find(c.wantLog), std::string::npos) << log.Text();
    } else {
      EXPECT_EQ(log.Text().find("Unable to find"), std::string::npos) << log.Text();
    }
    if (!c.wantClass) {
      EXPECT_EQ(item->className.GetHandle(), 0u);
      EXPECT_EQ(item->params.GetCount(), 0u);
    }
    if (c.check) {
      EXPECT_EQ(item->params.GetCount(), c.wantClass->AbilityClassGetParams().GetCount());
      AClass::IParam* p = item->params.ParamListFindNamed(c.check);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->ParamGetValueCount(), c.wantCount);
      EXPECT_STREQ(p->ParamGetValue(0, false)->ValueGetText(), c.wantText);
    }
    delete group;
  }
  // An item of a class that is not here (a plug-in not loaded, a name damaged) is
  // said, and the block refused: read, the item would be saved without its class
  // name and its parameters.
  Block b;
  b.Script("S", 1, 0, 30.0f, 10.0f, 0, 0).Item("NoSuchAbility", 0.0f, 0, 1, 0, 0).Record("Use", 1, 1, 0).U32(7);
  ROrbScripts* group = NewScripts(nullptr, "Unknown");
  LogCapture log;
  EXPECT_FALSE(Load(group, b.bytes, 1, 1, 1, 1));
  EXPECT_NE(log.Text().find("Unable to find ability class \"NoSuchAbility\""), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("names the ability class \"NoSuchAbility\", which is not here"), std::string::npos)
      << log.Text();
  EXPECT_EQ(group->OrbScriptsGetData()->ScriptsGetCount(), 0u);
  delete group;
}

TEST(ScriptsPayload, DamagedBlocks) {
  ROrbScripts* group = NewScripts(nullptr, "Damaged");
  LogCapture log;
  // Counts that do not fit the block are refused with a line.
  Block one;
  one.Script("S", 0, 0, 30.0f, 10.0f, 0, 0);
  EXPECT_FALSE(Load(group, one.bytes, 2, 0, 0, 0));
  EXPECT_NE(log.Text().find("call for 96 bytes, the block holds 48"), std::string::npos) << log.Text();
  EXPECT_FALSE(Load(group, one.bytes, 1, 0, 0, 1));
  EXPECT_FALSE(Load(group, one.bytes, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF));
  EXPECT_EQ(group->OrbScriptsGetData()->ScriptsGetCount(), 0u);
  EXPECT_TRUE(Load(group, one.bytes, 1, 0, 0, 0));  // fits: loads
  EXPECT_EQ(group->OrbScriptsGetData()->ScriptsGetCount(), 1u);

  // A range that names records past its region, or elsewhere than the writer puts
  // them, is refused whole: read in part, a save would write the block without
  // what it claims. One script of one attribute and one item of two parameters.
  struct Case {
    const char* what;
    uint32_t items, attrValue, params, firstParam, rateValue, attrType;
    const char* said;  // null: loads
  } cases[] = {
      {"sound", 1, 0, 2, 1, 2, 1, nullptr},
      {"the script claims 3 items of 1", 3, 0, 2, 1, 2, 1, "its scripts hold 3 items of 1"},
      {"an attribute's value past the values", 1, 5, 2, 1, 2, 1, "attribute record 0 names value 5, not 0"},
      {"a parameter's value past the values", 1, 0, 2, 1, 5, 1, "parameter record 2 names values 5 to 6, not from 2"},
      {"a parameter record past the records", 1, 0, 3, 1, 2, 1, "item 0 names records 1 to 4, not from 1 of 3"},
      {"the item's records from the attribute's", 1, 0, 2, 0, 2, 1, "item 0 names records 0 to 2, not from 1 of 3"},
      {"an attribute of no type", 1, 0, 2, 1, 2, 9, "attribute record 0 is of type 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block b;
    b.Script("S", c.items, 0, 30.0f, 10.0f, 1, 0).Item("EntTestCount", 0.0f, 0, c.params, c.firstParam, 0);
    b.Record("Attr", c.attrType, 0, c.attrValue).Record("Use", 1, 1, 1).Record("Rate", 2, 1, c.rateValue);
    b.U32(5).U32(42).F32(1.5f);
    log.lines.clear();
    EXPECT_EQ(Load(group, b.bytes, 1, 1, 3, 3), !c.said);
    if (c.said) {
      EXPECT_NE(log.Text().find(c.said), std::string::npos) << log.Text();
      EXPECT_EQ(group->OrbScriptsGetData()->ScriptsGetCount(), 0u);
      continue;
    }
    CScript* s = group->OrbScriptsGetData()->ScriptsGet(0);
    ASSERT_EQ(s->ScriptGetItemCount(), 1u);
    EXPECT_EQ(s->EntScriptGetAttributes()->AttrTableGetIntNamed("Attr", 0, 0), 5);
    EXPECT_EQ(Value(s->ScriptGetItem(0), "Use")->ValueGetInt(), 42);
    EXPECT_EQ(Value(s->ScriptGetItem(0), "Rate")->ValueGetFloat(), 1.5f);
  }
  Block b;
  b.Script("S", 1, 0, 30.0f, 10.0f, 0, 0);
  // Another version is refused.
  IFileReadWrite* stream = MEM_CreateMemoryFile(b.bytes.data(), uint32_t(b.bytes.size()));
  EXPECT_FALSE(group->OrbScriptsGetData()->OrbObjDataLoad(stream, 2));
  stream->FileClose();
  delete group;
}

TEST(ScriptsPayload, SixteenBitFieldsThatOverflowFailTheSave) {
  enum Kind { kThread, kValues };
  for (Kind kind : {kThread, kValues}) {
    SCOPED_TRACE(int(kind));
    ROrbScripts* group = NewScripts(nullptr, "Big");
    CScript* s = group->OrbScriptsGetData()->ScriptsAppend("Huge");
    SScriptItem* item = s->ScriptAddItem();
    item->ItemSetClass(AEntTestPlain::StaticGetClass());
    switch (kind) {
      case kThread: item->thread = 65536; break;
      case kValues: item->params.ParamListFindNamed("Names")->ParamGetValue(65535, true); break;
    }
    LogCapture log;
    Saved saved = Save(group->OrbScriptsGetData());
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.bytes.empty());
    EXPECT_NE(log.Text().find("\"Huge\""), std::string::npos) << log.Text();
    delete group;
  }
  // At the limit the save goes through.
  ROrbScripts* group = NewScripts(nullptr, "Limit");
  CScript* s = group->OrbScriptsGetData()->ScriptsAppend("Edge");
  SScriptItem* item = s->ScriptAddItem();
  item->thread = 65535;
  EXPECT_TRUE(Save(group->OrbScriptsGetData()).ok);
  delete group;
}

// Blocks whose ranges are shared many times over are refused, without building a
// copy of a region for every claim (checked as address space in a child process):
// the writer lays every range after the one before, and a block read otherwise
// would be saved otherwise.
TEST(ScriptsPayload, SharedRangesAreRefused) {
  struct Case {
    const char* what;
    uint32_t s, i, p, v;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  {
    // 2,000 scripts name one item on the highest thread (96 KB).
    Block b;
    for (int k = 0; k < 2000; ++k) b.Script("S", 1, 0, 30.0f, 10.0f, 0, 0);
    b.Item("EntTestPlain", 0.0f, 65535, 0, 0, 0);
    cases.push_back({"scripts share an item", 2000, 1, 0, 0, b.bytes});
  }
  {
    // 64 scripts each name all 65,535 items of the block (2 MB).
    Block b;
    for (int k = 0; k < 64; ++k) b.Script("S", 65535, 0, 30.0f, 10.0f, 0, 0);
    for (int k = 0; k < 65535; ++k) b.Item("", 0.0f, uint32_t(k), 0, 0, 0);
    cases.push_back({"scripts share every item", 64, 65535, 0, 0, b.bytes});
  }
  {
    // 4,000 items share one record of 65,535 values of a list parameter.
    Block b;
    b.Script("S", 4000, 0, 30.0f, 10.0f, 0, 0);
    for (int k = 0; k < 4000; ++k) b.Item("EntTestPlain", 0.0f, 0, 1, 0, 0);
    b.Record("Names", 3, 65535, 0);
    for (int k = 0; k < 65535; ++k) b.U32(H("x"));
    cases.push_back({"items share a record", 1, 4000, 1, 65535, b.bytes});
  }
  {
    // Records share one range of values.
    Block b;
    b.Script("S", 2, 0, 30.0f, 10.0f, 0, 0);
    for (int k = 0; k < 2; ++k) b.Item("EntTestPlain", 0.0f, 0, 1, uint32_t(k), 0);
    b.Record("Names", 3, 65535, 0).Record("Names", 3, 65535, 0);
    for (int k = 0; k < 65535; ++k) b.U32(H("x"));
    cases.push_back({"records share values", 1, 2, 2, 65535, b.bytes});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int code = addresslimit::RunWithin(uint64_t(256) << 20, [&] {
      ROrbScripts* group = NewScripts(nullptr, "Shared");
      LogCapture log;
      if (Load(group, c.bytes, c.s, c.i, c.p, c.v)) return 1;
      if (group->OrbScriptsGetData()->ScriptsGetCount() != 0) return 2;
      if (log.Text().find("ROrbScriptsData::OrbObjDataLoad: data block refused") == std::string::npos) return 3;
      delete group;
      return 0;
    });
    EXPECT_EQ(code, 0);
  }
}

TEST(ScriptsPayload, ManyItemsAtOneFrameSortInNLogN) {
  // One script of 65,535 items starting together, every other one disabled: the
  // timeline puts the last enabled item first (the earliest added runs), with
  // comparisons of order n log n.
  Block b;
  b.Script("S", 65535, 0, 30.0f, 10.0f, 0, 0);
  for (uint32_t k = 0; k < 65535; ++k) b.Item("", 0.0f, 0, 0, 0, k % 2 ? uint32_t(ROrbScriptsData::ITEM_DISABLED) : 0u);
  ROrbScripts* group = NewScripts(nullptr, "OneFrame");
  const uint64_t before = CScript::StaticTimelineSortSteps();
  ASSERT_TRUE(Load(group, b.bytes, 1, 65535, 0, 0));
  const uint64_t steps = CScript::StaticTimelineSortSteps() - before;
  EXPECT_LT(steps, uint64_t(65535) * 17 * 4) << "an n log n sort";
  CScript* s = group->OrbScriptsGetData()->ScriptsGet(0);
  const TDatArray<ROrbScriptsData::SThreadInfoBlock>* blocks = s->ScriptGetThreadBlocks(0);
  ASSERT_EQ(blocks->GetCount(), 32768u);
  EXPECT_EQ((*blocks)[0].item, s->ScriptGetItem(65534));
  EXPECT_EQ((*blocks)[32767].item, s->ScriptGetItem(0));
  EXPECT_FLOAT_EQ((*blocks)[32767].duration, 10.0f);
  EXPECT_FLOAT_EQ((*blocks)[0].duration, 0.0f);
  delete group;
}

TEST(ScriptsObject, StandardAttributesAndCounts) {
  ROrbScripts* group = NewScripts(nullptr, "Counts");
  IOrbAttrTable* t = group->OrbObjGetAttributes();
  for (const char* name : {"ScriptCount", "ItemCount", "ParamCount", "ValueCount"}) {
    uint32_t h = t->AttrTableFind(name, 0);
    ASSERT_NE(h, 0u) << name;
    EXPECT_EQ(t->AttrTableGetType(h), IOrbAttrTable::ATTR_INT);
    EXPECT_EQ(t->AttrTableGetFlags(h) & 0x14u, 0x14u) << name;
  }
  uint32_t share = t->AttrTableFind("AutoShare", 0);
  ASSERT_NE(share, 0u);
  EXPECT_EQ(t->AttrTableGetType(share), IOrbAttrTable::ATTR_STRING);
  EXPECT_EQ(t->AttrTableGetFlags(share) & 0x2u, 0x2u);
  // They follow the loaded data.
  CScript* s = group->OrbScriptsGetData()->ScriptsAppend("A");
  s->ScriptAddItem()->ItemSetClass(AEntTestCount::StaticGetClass());
  s->EntScriptGetAttributes()->AttrTableSetStringNamed("Note", 0, "x");
  EXPECT_EQ(t->AttrTableGetIntNamed("ScriptCount", 0, 0), 1);
  EXPECT_EQ(t->AttrTableGetIntNamed("ItemCount", 0, 0), 1);
  EXPECT_EQ(t->AttrTableGetIntNamed("ParamCount", 0, 0), 6);
  EXPECT_EQ(t->AttrTableGetIntNamed("ValueCount", 0, 0), 6);
  // A second initialisation keeps the values.
  group->OrbObjInitAttributes();
  EXPECT_EQ(t->AttrTableGetIntNamed("ItemCount", 0, 0), 1);
  // Look-ups by name.
  EXPECT_EQ(group->EntScriptGroupGetScriptNamed("a"), s);
  EXPECT_EQ(group->EntScriptGroupGetScriptNamed(nullptr), nullptr);
  EXPECT_EQ(group->EntScriptGroupGetScriptNamed("B"), nullptr);
  EXPECT_EQ(group->EntScriptGroupGetScript(1), nullptr);
  EXPECT_EQ(s->EntScriptGetGroup(), static_cast<IEntScriptGroup*>(group));
  // A script made with a copy of another's attributes: the saved records only.
  s->EntScriptGetAttributes()->AttrTableSetIntNamed("Scratch", 0, 3);
  IOrbAttrTable* st = s->EntScriptGetAttributes();
  st->AttrTableSetFlags(st->AttrTableFind("Scratch", 0), IOrbAttrTable::ATTR_FLAG_NOSAVE);
  CScript* copy = group->OrbScriptsGetData()->ScriptsAppend("A2", st);
  EXPECT_STREQ(copy->EntScriptGetAttributes()->AttrTableGetStringNamed("Note", 0, ""), "x");
  EXPECT_EQ(copy->EntScriptGetAttributes()->AttrTableFind("Scratch", 0), 0u);
  st->AttrTableSetStringNamed("Note", 0, "y");
  EXPECT_STREQ(copy->EntScriptGetAttributes()->AttrTableGetStringNamed("Note", 0, ""), "x");
  EXPECT_TRUE(group->OrbScriptsGetData()->ScriptsRemove(1));
  // Removing.
  EXPECT_FALSE(group->OrbScriptsGetData()->ScriptsRemove(1));
  EXPECT_TRUE(group->OrbScriptsGetData()->ScriptsRemove(0));
  EXPECT_EQ(t->AttrTableGetIntNamed("ScriptCount", 0, -1), 0);
  delete group;
}

TEST(ScriptsObject, SharedList) {
  auto shared = [](std::vector<ROrbScriptsBase*> among) {
    TDatArray<ROrbScriptsBase*> all;
    all.AddItem(nullptr);  // an array that held something is emptied first
    ROrbScriptsBase::StaticOrbScriptsGetSharedScripts(all);
    std::vector<ROrbScriptsBase*> found;
    for (ROrbScriptsBase* g : all)
      for (ROrbScriptsBase* a : among)
        if (g == a) found.push_back(g);
    return found;
  };
  ROrbScripts* a = NewScripts(nullptr, "A");
  ROrbScripts* b = NewScripts(nullptr, "B");
  ROrbScripts* c = NewScripts(nullptr, "C");
  EXPECT_EQ(shared({a, b, c}), (std::vector<ROrbScriptsBase*>{c, b, a}));
  b->OrbScriptsSetShared(false);
  EXPECT_FALSE(b->OrbScriptsGetShared());
  EXPECT_EQ(shared({a, b, c}), (std::vector<ROrbScriptsBase*>{c, a}));
  delete a;
  EXPECT_EQ(shared({b, c}), (std::vector<ROrbScriptsBase*>{c}));
  // A change of AutoShare shares the group again, at the front.
  b->OrbObjGetAttributes()->AttrTableSetStringNamed("AutoShare", 0, "Guard*");
  EXPECT_EQ(shared({b, c}), (std::vector<ROrbScriptsBase*>{b, c}));
  delete b;
  delete c;
}

TEST(ScriptsObject, ObjectValuesSurviveAWorkspaceReload) {
  TempWorkspace ws;
  ROrbFile* file = ws.AddFile("scripts.orb");
  REntTestObj* door = NewTestObj("Door");
  door->OrbItemSetParent(file);
  ROrbScripts* group = NewScripts(file, "Moves");
  CScript* s = group->OrbScriptsGetData()->ScriptsAppend("Open");
  s->EntScriptGetAttributes()->AttrTableSetObjectNamed("Goal", 0, door);
  SScriptItem* item = s->ScriptAddItem();
  item->ItemSetClass(AEntTestCount::StaticGetClass());
  Value(item, "Target")->ValueSetObject(door);
  Value(item, "Tag")->ValueSetText("knock");
  group->OrbObjSetModified();
  ASSERT_TRUE(file->OrbFileSave());
  ws.Clear();

  ROrbFile* again = ws.LoadFile("scripts.orb");
  ASSERT_NE(again, nullptr);
  auto* loaded = ObjCast<ROrbScripts>(ROrbObject::StaticFindObject(COrbRefString("OrbScripts"), COrbRefString("Moves")));
  ROrbObject* newDoor = ROrbObject::StaticFindObject(COrbRefString("EntTestObj"), COrbRefString("Door"));
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(newDoor, nullptr);
  IEntScript* open = loaded->EntScriptGroupGetScriptNamed("Open");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->EntScriptGetAttributes()->AttrTableGetObjectNamed("Goal", 0, nullptr), newDoor);
  SScriptItem* loadedItem = static_cast<CScript*>(open)->ScriptGetItem(0);
  EXPECT_EQ(Value(loadedItem, "Target")->ValueGetObject(), newDoor);
  EXPECT_STREQ(Value(loadedItem, "Tag")->ValueGetText(), "knock");
  EXPECT_TRUE(loaded->OrbScriptsGetShared());
}

}  // namespace
}  // namespace enttest
