// The damage sweep of .orb files whose objects hold a data block of every type the
// library registers: each byte of the header, the tables and the first records of
// every block changed (turned over, zeroed, one up and one down), with the block's
// digest left as it was and taken anew, and the file cut at many places. Each copy
// is refused, or read with every block loaded, and written back as it was read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Core/Mem.h"
#include "Orb/OrbUnknown.h"
#include "OrbSweep.h"
#include "OrbTestSupport.h"

using namespace TRV;
using orbtest::Bytes;
using orbtest::OrbImage;
using trv::testing::DamagedCopy;

namespace blocksweep {

// Live string handles for the blocks built below, kept alive while the test's
// workspace is (then let go: a name held on would stay in use for the tests that
// run after in this process).
std::vector<COrbRefString>& KeptNames() {
  static std::vector<COrbRefString>* kept = new std::vector<COrbRefString>();
  return *kept;
}
uint32_t H(const char* text) {
  KeptNames().emplace_back(text);
  return KeptNames().back().GetHandle();
}

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

Bytes& F(Bytes& b, float f) { return b.U32(FloatBits(f)); }
Bytes& Vec(Bytes& b, float x, float y, float z) { return F(F(F(b, x), y), z); }
Bytes& Quat(Bytes& b, float x, float y, float z, float w) { return F(F(F(F(b, x), y), z), w); }

// One object of the sample: its type, name, the counts its attributes give and its
// block in memory form (string handles and object ids where it refers).
struct SampleObject {
  const char* type;
  const char* name;
  std::vector<std::pair<const char*, int32_t>> counts;
  std::function<Bytes(const std::function<uint32_t(const char*)>& id)> block;
};

Bytes MaterialsBlock() {
  Bytes b;
  // Two materials of one and two levels.
  b.U32(H("Skin")).U32(7).U8(3).U8(1).U16(0).Zeros(20);
  b.U32(H("Metal")).U32(0).U8(200).U8(2).U16(1).Zeros(20);
  for (uint32_t level = 0; level < 3; ++level) {
    b.U32(level == 0 ? 0x10005u : 1u).U16(level == 0 ? 0x8008 : 1).U16(level == 1 ? 0x8002 : 0);
    b.U32(0xFFFFFFFFu).U32(0xFF102030u).U32(0xFF000000u).U32(0xFF000001u).U32(0x80402010u);
    b.U32(level == 0 ? H("Gloss") : 0).U32(level == 2 ? H("Flat") : 0).Zeros(28);
    for (uint32_t stage = 0; stage < 8; ++stage) {
      b.U32(stage == 0 ? 2u : 1u).U32(stage == 0 ? H("Bricks") : stage == 1 ? H("Dirt") : 0);
      b.U32(stage == 0 ? 0x20304u : 0x10101u).U32(stage == 0 ? 0x2u : 0x10101u).U8(stage == 1 ? 0x21 : 0).Zeros(15);
    }
  }
  return b;
}

Bytes BonePointsBlock() {
  Bytes b;
  b.U32(H("Root")).U32(H("Arm"));
  Vec(b, 1, 2, 3).U16(1).U16(0);
  Vec(b, 4, 5, 6).U16(2).U16(1);
  F(b.U32(0), 1.0f);
  F(b.U32(0), 0.25f);
  F(b.U32(1), 0.75f);
  Vec(b, 0, 0, 1).U16(0).U16(0);
  Vec(b, 0, 1, 0).U16(1).U16(0);
  Vec(Vec(b, 1, 0, 0), 0, 1, 0).U16(1).U16(0);
  return b;
}

Bytes TrianglesBlock() {
  Bytes b;
  // Level 0: two triangles over four vertices, one batch, and a small adjacency.
  b.U32(2).U32(2).U32(4).U32(4).U32(4);
  F(b, 1.0f).U32(1).U32(1).U32(6).U32(1).U32(2).U32(2).U32(5).U8(1).U8(2).Zeros(26);
  b.U16(0).U16(0).U16(1).U16(2).U16(1).U16(0).U16(2).U16(3);  // triangles
  b.U16(0).U16(0).U16(1).U16(0);                              // batch
  b.U16(0).U16(6).U32(0).U16(4).U16(0);                       // command
  for (uint16_t i : {0, 1, 2, 0, 2, 3}) b.U16(i);             // indices
  b.U16(2).U16(1).U32(0).U32(2);                              // point
  b.U16(0).U16(1).U16(1).U16(1).U32(3);                       // edges
  b.U16(1).U16(0).U16(0).U16(0).U32(4);
  b.U16(0).U16(1).U16(0xFFFF).U16(0);  // link triangles
  b.U16(1).U16(0).U16(0).U16(0);
  for (uint16_t c : {0, 1, 0, 0, 1}) b.U16(c);  // connects
  // Level 1: one triangle, nothing else.
  b.U32(1).U32(1).U32(3).U32(3).U32(3);
  F(b, 0.5f).Zeros(28).U8(0).U8(0).Zeros(26);
  b.U16(0).U16(0).U16(1).U16(2);
  return b;
}

Bytes HierarchyBlock(uint32_t self) {
  Bytes b;
  b.U32(H("Root")).U32(0xFFFFFFFFu);
  Vec(b, 0, 0, 0);
  Quat(b, 0, 0, 0, 1);
  Vec(b, 1, 1, 1);
  Vec(b, 0, 0, 0);
  Quat(b, 0, 0, 0, 1);
  Vec(b, 2, 2, 2);
  b.U32(H("Arm")).U32(0);
  Vec(b, 10, 0, 0);
  Quat(b, 0, 0, 0, 1);
  Vec(b, 1, 1, 1);
  Vec(b, 5, 0, 0);
  Quat(b, 0, 0, 0, 1);
  Vec(b, 4, 1, 1);
  b.U32(self).U16(2).U16(0);  // one relay of two adjusts, naming the hierarchy itself
  b.U32(H("Lean")).U32(5).U32(H("Twist")).U32(0xFFFFFFFFu);
  return b;
}

Bytes BoneFramesBlock() {
  Bytes b;
  b.U32(H("Root")).U32(H("Arm"));
  b.U8(0x3).U8(0x1);  // translation masks of frames 0 and 1
  b.U8(0x1).U8(0x2);  // rotation masks
  b.U8(0x0).U8(0x2);  // scale masks
  b.U32(0).U32(0).U32(0).U32(0);
  b.U32(0).U32(2).U32(1).U32(0);
  Vec(Vec(Vec(b, 1, 0, 0), 0, 1, 0), 0, 0, 1);
  for (uint8_t v : {0x10, 0x20, 0x30, 0x40, 0x50, 0x11, 0x21, 0x31, 0x41, 0x51}) b.U8(v);
  Vec(b, 1, 2, 1);
  return b;
}

Bytes PointFramesBlock() {
  Bytes b;
  Vec(Vec(b, -1, -1, -1), 1, 1, 1);
  Vec(Vec(b, -2, -2, -2), 2, 2, 2);
  Vec(Vec(b, 1, 0, 0), 0, 1, 0);
  Vec(Vec(b, 2, 0, 0), 0, 2, 0);
  return b;
}

Bytes LodInfoBlock() {
  Bytes b;
  b.U16(0).U16(1).U16(2).U16(0).U16(0).U16(2).U16(1).U16(1);  // two triangles
  b.U32(1).U32(1).U32(1).U32(0);                              // one collapse: adds 1, removes 0
  for (int map = 0; map < 2; ++map) b.U32(2).U32(0).U32(1);
  return b.U32(0).U32(1).U32(2);
}

Bytes ScriptsBlock(uint32_t self) {
  Bytes b;
  b.U32(H("Walk")).U16(1).U16(0);
  F(F(b, 30.0f), 10.0f).U16(1).U16(0).Zeros(28);
  b.U32(H("ApplyBoneFrames"));
  F(b, 0.0f).U16(0).U16(1).U32(1).U32(0).Zeros(12);
  b.U32(H("Speed")).U16(2).U16(0).U32(0).U32(0);
  b.U32(H("Target")).U16(4).U16(1).U32(1).U32(0);
  F(b, 2.5f).U32(self);
  return b;
}

const char kTal[] = "channels { c; } action A return;";
const char kVisemes[] = "0.0 rest\n0.5 aa\n";

std::vector<SampleObject> SampleObjects() {
  std::vector<SampleObject> objects = {
      {"OrbMaterials", "Mats", {{"MaterialCount", 2}, {"LevelCount", 3}}, [](auto&) { return MaterialsBlock(); }},
      {"OrbBonePoints",
       "Skin",
       {{"BoneCount", 2}, {"PointCount", 2}, {"WeightCount", 3}, {"NormalCount", 2}, {"TangentCount", 1}},
       [](auto&) { return BonePointsBlock(); }},
      {"OrbTriangles", "Tris", {{"LevelCount", 2}, {"MaterialCount", 1}}, [](auto&) { return TrianglesBlock(); }},
      {"OrbBoneHierarchy",
       "Bones",
       {{"BoneCount", 2}, {"RelayCount", 1}, {"RelayAdjustCount", 2}},
       [](auto& id) { return HierarchyBlock(id("Bones")); }},
      {"OrbBoneFrames",
       "Frames",
       {{"UsedBoneCount", 2}, {"FrameCount", 2}, {"TranslateCount", 3}, {"RotateCount", 2}, {"ScaleCount", 1}},
       [](auto&) { return BoneFramesBlock(); }},
      {"OrbVertices",
       "Verts",
       {{"VertexCount", 3}, {"TextureStageCount", 1}},
       [](auto&) {
         Bytes b;
         for (uint16_t v = 0; v < 3; ++v) b.U16(v).U16(v).U16(v + 1).U16(0);
         return b.U16(2).U16(1).U16(0);
       }},
      {"OrbPointFrames", "Points", {{"FrameCount", 2}, {"PointCount", 2}}, [](auto&) { return PointFramesBlock(); }},
      {"OrbQuantPointFrames",
       "QPoints",
       {{"FrameCount", 1}, {"GroupCount", 1}, {"PointCount", 2}},
       [](auto&) {
         Bytes b;
         Vec(Vec(b, 0, 0, 0), 1, 1, 1);
         for (uint8_t v = 1; v <= 24; ++v) b.U8(v);
         return b.U32(0x01020304u).U32(0x0A0B0C0Du);
       }},
      {"OrbNormalFrames",
       "Normals",
       {{"FrameCount", 1}, {"NormalCount", 2}},
       [](auto&) {
         Bytes b;
         return Vec(Vec(b, 0, 0, 1), 0, 1, 0);
       }},
      {"OrbQuantNormalFrames",
       "QNormals",
       {{"FrameCount", 2}, {"NormalCount", 2}},
       [](auto&) { return Bytes().U16(1).U16(2).U16(3).U16(4); }},
      {"OrbColorFrames",
       "Colors",
       {{"FrameCount", 1}, {"ColorCount", 3}},
       [](auto&) { return Bytes().U32(0xFF0000FFu).U32(0xFF00FF00u).U32(0x80FF0000u); }},
      {"OrbTexUVFrames",
       "UVs",
       {{"FrameCount", 1}, {"TexUVCount", 2}},
       [](auto&) {
         Bytes b;
         return F(F(F(F(b, 0.0f), 0.5f), 1.0f), 0.25f);
       }},
      {"OrbTriPrims",
       "Prims",
       {{"BatchCount", 1}, {"CommandCount", 1}, {"IndexCount", 3}},
       [](auto&) { return Bytes().U16(0).U16(0).U16(1).U16(0).U16(0).U16(3).U32(0).U16(3).U16(0).U16(0).U16(1).U16(2); }},
      {"OrbTriLinks",
       "Links",
       {{"PointCount", 1}, {"EdgeCount", 2}, {"TriCount", 1}, {"ConnectCount", 5}},
       [](auto&) {
         Bytes b;
         b.U16(2).U16(1).U32(0).U32(2);
         b.U16(0).U16(1).U16(1).U16(1).U32(3);
         b.U16(1).U16(0).U16(0).U16(0).U32(4);
         b.U16(0).U16(1).U16(0xFFFF).U16(0);
         for (uint16_t c : {0, 1, 0, 0, 1}) b.U16(c);
         return b;
       }},
      {"OrbLodInfo",
       "Lod",
       {{"LodTriCount", 2}, {"LodCollapseCount", 1}, {"LodVertexCount", 3}, {"LodPointCount", 3},
        {"LodNormalCount", 3}},
       [](auto&) { return LodInfoBlock(); }},
      {"OrbScripts",
       "Moves",
       {{"ScriptCount", 1}, {"ItemCount", 1}, {"ParamCount", 2}, {"ValueCount", 2}},
       [](auto& id) { return ScriptsBlock(id("Bones")); }},
      {"OrbAgent",
       "Brain",
       {{"TextLength", int32_t(sizeof kTal - 1)}},
       [](auto&) {
         Bytes b;
         for (const char* c = kTal; *c; ++c) b.U8(uint8_t(*c));
         return b;
       }},
      {"OrbLipsyncCurve",
       "Lips",
       {{"TextLength", int32_t(sizeof kVisemes - 1)}},
       [](auto&) {
         Bytes b;
         for (const char* c = kVisemes; *c; ++c) b.U8(uint8_t(*c));
         return b;
       }},
      {"OrbRagdoll",
       "Doll",
       {{"SolidCount", 1}, {"JointCount", 1}},
       [](auto&) {
         Bytes b;
         b.U32(1).U32(0).U32(H("Root"));
         Vec(b, 0, 1, 0);
         Quat(b, 0, 0, 0, 1);
         Vec(b, 1, 1, 1);
         F(b, 3.0f);
         Vec(b, 1, 2, 3).Zeros(128 - 68);
         b.U32(2).U32(1).U32(H("Arm"));
         Vec(b, 0, 0, 1);
         Quat(b, 0, 0, 0, 1);
         Vec(b, 1, 1, 1);
         for (int p = 0; p < 8; ++p) F(b, 0.5f * float(p));
         Vec(Vec(b, 1, 0, 0), 0, 1, 0).U32(H("Root")).U32(H("Arm")).Zeros(160 - 116);
         return b;
       }},
      // A type no class knows: read and written as it is, references and all.
      {"Mystery", "Puzzle", {}, [](auto& id) { return Bytes().U32(H("Riddle")).U32(id("Mats")).U32(0xDEADBEEFu); }},
  };
  return objects;
}

ROrbObject* NewObjectOfType(ROrbTreeItem* parent, const char* type, const char* name) {
  ROrbObjectClass* c = ROrbObjectClass::StaticFindObjectClass(COrbRefString(type));
  ROrbObject* object = c ? ObjCast<ROrbObject>(c->New()) : nullptr;
  if (!object) {
    auto* unknown = new ROrbObjectUnknown();
    unknown->OrbObjUnknownSetTypeName(COrbRefString(type));
    object = unknown;
  }
  object->OrbItemSetParent(parent);
  object->OrbItemSetName(COrbRefString(name));
  object->OrbObjInitAttributes();
  return object;
}

// The sample: "sample.orb" with one object of each kind above (and a model and a
// blueprint referring to them, and to an object of "far.orb", which stays loaded).
class OrbBlockSweep : public ::testing::Test {
 protected:
  OrbBlockSweep() : ws("/dev/shm") {}

