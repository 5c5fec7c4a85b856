// Reading an ability's parameters: value 0 of the item's parameter of that name,
// or the fallback when the item has no such parameter.
#pragma once

#include <cstdint>

#include "Ent/Ability.h"

namespace TRV {

inline AClass::IParamValue* ABIL_FirstValue(AAbility* ability, const char* name) {
  AClass::IParam* param = ability->AbilityFindParam(name);
  return param ? param->ParamGetValue(0, true) : nullptr;
}
inline float ABIL_ParamFloat(AAbility* ability, const char* name, float fallback) {
  AClass::IParamValue* value = ABIL_FirstValue(ability, name);
  return value ? value->ValueGetFloat() : fallback;
}
inline int32_t ABIL_ParamInt(AAbility* ability, const char* name, int32_t fallback) {
  AClass::IParamValue* value = ABIL_FirstValue(ability, name);
  return value ? value->ValueGetInt() : fallback;
}
// "" when the item has no such parameter; valid until the next text read of a value.
inline const char* ABIL_ParamText(AAbility* ability, const char* name) {
  AClass::IParamValue* value = ABIL_FirstValue(ability, name);
  return value ? value->ValueGetText() : "";
}
inline RObject* ABIL_ParamObject(AAbility* ability, const char* name) {
  AClass::IParamValue* value = ABIL_FirstValue(ability, name);
  return value ? value->ValueGetObject() : nullptr;
}

// Sets value 0 of a freshly declared parameter (the class default).
inline void ABIL_DefaultFloat(AClass::IParam* param, float value) {
  if (param) param->ParamGetValue(0, true)->ValueSetFloat(value);
}
inline void ABIL_DefaultInt(AClass::IParam* param, int32_t value) {
  if (param) param->ParamGetValue(0, true)->ValueSetInt(value);
}
inline void ABIL_DefaultText(AClass::IParam* param, const char* value) {
  if (param) param->ParamGetValue(0, true)->ValueSetText(value);
}

}  // namespace TRV
