/*
 * Registers the KarmaImpulse ability's three parameters with their defaults. On init, it appends
 * one impulse record to the queue a running ragdoll driver keeps in the entity's "KarmaImpulse"
 * property, copying the parameter values read at that moment. Nothing is read or applied here
 * later.
 */
#include "Physics/KarmaImpulse.h"

#include "Abilities/AbilParams.h"
#include "Ent/OrbEntity.h"
#include "Orb/EntEntity.h"

namespace TRV {

TRV_IMPLEMENT_CLASS(RKarmaImpulseProp, REntPropertyObject, RClass)

TRV_IMPLEMENT_ABILITY(AKarmaImpulse)

void AKarmaImpulse::StaticClassInit() {
  sClass->AbilityClassSetNames("KarmaImpulse", "Karma Impulse");
  sClass->AbilityClassSetCategoryName("Karma Abilities");
  sClass->AbilityClassSetDescription(
      "Applies an instantaneous impulse to an entity running a Karma Ragdoll Driver,\n"
      "at the moment the ability is initialized.");
  ABIL_DefaultText(sClass->AbilityClassAddParamString("NodeName", 1, "Name of node to receive impulse"), "");
  AClass::IParam* vector = sClass->AbilityClassAddParamFloat("ImpulseVector", 3, "Impulse vector to apply to the given node");
  // The defaults (0, 2000, -5000) are written only when the parameter was registered. Its values 0
  // to 2 are the vector's three components.
  if (vector) {
    vector->ParamGetValue(0, true)->ValueSetFloat(0.0f);
    vector->ParamGetValue(1, true)->ValueSetFloat(2000.0f);
    vector->ParamGetValue(2, true)->ValueSetFloat(-5000.0f);
  }
  ABIL_DefaultInt(sClass->AbilityClassAddParamBoolean(
                      "AdjustForMass", 1,
                      "If true, the given impulse vector is treated as a raw velocity rather than\n"
                      "a momentum, and will automatically be multiplied by the bone mass internally\n"
                      "to determine the actual momentum applied"),
                  0);
}

bool AKarmaImpulse::AbilityInit() {
  REntEntity* entity = AbilityGetEntity();
  if (!entity) return false;
  IEntProperty* property = entity->EntityFindProperty("KarmaImpulse");
  // ObjCast gives null when the property holds an object of another class. In that case a property
  // of the same name queues nothing and init fails.
  RKarmaImpulseProp* queue = property ? ObjCast<RKarmaImpulseProp>(property->PropertyGetObject()) : nullptr;
  if (!queue) return false;
  // The value AddDefault returns is used as the index of the new record. The reference is filled
  // at once, before anything else could grow the array.
  SKarmaImpulse& impulse = queue->Impulses[queue->Impulses.AddDefault(1)];
  impulse.NodeName = ABIL_ParamText(this, "NodeName");
  AClass::IParam* vector = AbilityFindParam("ImpulseVector");
  for (uint32_t i = 0; i < 3; ++i) {
    // A missing parameter, or a missing value at that index, leaves that component at 0 instead of
    // failing the init.
    AClass::IParamValue* value = vector ? vector->ParamGetValue(i, false) : nullptr;
    impulse.Vector[i] = value ? value->ValueGetFloat() : 0.0f;
  }
  impulse.AdjustForMass = ABIL_ParamInt(this, "AdjustForMass", 0) != 0;
  return true;
}

}  // namespace TRV
