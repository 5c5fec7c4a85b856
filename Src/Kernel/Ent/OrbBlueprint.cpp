/*
 * Registers the blueprint class, its standard attributes and a "BuildUnifiedAttributes" command,
 * and builds the unified attribute table. Initialisation and every own attribute change call
 * BuildUnifiedAttributes, which releases the old table, creates a private one from the own
 * attributes and walks the "CommonBlueprint" list. Merge appends each common blueprint's records
 * with their indices raised, drops copies whose index leaves the 16-bit range, and recurses into
 * that blueprint's own list. A path array shared down the recursion stops a blueprint that
 * inherits from itself.
 */
#include "Ent/OrbBlueprint.h"

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Orb/AttrTable.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbBlueprint, ROrbBlueprintBase, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbBlueprint)

namespace {

typedef IOrbAttrTable::EAttrType EType;

// Standard attributes the class declares, added in StaticClassInit with the type given here.
const struct {
  const char* name;
  EType type;
} kOrbBlueprintStdAttrs[] = {
    {"Agent", IOrbAttrTable::ATTR_OBJECT},
    {"AttachAxes", IOrbAttrTable::ATTR_STRING},
    {"AttachBlueprint", IOrbAttrTable::ATTR_OBJECT},
    {"AttachChildNode", IOrbAttrTable::ATTR_STRING},
    {"AttachName", IOrbAttrTable::ATTR_STRING},
    {"AttachNode", IOrbAttrTable::ATTR_STRING},
    {"AttachRotatePitch", IOrbAttrTable::ATTR_FLOAT},
    {"AttachRotateRoll", IOrbAttrTable::ATTR_FLOAT},
    {"AttachRotateYaw", IOrbAttrTable::ATTR_FLOAT},
    {"AttachParamCondition", IOrbAttrTable::ATTR_STRING},
    {"AttachParticle", IOrbAttrTable::ATTR_STRING},
    {"AttachParticleName", IOrbAttrTable::ATTR_STRING},
    {"AttachParticleNode", IOrbAttrTable::ATTR_STRING},
    {"AttachParticleTriggerUpdateOnly", IOrbAttrTable::ATTR_INT},
    {"AttachScale", IOrbAttrTable::ATTR_FLOAT},
    {"AttachScript", IOrbAttrTable::ATTR_STRING},
    {"AttachScriptMimic", IOrbAttrTable::ATTR_INT},
    {"AttachScriptProxy", IOrbAttrTable::ATTR_INT},
    {"AttachStaticMesh", IOrbAttrTable::ATTR_STRING},
    {"AttachStaticMeshNode", IOrbAttrTable::ATTR_STRING},
    {"AttachTranslateX", IOrbAttrTable::ATTR_FLOAT},
    {"AttachTranslateY", IOrbAttrTable::ATTR_FLOAT},
    {"AttachTranslateZ", IOrbAttrTable::ATTR_FLOAT},
    {"CommonBlueprint", IOrbAttrTable::ATTR_OBJECT},
    {"CommonBlueprintBaseIndex", IOrbAttrTable::ATTR_INT},
    {"DefaultParams", IOrbAttrTable::ATTR_STRING},
    {"Model", IOrbAttrTable::ATTR_OBJECT},
    {"Scripts", IOrbAttrTable::ATTR_OBJECT},
    {"OriginRotatePitch", IOrbAttrTable::ATTR_FLOAT},
    {"OriginRotateRoll", IOrbAttrTable::ATTR_FLOAT},
    {"OriginRotateYaw", IOrbAttrTable::ATTR_FLOAT},
    {"OriginScale", IOrbAttrTable::ATTR_FLOAT},
    {"OriginTranslateX", IOrbAttrTable::ATTR_FLOAT},
    {"OriginTranslateY", IOrbAttrTable::ATTR_FLOAT},
    {"OriginTranslateZ", IOrbAttrTable::ATTR_FLOAT},
};

// The target of the registered command; an object that is not an ROrbBlueprint is ignored.
void BuildUnifiedAttributesCommand(RObject* object) {
  if (ROrbBlueprint* blueprint = ObjCast<ROrbBlueprint>(object)) blueprint->BuildUnifiedAttributes();
}

// Runs during static initialisation; the flag only holds the registration's result.
const bool sOrbBlueprintRegistered = ROrbBlueprint::StaticGetClass()->RegisterCommand(
    reinterpret_cast<void*>(&BuildUnifiedAttributesCommand), "void", "BuildUnifiedAttributes", "()");

// The common blueprint at `index` of `table`'s "CommonBlueprint" list, null when that
// entry is not a blueprint (which ends the list).
ROrbBlueprintBase* CommonBlueprint(IOrbAttrTable* table, uint32_t index) {
  // A handle of 0 means no such entry. A non-blueprint object casts to null, which ends the list
  // loops of BuildUnifiedAttributes and Merge.
  const uint32_t handle = table->AttrTableFind("CommonBlueprint", index);
  return handle ? ObjCast<ROrbBlueprintBase>(table->AttrTableGetObject(handle, nullptr)) : nullptr;
}

}  // namespace

