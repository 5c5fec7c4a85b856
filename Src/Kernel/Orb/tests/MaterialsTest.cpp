// Materials: the material record's defaults and clone, the version-2 block against
// bytes built here, conversion of version 0 and 1 blocks, the limits a save checks,
// damaged blocks, look-ups and a round trip through an .orb file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EntTestDoubles.h"
#include "ModelDataTestSupport.h"
#include "OrbTestSupport.h"
#include "Orb/MaterialCodes.h"
#include "Orb/OrbMaterials.h"
#include "Orb/OrbMaterialsMat.h"

using namespace TRV;
using namespace mdtest;

namespace {

typedef ROrbMaterialsMat::CLevel CLevel;
typedef ROrbMaterialsMat::CStage CStage;

// What a save wrote: the bytes and the fixup words.
struct SSaved {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> words;
};

SSaved Save(ROrbObjectData* data, bool withFixups = true) {
  SSaved saved;
  IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
  COrbFixupTable* fixups = withFixups ? new COrbFixupTable() : nullptr;
  saved.ok = data->OrbObjDataSave(stream, fixups);
  saved.bytes.resize(stream->FileSize());
  // A save of nothing leaves the stream empty, so the copy is skipped and FileGetBuffer is never
  // read for a zero-length file. The bytes are copied out before FileClose, so the vector does not
  // depend on the stream after it is closed.
  if (!saved.bytes.empty()) std::memcpy(saved.bytes.data(), stream->FileGetBuffer(), saved.bytes.size());
  stream->FileClose();
  if (fixups) {
    // The command words are copied out before FixupTableRelease, so `words` stays valid after the
    // table is gone.
    saved.words.assign(fixups->FixupTableGetCommands(), fixups->FixupTableGetCommands() + fixups->FixupTableGetCount());
    fixups->FixupTableRelease();
  }
  return saved;
}

// A materials object with its data, and `count` default materials named M0, M1, ...
ROrbMaterials* NewMaterials(uint32_t count = 0) {
  // Passing false to OrbMaterialsGetData makes the data item if the object has none yet. Each
  // MaterialsDataAddMaterial call then appends a default material with one level, so `count`
  // materials also give a LevelCount of `count`.
  ROrbMaterials* object = NewModelObject<ROrbMaterials>();
  ROrbMaterialsData* data = object->OrbMaterialsGetData(false);
  for (uint32_t i = 0; i < count; ++i) data->MaterialsDataAddMaterial(("M" + std::to_string(i)).c_str());
  return object;
}

// A fresh materials object told `count` materials, loaded from `bytes`.
ROrbMaterials* LoadMaterials(const std::vector<uint8_t>& bytes, uint32_t version, int32_t count, bool* ok = nullptr) {
  ROrbMaterials* object = NewModelObject<ROrbMaterials>();
  // The load takes its material count from the MaterialCount attribute, not from the block. For
  // this reason the attribute is set first: the header area it expects is count × 32 bytes in
  // version 2 and count × 64 bytes in versions 0 and 1.
  SetCount(object, "MaterialCount", count);
  bool loaded = LoadBlock(object->OrbObjGetData(false), bytes, version);
  if (ok) *ok = loaded;
  return object;
}

ROrbMaterialsMat* Mat(ROrbMaterials* object, uint32_t i) { return ObjCast<ROrbMaterialsMat>(object->MaterialsGetMat(i)); }

// The handle of `text`, kept alive for the rest of the run so that blocks built
// from it stay readable.
uint32_t Handle(const char* text) {
  // The vector is made with new and never freed, so its strings outlive every test and the end of
  // the program. The expected blocks rely on equal text giving the same handle as a material's own
  // name string. For example, Handle("M0") must equal the handle the save writes for material M0.
  static std::vector<COrbRefString>* kept = new std::vector<COrbRefString>();
  kept->emplace_back(text);
  return kept->back().GetHandle();
}

// The expected bytes of one level in version 2.
void PutLevel(Block& b, const CLevel& level) {
  // A version-2 level is 320 bytes. Flags, the two 16-bit blend codes and five colors take 28
  // bytes. The two shader handles sit at 28 and 32, and 28 zero bytes bring the level to 64. Eight
  // 32-byte stages follow, so 64 + 8 × 32 = 320.
  b.U32(level.flags).U16(level.srcBlend).U16(level.dstBlend);
  for (uint32_t c : level.colors) b.U32(c);
  b.U32(level.vertexShaderName.GetHandle()).U32(level.pixelShaderName.GetHandle()).Zeros(28);
  for (const CStage& s : level.stages) {
    b.U32(s.flags).U32(s.textureName.GetHandle()).U32(s.colorOp).U32(s.alphaOp);
    // Each stage packs its texture coordinates into one byte: the index goes in the low four bits
    // and the generation mode in the high bits. For example, index 17 with mode 1 is stored as
    // 0x11 and reads back as index 1.
    b.bytes.push_back(uint8_t((s.texCoordIndex & 0xF) | (s.texCoordGen << 4)));
    b.Zeros(15);
  }
}

}  // namespace

// --- The material record -----------------------------------------------------

