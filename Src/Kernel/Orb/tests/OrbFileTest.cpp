#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "Orb/OrbFileFormat.h"
#include "Orb/OrbUnknown.h"
#include "Core/tests/AddressLimit.h"
#include "OrbTestSupport.h"
#include "DamageSweep.h"
#include "OrbSweep.h"

using namespace TRV;
using namespace orbtest;

namespace {

ROrbObject* Child(ROrbTreeItem* item, uint32_t i) { return static_cast<ROrbObject*>(item->TreeGetChild(i)); }

// A file of an unrecognised type "Mystery" whose block refers to a string and to
// the file's second object, in the writer's own numbering.
Bytes MysteryFile() {
  Bytes block;
  block.U32(1).U32(2).U32(0xDEADBEEFu).U32(0x12345678u);
  Bytes b = Header({345, 45, 8, 300, 2, 172, 0, 300, 3, 144, 1, 156});
  b.Raw(block.data);
  b.U32(0x40000000u).U32(0x50000004u).U32(0xF0000000u);
  b.U32(6).U32(7).U16(3).U16(0).U32(0);  // Note = "hello"
  b.U32(2).U32(3).U16(3).Zeros(6).U32(16).U32(128).U32(3).U32(0).U32(1).U32(0).Zeros(8).Raw(Md5(block.data));
  b.U32(4).U32(5).U16(0).Zeros(6).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).Zeros(8).Zeros(16);
  b.Text("").Text("BlockName").Text("M1").Text("Mystery").Text("P").Text("TestPlain").Text("Note").Text("hello");
  return b;
}

// A file with one TestThing "Body" whose data names "Bone" and refers to "Target"
// of the same file, with two attributes; saved by the writer.
std::vector<uint8_t> SampleFile(TempWorkspace& ws, const char* name) {
  ROrbFile* file = ws.AddFile(name);
  RTestPlain* target = NewObject<RTestPlain>(file, "Target");
  RTestThing* body = NewObject<RTestThing>(file, "Body");
  RTestThingData* data = body->Data();
  data->names = {COrbRefString("Bone")};
  data->objects = {ORB_ObjectGetId(target)};
  data->payload = {9, 8, 7};
  body->OrbObjGetAttributes()->AttrTableSetStringNamed("Text", 0, "value");
  body->OrbObjGetAttributes()->AttrTableSetObjectNamed("Ref", 0, target);
  EXPECT_TRUE(file->OrbFileSave());
  delete file;
  return ReadBytes(ws.PathOf(name));
}

}  // namespace

TEST(OrbFileTest, SaveAndLoadRoundTrip) {
  EventLog spy;  // outlives the workspace, which posts while it closes
  TempWorkspace ws;
  ws->OrbWorkspaceAddEventSpy(&spy);
  std::vector<uint8_t> bytes = SampleFile(ws, "s.orb");
  ASSERT_GT(bytes.size(), 129u);
  spy.events.clear();

  RTestThingData::sLoads = 0;
  ROrbFile* file = ws.LoadFile("s.orb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->TreeGetChildCount(), 2u);
  auto* target = static_cast<RTestPlain*>(Child(file, 0));
  auto* body = static_cast<RTestThing*>(Child(file, 1));
  EXPECT_EQ(body->initCalls, 1) << "attributes initialised once at the end of the batch";
  EXPECT_EQ(spy.Count(body, ROrbTreeItem::ORB_EVENT_LINKED), 1) << "views learn of new objects";
  EXPECT_EQ(body->OrbObjGetAttributes()->AttrTableGetObjectNamed("Ref", 0, nullptr), target);
  EXPECT_STREQ(body->OrbObjGetAttributes()->AttrTableGetStringNamed("Text", 0, ""), "value");
  EXPECT_FALSE(body->OrbItemGetModified());
  EXPECT_FALSE(file->OrbItemGetModified());

  EXPECT_EQ(body->Data(true), nullptr) << "blocks stay on disk until asked for";
  EXPECT_EQ(RTestThingData::sLoads, 0);
  RTestThingData* data = body->Data();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(RTestThingData::sLoads, 1);
  ASSERT_EQ(data->names.size(), 1u);
  EXPECT_STREQ(*data->names[0], "Bone");
  EXPECT_EQ(data->objects, std::vector<uint32_t>{ORB_ObjectGetId(target)});
  EXPECT_EQ(data->payload, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(body->Data(), data);
  EXPECT_EQ(RTestThingData::sLoads, 1);

  // Saving: modified flags cleared, events posted, same bytes.
  body->OrbObjSetModified();
  spy.events.clear();
  ASSERT_TRUE(file->OrbFileSave());
  EXPECT_FALSE(body->OrbItemGetModified());
  EXPECT_FALSE(file->OrbItemGetModified());
  EXPECT_EQ(spy.Count(body, ROrbTreeItem::ORB_EVENT_SAVED), 1);
  EXPECT_EQ(spy.Count(file, ROrbTreeItem::ORB_EVENT_SAVED), 1);
  EXPECT_EQ(ReadBytes(ws.PathOf("s.orb")), bytes);
}

TEST(OrbFileTest, UnknownTypesRoundTripByteForByte) {
  TempWorkspace ws;
  Bytes original = MysteryFile();
  ASSERT_EQ(original.Size(), 345u);
  WriteBytes(ws.PathOf("m.orb"), original.data);
  ROrbFile* file = ws.LoadFile("m.orb");
  ASSERT_NE(file, nullptr);
  ROrbObject* m1 = Child(file, 0);
  ROrbObject* p = Child(file, 1);
  ASSERT_NE(ObjCast<ROrbObjectUnknown>(m1), nullptr);
  EXPECT_STREQ(m1->OrbObjGetTypeName(), "Mystery");
  EXPECT_EQ(m1->OrbItemGetImageListIndex(false), 0u);
  EXPECT_EQ(ROrbObject::StaticFindObject(COrbRefString("Mystery"), COrbRefString("M1")), m1);

  auto* data = ObjCast<ROrbObjectDataUnknown>(m1->OrbObjGetData(false));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->OrbObjDataGetVersion(), 3u);
  const uint8_t* live = data->OrbObjDataUnknownGetBytes().GetData();
  EXPECT_STREQ(COrbRefString::StaticGetGlobalTable()->TableStringForIndex(ORB_GetU32(live)), "BlockName");
  EXPECT_EQ(ORB_GetU32(live + 4), ORB_ObjectGetId(p));
  EXPECT_EQ(ORB_GetU32(live + 8), 0xDEADBEEFu);

  m1->OrbObjSetModified();
  ASSERT_TRUE(file->OrbFileSave());
  EXPECT_EQ(ReadBytes(ws.PathOf("m.orb")), original.data);

  // A copy keeps the fixup words, so its references are written as references.
  ROrbObject* copy = m1->OrbObjDuplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->OrbObjGetTypeName(), "Mystery");
  ASSERT_TRUE(file->OrbFileSave());
  ws.Clear();
  ROrbFile* again = ws.LoadFile("m.orb");
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->TreeGetChildCount(), 3u);
  ROrbObject* copied = Child(again, 2);
  EXPECT_STREQ(copied->OrbItemGetName(), "M1_COPY");
  auto* copiedData = ObjCast<ROrbObjectDataUnknown>(copied->OrbObjGetData(false));
  ASSERT_NE(copiedData, nullptr);
  const uint8_t* words = copiedData->OrbObjDataUnknownGetBytes().GetData();
  EXPECT_STREQ(COrbRefString::StaticGetGlobalTable()->TableStringForIndex(ORB_GetU32(words)), "BlockName");
  EXPECT_EQ(ORB_GetU32(words + 4), ORB_ObjectGetId(Child(again, 1)));
}

