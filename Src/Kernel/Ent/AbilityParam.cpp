// Typed parameters, their values with the conversions between kinds, and the
// parameter list.
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

#include "Core/Mem.h"
#include "Ent/AbilityClass.h"
#include "Orb/OrbObject.h"

namespace TRV {

namespace {

// Truncation toward zero that stays defined for values an int32 cannot hold.
int32_t TruncateToInt(float value) {
  // NaN has no integer value, so it maps to 0 rather than reaching the cast.
  if (std::isnan(value)) return 0;
  // 2147483648 is 2^31, the first float past INT32_MAX: 3e9 gives INT32_MAX and -3e9 gives
  // INT32_MIN, while 2.9 gives 2 and -2.9 gives -2.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return int32_t(value);
}

// The C locale, whatever the process has set; made on first use, never freed.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

// An int32 needs at most 11 characters ("-2147483648") plus the terminator.
char gIntText[16];
// The widest float in fixed notation with six decimals is a sign, 39 integer digits, a point and
// six decimals, which fits with room for the terminator.
char gFloatText[64];

}  // namespace

const char* ABIL_IntText(int32_t value) {
  // The end bound holds back one byte for the terminating zero that is written through r.ptr.
  std::to_chars_result r = std::to_chars(gIntText, gIntText + sizeof(gIntText) - 1, value);
  *r.ptr = 0;
  return gIntText;
}

const char* ABIL_FloatText(float value) {
  // "%f" of the float widened to double: six decimals, "inf", "-inf", "nan".
  std::to_chars_result r =
      std::to_chars(gFloatText, gFloatText + sizeof(gFloatText) - 1, double(value), std::chars_format::fixed, 6);
  *r.ptr = 0;
  return gFloatText;
}

int32_t ABIL_TextInt(const char* text) {
  if (!text) return 0;
  // The number is parsed in base 10 under C rules, whatever the process locale is. Reading into a
  // long long lets the two checks below clamp it, so "5000000000" becomes INT32_MAX and "12abc"
  // reads 12.
  long long value = strtoll_l(text, nullptr, 10, CLocale());
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

float ABIL_TextFloat(const char* text) {
  if (!text) return 0.0f;
  // The text is parsed under C rules, so "1.5" reads 1.5 even where the process locale uses a
  // decimal comma; text with no leading number reads 0.
  return strtof_l(text, nullptr, CLocale());
}

const char* ABIL_ObjectText(RObject* object) {
  // Grows with the names: a long type or object name is never cut.
  static CDatString* text = new CDatString();
  // Only ROrbObject instances have a type name and an item name; when the cast fails the result is
  // "".
  ROrbObject* orb = ObjCast<ROrbObject>(object);
  if (!orb) return "";
  // The text is built as Type'Name', so a Light named Key gives Light'Key', the form that
  // ORB_ObjectFromTypedName is given elsewhere in this file.
  text->Set(orb->OrbObjGetTypeName());
  text->Append("'");
  text->Append(orb->OrbItemGetName());
  text->Append("'");
  return **text;
}

// ---- values ---------------------------------------------------------------------

void AClass::CParamValueInteger::ValueSetFloat(float value) { mValue = TruncateToInt(value); }
// Only the leading number counts, so "12abc" reads 12 and "abc" reads 0.
void AClass::CParamValueInteger::ValueSetText(const char* text) { mValue = ABIL_TextInt(text); }
const char* AClass::CParamValueInteger::ValueGetText() { return ABIL_IntText(mValue); }

// Truncates toward zero with saturation, so 2.7 gives 2 and -2.7 gives -2.
int32_t AClass::CParamValueFloat::ValueGetInt() { return TruncateToInt(mValue); }
void AClass::CParamValueFloat::ValueSetText(const char* text) { mValue = ABIL_TextFloat(text); }
const char* AClass::CParamValueFloat::ValueGetText() { return ABIL_FloatText(mValue); }

// A string payload keeps numbers as their text, so the integer 7 is stored as "7" and the float
// 0.5 as "0.500000".
void AClass::CParamValueString::ValueSetInt(int32_t value) { mValue = ABIL_IntText(value); }
int32_t AClass::CParamValueString::ValueGetInt() { return ABIL_TextInt(*mValue); }
void AClass::CParamValueString::ValueSetFloat(float value) { mValue = ABIL_FloatText(value); }
float AClass::CParamValueString::ValueGetFloat() { return ABIL_TextFloat(*mValue); }
void AClass::CParamValueString::ValueSetObject(RObject* object) { mValue = ABIL_ObjectText(object); }
// The object is looked up again from the stored text on every read, so the result depends on which
// objects exist at that moment.
RObject* AClass::CParamValueString::ValueGetObject() { return ORB_ObjectFromTypedName(*mValue); }

void AClass::CParamValueObject::ValueSetText(const char* text) { mValue.Set(ORB_ObjectFromTypedName(text)); }
const char* AClass::CParamValueObject::ValueGetText() { return ABIL_ObjectText(mValue.GetObject()); }
// An RObject that is not a workspace object fails the cast, and the reference is cleared.
void AClass::CParamValueObject::ValueSetObject(RObject* object) { mValue.Set(ObjCast<ROrbObject>(object)); }

// ---- parameters -----------------------------------------------------------------

void* AClass::IParam::operator new(size_t size) { return MEM_GetAlloc()->MemMalloc(uint32_t(size)); }
void AClass::IParam::operator delete(void* block) { MEM_GetAlloc()->MemFree(block); }

namespace {

// Labels and value names share this helper. It clears the list, then takes `first` plus count-1
// further const char* arguments; count 0 leaves the list empty and reads no further arguments.
void SetTexts(TDatArray<CDatString>& texts, uint32_t count, const char* first, va_list rest) {
  texts.Clear();
  if (count == 0) return;
  texts.SetCount(count);
  texts[0] = first;
  for (uint32_t i = 1; i < count; ++i) texts[i] = va_arg(rest, const char*);
}

}  // namespace

const char* AClass::IParam::ParamGetLabel(uint32_t index) {
  return index < mLabels.GetCount() ? *mLabels[index] : "";
}

void AClass::IParam::ParamSetLabels(uint32_t count, const char* label, ...) {
  va_list args;
  va_start(args, label);
  SetTexts(mLabels, count, label, args);
  va_end(args);
}

const char* AClass::IParam::ParamGetValueName(uint32_t index) {
  return index < mValueNames.GetCount() ? *mValueNames[index] : "";
}

void AClass::IParam::ParamSetValueNames(uint32_t count, const char* name, ...) {
  va_list args;
  va_start(args, name);
  SetTexts(mValueNames, count, name, args);
  va_end(args);
}

template <typename V, uint32_t kType>
AClass::IParamValue* AClass::TParam<V, kType>::ParamGetValue(uint32_t index, bool grow) {
  uint32_t count = mValues.GetCount();
  if (index >= count) {
    // Index UINT32_MAX is refused because index - count + 1 would wrap around.
    if (!grow || index == UINT32_MAX) return nullptr;
    // Grows the array so that index becomes its last element: with 2 values and index 4, three
    // defaults are added, giving 5.
    mValues.AddDefault(index - count + 1);
    mValues.Compact();
  }
  return &mValues[index];
}

template <typename V, uint32_t kType>
bool AClass::TParam<V, kType>::ParamCopyValues(IParam* other) {
  // Every parameter a list creates is a TParam of its own kind, so an equal type means the cast
  // below reaches the right class.
  if (!other || other->ParamGetType() != kType) return false;
  // Copying onto itself is skipped; otherwise the whole value array is replaced, each value
  // through its own copy.
  if (other != this) mValues = static_cast<TParam*>(other)->mValues;
  return true;
}

// The out-of-line template members are defined only in this file, so these instantiations let the
// four typedefs be used from other files.
template class AClass::TParam<AClass::CParamValueInteger, IOrbAttrTable::ATTR_INT>;
template class AClass::TParam<AClass::CParamValueFloat, IOrbAttrTable::ATTR_FLOAT>;
template class AClass::TParam<AClass::CParamValueString, IOrbAttrTable::ATTR_STRING>;
template class AClass::TParam<AClass::CParamValueObject, IOrbAttrTable::ATTR_OBJECT>;

// ---- parameter list -------------------------------------------------------------

AClass::IParam* AClass::CParamList::ParamListAdd(const char* name, uint32_t type, uint32_t maxValues) {
  if (!name) return nullptr;
  IParam* param;
  switch (type) {
    case IOrbAttrTable::ATTR_INT: param = new CParamInteger; break;
    case IOrbAttrTable::ATTR_FLOAT: param = new CParamFloat; break;
    case IOrbAttrTable::ATTR_STRING: param = new CParamString; break;
    case IOrbAttrTable::ATTR_OBJECT: param = new CParamObject; break;
    default: return nullptr;
  }
  param->mName = name;
  param->mMaxValues = maxValues;
  // The index is set once here, from the list length at the moment the parameter is added.
  param->mIndex = GetCount();
  AddItem(param);
  Compact();
  return param;
}

AClass::IParam* AClass::CParamList::ParamListFind(const COrbRefString& name) {
  if (name.GetHandle() == 0) return nullptr;
  for (IParam* param : *this)
    if (param->mName == name) return param;
  return nullptr;
}

AClass::IParam* AClass::CParamList::ParamListFindNamed(const char* name) {
  // Converts the text to a shared string so the search compares handles; an empty text finds
  // nothing.
  return ParamListFind(COrbRefString(name));
}

void AClass::CParamList::ParamListCopy(const CParamList& other) {
  // This check must come before ParamListClear, which would otherwise delete the very parameters
  // about to be copied.
  if (&other == this) return;
  ParamListClear();
  for (IParam* from : other) {
    // The parameter is added under "" and then given the source's shared name. Its type is the
    // source's, so ParamCopyValues always succeeds here.
    IParam* to = ParamListAdd("", from->ParamGetType(), from->mMaxValues);
    to->mName = from->mName;
    to->mLabels = from->mLabels;
    to->mValueNames = from->mValueNames;
    to->ParamCopyValues(from);
  }
}

void AClass::CParamList::ParamListClear() {
  // Each parameter is destroyed through ParamDelete before the pointer array is emptied.
  for (IParam* param : *this) param->ParamDelete();
  Clear();
}

}  // namespace TRV
