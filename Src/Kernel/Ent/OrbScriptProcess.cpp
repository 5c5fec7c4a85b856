// Script processes and their threads.
#include "Ent/OrbScriptProcess.h"

#include "Orb/EntEntity.h"

namespace TRV {

// Pre-increments a counter shared with script construction, so processes and scripts draw from one
// sequence whose first value is 1.
uint32_t ENT_NextSerial() {
  static uint32_t next = 0;
  return ++next;
}

// ---- threads ----------------------------------------------------------------

COrbScriptThread::COrbScriptThread(COrbScriptThread&& other) noexcept
    : mProcess(other.mProcess), mIndex(other.mIndex), mBlock(other.mBlock), mAbility(other.mAbility) {
  // The moved-from thread forgets its block and ability, so its destructor's ThreadEnd finds
  // nothing and only the new owner exits and deletes the ability.
  other.mBlock = nullptr;
  other.mAbility = nullptr;
}

COrbScriptThread& COrbScriptThread::operator=(COrbScriptThread&& other) noexcept {
  if (this != &other) {
    // Ends this thread's own ability before taking over the other's; otherwise it would be
    // overwritten without AbilityExit or delete.
    ThreadEnd();
    mProcess = other.mProcess;
    mIndex = other.mIndex;
    mBlock = other.mBlock;
    mAbility = other.mAbility;
    other.mBlock = nullptr;
    other.mAbility = nullptr;
  }
  return *this;
}

COrbScriptThread::~COrbScriptThread() { ThreadEnd(); }

IEntScriptProcess* COrbScriptThread::EntScriptThreadGetProcess() { return mProcess; }

const char* COrbScriptThread::EntScriptThreadGetAbilityName() {
  if (!mAbility) return "";
  AClass* cls = ObjCast<AClass>(mAbility->GetClass());
  return cls ? cls->AbilityClassGetName(true) : "";
}

float COrbScriptThread::EntScriptThreadGetFrame() {
  float frame = mProcess ? mProcess->EntScriptProcessGetFrame() : 0.0f;
  // The result is relative to the running block's start: process frame 30 in a block whose item
  // starts at 20 gives 10; an idle thread returns the process frame.
  return mBlock ? frame - mBlock->item->startFrame : frame;
}

void COrbScriptThread::ThreadEnd() {
  // The members are cleared before AbilityExit runs, so a ThreadEnd reached again from inside the
  // exit finds nothing and cannot exit or delete twice.
  AAbility* ability = mAbility;
  mAbility = nullptr;
  mBlock = nullptr;
  if (ability) {
    ability->AbilityExit();
    delete ability;
  }
}

void COrbScriptThread::ThreadUpdate(bool valid, float f) {
  ROrbScriptsData::CScript* script = mProcess ? mProcess->mScript : nullptr;
  if (!script) return;
  // The steady case first: the block still covers the frame.
  if (valid && mBlock && mBlock->BlockCovers(f)) return;
  // When `valid` is false the thread falls to no block, which ends any running ability.
  ROrbScriptsData::SThreadInfoBlock* block = valid ? script->ThreadInfoBlockForWrapped(mIndex, f) : nullptr;
  if (block == mBlock) return;  // the running ability carries on
  ThreadEnd();
  mBlock = block;
  // The block stays recorded even without an ability, so later updates inside it return early
  // instead of retrying.
  if (!block || !block->item->abilityClass) return;  // the track idles
  RObject* made = block->item->abilityClass->New();
  AAbility* ability = ObjCast<AAbility>(made);
  // An object that is not an ability is deleted, but mBlock is kept, so it is not made again until
  // the frame leaves the block.
  if (!ability) {
    delete made;
    return;
  }
  ability->AbilityCreate(this, &block->item->params);
  // mAbility is set only after AbilityInit succeeds, so during Init the thread reports no running
  // ability.
  if (ability->AbilityInit())
    mAbility = ability;
  else
    delete ability;  // rejected: no AbilityExit
}

// ---- processes --------------------------------------------------------------

COrbScriptProcess::COrbScriptProcess() : mSerial(ENT_NextSerial()) {}

COrbScriptProcess::~COrbScriptProcess() { ProcessUnbind(); }

void COrbScriptProcess::ProcessEndAbilities() {
  for (COrbScriptThread& thread : mThreads) thread.ThreadEnd();
}

void COrbScriptProcess::ProcessUnbind() {
  // Bumping mBindings makes any thread loop still running stop after its current thread, since the
  // array is about to be cleared.
  ++mBindings;
  ProcessEndAbilities();
  mThreads.Clear();
  if (mScript) mScript->ScriptUnlistProcess(this);
  mScript = nullptr;
}

void COrbScriptProcess::ProcessBind(REntEntity* entity, CScript* script, bool resetFrame) {
  ++mBindings;
  ProcessEndAbilities();
  // List membership changes only when the script differs, so rebinding the same script keeps the
  // process's place in the list.
  if (mScript != script) {
    if (mScript) mScript->ScriptUnlistProcess(this);
    if (script) script->ScriptListProcess(this);
  }
  mEntity = entity;
  mScript = script;
  mStamp = script ? script->ScriptGetStamp() : 0;
  if (resetFrame) mFrame = 0.0f;
  const uint32_t tracks = script ? script->ScriptGetThreadCount() : 0;
  // Resizing may move threads, which the move rules allow because ProcessEndAbilities has just
  // left every thread idle.
  if (mThreads.GetCount() != tracks) mThreads.SetCount(tracks);
  // New threads start with no process and index 0, so each thread is given both on every bind.
  for (uint32_t i = 0; i < tracks; ++i) {
    mThreads[i].mProcess = this;
    mThreads[i].mIndex = i;
  }
  UpdateThreads(mFrame);
}

void COrbScriptProcess::UpdateThreads(float frame) {
  CScript* script = mScript;
  if (!script) return;
  float f = 0.0f;
  // `valid` is false during an edit or when the frame count is not a positive finite number; every
  // thread then goes idle.
  const bool valid = script->ScriptWrapFrame(frame, f);
  // An ability's AbilityInit may edit or remove the script, which binds the
  // process again or unbinds it: stop then.
  const uint32_t bindings = mBindings;
  COrbScriptThread* threads = mThreads.GetData();
  // The count is fixed at the start, and the loop ends as soon as a bind or unbind moves
  // mBindings.
  for (uint32_t i = 0, n = mThreads.GetCount(); i < n && mBindings == bindings; ++i) threads[i].ThreadUpdate(valid, f);
}

void COrbScriptProcess::CheckStamp() {
  // Rebinding here keeps mFrame, so threads restart at the current frame.
  if (mScript && mScript->ScriptGetStamp() != mStamp) ProcessBind(mEntity, mScript, false);
}

uint32_t COrbScriptProcess::EntScriptProcessGetThreadCount() {
  CheckStamp();
  return mThreads.GetCount();
}

IEntScriptThread* COrbScriptProcess::EntScriptProcessGetThread(uint32_t index) {
  CheckStamp();
  return index < mThreads.GetCount() ? &mThreads[index] : nullptr;
}

void COrbScriptProcess::EntScriptProcessSetFrame(float frame) {
  if (!mScript) return;
  CheckStamp();
  // An unchanged frame does nothing, since binding has already updated the threads at mFrame.
  if (frame == mFrame) return;
  mFrame = frame;
  UpdateThreads(frame);
}

void COrbScriptProcess::EntScriptProcessSetBlend(float blend) {
  // Clamps to 0 to 1, for example 1.5 becomes 1 and -0.2 becomes 0.
  mBlend = blend < 0.0f ? 0.0f : (blend > 1.0f ? 1.0f : blend);
}

void COrbScriptProcess::EntScriptProcessAddNotify(float time, const char* text) {
  uint32_t i = mNotifies.AddDefault(1);
  mNotifies[i].time = time;
  mNotifies[i].text = text;
}

float COrbScriptProcess::EntScriptProcessGetNotifyTime(uint32_t index) {
  return index < mNotifies.GetCount() ? mNotifies[index].time : 0.0f;
}

const char* COrbScriptProcess::EntScriptProcessGetNotifyText(uint32_t index) {
  // Out of range gives null, whereas the time getter gives 0.
  return index < mNotifies.GetCount() ? *mNotifies[index].text : nullptr;
}

bool COrbScriptProcess::EntScriptProcessEval() {
  CheckStamp();
  bool any = false;
  const uint32_t bindings = mBindings;
  COrbScriptThread* threads = mThreads.GetData();
  for (uint32_t i = 0, n = mThreads.GetCount(); i < n && mBindings == bindings; ++i)
    if (AAbility* ability = threads[i].mAbility) any |= ability->AbilityEval();
  return any;
}

EEntVertexEvalBufferUse COrbScriptProcess::EntScriptProcessVertexEvalGetUse(EEntVertexEvalBuffer buffer) {
  CheckStamp();
  EEntVertexEvalBufferUse use = ENT_VERTEXEVAL_USE_NONE;
  for (uint32_t i = 0; i < mThreads.GetCount(); ++i) {
    AAbility* ability = mThreads[i].mAbility;
    if (!ability) continue;
    EEntVertexEvalBufferUse u = ability->AbilityVertexEvalGetUse(buffer);
    // STRONGEST ends the search at once; USED is remembered; any other value leaves `use`
    // unchanged.
    if (u == ENT_VERTEXEVAL_USE_STRONGEST) return u;
    if (u == ENT_VERTEXEVAL_USE_USED) use = u;
  }
  return use;
}

bool COrbScriptProcess::EntScriptProcessVertexEval(CEntVertexEval& eval) {
  CheckStamp();
  bool any = false;
  const uint32_t bindings = mBindings;
  COrbScriptThread* threads = mThreads.GetData();
  for (uint32_t i = 0, n = mThreads.GetCount(); i < n && mBindings == bindings; ++i)
    if (AAbility* ability = threads[i].mAbility) any |= ability->AbilityVertexEval(eval);
  return any;
}

}  // namespace TRV
