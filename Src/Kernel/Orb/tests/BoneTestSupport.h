// Shared pieces of the bone tests: blocks saved with a fixup table, bone
// hierarchies built in memory, and an entity double that offers its own nodes, the
// model's rest nodes and a placement, which is all the skinning asks of an entity.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Mem.h"
#include "EntTestDoubles.h"
#include "ModelDataTestSupport.h"
#include "Orb/FixupTable.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBoneHierarchyNode.h"

namespace bonetest {

using namespace TRV;
using mdtest::Block;
using mdtest::GetCount;
using mdtest::LoadBlock;
using mdtest::NewModelObject;
using mdtest::SetCount;

// The block `data` writes with a fixup table; `ok` receives the save's result and
// `fixups` (when given) the table's words.
inline std::vector<uint8_t> SaveWithFixups(ROrbObjectData* data, bool* ok = nullptr,
                                           std::vector<uint32_t>* fixups = nullptr) {
  IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
  COrbFixupTable* table = new COrbFixupTable();
  bool saved = data->OrbObjDataSave(stream, table);
  if (ok) *ok = saved;
  if (fixups) fixups->assign(table->FixupTableGetCommands(), table->FixupTableGetCommands() + table->FixupTableGetCount());
  std::vector<uint8_t> bytes(stream->FileSize());
  if (!bytes.empty()) std::memcpy(bytes.data(), stream->FileGetBuffer(), bytes.size());
  table->FixupTableRelease();
  stream->FileClose();
  return bytes;
}

inline void ExpectVec(const VVec3& v, float x, float y, float z, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// One bone of a hierarchy built in memory.
struct BoneSpec {
  const char* name;
  int32_t parent;  // -1 for none
  VCoords3 coords; // relative to the parent
};

// Fills a hierarchy object's data with nodes of the given bones, in slot order.
inline void BuildHierarchy(ROrbBoneHierarchy* hierarchy, const std::vector<BoneSpec>& bones) {
  ROrbBoneHierarchyData* data = hierarchy->HierGetData(false);
  ASSERT_NE(data, nullptr);
  TDatArray<CRefPtr>& nodes = data->HierGetNodes();
  nodes.AddDefault(uint32_t(bones.size()));
  for (uint32_t i = 0; i < bones.size(); ++i) {
    ROrbBoneHierarchyNode* node = new ROrbBoneHierarchyNode();
    node->NodeSetIndex(i);
    node->NodeSetName(bones[i].name);
    node->NodeSetCoords(bones[i].coords, false);
    nodes[i].Set(node);
  }
  for (uint32_t i = 0; i < bones.size(); ++i)
    if (bones[i].parent >= 0) data->HierGetNode(i)->TreeSetParent(data->HierGetNode(uint32_t(bones[i].parent)), false);
}

// An entity with its own node tree (clones of a hierarchy's nodes, which the test
// may move), the hierarchy's nodes as the model's, and a placement.
class SkinEntity : public enttest::REntEntityDouble {
 public:
  explicit SkinEntity(ROrbBoneHierarchy* hierarchy) {
    uint32_t count = hierarchy->HierGetNodeCount();
    for (uint32_t i = 0; i < count; ++i) {
      model.push_back(hierarchy->HierGetNode(i));
      ROrbBoneHierarchyNode* node = new ROrbBoneHierarchyNode();
      node->NodeSetIndex(i);
      node->NodeSetName(model[i]->NodeGetName());
      node->NodeSetCoords(model[i]->NodeGetCoords(false), false);
      own.push_back(node);
    }
    for (uint32_t i = 0; i < count; ++i)
      if (REntNode* parent = model[i]->TreeGetParent()) own[i]->TreeSetParent(own[parent->NodeGetIndex()], false);
  }
  ~SkinEntity() override {
    for (REntNode* node : own) node->TreeSetParent(nullptr);
    for (REntNode* node : own) delete node;
  }

  VCoords3 EntityGetCoords() override { return placement; }
  REntNode* EntityGetNode(uint32_t index, bool fromModel) override {
    std::vector<REntNode*>& nodes = fromModel ? model : own;
    return index < nodes.size() ? nodes[index] : nullptr;
  }

  std::vector<REntNode*> own;
  std::vector<REntNode*> model;
  VCoords3 placement;
};

}  // namespace bonetest
