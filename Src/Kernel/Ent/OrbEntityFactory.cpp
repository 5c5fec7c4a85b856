// The entity factory: a run-time entity built from a blueprint and a creation
// parameter string, and the attachments it hangs on it.
//
// Attachments build their child entities through the same call. A blueprint that is
// already being built further up the current call, and a script group met again on
// its own "ChildScripts" path, are skipped with a log line, so the factory always
// ends.
#include <cstring>

#include "Core/Log.h"
#include "Core/Str.h"
#include "Ent/EntScript.h"
#include "Ent/EntityParams.h"
#include "Ent/OrbBlueprint.h"
#include "Ent/OrbEntity.h"
#include "Ent/OrbEntityAttachment.h"
#include "Orb/AttrTable.h"
#include "Orb/EntMaterial.h"
#include "Orb/EntNode.h"
#include "Orb/OrbScriptsBase.h"

namespace TRV {

namespace {

// The blueprints being built by the factory calls now running, outermost first.
TDatArray<ROrbBlueprintBase*>& BlueprintsInProgress() {
  static TDatArray<ROrbBlueprintBase*> building;
  return building;
}

ROrbObject* ObjectAt(IOrbAttrTable* table, const char* name, uint32_t index) {
  const uint32_t handle = table ? table->AttrTableFind(name, index) : 0;
  return handle ? table->AttrTableGetObject(handle, nullptr) : nullptr;
}

// Calls `visit` for every group of `start` and, depth first, of its "ChildScripts"
// entries; a group met again on its own path is skipped with a log line.
template <typename Visit>
void WalkGroup(ROrbScriptsBase* start, TDatArray<ROrbScriptsBase*>& path, const Visit& visit) {
  if (path.FindItem(start) != TDatArray<ROrbScriptsBase*>::NotFound) {
    LOG_Logf("EntityFactoryNew: script group \"%s\" lists itself among its child scripts", start->OrbItemGetName());
    return;
  }
  visit(start);
  path.AddItem(start);
  IOrbAttrTable* own = start->OrbObjGetAttributes();
  for (uint32_t j = 0;; ++j) {
    ROrbScriptsBase* child = ObjCast<ROrbScriptsBase>(ObjectAt(own, "ChildScripts", j));
    if (!child) break;
    WalkGroup(child, path, visit);
  }
  path.Remove(path.GetCount() - 1);
}

// The script groups of a blueprint in factory order: the "Scripts" entries, then the
// shared groups whose "AutoShare" pattern matches the blueprint's file, each with
// its "ChildScripts" depth first.
template <typename Visit>
void WalkGroups(IOrbAttrTable* unified, const TDatArray<ROrbScriptsBase*>& shared, const char* fileName,
                const Visit& visit) {
  TDatArray<ROrbScriptsBase*> path;
  for (uint32_t i = 0;; ++i) {
    ROrbScriptsBase* group = ObjCast<ROrbScriptsBase>(ObjectAt(unified, "Scripts", i));
    if (!group) break;
    WalkGroup(group, path, visit);
  }
  for (ROrbScriptsBase* group : shared) {
    IOrbAttrTable* own = group->OrbObjGetAttributes();
    const char* pattern = own ? own->AttrTableGetStringNamed("AutoShare", 0, "") : "";
    if (pattern && *pattern && STR_FileWild(pattern, fileName)) WalkGroup(group, path, visit);
  }
}

// Builds the attachments described by `table` onto `entity`.
void BuildAttachments(ROrbEntity* entity, IOrbAttrTable* table, const CEntityParams& params) {
  if (!table) return;
  const uint32_t count = table->AttrTableGetIndexCount("Attach*");
  for (uint32_t i = 0; i < count; ++i) {
    const char* condition = table->AttrTableGetStringNamed("AttachParamCondition", i, "");
    if (condition && *condition && !params.Matches(condition)) continue;
    RClass* cls = RClass::StaticGetClassNamed(table->AttrTableGetStringNamed("AttachClass", i, "ROrbEntityAttachment"));
    if (!cls || !cls->IsDerivedFrom(REntAttachment::StaticGetClass())) continue;
    RObject* made = cls->New();
    REntAttachment* attachment = ObjCast<REntAttachment>(made);
    if (!attachment) {
      delete made;
      continue;
    }
    if (attachment->AttachmentInit(entity, table, i))
      entity->EntitySetAttachment(entity->EntityGetAttachmentCount(), attachment);
    else
      delete attachment;
  }
}

// Clears `building`'s last entry however the factory call ends.
class CBuildingScope {
 public:
  explicit CBuildingScope(ROrbBlueprintBase* blueprint) { BlueprintsInProgress().AddItem(blueprint); }
  ~CBuildingScope() { BlueprintsInProgress().Remove(BlueprintsInProgress().GetCount() - 1); }
  CBuildingScope(const CBuildingScope&) = delete;
  CBuildingScope& operator=(const CBuildingScope&) = delete;
};

}  // namespace

REntEntity* ROrbBlueprint::EntityFactoryNew(const char* params) {
  if (BlueprintsInProgress().FindItem(this) != TDatArray<ROrbBlueprintBase*>::NotFound) {
    LOG_Logf("EntityFactoryNew: \"%s\" is already being built; the attachment leading back to it is skipped",
             OrbItemGetName());
    return nullptr;
  }
  CBuildingScope building(this);
  if (!mUnified) BuildUnifiedAttributes();
  auto* entity = static_cast<ROrbEntity*>(ROrbEntity::StaticNew());
  // The entity is the caller's only once it is built: a build that stops early,
  // or that a box at a block's first use ends by an exception (a run that does
  // not answer it), deletes it.
  struct SBuilding {
    ROrbEntity* entity;
    ~SBuilding() { delete entity; }
  } owned{entity};
  entity->EntitySetBlueprint(this);
  IOrbAttrTable* unified = entity->EntityGetAttributes();
  ROrbModelBase* model = ObjCast<ROrbModelBase>(ObjectAt(unified, "Model", 0));
  if (!model) return nullptr;
  entity->EntitySetModel(model);

  // Copied: a read may hand out the table's one conversion buffer.
  TDatArray<CDatString> defaultTexts;
  for (uint32_t i = 0; i < unified->AttrTableGetIndexCount("DefaultParams"); ++i)
    defaultTexts.AddItem(CDatString(unified->AttrTableGetStringNamed("DefaultParams", i, "")));
  TDatArray<const char*> defaults;
  for (const CDatString& d : defaultTexts) defaults.AddItem(*d);
  TDatArray<char> joined;
  ENT_JoinParams(defaults, params, joined);
  CEntityParams list;
  list.Parse(joined.GetData());

  entity->EntitySetCoords(ENT_OriginCoords(
      VVec3(unified->AttrTableGetFloatNamed("OriginTranslateX", 0, 0.0f),
            unified->AttrTableGetFloatNamed("OriginTranslateY", 0, 0.0f),
            unified->AttrTableGetFloatNamed("OriginTranslateZ", 0, 0.0f)),
      unified->AttrTableGetFloatNamed("OriginRotateRoll", 0, 0.0f),
      unified->AttrTableGetFloatNamed("OriginRotatePitch", 0, 0.0f),
      unified->AttrTableGetFloatNamed("OriginRotateYaw", 0, 0.0f),
      unified->AttrTableGetFloatNamed("OriginScale", 0, 1.0f)));

  const uint32_t nodes = model->OrbModelGetNodeCount();
  for (uint32_t i = 0; i < nodes; ++i) {
    REntNode* source = model->OrbModelGetNode(i);
    entity->EntitySetNode(i, source ? source->NodeClone() : nullptr);
  }
  // A clone still names the model's parent node; it moves under the clone of it.
  for (uint32_t i = 0; i < nodes; ++i) {
    REntNode* node = entity->EntityGetNode(i, false);
    REntNode* parent = node ? node->TreeGetParent() : nullptr;
    if (!parent) continue;
    node->TreeSetParent(nullptr);
    if (REntNode* clone = entity->EntityGetNode(parent->NodeGetIndex(), false)) node->TreeSetParent(clone, true);
  }
  for (uint32_t i = 0; i < model->OrbModelGetMaterialCount(); ++i) {
    REntMaterial* source = model->OrbModelGetMaterial(i);
    entity->EntitySetMaterial(i, source ? source->MaterialClone() : nullptr);
  }

  TDatArray<ROrbScriptsBase*> shared;
  ROrbScriptsBase::StaticOrbScriptsGetSharedScripts(shared);
  ROrbTreeItem* file = TreeGetParent() ? ObjCast<ROrbTreeItem>(TreeGetParent()) : nullptr;
  const CDatString fileName = file ? file->OrbItemGetFullName(false) : CDatString();

  BuildAttachments(entity, unified, list);
  WalkGroups(unified, shared, *fileName, [&](ROrbScriptsBase* group) {
    BuildAttachments(entity, group->OrbObjGetAttributes(), list);
  });
  TDatArray<ROrbScriptsBase*> groups;
  WalkGroups(unified, shared, *fileName, [&](ROrbScriptsBase* group) {
    entity->EntityAddScriptGroup(group, entity);
    groups.AddItem(group);
  });

  TDatArray<COrbRefString> channels;
  for (ROrbScriptsBase* group : groups) {
    IOrbAttrTable* attributes = group->EntScriptGroupGetAttributes();
    for (uint32_t j = 0; attributes; ++j) {
      const char* name = attributes->AttrTableGetStringNamed("AutoAgentChannel", j, "");
      if (!name || !*name) break;
      channels.AddItem(COrbRefString(name));
    }
  }
  if (ROrbAgentBase* agent = ObjCast<ROrbAgentBase>(ObjectAt(unified, "Agent", 0)))
    if (IEntAgent* made = agent->OrbAgentCreateEntAgent(entity, channels)) entity->EntitySetAgent(made);
  for (ROrbScriptsBase* group : groups) {
    if (entity->EntityGetAgent()) break;
    if (ROrbAgentBase* agent = ObjCast<ROrbAgentBase>(ObjectAt(group->OrbObjGetAttributes(), "DefaultAgent", 0)))
      if (IEntAgent* made = agent->OrbAgentCreateEntAgent(entity, channels)) entity->EntitySetAgent(made);
  }

  // Groups of proxied attachments' entities join for the start-up actions only.
  TDatArray<ROrbScriptsBase*> startup(groups);
  for (uint32_t i = 0; i < entity->EntityGetAttachmentCount(); ++i) {
    REntAttachment* attachment = entity->EntityGetAttachment(i);
    REntEntity* child = attachment ? attachment->AttachmentGetChildEntity() : nullptr;
    if (!child || !(attachment->AttachmentGetFlags() & 4)) continue;
    for (uint32_t j = 0; j < child->EntityGetScriptGroupCount(); ++j) {
      ROrbScriptsBase* group = dynamic_cast<ROrbScriptsBase*>(child->EntityGetScriptGroup(j));
      if (!group) continue;
      IOrbAttrTable* own = group->OrbObjGetAttributes();
      const char* share = own ? own->AttrTableGetStringNamed("AutoShare", 0, "") : "";
      if (share && *share) continue;
      entity->EntityAddScriptGroup(group, child);
      startup.AddItem(group);
    }
  }
  if (IEntAgent* agent = entity->EntityGetAgent()) {
    for (ROrbScriptsBase* group : startup) {
      IOrbAttrTable* attributes = group->EntScriptGroupGetAttributes();
      for (uint32_t j = 0; attributes; ++j) {
        const char* text = attributes->AttrTableGetStringNamed("AutoAgentExecute", j, "");
        if (!text || !*text) break;
        const CDatString copy(text);
        agent->EntAgentExecuteImmediateAction(*copy);
      }
    }
  }
  owned.entity = nullptr;
  return entity;
}

bool ROrbEntityAttachment::AttachmentInit(REntEntity* entity, IOrbAttrTable* table, uint32_t i) {
  if (!entity || !table) return false;
  ROrbBlueprintBase* blueprint = ObjCast<ROrbBlueprintBase>(ObjectAt(table, "AttachBlueprint", i));
  if (!blueprint) return false;
  const CDatString name(table->AttrTableGetStringNamed("AttachName", i, ""));
  REntNode* node = entity->EntityGetNodeNamed(table->AttrTableGetStringNamed("AttachNode", i, ""), false);
  REntEntity* child = blueprint->EntityFactoryNew(nullptr);
  if (!child) return false;
  if (table->AttrTableFind("AttachScript", i)) {
    if (IEntScript* script = child->EntityGetScriptNamed(table->AttrTableGetStringNamed("AttachScript", i, "")))
      if (IEntScriptProcess* process = script->EntScriptSpawnProcess(child)) child->EntitySetProcess(0, process, false);
  }
  VCoords3 local;
  if (table->AttrTableFind("AttachAxes", i)) local.axes = ENT_AttachAxes(table->AttrTableGetStringNamed("AttachAxes", i, ""));
  const CDatString childNode(table->AttrTableGetStringNamed("AttachChildNode", i, ""));
  if (REntNode* anchor = child->EntityGetNodeNamed(*childNode, true)) {
    const VVec3 o = anchor->NodeGetCoords(true).origin;
    const VVec3 scaled(-o.x * local.scale.x, -o.y * local.scale.y, -o.z * local.scale.z);
    local.origin = local.origin + local.axes.x * scaled.x + local.axes.y * scaled.y + local.axes.z * scaled.z;
  }
  const VCoords3 t = ENT_OriginCoords(VVec3(table->AttrTableGetFloatNamed("AttachTranslateX", i, 0.0f),
                                            table->AttrTableGetFloatNamed("AttachTranslateY", i, 0.0f),
                                            table->AttrTableGetFloatNamed("AttachTranslateZ", i, 0.0f)),
                                      table->AttrTableGetFloatNamed("AttachRotateRoll", i, 0.0f),
                                      table->AttrTableGetFloatNamed("AttachRotatePitch", i, 0.0f),
                                      table->AttrTableGetFloatNamed("AttachRotateYaw", i, 0.0f),
                                      table->AttrTableGetFloatNamed("AttachScale", i, 1.0f));
  // L followed by T1: axes L.axes R, origin (L.origin R) s + translation, scale L.scale s.
  auto turn = [&](const VVec3& v) { return t.axes.x * v.x + t.axes.y * v.y + t.axes.z * v.z; };
  const float s = t.scale.x;
  VCoords3 placed;
  placed.axes = VAxes3(turn(local.axes.x), turn(local.axes.y), turn(local.axes.z));
  placed.origin = turn(local.origin) * s + t.origin;
  placed.scale = local.scale * s;

  AttachmentSetName(*name);
  AttachmentSetNode(node);
  AttachmentSetChildEntity(child);
  AttachmentSetCoords(0, placed);
  if (table->AttrTableGetIntNamed("AttachScriptMimic", i, 0)) AttachmentSetFlags(1);
  if (table->AttrTableGetIntNamed("AttachScriptProxy", i, 0)) AttachmentSetFlags(4);
  return true;
}

}  // namespace TRV
