/*
 * Implements the bone-hierarchy object type and its data item. ROrbBoneHierarchy registers the
 * type with three count attributes and one edit dialog, answers node look-ups by index or name
 * through the data item, and refreshes its counts from loaded data. ROrbBoneHierarchyData owns the
 * bone nodes and the relays; each relay refers to another hierarchy by object id and holds a run
 * of name and value adjusts. The load creates one node per bone record, links parents while a
 * CBoneForest refuses cycles, then reads the relays and their adjust ranges. The save writes
 * bones, relays and adjusts in that order and registers each string and object word with the fixup
 * table.
 */
#include "Orb/OrbBoneHierarchy.h"

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Orb/BoneRotation.h"
#include "Orb/ModelBlock.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbBoneHierarchy, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbBoneHierarchy)
TRV_IMPLEMENT_CLASS_RECORD(ROrbBoneHierarchyData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbBoneHierarchyData)

namespace {

constexpr uint32_t kOrbBoneHierarchyDataVersion = 1;
constexpr uint32_t kOrbBoneHierarchyImage = 150;
constexpr uint32_t kBoneBytes = 88;
constexpr uint32_t kRelayBytes = 8;
constexpr uint32_t kAdjustBytes = 8;
constexpr uint32_t kMaxAdjustIndex = 0xFFFF;  // a relay's adjust count and first record are 16-bit

WDialogClass* gEditDialogClass = nullptr;

const SOrbStdAttrSpec kOrbBoneHierarchyStdAttrs[] = {
    {"BoneCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"RelayCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"RelayAdjustCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
};
constexpr uint32_t kOrbBoneHierarchyStdAttrCount = sizeof(kOrbBoneHierarchyStdAttrs) / sizeof(kOrbBoneHierarchyStdAttrs[0]);

// Reads `size` bytes when the stream holds them; false (nothing read, `bytes` empty)
// otherwise, so a damaged count never allocates more than the block could fill.
bool ReadPart(IFileRead* file, uint64_t size, TDatArray<uint8_t>& bytes) {
  bytes.Clear();
  if (size == 0) return true;
  if (size > ORB_BlockBytesLeft(file)) return false;
  bytes.SetCount(uint32_t(size));
  // On a failed read the partial array is dropped, so a false return leaves `bytes` empty.
  if (file->FileRead(bytes.GetData(), uint32_t(size))) return true;
  bytes.Clear();
  return false;
}

VVec3 RecordVec(COrbBlockReader& in) {
  VVec3 v;
  in.Get(v);
  return v;
}

// Roots of the bone trees linked so far, to refuse a parent that would close a
// cycle: bones are linked one at a time, each while it is still a root, so linking
// bone i under bone v closes a cycle exactly when v's tree is rooted at i.
class CBoneForest {
 public:
  explicit CBoneForest(uint32_t count) {
    mRoot.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) mRoot[i] = i;
  }
  // Walks up to the root, then points every bone on the walked path straight at it, so later walks
  // over the same chain are short.
  uint32_t Find(uint32_t i) {
    uint32_t root = i;
    while (mRoot[root] != root) root = mRoot[root];
    while (mRoot[i] != root) {
      uint32_t next = mRoot[i];
      mRoot[i] = root;
      i = next;
    }
    return root;
  }
  // Bone `child` (a root) joins the tree of `parent`.
  void Join(uint32_t child, uint32_t parent) { mRoot[child] = Find(parent); }

 private:
  TDatArray<uint32_t> mRoot;
};

}  // namespace

// --- ROrbBoneHierarchy -------------------------------------------------------

void ROrbBoneHierarchy::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("OrbBoneHierarchy");
  sClass->OrbObjClassSetDataClass(ROrbBoneHierarchyData::StaticGetClass());
  sClass->OrbObjClassSetImage(kOrbBoneHierarchyImage, LIB_GetLibraryHandle());
  sClass->OrbObjClassSetLabelText("Bone Hierarchy");
  sClass->OrbObjClassSetDescription(
      "These objects contain a collection of bones organized in a hierarchy,\n"
      "used by bone points and frames objects for skeletal animation.\n");
  ORB_AddStdAttrs(sClass, kOrbBoneHierarchyStdAttrs, kOrbBoneHierarchyStdAttrCount);
}

