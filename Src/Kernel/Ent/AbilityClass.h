// AClass: the class record of an ability, with its two names, description,
// category and parameter schema; the typed parameters and their values; the
// category registry.
//
// Every ability class X registers through the class boilerplate with AClass as its
// record class (TRV_DECLARE_CLASS(X, AClass)); its StaticClassInit fills the record:
// names, category, description, then one AbilityClassAddParam* per parameter with
// its defaults. A script item keeps its own copy of the class's parameters
// (ParamListCopy) with its saved values written over them.
//
// Parameter values turn into text with "%d" (integers), "%f" (floats) and
// Type'Name' (objects), and texts into numbers as atoi and atof read them, always
// with the C locale's rules whatever the process locale is.
//
// Class records are never freed. Everything here runs on the application thread,
// apart from registration while the library loads.
#pragma once

#include <cstdint>

#include "Core/Class.h"
#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/RefPtr.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbRefString.h"

namespace TRV {

class AClass : public RClass {
  TRV_DECLARE_CLASS(AClass, RClass)

 public:
  // One value of a parameter. Every value class answers all eight operations and
  // converts between its own payload and what is asked (the payload is never
  // retyped). Texts returned live in buffers of the library, valid until the next
  // text read of a value.
  class IParamValue {
   public:
    virtual void ValueSetInt(int32_t value) = 0;
    virtual int32_t ValueGetInt() = 0;
    virtual void ValueSetFloat(float value) = 0;
    virtual float ValueGetFloat() = 0;
    // A null text reads as "".
    virtual void ValueSetText(const char* text) = 0;
    virtual const char* ValueGetText() = 0;
    // Only workspace objects can be named: any other RObject is taken as none.
    virtual void ValueSetObject(RObject* object) = 0;
    virtual RObject* ValueGetObject() = 0;

   protected:
    ~IParamValue() = default;
  };

  // Integer payload; objects read as null.
  class CParamValueInteger final : public IParamValue {
   public:
    void ValueSetInt(int32_t value) override { mValue = value; }
    int32_t ValueGetInt() override { return mValue; }
    void ValueSetFloat(float value) override;
    float ValueGetFloat() override { return float(mValue); }
    void ValueSetText(const char* text) override;
    const char* ValueGetText() override;
    void ValueSetObject(RObject* object) override { mValue = object ? 1 : 0; }
    RObject* ValueGetObject() override { return nullptr; }

   private:
    int32_t mValue = 0;
  };

  // Float payload; objects read as null.
  class CParamValueFloat final : public IParamValue {
   public:
    void ValueSetInt(int32_t value) override { mValue = float(value); }
    int32_t ValueGetInt() override;
    void ValueSetFloat(float value) override { mValue = value; }
    float ValueGetFloat() override { return mValue; }
    void ValueSetText(const char* text) override;
    const char* ValueGetText() override;
    void ValueSetObject(RObject* object) override { mValue = object ? 1.0f : 0.0f; }
    RObject* ValueGetObject() override { return nullptr; }

   private:
    float mValue = 0.0f;
  };

  // Shared-string payload (holds its reference); an object is kept as its
  // Type'Name' text and found again from it.
  class CParamValueString final : public IParamValue {
   public:
    void ValueSetInt(int32_t value) override;
    int32_t ValueGetInt() override;
    void ValueSetFloat(float value) override;
    float ValueGetFloat() override;
    void ValueSetText(const char* text) override { mValue = text; }
    const char* ValueGetText() override { return *mValue; }
    void ValueSetObject(RObject* object) override;
    RObject* ValueGetObject() override;

    const COrbRefString& ValueGetRef() const { return mValue; }

   private:
    COrbRefString mValue;
  };

  // A weak reference to a workspace object: it reads as none once the object is
  // destroyed, and follows RObject::SetReferences to a replacement. Numbers clear
  // it; numbers read 1 while the object exists, else 0.
  class CParamValueObject final : public IParamValue {
   public:
    CParamValueObject() = default;
    CParamValueObject(const CParamValueObject& other) : mValue(other.mValue) {}
    CParamValueObject& operator=(const CParamValueObject& other) {
      mValue.Set(other.mValue);
      return *this;
    }

