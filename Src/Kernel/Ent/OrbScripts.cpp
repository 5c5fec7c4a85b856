// The scripts object, its data and the scripts and items it holds.
#include "Ent/OrbScripts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Ent/OrbScriptProcess.h"
#include "Orb/EntEntity.h"
#include "Orb/ModelBlock.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbScripts, ROrbScriptsBase, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbScripts)
TRV_IMPLEMENT_CLASS_RECORD(ROrbScriptsData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbScriptsData)

namespace {

const char* const kCountAttrs[] = {"ScriptCount", "ItemCount", "ParamCount", "ValueCount"};

}  // namespace

void ROrbScripts::StaticClassInit() {
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbScripts");
  c->OrbObjClassSetLabelText("Entity Scripts");
  c->OrbObjClassSetDescription(
      "These objects contain command scripts for manipulating\n"
      "entities at runtime, using static animation frame sequences\n"
      "and/or dynamic animation effects.\n");
  c->OrbObjClassSetDataClass(ROrbScriptsData::StaticGetClass());
  c->OrbObjClassSetImage(157, LIB_GetLibraryHandle());
}

void ROrbScriptsData::StaticClassInit() {
  sClass->OrbObjDataClassSetVersion(1);
  // Scripts stay in memory while the workspace is open: processes run them.
  sClass->OrbObjDataClassSetFlushable(false);
  // Saved values are merged into the parameters the ability classes have now, so
  // a block written before a class changed need not read back byte for byte.
  sClass->OrbObjDataClassSetReadsBack(false);
}

// ---- items ------------------------------------------------------------------

void ROrbScriptsData::SScriptItem::ItemSetClass(AClass* cls) {
  abilityClass = cls;
  if (cls) {
    className = cls->AbilityClassGetNameRef(false);
    params.ParamListCopy(cls->AbilityClassGetParams());
  } else {
    className = COrbRefString();
    params.ParamListClear();
  }
}

// ---- scripts ----------------------------------------------------------------

ROrbScriptsData::CScript::CScript(ROrbScripts* group, const char* name, IOrbAttrTable* attributes)
    : mName(name), mGroup(group), mSerial(ENT_NextSerial()) {
  if (group) mAttributes = group->OrbObjCreatePrivateAttributes(attributes);
}

ROrbScriptsData::CScript::~CScript() {
  // Abilities may spawn or end processes as they exit: work on a copy of the list.
  TDatArray<COrbScriptProcess*> bound(mProcesses);
  for (COrbScriptProcess* process : bound)
    if (process && ScriptListsProcess(process)) process->ProcessUnbind();
  mProcesses.Clear();
  mProcessAt.clear();
  for (SScriptItem* item : mItems) delete item;
  mItems.Clear();
  if (mAttributes) mAttributes->AttrTableRelease();
}

IEntScriptGroup* ROrbScriptsData::CScript::EntScriptGetGroup() { return mGroup; }

IEntScriptProcess* ROrbScriptsData::CScript::EntScriptSpawnProcess(REntEntity* entity) {
  if (!entity) return nullptr;
  REntEntity* owner = entity->EntityGetScriptGroupEntity(mGroup);
  COrbScriptProcess* process = new COrbScriptProcess();
  process->ProcessBind(owner ? owner : entity, this, true);
  process->EntScriptProcessSetBlend(1.0f);
  process->EntScriptProcessSetBlendTime(0.0f);
  process->EntScriptProcessSetFlags(1);
  uint32_t n = 0;
  CDatString refusal;
  // A count no record can back starts the script without notifications; the log says
  // so rather than a box, as an agent may start the script on every pass.
  if (!SCRIPTS_NotifyCount(mAttributes, *mName, n, refusal)) LOG_Logf("%s; no notification is listed.", *refusal);
  for (uint32_t i = 0; i < n; ++i)
    process->EntScriptProcessAddNotify(mAttributes->AttrTableGetFloatNamed("NotifyTime", i, 0.0f),
                                       mAttributes->AttrTableGetStringNamed("NotifyText", i, ""));
  return process;
}

