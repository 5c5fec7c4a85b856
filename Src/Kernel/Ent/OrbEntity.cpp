// The run-time entity: scripts, channels, nodes, materials, attachments,
// properties and vertex evaluation. The state record is in OrbEntityState.cpp.
#include "Ent/OrbEntity.h"
#include "Ent/OrbBlueprint.h"

#include <bit>
#include <cstring>
#include <strings.h>

#include "Core/Str.h"
#include "Ent/OrbScriptProcess.h"
#include "Ent/OrbScripts.h"
#include "Orb/BoneRotation.h"
#include "Orb/EntAttachment.h"
#include "Orb/EntMaterial.h"
#include "Orb/EntModel.h"
#include "Orb/EntNode.h"
#include "Orb/EntPropertyObject.h"
#include "Orb/EntVertexEval.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbScriptsBase.h"

namespace TRV {

TRV_IMPLEMENT_CLASS(ROrbEntity, REntEntity, RClass)

// One property: a named object hung on the entity.
class ROrbEntity::CProperty final : public IEntProperty, public TDatListItem<CProperty> {
 public:
  // The hash is computed once here, so each lookup compares one integer before it compares the
  // names. Any nonzero flags value passed to EntityAddProperty arrives as notOwned.
  CProperty(const char* name, REntPropertyObject* object, bool notOwned)
      : mName(name), mHash(STR_Hashi(name)), mObject(object), mNotOwned(notOwned) {}
  // After this call the record is freed, so the caller must not touch it again. The entity's
  // destructor loop depends on each call taking the head out of the ring.
  bool PropertyDestroy() override {
    if (!mNotOwned) delete mObject;
    mObject = nullptr;
    delete this;  // leaves the ring
    return true;
  }
  const char* PropertyGetName() override { return *mName; }
  REntPropertyObject* PropertyGetObject() override { return mObject; }
  // Equal hashes can still come from different names, so the case-insensitive compare decides. The
  // hash only rules out most records cheaply.
  bool Matches(uint32_t hash, const char* name) const { return mHash == hash && strcasecmp(*mName, name) == 0; }

  using TDatListItem<CProperty>::operator new;
  using TDatListItem<CProperty>::operator delete;

