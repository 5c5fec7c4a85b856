// The entity-side interfaces of scripts: a script (IEntScript), one run of a script
// on an entity (IEntScriptProcess) and one track of that run (IEntScriptThread).
//
// A script belongs to its scripts object; a process belongs to whoever placed it
// (usually an entity's channel) and ends only by delete; a thread belongs to its
// process and owns the one ability it runs.
#pragma once

#include <cstdint>

#include "Orb/EntVertexEval.h"
#include "Orb/OrbScriptsBase.h"

namespace TRV {

class IOrbAttrTable;
class REntEntity;
class IEntScriptProcess;

// How strongly an ability uses one vertex buffer; a process reports the strongest
// use among its threads.
enum EEntVertexEvalBufferUse : uint32_t {
  ENT_VERTEXEVAL_USE_NONE = 0,
  ENT_VERTEXEVAL_USE_USED = 1,
  ENT_VERTEXEVAL_USE_STRONGEST = 2,
};

// A process-wide number for scripts and processes, never reused (1, 2, ...). Used
// where a changed object must not look like the one it replaced at the same
// address.
uint32_t ENT_NextSerial();

class IEntScript {
 public:
  // "" when empty.
  virtual const char* EntScriptGetName() = 0;
  // Length of the timeline in frames.
  virtual float EntScriptGetFrameCount() = 0;
  // Frames per second.
  virtual float EntScriptGetFrameRate() = 0;
  // A new process of this script on `entity` (frame 0, blend 1, blend time 0,
  // flags 1, the script's notifications); null for a null entity. The caller owns
  // it and deletes it.
  virtual IEntScriptProcess* EntScriptSpawnProcess(REntEntity* entity) = 0;
  // The script's own attribute table.
  virtual IOrbAttrTable* EntScriptGetAttributes() = 0;
  // The owning group; null when the script has none.
  virtual IEntScriptGroup* EntScriptGetGroup() = 0;

 protected:
  ~IEntScript() = default;
};

class IEntScriptThread {
 public:
  virtual IEntScriptProcess* EntScriptThreadGetProcess() = 0;
  // The track index.
  virtual uint32_t EntScriptThreadGetIndex() = 0;
  // Label of the running ability's class; "" when the thread runs none.
  virtual const char* EntScriptThreadGetAbilityName() = 0;
  // Frames since the running item started (the process frame without a block).
  virtual float EntScriptThreadGetFrame() = 0;

 protected:
  ~IEntScriptThread() = default;
};

class IEntScriptProcess {
 public:
  // Ends every running ability, then frees the process.
  virtual ~IEntScriptProcess() = default;
  // Null once the script was removed or destroyed under the process.
  virtual IEntScript* EntScriptProcessGetScript() = 0;
  virtual REntEntity* EntScriptProcessGetEntity() = 0;
  virtual uint32_t EntScriptProcessGetThreadCount() = 0;
  // Null for an index not below the count.
  virtual IEntScriptThread* EntScriptProcessGetThread(uint32_t index) = 0;
  virtual void EntScriptProcessSetFrame(float frame) = 0;
  virtual float EntScriptProcessGetFrame() = 0;
  // Stored clamped to 0 ... 1.
  virtual void EntScriptProcessSetBlend(float blend) = 0;
  virtual float EntScriptProcessGetBlend() = 0;
  // Seconds for a full blend.
  virtual void EntScriptProcessSetBlendTime(float seconds) = 0;
  virtual float EntScriptProcessGetBlendTime() = 0;
  // The caller's flags, only stored.
  virtual void EntScriptProcessSetFlags(uint32_t flags) = 0;
  virtual uint32_t EntScriptProcessGetFlags() = 0;
  virtual void EntScriptProcessClearNotifies() = 0;
  virtual void EntScriptProcessAddNotify(float time, const char* text) = 0;
  virtual uint32_t EntScriptProcessGetNotifyCount() = 0;
  // 0.0 for an index not below the count.
  virtual float EntScriptProcessGetNotifyTime(uint32_t index) = 0;
  // "" for the empty text, null for an index not below the count.
  virtual const char* EntScriptProcessGetNotifyText(uint32_t index) = 0;
  // OR of the running abilities' AbilityEval, in thread order.
  virtual bool EntScriptProcessEval() = 0;
  // The strongest use any running ability reports for `buffer`.
  virtual EEntVertexEvalBufferUse EntScriptProcessVertexEvalGetUse(EEntVertexEvalBuffer buffer) = 0;
  // OR of the running abilities' AbilityVertexEval, in thread order.
  virtual bool EntScriptProcessVertexEval(CEntVertexEval& eval) = 0;
};

}  // namespace TRV
