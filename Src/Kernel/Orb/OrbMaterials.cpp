#include "Orb/OrbMaterials.h"

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbMaterialsMat.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbMaterials, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbMaterials)
TRV_IMPLEMENT_CLASS_RECORD(ROrbMaterialsData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbMaterialsData)

namespace {

constexpr uint32_t kOrbMaterialsDataVersion = 2;

constexpr uint32_t kHeaderSize = 32;     // version 2 material header
constexpr uint32_t kLevelSize = 320;     // version 2 level record
constexpr uint32_t kOldHeaderSize = 64;  // versions 0 and 1
constexpr uint32_t kOldStageSize = 32;

const SOrbStdAttrSpec kOrbMaterialsStdAttrs[] = {
    {"MaterialCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"LevelCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
};
constexpr uint32_t kOrbMaterialsStdAttrCount = sizeof(kOrbMaterialsStdAttrs) / sizeof(kOrbMaterialsStdAttrs[0]);

typedef ROrbMaterialsMat::CLevel CLevel;
typedef ROrbMaterialsMat::CStage CStage;

// Reads the block field by field: a field the stream cannot supply in full reads
// as 0 and leaves the position where it was.
class CFieldReader {
 public:
  explicit CFieldReader(IFileRead* file) : mFile(file) {}

  uint8_t U8() {
    uint8_t b = 0;
    return mFile->FileRead(&b, 1) ? b : 0;
  }
  uint16_t U16() {
    uint8_t b[2];
    return mFile->FileRead(b, 2) ? uint16_t(b[0] | (b[1] << 8)) : 0;
  }
  uint32_t U32() {
    uint8_t b[4];
    if (!mFile->FileRead(b, 4)) return 0;
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  }
  // A string reference: the block holds live handles by now. A handle of no live
  // entry becomes the empty name rather than being kept: the table may issue that
  // number to another text later, whose count the name would then release.
  COrbRefString String() {
    uint32_t handle = U32();
    COrbRefString name(handle);
    if (handle && !**name) return COrbRefString();
    return name;
  }
  // Reads `n` bytes (at most 32) and drops them.
  void Drop(uint32_t n) {
    uint8_t scratch[32];
    mFile->FileRead(scratch, n);
  }

  uint32_t Tell() { return mFile->FileTell(); }
  bool Seek(uint64_t position) { return position <= 0xFFFFFFFFu && mFile->FileSeek(uint32_t(position)); }

 private:
  IFileRead* mFile;
};

void ReadLevel(CFieldReader& in, CLevel& level) {
  level.flags = in.U32();
  level.srcBlend = in.U16();
  level.dstBlend = in.U16();
  for (uint32_t& color : level.colors) color = in.U32();
  level.vertexShaderName = in.String();
  level.pixelShaderName = in.String();
  in.Drop(28);
  for (CStage& stage : level.stages) {
    stage.flags = in.U32();
    stage.textureName = in.String();
    stage.colorOp = in.U32();
    stage.alphaOp = in.U32();
    uint8_t source = in.U8();
    stage.texCoordIndex = source & 0xF;
    stage.texCoordGen = source >> 4;
    in.Drop(15);
  }
}

}  // namespace

// --- Class records -----------------------------------------------------------

void ROrbMaterials::StaticClassInit() {
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbMaterials");
  c->OrbObjClassSetDataClass(ROrbMaterialsData::StaticGetClass());
  c->OrbObjClassSetImage(154, LIB_GetLibraryHandle());
  c->OrbObjClassSetLabelText("Materials");
  c->OrbObjClassSetDescription(
      "These objects contain a set of materials composed of various rendering\n"
      "settings, potentially using multiple texture stages.  Each triangle in\n"
      "a model has a single material index which refers to one of the materials\n"
      "within these objects.\n");
  ORB_AddStdAttrs(c, kOrbMaterialsStdAttrs, kOrbMaterialsStdAttrCount);
}

void ROrbMaterialsData::StaticClassInit() { sClass->OrbObjDataClassSetVersion(kOrbMaterialsDataVersion); }

// --- ROrbMaterials -----------------------------------------------------------

void ROrbMaterials::OrbObjInitAttributes() { ORB_InitStdAttrs(this, kOrbMaterialsStdAttrs, kOrbMaterialsStdAttrCount); }

bool ROrbMaterials::OrbObjAttributeGet(uint32_t handle) {
  ROrbMaterialsData* data = OrbMaterialsGetData(true);
  if (!data || data->ModelDataIsLoading()) return true;
  if (ORB_IsAttr(this, handle, "MaterialCount"))
    ORB_SetCountAttr(this, handle, data->MaterialsDataGetMaterials().GetCount());
  else if (ORB_IsAttr(this, handle, "LevelCount"))
    ORB_SetCountAttr(this, handle, data->MaterialsDataGetLevelCount());
  return true;
}

ROrbMaterialsData* ROrbMaterials::OrbMaterialsGetData(bool loadedOnly) {
  return ObjCast<ROrbMaterialsData>(OrbObjGetData(loadedOnly));
}

uint32_t ROrbMaterials::MaterialsGetMatCount() { return ORB_GetCountAttr(this, "MaterialCount"); }

REntMaterial* ROrbMaterials::MaterialsGetMat(uint32_t index) {
  ROrbMaterialsData* data = OrbMaterialsGetData(false);
  if (!data || index >= data->MaterialsDataGetMaterials().GetCount()) return nullptr;
  return ObjCast<REntMaterial>(data->MaterialsDataGetMaterials()[index].GetObject());
}

REntMaterial* ROrbMaterials::MaterialsGetMatNamed(const char* name) {
  if (!name) return nullptr;
  ROrbMaterialsData* data = OrbMaterialsGetData(false);
  if (!data) return nullptr;
  COrbRefString wanted(name);
  TDatArray<CRefPtr>& materials = data->MaterialsDataGetMaterials();
  for (uint32_t i = 0; i < materials.GetCount(); ++i) {
    ROrbMaterialsMat* material = ObjCast<ROrbMaterialsMat>(materials[i].GetObject());
    if (material && material->MaterialGetNameRef() == wanted) return material;
  }
  return nullptr;
}

// --- ROrbMaterialsData: the list ---------------------------------------------

ROrbMaterialsData::~ROrbMaterialsData() { DestroyMaterials(); }

void ROrbMaterialsData::DestroyMaterials() {
  for (uint32_t i = 0; i < mMaterials.GetCount(); ++i)
    delete ObjCast<ROrbMaterialsMat>(mMaterials[i].GetObject());
  mMaterials.Clear();
}

ROrbMaterialsMat* ROrbMaterialsData::MaterialsDataGetMaterial(uint32_t slot) {
  return slot < mMaterials.GetCount() ? ObjCast<ROrbMaterialsMat>(mMaterials[slot].GetObject()) : nullptr;
}

uint32_t ROrbMaterialsData::MaterialsDataGetLevelCount() {
  uint32_t total = 0;
  for (uint32_t i = 0; i < mMaterials.GetCount(); ++i)
    if (ROrbMaterialsMat* material = MaterialsDataGetMaterial(i)) total += material->MaterialGetLevels().GetCount();
  return total;
}

ROrbMaterialsMat* ROrbMaterialsData::MaterialsDataAddMaterial(const char* name) {
  ROrbMaterialsMat* material = new ROrbMaterialsMat();
  uint32_t slot = mMaterials.Add(1);
  mMaterials[slot].Set(material);
  material->MaterialSetIndex(slot);
  material->MaterialSetName(name);
  return material;
}

bool ROrbMaterialsData::MaterialsDataRemoveMaterial(uint32_t slot) {
  if (slot >= mMaterials.GetCount()) return false;
  ROrbMaterialsMat* material = MaterialsDataGetMaterial(slot);
  mMaterials.Remove(slot);
  for (uint32_t i = slot; i < mMaterials.GetCount(); ++i)
    if (ROrbMaterialsMat* moved = MaterialsDataGetMaterial(i)) moved->MaterialSetIndex(i);
  delete material;
  return true;
}

// --- ROrbMaterialsData: the block --------------------------------------------

bool ROrbMaterialsData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  DestroyMaterials();  // whatever happens, the item holds only what this block gives it
  if (!file || version > kOrbMaterialsDataVersion) return false;
  COrbLoadingFlag loading(mLoading);
  ROrbObject* object = OrbObjDataGetObject();
  uint32_t count = ORB_GetCountAttr(object, "MaterialCount");
  ORB_GetCountAttr(object, "LevelCount");  // read like the count, not needed
  if (count == 0) return true;
  if (count > kMaxMaterials) {
    ORB_LogBlockRefused("ROrbMaterialsData", STR_Va("%u materials, at most %u", count, kMaxMaterials));
    return false;
  }
  // Every material has a header in the block: a count the block cannot hold is
  // damage, and would make materials out of nothing.
  const uint64_t headers = uint64_t(count) * (version == kOrbMaterialsDataVersion ? kHeaderSize : kOldHeaderSize);
  if (headers > file->FileSize()) {
    ORB_LogBlockRefused("ROrbMaterialsData", STR_Va("%u materials need %llu bytes of headers, the block has %u", count,
                                                    static_cast<unsigned long long>(headers), file->FileSize()));
    return false;
  }
  mMaterials.Add(count);
  if (!(version == kOrbMaterialsDataVersion ? LoadVersion2(file, count) : LoadVersion1(file, count))) {
    DestroyMaterials();
    return false;
  }
  return true;
}

