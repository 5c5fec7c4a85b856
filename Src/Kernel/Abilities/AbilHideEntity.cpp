/*
 * Hides an entity while any hide item on it runs, sharing one count in an RAbilHideEntityProp kept
 * as an entity property. AbilityInit creates the property on first use and sets the hidden flag
 * when the count leaves 0; AbilityExit lowers the count and, at 0, clears the flag and destroys
 * the property.
 */
#include "Abilities/AbilHideEntity.h"

#include "Ent/OrbEntity.h"
#include "Orb/EntEntity.h"

namespace TRV {

TRV_IMPLEMENT_CLASS(RAbilHideEntityProp, REntPropertyObject, RClass)

TRV_IMPLEMENT_ABILITY(AHideEntity)

void AHideEntity::StaticClassInit() {
  sClass->AbilityClassSetNames("HideEntity", "Hide Entity");
  sClass->AbilityClassSetCategoryName("General Abilities");
  sClass->AbilityClassSetDescription(
      "Sets the entity's \"hidden\" flag for the duration of the ability.\n"
      "Scripts are processed normally on hidden entities, but rendering will\n"
      "not be performed.  Note that this flag does not propogate to attachments,\n"
      "which would need to use Hide Entity themselves in order to be hidden.");
}

bool AHideEntity::AbilityInit() {
  REntEntity* entity = AbilityGetEntity();
  if (!entity) return false;
  RAbilHideEntityProp* prop = nullptr;
  if (IEntProperty* property = entity->EntityFindProperty(kPropertyName)) {
    prop = ObjCast<RAbilHideEntityProp>(property->PropertyGetObject());
    // A property of this name holding another class is neither used nor replaced.
    if (!prop) return false;
  } else {
    prop = new RAbilHideEntityProp;
    entity->EntityAddProperty(kPropertyName, prop, 0);  // the entity owns it
  }
  if (prop->refCount == 0) entity->EntitySetFlags(entity->EntityGetFlags() | REntEntity::ENTITY_HIDDEN);
  ++prop->refCount;
  return true;
}

bool AHideEntity::AbilityExit() {
  REntEntity* entity = AbilityGetEntity();
  IEntProperty* property = entity ? entity->EntityFindProperty(kPropertyName) : nullptr;
  RAbilHideEntityProp* prop = property ? ObjCast<RAbilHideEntityProp>(property->PropertyGetObject()) : nullptr;
  if (!prop) return false;
  // Guarded so an exit without a matching init cannot wrap the unsigned count below 0.
  if (prop->refCount > 0) --prop->refCount;
  if (prop->refCount > 0) return true;
  entity->EntitySetFlags(entity->EntityGetFlags() & ~uint32_t(REntEntity::ENTITY_HIDDEN));
  property->PropertyDestroy();
  return true;
}

}  // namespace TRV
