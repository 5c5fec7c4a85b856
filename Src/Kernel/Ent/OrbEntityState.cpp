// The entity state record: node placements, the processes of the channels and the
// agent's own block (layout in Ent/OrbEntity.h).
#include <bit>
#include <cstring>

#include "Core/Mem.h"
#include "Ent/EntStateStream.h"
#include "Ent/OrbEntity.h"
#include "Orb/BoneRotation.h"
#include "Orb/EntNode.h"
#include "Orb/OrbFileFormat.h"

namespace TRV {

namespace {

// Version written at the head of each record. The loader takes 1 or 2: a version 1 record has no
// flags or node block and goes straight to the channel count.
constexpr uint32_t kStateVersion = 2;
constexpr uint32_t kLoadedFlag = 0x40;  // added to the flags of a process restored from a record

// Writes one process as its script's name and then, only for a non-empty name, the position,
// blend, blend time, flags and each notify's time and text. A null process, or one without a
// script, writes just an empty name, and the loader reads nothing more for that entry.
void WriteProcess(CStateWriter& out, IEntScriptProcess* process) {
  IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
  const char* name = script ? script->EntScriptGetName() : "";
  out.Text(name);
  if (!*name) return;
  const float count = script->EntScriptGetFrameCount();
  // Without a timeline the position is 0 rather than a division by zero.
  out.F32(count != 0.0f ? process->EntScriptProcessGetFrame() / count : 0.0f);
  out.F32(process->EntScriptProcessGetBlend());
  out.F32(process->EntScriptProcessGetBlendTime());
  out.U32(process->EntScriptProcessGetFlags());
  const uint32_t n = process->EntScriptProcessGetNotifyCount();
  out.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    out.F32(process->EntScriptProcessGetNotifyTime(i));
    const char* text = process->EntScriptProcessGetNotifyText(i);
    out.Text(text ? text : "");
  }
}

}  // namespace

// Builds the whole record in memory and then hands it to the file in one write. The result is that
// write's result.
bool ROrbEntity::EntitySaveState(IFileWrite* file) {
  if (!file) return false;
  CStateWriter out;
  out.U32(kStateVersion);
  out.U32(mFlags);
  // Nodes are stored only while ENTITY_SAVE_NODES is in the flags. Otherwise the count is 0 and
  // the loader's node loop does not run.
  const uint32_t n = (mFlags & ENTITY_SAVE_NODES) ? mNodes.GetCount() : 0;
  out.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    REntNode* node = EntityGetNode(i, false);
    const char* name = node ? node->NodeGetName() : "";
    out.Text(name);
    // A nameless node could not be found again by name on load, so only its empty name is written.
    if (!*name) continue;
    VCoords3 c = node->NodeGetCoords(false);
    float quat[4];
    // After its name, each named node takes ten floats: origin 3, rotation quaternion 4, scale 3.
    // The loader reads them in the same order.
    ORB_QuatFromAxes(c.axes, quat);
    out.F32(c.origin.x);
    out.F32(c.origin.y);
    out.F32(c.origin.z);
    for (float q : quat) out.F32(q);
    out.F32(c.scale.x);
    out.F32(c.scale.y);
    out.F32(c.scale.z);
  }
  // Each channel writes two entries: the process got with false, then the one got with true. The
  // loader's false/true loop reads them in that order.
  out.U32(mChannels.GetCount());
  for (uint32_t c = 0; c < mChannels.GetCount(); ++c) {
    WriteProcess(out, EntityGetProcess(c, false));
    WriteProcess(out, EntityGetProcess(c, true));
  }
  // The agent writes into a memory file so that its byte count can go before its bytes. With no
  // agent the size written is 0.
  IFileReadWrite* agentState = MEM_CreateMemoryFile(nullptr, 0);
  if (mAgent) mAgent->EntAgentSaveState(agentState);
  const uint32_t size = agentState->FileSize();
  out.U32(size);
  out.Put(agentState->FileGetBuffer(), size);
  agentState->FileClose();
  TDatArray<uint8_t>& bytes = out.Bytes();
  return file->FileWrite(bytes.GetData(), bytes.GetCount());
}