TEST(MaterialRecordTest, NewMaterialHasOneDefaultLevel) {
  ROrbMaterialsMat* m = new ROrbMaterialsMat();
  EXPECT_EQ(m->MaterialGetLevels().GetCount(), 1u);
  EXPECT_EQ(m->MaterialGetSrcBlend(), ENT_MATERIAL_BLEND_ONE);
  EXPECT_EQ(m->MaterialGetDstBlend(), ENT_MATERIAL_BLEND_ZERO);
  EXPECT_EQ(m->MaterialGetColor(ENT_MATERIAL_COLOR_DIFFUSE), 0xFFFFFFFFu);
  // Color slot 0 (diffuse) starts as opaque white. Slots 1 to 4 start as opaque black.
  for (uint32_t slot = 1; slot < 5; ++slot) EXPECT_EQ(m->MaterialGetColor(EEntMaterialColor(slot)), 0xFF000000u);
  EXPECT_STREQ(m->MaterialGetName(), "");
  EXPECT_STREQ(m->MaterialGetVertexShaderName(), "");
  EXPECT_STREQ(m->MaterialGetPixelShaderName(), "");
  EXPECT_EQ(m->MaterialGetFlags(), 0u);
  EXPECT_EQ(m->MaterialGetPriority(), 0u);
  EXPECT_EQ(m->MaterialGetIndex(), 0u);
  EXPECT_EQ(m->MaterialGetEntity(), nullptr);
  ASSERT_EQ(m->MaterialGetStageCount(), 8u);
  for (uint32_t i = 0; i < 8; ++i) {
    IEntMaterialStage* s = m->MaterialGetStage(i);
    ASSERT_NE(s, nullptr);
    // Only stage 0 starts enabled, with zero ops. Stages 1 to 7 start disabled, with both ops set
    // to the word checked on the line after the loop.
    EXPECT_EQ(s->StageGetFlags(), i == 0 ? 0u : ORB_STAGE_DISABLED) << i;
    EXPECT_EQ(s->StageGetColorOp(), i == 0 ? 0u : 0x10101u) << i;
    EXPECT_EQ(s->StageGetAlphaOp(), i == 0 ? 0u : 0x10101u) << i;
    EXPECT_STREQ(s->StageGetTextureName(), "");
  }
  // There are exactly eight stages, so index 8 yields null.
  EXPECT_EQ(m->MaterialGetStage(8), nullptr);
  EXPECT_EQ(ORB_StageWord(ORB_STAGEOP_DISABLE, ORB_STAGEARG_CURRENT, ORB_STAGEARG_CURRENT), 0x10101u);
  EXPECT_EQ(ObjCast<ROrbMaterialsMat>(static_cast<RObject*>(m)), m);
  EXPECT_EQ(ROrbMaterialsMat::StaticGetClass()->GetSuper(), REntMaterial::StaticGetClass());
  delete m;
}

TEST(MaterialRecordTest, SettersKeepTheirValues) {
  ROrbMaterialsMat& m = *new ROrbMaterialsMat();
  // Slot 5 is past the five colors. The setter refuses it and writes no slot, and the getter reads
  // it as 0.
  EXPECT_FALSE(m.MaterialSetColor(EEntMaterialColor(5), 0x12345678u));
  for (uint32_t slot = 0; slot < 5; ++slot) EXPECT_NE(m.MaterialGetColor(EEntMaterialColor(slot)), 0x12345678u);
  EXPECT_EQ(m.MaterialGetColor(EEntMaterialColor(5)), 0u);
  EXPECT_TRUE(m.MaterialSetColor(ENT_MATERIAL_COLOR_CONSTANT, 0x80112233u));
  EXPECT_EQ(m.MaterialGetColor(ENT_MATERIAL_COLOR_CONSTANT), 0x80112233u);

  // Codes with the inverse bit survive their 16 bits.
  EXPECT_TRUE(m.MaterialSetBlend(ENT_MATERIAL_BLEND_INVSRCALPHA, ENT_MATERIAL_BLEND_INVDSTALPHA));
  EXPECT_EQ(m.MaterialGetSrcBlend(), 0x8008u);
  EXPECT_EQ(m.MaterialGetDstBlend(), 0x8010u);

  m.MaterialSetName("Skin");
  EXPECT_STREQ(m.MaterialGetName(), "Skin");
  // A null name is stored as an empty name, not kept as null.
  m.MaterialSetName(nullptr);
  EXPECT_STREQ(m.MaterialGetName(), "");

  uint8_t source = 99, mode = 99;
  IEntMaterialStage* s = m.MaterialGetStage(3);
  // Setting and reading the source go through the same stage, so values under 16 come back
  // unchanged: here 5 and 2 on stage 3.
  EXPECT_TRUE(s->StageSetTexCoordSource(5, 2));
  EXPECT_TRUE(s->StageGetTexCoordSource(source, mode));
  EXPECT_EQ(source, 5);
  EXPECT_EQ(mode, 2);
  delete &m;
}