bool ROrbMaterialsData::LoadVersion2(IFileRead* file, uint32_t count) {
  CFieldReader in(file);
  uint32_t levelTotal = 0;
  // Where the level records read end: the block ends there too.
  uint64_t levelsEnd = 0;
  for (uint32_t i = 0; i < count; ++i) {
    ROrbMaterialsMat* material = new ROrbMaterialsMat();
    mMaterials[i].Set(material);
    material->MaterialSetIndex(i);
    material->MaterialSetNameRef(in.String());
    material->MaterialSetExtra(in.U32());
    material->MaterialSetPriority(in.U8());
    uint32_t levelCount = in.U8();
    uint32_t firstLevel = in.U16();
    in.Drop(20);
    if (levelCount == 0) continue;
    // Levels of different materials may overlap in the block, so its size does not
    // bound them: the format's own limit does.
    levelTotal += levelCount;
    if (levelTotal > kMaxLevels) {
      ORB_LogBlockRefused("ROrbMaterialsData", STR_Va("its materials claim more than %u levels", kMaxLevels));
      return false;
    }
    // Every level the header claims is a record of the block: one past its end
    // would be made of nothing, and saved as levels the block never held.
    const uint64_t end = uint64_t(count) * kHeaderSize + (uint64_t(firstLevel) + levelCount) * kLevelSize;
    if (end > file->FileSize()) {
      ORB_LogBlockRefused("ROrbMaterialsData",
                          STR_Va("material %u claims %u levels from level %u, past the %u levels its block holds", i,
                                 levelCount, firstLevel,
                                 unsigned((file->FileSize() - uint64_t(count) * kHeaderSize) / kLevelSize)));
      return false;
    }
    levelsEnd = end > levelsEnd ? end : levelsEnd;
    TDatArray<CLevel>& levels = material->MaterialGetLevels();
    if (levels.GetCount() < levelCount) levels.Add(levelCount - levels.GetCount());
    uint32_t back = in.Tell();
    in.Seek(uint64_t(count) * kHeaderSize + uint64_t(firstLevel) * kLevelSize);
    for (uint32_t j = 0; j < levelCount; ++j) ReadLevel(in, levels[j]);
    in.Seek(back);
  }
  // Left where the reading ended, so that bytes after the last level show as unread.
  in.Seek(levelsEnd > in.Tell() ? levelsEnd : in.Tell());
  return true;
}

