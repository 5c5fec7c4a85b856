// The ability class record and the category registry.
#include "Ent/AbilityClass.h"

#include <strings.h>

namespace TRV {

TRV_IMPLEMENT_CLASS(AClass, RClass, RClass)

AClass::AClass() = default;
AClass::~AClass() = default;

TDatArray<AClass::SCategory>& AClass::StaticGetCategories() {
  // Never destroyed: class records outlive every static destructor.
  static TDatArray<SCategory>* categories = new TDatArray<SCategory>();
  return *categories;
}

void AClass::AbilityClassSetNames(const char* name, const char* displayName) {
  mNames[0] = name;
  mNames[1] = displayName;
}

void AClass::AbilityClassSetCategoryName(const char* name) {
  // A class joins at most one category: once mCategory is set, later calls are ignored, so the
  // first name given wins.
  if (!name || mCategory >= 0) return;
  TDatArray<SCategory>& categories = StaticGetCategories();
  for (uint32_t i = 0; i < categories.GetCount(); ++i) {
    // The match ignores letter case, so "Motion" and "motion" share one entry; the stored name
    // keeps the spelling of whichever class arrived first.
    if (strcasecmp(*categories[i].name, name) == 0) {
      categories[i].classes.AddItem(this);
      mCategory = int32_t(i);
      return;
    }
  }
  // With no match a new category is appended, so its index equals the previous count; the third
  // distinct name, for example, gets index 2.
  uint32_t index = categories.AddDefault(1);
  categories[index].name = name;
  categories[index].classes.AddItem(this);
  mCategory = int32_t(index);
}

const char* AClass::AbilityClassGetCategoryName() const {
  return mCategory < 0 ? "" : StaticAbilityClassGetCategoryName(uint32_t(mCategory));
}

uint32_t AClass::StaticAbilityClassGetCategoryCount() { return StaticGetCategories().GetCount(); }

const char* AClass::StaticAbilityClassGetCategoryName(uint32_t index) {
  TDatArray<SCategory>& categories = StaticGetCategories();
  return index < categories.GetCount() ? *categories[index].name : "";
}

const TDatArray<AClass*>* AClass::StaticAbilityClassGetCategoryClasses(uint32_t index) {
  TDatArray<SCategory>& categories = StaticGetCategories();
  return index < categories.GetCount() ? &categories[index].classes : nullptr;
}

const char* AClass::AbilityClassGetParamDesc(uint32_t index) const {
  return index < mParamDescs.GetCount() ? *mParamDescs[index] : "";
}

AClass::IParam* AClass::AddParam(const char* name, uint32_t type, uint32_t count, const char* description) {
  // ParamListAdd refuses a null name or an unknown type, and then no description is recorded
  // either, so description i stays paired with the parameter whose index is i.
  IParam* param = mParams.ParamListAdd(name, type, count);
  if (!param) return nullptr;
  // Each value starts as its type's default (0, 0.0, "", none).
  for (uint32_t i = 0; i < count; ++i) param->ParamGetValue(i, true);
  mParamDescs.AddItem(CDatString(description));
  return param;
}

AClass::IParam* AClass::AbilityClassAddParamInteger(const char* name, uint32_t count, const char* description) {
  return AddParam(name, IOrbAttrTable::ATTR_INT, count, description);
}

AClass::IParam* AClass::AbilityClassAddParamFloat(const char* name, uint32_t count, const char* description) {
  return AddParam(name, IOrbAttrTable::ATTR_FLOAT, count, description);
}

AClass::IParam* AClass::AbilityClassAddParamString(const char* name, uint32_t count, const char* description) {
  return AddParam(name, IOrbAttrTable::ATTR_STRING, count, description);
}

AClass::IParam* AClass::AbilityClassAddParamObject(const char* name, uint32_t count, const char* description) {
  return AddParam(name, IOrbAttrTable::ATTR_OBJECT, count, description);
}

AClass::IParam* AClass::AbilityClassAddParamBoolean(const char* name, uint32_t count, const char* description) {
  IParam* param = AddParam(name, IOrbAttrTable::ATTR_INT, count, description);
  // The two labels name the values 0 and 1, so the integer can be shown as False or True; the
  // payload stays an integer.
  if (param) param->ParamSetLabels(2, "False", "True");
  return param;
}

AClass* AClass::StaticFindAbilityClass(const COrbRefString& name) {
  // Handle 0 is the empty name, so classes without a command name never match it.
  if (name.GetHandle() == 0) return nullptr;
  TDatArray<RClass*>& list = StaticGetClassList();
  for (uint32_t i = 0; i < list.GetCount(); ++i) {
    // The class list holds every registered record; ObjCast skips those that are not ability
    // classes, and names compare by shared-string handle.
    AClass* cls = ObjCast<AClass>(list[i]);
    if (cls && cls->mNames[0] == name) return cls;
  }
  return nullptr;
}

}  // namespace TRV