TEST(MaterialRecordTest, CloneCopiesEveryLevelAndSharesNothing) {
  enttest::REntEntityDouble* entity = new enttest::REntEntityDouble();
  ROrbMaterialsMat* m = new ROrbMaterialsMat();
  // The clone refers to the same entity, not a copy. The entity pointer is cleared on both
  // materials when the entity is destroyed, as checked at the end of this test.
  m->MaterialSetEntity(entity);
  m->MaterialSetIndex(4);
  m->MaterialSetName("Hair");
  m->MaterialSetExtra(0xABCDEF01u);
  m->MaterialSetPriority(200);
  // Adding two levels to the default one gives the three levels checked below.
  m->MaterialGetLevels().Add(2);
  for (uint32_t j = 0; j < 3; ++j) {
    CLevel& level = m->MaterialGetLevels()[j];
    level.flags = 0x10 + j;
    level.pixelShaderName = ("ps" + std::to_string(j)).c_str();
    level.stages[2].textureName = ("tex" + std::to_string(j)).c_str();
    level.stages[2].colorOp = 0x20304 + j;
  }
  ROrbMaterialsMat* clone = ObjCast<ROrbMaterialsMat>(m->MaterialClone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->MaterialGetEntity(), entity);
  EXPECT_EQ(clone->MaterialGetIndex(), 4u);
  EXPECT_STREQ(clone->MaterialGetName(), "Hair");
  EXPECT_EQ(clone->MaterialGetExtra(), 0xABCDEF01u);
  EXPECT_EQ(clone->MaterialGetPriority(), 200);
  ASSERT_EQ(clone->MaterialGetLevels().GetCount(), 3u);
  for (uint32_t j = 0; j < 3; ++j) {
    CLevel& level = clone->MaterialGetLevels()[j];
    EXPECT_EQ(level.flags, 0x10 + j);
    EXPECT_STREQ(*level.pixelShaderName, ("ps" + std::to_string(j)).c_str());
    EXPECT_STREQ(*level.stages[2].textureName, ("tex" + std::to_string(j)).c_str());
    EXPECT_EQ(level.stages[2].colorOp, 0x20304 + j);
  }
  // Stage accessors act on level 0, which is why the source still reads "tex0". Changing the
  // clone's stage does not reach the source, because its levels were copied.
  clone->MaterialGetStage(2)->StageSetTextureName("changed");
  EXPECT_STREQ(m->MaterialGetStage(2)->StageGetTextureName(), "tex0");

  // The source's strings stay alive after the clone goes, and the other way round.
  delete clone;
  EXPECT_STREQ(*m->MaterialGetLevels()[2].pixelShaderName, "ps2");
  delete entity;
  EXPECT_EQ(m->MaterialGetEntity(), nullptr);
  delete m;
}

// --- The materials object ----------------------------------------------------

TEST(MaterialsTest, ClassRecordAndAttributes) {
  ROrbObjectClass* c = ROrbMaterials::StaticGetClass();
  EXPECT_STREQ(c->OrbObjClassGetTypeName(), "OrbMaterials");
  EXPECT_STREQ(c->OrbObjClassGetLabelText(), "Materials");
  EXPECT_EQ(c->OrbObjClassGetDataClass(), ROrbMaterialsData::StaticGetClass());
  // The data class is at version 2. Blocks with a higher version are refused on load, and versions
  // 0 and 1 are converted.
  EXPECT_EQ(ROrbMaterialsData::StaticGetClass()->OrbObjDataClassGetVersion(), 2u);
  uint32_t image = 0;
  void* module = nullptr;
  EXPECT_TRUE(c->OrbObjClassGetImage(image, module));
  EXPECT_EQ(image, 154u);
  // The record declares its standard attributes, as every sibling data type does.
  ASSERT_EQ(c->OrbObjClassGetStdAttrCount(), 2u);
  EXPECT_STREQ(c->OrbObjClassGetStdAttrName(0), "MaterialCount");
  EXPECT_STREQ(c->OrbObjClassGetStdAttrName(1), "LevelCount");
  EXPECT_EQ(c->OrbObjClassGetStdAttrType(1), IOrbAttrTable::ATTR_INT);

  ROrbMaterials* object = NewModelObject<ROrbMaterials>();
  IOrbAttrTable* table = object->OrbObjGetAttributes();
  for (const char* name : {"MaterialCount", "LevelCount"}) {
    uint32_t handle = table->AttrTableFind(name, 0);
    ASSERT_NE(handle, 0u) << name;
    EXPECT_EQ(table->AttrTableGetFlags(handle) & 0x14, 0x14u) << name;
    // A fresh object with no materials reads 0 for both counts.
    EXPECT_EQ(GetCount(object, name), 0);
  }
  delete object;
}