  void SetUp() override {
    ROrbFile* far = ws.AddFile("far.orb");
    ROrbObject* farObject = NewObjectOfType(far, "OrbModel", "Elsewhere");
    ASSERT_TRUE(far->OrbFileSave());

    ROrbFile* file = ws.AddFile("sample.orb");
    std::map<std::string, ROrbObject*> made;
    auto id = [&made](const char* name) { return made.count(name) ? ORB_ObjectGetId(made[name]) : 0u; };
    for (const SampleObject& s : SampleObjects()) {
      ROrbObject* object = NewObjectOfType(file, s.type, s.name);
      made[s.name] = object;
      ROrbObjectData* data = object->OrbObjGetData(false);
      ASSERT_NE(data, nullptr) << s.type;
      IOrbAttrTable* attrs = object->OrbObjGetAttributes();
      for (const auto& count : s.counts) attrs->AttrTableSetIntNamed(count.first, 0, count.second);
      Bytes block = s.block(id);
      ROrbObjectClass* c = ROrbObjectClass::StaticFindObjectClass(COrbRefString(s.type));
      const uint32_t version = c ? c->OrbObjClassGetDataClass()->OrbObjDataClassGetVersion() : 3;
      IFileReadWrite* stream = MEM_CreateMemoryFile(block.data.data(), uint32_t(block.Size()));
      EXPECT_TRUE(data->OrbObjDataLoad(stream, version)) << s.type;
      stream->FileClose();
      object->OrbObjSetModified();
    }
    // The unknown type's references, described as its words describe them.
    const uint32_t words[] = {0x40000000u, 0x50000004u, 0xF0000000u};
    made["Puzzle"]->OrbObjGetFixupTableImpl()->FixupTableSetWords(words, 3);
    made["Bones"]->OrbObjGetAttributes()->AttrTableSetObjectNamed("Relay", 0, farObject);
    made["Skin"]->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, made["Bones"]);
    made["Lips"]->OrbObjGetAttributes()->AttrTableSetStringNamed("SrcFileName", 0, "lips.lip");
    ROrbObject* model = NewObjectOfType(file, "OrbModel", "Body");
    const char* parts[][2] = {{"Vertices", "Verts"}, {"Triangles", "Tris"}, {"BonePoints", "Skin"},
                              {"PointFrames", "Points"}, {"ColorFrames", "Colors"}, {"TexUVFrames", "UVs"},
                              {"Materials", "Mats"}};
    for (const auto& part : parts) model->OrbObjGetAttributes()->AttrTableSetObjectNamed(part[0], 0, made[part[1]]);
    NewObjectOfType(file, "OrbBlueprint", "Hero")->OrbObjGetAttributes()->AttrTableSetObjectNamed("Model", 0, model);
    ASSERT_TRUE(file->OrbFileSave());
    delete file;
    sample = orbtest::ReadBytes(ws.PathOf("sample.orb"));
    image = orbtest::ReadOrbImage(sample);
    ASSERT_TRUE(image.sound);
  }