bool ROrbMaterialsData::LoadVersion1(IFileRead* file, uint32_t count) {
  LOG_Logf("Found old version 1 materials object; converting...");
  CFieldReader in(file);
  uint64_t stagesEnd = 0;  // where the stage records read end: the block ends there too
  for (uint32_t i = 0; i < count; ++i) {
    ROrbMaterialsMat* material = new ROrbMaterialsMat();
    mMaterials[i].Set(material);
    material->MaterialSetIndex(i);
    CLevel& level = material->MaterialGetLevel0();
    material->MaterialSetNameRef(in.String());
    uint32_t flagsAndPriority = in.U32();
    level.flags = flagsAndPriority & 0x0FFFFFFFu;
    material->MaterialSetPriority(uint8_t(flagsAndPriority >> 28));
    uint32_t stageCount = in.U16();
    uint32_t firstStage = in.U16();
    level.srcBlend = in.U16();
    level.dstBlend = in.U16();
    for (uint32_t& color : level.colors) color = in.U32();
    in.Drop(4);  // a float nothing uses
    level.vertexShaderName = in.String();
    in.Drop(20);
    if (stageCount == 0) continue;
    // Every stage the header claims is a record of the block, read or not.
    const uint64_t end = uint64_t(count) * kOldHeaderSize + (uint64_t(firstStage) + stageCount) * kOldStageSize;
    if (end > file->FileSize()) {
      ORB_LogBlockRefused("ROrbMaterialsData", STR_Va("material %u claims %u stages from stage %u, past the end of "
                                                      "its block",
                                                      i, stageCount, firstStage));
      return false;
    }
    stagesEnd = end > stagesEnd ? end : stagesEnd;
    // A level has eight stages; the records of any further stages are not read,
    // never written past the level's stages.
    if (stageCount > ROrbMaterialsMat::kStageCount) stageCount = ROrbMaterialsMat::kStageCount;
    uint32_t back = in.Tell();
    in.Seek(uint64_t(count) * kOldHeaderSize + uint64_t(firstStage) * kOldStageSize);
    for (uint32_t k = 0; k < stageCount; ++k) {
      CStage& stage = level.stages[k];
      stage.textureName = in.String();
      stage.flags = in.U32() ? 2 : 0;
      stage.colorOp = in.U32();
      stage.alphaOp = in.U32();
      stage.texCoordIndex = 0;
      stage.texCoordGen = 0;
      in.Drop(16);
    }
    in.Seek(back);
  }
  in.Seek(stagesEnd > in.Tell() ? stagesEnd : in.Tell());
  return true;
}

