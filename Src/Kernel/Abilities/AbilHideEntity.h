// AHideEntity: hides its entity from rendering while the item runs, and
// RAbilHideEntityProp, the count of running hide items kept on the entity under
// the property name "HideEntityRefCount".
//
// Overlapping hide items of one entity (several threads or processes) share the
// count: the entity stays hidden until the last of them ends. The flag acts on
// this entity only; attached entities are not hidden with it.
#pragma once

#include <cstdint>

#include "Ent/Ability.h"
#include "Orb/EntPropertyObject.h"

namespace TRV {

class RAbilHideEntityProp : public REntPropertyObject {
  TRV_DECLARE_CLASS(RAbilHideEntityProp, RClass)

 public:
  RAbilHideEntityProp() = default;

  uint32_t refCount = 0;  // running hide items of the entity
};

class AHideEntity : public AAbility {
  TRV_DECLARE_CLASS(AHideEntity, AClass)

 public:
  // The property name of the count.
  static constexpr const char* kPropertyName = "HideEntityRefCount";

  AHideEntity() = default;

  // Takes a reference: the first one sets the entity's hidden flag. False without
  // entity, or when the property holds an object of another class.
  bool AbilityInit() override;
  bool AbilityEval() override { return true; }
  // Releases the reference: the last one clears the flag and removes the property.
  bool AbilityExit() override;
};

}  // namespace TRV
