// The ragdoll block loader on arbitrary counts and bytes: the first 8 bytes of an
// input are the "SolidCount" and "JointCount" its object claims (little-endian,
// any value), the rest the block. Anything but a crash, a hang, a read outside the
// block or memory beyond the block's own size is a fault; what loads must save
// to exactly its records' bytes and load back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Mem.h"
#include "Orb/FixupTable.h"
#include "Orb/ModelBlock.h"
#include "Physics/OrbRagdoll.h"

using namespace TRV;

namespace {

int32_t ReadI32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Names with small handles, which block bytes hit.
struct SNames {
  COrbRefString names[4] = {"Pelvis", "Spine", "Head", "Thigh"};
};

ROrbRagdoll* NewRagdoll(int32_t solids, int32_t joints) {
  ROrbRagdoll* ragdoll = static_cast<ROrbRagdoll*>(ROrbRagdoll::StaticNew());
  IOrbAttrTable* table = ragdoll->OrbObjGetAttributes();
  table->AttrTableSetModifyHooks(false);
  ragdoll->OrbObjInitAttributes();
  table->AttrTableSetIntNamed("SolidCount", 0, solids);
  table->AttrTableSetIntNamed("JointCount", 0, joints);
  table->AttrTableSetModifyHooks(true);
  return ragdoll;
}

bool Load(ROrbRagdollData* data, const uint8_t* bytes, size_t size) {
  std::vector<uint8_t> block(bytes, bytes + size);
  IFileReadWrite* in =
      block.empty() ? MEM_CreateMemoryFile(nullptr, 0) : MEM_CreateMemoryFile(block.data(), uint32_t(block.size()));
  bool loaded = data->OrbObjDataLoad(in, 1);
  in->FileClose();
  return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 8) return 0;
  static SNames* names = new SNames();
  (void)names;
  const uint8_t* block = input + 8;
  const size_t blockSize = size - 8;
  ROrbRagdoll* ragdoll = NewRagdoll(ReadI32(input), ReadI32(input + 4));
  ROrbRagdollData* data = ragdoll->RagdollGetData(false);
  if (!data) abort();
  // A block that does not hold what its counts call for is refused, saying why,
  // and leaves no records.
  ORB_TakeBlockRefusal();
  if (!Load(data, block, blockSize)) {
    if (ORB_TakeBlockRefusal().empty() || data->RagdollGetSolids().GetCount() || data->RagdollGetJoints().GetCount())
      abort();
    return 0;
  }
  const uint32_t solids = data->RagdollGetSolids().GetCount();
  const uint32_t joints = data->RagdollGetJoints().GetCount();
  // Only records that start inside the block are made.
  if (uint64_t(solids) * 128 + uint64_t(joints) * 160 >= uint64_t(blockSize) + 160) abort();

  IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
  COrbFixupTable* fixups = new COrbFixupTable();
  if (!data->OrbObjDataSave(out, fixups)) abort();
  const uint32_t saved = out->FileSize();
  if (saved != solids * 128 + joints * 160) abort();
  if (!ORB_FixupRunsInside(fixups->FixupTableGetCommands(), fixups->FixupTableGetCount(), saved)) abort();
  IOrbAttrTable* table = ragdoll->OrbObjGetAttributes();
  if (table->AttrTableGetIntNamed("SolidCount", 0, -1) != int32_t(solids) ||
      table->AttrTableGetIntNamed("JointCount", 0, -1) != int32_t(joints))
    abort();

  // The saved block loads back whole and saves to the same bytes.
  ROrbRagdoll* copy = NewRagdoll(int32_t(solids), int32_t(joints));
  ROrbRagdollData* again = copy->RagdollGetData(false);
  std::vector<uint8_t> first(saved);
  if (saved) std::memcpy(first.data(), out->FileGetBuffer(), saved);
  if (!again || !Load(again, first.data(), first.size())) abort();
  if (again->RagdollGetSolids().GetCount() != solids || again->RagdollGetJoints().GetCount() != joints) abort();
  IFileReadWrite* second = MEM_CreateMemoryFile(nullptr, 0);
  COrbFixupTable* secondFixups = new COrbFixupTable();
  if (!again->OrbObjDataSave(second, secondFixups) || second->FileSize() != saved) abort();
  // Only the stored quaternions may differ (they are rebuilt from axes); the
  // records' other fields travel bit for bit.
  const uint8_t* a = first.data();
  const uint8_t* b = static_cast<const uint8_t*>(second->FileGetBuffer());
  for (uint32_t r = 0; r < solids + joints; ++r) {
    const uint32_t at = r < solids ? r * 128 : solids * 128 + (r - solids) * 160;
    const uint32_t length = r < solids ? 128 : 160;
    if (std::memcmp(a + at, b + at, 24) != 0 || std::memcmp(a + at + 40, b + at + 40, length - 40) != 0) abort();
  }

  secondFixups->FixupTableRelease();
  second->FileClose();
  fixups->FixupTableRelease();
  out->FileClose();
  delete copy;
  delete ragdoll;
  return 0;
}