void ROrbBoneHierarchyData::StaticClassInit() {
  sClass->OrbObjDataClassSetVersion(kOrbBoneHierarchyDataVersion);
  sClass->OrbObjDataClassSetFlushable(true);
}

void ROrbBoneHierarchy::OrbObjInitAttributes() { ORB_InitStdAttrs(this, kOrbBoneHierarchyStdAttrs, kOrbBoneHierarchyStdAttrCount); }

bool ROrbBoneHierarchy::OrbObjAttributeGet(uint32_t handle) {
  ROrbBoneHierarchyData* data = HierGetData(true);
  // Counts stay as stored without loaded data or during a load, which reads these counts to size
  // its block.
  if (!data || data->ModelDataIsLoading()) return true;
  if (ORB_IsAttr(this, handle, "BoneCount"))
    ORB_SetCountAttr(this, handle, data->HierGetNodes().GetCount());
  else if (ORB_IsAttr(this, handle, "RelayCount"))
    ORB_SetCountAttr(this, handle, data->HierGetRelays().GetCount());
  else if (ORB_IsAttr(this, handle, "RelayAdjustCount"))
    ORB_SetCountAttr(this, handle, data->HierGetRelayAdjustCount());
  return true;
}

uint32_t ROrbBoneHierarchy::OrbObjGetEditDialogClassCount() { return 1; }

// The dialog class is null until StaticSetEditDialogClass has been called.
WDialogClass* ROrbBoneHierarchy::OrbObjGetEditDialogClass(uint32_t i) { return i == 0 ? gEditDialogClass : nullptr; }

const char* ROrbBoneHierarchy::OrbObjGetEditDialogName(uint32_t i) { return i == 0 ? "Hierarchy" : nullptr; }

void ROrbBoneHierarchy::StaticSetEditDialogClass(WDialogClass* dialogClass) { gEditDialogClass = dialogClass; }

// Reads the attribute rather than the node array, so it reports the stored count even while the
// data is not loaded.
uint32_t ROrbBoneHierarchy::HierGetNodeCount() { return ORB_GetCountAttr(this, "BoneCount"); }

REntNode* ROrbBoneHierarchy::HierGetNode(uint32_t index) {
  ROrbBoneHierarchyData* data = HierGetData(false);
  // Asks with loadedOnly false, unlike the count getter, which uses loaded data only.
  return data ? data->HierGetNode(index) : nullptr;
}

REntNode* ROrbBoneHierarchy::HierGetNodeNamed(const char* name) {
  if (!name) return nullptr;
  ROrbBoneHierarchyData* data = HierGetData(false);
  if (!data) return nullptr;
  // Shared strings equal without regard to case share one handle.
  COrbRefString wanted(name);
  TDatArray<CRefPtr>& nodes = data->HierGetNodes();
  for (uint32_t i = 0; i < nodes.GetCount(); ++i) {
    ROrbBoneHierarchyNode* node = ObjCast<ROrbBoneHierarchyNode>(nodes[i].GetObject());
    if (node && node->NodeGetNameRef() == wanted) return node;
  }
  return nullptr;
}

ROrbBoneHierarchyData* ROrbBoneHierarchy::HierGetData(bool loadedOnly) {
  return ObjCast<ROrbBoneHierarchyData>(OrbObjGetData(loadedOnly));
}

// --- ROrbBoneHierarchyData ---------------------------------------------------

ROrbBoneHierarchyData::~ROrbBoneHierarchyData() {
  DestroyNodes();
  mRelays.Clear();
}

void ROrbBoneHierarchyData::DestroyNodes() {
  // Every node is unlinked from its parent before any is deleted, so each delete runs on a node
  // that is outside every tree.
  for (uint32_t i = 0; i < mNodes.GetCount(); ++i)
    if (ROrbBoneHierarchyNode* node = ObjCast<ROrbBoneHierarchyNode>(mNodes[i].GetObject())) node->TreeSetParent(nullptr);
  for (uint32_t i = 0; i < mNodes.GetCount(); ++i)
    if (ROrbBoneHierarchyNode* node = ObjCast<ROrbBoneHierarchyNode>(mNodes[i].GetObject())) delete node;
  mNodes.Clear();
}

