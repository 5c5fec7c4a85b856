// The scripts object, its data and the scripts and items it holds.
#include "Ent/OrbScripts.h"

#include <cmath>

#include "Core/Lib.h"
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

ROrbScriptsData::CScript::CScript(ROrbScripts* group, const char* name) : mName(name), mGroup(group) {
  if (group) mAttributes = group->OrbObjCreatePrivateAttributes(nullptr);
}

ROrbScriptsData::CScript::~CScript() {
  for (SScriptItem* item : mItems) delete item;
  mItems.Clear();
  if (mAttributes) mAttributes->AttrTableRelease();
}

IEntScriptGroup* ROrbScriptsData::CScript::EntScriptGetGroup() { return mGroup; }

IEntScriptProcess* ROrbScriptsData::CScript::EntScriptSpawnProcess(REntEntity*) { return nullptr; }

void ROrbScriptsData::CScript::ScriptSetFrameRate(float rate) {
  mFrameRate = rate;
  ScriptItemsChanged();
}

void ROrbScriptsData::CScript::ScriptSetFrameCount(float count) {
  mFrameCount = count;
  ScriptItemsChanged();
}

ROrbScriptsData::SScriptItem* ROrbScriptsData::CScript::ScriptAddItem() {
  SScriptItem* item = new SScriptItem;
  mItems.AddItem(item);
  ScriptItemsChanged();
  return item;
}

bool ROrbScriptsData::CScript::ScriptRemoveItem(uint32_t index) {
  if (index >= mItems.GetCount()) return false;
  SScriptItem* item = mItems[index];
  mItems.Remove(index);
  delete item;
  ScriptItemsChanged();
  return true;
}

void ROrbScriptsData::CScript::ScriptItemsChanged() {
  ++mStamp;
  BuildThreadInfo();
}

void ROrbScriptsData::CScript::BuildThreadInfo() {
  uint32_t tracks = 0;
  for (SScriptItem* item : mItems)
    if (item->thread + 1 > tracks) tracks = item->thread + 1;
  // Keep the arrays' blocks when the shape is unchanged: only their contents move.
  if (mThreadInfo.GetCount() != tracks) {
    mThreadInfo.Clear();
    mThreadInfo.AddDefault(tracks);
  }
  for (TDatArray<SThreadInfoBlock>& blocks : mThreadInfo) blocks.Remove(0, blocks.GetCount());
  for (SScriptItem* item : mItems) {
    if (item->flags & ITEM_DISABLED) continue;
    // Stable insertion by start frame: of items starting together the earlier item
    // comes first, and so runs.
    TDatArray<SThreadInfoBlock>& blocks = mThreadInfo[item->thread];
    SThreadInfoBlock block;
    block.item = item;
    uint32_t at = blocks.AddItem(block);
    for (; at > 0 && blocks[at - 1].item->startFrame > item->startFrame; --at) blocks[at] = blocks[at - 1];
    blocks[at] = block;
  }
  for (TDatArray<SThreadInfoBlock>& blocks : mThreadInfo) {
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

ROrbScriptsData::SThreadInfoBlock* ROrbScriptsData::CScript::ThreadInfoBlockForFrame(uint32_t thread, float frame) {
  if (thread >= mThreadInfo.GetCount()) return nullptr;
  // No timeline to wrap on: nothing covers any frame.
  if (!(mFrameCount > 0.0f) || !std::isfinite(mFrameCount) || !std::isfinite(frame)) return nullptr;
  float f = float(std::fmod(double(frame), double(mFrameCount)));
  TDatArray<SThreadInfoBlock>& blocks = mThreadInfo[thread];
  for (uint32_t k = 0; k < blocks.GetCount(); ++k) {
    SThreadInfoBlock& b = blocks[k];
    float s = b.item->startFrame;
    if (b.duration != 0.0f && s <= f && f < s + b.duration) return &b;
  }
  return nullptr;
}

// ---- data -------------------------------------------------------------------

ROrbScriptsData::ROrbScriptsData() = default;

ROrbScriptsData::~ROrbScriptsData() { ScriptsClear(); }

ROrbScripts* ROrbScriptsData::ScriptsGetOwner() { return ObjCast<ROrbScripts>(OrbObjDataGetObject()); }

ROrbScriptsData::CScript* ROrbScriptsData::ScriptsAppend(const char* name) {
  CScript* script = new CScript(ScriptsGetOwner(), name);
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
ROrbScripts::~ROrbScripts() = default;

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