TEST(OrbFileTest, RefusedBlocksAreWrittenBackAsTheyCame) {
  TempWorkspace ws;
  std::vector<uint8_t> bytes = SampleFile(ws, "v.orb");
  // Mark Body's block as written by a newer version of its type (entry 1, offset 8).
  uint32_t objectOffset = ORB_GetU32(bytes.data() + 0x1C);
  bytes[objectOffset + 64 + 8] = 2;
  WriteBytes(ws.PathOf("v.orb"), bytes);

  ROrbFile* file = ws.LoadFile("v.orb");
  ASSERT_NE(file, nullptr);
  auto* body = static_cast<RTestThing*>(Child(file, 1));
  RTestThingData* data = body->Data();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->names.empty()) << "the type refused the version";
  ASSERT_NE(body->OrbObjGetKeptBlock(), nullptr);
  body->OrbObjSetModified();
  ASSERT_TRUE(file->OrbFileSave());
  EXPECT_EQ(ReadBytes(ws.PathOf("v.orb")), bytes) << "not written back empty";
}

TEST(OrbFileTest, BlocksOfTypesWithoutDataAreCarriedForward) {
  TempWorkspace ws;
  Bytes original = MysteryFile();
  ORB_PutU32(original.data.data() + 172 + 4, 5);  // M1 becomes a TestPlain, which keeps no data
  WriteBytes(ws.PathOf("p.orb"), original.data);
  ROrbFile* file = ws.LoadFile("p.orb");
  ASSERT_NE(file, nullptr);
  ROrbObject* m1 = Child(file, 0);
  EXPECT_STREQ(m1->OrbObjGetTypeName(), "TestPlain");
  EXPECT_EQ(m1->OrbObjGetData(false), nullptr);
  m1->OrbObjSetModified();
  ASSERT_TRUE(file->OrbFileSave());

  ws.Clear();
  file = ws.LoadFile("p.orb");
  ASSERT_NE(file, nullptr);
  m1 = Child(file, 0);
  EXPECT_EQ(m1->OrbObjGetDataSize(), 16u) << "the block was not dropped";
  EXPECT_EQ(std::vector<uint8_t>(m1->OrbObjGetDataDigest(), m1->OrbObjGetDataDigest() + 16),
            std::vector<uint8_t>(original.data.begin() + 172 + 0x30, original.data.begin() + 172 + 0x40))
      << "same bytes, same references";
  EXPECT_EQ(m1->OrbObjGetFixupTable()->FixupTableGetCount(), 3u);
}

TEST(OrbFileTest, ObjectsMovedBeforeTheirDataIsLoadedKeepIt) {
  TempWorkspace ws;
  SampleFile(ws, "from.orb");
  ROrbFile* from = ws.LoadFile("from.orb");
  ASSERT_NE(from, nullptr);
  ROrbFile* to = ws.AddFile("to.orb");
  auto* body = static_cast<RTestThing*>(Child(from, 1));
  body->OrbItemSetParent(to);
  ASSERT_EQ(body->Data(true), nullptr);
  ASSERT_TRUE(to->OrbFileSave());

  ws.Clear();
  ROrbFile* again = ws.LoadFile("to.orb");
  ASSERT_NE(again, nullptr);
  auto* moved = static_cast<RTestThing*>(Child(again, 0));
  ASSERT_NE(moved->Data(), nullptr);
  ASSERT_EQ(moved->Data()->names.size(), 1u);
  EXPECT_STREQ(*moved->Data()->names[0], "Bone");
  EXPECT_EQ(moved->Data()->payload, (std::vector<uint8_t>{9, 8, 7}));
}

TEST(OrbFileTest, DamagedFilesAreRefused) {
  TempWorkspace ws;
  const std::vector<uint8_t> good = SampleFile(ws, "good.orb");
  const uint32_t objects = ORB_GetU32(good.data() + 0x1C);
  const uint32_t attrs = ORB_GetU32(good.data() + 0x34);
  const uint32_t stringCount = ORB_GetU32(good.data() + 0x10);
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { ORB_PutU32(b.data() + at, v); };
  // The second object (Body) has the data block, the fixups and the attributes.
  const size_t body = objects + 64;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* logged;
  } cases[] = {
      {"magic", [](auto& b) { b[0] = 'X'; }, "header/version mismatch"},
      {"minor version 1", [](auto& b) { b[5] = 1; }, "header/version mismatch"},
      {"shorter than its header", [](auto& b) { b.resize(100); }, "Damaged file (file shorter than its header)"},
      {"one byte shorter than its header", [](auto& b) { b.resize(127); }, "Damaged file (file shorter than its header)"},
      {"truncated tables", [](auto& b) { b.resize(b.size() - 10); }, "Damaged file"},
      {"string count", [&](auto& b) { put(b, 0x10, stringCount + 1); }, "Damaged file"},
      {"huge object count", [&](auto& b) { put(b, 0x18, 0x10000000u); }, "Damaged file"},
      {"object name index", [&](auto& b) { put(b, body, stringCount); }, "Damaged file"},
      {"fixup words past the pool", [&](auto& b) { put(b, body + 0x1C, 5); }, "Damaged file"},
      {"fixup run past the block", [&](auto& b) { put(b, body + 0x10, 12); }, "Damaged file"},
      {"attributes past their table", [&](auto& b) { put(b, body + 0x24, 1); }, "Damaged file"},
      {"attribute name index", [&](auto& b) { put(b, attrs, 0x7FFFFFFFu); }, "Damaged file"},
      {"attribute text index", [&](auto& b) { put(b, attrs + 4, stringCount); }, "Damaged file"},
      {"attribute type", [&](auto& b) { b[attrs + 8] = 9; }, "Damaged file"},
      {"attribute object code", [&](auto& b) { put(b, attrs + 16 + 4, 3); }, "Damaged file"},
      {"attribute link code", [&](auto& b) { put(b, attrs + 16 + 4, 0xFFFFFFFFu); }, "Damaged file"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    WriteBytes(ws.PathOf("bad.orb"), bad);
    LogCapture log;
    ASSERT_TRUE(ws->OrbWorkspaceBeginFileLoading());
    ROrbFile* file = ws.AddFile("bad.orb");
    EXPECT_FALSE(file->OrbFileLoad()) << c.what;
    EXPECT_FALSE(file->TreeHasChildren()) << c.what;
    EXPECT_TRUE(log.Contains(c.logged)) << c.what;
    EXPECT_TRUE(ws->OrbWorkspaceBeginFileLoading()) << c.what;
    delete file;
  }
}