uint32_t ROrbBoneHierarchyData::HierGetRelayAdjustCount() const {
  uint32_t total = 0;
  // The total over all relays; the save lays the adjusts out in one run, relay by relay.
  for (uint32_t i = 0; i < mRelays.GetCount(); ++i) total += mRelays[i].adjusts.GetCount();
  return total;
}

ROrbBoneHierarchyNode* ROrbBoneHierarchyData::HierGetNode(uint32_t index) const {
  if (index >= mNodes.GetCount()) return nullptr;
  return ObjCast<ROrbBoneHierarchyNode>(mNodes[index].GetObject());
}

void ROrbBoneHierarchyData::HierGetLoadOrder(TDatArray<ROrbBoneHierarchyNode*>& order,
                                             TDatArray<uint32_t>* depths) const {
  // Roots come in node index order, and each tree is listed parent before children, with depth 0
  // for a root.
  order.Clear();
  if (depths) depths->Clear();
  // Depth first without recursion: a chain of bones may be as long as the block.
  struct SPending {
    REntNode* node;
    uint32_t depth;
  };
  TDatArray<SPending> stack;
  for (uint32_t i = 0; i < mNodes.GetCount(); ++i) {
    ROrbBoneHierarchyNode* root = HierGetNode(i);
    if (!root || root->TreeGetParent()) continue;
    stack.AddItem(SPending{root, 0});
    while (!stack.IsEmpty()) {
      SPending next = stack[stack.GetCount() - 1];
      stack.Remove(stack.GetCount() - 1);
      ROrbBoneHierarchyNode* node = ObjCast<ROrbBoneHierarchyNode>(next.node);
      if (!node) continue;
      order.AddItem(node);
      if (depths) depths->AddItem(next.depth);
      // Pushed first to last, so the last child, loaded first, comes off first.
      for (TDatTreeIter<REntNode> child(node); child; ++child) stack.AddItem(SPending{*child, next.depth + 1});
    }
  }
}