bool ROrbMaterialsData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) {
  if (!file) return false;
  ROrbObject* object = OrbObjDataGetObject();
  uint32_t count = ORB_GetCountAttr(object, "MaterialCount");
  ORB_GetCountAttr(object, "LevelCount");  // read like the count, not needed
  if (count == 0) return true;
  if (!fixups) return false;

  // Every slot gets a material, and the levels must fit the header's fields before
  // anything is written: a header whose level fields were cut would describe
  // another block.
  if (mMaterials.GetCount() < count) mMaterials.Add(count - mMaterials.GetCount());
  uint64_t levelTotal = 0;
  for (uint32_t i = 0; i < count; ++i) {
    ROrbMaterialsMat* material = MaterialsDataGetMaterial(i);
    if (!material) {
      material = new ROrbMaterialsMat();
      material->MaterialSetIndex(i);
      mMaterials[i].Set(material);
    }
    uint32_t levels = material->MaterialGetLevels().GetCount();
    if (levels > kMaxMaterialLevels) {
      ORB_LogSaveRefused("ROrbMaterialsData", STR_Va("material %u \"%s\" has %u levels; a material may have at most %u",
                                                     i, material->MaterialGetName(), levels, kMaxMaterialLevels));
      return false;
    }
    levelTotal += levels;
  }
  if (levelTotal > kMaxLevels) {
    ORB_LogSaveRefused("ROrbMaterialsData", STR_Va("the materials have %llu levels together; at most %u can be saved",
                                                   static_cast<unsigned long long>(levelTotal), kMaxLevels));
    return false;
  }

  TDatArray<uint8_t> bytes;
  if (!ORB_SizeBlockBytes(uint64_t(count) * kHeaderSize + levelTotal * kLevelSize, bytes, "ROrbMaterialsData"))
    return false;
  const uint32_t start = file->FileTell();
  fixups->FixupTableClear();
  COrbBlockWriter out(bytes.GetData());
  uint32_t at = 0;  // bytes written so far

  uint32_t firstLevel = 0;
  for (uint32_t i = 0; i < count; ++i) {
    ROrbMaterialsMat* material = MaterialsDataGetMaterial(i);
    uint32_t levels = material->MaterialGetLevels().GetCount();
    fixups->FixupTableAddStrings(start + at, 1);
    out.U32(material->MaterialGetNameRef().GetHandle());
    out.U32(material->MaterialGetExtra());
    const uint8_t priorityAndLevels[2] = {material->MaterialGetPriority(), uint8_t(levels)};
    out.Bytes(priorityAndLevels, 2);
    out.U16(uint16_t(firstLevel));
    out.Skip(20);
    at += kHeaderSize;
    firstLevel += levels;
  }

  for (uint32_t i = 0; i < count; ++i) {
    TDatArray<CLevel>& levels = MaterialsDataGetMaterial(i)->MaterialGetLevels();
    for (uint32_t j = 0; j < levels.GetCount(); ++j) {
      const CLevel& level = levels[j];
      out.U32(level.flags);
      out.U16(level.srcBlend);
      out.U16(level.dstBlend);
      for (uint32_t color : level.colors) out.U32(color);
      fixups->FixupTableAddStrings(start + at + 28, 2);
      out.U32(level.vertexShaderName.GetHandle());
      out.U32(level.pixelShaderName.GetHandle());
      out.Skip(28);
      for (uint32_t s = 0; s < ROrbMaterialsMat::kStageCount; ++s) {
        const CStage& stage = level.stages[s];
        out.U32(stage.flags);
        fixups->FixupTableAddStrings(start + at + 64 + s * 32 + 4, 1);
        out.U32(stage.textureName.GetHandle());
        out.U32(stage.colorOp);
        out.U32(stage.alphaOp);
        uint8_t source = uint8_t((stage.texCoordIndex & 0xF) | (stage.texCoordGen << 4));
        out.Bytes(&source, 1);
        out.Skip(15);
      }
      at += kLevelSize;
    }
  }
  fixups->FixupTableEnd();
  return ORB_WriteBlockBytes(file, bytes, "ROrbMaterialsData");
}

}  // namespace TRV