// What loads and what a save does with files that are damaged in one place, or
// unusual but sound. A save never writes over a file whose load was refused, and a
// file that did load keeps every object it could read.
TEST(OrbFileTest, UnusualAndDamagedFilesLoadAndSaveSafely) {
  TempWorkspace ws;
  const std::vector<uint8_t> good = SampleFile(ws, "good.orb");
  const uint32_t objects = ORB_GetU32(good.data() + 0x1C);
  const size_t body = objects + 64;  // Body: the block, the fixups and the attributes
  const size_t target = objects;     // Target: no block
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { ORB_PutU32(b.data() + at, v); };
  enum Outcome { REFUSED, LOADS_BODY_UNREADABLE, LOADS_WHOLE };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    Outcome outcome;
    bool attributes = true;  // Body still has its attributes
  } cases[] = {
      {"header of another version", [](auto& b) { b[5] = 1; }, REFUSED},
      {"attribute records past their table", [&](auto& b) { put(b, body + 0x24, 1); }, REFUSED},
      {"data block past the end", [&](auto& b) { put(b, body + 0x14, uint32_t(b.size())); }, LOADS_BODY_UNREADABLE},
      {"data block size past 4 GiB", [&](auto& b) { put(b, body + 0x10, 0xFFFFFFF0u); }, LOADS_BODY_UNREADABLE},
      // Every table of the header, empty or not, lies between the header and the
      // end of the file: an offset or count elsewhere is a damaged header.
      {"empty link table far away", [&](auto& b) { put(b, 0x24, 0xFFFFFF00u); }, REFUSED},
      {"no fixups, pool far away",
       [&](auto& b) {
         put(b, body + 0x18, 0);
         put(b, 0x28, 0x00100000u);
         put(b, 0x2C, 0xFFFFFF00u);
       },
       REFUSED},
      {"no attributes, records far away",
       [&](auto& b) {
         put(b, body + 0x20, 0);
         put(b, 0x34, 0xFFFFFF00u);
       },
       REFUSED},
      // The words are Body's: two objects would save them twice.
      {"words on an entry without a block, another's", [&](auto& b) { put(b, target + 0x18, 3); }, REFUSED},
      {"fixup pool count past the end", [&](auto& b) { put(b, 0x28, 0x00100000u); }, REFUSED},
      {"attribute record count past the end", [&](auto& b) { put(b, 0x30, 0x00100000u); }, REFUSED},
      // A claimed word past the end of the file.
      {"claimed fixup words past the end",
       [&](auto& b) {
         put(b, 0x28, 0x00100000u);
         put(b, body + 0x1C, 0x000FFFF0u);
       },
       REFUSED},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    WriteBytes(ws.PathOf("u.orb"), bytes);
    LogCapture log;
    ASSERT_TRUE(ws->OrbWorkspaceBeginFileLoading());
    ROrbFile* file = ws.AddFile("u.orb");
    bool loaded = file->OrbFileLoad();
    ws->OrbWorkspaceEndFileLoading(false);
    EXPECT_EQ(loaded, c.outcome != REFUSED) << c.what;
    EXPECT_EQ(*file->OrbFileGetLoadFailure() != '\0', c.outcome == REFUSED) << c.what;
    if (c.outcome == REFUSED) {
      // The item that failed to load is an empty file: saving it would empty the
      // file on disk.
      NewObject<RTestPlain>(file, "New")->OrbObjSetModified();
      EXPECT_FALSE(file->OrbFileSave()) << c.what;
      EXPECT_TRUE(log.Contains("Not saved: the file did not load")) << c.what;
      for (const std::string& line : log.lines)
        EXPECT_EQ(line.find('\\'), std::string::npos) << line << ": one separator style per path";
      EXPECT_EQ(ReadBytes(ws.PathOf("u.orb")), bytes) << c.what << ": the file on disk is left as it is";
      delete file;
      continue;
    }
    ASSERT_EQ(file->TreeGetChildCount(), 2u) << c.what;
    auto* thing = static_cast<RTestThing*>(Child(file, 1));
    EXPECT_EQ(thing->OrbObjGetDataUnreadable(), c.outcome == LOADS_BODY_UNREADABLE) << c.what;
    EXPECT_STREQ(thing->OrbObjGetAttributes()->AttrTableGetStringNamed("Text", 0, "none"),
                 c.attributes ? "value" : "none")
        << c.what;
    thing->OrbObjSetModified();
    if (c.outcome == LOADS_BODY_UNREADABLE) {
      EXPECT_TRUE(log.Contains("lies outside the file")) << c.what;
      EXPECT_FALSE(file->OrbFileSave()) << c.what << ": Body would be written empty";
      EXPECT_EQ(ReadBytes(ws.PathOf("u.orb")), bytes) << c.what;
      // New data for Body lifts the refusal; the other object is kept.
      thing->Data()->payload = {1, 2};
      thing->OrbObjForgetKeptBlock();
    }
    ASSERT_TRUE(file->OrbFileSave()) << c.what;
    delete file;
    ROrbFile* again = ws.LoadFile("u.orb");
    ASSERT_NE(again, nullptr) << c.what << ": our own file loads";
    ASSERT_EQ(again->TreeGetChildCount(), 2u) << c.what;
    EXPECT_EQ(static_cast<RTestThing*>(Child(again, 1))->Data()->payload,
              (c.outcome == LOADS_BODY_UNREADABLE ? std::vector<uint8_t>{1, 2} : std::vector<uint8_t>{9, 8, 7}))
        << c.what;
    delete again;
  }

  // A file that is not there loses nothing by being written.
  ASSERT_TRUE(ws->OrbWorkspaceBeginFileLoading());
  ROrbFile* missing = ws.AddFile("missing.orb");
  EXPECT_FALSE(missing->OrbFileLoad());
  NewObject<RTestPlain>(missing, "New")->OrbObjSetModified();
  EXPECT_TRUE(missing->OrbFileSave());
}

// Deleting the object whose block cannot be read also lifts the refusal.
TEST(OrbFileTest, DeletingTheUnreadableObjectAllowsTheSave) {
  TempWorkspace ws;
  std::vector<uint8_t> bytes = SampleFile(ws, "d.orb");
  const uint32_t objects = ORB_GetU32(bytes.data() + 0x1C);
  ORB_PutU32(bytes.data() + objects + 64 + 0x14, uint32_t(bytes.size()) - 4);
  WriteBytes(ws.PathOf("d.orb"), bytes);
  ROrbFile* file = ws.LoadFile("d.orb");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->OrbFileSave());
  delete Child(file, 1);
  file->OrbFileSetModified();
  ASSERT_TRUE(file->OrbFileSave());
  ws.Clear();
  ROrbFile* again = ws.LoadFile("d.orb");
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->TreeGetChildCount(), 1u);
  EXPECT_STREQ(Child(again, 0)->OrbItemGetName(), "Target");
}

// Words kept by an object without data (a type that keeps none) are written back
// with its entry, and the reader takes them.
TEST(OrbFileTest, FixupWordsWithoutABlockRoundTrip) {
  TempWorkspace ws;
  ROrbFile* file = ws.AddFile("w.orb");
  RTestPlain* plain = NewObject<RTestPlain>(file, "P");
  const uint32_t words[] = {0x40000000u, 0x50010008u, 0xF0000000u};
  plain->OrbObjGetFixupTableImpl()->FixupTableSetWords(words, 3);
  ASSERT_TRUE(file->OrbFileSave());
  const std::vector<uint8_t> bytes = ReadBytes(ws.PathOf("w.orb"));
  const uint32_t entry = ORB_GetU32(bytes.data() + 0x1C);
  EXPECT_EQ(ORB_GetU32(bytes.data() + entry + 0x10), 0u) << "no block";
  EXPECT_EQ(ORB_GetU32(bytes.data() + entry + 0x18), 3u) << "three words";
  ws.Clear();

  ROrbFile* again = ws.LoadFile("w.orb");
  ASSERT_NE(again, nullptr) << "a file our writer made loads";
  ROrbObject* loaded = Child(again, 0);
  ASSERT_EQ(loaded->OrbObjGetFixupTable()->FixupTableGetCount(), 3u);
  EXPECT_EQ(loaded->OrbObjGetFixupTable()->FixupTableGetCommands()[1], words[1]);
  loaded->OrbObjSetModified();
  ASSERT_TRUE(again->OrbFileSave());
  EXPECT_EQ(ReadBytes(ws.PathOf("w.orb")), bytes);
}