    void ValueSetInt(int32_t) override { mValue.Set(nullptr); }
    int32_t ValueGetInt() override { return mValue.GetObject() ? 1 : 0; }
    void ValueSetFloat(float) override { mValue.Set(nullptr); }
    float ValueGetFloat() override { return mValue.GetObject() ? 1.0f : 0.0f; }
    void ValueSetText(const char* text) override;
    const char* ValueGetText() override;
    void ValueSetObject(RObject* object) override;
    RObject* ValueGetObject() override { return mValue.GetObject(); }

   private:
    CRefPtr mValue;
  };

  class CParamList;

  // A typed parameter: a name, a declared number of values and its values, all of
  // the parameter's own kind. Parameters live in the process allocator, belong to
  // their list and are destroyed with ParamDelete. Not copied by value: copies go
  // through CParamList::ParamListCopy and ParamCopyValues.
  class IParam {
   public:
    IParam(const IParam&) = delete;
    IParam& operator=(const IParam&) = delete;

    // "" when empty.
    virtual const char* ParamGetName() { return *mName; }
    virtual const COrbRefString& ParamGetNameRef() { return mName; }
    // Position in its list when it was added.
    virtual uint32_t ParamGetIndex() { return mIndex; }
    // IOrbAttrTable::EAttrType: 1 integer, 2 float, 3 string, 4 object.
    virtual uint32_t ParamGetType() = 0;
    virtual uint32_t ParamGetValueCount() = 0;
    // Value `index`. Past the count: null without `grow`; with `grow` the list is
    // first extended with default values up to `index`. The pointer is valid until
    // this parameter's values change (grow, remove, copy).
    virtual IParamValue* ParamGetValue(uint32_t index, bool grow) = 0;
    // Declared number of values; 0 for a list of any length.
    virtual uint32_t ParamGetMaxValues() { return mMaxValues; }
    // Removes `count` values from `first`, the rest moving down; a range past the
    // end is cut at the end.
    virtual void ParamRemoveValues(uint32_t first, uint32_t count) = 0;
    virtual uint32_t ParamGetLabelCount() { return mLabels.GetCount(); }
    // Label `index` (naming the integer value `index`); "" when empty or when the
    // index is not below the count.
    virtual const char* ParamGetLabel(uint32_t index);
    // Replaces the labels with the `count` texts given (null reads as "").
    virtual void ParamSetLabels(uint32_t count, const char* label, ...);
    virtual uint32_t ParamGetValueNameCount() { return mValueNames.GetCount(); }
    // Name of value position `index`; "" when empty or out of range.
    virtual const char* ParamGetValueName(uint32_t index);
    virtual void ParamSetValueNames(uint32_t count, const char* name, ...);
    // Destroys and frees the parameter.
    virtual void ParamDelete() { delete this; }
    // Replaces the values with copies of `other`'s (labels, value names and declared
    // count stay); false, changing nothing, for null or another type.
    virtual bool ParamCopyValues(IParam* other) = 0;

    static void* operator new(size_t size);
    static void operator delete(void* block);

   protected:
    friend class CParamList;
    IParam() = default;
    virtual ~IParam() = default;

    COrbRefString mName;
    uint32_t mMaxValues = 0;  // 0: any number
    uint32_t mIndex = 0;      // position in its list when added
    TDatArray<CDatString> mLabels;
    TDatArray<CDatString> mValueNames;
  };

  // The concrete parameters. Their values are held by value in one array.
  template <typename V, uint32_t kType>
  class TParam final : public IParam {
   public:
    uint32_t ParamGetType() override { return kType; }
    uint32_t ParamGetValueCount() override { return mValues.GetCount(); }
    IParamValue* ParamGetValue(uint32_t index, bool grow) override;
    void ParamRemoveValues(uint32_t first, uint32_t count) override { mValues.Remove(first, count); }
    bool ParamCopyValues(IParam* other) override;

   private:
    TDatArray<V> mValues;
  };
  typedef TParam<CParamValueInteger, IOrbAttrTable::ATTR_INT> CParamInteger;
  typedef TParam<CParamValueFloat, IOrbAttrTable::ATTR_FLOAT> CParamFloat;
  typedef TParam<CParamValueString, IOrbAttrTable::ATTR_STRING> CParamString;
  typedef TParam<CParamValueObject, IOrbAttrTable::ATTR_OBJECT> CParamObject;