  // What became of the copies of one sweep.
  struct Tally {
    size_t refused = 0;   // the file was not read
    size_t kept = 0;      // read, with a block kept as read or unreadable
    size_t whole = 0;     // read, every block loaded
    size_t broken = 0;    // read, a link naming an object no file has
  };

  // Reads `copy` as the studio does (the file, then every block), then saves it,
  // and holds what is on disk after to the rule of the sweep. Returns what the
  // reader made of it; `said` gets what it said (log lines, boxes).
  enum Outcome { REFUSED, KEPT, WHOLE, BROKEN };
  Outcome Run(const DamagedCopy& copy, std::string* said = nullptr) {
    SCOPED_TRACE(copy.what);
    const std::string path = ws.PathOf("s.orb");
    orbtest::WriteBytes(path, copy.bytes);
    orbtest::LogCapture log;
    EXPECT_TRUE(ws->OrbWorkspaceBeginFileLoading());
    ROrbFile* file = ws.AddFile("s.orb");
    const bool loaded = file->OrbFileLoad();
    ws->OrbWorkspaceEndFileLoading(true);
    Outcome outcome = WHOLE;
    std::set<std::string> merged;  // read whole by a type that merges its block into what it knows
    if (!loaded) {
      outcome = REFUSED;
      EXPECT_STRNE(file->OrbFileGetLoadFailure(), "") << "refused without a reason";
      EXPECT_FALSE(file->TreeHasChildren()) << "a refused file offers no objects";
    } else {
      // Every object with its block, as a save or a person using it reads it.
      const OrbImage read = orbtest::ReadOrbImage(copy.bytes);
      for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) {
        ROrbObject* object = ObjCast<ROrbObject>(*it);
        if (!object) continue;
        object->OrbObjGetData(false);
        if (object->OrbObjGetKeptBlock() || object->OrbObjGetDataUnreadable()) {
          outcome = KEPT;
          // Said where the person looks, naming the object.
          EXPECT_TRUE(log.Contains(std::string("'") + object->OrbItemGetName() + "'"))
              << object->OrbItemGetName() << " kept without a word";
          continue;
        }
        ROrbObjectDataClass* dataClass = object->GetClass()->OrbObjClassGetDataClass();
        if (dataClass && !dataClass->OrbObjDataClassGetReadsBack()) merged.insert(object->OrbItemGetName());
        // Every count the object keeps is that of what was read.
        COrbAttrTable* table = object->OrbObjGetAttrTable();
        for (uint32_t h = 1; h <= table->AttrTableGetCount(); ++h) {
          if (table->AttrTableGetType(h) != IOrbAttrTable::ATTR_INT ||
              !(table->AttrTableGetFlags(h) & IOrbAttrTable::ATTR_FLAG_NOTIFYGET))
            continue;
          const std::string owner =
              std::string("\"") + object->OrbObjGetTypeName() + "\"'\"" + object->OrbItemGetName() + "\"'";
          for (const OrbImage::Attr& a : read.attrs)
            if (a.object == owner && a.name == table->AttrTableGetName(h))
              EXPECT_EQ(uint32_t(table->AttrTableGetInt(h, 0)), a.value)
                  << object->OrbItemGetName() << " " << a.name << ": a count the data does not have";
        }
      }
    }
    if (loaded && file->OrbFileHasBrokenLinks()) {
      // A link changed to name another object that is not there: said, as the
      // format's own box and log line say it. A save then stores the reference as
      // none, as the box warns: that is the file's rule for broken links, not a
      // block's, and is left to the person.
      EXPECT_TRUE(log.Contains("Unable to locate")) << "a broken link not named";
      delete file;
      return BROKEN;
    }
    const bool saved = file->OrbFileSave();
    const std::vector<uint8_t> after = orbtest::ReadBytes(path);
    if (!saved) {
      EXPECT_NE(outcome, WHOLE) << "a file read whole was not saved: " << file->OrbFileGetSaveFailure();
      EXPECT_EQ(after, copy.bytes) << "a file not saved is left on disk as it is";
    } else {
      EXPECT_NE(outcome, REFUSED) << "a file whose load was refused was saved over";
      orbtest::ExpectWrittenBackAsRead(copy, image, sample, after, merged);
    }
    delete file;
    if (said)
      for (const std::string& line : log.lines) *said += line + "\n";
    return outcome;
  }

  Tally Sweep(const std::vector<DamagedCopy>& copies) {
    Tally tally;
    for (const DamagedCopy& copy : copies) {
      switch (Run(copy)) {
        case REFUSED: ++tally.refused; break;
        case KEPT: ++tally.kept; break;
        case WHOLE: ++tally.whole; break;
        case BROKEN: ++tally.broken; break;
      }
      if (HasFailure()) break;  // the first copy that breaks the rule says enough
    }
    return tally;
  }

  const OrbImage::Block& BlockOf(const char* name) {
    for (const OrbImage::Block& b : image.blocks)
      if (b.name == name) return b;
    static OrbImage::Block none;
    ADD_FAILURE() << "no block of " << name;
    return none;
  }

  // Lets the sample's names go once the workspace holding its objects has gone.
  struct NamesLetGo {
    ~NamesLetGo() { KeptNames().clear(); }
  } namesLetGo;
  orbtest::TempWorkspace ws;
  std::vector<uint8_t> sample;
  OrbImage image;
};