bool SCRIPTS_NotifyCount(IOrbAttrTable* attributes, const char* script, uint32_t& count, CDatString& refusal) {
  count = 0;
  const int32_t n = attributes ? attributes->AttrTableGetIntNamed("NotifyCount", 0, 0) : 0;
  if (n > SCRIPTS_NOTIFY_COUNT_MAX) {
    refusal = CDatString();
    refusal.Appendf("The attribute \"NotifyCount\" %d of the script \"%s\" is outside the range 0 to %d", int(n),
                   script ? script : "", int(SCRIPTS_NOTIFY_COUNT_MAX));
    return false;
  }
  count = n > 0 ? uint32_t(n) : 0;
  return true;
}

void ROrbScriptsData::CScript::ScriptSetFrameRate(float rate) {
  ScriptEditBegin();
  mFrameRate = rate;
  ScriptEditEnd();
}

void ROrbScriptsData::CScript::ScriptSetFrameCount(float count) {
  ScriptEditBegin();
  mFrameCount = count;
  ScriptEditEnd();
}

ROrbScriptsData::SScriptItem* ROrbScriptsData::CScript::ScriptAddItem() {
  ScriptEditBegin();
  SScriptItem* item = new SScriptItem;
  mItems.AddItem(item);
  ScriptEditEnd();
  return item;
}

bool ROrbScriptsData::CScript::ScriptRemoveItem(uint32_t index) {
  if (index >= mItems.GetCount()) return false;
  ScriptEditBegin();
  SScriptItem* item = mItems[index];
  mItems.Remove(index);
  delete item;
  ScriptEditEnd();
  return true;
}

void ROrbScriptsData::CScript::ScriptEditBegin() {
  if (mEditDepth++ > 0) return;
  // End every running ability while the items it reads are intact. Exits may
  // spawn or end processes: work on a copy of the list.
  TDatArray<COrbScriptProcess*> bound(mProcesses);
  for (COrbScriptProcess* process : bound)
    if (process && ScriptListsProcess(process)) process->ProcessEndAbilities();
}

void ROrbScriptsData::CScript::ScriptEditEnd() {
  if (mEditDepth == 0 || --mEditDepth > 0) return;
  ++mStamp;
  RebuildThreadInfo();
  TDatArray<COrbScriptProcess*> bound(mProcesses);
  for (COrbScriptProcess* process : bound)
    if (process && ScriptListsProcess(process))
      process->ProcessBind(process->EntScriptProcessGetEntity(), this, false);
}

void ROrbScriptsData::CScript::BuildThreadInfo() {
  if (mEditDepth > 0 || mProcessAt.empty()) {
    RebuildThreadInfo();
    return;
  }
  ScriptEditBegin();
  ScriptEditEnd();
}

namespace {

uint64_t sTimelineSortSteps = 0;
uint64_t sProcessListSteps = 0;

typedef ROrbScriptsData::SThreadInfoBlock SBlock;

// Orders blocks as adding them one at a time would, each item going before every
// earlier one that starts at or after it: by start frame, items starting together
// in reverse order of adding (of those only the last block has a length, so the
// earliest added item is the one that runs). An item whose start is not a number
// compares as neither before nor after anything, so it stays where it was added
// and nothing moves past it: each run between two such items is sorted on its own.
void OrderBlocks(SBlock* blocks, uint32_t count) {
  auto earlier = [](const SBlock& a, const SBlock& b) {
    ++sTimelineSortSteps;
    return a.item->startFrame < b.item->startFrame;
  };
  for (uint32_t from = 0; from < count;) {
    uint32_t to = from;
    while (to < count && !std::isnan(blocks[to].item->startFrame)) ++to;
    std::reverse(blocks + from, blocks + to);
    std::stable_sort(blocks + from, blocks + to, earlier);
    from = to + 1;
  }
}

}  // namespace

uint64_t ROrbScriptsData::CScript::StaticTimelineSortSteps() { return sTimelineSortSteps; }