// An object without a block keeps the offset its entry stores.
TEST(OrbFileTest, EmptyBlocksKeepTheirStoredOffset) {
  TempWorkspace ws;
  std::vector<uint8_t> bytes = SampleFile(ws, "o.orb");
  const uint32_t objects = ORB_GetU32(bytes.data() + 0x1C);
  ORB_PutU32(bytes.data() + objects + 0x14, 0x1234u);  // Target: size 0, offset 0x1234
  WriteBytes(ws.PathOf("o.orb"), bytes);
  ROrbFile* file = ws.LoadFile("o.orb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Child(file, 0)->OrbObjGetDataSize(), 0u);
  EXPECT_EQ(Child(file, 0)->OrbObjGetDataOffset(), 0x1234u);
}

// A reload that is refused leaves the objects in memory out of step with the file
// on disk: the file is not saved over, and the flush keeps the data it could not
// read back.
TEST(OrbFileTest, AFailedReloadKeepsTheFileAndItsData) {
  TempWorkspace ws;
  SampleFile(ws, "r.orb");
  ROrbFile* file = ws.LoadFile("r.orb");
  ASSERT_NE(file, nullptr);
  auto* body = static_cast<RTestThing*>(Child(file, 1));
  ws->OrbWorkspaceSetCurrentTime(10.0f);
  ASSERT_NE(body->Data(), nullptr);

  std::vector<uint8_t> damaged = ReadBytes(ws.PathOf("r.orb"));
  damaged[0] = 'X';
  WriteBytes(ws.PathOf("r.orb"), damaged);
  ASSERT_TRUE(ws->OrbWorkspaceBeginFileLoading());
  EXPECT_FALSE(file->OrbFileLoad());
  ws->OrbWorkspaceEndFileLoading(false);
  EXPECT_EQ(file->TreeGetChildCount(), 2u) << "the objects stay";

  ws->OrbWorkspaceSetCurrentTime(1000.0f);
  ws->OrbWorkspaceFlush(60.0f);
  EXPECT_NE(body->Data(true), nullptr) << "not released: it could not be read again";

  body->OrbObjSetModified();
  LogCapture log;
  EXPECT_FALSE(file->OrbFileSave());
  EXPECT_TRUE(log.Contains("Not saved: the file did not load (header/version mismatch)"));
  EXPECT_EQ(ReadBytes(ws.PathOf("r.orb")), damaged);

  // Once the file on disk is sound again, a reload clears the refusal.
  std::vector<uint8_t> repaired = damaged;
  repaired[0] = 'Q';
  WriteBytes(ws.PathOf("r.orb"), repaired);
  ASSERT_TRUE(ws->OrbWorkspaceBeginFileLoading());
  ASSERT_TRUE(file->OrbFileLoad());
  ws->OrbWorkspaceEndFileLoading(false);
  EXPECT_STREQ(file->OrbFileGetLoadFailure(), "");
  EXPECT_TRUE(file->OrbFileSave());
}

// A sparse file claims gigabytes it does not hold: its tables are refused past
// the cap, and memory follows what was read rather than what was claimed.
TEST(OrbFileTest, SparseFilesDoNotDriveAllocation) {
  TempWorkspace ws;
  std::vector<uint8_t> bytes = SampleFile(ws, "s.orb");
  const uint32_t body = ORB_GetU32(bytes.data() + 0x1C) + 64;
  // Each claim grows one table and moves the tables after it by as much, so that the
  // header agrees with itself and with the size of the sparse file.
  struct Case {
    const char* what;
    size_t field;
    uint32_t value;
    uint32_t unit;                // bytes per record of the table
    std::vector<size_t> after;    // offsets of the tables that follow it
    size_t field2 = 0;  // a second field changed, when not 0
    uint32_t value2 = 0;
  } cases[] = {
      {"a string table of 1 GiB", 0x0C, 1u << 30, 1, {}},
      {"2^25 object entries (2 GiB)", 0x18, 1u << 25, 64, {0x24, 0x14}},
      // An object's words at the end of a pool of 2^28 words.
      {"2^28 fixup words", 0x28, 1u << 28, 4, {0x34, 0x1C, 0x24, 0x14}, body + 0x1C, (1u << 28) - 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> claim = bytes;
    const uint64_t growth = uint64_t(c.value - ORB_GetU32(claim.data() + c.field)) * c.unit;
    ORB_PutU32(claim.data() + c.field, c.value);
    for (size_t offset : c.after) ORB_PutU32(claim.data() + offset, uint32_t(ORB_GetU32(claim.data() + offset) + growth));
    if (c.field2) ORB_PutU32(claim.data() + c.field2, c.value2);
    WriteBytes(ws.PathOf("s.orb"), claim);
    ASSERT_EQ(truncate(ws.PathOf("s.orb").c_str(), off_t(claim.size() + growth)), 0);
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    LogCapture log;
    EXPECT_EQ(ws.LoadFile("s.orb"), nullptr) << c.what;
    getrusage(RUSAGE_SELF, &after);
    EXPECT_TRUE(log.Contains("tables larger than 256 MiB")) << c.what;
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << c.what << ": kilobytes of peak memory";
  }
}

// A block that memory cannot be found for is not taken for a damaged one: the save
// says that memory ran out and keeps the file on disk as it was. Run in a child
// allowed 64 MiB more address space than it has, for a block of 256 MiB (sparse).
TEST(OrbFileTest, ABlockShortOfMemoryKeepsTheFileAndSaysSo) {
  TempWorkspace ws;
  std::vector<uint8_t> bytes = SampleFile(ws, "m.orb");
  // Body's block grown to 256 MiB where it lies, the tables moved after it: the
  // file is sparse, a hole where the block's bytes would be.
  constexpr uint32_t kBlock = 256u << 20;
  const uint32_t objects = ORB_GetU32(bytes.data() + 0x1C);
  const uint32_t block = ORB_GetU32(bytes.data() + objects + 64 + 0x14);
  const uint32_t tables = ORB_GetU32(bytes.data() + 0x2C);
  ASSERT_EQ(block, ORB_HEADER_SIZE);
  const uint32_t moved = kBlock - (tables - block);
  for (size_t field : {0x08, 0x14, 0x1C, 0x24, 0x2C, 0x34})
    ORB_PutU32(bytes.data() + field, ORB_GetU32(bytes.data() + field) + moved);
  uint8_t* entry = bytes.data() + objects + 64;
  ORB_PutU32(entry + 0x10, kBlock);
  std::memset(entry + 0x30, 0, 16);
  {
    std::ofstream out(ws.PathOf("m.orb"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), tables);
    out.seekp(std::streamoff(tables) + moved);
    out.write(reinterpret_cast<const char*>(bytes.data() + tables), std::streamsize(bytes.size() - tables));
  }
  ASSERT_EQ(std::filesystem::file_size(ws.PathOf("m.orb")), bytes.size() + moved);
  const int result = addresslimit::RunWithin(64u << 20, [&] {
    ROrbFile* file = ws.LoadFile("m.orb");
    if (!file) return 1;
    auto* body = static_cast<RTestThing*>(Child(file, 1));
    LogCapture log;
    body->Data();
    if (!body->OrbObjGetDataShortOfMemory() || !log.Contains("memory ran out for its 268435456 bytes of data"))
      return addresslimit::kLimited ? 2 : 0;  // without the limit the block is read
    body->OrbObjSetModified();
    if (file->OrbFileSave()) return 3;
    if (!log.Contains("Not saved: memory ran out for the 268435456 bytes of data of") ||
        !log.Contains("the file on disk is kept") || log.Contains("could not be read"))
      return 4;
    return 0;
  });
  EXPECT_EQ(result, 0);
  std::vector<uint8_t> after = ReadBytes(ws.PathOf("m.orb"));
  ASSERT_EQ(after.size(), bytes.size() + moved);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + tables, after.begin()) &&
              std::equal(bytes.begin() + tables, bytes.end(), after.begin() + tables + moved))
      << "the file on disk is left alone";
}

// A string index past the string table inside a block: with the block's digest
// taken anew, only the translation of its references finds it, and the file is not
// saved until the object is reloaded or given new data; with the digest as it was,
// the block is damage kept as read and written back byte for byte.
TEST(OrbFileTest, DamagedReferencesInsideABlockKeepTheFileFromBeingSaved) {
  for (const bool digestTaken : {true, false}) {
    SCOPED_TRACE(digestTaken ? "digest taken anew" : "digest as it was");
    TempWorkspace ws;
    std::vector<uint8_t> bytes = SampleFile(ws, "r.orb");
    const uint32_t entry = ORB_GetU32(bytes.data() + 0x1C) + 64;
    const uint32_t block = ORB_GetU32(bytes.data() + entry + 0x14);
    ORB_PutU32(bytes.data() + block + 12, 0x00FFFFFFu);  // the name's string index
    if (digestTaken) {
      const std::vector<uint8_t> digest = Md5(std::vector<uint8_t>(
          bytes.begin() + block, bytes.begin() + block + ORB_GetU32(bytes.data() + entry + 0x10)));
      std::copy(digest.begin(), digest.end(), bytes.begin() + entry + 0x30);
    }
    WriteBytes(ws.PathOf("r.orb"), bytes);
    ROrbFile* file = ws.LoadFile("r.orb");
    ASSERT_NE(file, nullptr) << "blocks are not read with the file";
    auto* body = static_cast<RTestThing*>(Child(file, 1));
    LogCapture log;
    RTestThingData* data = body->Data();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->names.empty());
    EXPECT_EQ(log.Contains("Damaged references in data block"), digestTaken);
    EXPECT_EQ(body->OrbObjGetDataUnreadable(), digestTaken);
    EXPECT_EQ(body->OrbObjGetKeptBlock() != nullptr, !digestTaken);
    EXPECT_EQ(file->OrbFileSave(), !digestTaken);
    EXPECT_EQ(log.Contains("could not be read"), digestTaken);
    EXPECT_EQ(ReadBytes(ws.PathOf("r.orb")), bytes) << "the file on disk is left alone or written back as read";
  }
}