uint32_t SampleU32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace blocksweep

using blocksweep::OrbBlockSweep;
using blocksweep::SampleU32;

// Every type with data that the library registers has a block in the sample, and
// the sample, read with every block and saved, is the same file.
TEST_F(OrbBlockSweep, TheSampleHoldsEveryDataTypeAndReadsBackByteForByte) {
  std::set<std::string> types;
  for (const OrbImage::Block& b : image.blocks) types.insert(b.type);
  for (uint32_t i = 0; i < RClass::StaticGetClassCount(); ++i) {
    ROrbObjectClass* c = ObjCast<ROrbObjectClass>(RClass::StaticGetClassIndexed(i));
    if (!c || !c->OrbObjClassGetDataClass() || !*c->OrbObjClassGetTypeName()) continue;
    if (std::string(c->OrbObjClassGetTypeName()).rfind("Test", 0) == 0) continue;  // this folder's own
    EXPECT_TRUE(types.count(c->OrbObjClassGetTypeName())) << c->OrbObjClassGetTypeName() << " has no block in the sample";
  }
  EXPECT_TRUE(types.count("Mystery"));
  DamagedCopy whole;
  whole.what = "the sample itself";
  whole.bytes = sample;
  std::string said;
  EXPECT_EQ(Run(whole, &said), WHOLE) << said;
}