uint64_t ROrbScriptsData::CScript::StaticProcessListSteps() { return sProcessListSteps; }

const TDatArray<COrbScriptProcess*>& ROrbScriptsData::CScript::ScriptGetProcesses() const {
  if (mProcesses.GetCount() != mProcessAt.size()) CompactProcesses();
  return mProcesses;
}

void ROrbScriptsData::CScript::ScriptListProcess(COrbScriptProcess* process) {
  ++sProcessListSteps;
  if (mProcessAt.emplace(process, mProcesses.GetCount()).second) mProcesses.AddItem(process);
}

// A saved state may bind tens of thousands of processes to one script; removing
// each from the middle of the list would move all behind it.
void ROrbScriptsData::CScript::ScriptUnlistProcess(COrbScriptProcess* process) {
  ++sProcessListSteps;
  const auto found = mProcessAt.find(process);
  if (found == mProcessAt.end()) return;
  mProcesses[found->second] = nullptr;
  mProcessAt.erase(found);
  // Gaps are closed once they outnumber the bound: each costs one move at most.
  if (mProcesses.GetCount() > 2 * mProcessAt.size() + 8) CompactProcesses();
}

void ROrbScriptsData::CScript::CompactProcesses() const {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < mProcesses.GetCount(); ++i) {
    ++sProcessListSteps;
    if (COrbScriptProcess* process = mProcesses[i]) {
      mProcesses[kept] = process;
      mProcessAt[process] = kept++;
    }
  }
  mProcesses.SetCount(kept);
}

ROrbScriptsData::CScript::STrack* ROrbScriptsData::CScript::FindTrack(uint32_t thread) const {
  STrack* first = const_cast<STrack*>(mThreadInfo.GetData());
  STrack* last = first + mThreadInfo.GetCount();
  STrack* at = std::lower_bound(first, last, thread, [](const STrack& t, uint32_t n) { return t.thread < n; });
  return at != last && at->thread == thread ? at : nullptr;
}

const TDatArray<ROrbScriptsData::SThreadInfoBlock>* ROrbScriptsData::CScript::ScriptGetThreadBlocks(
    uint32_t thread) const {
  static const TDatArray<SThreadInfoBlock> kNoBlocks;
  if (thread >= mThreadCount) return nullptr;
  const STrack* track = FindTrack(thread);
  return track ? &track->blocks : &kNoBlocks;
}

void ROrbScriptsData::CScript::RebuildThreadInfo() {
  std::vector<uint32_t> threads;
  threads.reserve(mItems.GetCount());
  for (SScriptItem* item : mItems) threads.push_back(item->thread);
  std::sort(threads.begin(), threads.end());
  threads.erase(std::unique(threads.begin(), threads.end()), threads.end());
  mThreadCount = threads.empty() ? 0 : threads.back() + 1;
  // Keep the arrays' blocks when the shape is unchanged: only their contents move.
  bool same = mThreadInfo.GetCount() == threads.size();
  for (uint32_t t = 0; same && t < threads.size(); ++t) same = mThreadInfo[t].thread == threads[t];
  if (!same) {
    mThreadInfo.Clear();
    mThreadInfo.AddDefault(uint32_t(threads.size()));
    for (uint32_t t = 0; t < threads.size(); ++t) mThreadInfo[t].thread = threads[t];
  }
  for (STrack& track : mThreadInfo) track.blocks.Remove(0, track.blocks.GetCount());
  for (SScriptItem* item : mItems) {
    if (item->flags & ITEM_DISABLED) continue;
    SThreadInfoBlock block;
    block.item = item;
    FindTrack(item->thread)->blocks.AddItem(block);
  }
  for (STrack& track : mThreadInfo) {
    TDatArray<SThreadInfoBlock>& blocks = track.blocks;
    OrderBlocks(blocks.GetData(), blocks.GetCount());
    for (uint32_t k = 0; k < blocks.GetCount(); ++k) {
      if (k + 1 < blocks.GetCount()) {
        float d = blocks[k + 1].item->startFrame - blocks[k].item->startFrame;
        blocks[k].duration = d < 1e-6f ? 0.0f : d;
      } else {
        blocks[k].duration = mFrameCount;
      }
    }
  }
}