TEST(OrbFileTest, FailedSavesChangeNothing) {
  TempWorkspace ws;
  // The target is a folder: the temporary file is written, the rename fails.
  ASSERT_EQ(mkdir(ws.PathOf("dir.orb").c_str(), 0755), 0);
  ROrbFile* file = ws.AddFile("dir.orb");
  RTestThing* object = NewObject<RTestThing>(file, "O");
  object->OrbObjSetModified();
  LogCapture log;
  EXPECT_FALSE(file->OrbFileSave());
  EXPECT_TRUE(log.Contains("Not saved"));
  EXPECT_TRUE(object->OrbItemGetModified());
  EXPECT_TRUE(file->OrbItemGetModified());
  EXPECT_TRUE(file->OrbFileIsInMemoryOnly());
  EXPECT_TRUE(ReadBytes(ws.PathOf("dir.orb.saving")).empty()) << "the temporary file is removed";

  // A folder that does not exist: the file cannot even be created.
  ROrbFolder* missing = static_cast<ROrbFolder*>(ROrbFolder::StaticNew());
  missing->OrbItemSetParent(ws.Get());
  missing->OrbItemSetName(COrbRefString("missing"));
  ROrbFile* lost = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  lost->OrbItemSetParent(missing);
  lost->OrbItemSetName(COrbRefString("x.orb"));
  NewObject<RTestPlain>(lost, "P")->OrbObjSetModified();
  EXPECT_FALSE(lost->OrbFileSave());
  EXPECT_TRUE(lost->OrbItemGetModified());

  // A name as long as a name may be leaves no room for the temporary beside it:
  // the log names the name and the longest one a file is saved under there.
  const std::string longName = std::string(251, 'n') + ".orb";
  ROrbFile* named = ws.AddFile(longName.c_str());
  NewObject<RTestPlain>(named, "P")->OrbObjSetModified();
  LogCapture longLog;
  EXPECT_FALSE(named->OrbFileSave());
  EXPECT_TRUE(longLog.Contains("Not saved: unable to create the file (the name \"" + longName +
                               "\" is 255 bytes long; a file is saved under a name of at most "));
  EXPECT_FALSE(longLog.Contains("Unknown error"));
  EXPECT_TRUE(named->OrbItemGetModified());
}

// Saves in a folder someone else can write to, and what must hold afterwards.
TEST(OrbFileTest, SavesInAHostileFolder) {
  struct Case {
    const char* what;
    std::function<void(TempWorkspace&, const std::string&)> plant;
    bool saves;
    uint32_t mode;  // the target's mode afterwards
  } cases[] = {
      {"links planted at the temporary names",
       [](TempWorkspace& ws, const std::string& target) {
         symlink(ws.PathOf("victim").c_str(), (target + ".saving").c_str());
         for (int n = 0; n < 64; ++n)
           symlink(ws.PathOf("victim").c_str(),
                   (target + ".saving." + std::to_string(getpid()) + "." + std::to_string(n)).c_str());
       },
       true, 0644},
      {"a read-only target", [](TempWorkspace&, const std::string& target) { chmod(target.c_str(), 0444); }, false,
       0444},
      {"a target with a mode of its own", [](TempWorkspace&, const std::string& target) { chmod(target.c_str(), 0640); },
       true, 0640},
      {"a temporary left by a killed save",
       [](TempWorkspace&, const std::string& target) {
         pid_t child = fork();
         if (child == 0) _exit(0);
         waitpid(child, nullptr, 0);
         WriteBytes(target + ".saving." + std::to_string(child) + ".1", {1, 2, 3});
       },
       true, 0644},
  };
  std::vector<std::string> roots;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempWorkspace ws;
    roots.push_back(ws.Root());
    WriteBytes(ws.PathOf("victim"), {'v'});
    const std::string target = ws.PathOf("t.orb");
    const std::vector<uint8_t> before = SampleFile(ws, "t.orb");
    chmod(target.c_str(), 0644);
    c.plant(ws, target);
    ROrbFile* file = ws.LoadFile("t.orb");
    ASSERT_NE(file, nullptr);
    Child(file, 0)->OrbItemSetName(COrbRefString("Renamed"));
    Child(file, 0)->OrbObjSetModified();
    LogCapture log;
    EXPECT_EQ(file->OrbFileSave(), c.saves);
    EXPECT_EQ(ReadBytes(ws.PathOf("victim")), std::vector<uint8_t>{'v'}) << "nothing written through a link";
    struct stat st = {};
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    if (!c.saves) {
      EXPECT_TRUE(log.Contains("Access denied")) << "the disk layer's own error";
      EXPECT_EQ(ReadBytes(target), before);
      EXPECT_TRUE(file->OrbItemGetModified());
    }
    // Only the planted links may remain beside the target, never a temporary.
    for (const auto& entry : std::filesystem::directory_iterator(ws.Root()))
      if (entry.path().filename().string().find(".saving") != std::string::npos)
        EXPECT_TRUE(entry.is_symlink()) << entry.path();
  }
  // A read-only target and the planted links go with the test's folder.
  for (const std::string& root : roots) EXPECT_FALSE(std::filesystem::exists(root)) << root;
}

// A save that runs out of room leaves the old file whole and no temporary behind.
TEST(OrbFileTest, AFullDiskKeepsTheOldFile) {
  SmallDisk disk(64 * 1024);
  if (disk.Path().empty()) GTEST_SKIP() << "the machine does not let the tests mount a small file system";
  TempWorkspace ws;
  ws->OrbWorkspaceSetRoot(disk.Path().c_str());
  ROrbFile* file = ws.AddFile("big.orb");
  RTestThing* thing = NewObject<RTestThing>(file, "Thing");
  thing->Data()->payload.assign(1000, 7);
  ASSERT_TRUE(file->OrbFileSave());
  const std::vector<uint8_t> before = ReadBytes(disk.Path() + "/big.orb");
  thing->Data()->payload.assign(200 * 1024, 9);
  thing->OrbObjSetModified();
  LogCapture log;
  EXPECT_FALSE(file->OrbFileSave());
  EXPECT_TRUE(log.Contains("Not saved"));
  EXPECT_EQ(ReadBytes(disk.Path() + "/big.orb"), before);
  for (const auto& entry : std::filesystem::directory_iterator(disk.Path()))
    EXPECT_EQ(entry.path().filename(), "big.orb");
}