bool ROrbBoneHierarchyData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  // A refused stream or version returns before anything is destroyed.
  if (!ORB_OwnedBlockLoadAccepts(this, "ROrbBoneHierarchyData", file, version, kOrbBoneHierarchyDataVersion)) return false;
  // Held until return, the loading flag keeps OrbObjAttributeGet from replacing the counts read
  // below with those of the emptied arrays.
  COrbLoadingFlag loading(mLoading);
  DestroyNodes();
  mRelays.Clear();
  ROrbObject* object = OrbObjDataGetObject();
  uint32_t boneCount = ORB_GetCountAttr(object, "BoneCount");
  uint32_t relayCount = ORB_GetCountAttr(object, "RelayCount");
  uint32_t adjustCount = ORB_GetCountAttr(object, "RelayAdjustCount");
  // With no bones nothing more is read, so an empty hierarchy loads no relays.
  if (!boneCount) return true;

  // Every record the counts call for is in the block, and every parent and adjust
  // range names records of it: a block that does not hold what it claims is refused
  // whole, rather than saved with bones, parents or adjusts it never held.
  auto refuse = [this](const char* reason) {
    ORB_LogBlockRefused("ROrbBoneHierarchyData", reason);
    DestroyNodes();
    mRelays.Clear();
    return false;
  };
  // Adjust records count only when there are relays, since they are read only then. For example, 3
  // bones, 2 relays and 5 adjusts call for 3 x 88 + 2 x 8 + 5 x 8 = 320 bytes.
  const uint64_t size = ORB_BlockAdd(ORB_BlockMul(boneCount, kBoneBytes),
                                     ORB_BlockAdd(ORB_BlockMul(relayCount, kRelayBytes),
                                                  ORB_BlockMul(relayCount ? adjustCount : 0, kAdjustBytes)));
  if (size > ORB_BlockBytesLeft(file))
    return refuse(STR_Va("%u bones, %u relays and %u adjusts call for %llu bytes, the block holds %llu", boneCount,
                         relayCount, adjustCount, static_cast<unsigned long long>(size),
                         static_cast<unsigned long long>(ORB_BlockBytesLeft(file))));
  TDatArray<uint8_t> boneBytes;
  // The whole size was checked against the bytes left, so this part fits in the stream.
  ReadPart(file, uint64_t(boneCount) * kBoneBytes, boneBytes);
  mNodes.AddDefault(boneCount);
  // Every node exists before any record is read, because a record may name a later bone as its
  // parent.
  for (uint32_t i = 0; i < boneCount; ++i) mNodes[i].Set(new ROrbBoneHierarchyNode());

  CBoneForest forest(boneCount);
  for (uint32_t i = 0; i < boneCount; ++i) {
    COrbBlockReader in(boneBytes.GetData() + size_t(i) * kBoneBytes);
    ROrbBoneHierarchyNode* node = HierGetNode(i);
    // A loaded node gets no entity, and its index is its record position; the save writes that
    // index back as a parent word.
    node->NodeSetEntity(nullptr);
    node->NodeSetIndex(i);
    COrbRefString name(in.U32());
    node->NodeSetName(*name);
    int32_t parent = int32_t(in.U32());
    VCoords3 coords;
    coords.origin = RecordVec(in);
    // The node's stored turn goes to in.Axes here and to out.Axes in the save; the box axes work
    // the same way.
    coords.axes = in.Axes(&node->NodeGetStoredTurn());
    coords.scale = RecordVec(in);
    VBox3 box;
    box.centre = RecordVec(in);
    box.axes = in.Axes(&node->NodeGetStoredBoxTurn());
    box.size = RecordVec(in);
    node->NodeSetCoords(coords, false);
    node->NodeSetBoundingBox(box);
    node->NodeSetBlend(1.0f);

    // -1, which the save writes as 0xFFFFFFFF, marks a root.
    if (parent == -1) continue;
    // The range test comes first, so Find never indexes outside the forest. Bone 0 with parent 1
    // joins tree 1; bone 1 with parent 0 then finds root 1, its own index, and is refused.
    bool valid = parent >= 0 && uint32_t(parent) < boneCount && uint32_t(parent) != i &&
                 forest.Find(uint32_t(parent)) != i;
    if (!valid)
      return refuse(STR_Va("bone %u has parent %d, which is no other bone of the block or closes a cycle", i, parent));
    // As first child: a parent's children then run from the last loaded to the first.
    node->TreeSetParent(HierGetNode(uint32_t(parent)), true);
    // Joined only after the check, while bone i is still the root of its own tree, as Join needs.
    forest.Join(i, uint32_t(parent));
  }

  if (!relayCount) return true;
  TDatArray<uint8_t> relayBytes, adjustBytes;
  ReadPart(file, uint64_t(relayCount) * kRelayBytes, relayBytes);
  ReadPart(file, uint64_t(adjustCount) * kAdjustBytes, adjustBytes);
  mRelays.AddDefault(relayCount);
  COrbBlockReader relays(relayBytes.GetData());
  for (uint32_t r = 0; r < relayCount; ++r) {
    CRelay& relay = mRelays[r];
    // The file layer has turned the stored reference into an object id; an id never issued or
    // already retired gives a null hierarchy.
    relay.hierarchy.Set(ORB_ObjectFromId(relays.U32()));
    uint32_t n = relays.U16();
    uint32_t first = relays.U16();
    // Added in 64 bits so the sum cannot wrap: 3 adjusts from record 4 need at least 7 adjust
    // records.
    if (uint64_t(first) + n > adjustCount)
      return refuse(STR_Va("relay %u names adjusts %u to %u of %u", r, first, first + n, adjustCount));
    if (!n) continue;
    relay.adjusts.AddDefault(n);
    COrbBlockReader adjusts(adjustBytes.GetData() + size_t(first) * kAdjustBytes);
    for (uint32_t j = 0; j < n; ++j) {
      relay.adjusts[j].name = COrbRefString(adjusts.U32());
      relay.adjusts[j].value = adjusts.U32();
    }
  }
  return true;
}

