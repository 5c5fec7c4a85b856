// ROrbMaterials, object type "OrbMaterials": the list of materials of a model. Each
// triangle carries a material index into this list; the entity runtime clones the
// materials into each entity and the renderer turns them into render states.
//
// Attributes: "MaterialCount" (slots of the list) and "LevelCount" (levels of all
// materials together), both integers refreshed from the loaded data before every
// read. The block stores neither count: the loader and the saver take the material
// count from "MaterialCount", which is stored with the object.
//
// Data block, version 2 (written), little-endian; a string reference is a live
// shared-string handle in memory, recorded in the fixup table. C = MaterialCount:
//   C material headers of 32 bytes, in slot order:
//     0 name (string)   4 spare word   8 priority (u8)   9 L, levels of the material (u8)
//     10 first level: index of its first level record (u16)   12 reserved (20 bytes of 0)
//   then the level records, record i at byte C x 32 + i x 320:
//     0 flags   4 source blend (u16)   6 destination blend (u16)   8 five colours (u32 each)
//     28 vertex shader name (string)   32 pixel shader name (string)   36 reserved (28)
//     64 eight stage records of 32 bytes:
//       0 stage flags   4 texture name (string)   8 colour word   12 alpha word
//       16 source index (bits 0-3) and generation mode (bits 4-7)   17 reserved (15)
//
// Data block, versions 0 and 1 (read and converted, never written):
//   C material headers of 64 bytes:
//     0 name (string)   4 flags (bits 0-27) and priority (bits 28-31)   8 S, stages (u16)
//     10 first stage (u16)   12 source blend (u16)   14 destination blend (u16)
//     16 five colours   36 a float, ignored   40 vertex shader name (string)   44 ignored (20)
//   then the stage records, record i at byte C x 64 + i x 32:
//     0 texture name (string)   4 filter switch (nonzero: no smooth filtering)
//     8 colour word   12 alpha word   16 ignored (16)
//
// Every field is read on its own; a field the block cannot supply reads as 0 and
// loading goes on, so a block shorter than its counts gives zeros, not a failure.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/RefPtr.h"
#include "Orb/OrbObject.h"

namespace TRV {

class REntMaterial;
class ROrbMaterialsMat;

class ROrbMaterialsData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbMaterialsData, ROrbObjectDataClass)

 public:
  // Most materials one list may hold: material indices are 16 bits wide in the
  // model's vertices. A block claiming more is refused.
  static constexpr uint32_t kMaxMaterials = 0x10000;
  // Most levels all materials of a list may have together: the file's first-level
  // field is 16 bits wide. Saving more fails; a block claiming more is refused.
  static constexpr uint32_t kMaxLevels = 0xFFFF;
  // Most levels of one material: the file's level-count field is 8 bits wide.
  static constexpr uint32_t kMaxMaterialLevels = 0xFF;

  ROrbMaterialsData() = default;
  // Destroys every material still alive in the list.
  ~ROrbMaterialsData() override;
  ROrbMaterialsData(const ROrbMaterialsData&) = delete;
  ROrbMaterialsData& operator=(const ROrbMaterialsData&) = delete;

  // Replaces the list with the block's materials. Refuses (false, the list empty)
  // a null stream, a version above 2, a material count above kMaxMaterials or
  // larger than the block's headers can hold (32 bytes a material in version 2, 64
  // before), and a version-2 block whose materials claim more than kMaxLevels
  // levels together or a level (a stage, before version 2) past the end of the
  // block; logs each refusal but the version's. Versions 0 and 1 are converted with
  // the log line "Found old version 1 materials object; converting..."; of their
  // stages, those past the eighth of a material are dropped.
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // Writes the block in version 2 and records its string references in `fixups`.
  // An empty slot gets a default material first (it stays in the list). True with
  // nothing written (and `fixups` untouched) for a material count of 0. False for a
  // null stream, a null `fixups`, a material with more than kMaxMaterialLevels
  // levels or more than kMaxLevels levels together (logged; nothing written) and a
  // failed write.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  // The list: weak references to the materials, by material index. The item owns
  // the materials; a slot whose material was destroyed reads as null.
  TDatArray<CRefPtr>& MaterialsDataGetMaterials() { return mMaterials; }
  // The material of slot `slot`; null for an empty slot or one past the end.
  ROrbMaterialsMat* MaterialsDataGetMaterial(uint32_t slot);
  // Levels of all materials present, together.
  uint32_t MaterialsDataGetLevelCount();
  // Appends a slot holding a new default material named `name`, with the slot as
  // its index. The item owns the material.
  ROrbMaterialsMat* MaterialsDataAddMaterial(const char* name);
  // Removes slot `slot`: the materials after it move up one slot and take their new
  // slot as index, and the slot's material is destroyed. False for a slot past the
  // end.
  bool MaterialsDataRemoveMaterial(uint32_t slot);

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  void DestroyMaterials();
  bool LoadVersion2(IFileRead* file, uint32_t count);
  bool LoadVersion1(IFileRead* file, uint32_t count);

  TDatArray<CRefPtr> mMaterials;
  bool mLoading = false;
};

class ROrbMaterials : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbMaterials, ROrbObjectClass)

 public:
  ROrbMaterials() = default;
  ~ROrbMaterials() override = default;
  ROrbMaterials(const ROrbMaterials&) = delete;
  ROrbMaterials& operator=(const ROrbMaterials&) = delete;

  // Creates "MaterialCount" and "LevelCount" (0) when absent and flags both 0x14.
  void OrbObjInitAttributes() override;
  // Refreshes "MaterialCount" and "LevelCount" when the data is loaded. True.
  bool OrbObjAttributeGet(uint32_t handle) override;

  // The value of "MaterialCount", refreshed from the data when it is loaded.
  uint32_t MaterialsGetMatCount();
  // The material of slot `index`, loading the data when needed; null without data,
  // for an index past the slots and for an empty slot.
  REntMaterial* MaterialsGetMat(uint32_t index);
  // The first material, in slot order, named `name` (without regard to case); null
  // for a null name, without data or when none matches.
  REntMaterial* MaterialsGetMatNamed(const char* name);

  ROrbMaterialsData* OrbMaterialsGetData(bool loadedOnly);

  // One edit dialog: WOrbMaterialsDialog, named "Materials"; null past index 0.
  uint32_t OrbObjGetEditDialogClassCount() override;
  WDialogClass* OrbObjGetEditDialogClass(uint32_t i) override;
  const char* OrbObjGetEditDialogName(uint32_t i) override;

  // The "Bumpify" command: asks for a 24-bit bitmap and a file to write its bump
  // normal map to ("<name>Bump.bmp" proposed beside it), makes the map and shows the
  // outcome in a message box. Uses nothing of the object.
  void Bumpify();
};

}  // namespace TRV