// A block whose bytes are not those its digest was taken of was damaged on disk:
// its type never reads it, the person is told which object of which file, and a
// save writes the block back as it was found, with the digest it came with, so the
// damage is found again rather than passed off as sound. A block without a digest
// is not compared.
TEST(OrbFileTest, ABlockThatIsNotWhatItsDigestWasTakenOfIsKeptAsReadAndSavedBack) {
  TempWorkspace ws;
  const std::vector<uint8_t> sound = SampleFile(ws, "d.orb");
  const uint32_t entry = ORB_GetU32(sound.data() + 0x1C) + 64;  // Body's
  const uint32_t block = ORB_GetU32(sound.data() + entry + 0x14);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool kept;
  } cases[] = {
      {"a payload byte changed", [&](auto& b) { b[block + 12 + 8] ^= 0x55; }, true},
      {"a payload byte one more", [&](auto& b) { b[block + 12 + 8] += 1; }, true},
      {"a byte of the digest changed", [&](auto& b) { b[entry + 0x30 + 15] ^= 0x01; }, true},
      {"a payload byte changed in a block without a digest",
       [&](auto& b) {
         b[block + 12 + 8] ^= 0x55;
         std::memset(b.data() + entry + 0x30, 0, 16);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = sound;
    c.damage(bytes);
    WriteBytes(ws.PathOf("d.orb"), bytes);
    ROrbFile* file = ws.LoadFile("d.orb");
    ASSERT_NE(file, nullptr);
    auto* body = static_cast<RTestThing*>(Child(file, 1));
    LogCapture log;
    RTestThingData* data = body->Data();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(body->OrbObjGetKeptBlock() != nullptr, c.kept);
    EXPECT_EQ(log.Contains("Data corruption encountered"), c.kept);
    EXPECT_EQ(log.Contains("Load Files: d.orb: the data of TestThing'Body' was refused (its bytes are not those its "
                           "stored digest was taken of"),
              c.kept)
        << (log.lines.empty() ? "" : log.lines.back());
    EXPECT_EQ(data->payload.empty(), c.kept) << "the damaged bytes are not read";
    ASSERT_TRUE(file->OrbFileSave());
    std::vector<uint8_t> expected = bytes;
    if (!c.kept) {
      // The writer gives every block its digest.
      const std::vector<uint8_t> digest =
          Md5(std::vector<uint8_t>(bytes.begin() + block, bytes.begin() + block + ORB_GetU32(bytes.data() + entry + 0x10)));
      std::copy(digest.begin(), digest.end(), expected.begin() + entry + 0x30);
    }
    EXPECT_EQ(ReadBytes(ws.PathOf("d.orb")), expected) << "written back as it was read";
    delete file;
    // Read again, the damage is found again.
    if (!c.kept) continue;
    file = ws.LoadFile("d.orb");
    ASSERT_NE(file, nullptr);
    body = static_cast<RTestThing*>(Child(file, 1));
    ASSERT_NE(body->Data(), nullptr);
    EXPECT_NE(body->OrbObjGetKeptBlock(), nullptr);
    delete file;
  }
}

TEST(OrbFileTest, LazyDataAndFlush) {
  TempWorkspace ws;
  std::vector<uint8_t> bytes = SampleFile(ws, "l.orb");
  ROrbFile* file = ws.LoadFile("l.orb");
  ASSERT_NE(file, nullptr);
  auto* target = static_cast<RTestPlain*>(Child(file, 0));
  auto* body = static_cast<RTestThing*>(Child(file, 1));
  EXPECT_EQ(target->OrbObjGetData(false), nullptr) << "a type without data has none";

  LogCapture log;
  ws->OrbWorkspaceSetCurrentTime(40.0f);
  RTestThingData* data = body->Data();
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(log.Contains("Data corruption encountered"));
  EXPECT_EQ(data->payload[0], uint8_t(9));

  // Flush: at 100 with age 60, data last used at 40 goes, at 41 stays.
  RTestThing* fresh = NewObject<RTestThing>(file, "Fresh");
  ws->OrbWorkspaceSetCurrentTime(41.0f);
  ASSERT_NE(fresh->Data(), nullptr);
  ws->OrbWorkspaceSetCurrentTime(100.0f);
  EventLog spy;
  uint32_t slot = ws->OrbWorkspaceAddEventSpy(&spy);
  EXPECT_GT(ws->OrbWorkspaceFlush(60.0f), 0u);
  ws->OrbWorkspaceRemoveEventSpy(slot);
  EXPECT_EQ(body->Data(true), nullptr);
  EXPECT_NE(fresh->Data(true), nullptr);
  EXPECT_TRUE(spy.events.empty()) << "releasing data posts no events";
  EXPECT_NE(body->Data(), nullptr) << "read again on the next request";

  // Modified data is never released.
  body->OrbObjSetModified();
  ws->OrbWorkspaceTick(1000.0f);
  ws->OrbWorkspaceFlush(60.0f);
  EXPECT_NE(body->Data(true), nullptr);
  EXPECT_EQ(fresh->Data(true), nullptr);
}

// Blocks of several files loaded in a random order give each object what it was
// saved with, also when a file is saved anew between two loads of its blocks (the
// save reads the blocks not yet loaded from the old file, and the rest are then
// read from the new one, at their new places).
TEST(OrbFileTest, BlocksLoadedAcrossFilesInAnyOrderMatchWhatWasSaved) {
  TempWorkspace ws;
  std::mt19937 rng(94);
  auto randomPayload = [&] {
    std::vector<uint8_t> payload(rng() % 70000);
    for (uint8_t& b : payload) b = uint8_t(rng());
    return payload;
  };
  const int kFiles = 3, kObjects = 4;
  auto fileName = [](int f) { return "f" + std::to_string(f) + ".orb"; };
  auto objectName = [](int o) { return "T" + std::to_string(o); };
  std::map<std::pair<int, int>, std::vector<uint8_t>> expected;
  for (int f = 0; f < kFiles; ++f) {
    ROrbFile* file = ws.AddFile(fileName(f).c_str());
    for (int o = 0; o < kObjects; ++o) {
      RTestThing* thing = NewObject<RTestThing>(file, objectName(o).c_str());
      thing->Data()->names = {COrbRefString(objectName(o).c_str())};
      thing->Data()->payload = expected[{f, o}] = randomPayload();
    }
    ASSERT_TRUE(file->OrbFileSave());
  }
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ws.Clear();
    std::vector<std::pair<int, int>> order;
    std::vector<ROrbFile*> files;
    for (int f = 0; f < kFiles; ++f) {
      files.push_back(ws.LoadFile(fileName(f).c_str()));
      ASSERT_NE(files.back(), nullptr);
      for (int o = 0; o < kObjects; ++o) order.push_back({f, o});
    }
    std::shuffle(order.begin(), order.end(), rng);
    // One object of one file gets a new payload and its file is saved when half the
    // blocks are loaded.
    const auto changed = order[rng() % order.size()];
    for (size_t i = 0; i < order.size(); ++i) {
      if (i == order.size() / 2) {
        auto* thing = static_cast<RTestThing*>(Child(files[changed.first], changed.second));
        thing->Data()->payload = expected[changed] = randomPayload();
        thing->OrbObjSetModified();
        ASSERT_TRUE(files[changed.first]->OrbFileSave());
      }
      auto* thing = static_cast<RTestThing*>(Child(files[order[i].first], order[i].second));
      ASSERT_NE(thing->Data(), nullptr);
      ASSERT_EQ(thing->Data()->payload, expected[order[i]]) << "file " << order[i].first << " object " << order[i].second;
      ASSERT_EQ(thing->Data()->names.size(), 1u);
      EXPECT_STREQ(*thing->Data()->names[0], objectName(order[i].second).c_str());
    }
  }
}

TEST(OrbFileTest, BrokenLinksAreReported) {
  TempWorkspace ws;
  ROrbFile* other = ws.AddFile("b.orb");
  RTestPlain* target = NewObject<RTestPlain>(other, "Gone");
  ROrbFile* file = ws.AddFile("a.orb");
  NewObject<RTestPlain>(file, "Body")->OrbObjGetAttributes()->AttrTableSetObjectNamed("Link", 0, target);
  ASSERT_TRUE(file->OrbFileSave());
  ws.Clear();

  LogCapture log;
  ROrbFile* loaded = ws.LoadFile("a.orb", true);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->OrbFileHasBrokenLinks());
  EXPECT_EQ(loaded->OrbItemGetImageListIndex(false), 2u);
  EXPECT_TRUE(log.Contains("a.orb: Unable to locate TestPlain'Gone'"));
  EXPECT_TRUE(log.Contains("broken object links")) << "reported once, without a box installed, in the log";
  EXPECT_EQ(Child(loaded, 0)->OrbObjGetAttributes()->AttrTableGetObjectNamed("Link", 0, nullptr), nullptr);
}

