// COrbScriptProcess: one run of a script on an entity, and COrbScriptThread, one
// track of that run.
//
// A process holds the current frame and one thread per track of its script. Each
// thread runs the ability of the block covering the frame on its track: when the
// frame enters another block the thread ends the old ability (AbilityExit, delete)
// and makes, binds and initialises the new one. Abilities therefore start and stop
// only in SetFrame and in binding; Eval only evaluates the running ones.
//
// A process is listed with its script while bound. Every edit of the script goes
// through ScriptEditBegin/End, which end the abilities of every listed process
// while the items are intact and bind them again afterwards at their frame; a
// removed or destroyed script unbinds its processes, which then have no script and
// do nothing. The change stamp check of the stamp-checking operations stays for
// edits made without the pair.
//
// Processes live on the global heap and end by delete. No locks: the application
// thread only.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Ent/Ability.h"
#include "Ent/EntScript.h"
#include "Ent/OrbScripts.h"

namespace TRV {

class COrbScriptProcess;

class COrbScriptThread final : public IEntScriptThread {
 public:
  COrbScriptThread() = default;
  // Threads live in their process's array and move only while they run nothing.
  COrbScriptThread(COrbScriptThread&& other) noexcept;
  COrbScriptThread& operator=(COrbScriptThread&& other) noexcept;
  COrbScriptThread(const COrbScriptThread&) = delete;
  COrbScriptThread& operator=(const COrbScriptThread&) = delete;
  ~COrbScriptThread();

  IEntScriptProcess* EntScriptThreadGetProcess() override;
  uint32_t EntScriptThreadGetIndex() override { return mIndex; }
  const char* EntScriptThreadGetAbilityName() override;
  float EntScriptThreadGetFrame() override;

  AAbility* ThreadGetAbility() const { return mAbility; }
  const ROrbScriptsData::SThreadInfoBlock* ThreadGetBlock() const { return mBlock; }

 private:
  friend class COrbScriptProcess;
  // Moves to the block covering the wrapped frame `f` (no block when `valid` is
  // false), ending and starting abilities as needed.
  void ThreadUpdate(bool valid, float f);
  // Ends the running ability (AbilityExit, delete) and forgets the block.
  void ThreadEnd();

  COrbScriptProcess* mProcess = nullptr;
  uint32_t mIndex = 0;                                 // the track
  ROrbScriptsData::SThreadInfoBlock* mBlock = nullptr;  // in the script's thread info; null: idle
  AAbility* mAbility = nullptr;                        // owned
};

class COrbScriptProcess : public IEntScriptProcess {
 public:
  typedef ROrbScriptsData::CScript CScript;

  // Not bound: no entity, no script.
  COrbScriptProcess();
  // Ends every ability (threads in order) and leaves the script's list.
  ~COrbScriptProcess() override;
  COrbScriptProcess(const COrbScriptProcess&) = delete;
  COrbScriptProcess& operator=(const COrbScriptProcess&) = delete;

  IEntScript* EntScriptProcessGetScript() override { return mScript; }
  REntEntity* EntScriptProcessGetEntity() override { return mEntity; }
  uint32_t EntScriptProcessGetThreadCount() override;
  IEntScriptThread* EntScriptProcessGetThread(uint32_t index) override;
  void EntScriptProcessSetFrame(float frame) override;
  float EntScriptProcessGetFrame() override { return mFrame; }
  void EntScriptProcessSetBlend(float blend) override;
  float EntScriptProcessGetBlend() override { return mBlend; }
  void EntScriptProcessSetBlendTime(float seconds) override { mBlendTime = seconds; }
  float EntScriptProcessGetBlendTime() override { return mBlendTime; }
  void EntScriptProcessSetFlags(uint32_t flags) override { mFlags = flags; }
  uint32_t EntScriptProcessGetFlags() override { return mFlags; }
  void EntScriptProcessClearNotifies() override { mNotifies.Clear(); }
  void EntScriptProcessAddNotify(float time, const char* text) override;
  uint32_t EntScriptProcessGetNotifyCount() override { return mNotifies.GetCount(); }
  float EntScriptProcessGetNotifyTime(uint32_t index) override;
  const char* EntScriptProcessGetNotifyText(uint32_t index) override;
  bool EntScriptProcessEval() override;
  EEntVertexEvalBufferUse EntScriptProcessVertexEvalGetUse(EEntVertexEvalBuffer buffer) override;
  bool EntScriptProcessVertexEval(CEntVertexEval& eval) override;

  // Ends every ability, then binds to `entity` and `script` (joining its list),
  // with the frame reset to 0 when `resetFrame`, and starts the threads at the
  // current frame.
  void ProcessBind(REntEntity* entity, CScript* script, bool resetFrame);
  // Ends every ability and forgets the blocks, keeping the script (edit begins).
  void ProcessEndAbilities();
  // Ends every ability and leaves the script: the process keeps its entity and
  // does nothing from then on.
  void ProcessUnbind();
  // A process-wide number given when the process was made; never reused.
  uint32_t ProcessGetSerial() const { return mSerial; }
  // The script's stamp when the threads were last built.
  uint32_t ProcessGetStamp() const { return mStamp; }

 private:
  friend class COrbScriptThread;
  struct SNotify {
    float time = 0.0f;
    COrbRefString text;
  };
  // Binds again when the script changed without the edit pair.
  void CheckStamp();
  // Updates every thread to `frame`, in index order, while the script stays bound.
  void UpdateThreads(float frame);

  REntEntity* mEntity = nullptr;
  CScript* mScript = nullptr;
  TDatArray<COrbScriptThread> mThreads;  // one per track
  float mFrame = 0.0f;
  float mBlend = 1.0f;      // 0 ... 1
  float mBlendTime = 0.0f;  // seconds
  uint32_t mFlags = 1;
  uint32_t mStamp = 0;
  uint32_t mBindings = 0;  // counts binds and unbinds: a loop over the threads stops when it moves
  TDatArray<SNotify> mNotifies;
  uint32_t mSerial;
};

}  // namespace TRV