bool ROrbScriptsData::CScript::ScriptWrapFrame(float frame, float& wrapped) const {
  // No timeline to wrap on, or an edit under way: nothing covers any frame.
  if (mEditDepth > 0 || !(mFrameCount > 0.0f) || !std::isfinite(mFrameCount) || !std::isfinite(frame)) return false;
  // The remainder has the sign of the frame; it is exact in floats.
  wrapped = frame >= 0.0f && frame < mFrameCount ? frame : std::fmod(frame, mFrameCount);
  return true;
}

ROrbScriptsData::SThreadInfoBlock* ROrbScriptsData::CScript::ThreadInfoBlockForWrapped(uint32_t thread, float f) {
  STrack* track = FindTrack(thread);
  if (!track) return nullptr;
  TDatArray<SThreadInfoBlock>& blocks = track->blocks;
  for (uint32_t k = 0; k < blocks.GetCount(); ++k)
    if (blocks[k].BlockCovers(f)) return &blocks[k];
  return nullptr;
}

ROrbScriptsData::SThreadInfoBlock* ROrbScriptsData::CScript::ThreadInfoBlockForFrame(uint32_t thread, float frame) {
  float f;
  return ScriptWrapFrame(frame, f) ? ThreadInfoBlockForWrapped(thread, f) : nullptr;
}

// ---- data -------------------------------------------------------------------

ROrbScriptsData::ROrbScriptsData() = default;

ROrbScriptsData::~ROrbScriptsData() { ScriptsClear(); }

ROrbScripts* ROrbScriptsData::ScriptsGetOwner() { return ObjCast<ROrbScripts>(OrbObjDataGetObject()); }

ROrbScriptsData::CScript* ROrbScriptsData::ScriptsAppend(const char* name, IOrbAttrTable* attributes) {
  CScript* script = new CScript(ScriptsGetOwner(), name, attributes);
  mScripts.AddItem(script);
  return script;
}

bool ROrbScriptsData::ScriptsRemove(uint32_t index) {
  if (index >= mScripts.GetCount()) return false;
  CScript* script = mScripts[index];
  mScripts.Remove(index);
  delete script;
  return true;
}

void ROrbScriptsData::ScriptsClear() {
  while (mScripts.GetCount()) ScriptsRemove(mScripts.GetCount() - 1);
  mScripts.Clear();
}

uint32_t ROrbScriptsData::ScriptsCountItems() const {
  uint32_t n = 0;
  for (CScript* s : mScripts) n += s->mItems.GetCount();
  return n;
}

uint32_t ROrbScriptsData::ScriptsCountRecords() const {
  uint32_t n = 0;
  for (CScript* s : mScripts) {
    n += StaticSavedAttrCount(s->mAttributes);
    for (SScriptItem* item : s->mItems) n += item->params.GetCount();
  }
  return n;
}

uint32_t ROrbScriptsData::ScriptsCountValues() const {
  uint32_t n = 0;
  for (CScript* s : mScripts) {
    n += StaticSavedAttrCount(s->mAttributes);
    for (SScriptItem* item : s->mItems)
      for (AClass::IParam* p : item->params) n += p->ParamGetValueCount();
  }
  return n;
}

bool ROrbScriptsData::StaticIsSavedAttr(IOrbAttrTable* table, uint32_t handle) {
  return table->AttrTableGetType(handle) != IOrbAttrTable::ATTR_FREE &&
         !(table->AttrTableGetFlags(handle) & IOrbAttrTable::ATTR_FLAG_NOSAVE);
}

uint32_t ROrbScriptsData::StaticSavedAttrCount(IOrbAttrTable* table) {
  if (!table) return 0;
  uint32_t n = 0;
  for (uint32_t h = 1; h <= table->AttrTableGetCount(); ++h)
    if (StaticIsSavedAttr(table, h)) ++n;
  return n;
}