TEST(OrbFileTest, ReloadMergesIntoTheOpenFile) {
  TempWorkspace ws;
  {
    ROrbFile* b = ws.AddFile("b.orb");
    NewObject<RTestPlain>(b, "Kept");
    NewObject<RTestPlain>(b, "Dropped");
    ASSERT_TRUE(b->OrbFileSave());
  }
  ROrbFile* b = static_cast<ROrbFile*>(ws->TreeGetFirstChild());
  ROrbFile* a = ws.AddFile("a.orb");
  RTestThing* body = NewObject<RTestThing>(a, "Body");
  body->OrbObjGetAttributes()->AttrTableSetObjectNamed("K", 0, Child(b, 0));
  body->OrbObjGetAttributes()->AttrTableSetObjectNamed("D", 0, Child(b, 1));
  body->Data()->objects = {ORB_ObjectGetId(Child(b, 0))};
  ASSERT_TRUE(a->OrbFileSave());
  ws.Clear();

  ASSERT_TRUE(ws->OrbWorkspaceBeginFileLoading());
  a = ws.AddFile("a.orb");
  b = ws.AddFile("b.orb");
  ASSERT_TRUE(a->OrbFileLoad());
  ASSERT_TRUE(b->OrbFileLoad());
  ws->OrbWorkspaceEndFileLoading(false);
  body = static_cast<RTestThing*>(Child(a, 0));
  ROrbObject* oldKept = Child(b, 0);
  ASSERT_EQ(body->OrbObjGetAttributes()->AttrTableGetObjectNamed("K", 0, nullptr), oldKept);
  ASSERT_EQ(body->Data()->objects, std::vector<uint32_t>{ORB_ObjectGetId(oldKept)});

  // b.orb changes on disk: "Dropped" is gone.
  {
    TempWorkspace other;
    other->OrbWorkspaceSetRoot(ws.Root().c_str());
    ROrbFile* nb = other.AddFile("b.orb");
    NewObject<RTestPlain>(nb, "Kept");
    // The other program's save makes its own file in b.orb's place.
    std::filesystem::remove(ws.Root() + "/b.orb");
    ASSERT_TRUE(nb->OrbFileSave());
  }

  EventLog spy;
  uint32_t slot = ws->OrbWorkspaceAddEventSpy(&spy);
  ASSERT_TRUE(ws->OrbWorkspaceBeginFileLoading());
  ASSERT_TRUE(b->OrbFileLoad());
  EXPECT_EQ(b->TreeGetChildCount(), 2u) << "the open file keeps its objects until the batch ends";
  ws->OrbWorkspaceEndFileLoading(false);

  ASSERT_EQ(b->TreeGetChildCount(), 1u);
  EXPECT_EQ(ws->TreeGetChildCount(), 2u) << "the reloader is gone";
  ROrbObject* newKept = Child(b, 0);
  EXPECT_STREQ(newKept->OrbItemGetName(), "Kept");
  EXPECT_EQ(body->OrbObjGetAttributes()->AttrTableGetObjectNamed("K", 0, nullptr), newKept);
  EXPECT_EQ(body->OrbObjGetAttributes()->AttrTableGetObjectNamed("D", 0, nullptr), nullptr);
  EXPECT_EQ(ORB_ObjectFromId(body->Data()->objects[0]), newKept) << "ids in loaded blocks follow too";
  EXPECT_TRUE(body->OrbItemGetModified()) << "losing a target makes the holder modified";
  EXPECT_TRUE(a->OrbItemGetModified());
  EXPECT_FALSE(b->OrbItemGetModified());
  EXPECT_EQ(spy.Count(b, ROrbTreeItem::ORB_EVENT_SAVED), 1);
  EXPECT_EQ(spy.Count(newKept, ROrbTreeItem::ORB_EVENT_LINKED), 1);
  ws->OrbWorkspaceRemoveEventSpy(slot);

  // The merged file reads its blocks with the new tables and saves as before.
  ASSERT_TRUE(b->OrbFileSave());
}

namespace {

// Reads the data of every TestThing of a file, and of the file it is being
// reloaded into, at each event: as a view that draws whatever it shows whenever
// the tree tells it of a change.
struct SReadingSpy : ROrbWorkspaceFolder::IOrbItemEventSpy {
  ROrbFile* file = nullptr;
  int reads = 0;
  void OrbSpyEvent(ROrbTreeItem*, EOrbTreeItemEvent) override {
    for (ROrbFile* f : {file, file ? file->OrbFileGetReloader() : nullptr}) {
      if (!f) continue;
      for (TDatTreeIter<ROrbTreeItem> it(f); it; ++it)
        if (auto* thing = ObjCast<RTestThing>(*it)) {
          thing->Data();
          ++reads;
        }
    }
  }
};

}  // namespace

TEST(OrbFileTest, AReloadReadsNoBlockOfTheCopyItReplaces) {
  TempWorkspace ws;
  // The copy in memory: a padding block first, then Body, whose block refers to
  // Target by its place in the file's tables.
  {
    ROrbFile* f = ws.AddFile("r.orb");
    RTestThing* pad = NewObject<RTestThing>(f, "Pad");
    pad->Data()->payload.assign(300, 7);
    pad->Data()->names = {COrbRefString("PadName")};
    RTestPlain* target = NewObject<RTestPlain>(f, "Target");
    RTestThing* body = NewObject<RTestThing>(f, "Body");
    body->Data()->names = {COrbRefString("Bone")};
    body->Data()->objects = {ORB_ObjectGetId(target)};
    body->Data()->payload = {1, 2, 3};
    ASSERT_TRUE(f->OrbFileSave());
    delete f;
  }
  // The copy that replaces it on disk (as a version fetched over it does): no
  // padding, so Body's block lies elsewhere, and a longer block after it, so
  // the old blocks' places hold other bytes.
  std::vector<uint8_t> replacement;
  {
    TempWorkspace other;
    ROrbFile* f = other.AddFile("r.orb");
    RTestPlain* target = NewObject<RTestPlain>(f, "Target");
    RTestThing* body = NewObject<RTestThing>(f, "Body");
    body->Data()->names = {COrbRefString("Other"), COrbRefString("Bone")};
    body->Data()->objects = {ORB_ObjectGetId(target)};
    body->Data()->payload = {4, 5, 6, 7};
    NewObject<RTestThing>(f, "Tail")->Data()->payload.assign(2000, 0xEE);
    ASSERT_TRUE(f->OrbFileSave());
    replacement = ReadBytes(other.PathOf("r.orb"));
    delete f;
  }
  ROrbFile* file = ws.LoadFile("r.orb");
  ASSERT_NE(file, nullptr);
  WriteBytes(ws.PathOf("r.orb"), replacement);

  SReadingSpy spy;
  spy.file = file;
  const uint32_t slot = ws->OrbWorkspaceAddEventSpy(&spy);
  LogCapture log;
  ASSERT_TRUE(ws->OrbWorkspaceBeginFileLoading());
  ASSERT_TRUE(file->OrbFileLoad());
  ws->OrbWorkspaceEndFileLoading(false);
  ws->OrbWorkspaceRemoveEventSpy(slot);
  EXPECT_GT(spy.reads, 0);
  std::string said;
  for (const std::string& line : log.lines) said += line;
  EXPECT_FALSE(log.Contains("Data corruption encountered")) << said;
  EXPECT_FALSE(log.Contains("Damaged references in data block")) << said;

  ASSERT_EQ(file->TreeGetChildCount(), 3u);
  auto* body = static_cast<RTestThing*>(Child(file, 1));
  ASSERT_NE(body->Data(), nullptr);
  EXPECT_EQ(body->Data()->payload, (std::vector<uint8_t>{4, 5, 6, 7}));
  ASSERT_EQ(body->Data()->names.size(), 2u);
  EXPECT_STREQ(*body->Data()->names[1], "Bone");
  EXPECT_EQ(body->Data()->objects, std::vector<uint32_t>{ORB_ObjectGetId(Child(file, 0))});
  EXPECT_FALSE(body->OrbObjGetDataUnreadable());
}