 private:
  CDatString mName;
  uint32_t mHash;  // STR_Hashi of the name
  REntPropertyObject* mObject;
  bool mNotOwned;
};

namespace {

// n must be 1 to 31, because a shift by 32 is undefined; the calls use 3 to 19. Example:
// Rotl(0x80000001, 1) gives 0x00000003.
uint32_t Rotl(uint32_t v, uint32_t n) { return (v << n) | (v >> (32 - n)); }
// Mixes the float's raw bits, so 0.0 and -0.0 give different signatures.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// The never-reused numbers that stand for a process and its script in the change
// signature: an address can be reused by the next object and look unchanged.
uint32_t ProcessSerial(IEntScriptProcess* p) {
  // A process of another class gives 0, so in the signature only its frame can tell it apart.
  auto* process = dynamic_cast<COrbScriptProcess*>(p);
  return process ? process->ProcessGetSerial() : 0;
}
uint32_t ScriptSerial(IEntScriptProcess* p) {
  auto* script = p ? dynamic_cast<ROrbScriptsData::CScript*>(p->EntScriptProcessGetScript()) : nullptr;
  return script ? script->ScriptGetSerial() : 0;
}

template <typename T>
T* At(TDatArray<CRefPtr>& refs, uint32_t index) {
  // Null for an index past the end, an empty slot, or an object of another class.
  return index < refs.GetCount() ? ObjCast<T>(refs[index].GetObject()) : nullptr;
}

// Makes room for `index`, deletes what was there and stores `object`.
template <typename T>
void Place(TDatArray<CRefPtr>& refs, uint32_t index, T* object) {
  // Grows with empty references. For example, with count 2 and index 4, three entries are added
  // and slots 2 and 3 stay empty. The old object is deleted only after the new one is stored, and
  // never when the same object is placed again.
  if (index >= refs.GetCount()) refs.AddDefault(index + 1 - refs.GetCount());
  RObject* old = refs[index].GetObject();
  refs[index].Set(object);
  if (old && old != object) delete old;
}

}  // namespace

ROrbEntity::ROrbEntity() = default;

ROrbEntity::~ROrbEntity() {
  // With false, each channel's outgoing place is cleared and deleted before its current one; this
  // is done before the channels array is cleared.
  DeleteProcesses(false);
  mChannels.Clear();
  // Nodes leave the node tree first, so no node is deleted while others hang on it.
  for (CRefPtr& ref : mNodes)
    if (REntNode* node = ObjCast<REntNode>(ref.GetObject())) node->TreeSetParent(nullptr);
  // Only after every node has left the tree is any node deleted.
  for (CRefPtr& ref : mNodes) delete ref.GetObject();
  mNodes.Clear();
  for (CRefPtr& ref : mMaterials) delete ref.GetObject();
  mMaterials.Clear();
  for (CRefPtr& ref : mAttachments) delete ref.GetObject();
  mAttachments.Clear();
  if (IEntAgent* agent = mAgent) {
    // The member is cleared before the release, so the entity no longer hands the agent out while
    // it is being released.
    mAgent = nullptr;
    agent->EntAgentRelease();
  }
  while (mProperties.ListIsLinked()) mProperties.ListGetNext()->PropertyDestroy();
}

// Goes through EntityGetProcess and EntitySetProcess, so a process held in another entity's
// channel is fetched from there, removed there, and then deleted here.
void ROrbEntity::DeleteProcesses(bool currentFirst) {
  for (uint32_t c = 0; c < mChannels.GetCount(); ++c) {
    for (int k = 0; k < 2; ++k) {
      const bool outgoing = currentFirst ? k == 1 : k == 0;
      IEntScriptProcess* process = EntityGetProcess(c, outgoing);
      EntitySetProcess(c, nullptr, outgoing);
      delete process;
    }
  }
}

// ---- set-up -----------------------------------------------------------------

void ROrbEntity::EntitySetModel(ROrbModelBase* model) { mModel.Set(model); }
ROrbModelBase* ROrbEntity::EntityGetModelObject() { return ObjCast<ROrbModelBase>(mModel.GetObject()); }
void ROrbEntity::EntitySetBlueprint(ROrbObject* blueprint) { mBlueprint.Set(blueprint); }
ROrbObject* ROrbEntity::EntityGetBlueprint() { return ObjCast<ROrbObject>(mBlueprint.GetObject()); }

void ROrbEntity::EntitySetAgent(IEntAgent* agent) {
  // Setting the current agent again returns early, so it is not released while still in use.
  if (agent == mAgent) return;
  IEntAgent* old = mAgent;
  mAgent = agent;
  if (old) old->EntAgentRelease();
}

void ROrbEntity::EntityAddScriptGroup(ROrbScriptsBase* group, REntEntity* owner) {
  uint32_t i = mGroups.AddDefault(1);
  mGroups[i].group.Set(group);
  // A null owner records this entity as the one that supplied the group.
  mGroups[i].owner.Set(owner ? owner : this);
}

// ---- model ------------------------------------------------------------------

IEntModel* ROrbEntity::EntityGetModel() {
  ROrbModelBase* model = EntityGetModelObject();
  return model ? static_cast<IEntModel*>(model) : nullptr;
}

bool ROrbEntity::EntitySetCoords(const VCoords3& coords) {
  // Always succeeds; the coordinates are stored without any check.
  mCoords = coords;
  return true;
}

uint32_t ROrbEntity::EntityGetPointCount() {
  IEntModel* model = EntityGetModel();
  // Only the model's level 0 is counted; no model or no level gives 0.
  IEntModelLevel* level = model ? model->ModelGetLevel(0) : nullptr;
  return level ? level->LevelGetPointCount() : 0;
}

uint32_t ROrbEntity::EntityGetNormalCount() {
  IEntModel* model = EntityGetModel();
  IEntModelLevel* level = model ? model->ModelGetLevel(0) : nullptr;
  return level ? level->LevelGetNormalCount() : 0;
}

uint32_t ROrbEntity::EntityGetColorCount() {
  ROrbModelBase* model = EntityGetModelObject();
  return model ? model->OrbModelGetColorCount() : 0;
}

uint32_t ROrbEntity::EntityGetTextureStageCount() {
  ROrbModelBase* model = EntityGetModelObject();
  return model ? model->OrbModelGetTextureStageCount() : 0;
}

uint32_t ROrbEntity::EntityGetTexUVCount(uint32_t stage) {
  ROrbModelBase* model = EntityGetModelObject();
  return model ? model->OrbModelGetTexUVCount(stage) : 0;
}

IOrbAttrTable* ROrbEntity::EntityGetAttributes() {
  // A blueprint answers with its unified table, other objects with their own.
  ROrbObject* blueprint = EntityGetBlueprint();
  if (ROrbBlueprint* unified = ObjCast<ROrbBlueprint>(blueprint))
    if (IOrbAttrTable* table = unified->GetUnifiedAttributes()) return table;
  // A blueprint with no unified table falls back to its own attributes.
  return blueprint ? blueprint->OrbObjGetAttributes() : nullptr;
}

// ---- scripts ----------------------------------------------------------------

IEntScriptGroup* ROrbEntity::EntityGetScriptGroup(uint32_t index) {
  if (index >= mGroups.GetCount()) return nullptr;
  // Null when the weak reference lost its object or holds something that is not a scripts object.
  ROrbScriptsBase* group = ObjCast<ROrbScriptsBase>(mGroups[index].group.GetObject());
  return group ? static_cast<IEntScriptGroup*>(group) : nullptr;
}

REntEntity* ROrbEntity::EntityGetScriptGroupEntity(IEntScriptGroup* group) {
  // A null group, a group that is not registered, and an owner that has gone away all answer this
  // entity.
  if (!group) return this;
  for (uint32_t i = 0; i < mGroups.GetCount(); ++i) {
    if (EntityGetScriptGroup(i) != group) continue;
    REntEntity* owner = ObjCast<REntEntity>(mGroups[i].owner.GetObject());
    return owner ? owner : this;
  }
  return this;
}

uint32_t ROrbEntity::EntityGetScriptCount() {
  uint32_t n = 0;
  for (uint32_t i = 0; i < mGroups.GetCount(); ++i)
    if (IEntScriptGroup* g = EntityGetScriptGroup(i)) n += g->EntScriptGroupGetScriptCount();
  return n;
}

IEntScript* ROrbEntity::EntityGetScript(uint32_t index) {
  for (uint32_t i = 0; i < mGroups.GetCount(); ++i) {
    IEntScriptGroup* g = EntityGetScriptGroup(i);
    if (!g) continue;
    uint32_t count = g->EntScriptGroupGetScriptCount();
    // Scripts are numbered across the groups in registration order. With groups of 3 and 5
    // scripts, index 4 skips the first 3 and returns script 1 of the second group.
    if (index < count) return g->EntScriptGroupGetScript(index);
    index -= count;
  }
  return nullptr;
}

IEntScript* ROrbEntity::FindScript(const char* name, REntEntity* owner) {
  for (uint32_t i = 0; i < mGroups.GetCount(); ++i) {
    IEntScriptGroup* g = EntityGetScriptGroup(i);
    if (!g) continue;
    // Compares the stored owner reference, so a filtered search only sees groups that owner
    // supplied. The first match in registration order wins.
    if (owner && mGroups[i].owner.GetObject() != owner) continue;
    if (IEntScript* script = g->EntScriptGroupGetScriptNamed(name)) return script;
  }
  return nullptr;
}

IEntScript* ROrbEntity::EntityGetScriptNamed(const char* name) {
  if (!name) return nullptr;
  if (const char* colon = std::strchr(name, ':')) {
    // Split without a fixed buffer: names of any length.
    CDatString attachment;
    // The count includes the terminating zero written below.
    attachment.SetCount(uint32_t(colon - name) + 1);
    std::memcpy(attachment.GetData(), name, size_t(colon - name));
    attachment[uint32_t(colon - name)] = 0;
    const char* script = colon + 1;
    // An empty attachment part (":x") or empty script part ("a:") skips the attachment search.
    // Example: "gun:fire" looks for "fire" among the groups the child of attachment "gun"
    // supplied. If "gun" is missing or has no child, "gun:fire" is searched whole.
    if (colon != name && *script) {
      REntAttachment* a = EntityGetAttachmentNamed(*attachment);
      REntEntity* child = a ? a->AttachmentGetChildEntity() : nullptr;
      if (child) return FindScript(script, child);
    }
  }
  return FindScript(name, nullptr);
}

// ---- channels ---------------------------------------------------------------

bool ROrbEntity::EntitySetProcess(uint32_t channel, IEntScriptProcess* process, bool outgoing) {
  // Grows the channels so any channel number can be set.
  if (channel >= mChannels.GetCount()) mChannels.AddDefault(channel + 1 - mChannels.GetCount());
  const int k = outgoing ? 1 : 0;
  // If another entity held this place, its channel is cleared first. This never deletes a process:
  // the one replaced is left to the caller.
  if (REntEntity* owner = ObjCast<REntEntity>(mChannels[channel].owners[k].GetObject())) {
    mChannels[channel].owners[k].Set(nullptr);
    if (owner != this) owner->EntitySetProcess(channel, nullptr, outgoing);
  }
  // The caller may re-enter through the owner; take the place afresh.
  SChannel& place = mChannels[channel];
  place.owners[k].Set(nullptr);
  place.places[k] = nullptr;
  REntEntity* runner = process ? process->EntScriptProcessGetEntity() : nullptr;
  // A process that runs on another entity is stored in that entity's channel of the same number,
  // and only the owner is recorded here. A process with no entity is kept locally.
  if (process && runner && runner != this) {
    place.owners[k].Set(runner);
    runner->EntitySetProcess(channel, process, outgoing);
  } else {
    mChannels[channel].places[k] = process;
  }
  return true;
}

IEntScriptProcess* ROrbEntity::EntityGetProcess(uint32_t channel, bool outgoing) {
  if (channel >= mChannels.GetCount()) return nullptr;
  const int k = outgoing ? 1 : 0;
  REntEntity* owner = ObjCast<REntEntity>(mChannels[channel].owners[k].GetObject());
  // Follows the owner one step; that entity may itself forward the request further.
  if (owner && owner != this) return owner->EntityGetProcess(channel, outgoing);
  return mChannels[channel].places[k];
}

// ---- nodes, materials, attachments -------------------------------------------

bool ROrbEntity::EntitySetNode(uint32_t index, REntNode* node) {
  // Place deletes any node this replaces. Null empties the slot but keeps the count.
  Place(mNodes, index, node);
  if (node) {
    node->NodeSetEntity(this);
    node->NodeSetIndex(index);
  }
  return true;
}

REntNode* ROrbEntity::EntityGetNode(uint32_t index, bool model) {
  // True reads the model's shared node, not the entity's own clone.
  if (model) {
    ROrbModelBase* m = EntityGetModelObject();
    return m ? m->OrbModelGetNode(index) : nullptr;
  }
  return At<REntNode>(mNodes, index);
}

REntNode* ROrbEntity::EntityGetNodeNamed(const char* name, bool model) {
  if (!name) return nullptr;
  if (model) {
    ROrbModelBase* m = EntityGetModelObject();
    return m ? m->OrbModelGetNodeNamed(name) : nullptr;
  }
  for (uint32_t i = 0; i < mNodes.GetCount(); ++i) {
    REntNode* node = At<REntNode>(mNodes, i);
    // The first node in index order whose name matches, ignoring case, is returned.
    if (node && strcasecmp(node->NodeGetName(), name) == 0) return node;
  }
  return nullptr;
}

bool ROrbEntity::EntitySetMaterial(uint32_t index, REntMaterial* material) {
  Place(mMaterials, index, material);
  if (material) {
    material->MaterialSetEntity(this);
    material->MaterialSetIndex(index);
  }
  return true;
}

REntMaterial* ROrbEntity::EntityGetMaterial(uint32_t index, bool model) {
  if (model) {
    ROrbModelBase* m = EntityGetModelObject();
    return m ? m->OrbModelGetMaterial(index) : nullptr;
  }
  return At<REntMaterial>(mMaterials, index);
}

bool ROrbEntity::EntitySetAttachment(uint32_t index, REntAttachment* attachment) {
  Place(mAttachments, index, attachment);
  if (attachment) {
    attachment->AttachmentSetEntity(this);
    attachment->AttachmentSetIndex(index);
  }
  return true;
}

REntAttachment* ROrbEntity::EntityGetAttachment(uint32_t index) { return At<REntAttachment>(mAttachments, index); }

REntAttachment* ROrbEntity::EntityGetAttachmentNamed(const char* name) {
  if (!name) return nullptr;
  for (uint32_t i = 0; i < mAttachments.GetCount(); ++i) {
    REntAttachment* a = At<REntAttachment>(mAttachments, i);
    if (a && strcasecmp(a->AttachmentGetName(), name) == 0) return a;
  }
  return nullptr;
}

// ---- properties -------------------------------------------------------------

IEntProperty* ROrbEntity::EntityAddProperty(const char* name, REntPropertyObject* object, uint32_t flags) {
  // New records go in just before the sentinel, at the end of the ring. Duplicate names are
  // allowed, and a lookup returns whichever comes first.
  CProperty* property = new CProperty(name, object, flags != 0);
  property->ListLinkBefore(&mProperties);
  return property;
}

IEntProperty* ROrbEntity::EntityFindProperty(const char* name) {
  if (!name) return nullptr;
  const uint32_t hash = STR_Hashi(name);
  for (TDatListItem<CProperty>* link = mProperties.ListGetNextLink(); link != &mProperties;
       link = link->ListGetNextLink()) {
    CProperty* property = static_cast<CProperty*>(link);
    if (!property->Matches(hash, name)) continue;
    // The found record moves to the front, so repeated lookups of the same name stop at once. This
    // changes the order later lookups see.
    property->ListLinkAfter(&mProperties);
    return property;
  }
  return nullptr;
}

// ---- vertex evaluation --------------------------------------------------------

uint32_t ROrbEntity::EntityComputeSignature() {
  uint32_t h = 0;
  for (uint32_t i = 0; i < mChannels.GetCount(); ++i) {
    IEntScriptProcess* f = EntityGetProcess(i, true);
    IEntScriptProcess* s = EntityGetProcess(i, false);
    // The running hash and the channel number enter each round, so the same processes on different
    // channels give different results. An empty place mixes in a fixed constant instead of its
    // serial or frame.
    uint32_t a = Rotl(ProcessSerial(f) ^ Rotl(i ^ h, 3), 5);
    a = Rotl((f ? ScriptSerial(f) : 0x87654321u) ^ a, 7);
    a = Rotl(ProcessSerial(s) ^ Rotl((f ? Bits(f->EntScriptProcessGetFrame()) : 0x40490FDAu) ^ a, 11), 13);
    a = Rotl((s ? ScriptSerial(s) : 0x0FEDCBA9u) ^ a, 17);
    h = Rotl((s ? Bits(s->EntScriptProcessGetFrame()) : 0x402DF84Du) ^ a, 19);
  }
  float quat[4];
  ORB_QuatFromAxes(mCoords.axes, quat);
  h ^= Bits(mCoords.origin.x) ^ Bits(mCoords.origin.y) ^ Bits(mCoords.origin.z);
  for (float q : quat) h ^= Bits(q);
  const VVec3& sc = mCoords.scale;
  // Only the squared length of the scale is hashed. Scales (1,2,2) and (2,2,1) both give 9 and so
  // hash alike.
  h ^= Bits(sc.x * sc.x + sc.y * sc.y + sc.z * sc.z);
  // Setting bit 0 means the signature is never 0. A caller whose stored signature is 0 therefore
  // always gets a full evaluation.
  return h | 1u;
}

bool ROrbEntity::EntityVertexEval(CEntVertexEval& eval) {
  if (eval.control & CEntVertexEval::CONTROL_SKIP_UNCHANGED) {
    uint32_t h = EntityComputeSignature();
    // Unchanged: returns false and leaves every buffer untouched.
    if (h == eval.signature) return false;
    eval.signature = h;
  }
  uint32_t saved[CEntVertexEval::BUFFER_COUNT];
  for (uint32_t b = 0; b < CEntVertexEval::BUFFER_COUNT; ++b) {
    CEntVertexEval::SBuffer& buffer = eval.buffers[b];
    const uint32_t kind = CEntVertexEval::StaticBufferKind(b);
    // A wanted buffer with no data, a count of 0, or a missing second array loses WANTED. This
    // happens before the flags are saved, so the loss stays after the call.
    if (buffer.BufferIsWanted() &&
        (!buffer.data || buffer.count == 0 || ((buffer.flags & CEntVertexEval::BUFFER_SECOND) && !buffer.data2)))
      buffer.flags &= ~CEntVertexEval::BUFFER_WANTED;
    else if (!(buffer.flags & CEntVertexEval::BUFFER_REPLACED)) {
      // Channels are checked from last to first until some process claims the strongest use of
      // this buffer kind, which marks it REPLACED.
      for (uint32_t c = mChannels.GetCount(); c-- > 0 && !(buffer.flags & CEntVertexEval::BUFFER_REPLACED);) {
        for (bool outgoing : {true, false}) {
          IEntScriptProcess* p = EntityGetProcess(c, outgoing);
          if (p && p->EntScriptProcessVertexEvalGetUse(EEntVertexEvalBuffer(kind)) == ENT_VERTEXEVAL_USE_STRONGEST)
            buffer.flags |= CEntVertexEval::BUFFER_REPLACED;
        }
      }
    }
    saved[b] = buffer.flags;
    // Saved with REPLACED included. The model then sees these buffers as not wanted and leaves
    // them for the processes.
    if (buffer.flags & CEntVertexEval::BUFFER_REPLACED) buffer.flags &= ~CEntVertexEval::BUFFER_WANTED;
  }
  if (ROrbModelBase* model = EntityGetModelObject()) model->OrbModelVertexEval(this, eval);
  // The saved flags come back so the processes see WANTED again on the buffers the model skipped.
  for (uint32_t b = 0; b < CEntVertexEval::BUFFER_COUNT; ++b) eval.buffers[b].flags = saved[b];
  // Processes run in channel order, and within each channel the outgoing one runs before the
  // current one.
  for (uint32_t c = 0; c < mChannels.GetCount(); ++c)
    for (bool outgoing : {true, false})
      if (IEntScriptProcess* p = EntityGetProcess(c, outgoing)) p->EntScriptProcessVertexEval(eval);
  // Attachments update last, after the model and every process have written the buffers.
  for (uint32_t i = 0; i < mAttachments.GetCount(); ++i)
    if (REntAttachment* a = EntityGetAttachment(i)) a->AttachmentVertexUpdate(&eval);
  return true;
}

}  // namespace TRV
