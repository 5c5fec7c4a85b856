// The bone loaders on arbitrary blocks and counts: bone hierarchies, bone points
// (skins) and bone frames. Each input picks a type, the counts its attributes claim,
// a version and the bytes of the block. A hierarchy is walked in load order and
// saved; a skin is bound to a small fixed skeleton and evaluated into buffers over
// an input-chosen range; an animation decodes its frames. Anything but a crash, a
// hang or a read outside a block is fine; what loads must save again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/EntTestDoubles.h"
#include "Core/Mem.h"
#include "Orb/EntVertexEval.h"
#include "Orb/FixupTable.h"
#include "Orb/OrbBoneFrames.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBonePoints.h"

using namespace TRV;

namespace {

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Small counts are the interesting ones; the top bit of a word lets huge ones in.
int32_t Count(uint32_t word) { return (word & 0x80000000u) ? int32_t(word & 0x7FFFFFFFu) : int32_t(word & 0x3F); }

// A skeleton of three bones whose names have small handles, which block bytes hit.
struct SSkeleton {
  COrbRefString names[3] = {"Root", "Arm", "Hand"};
  ROrbBoneHierarchy* hierarchy;
  SSkeleton() {
    hierarchy = static_cast<ROrbBoneHierarchy*>(ROrbBoneHierarchy::StaticNew());
    hierarchy->OrbObjInitAttributes();
    TDatArray<CRefPtr>& nodes = hierarchy->HierGetData(false)->HierGetNodes();
    nodes.AddDefault(3);
    for (uint32_t i = 0; i < 3; ++i) {
      ROrbBoneHierarchyNode* node = new ROrbBoneHierarchyNode();
      node->NodeSetIndex(i);
      node->NodeSetName(*names[i]);
      node->NodeSetCoords(VCoords3(VAxes3(), VVec3(float(i), 0, 0), VVec3(1, 1, 1)), false);
      if (i) node->TreeSetParent(ObjCast<ROrbBoneHierarchyNode>(nodes[i - 1].GetObject()), false);
      nodes[i].Set(node);
    }
  }
};

SSkeleton& Skeleton() {
  static SSkeleton* skeleton = new SSkeleton();
  return *skeleton;
}

class CFuzzEntity : public enttest::REntEntityDouble {
 public:
  VCoords3 EntityGetCoords() override { return VCoords3(VAxes3(), VVec3(0, 0, 1), VVec3(1, 1, 1)); }
  REntNode* EntityGetNode(uint32_t index, bool model) override {
    return Skeleton().hierarchy->HierGetNode(index);
  }
};

// Saves `data` and loads the bytes into a new object of the same class with the
// same counts; the copy must take them.
void SaveAndReload(ROrbObject* object, ROrbObjectData* data, const char* const* counts, uint32_t countNames) {
  IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
  COrbFixupTable* fixups = new COrbFixupTable();
  if (!data->OrbObjDataSave(out, fixups)) abort();
  if (fixups->FixupTableGetCount() && !ORB_FixupRunsInside(fixups->FixupTableGetCommands(),
                                                           fixups->FixupTableGetCount(), out->FileSize()))
    abort();
  ROrbObject* copy = ObjCast<ROrbObject>(object->GetClass()->New());
  copy->OrbObjInitAttributes();
  for (uint32_t i = 0; i < countNames; ++i)
    copy->OrbObjGetAttributes()->AttrTableSetIntNamed(
        counts[i], 0, object->OrbObjGetAttributes()->AttrTableGetIntNamed(counts[i], 0, 0));
  out->FileSeek(0);
  if (!copy->OrbObjGetData(false)->OrbObjDataLoad(out, 1)) abort();
  delete copy;
  fixups->FixupTableRelease();
  out->FileClose();
}

const char* const kHierarchyCounts[] = {"BoneCount", "RelayCount", "RelayAdjustCount"};
const char* const kPointCounts[] = {"BoneCount", "PointCount", "WeightCount", "NormalCount", "TangentCount"};
const char* const kFrameCounts[] = {"UsedBoneCount", "FrameCount", "TranslateCount", "RotateCount", "ScaleCount"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  constexpr size_t kHeader = 1 + 20 + 1 + 3;
  if (size < kHeader) return 0;
  Skeleton();
  uint32_t kind = input[0] % 3;
  ROrbObject* object = kind == 0   ? static_cast<ROrbObject*>(ROrbBoneHierarchy::StaticNew())
                       : kind == 1 ? static_cast<ROrbObject*>(ROrbBonePoints::StaticNew())
                                   : static_cast<ROrbObject*>(ROrbBoneFrames::StaticNew());
  object->OrbObjInitAttributes();
  const char* const* counts = kind == 0 ? kHierarchyCounts : kind == 1 ? kPointCounts : kFrameCounts;
  uint32_t countNames = kind == 0 ? 3 : 5;
  IOrbAttrTable* table = object->OrbObjGetAttributes();
  for (uint32_t i = 0; i < countNames; ++i) table->AttrTableSetIntNamed(counts[i], 0, Count(ReadU32(input + 1 + 4 * i)));
  if (kind == 1) table->AttrTableSetObjectNamed("BoneHierarchy", 0, Skeleton().hierarchy);
  uint32_t version = (input[21] & 0x80) ? input[21] : 1;
  uint8_t first = input[22], count = input[23], style = input[24] % 3;

  ROrbObjectData* data = object->OrbObjGetData(false);
  std::vector<uint8_t> block(input + kHeader, input + size);
  IFileReadWrite* in = block.empty() ? MEM_CreateMemoryFile(nullptr, 0)
                                     : MEM_CreateMemoryFile(block.data(), uint32_t(block.size()));
  bool loaded = data->OrbObjDataLoad(in, version);
  in->FileClose();

  if (kind == 0) {
    ROrbBoneHierarchy* hierarchy = static_cast<ROrbBoneHierarchy*>(object);
    TDatArray<ROrbBoneHierarchyNode*> order;
    hierarchy->HierGetData(false)->HierGetLoadOrder(order, nullptr);
    if (order.GetCount() != hierarchy->HierGetData(false)->HierGetNodes().GetCount()) abort();
    hierarchy->HierGetNodeNamed("Arm");
  } else if (kind == 1 && loaded) {
    ROrbBonePointsData* skin = static_cast<ROrbBonePointsData*>(data);
    uint32_t points = skin->BonePointsGetPoints().GetCount();
    uint32_t normals = skin->BonePointsGetNormals().GetCount();
    uint32_t tangents = skin->BonePointsGetTangents().GetCount();
    // The caller keeps the range within the skin; clamp the input's to it.
    auto clampRange = [&](uint32_t total, uint32_t& f, uint32_t& n) {
      f = total ? first % total : 0;
      n = count < total - f ? count : total - f;
    };
    std::vector<VVec3> pointOut(points + 1), normalOut(normals + 1);
    std::vector<SEntModelSkinTangentPair> tangentOut(tangents + 1);
    CEntVertexEval eval;
    uint32_t f, n;
    clampRange(points, f, n);
    eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(1, pointOut.data(), nullptr, f, n, style);
    clampRange(normals, f, n);
    eval.buffers[CEntVertexEval::BUFFER_NORMALS].BufferSet(1, normalOut.data(), nullptr, f, n, style);
    eval.buffers[CEntVertexEval::BUFFER_TANGENTS].BufferSet(1, tangentOut.data(), nullptr, first, count, 0);
    CFuzzEntity entity;
    static_cast<ROrbBonePoints*>(object)->BonePointsEval(&entity, eval);
  } else if (kind == 2 && loaded) {
    ROrbBoneFramesData* frames = static_cast<ROrbBoneFramesData*>(data);
    std::vector<VCoords3> out(frames->BoneFramesGetBoneNames().GetCount());
    for (uint32_t f = 0; f < frames->BoneFramesGetFrames().GetCount() && f < 64; ++f)
      frames->BoneFramesDecode(f, out.data(), uint32_t(out.size()));
  }
  if (loaded) SaveAndReload(object, data, counts, countNames);
  delete object;
  return 0;
}