// Each byte of the links (to another file's object) and of the attribute records.
// One test: the copies that break a link are few, and its tally wants one.
TEST_F(OrbBlockSweep, DamagedLinksAndAttributesAreRefusedOrReadWholeAndWrittenBackAsRead) {
  std::vector<DamagedCopy> copies;
  const uint32_t links = SampleU32(sample, 0x24), linkCount = SampleU32(sample, 0x20);
  ASSERT_GT(linkCount, 0u);
  trv::testing::AddByteDamage(copies, sample, links, links + 16 * size_t(linkCount), "link table");
  const uint32_t attrs = SampleU32(sample, 0x34), attrCount = SampleU32(sample, 0x30);
  trv::testing::AddByteDamage(copies, sample, attrs, attrs + 16 * size_t(attrCount), "attribute records");
  const Tally tally = Sweep(copies);
  EXPECT_GT(tally.refused, 0u);
  EXPECT_GT(tally.kept, 0u);
  EXPECT_GT(tally.whole, 0u);
  EXPECT_GT(tally.broken, 0u);
}

// The damage sweeps below run in kSweepSlices tests side by side, each trying every
// kSweepSlices-th copy of the sweep (copy i in slice i % kSweepSlices): every slice
// reaches every block, and the slices together try every copy once.
constexpr size_t kSweepSlices = 6;

class OrbBlockSweepSlice : public OrbBlockSweep, public ::testing::WithParamInterface<size_t> {
 protected:
  std::vector<DamagedCopy> SliceOf(std::vector<DamagedCopy>& copies) const {
    std::vector<DamagedCopy> mine;
    for (size_t i = GetParam(); i < copies.size(); i += kSweepSlices) mine.push_back(std::move(copies[i]));
    return mine;
  }
};

// Each byte of the header and of every object's entry: the tables' counts and
// offsets, each object's names, data version, block size and place, digest, fixup
// words and attribute records.
TEST_P(OrbBlockSweepSlice, DamagedHeadersAndObjectEntriesAreRefusedOrReadWholeAndWrittenBackAsRead) {
  std::vector<DamagedCopy> copies;
  trv::testing::AddByteDamage(copies, sample, 0, 128, "header");
  const uint32_t objects = SampleU32(sample, 0x1C), objectCount = SampleU32(sample, 0x18);
  trv::testing::AddByteDamage(copies, sample, objects, objects + 64 * size_t(objectCount), "object table");
  const Tally tally = Sweep(SliceOf(copies));
  EXPECT_GT(tally.refused, 0u);
  EXPECT_GT(tally.kept, 0u);
  EXPECT_GT(tally.whole, 0u);
}