bool ROrbBoneHierarchyData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) {
  if (!file) return false;
  ROrbObject* object = OrbObjDataGetObject();
  // The counts are refreshed from this item when read; the arrays bound them all the
  // same, so a stale count can never make the writer read past an array.
  uint32_t boneCount = ORB_GetCountAttr(object, "BoneCount");
  uint32_t relayCount = ORB_GetCountAttr(object, "RelayCount");
  if (!object) {
    boneCount = mNodes.GetCount();
    relayCount = mRelays.GetCount();
  }
  if (boneCount > mNodes.GetCount()) boneCount = mNodes.GetCount();
  if (relayCount > mRelays.GetCount()) relayCount = mRelays.GetCount();
  // An empty hierarchy writes nothing and succeeds, even without a fixup table.
  if (!boneCount) return true;
  if (!fixups) return false;
  fixups->FixupTableClear();

  // A relay stores its adjust count and the index of its first adjust record in 16
  // bits each: a hierarchy past that is refused rather than saved wrapped.
  uint32_t adjustCount = 0;
  for (uint32_t r = 0; r < relayCount; ++r) {
    const uint32_t count = mRelays[r].adjusts.GetCount();
    // adjustCount is relay r's first record. Relays of 40000 and 30000 adjusts pass, the second
    // starting at 40000; a third relay would start at 70000 and is refused.
    if (count > kMaxAdjustIndex || adjustCount > kMaxAdjustIndex) {
      ORB_LogSaveRefused("ROrbBoneHierarchyData",
                         STR_Va("relay %u has %u adjust records from record %u; a relay's count and first record "
                                "can be at most %u",
                                r, count, adjustCount, kMaxAdjustIndex));
      return false;
    }
    adjustCount += count;
  }
  TDatArray<uint8_t> bytes;
  // Summed in 64 bits before ORB_SizeBlockBytes sizes the array.
  uint64_t size = uint64_t(boneCount) * kBoneBytes + uint64_t(relayCount) * kRelayBytes +
                  uint64_t(adjustCount) * kAdjustBytes;
  if (!ORB_SizeBlockBytes(size, bytes, "ROrbBoneHierarchyData")) return false;
  uint32_t start = file->FileTell();
  COrbBlockWriter out(bytes.GetData());
  // `at` follows the file offset of the word being written, because fixups are registered by file
  // position.
  uint32_t at = start;

  for (uint32_t i = 0; i < boneCount; ++i) {
    ROrbBoneHierarchyNode* node = HierGetNode(i);
    // A missing node is replaced by a fresh one, so every counted bone still gets a record.
    if (!node) {
      node = new ROrbBoneHierarchyNode();
      mNodes[i].Set(node);
    }
    fixups->FixupTableAddStrings(at, 1);
    out.U32(node->NodeGetNameRef().GetHandle());
    REntNode* parent = node->TreeGetParent();
    // A root is written as 0xFFFFFFFF, which the load reads back as parent -1.
    out.U32(parent ? parent->NodeGetIndex() : 0xFFFFFFFFu);
    VCoords3 coords = node->NodeGetCoords(false);
    out.Put(coords.origin);
    out.Axes(coords.axes, &node->NodeGetStoredTurn());
    out.Put(coords.scale);
    VBox3 box = node->NodeGetBoundingBox();
    out.Put(box.centre);
    out.Axes(box.axes, &node->NodeGetStoredBoxTurn());
    out.Put(box.size);
    at += kBoneBytes;
  }

  uint32_t running = 0;
  for (uint32_t r = 0; r < relayCount; ++r) {
    const CRelay& relay = mRelays[r];
    // The relay's first word holds an object id and is registered so the file layer can turn it
    // into a reference code.
    fixups->FixupTableAddObjects(at, 1);
    out.U32(ORB_ObjectGetId(ObjCast<ROrbBoneHierarchy>(relay.hierarchy.GetObject())));
    // After the limit check above, neither 16-bit cast can wrap.
    out.U16(uint16_t(relay.adjusts.GetCount()));
    out.U16(uint16_t(running));
    running += relay.adjusts.GetCount();
    at += kRelayBytes;
  }
  // The adjusts follow all the relay records, relay by relay, so relay r's records start at the
  // running total written for it.
  for (uint32_t r = 0; r < relayCount; ++r) {
    const CRelay& relay = mRelays[r];
    for (uint32_t j = 0; j < relay.adjusts.GetCount(); ++j) {
      fixups->FixupTableAddStrings(at, 1);
      out.U32(relay.adjusts[j].name.GetHandle());
      out.U32(relay.adjusts[j].value);
      at += kAdjustBytes;
    }
  }
  fixups->FixupTableEnd();
  return ORB_WriteBlockBytes(file, bytes, "ROrbBoneHierarchyData");
}

}  // namespace TRV