void ROrbBlueprint::StaticClassInit() {
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbBlueprint");
  c->OrbObjClassSetLabelText("Entity Blueprint");
  c->OrbObjClassSetDescription(
      "These objects are blueprints used to create entities at runtime.  They\n"
      "contain a reference to a Model object describing the entity's structure,\n"
      "and a set of attachments used to connect other entities to this one.\n");
  c->OrbObjClassSetImage(140, LIB_GetLibraryHandle());
  for (const auto& attr : kOrbBlueprintStdAttrs) c->OrbObjClassAddStdAttr(attr.name, attr.type);
}

ROrbBlueprint::~ROrbBlueprint() {
  // mUnified is owned, so the last table built is released with the blueprint.
  if (mUnified) mUnified->AttrTableRelease();
}

void ROrbBlueprint::OrbObjInitAttributes() {
  // Lets own attribute changes reach OrbObjAttributeSet, so the unified table follows every edit.
  if (IOrbAttrTable* own = OrbObjGetAttributes()) own->AttrTableSetNotifyHooks(true, false);
  BuildUnifiedAttributes();
}

bool ROrbBlueprint::OrbObjAttributeSet(uint32_t) {
  BuildUnifiedAttributes();
  return true;
}

bool ROrbBlueprint::OrbObjSetModified() { return ROrbObject::OrbObjSetModified(); }

void ROrbBlueprint::BuildUnifiedAttributes() {
  // The previous table is released before it is replaced, so only one is ever held.
  if (mUnified) mUnified->AttrTableRelease();
  IOrbAttrTable* own = OrbObjGetAttributes();
  mUnified = OrbObjCreatePrivateAttributes(own);
  // Without own attributes nothing can name a common blueprint, so nothing is merged.
  if (!mUnified || !own) return;
  mUnified->AttrTableSetModifyHooks(false);
  TDatArray<ROrbBlueprintBase*> path;
  // Starts the path with this blueprint, so a common blueprint that lists it back is reported and
  // skipped.
  path.AddItem(this);
  for (uint32_t i = 0;; ++i) {
    ROrbBlueprintBase* common = CommonBlueprint(own, i);
    if (!common) break;
    // Each entry's offset is read at the same list position i, defaulting to 0.
    Merge(common, own->AttrTableGetIntNamed("CommonBlueprintBaseIndex", i, 0), path);
  }
}

void ROrbBlueprint::Merge(ROrbBlueprintBase* blueprint, int32_t offset, TDatArray<ROrbBlueprintBase*>& path) {
  if (path.FindItem(blueprint) != TDatArray<ROrbBlueprintBase*>::NotFound) {
    LOG_Logf("BuildUnifiedAttributes: \"%s\" inherits from itself", blueprint->OrbItemGetName());
    return;
  }
  IOrbAttrTable* table = blueprint->OrbObjGetAttributes();
  if (!table) return;
  // The copies come in the order of the source's saved records; one whose raised
  // index does not fit the 16-bit field is freed again rather than wrapped.
  const uint32_t first = mUnified->AttrTableGetCount();
  mUnified->AttrTableAppend(table, offset);
  uint32_t copy = first;
  for (uint32_t handle = 1; handle <= table->AttrTableGetCount(); ++handle) {
    if (table->AttrTableGetFlags(handle) & IOrbAttrTable::ATTR_FLAG_NOSAVE) continue;
    ++copy;
    // Widened to 64 bits so a negative offset or a large sum cannot wrap. Example: index 65530
    // with offset 10 gives 65540, so that copy is removed.
    const int64_t index = int64_t(table->AttrTableGetIndex(handle)) + offset;
    if (index >= 0 && index <= 0xFFFF) continue;
    LOG_Logf("BuildUnifiedAttributes: \"%s\" index %lld of \"%s\" is out of range", table->AttrTableGetName(handle),
             static_cast<long long>(index), blueprint->OrbItemGetName());
    mUnified->AttrTableRemove(copy);
  }
  // Pushed before recursing, so deeper entries see this blueprint as an ancestor.
  path.AddItem(blueprint);
  for (uint32_t j = 0;; ++j) {
    ROrbBlueprintBase* common = CommonBlueprint(table, j);
    if (!common) break;
    // A nested entry's offset comes from that blueprint's own table alone and is not added to
    // `offset`.
    Merge(common, table->AttrTableGetIntNamed("CommonBlueprintBaseIndex", j, 0), path);
  }
  // Popped on the way back, so a blueprint reached along two separate branches is merged both
  // times rather than reported as inheriting from itself.
  path.Remove(path.GetCount() - 1);
}

}  // namespace TRV