// Damaged copies of a small file (each byte of the header and of both objects'
// entries turned over, zeroed, one up and one down; the file cut at many places)
// are refused whole, or read whole and written back as they were read; a save
// after a refused read leaves the file on disk as it is.
TEST(OrbFileTest, DamagedCopiesAreRefusedOrReadWholeAndSavedWhole) {
  TempWorkspace ws("/dev/shm");
  const std::vector<uint8_t> sample = SampleFile(ws, "sample.orb");
  const OrbImage image = ReadOrbImage(sample);
  const uint32_t objectOffset = ORB_GetU32(sample.data() + 0x1C);
  std::vector<trv::testing::DamagedCopy> copies =
      trv::testing::DamagedCopies(sample, 0, trv::testing::CutsEvery(sample.size(), 11));
  trv::testing::AddByteDamage(copies, sample, 0, ORB_HEADER_SIZE, "header");
  trv::testing::AddByteDamage(copies, sample, objectOffset, objectOffset + 2 * ORB_OBJECT_ENTRY_SIZE, "object table");
  size_t refused = 0;
  size_t loaded = 0;
  const std::string path = ws.PathOf("s.orb");
  for (const trv::testing::DamagedCopy& copy : copies) {
    SCOPED_TRACE(copy.what);
    WriteBytes(path, copy.bytes);
    LogCapture log;
    ASSERT_TRUE(ws->OrbWorkspaceBeginFileLoading());
    ROrbFile* file = ws.AddFile("s.orb");
    trv::testing::ReadOutcome out;
    out.refused = !file->OrbFileLoad();
    ws->OrbWorkspaceEndFileLoading(false);
    out.reason = file->OrbFileGetLoadFailure();
    out.declared = copy.bytes.size() >= 0x1C ? ORB_GetU32(copy.bytes.data() + 0x18) : 0;
    out.read = file->TreeGetChildCount();
    for (uint32_t i = 0; i < file->TreeGetChildCount(); ++i) Child(file, i)->OrbObjGetData(false);
    trv::testing::ExpectAccountsForEveryRecord(copy, out);
    if (out.refused) {
      EXPECT_EQ(out.read, 0u) << "a refused file offers no objects";
      EXPECT_TRUE(log.Contains("Damaged file") || log.Contains("header/version mismatch"));
    }
    (out.refused ? refused : loaded)++;
    const bool saved = file->OrbFileSave();
    delete file;
    if (out.refused || !saved) {
      EXPECT_FALSE(saved) << "a file whose load was refused is never saved over";
      EXPECT_TRUE(log.Contains("Not saved"));
      EXPECT_EQ(ReadBytes(path), copy.bytes) << "the file on disk is left as it is";
      continue;
    }
    ExpectWrittenBackAsRead(copy, image, sample, ReadBytes(path));
    if (HasFailure()) break;
  }
  // Both outcomes are reached: the sweep is not all refusals.
  EXPECT_GT(refused, copies.size() / 4);
  EXPECT_GT(loaded, 10u);
}

// The header rules, one at a time: each table follows the one before it, the string
// table holds exactly its texts, the empty one first; every object has a type and a
// name.
TEST(OrbFileTest, HeadersThatDisagreeWithTheFileAreRefusedNamingWhy) {
  TempWorkspace ws;
  const std::vector<uint8_t> good = SampleFile(ws, "good.orb");
  const uint32_t objects = ORB_GetU32(good.data() + 0x1C);
  const uint32_t strings = ORB_GetU32(good.data() + 0x14);
  const uint32_t stringBytes = ORB_GetU32(good.data() + 0x0C);
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { ORB_PutU32(b.data() + at, v); };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;
  } cases[] = {
      {"string table moved by one", [&](auto& b) { put(b, 0x14, strings + 1); }, "link table does not end where"},
      {"string table moved back by one", [&](auto& b) { put(b, 0x14, strings - 1); },
       "link table does not end where"},
      {"object table moved", [&](auto& b) { put(b, 0x1C, objects + 64); }, "attribute records does not end where"},
      {"one object fewer", [&](auto& b) { put(b, 0x18, 1); }, "object table does not end where"},
      {"string bytes one short", [&](auto& b) { put(b, 0x0C, stringBytes - 1); }, "string table shorter than its count"},
      {"string bytes past the end", [&](auto& b) { put(b, 0x0C, stringBytes + 1); }, "string table outside the file"},
      {"bytes after the string table",
       [&](auto& b) {
         b.push_back(0);
         put(b, 0x0C, stringBytes + 1);
       },
       "string table longer than its count"},
      {"a string fewer than the table holds", [&](auto& b) { put(b, 0x10, ORB_GetU32(b.data() + 0x10) - 1); },
       "string table longer than its count"},
      // The first NUL becomes a letter and one more ends the table: as many texts.
      {"first text not empty",
       [&](auto& b) {
         b[strings] = 'A';
         b.push_back(0);
         put(b, 0x0C, stringBytes + 1);
       },
       "first text of the string table not empty"},
      {"object of the empty type", [&](auto& b) { put(b, objects + 4, 0); }, "object without a type"},
      {"object of the empty name", [&](auto& b) { put(b, objects, 0); }, "object without a name"},
      {"attribute of the empty name", [&](auto& b) { put(b, ORB_GetU32(b.data() + 0x34), 0); },
       "attribute without a name"},
      // Body's first word: its name, at byte 12 of its block, moved past the block.
      {"a fixup run past its block", [&](auto& b) { put(b, ORB_GetU32(b.data() + 0x2C), 0x40000100u); },
       "fixup run outside its data block"},
      {"fixup pool inside the header", [&](auto& b) { put(b, 0x2C, 0x10); }, "fixup pool inside the header"},
      // The length the header gives is the file's: bytes added or a length changed.
      {"a length shorter than the file", [&](auto& b) { put(b, 0x08, 0x100); }, "a length of 256 bytes given for a file of"},
      {"bytes added after the tables", [&](auto& b) { b.insert(b.end(), {'G', 'A', 'R'}); }, "a length of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    WriteBytes(ws.PathOf("bad.orb"), bad);
    LogCapture log;
    EXPECT_EQ(ws.LoadFile("bad.orb"), nullptr);
    EXPECT_TRUE(log.Contains(std::string("Damaged file (") + c.reason)) << (log.lines.empty() ? "" : log.lines[0]);
  }
  // A link to another file's object names it by type and name: neither may be empty.
  {
    ROrbFile* far = ws.AddFile("far.orb");
    RTestPlain* target = NewObject<RTestPlain>(far, "Far");
    ASSERT_TRUE(far->OrbFileSave());
    ROrbFile* near = ws.AddFile("near.orb");
    NewObject<RTestPlain>(near, "Near")->OrbObjGetAttributes()->AttrTableSetObjectNamed("Ref", 0, target);
    ASSERT_TRUE(near->OrbFileSave());
    delete near;
    delete far;
    std::vector<uint8_t> bytes = ReadBytes(ws.PathOf("near.orb"));
    ASSERT_EQ(ORB_GetU32(bytes.data() + 0x20), 1u) << "one link";
    const uint32_t link = ORB_GetU32(bytes.data() + 0x24);
    for (size_t field : {size_t(0), size_t(4)}) {
      std::vector<uint8_t> bad = bytes;
      ORB_PutU32(bad.data() + link + field, 0);
      WriteBytes(ws.PathOf("near.orb"), bad);
      LogCapture log;
      EXPECT_EQ(ws.LoadFile("near.orb"), nullptr) << "link field " << field;
      EXPECT_TRUE(log.Contains("Damaged file (link without a type or a name)")) << "link field " << field;
    }
  }
  // No string table at all, not even the empty text every file has.
  {
    Bytes none = Header({128, 0, 0, 128, 0, 128, 0, 128, 0, 128, 0, 128});
    WriteBytes(ws.PathOf("none.orb"), none.data);
    LogCapture log;
    EXPECT_EQ(ws.LoadFile("none.orb"), nullptr);
    EXPECT_TRUE(log.Contains("Damaged file (no string table)")) << (log.lines.empty() ? "" : log.lines[0]);
  }
  // The smallest sound file: a header and the empty text, every table at 128.
  Bytes empty = Header({129, 1, 1, 128, 0, 128, 0, 128, 0, 128, 0, 128});
  empty.Text("");
  WriteBytes(ws.PathOf("empty.orb"), empty.data);
  ROrbFile* file = ws.LoadFile("empty.orb");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->TreeHasChildren());
}