// Each byte of the fixup words, and of the texts where they begin and end (the
// first letter, the last, the NUL after it), which the files' names and types are.
TEST_P(OrbBlockSweepSlice, DamagedFixupWordsAndTextsAreRefusedOrReadWholeAndWrittenBackAsRead) {
  std::vector<DamagedCopy> copies;
  const uint32_t fixups = SampleU32(sample, 0x2C), fixupCount = SampleU32(sample, 0x28);
  trv::testing::AddByteDamage(copies, sample, fixups, fixups + 4 * size_t(fixupCount), "fixup words");
  const uint32_t strings = SampleU32(sample, 0x14), stringBytes = SampleU32(sample, 0x0C);
  for (size_t at = strings; at < strings + stringBytes; ++at) {
    const bool edge = at == strings || sample[at] == 0 || sample[at - 1] == 0 ||
                      (at + 1 < sample.size() && sample[at + 1] == 0);
    if (edge) trv::testing::AddByteDamage(copies, sample, at, at + 1, "string table byte " + std::to_string(at - strings));
  }
  const Tally tally = Sweep(SliceOf(copies));
  EXPECT_GT(tally.refused, 0u);
  EXPECT_GT(tally.kept, 0u);
  EXPECT_GT(tally.whole, 0u);
}

// The first records of every block changed, the digest left as it was: the change
// is damage that no type reads, and a save writes it back with that digest.
TEST_P(OrbBlockSweepSlice, BlocksDamagedOnDiskAreKeptAsReadAndWrittenBackWithTheirDigest) {
  std::vector<DamagedCopy> copies;
  for (const OrbImage::Block& b : image.blocks)
    trv::testing::AddByteDamage(copies, sample, b.offset, b.offset + std::min<uint32_t>(b.size, 96), b.type + " block");
  const Tally tally = Sweep(SliceOf(copies));
  EXPECT_EQ(tally.whole, 0u) << "a block that is not what its digest was taken of was read";
  EXPECT_EQ(tally.refused, 0u);
}

// The same bytes changed with the digest taken anew, as someone mending the digest
// would: each type's own reading must refuse what does not hold, or read it whole.
TEST_P(OrbBlockSweepSlice, BlocksDamagedWithTheirDigestTakenAnewAreRefusedOrReadWhole) {
  std::vector<DamagedCopy> copies;
  size_t index = 0;  // of the copy in the whole sweep
  for (const OrbImage::Block& b : image.blocks) {
    std::vector<DamagedCopy> mine;
    trv::testing::AddByteDamage(mine, sample, b.offset, b.offset + std::min<uint32_t>(b.size, 96), b.type + " block");
    for (DamagedCopy& copy : mine) {
      // A reference to another string or object that is there is a sound block
      // saying something else: only the digest tells, and here it agrees.
      if (image.referenceBytes.count(copy.at)) continue;
      if (index++ % kSweepSlices != GetParam()) continue;  // another slice's
      copy.bytes = orbtest::WithDigestTaken(copy.bytes, b);
      copy.what += " with its digest taken anew";
      copies.push_back(std::move(copy));
    }
  }
  const Tally tally = Sweep(copies);
  EXPECT_GT(tally.kept, 0u);
  EXPECT_GT(tally.whole, 0u);
}

// The file cut short anywhere is refused.
TEST_P(OrbBlockSweepSlice, CutCopiesAreRefused) {
  std::vector<DamagedCopy> copies =
      trv::testing::DamagedCopies(sample, 0, trv::testing::CutsEvery(sample.size(), 7));
  const std::vector<DamagedCopy> mine = SliceOf(copies);
  const Tally tally = Sweep(mine);
  EXPECT_EQ(tally.refused, mine.size());
}

INSTANTIATE_TEST_SUITE_P(Copies, OrbBlockSweepSlice, ::testing::Range(size_t(0), kSweepSlices));

// Rotations are stored as quaternions and kept as axes: what the writer stores of
// any rotation reads back as the same bytes, so that a sound block of bones or
// solids is never taken for damage.
TEST(OrbBlockSweepRotations, BlocksOfAnyRotationReadBackAsStored) {
  orbtest::TempWorkspace ws("/dev/shm");
  ROrbFile* file = ws.AddFile("turns.orb");
  std::mt19937 random(20240601);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  auto turn = [&](Bytes& b) {
    float q[4];
    float length = 0;
    do {
      length = 0;
      for (float& c : q) {
        c = unit(random);
        length += c * c;
      }
    } while (length < 1e-3f);
    for (float& c : q) c /= std::sqrt(length);
    blocksweep::Quat(b, q[0], q[1], q[2], q[3]);
  };
  constexpr uint32_t kBones = 200;
  Bytes bones;
  for (uint32_t i = 0; i < kBones; ++i) {
    bones.U32(0).U32(i ? i - 1 : 0xFFFFFFFFu);
    blocksweep::Vec(bones, unit(random), unit(random), unit(random));
    turn(bones);
    blocksweep::Vec(bones, 1, 1, 1);
    blocksweep::Vec(bones, 0, 0, 0);
    turn(bones);
    blocksweep::Vec(bones, 1, 2, 3);
  }
  Bytes solids;
  for (uint32_t i = 0; i < kBones; ++i) {
    solids.U32(1).U32(0).U32(0);
    blocksweep::Vec(solids, unit(random), 0, 0);
    turn(solids);
    blocksweep::Vec(solids, 1, 1, 1);
    blocksweep::F(solids, 1.0f);
    blocksweep::Vec(solids, 1, 1, 1).Zeros(128 - 68);
  }
  const struct {
    const char* type;
    std::vector<std::pair<const char*, int32_t>> counts;
    Bytes* block;
  } kinds[] = {
      {"OrbBoneHierarchy", {{"BoneCount", int32_t(kBones)}}, &bones},
      {"OrbRagdoll", {{"SolidCount", int32_t(kBones)}}, &solids},
  };
  for (const auto& kind : kinds) {
    ROrbObject* object = blocksweep::NewObjectOfType(file, kind.type, kind.type);
    ROrbObjectData* data = object->OrbObjGetData(false);
    for (const auto& count : kind.counts) object->OrbObjGetAttributes()->AttrTableSetIntNamed(count.first, 0, count.second);
    IFileReadWrite* stream = MEM_CreateMemoryFile(kind.block->data.data(), uint32_t(kind.block->Size()));
    ASSERT_TRUE(data->OrbObjDataLoad(stream, 1)) << kind.type;
    stream->FileClose();
    object->OrbObjSetModified();
  }
  // Written once, the rotations are the writer's; read and written again, they
  // stay as they are.
  ASSERT_TRUE(file->OrbFileSave());
  const std::vector<uint8_t> first = orbtest::ReadBytes(ws.PathOf("turns.orb"));
  delete file;
  file = ws.LoadFile("turns.orb");
  ASSERT_NE(file, nullptr);
  orbtest::LogCapture log;
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) {
    ROrbObject* object = ObjCast<ROrbObject>(*it);
    ASSERT_NE(object->OrbObjGetData(false), nullptr);
    EXPECT_EQ(object->OrbObjGetKeptBlock(), nullptr) << object->OrbObjGetTypeName() << ": " << log.lines.back();
  }
  ASSERT_TRUE(file->OrbFileSave());
  EXPECT_EQ(orbtest::ReadBytes(ws.PathOf("turns.orb")), first);
  delete file;
}