  // An ordered list of parameters that owns them. Not copied by value (see
  // ParamListCopy).
  class CParamList : public TDatArray<IParam*> {
   public:
    CParamList() = default;
    ~CParamList() { ParamListClear(); }
    CParamList(const CParamList&) = delete;
    CParamList& operator=(const CParamList&) = delete;

    // A new parameter of `type` (1 to 4) appended with no values; null for a null
    // name or another type.
    IParam* ParamListAdd(const char* name, uint32_t type, uint32_t maxValues);
    // The first parameter with that shared name; null for the empty name or none.
    IParam* ParamListFind(const COrbRefString& name);
    IParam* ParamListFindNamed(const char* name);
    // Makes this list a deep copy of `other`: new parameters with the same names,
    // declared counts, labels, value names and values. Copying a list onto itself
    // changes nothing.
    void ParamListCopy(const CParamList& other);
    // Deletes every parameter.
    void ParamListClear();
  };

  // One category of the registry.
  struct SCategory {
    CDatString name;              // as first given
    TDatArray<AClass*> classes;   // in the order they joined
  };

  AClass();
  ~AClass() override;
  // Records are unique.
  AClass(const AClass&) = delete;
  AClass& operator=(const AClass&) = delete;

  // Names [0] (the command name) and [1] (the label); null or "" makes a name empty.
  void AbilityClassSetNames(const char* name, const char* displayName);
  // "" when empty.
  const char* AbilityClassGetName(bool display) const { return *mNames[display ? 1 : 0]; }
  const COrbRefString& AbilityClassGetNameRef(bool display) const { return mNames[display ? 1 : 0]; }
  void AbilityClassSetDescription(const char* text) { mDescription = text; }
  const char* AbilityClassGetDescription() const { return *mDescription; }

  // Joins the category of that name (letter case ignored), made when new. Nothing
  // happens for null or when the class already has a category.
  void AbilityClassSetCategoryName(const char* name);
  // "" when the class has no category.
  const char* AbilityClassGetCategoryName() const;
  // -1 when the class has no category.
  int32_t AbilityClassGetCategoryIndex() const { return mCategory; }

  static uint32_t StaticAbilityClassGetCategoryCount();
  // "" for an index not below the count.
  static const char* StaticAbilityClassGetCategoryName(uint32_t index);
  // Null for an index not below the count.
  static const TDatArray<AClass*>* StaticAbilityClassGetCategoryClasses(uint32_t index);

  // The defaults, in declaration order.
  CParamList& AbilityClassGetParams() { return mParams; }
  // "" when empty or for an index without a description.
  const char* AbilityClassGetParamDesc(uint32_t index) const;

  // A new parameter with `count` default values (0: a list that starts empty) and
  // its description; null for a null name. The boolean one is an integer
  // parameter labelled "False", "True".
  IParam* AbilityClassAddParamInteger(const char* name, uint32_t count, const char* description);
  IParam* AbilityClassAddParamFloat(const char* name, uint32_t count, const char* description);
  IParam* AbilityClassAddParamString(const char* name, uint32_t count, const char* description);
  IParam* AbilityClassAddParamObject(const char* name, uint32_t count, const char* description);
  IParam* AbilityClassAddParamBoolean(const char* name, uint32_t count, const char* description);

  // The first registered ability class, in registration order, whose command name
  // has the handle of `name`; null for the empty name or none.
  static AClass* StaticFindAbilityClass(const COrbRefString& name);

 private:
  IParam* AddParam(const char* name, uint32_t type, uint32_t count, const char* description);
  // The registry, made on first use (classes register before ordinary static
  // initialisers run) and never destroyed.
  static TDatArray<SCategory>& StaticGetCategories();

  COrbRefString mNames[2];          // [0] command name, [1] label
  CDatString mDescription;
  CParamList mParams;
  TDatArray<CDatString> mParamDescs;  // at each parameter's index
  int32_t mCategory = -1;
};

// Texts and numbers as the value conversions read and write them, independent of
// the process locale. The texts live in static buffers valid until the next call.
const char* ABIL_IntText(int32_t value);
const char* ABIL_FloatText(float value);
// atoi and atof: the leading number, 0 when there is none; out-of-range integers
// saturate.
int32_t ABIL_TextInt(const char* text);
float ABIL_TextFloat(const char* text);
// Type'Name' of a workspace object ("" for null or any other RObject), in a growing
// buffer valid until the next call.
const char* ABIL_ObjectText(RObject* object);

}  // namespace TRV