// Reads back what EntitySaveState wrote. It returns false on an unknown version, a count rejected
// by Fits, an unreadable text or a short agent block. Anything applied before such a failure stays
// applied.
bool ROrbEntity::EntityLoadState(IFileRead* file) {
  if (!file) return false;
  CStateReader in(file);
  uint32_t version = 0;
  if (!in.U32Checked(version) || (version != 1 && version != 2)) return false;
  CDatString name;
  if (version == 2) {
    mFlags = in.U32();
    const uint32_t n = in.U32();
    // Each count is checked with Fits before a loop or an array size relies on it.
    if (!in.Fits(n, 1)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      if (!in.Text(name)) return false;
      if (!*name.operator*()) continue;
      VVec3 origin;
      origin.x = in.F32();
      origin.y = in.F32();
      origin.z = in.F32();
      float quat[4];
      for (float& q : quat) q = in.F32();
      VVec3 scale;
      scale.x = in.F32();
      scale.y = in.F32();
      scale.z = in.F32();
      // A name no node has any more is still read past, so the stream stays in step with the next
      // entry.
      if (REntNode* node = EntityGetNodeNamed(*name, false))
        node->NodeSetCoords(VCoords3(ORB_AxesFromQuat(quat), origin, scale), false);
    }
  }
  // The old processes go before the channel block is read. A load that fails inside it therefore
  // leaves only the channels restored so far.
  DeleteProcesses(true);
  const uint32_t channels = in.U32();
  if (!in.Fits(channels, 2)) return false;
  for (uint32_t c = 0; c < channels; ++c) {
    for (bool outgoing : {false, true}) {
      if (!in.Text(name)) return false;
      if (!*name.operator*()) continue;
      const float position = in.F32(), blend = in.F32(), blendTime = in.F32();
      const uint32_t flags = in.U32();
      const uint32_t notifies = in.U32();
      if (!in.Fits(notifies, 5)) return false;
      // All notifies are read before the script is looked up, so the entry is consumed whole even
      // when its script is missing.
      TDatArray<float> times;
      TDatArray<CDatString> texts;
      times.SetCount(notifies);
      texts.SetCount(notifies);
      for (uint32_t k = 0; k < notifies; ++k) {
        times[k] = in.F32();
        if (!in.Text(texts[k])) return false;
      }
      IEntScript* script = EntityGetScriptNamed(*name);
      IEntScriptProcess* process = script ? script->EntScriptSpawnProcess(this) : nullptr;
      // A script not found, or a spawn that fails, leaves the channel empty and moves on to the
      // next entry.
      if (!process) continue;
      EntitySetProcess(c, process, outgoing);
      // The stored fraction is scaled by this script's frame count. For example, 0.5 on a
      // 120-frame script restores frame 60.
      process->EntScriptProcessSetFrame(script->EntScriptGetFrameCount() * position);
      process->EntScriptProcessSetBlend(blend);
      process->EntScriptProcessSetBlendTime(blendTime);
      process->EntScriptProcessSetFlags(flags | kLoadedFlag);
      // Notifies the spawn may have given are dropped, so the process holds exactly the stored
      // list.
      process->EntScriptProcessClearNotifies();
      for (uint32_t k = 0; k < notifies; ++k) process->EntScriptProcessAddNotify(times[k], *texts[k]);
    }
  }
  const uint32_t size = in.U32();
  // A size of 0 ends a good record without calling the agent.
  if (size == 0) return true;
  if (size > in.Left()) return false;
  // The agent reads from exactly its own block, which therefore bounds what a
  // damaged block can make it read; the stream then stands after the block.
  TDatArray<uint8_t> block;
  block.SetCount(size);
  if (!file->FileRead(block.GetData(), size)) return false;
  // The block is consumed even when there is no agent, so the file always ends up past it.
  if (mAgent) {
    IFileReadWrite* sub = MEM_CreateMemoryFile(block.GetData(), size);
    mAgent->EntAgentLoadState(sub);
    sub->FileClose();
  }
  return true;
}

}  // namespace TRV