// ---- object -----------------------------------------------------------------

ROrbScripts::ROrbScripts() = default;

ROrbScripts::~ROrbScripts() {
  // The scripts go first, while the object is whole: their processes' abilities
  // exit as they are unbound.
  if (ROrbScriptsData* data = OrbScriptsGetData(true)) data->ScriptsClear();
}

ROrbScriptsData* ROrbScripts::OrbScriptsGetData(bool loadedOnly) {
  return ObjCast<ROrbScriptsData>(OrbObjGetData(loadedOnly));
}

uint32_t ROrbScripts::EntScriptGroupGetScriptCount() {
  ROrbScriptsData* data = OrbScriptsGetData();
  return data ? data->ScriptsGetCount() : 0;
}

IEntScript* ROrbScripts::EntScriptGroupGetScript(uint32_t index) {
  ROrbScriptsData* data = OrbScriptsGetData();
  return data ? data->ScriptsGet(index) : nullptr;
}

IEntScript* ROrbScripts::EntScriptGroupGetScriptNamed(const char* name) {
  if (!name) return nullptr;
  ROrbScriptsData* data = OrbScriptsGetData();
  if (!data) return nullptr;
  COrbRefString wanted(name);
  for (uint32_t i = 0; i < data->ScriptsGetCount(); ++i)
    if (data->ScriptsGet(i)->ScriptGetNameRef() == wanted) return data->ScriptsGet(i);
  return nullptr;
}

void ROrbScripts::OrbObjInitAttributes() {
  IOrbAttrTable* table = OrbObjGetAttributes();
  for (const char* name : kCountAttrs) {
    uint32_t handle = table->AttrTableFind(name, 0);
    if (!handle) {
      handle = table->AttrTableFindOrAdd(name, 0);
      if (!handle) continue;
      table->AttrTableSetInt(handle, 0);
    }
    table->AttrTableSetFlags(handle, table->AttrTableGetFlags(handle) | IOrbAttrTable::ATTR_FLAG_NOTIFYGET |
                                         IOrbAttrTable::ATTR_FLAG_PROTECTED);
  }
  uint32_t share = table->AttrTableFind("AutoShare", 0);
  if (!share) {
    share = table->AttrTableFindOrAdd("AutoShare", 0);
    if (share) table->AttrTableSetString(share, "");
  }
  if (share) table->AttrTableSetFlags(share, table->AttrTableGetFlags(share) | IOrbAttrTable::ATTR_FLAG_NOTIFYSET);
  // Reading an existing attribute as text never gives null: an initialised group
  // is shared.
  OrbScriptsSetShared(table->AttrTableGetString(share, nullptr) != nullptr);
}

bool ROrbScripts::OrbObjAttributeGet(uint32_t handle) {
  // Only while the payload is loaded (never while it is being loaded, when the
  // loader needs the stored counts).
  ROrbScriptsData* data = OrbScriptsGetData(true);
  if (!data || data->ScriptsIsLoading()) return true;
  if (ORB_IsAttr(this, handle, "ScriptCount"))
    ORB_SetCountAttr(this, handle, data->ScriptsGetCount());
  else if (ORB_IsAttr(this, handle, "ItemCount"))
    ORB_SetCountAttr(this, handle, data->ScriptsCountItems());
  else if (ORB_IsAttr(this, handle, "ParamCount"))
    ORB_SetCountAttr(this, handle, data->ScriptsCountRecords());
  else if (ORB_IsAttr(this, handle, "ValueCount"))
    ORB_SetCountAttr(this, handle, data->ScriptsCountValues());
  return true;
}

bool ROrbScripts::OrbObjAttributeSet(uint32_t handle) {
  if (ORB_IsAttr(this, handle, "AutoShare"))
    OrbScriptsSetShared(OrbObjGetAttributes()->AttrTableGetString(handle, nullptr) != nullptr);
  return true;
}

}  // namespace TRV