TEST(MaterialsTest, EmptyListSavesNothingAndLoadsQuietly) {
  ROrbMaterials* object = NewMaterials();
  SSaved saved = Save(object->OrbObjGetData(false));
  EXPECT_TRUE(saved.ok);
  EXPECT_TRUE(saved.bytes.empty());
  // With no materials the save writes no bytes and adds no fixup commands. The save with no table
  // on the next line therefore succeeds here, while a save of one material with no table fails
  // later in this file.
  EXPECT_TRUE(saved.words.empty()) << "the fixup table is not touched";
  EXPECT_TRUE(Save(object->OrbObjGetData(false), false).ok) << "an empty list needs no fixup table";

  orbtest::LogCapture log;
  for (uint32_t version : {0u, 1u, 2u}) {
    bool ok = false;
    // Empty blocks load without error for all three versions when the count is 0. The old-version
    // conversion message is not logged for them.
    ROrbMaterials* loaded = LoadMaterials({}, version, 0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(loaded->MaterialsGetMatCount(), 0u);
    delete loaded;
  }
  // gtest evaluates the streamed message only when the check fails, so lines[0] is read only when
  // the log is not empty.
  EXPECT_TRUE(log.lines.empty()) << log.lines[0];
  delete object;
}

TEST(MaterialsTest, TwoMaterialsBlockAndFixups) {
  // Each default material brings one level, so two materials give a LevelCount of 2.
  ROrbMaterials* object = NewMaterials(2);
  EXPECT_EQ(GetCount(object, "MaterialCount"), 2);
  EXPECT_EQ(GetCount(object, "LevelCount"), 2);
  Mat(object, 1)->MaterialSetExtra(0x01020304u);
  Mat(object, 1)->MaterialSetPriority(7);
  Mat(object, 0)->MaterialGetStage(1)->StageSetTextureName("Brick");

  SSaved saved = Save(object->OrbObjGetData(false));
  ASSERT_TRUE(saved.ok);
  Block expected;
  // A version-2 header is 32 bytes: the name handle, the extra word, a 16-bit word with the
  // priority in its low byte and the level count in its high byte, then the 16-bit index of the
  // material's first level. Saved little-endian, the level count is byte 9 and the first level is
  // byte 10 of each header.
  expected.U32(Handle("M0")).U32(0).U16(0x0100).U16(0).Zeros(20);        // priority 0, 1 level, first 0
  expected.U32(Handle("M1")).U32(0x01020304u).U16(0x0107).U16(1).Zeros(20);  // priority 7, 1 level, first 1
  ASSERT_EQ(expected.bytes.size(), 64u) << "the level area starts at byte 64";
  // Levels follow the headers in material order. M0's only level is level 0 at byte 64, and M1's
  // is level 1 at byte 384.
  PutLevel(expected, Mat(object, 0)->MaterialGetLevel0());
  PutLevel(expected, Mat(object, 1)->MaterialGetLevel0());
  EXPECT_EQ(saved.bytes, expected.bytes);

  // String runs: each name, then per level the two shader names and each stage's
  // texture name.
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  ORB_FixupWalk(saved.words.data(), uint32_t(saved.words.size()), [&](const SOrbFixupRun& run) {
    EXPECT_EQ(run.kind, ORB_FIXUP_STRINGS);
    runs.push_back({run.offset, run.count});
    return true;
  });
  // Only name handles get string fixups, not the extra word. That gives one handle at each
  // header's start (offsets 0 and 32), two shader handles at level offset 28, and each stage's
  // texture handle 4 bytes into the stage. For example, level 1, stage 0 is at 64 + 320 + 64 + 4 =
  // 452.
  std::vector<std::pair<uint32_t, uint32_t>> want = {{0, 1}, {32, 1}};
  for (uint32_t level = 0; level < 2; ++level) {
    uint32_t at = 64 + level * 320;
    want.push_back({at + 28, 2});
    for (uint32_t s = 0; s < 8; ++s) want.push_back({at + 64 + s * 32 + 4, 1});
  }
  EXPECT_EQ(runs, want);
  delete object;
}

TEST(MaterialsTest, Version2RoundTripKeepsEveryField) {
  ROrbMaterials* object = NewMaterials(2);
  ROrbMaterialsMat* a = Mat(object, 0);
  a->MaterialSetExtra(77);
  a->MaterialSetPriority(255);
  a->MaterialGetLevels().Add(2);
  for (uint32_t j = 0; j < 3; ++j) {
    CLevel& level = a->MaterialGetLevels()[j];
    // Putting j in the top byte makes each level's flags differ, so a level read into the wrong
    // slot fails the comparison.
    level.flags = ORB_MATERIAL_TWO_SIDED | ORB_MATERIAL_NO_DEPTH_WRITE | (j << 24);
    level.srcBlend = ENT_MATERIAL_BLEND_SRCALPHA;
    level.dstBlend = ENT_MATERIAL_BLEND_INVSRCALPHA;
    // Each color differs by slot and level. For example, slot 0 of level 2 is 0x01010101 + 2 =
    // 0x01010103.
    for (uint32_t c = 0; c < 5; ++c) level.colors[c] = 0x01010101u * (c + 1) + j;
    level.vertexShaderName = "Skin.vsh";
    level.pixelShaderName = j ? "Far" : "Near";
    for (uint32_t s = 0; s < 8; ++s) {
      level.stages[s].flags = s & 3;
      level.stages[s].textureName = ("T" + std::to_string(j * 8 + s)).c_str();
      level.stages[s].colorOp = ORB_StageWord(ORB_STAGEOP_DOTPRODUCT3, ORB_STAGEARG_TEXTURE | ORB_STAGEARG_ONEMINUS,
                                              ORB_STAGEARG_DIFFUSE);
      level.stages[s].alphaOp = s + j;
      level.stages[s].texCoordIndex = uint8_t(7 - s);
      level.stages[s].texCoordGen = uint8_t(s & 3);
    }
  }
  Mat(object, 1)->MaterialGetStage(0)->StageSetTexCoordSource(17, 1);  // only the low four bits are stored
  // Three levels on the first material plus one on the second give 4.
  EXPECT_EQ(GetCount(object, "LevelCount"), 4);
  SSaved saved = Save(object->OrbObjGetData(false));
  ASSERT_TRUE(saved.ok);
  // Two headers plus four levels: 64 + 1280 = 1344 bytes.
  ASSERT_EQ(saved.bytes.size(), 2u * 32 + 4u * 320);
  EXPECT_EQ(saved.bytes[9], 3) << "level count of the first material";
  // The second material's levels start at 3, because the first material holds levels 0 to 2.
  EXPECT_EQ(saved.bytes[32 + 10], 3) << "first level of the second material";

  ROrbMaterials* copy = LoadMaterials(saved.bytes, 2, 2);
  ASSERT_EQ(copy->MaterialsGetMatCount(), 2u);
  EXPECT_EQ(GetCount(copy, "LevelCount"), 4);
  ROrbMaterialsMat* b = Mat(copy, 0);
  EXPECT_STREQ(b->MaterialGetName(), "M0");
  // On load, each material's index is set from its position in the block.
  EXPECT_EQ(b->MaterialGetIndex(), 0u);
  EXPECT_EQ(Mat(copy, 1)->MaterialGetIndex(), 1u);
  EXPECT_EQ(b->MaterialGetExtra(), 77u);
  EXPECT_EQ(b->MaterialGetPriority(), 255);
  ASSERT_EQ(b->MaterialGetLevels().GetCount(), 3u);
  for (uint32_t j = 0; j < 3; ++j) {
    CLevel& x = a->MaterialGetLevels()[j];
    CLevel& y = b->MaterialGetLevels()[j];
    EXPECT_EQ(y.flags, x.flags);
    EXPECT_EQ(y.srcBlend, x.srcBlend);
    EXPECT_EQ(y.dstBlend, x.dstBlend);
    EXPECT_EQ(0, std::memcmp(y.colors, x.colors, sizeof(x.colors)));
    EXPECT_EQ(y.vertexShaderName, x.vertexShaderName);
    EXPECT_EQ(y.pixelShaderName, x.pixelShaderName);
    for (uint32_t s = 0; s < 8; ++s) {
      EXPECT_EQ(y.stages[s].flags, x.stages[s].flags);
      EXPECT_EQ(y.stages[s].textureName, x.stages[s].textureName);
      EXPECT_EQ(y.stages[s].colorOp, x.stages[s].colorOp);
      EXPECT_EQ(y.stages[s].alphaOp, x.stages[s].alphaOp);
      EXPECT_EQ(y.stages[s].texCoordIndex, x.stages[s].texCoordIndex);
      EXPECT_EQ(y.stages[s].texCoordGen, x.stages[s].texCoordGen);
    }
  }
  uint8_t source = 0, mode = 0;
  Mat(copy, 1)->MaterialGetStage(0)->StageGetTexCoordSource(source, mode);
  EXPECT_EQ(source, 1);
  EXPECT_EQ(mode, 1);
  // After this, the original's stored byte matches the copy's. Comparing raw bytes works because
  // equal strings give equal handles.
  Mat(object, 1)->MaterialGetStage(0)->StageSetTexCoordSource(1, 1);
  EXPECT_EQ(Save(copy->OrbObjGetData(false)).bytes, Save(object->OrbObjGetData(false)).bytes);
  delete copy;
  delete object;
}

// A version 0 or 1 block: one 64-byte header per material, then 32-byte stages.
struct SOldMaterial {
  const char* name;
  // The top four bits are the priority, and the remaining bits become the flags. For example,
  // 0x30010005 gives priority 3 and flags 0x00010005.
  uint32_t flagsAndPriority;
  uint16_t stageCount, firstStage, src, dst;
  uint32_t colors[5];
  const char* vertexShader;
};
struct SOldStage {
  const char* texture;
  uint32_t filter, colorOp, alphaOp;
};

// An old header is 64 bytes. The name and flags words, four 16-bit fields and five colors take 36
// bytes, then come a float, the vertex shader handle and 20 zero bytes. Each stage record is 32
// bytes: four words and 16 zero bytes. Every header comes before every stage record.
std::vector<uint8_t> OldBlock(const std::vector<SOldMaterial>& materials, const std::vector<SOldStage>& stages) {
  Block b;
  for (const SOldMaterial& m : materials) {
    b.U32(Handle(m.name)).U32(m.flagsAndPriority).U16(m.stageCount).U16(m.firstStage).U16(m.src).U16(m.dst);
    for (uint32_t c : m.colors) b.U32(c);
    b.F32(3.5f).U32(Handle(m.vertexShader)).Zeros(20);
  }
  for (const SOldStage& s : stages) b.U32(Handle(s.texture)).U32(s.filter).U32(s.colorOp).U32(s.alphaOp).Zeros(16);
  return b.bytes;
}

TEST(MaterialsTest, OldVersionsAreConverted) {
  std::vector<uint8_t> block = OldBlock(
      {{"Body", 0x30010005u, 2, 0, 8, 0x8008, {1, 2, 3, 4, 5}, "Old.vsh"}},
      {{"BodyTex", 0, 0x20304, 0x10203}, {"Detail", 1, ORB_StageWord(7, 1, 2), 0x10101}});
  for (uint32_t version : {0u, 1u}) {
    SCOPED_TRACE(version);
    orbtest::LogCapture log;
    ROrbMaterials* object = LoadMaterials(block, version, 1);
    // Versions 0 and 1 both log the same message naming version 1.
    EXPECT_TRUE(log.Contains("Found old version 1 materials object; converting..."));
    ASSERT_EQ(object->MaterialsGetMatCount(), 1u);
    // Each old material becomes one level, so one material gives a LevelCount of 1.
    EXPECT_EQ(GetCount(object, "LevelCount"), 1);
    ROrbMaterialsMat* m = Mat(object, 0);
    EXPECT_STREQ(m->MaterialGetName(), "Body");
    EXPECT_EQ(m->MaterialGetExtra(), 0u);
    EXPECT_EQ(m->MaterialGetFlags(), 0x00010005u);
    EXPECT_EQ(m->MaterialGetPriority(), 3) << "the top four bits of the flags word";
    EXPECT_EQ(m->MaterialGetSrcBlend(), ENT_MATERIAL_BLEND_SRCALPHA);
    EXPECT_EQ(m->MaterialGetDstBlend(), ENT_MATERIAL_BLEND_INVSRCALPHA);
    for (uint32_t c = 0; c < 5; ++c) EXPECT_EQ(m->MaterialGetColor(EEntMaterialColor(c)), c + 1);
    EXPECT_STREQ(m->MaterialGetVertexShaderName(), "Old.vsh");
    // The old header carries no pixel shader, so the name is left empty.
    EXPECT_STREQ(m->MaterialGetPixelShaderName(), "");
    EXPECT_EQ(m->MaterialGetLevels().GetCount(), 1u);

    struct {
      uint32_t flags, colorOp, alphaOp;
      const char* texture;
    } const want[8] = {
        {0, 0x20304, 0x10203, "BodyTex"}, {ORB_STAGE_NO_FILTER, 0x20107, 0x10101, "Detail"},
        {1, 0x10101, 0x10101, ""},        {1, 0x10101, 0x10101, ""},
        {1, 0x10101, 0x10101, ""},        {1, 0x10101, 0x10101, ""},
        {1, 0x10101, 0x10101, ""},        {1, 0x10101, 0x10101, ""},
    };
    for (uint32_t s = 0; s < 8; ++s) {
      IEntMaterialStage* stage = m->MaterialGetStage(s);
      EXPECT_EQ(stage->StageGetFlags(), want[s].flags) << s;
      EXPECT_EQ(stage->StageGetColorOp(), want[s].colorOp) << s;
      EXPECT_EQ(stage->StageGetAlphaOp(), want[s].alphaOp) << s;
      EXPECT_STREQ(stage->StageGetTextureName(), want[s].texture) << s;
    }
    // Saving writes version 2.
    SSaved saved = Save(object->OrbObjGetData(false));
    EXPECT_TRUE(saved.ok);
    // The converted material saves as one 32-byte header and one 320-byte level.
    EXPECT_EQ(saved.bytes.size(), 32u + 320u);
    EXPECT_EQ(object->OrbObjGetData(false)->OrbObjDataGetVersion(), 2u);
    delete object;
  }
}

TEST(MaterialsTest, OldStagesBeyondTheEighthAreDropped) {
  // Two materials share the stage area: the first claims twelve stages, the second
  // starts at the tenth record.
  std::vector<std::string> names;
  for (uint32_t i = 0; i < 12; ++i) names.push_back("S" + std::to_string(i));
  std::vector<SOldStage> stages;
  // Stage record i carries colorOp i and alphaOp i, so the checks below can tell which record
  // landed in which stage.
  for (uint32_t i = 0; i < 12; ++i) stages.push_back({names[i].c_str(), 0, i, i});
  std::vector<uint8_t> block = OldBlock({{"A", 0, 12, 0, 1, 0, {}, ""}, {"B", 0, 2, 10, 1, 0, {}, ""}}, stages);
  ROrbMaterials* object = LoadMaterials(block, 1, 2);
  ASSERT_EQ(object->MaterialsGetMatCount(), 2u);
  ROrbMaterialsMat* a = Mat(object, 0);
  ASSERT_EQ(a->MaterialGetLevels().GetCount(), 1u);
  // Material A claims records 0 to 11, but only records 0 to 7 are kept, one per stage. Records 8
  // and 9 are used by no stage.
  for (uint32_t s = 0; s < 8; ++s) EXPECT_EQ(a->MaterialGetStage(s)->StageGetColorOp(), s);
  ROrbMaterialsMat* b = Mat(object, 1);
  EXPECT_STREQ(b->MaterialGetStage(0)->StageGetTextureName(), "S10");
  EXPECT_STREQ(b->MaterialGetStage(1)->StageGetTextureName(), "S11");
  // B's two records fill stages 0 and 1. The stages it does not claim stay at their disabled
  // default.
  EXPECT_EQ(b->MaterialGetStage(2)->StageGetFlags(), ORB_STAGE_DISABLED);
  delete object;
}

TEST(MaterialsTest, RefusedAndDamagedBlocks) {
  ROrbMaterials* source = NewMaterials(1);
  std::vector<uint8_t> good = Save(source->OrbObjGetData(false)).bytes;  // its names live while `source` does

  bool ok = true;
  // Version 3 is above the data class's version 2, so the block is refused and no materials are
  // made.
  ROrbMaterials* newer = LoadMaterials(good, 3, 1, &ok);
  EXPECT_FALSE(ok) << "a newer version is refused";
  EXPECT_EQ(newer->MaterialsGetMatCount(), 0u);
  delete newer;

  {
    orbtest::LogCapture log;
    // The count attribute is checked before any header is read. A count of 0x7FFFFFFF exceeds the
    // 65536 the log names.
    ROrbMaterials* huge = LoadMaterials(good, 2, 0x7FFFFFFF, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(huge->MaterialsGetMatCount(), 0u);
    EXPECT_TRUE(log.Contains("at most 65536")) << log.lines.size();
    delete huge;
  }

  // Short blocks: a level the block ends in or before is refused, not read as
  // zeros and saved whole (the issue of a level count turned over: 253 levels
  // made of nothing).
  for (size_t keep : {size_t(32 + 36), size_t(32 + 319), size_t(32)}) {
    orbtest::LogCapture log;
    std::vector<uint8_t> cut(good.begin(), good.begin() + keep);
    ROrbMaterials* shortOne = LoadMaterials(cut, 2, 1, &ok);
    EXPECT_FALSE(ok) << keep;
    // The data item's own list is checked, so it is empty, not filled with null slots.
    EXPECT_EQ(shortOne->OrbMaterialsGetData(false)->MaterialsDataGetMaterials().GetCount(), 0u);
    // The levels a block holds are the bytes after the headers divided by 320, rounded down. With
    // 351 bytes, 351 − 32 = 319 gives 0 levels, so even a block one byte short of its level is
    // refused.
    EXPECT_TRUE(log.Contains("material 0 claims 1 levels from level 0, past the 0 levels its block holds")) << keep;
    delete shortOne;
  }
  {
    orbtest::LogCapture log;
    std::vector<uint8_t> turned = good;
    turned[9] = 0xFE;  // the level count 1 turned over
    ROrbMaterials* object = LoadMaterials(turned, 2, 1, &ok);
    EXPECT_FALSE(ok);
    // The intact block holds (352 − 32) / 320 = 1 level, but byte 9 now claims 254.
    EXPECT_TRUE(log.Contains("material 0 claims 254 levels from level 0, past the 1 levels its block holds"));
    delete object;
  }
  // ... and a block too short for the headers of its count is refused rather than
  // made into materials from nothing (a few bytes claiming 65,536 materials).
  struct Claim {
    std::vector<uint8_t> block;
    uint32_t version;
    int32_t count;
  } claims[] = {
      {{}, 2, 2},
      {std::vector<uint8_t>(63, 0), 2, 2},
      {std::vector<uint8_t>(10, 0), 1, 65536},
      {std::vector<uint8_t>(127, 0), 0, 2},
  };
  for (const Claim& c : claims) {
    orbtest::LogCapture log;
    ROrbMaterials* blank = LoadMaterials(c.block, c.version, c.count, &ok);
    EXPECT_FALSE(ok) << c.block.size() << " bytes, version " << c.version;
    EXPECT_EQ(blank->OrbMaterialsGetData(false)->MaterialsDataGetMaterials().GetCount(), 0u);
    EXPECT_TRUE(log.Contains("bytes of headers")) << c.block.size();
    delete blank;
  }
  ROrbMaterials* two = LoadMaterials(std::vector<uint8_t>(64, 0), 2, 2, &ok);
  // Zero headers claim no levels, so nothing runs past the block. Each material still gets the one
  // default level.
  EXPECT_TRUE(ok) << "two headers of zeros: two empty materials";
  EXPECT_EQ(Mat(two, 1)->MaterialGetLevels().GetCount(), 1u);
  delete two;

  // A first level past the end of the block is refused too, rather than read from
  // the headers or given defaults a save would write as levels.
  std::vector<uint8_t> far = good;
  far[10] = 0x10;  // first level 16
  far[9] = 2;      // two levels
  {
    orbtest::LogCapture log;
    ROrbMaterials* object = LoadMaterials(far, 2, 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(object->OrbMaterialsGetData(false)->MaterialsDataGetMaterials().GetCount(), 0u);
    // Levels 16 and 17 lie beyond the block's single level record.
    EXPECT_TRUE(log.Contains("material 0 claims 2 levels from level 16, past the 1 levels its block holds"));
    delete object;
  }

  // Materials that together claim more levels than a block can describe, each
  // naming the block's 255 level records.
  Block many;
  // Each header claims 255 levels from level 0, which fits the 255 records on its own. Together,
  // 300 × 255 = 76500 is over 65535.
  for (uint32_t i = 0; i < 300; ++i) many.U32(0).U32(0).U16(0xFF00).U16(0).Zeros(20);
  many.Zeros(255 * 320);
  {
    orbtest::LogCapture log;
    ROrbMaterials* tooMany = LoadMaterials(many.bytes, 2, 300, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(tooMany->MaterialsGetMatCount(), 0u);
    EXPECT_TRUE(log.Contains("its materials claim more than 65535 levels"));
    delete tooMany;
  }
  delete source;
}

TEST(MaterialsTest, SaveRefusesLevelsItsFieldsCannotHold) {
  ROrbMaterials* object = NewMaterials(2);
  // The level count is a byte in the header, so 256 cannot be written. The whole save is refused
  // before any byte is written.
  Mat(object, 1)->MaterialGetLevels().Add(255);  // 256 levels
  {
    orbtest::LogCapture log;
    SSaved saved = Save(object->OrbObjGetData(false));
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.bytes.empty());
    EXPECT_TRUE(log.Contains("at most 255"));
  }
  Mat(object, 1)->MaterialGetLevels().Remove(1, 1);  // 255: fits
  SSaved fits = Save(object->OrbObjGetData(false));
  EXPECT_TRUE(fits.ok);
  // Byte 41 is the level count of the second header (32 + 9).
  EXPECT_EQ(fits.bytes[32 + 9], 255);
  delete object;

  // 258 materials of 254 levels: 65,532 fit, one more level does not.
  ROrbMaterials* wide = NewMaterials(258);
  ROrbMaterialsData* data = wide->OrbMaterialsGetData(false);
  // 253 added to each default level gives 254 per material, 258 × 254 = 65532 in all. Three more
  // make 65535, the largest total the check on the next save allows.
  for (uint32_t i = 0; i < 258; ++i) data->MaterialsDataGetMaterial(i)->MaterialGetLevels().Add(253);
  for (uint32_t i = 0; i < 3; ++i) data->MaterialsDataGetMaterial(i)->MaterialGetLevels().Add(1);
  EXPECT_EQ(GetCount(wide, "LevelCount"), 65535);
  {
    orbtest::LogCapture log;
    EXPECT_TRUE(Save(data).ok) << (log.lines.empty() ? "" : log.lines[0]);
  }
  // A fourth extra level brings the total to 65536. The save is refused as a whole and writes no
  // bytes.
  data->MaterialsDataGetMaterial(3)->MaterialGetLevels().Add(1);
  {
    orbtest::LogCapture log;
    SSaved saved = Save(data);
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.bytes.empty());
    EXPECT_TRUE(log.Contains("65536 levels together"));
  }
  delete wide;

  ROrbMaterials* plain = NewMaterials(1);
  // One material with no fixup table fails, unlike the empty list earlier. A null stream with a
  // null table also fails.
  EXPECT_FALSE(Save(plain->OrbObjGetData(false), false).ok) << "no fixup table";
  EXPECT_FALSE(plain->OrbObjGetData(false)->OrbObjDataSave(nullptr, nullptr));
  delete plain;
}

TEST(MaterialsTest, LookUpsAndSlots) {
  ROrbMaterials* object = NewMaterials();
  ROrbMaterialsData* data = object->OrbMaterialsGetData(false);
  ROrbMaterialsMat* skin = data->MaterialsDataAddMaterial("Skin");
  ROrbMaterialsMat* cloth = data->MaterialsDataAddMaterial("Cloth");
  ROrbMaterialsMat* skin2 = data->MaterialsDataAddMaterial("skin");
  EXPECT_EQ(object->MaterialsGetMatCount(), 3u);
  // Name look-ups ignore case and return the first match in list order. "SKIN" matches both "Skin"
  // and "skin" and returns the first.
  EXPECT_EQ(object->MaterialsGetMatNamed("SKIN"), skin);
  EXPECT_EQ(object->MaterialsGetMatNamed("Cloth"), cloth);
  EXPECT_EQ(object->MaterialsGetMatNamed("Hair"), nullptr);
  EXPECT_EQ(object->MaterialsGetMatNamed(nullptr), nullptr);
  EXPECT_EQ(object->MaterialsGetMat(2), skin2);
  EXPECT_EQ(object->MaterialsGetMat(object->MaterialsGetMatCount()), nullptr);

  // Removing the first moves the others up and renumbers them.
  EXPECT_TRUE(data->MaterialsDataRemoveMaterial(0));
  EXPECT_EQ(object->MaterialsGetMatCount(), 2u);
  EXPECT_EQ(object->MaterialsGetMat(0), cloth);
  EXPECT_EQ(cloth->MaterialGetIndex(), 0u);
  EXPECT_EQ(skin2->MaterialGetIndex(), 1u);
  // With "Skin" removed, the case-blind look-up now reaches "skin".
  EXPECT_EQ(object->MaterialsGetMatNamed("Skin"), skin2);
  // Only indices 0 and 1 remain, so index 2 is refused.
  EXPECT_FALSE(data->MaterialsDataRemoveMaterial(2));

  // A material destroyed from outside leaves an empty slot, which a save fills.
  delete cloth;
  EXPECT_EQ(object->MaterialsGetMat(0), nullptr);
  // An empty slot contributes no levels to LevelCount.
  EXPECT_EQ(GetCount(object, "LevelCount"), 1);
  SSaved saved = Save(data);
  EXPECT_TRUE(saved.ok);
  // The save puts a default material with an empty name in the empty slot. Its one level raises
  // LevelCount to 2.
  ROrbMaterialsMat* filled = data->MaterialsDataGetMaterial(0);
  ASSERT_NE(filled, nullptr);
  EXPECT_STREQ(filled->MaterialGetName(), "");
  EXPECT_EQ(GetCount(object, "LevelCount"), 2);

  // The data item destroys the materials it holds.
  CRefPtr watch(skin2);
  delete object;
  // The CRefPtr is cleared when the material it watches is destroyed, which shows that deleting
  // the object destroyed skin2.
  EXPECT_EQ(watch.GetObject(), nullptr);
}

TEST(MaterialsTest, RoundTripThroughAnOrbFile) {
  orbtest::TempWorkspace ws;
  ROrbFile* file = ws.AddFile("mat.orb");
  ROrbMaterials* object = orbtest::NewObject<ROrbMaterials>(file, "Mats");
  // The standard attributes are put in place and the object is marked modified before the file
  // save.
  object->OrbObjInitAttributes();
  ROrbMaterialsData* data = object->OrbMaterialsGetData(false);
  ROrbMaterialsMat* m = data->MaterialsDataAddMaterial("FileSkin");
  m->MaterialSetVertexShaderName("FileShader");
  m->MaterialGetStage(4)->StageSetTextureName("FileTexture");
  data->MaterialsDataAddMaterial("FileCloth");
  object->OrbObjSetModified();
  ASSERT_TRUE(file->OrbFileSave());
  // Clearing the workspace drops the loaded file, so LoadFile below reads it back from the saved
  // data.
  ws.Clear();

  ROrbFile* again = ws.LoadFile("mat.orb");
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->TreeGetChildCount(), 1u);
  ROrbMaterials* loaded = ObjCast<ROrbMaterials>(static_cast<RObject*>(again->TreeGetFirstChild()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->MaterialsGetMatCount(), 2u);
  // The look-up ignores case, so "fileskin" finds "FileSkin".
  ROrbMaterialsMat* skin = ObjCast<ROrbMaterialsMat>(loaded->MaterialsGetMatNamed("fileskin"));
  ASSERT_NE(skin, nullptr);
  EXPECT_STREQ(skin->MaterialGetVertexShaderName(), "FileShader");
  EXPECT_STREQ(skin->MaterialGetStage(4)->StageGetTextureName(), "FileTexture");
  EXPECT_STREQ(loaded->MaterialsGetMat(1)->MaterialGetName(), "FileCloth");
}
