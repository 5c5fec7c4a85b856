// Bone hierarchies: the skeleton of a character, a tree of named bones
// (ROrbBoneHierarchyNode), each with rest coordinates relative to its parent and a
// bounding box. Skins bind their bones to it by name, bone animations name it as
// the skeleton they animate, and the entity runtime clones its nodes into every
// entity.
//
// Type "OrbBoneHierarchy". Attributes (integers, refreshed from the loaded data):
// "BoneCount" (node slots), "RelayCount", "RelayAdjustCount" (adjusts of all
// relays). Data block, version 1, little-endian, no header; empty when BoneCount is
// 0 (no relay is then stored):
//   BoneCount x 88 bytes    name (string reference), parent (i32 bone index, -1 for
//                           none), origin (3 x f32), axes as quaternion (x, y, z, w),
//                           scale (3 x f32), box centre (3 x f32), box axes as
//                           quaternion, box size (3 x f32)
//   RelayCount x 8 bytes    hierarchy (object reference), adjust count (u16), index
//                           of the first adjust record (u16)
//   RelayAdjustCount x 8    name (string reference), value (u32, kept as it is)
// Relays are stored, copied and counted; nothing else reads them.
//
// The edit dialog, a read-only tree of the bones, is in Orb/OrbBoneHierarchyDialog.h.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/RefPtr.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Orb/OrbObject.h"

namespace TRV {

class REntNode;

class ROrbBoneHierarchyData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbBoneHierarchyData, ROrbObjectDataClass)

 public:
  struct CRelayAdjust {
    COrbRefString name;
    uint32_t value = 0;  // stored and read back unchanged
  };
  struct CRelay {
    CRefPtr hierarchy;  // another bone hierarchy
    TDatArray<CRelayAdjust> adjusts;
  };

  ROrbBoneHierarchyData() = default;
  // Destroys every node the item still holds: the item owns them.
  ~ROrbBoneHierarchyData() override;
  ROrbBoneHierarchyData(const ROrbBoneHierarchyData&) = delete;
  ROrbBoneHierarchyData& operator=(const ROrbBoneHierarchyData&) = delete;

  // Reads the block of the counts in the owning object's attributes. Refuses (false,
  // logged, no bone kept) a null stream, a version other than 1, a block shorter
  // than its bones, relays and adjusts, a parent that is neither -1 nor another
  // bone of the block or that closes a cycle, and a relay whose adjusts run past
  // the adjust records: read as far as it goes, such a block would be saved as
  // another.
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // Writes the block; an empty slot first gets a default node, which stays. False
  // for a null stream, for a null fixup table when there are bones, and for a
  // failed write.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  // Node slots; the slot number is the bone's index. The item owns the nodes.
  TDatArray<CRefPtr>& HierGetNodes() { return mNodes; }
  TDatArray<CRelay>& HierGetRelays() { return mRelays; }
  // Adjusts of all relays together.
  uint32_t HierGetRelayAdjustCount() const;
  // The node of slot `index`; null past the slots or for an empty slot.
  ROrbBoneHierarchyNode* HierGetNode(uint32_t index) const;
  // The bones as a tree in load order: each slot's node without a parent, in slot
  // order, followed by its subtree, whose children come in the order they were
  // loaded (a parent's child list holds them the other way round). `depths`, when
  // given, receives each node's depth (0 for a root). Replaces the arrays' content.
  void HierGetLoadOrder(TDatArray<ROrbBoneHierarchyNode*>& order, TDatArray<uint32_t>* depths) const;

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  // Unlinks every live node from its parent, then destroys them all, and empties
  // the slots: no node is touched twice, whatever the links.
  void DestroyNodes();

  TDatArray<CRefPtr> mNodes;
  TDatArray<CRelay> mRelays;
  bool mLoading = false;
};

class ROrbBoneHierarchy : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbBoneHierarchy, ROrbObjectClass)

 public:
  ROrbBoneHierarchy() = default;
  ~ROrbBoneHierarchy() override = default;
  ROrbBoneHierarchy(const ROrbBoneHierarchy&) = delete;
  ROrbBoneHierarchy& operator=(const ROrbBoneHierarchy&) = delete;

  // Creates "BoneCount", "RelayCount" and "RelayAdjustCount" (integer 0) when
  // absent and flags them refreshed and stored (0x14).
  void OrbObjInitAttributes() override;
  // Refreshes the three counts while the data is loaded. True.
  bool OrbObjAttributeGet(uint32_t handle) override;
  // One edit dialog, "Hierarchy": a read-only tree of the bones.
  uint32_t OrbObjGetEditDialogClassCount() override;
  // The hierarchy dialog's class for 0 once the dialog is registered; null otherwise.
  WDialogClass* OrbObjGetEditDialogClass(uint32_t i) override;
  // "Hierarchy" for 0; null otherwise.
  const char* OrbObjGetEditDialogName(uint32_t i) override;

  // The value of "BoneCount" (0 when absent or negative).
  uint32_t HierGetNodeCount();
  // Loads the data when needed; the node of slot `index`, null without data, past
  // the slots or for an empty slot.
  REntNode* HierGetNode(uint32_t index);
  // The first node in slot order whose name is `name` without regard to case; null
  // for a null name, without data or when none matches.
  REntNode* HierGetNodeNamed(const char* name);

  ROrbBoneHierarchyData* HierGetData(bool loadedOnly);

  // Registered by the hierarchy dialog so that the object can offer it without the
  // object model knowing the window toolkit.
  static void StaticSetEditDialogClass(WDialogClass* dialogClass);
};

}  // namespace TRV