// One damage for each thing a reader checks, with what it must say: the sweep's
// copies reach every check, but where several would refuse a copy only the reason
// tells which one did. A block changed gets its digest taken anew, so that its
// type's own reading is what finds the damage; the object is then kept as read,
// and named with the reason in its box.
TEST_F(OrbBlockSweep, EachCheckOfABlockSaysWhatItFound) {
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) b[at + i] = uint8_t(value >> (8 * i));
  };
  // A value of the block of `object` changed at `at`, its digest taken anew.
  auto block = [&](const char* object, size_t at, uint32_t value, size_t width) {
    return [=, this](std::vector<uint8_t>& b) {
      const OrbImage::Block& place = BlockOf(object);
      put(b, place.offset + at, value, width);
      b = orbtest::WithDigestTaken(b, place);
    };
  };
  // The value of the attribute `name` of `object`.
  auto attribute = [&](const char* object, const char* name, uint32_t value) {
    return [=, this](std::vector<uint8_t>& b) {
      for (const OrbImage::Attr& a : image.attrs)
        if (a.name == name && a.object.find(std::string("'\"") + object + "\"'") != std::string::npos)
          return put(b, a.at + 4, value, 4);
      ADD_FAILURE() << "no attribute " << name << " of " << object;
    };
  };
  // A fixup word of `object`: `fromLast` 1 is its end word, 2 the one before.
  auto word = [&](const char* object, uint32_t fromLast, uint32_t value) {
    return [=, this](std::vector<uint8_t>& b) {
      const size_t entry = BlockOf(object).entry;
      const uint32_t last = SampleU32(b, entry + 0x1C) + SampleU32(b, entry + 0x18) - 1;
      put(b, SampleU32(b, 0x2C) + 4 * size_t(last - fromLast + 1), value, 4);
    };
  };
  // The data version of `object`'s entry.
  auto version = [&](const char* object, uint16_t value) {
    return [=, this](std::vector<uint8_t>& b) { put(b, BlockOf(object).entry + 8, value, 2); };
  };
  struct Row {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* said;
  } rows[] = {
      // Materials: two materials of one and two levels, three level records.
      {"more materials than a block can have", attribute("Mats", "MaterialCount", 70000), "70000 materials, at most 65536"},
      {"more material headers than the block holds", attribute("Mats", "MaterialCount", 40),
       "40 materials need 1280 bytes of headers, the block has 1024"},
      {"a level count turned over", block("Mats", 9, 0xFE, 1),
       "material 0 claims 254 levels from level 0, past the 3 levels its block holds"},
      {"a first level one past", block("Mats", 32 + 10, 2, 2),
       "material 1 claims 2 levels from level 2, past the 3 levels its block holds"},
      {"read as the old layout", version("Mats", 1), "material 0 claims 259 stages from stage 0, past the end of its block"},
      // Bone points: 2 bones, 2 points, 3 weights, 2 normals, 1 tangent.
      {"a point more than the block holds", attribute("Skin", "PointCount", 3),
       "its counts call for 140 bytes, the block holds 124"},
      {"a point's first weight one past", block("Skin", 8 + 16 + 14, 2, 2), "point 1 names weights 2 to 4 of 3"},
      {"a weight's bone past the bones", block("Skin", 8 + 32 + 16, 2, 1), "weight 2 names bone 2 of 2"},
      {"a normal's point past the points", block("Skin", 8 + 32 + 24 + 16 + 12, 2, 2), "normal 1 follows point 2 of 2"},
      {"a tangent's point past the points", block("Skin", 8 + 32 + 24 + 32 + 24, 2, 2), "tangent 0 follows point 2 of 2"},
      // Triangles: level 0 (two triangles over four vertices, draw and adjacency
      // records), level 1 (one triangle).
      {"more levels than headers", attribute("Tris", "LevelCount", 4), "4 levels cannot fit in 278 bytes"},
      {"a level whose header the block ends before", attribute("Tris", "LevelCount", 3),
       "the header of level 2 runs past the end of the block"},
      {"a vertex count past 16-bit indices", block("Tris", 8, 0x10001, 4),
       "level 0 has a vertex count of 65537, more than 16-bit indices name"},
      {"an array past the block", block("Tris", 4, 200, 4), "level 0 calls for more bytes than the block holds"},
      {"a vertex count below a corner", block("Tris", 8, 3, 4), "triangle 1 of level 0 names vertex 3 of its 3"},
      {"a level fewer", attribute("Tris", "LevelCount", 1), "88 bytes follow its last level"},
      {"a batch's first command one past", block("Tris", 96 + 6, 1, 2), "batch 0 names commands 1 to 2 of 1"},
      {"a command's first index one past", block("Tris", 104 + 4, 1, 4), "command 0 names indices 1 to 7 of 6"},
      {"a point's edges past the connects", block("Tris", 128 + 4, 4, 4), "point 0 names connects past the 5 of its block"},
      {"an edge's opposite past the edges", block("Tris", 140 + 4, 2, 2),
       "edge 0 names connects or an edge past those of its block"},
      {"a triangle's edge past the edges", block("Tris", 164, 2, 2), "triangle 0 names edge 2 of 2"},
      {"the old draw records, an index fewer", attribute("Prims", "IndexCount", 2), "2 bytes follow its records"},
      {"the old draw records, a batch's command past", block("Prims", 6, 1, 2), "batch 0 names commands 1 to 2 of 1"},
      {"the old adjacency, a connect fewer", attribute("Links", "ConnectCount", 4), "2 bytes follow its records"},
      {"the old adjacency, an edge's opposite past", block("Links", 12 + 4, 2, 2),
       "edge 0 names connects or an edge past those of its block"},
      // Bones: two bones, one relay of two adjusts.
      {"a bone more than the block holds", attribute("Bones", "BoneCount", 3),
       "3 bones, 1 relays and 2 adjusts call for 288 bytes, the block holds 200"},
      {"a bone its own parent", block("Bones", 88 + 4, 1, 4), "bone 1 has parent 1"},
      {"a relay's adjusts one past", block("Bones", 176 + 6, 1, 2), "relay 0 names adjusts 1 to 3 of 2"},
      {"a frame naming a translation past those stored", block("Frames", 8 + 6 + 16 + 4, 3, 4),
       "1 frames name components past those stored"},
      {"a frame more than the block holds", attribute("Frames", "FrameCount", 3), "its counts call for"},
      // Model data of the common layout.
      {"a vertex more than the block holds", attribute("Verts", "VertexCount", 4),
       "its counts call for 40 bytes, the block holds 30"},
      {"a vertex block of another version", version("Verts", 2), "version 2, this type reads version 1"},
      {"frames of no colours past the bound",
       [&](std::vector<uint8_t>& b) {
         attribute("Colors", "FrameCount", 0x200000)(b);
         attribute("Colors", "ColorCount", 0)(b);
       },
       "too many frames"},
      {"the level-of-detail triangles past the block", attribute("Lod", "LodTriCount", 0x10000),
       "its counts call for more bytes than it holds"},
      {"a level-of-detail corner past the vertices", block("Lod", 4, 3, 2),
       "a LOD triangle names a vertex past the vertex count"},
      {"a level-of-detail map shorter than its entries", attribute("Lod", "LodNormalCount", 2),
       "bytes follow its last map"},
      // Scripts: one script of one attribute and one item of ten parameters.
      {"a value more than the block holds", attribute("Moves", "ValueCount", 10), "call for 296 bytes, the block holds 292"},
      {"a script's first item one past", block("Moves", 6, 1, 2), "script 0 does not start at item 0 and record 0"},
      {"a script's items more than the items", block("Moves", 4, 2, 2), "its scripts hold 2 items of 1"},
      {"a script's attributes more than the records", block("Moves", 16, 200, 2),
       "its scripts hold more attributes than records or values"},
      {"an attribute's value one past", block("Moves", 80 + 8, 1, 4), "attribute record 0 names value 1, not 0"},
      {"an attribute of no type", block("Moves", 80 + 4, 9, 2), "attribute record 0 is of type 9"},
      {"an item's first record one past", block("Moves", 48 + 12, 2, 4), "item 0 names records 2 to 12, not from 1 of 11"},
      {"a parameter's first value one past", block("Moves", 96 + 8, 2, 4), "parameter record 1 names values 2 to 3, not from 1"},
      {"a parameter of no type", block("Moves", 96 + 4, 9, 2), "parameter record 1 is of type 9"},
      {"an item's records one fewer", block("Moves", 48 + 10, 9, 2), "its records hold 10 of 11 records"},
      {"an object reference of a script taken for a text", word("Moves", 2, 0x40000104u),
       "its references are not where its records put them"},
      {"an item of a class that is not here",
       [&](std::vector<uint8_t>& b) {
         const size_t at = SampleU32(b, 0x14);
         const std::string table(b.begin() + at, b.begin() + at + SampleU32(b, 0x0C));
         b[at + table.find("ApplyBoneFrames")] = 'B';
       },
       "names the ability class \"BpplyBoneFrames\", which is not here"},
      {"an agent's text one byte shorter than its block", attribute("Brain", "TextLength", 31),
       "a text of 31 bytes in a block of 32"},
      {"a solid more than the block holds", attribute("Doll", "SolidCount", 2),
       "2 solids and 1 joints call for 416 bytes, the block holds 288"},
  };
  for (const Row& row : rows) {
    DamagedCopy copy;
    copy.what = row.what;
    copy.bytes = sample;
    row.damage(copy.bytes);
    std::string said;
    const Outcome outcome = Run(copy, &said);
    SCOPED_TRACE(row.what);
    EXPECT_EQ(outcome, KEPT) << said;
    EXPECT_NE(said.find(row.said), std::string::npos) << said;
  }
}
