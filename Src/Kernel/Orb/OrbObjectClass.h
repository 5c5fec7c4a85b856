// Class records of object types and data types.
//
// Every object type's class record is an ROrbObjectClass: the type name under
// which its objects are stored in files, user-facing label and description, the
// class of its data, its picture and its standard attributes. Every data type's
// record is an ROrbObjectDataClass: its current data version and whether its data
// may be released when unused. Types fill their records in StaticClassInit.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Orb/AttrTable.h"
#include "Core/Class.h"
#include "Orb/OrbRefString.h"

namespace TRV {

class ROrbObjectDataClass;

class ROrbObjectClass : public RClass {
  TRV_DECLARE_CLASS(ROrbObjectClass, RClass)

 public:
  struct SStdAttr {
    CDatString name;
    IOrbAttrTable::EAttrType type = IOrbAttrTable::ATTR_FREE;
  };

  ROrbObjectClass();
  ~ROrbObjectClass() override;

  void OrbObjClassSetTypeName(const char* name);
  const char* OrbObjClassGetTypeName() const { return *mTypeName; }
  const COrbRefString& OrbObjClassGetTypeNameRef() const { return mTypeName; }
  void OrbObjClassSetLabelText(const char* text) { mLabel = text; }
  const char* OrbObjClassGetLabelText() const { return *mLabel; }
  void OrbObjClassSetDescription(const char* text) { mDescription = text; }
  const char* OrbObjClassGetDescription() const { return *mDescription; }
  // Null when the type has no data.
  void OrbObjClassSetDataClass(ROrbObjectDataClass* dataClass) { mDataClass = dataClass; }
  ROrbObjectDataClass* OrbObjClassGetDataClass() const { return mDataClass; }
  // A bitmap resource and the module it lives in; 0xFFFFFFFF: no picture.
  void OrbObjClassSetImage(uint32_t id, void* module) {
    mImageId = id;
    mImageModule = module;
  }
  // False when the class has no picture.
  bool OrbObjClassGetImage(uint32_t& id, void*& module) const {
    id = mImageId;
    module = mImageModule;
    return mImageId != kNoImage;
  }
  // Standard attributes, in the order added. Look-ups by position do not check it.
  void OrbObjClassAddStdAttr(const char* name, IOrbAttrTable::EAttrType type);
  uint32_t OrbObjClassGetStdAttrCount() const { return mStdAttrs.GetCount(); }
  const char* OrbObjClassGetStdAttrName(uint32_t i) const { return *mStdAttrs[i].name; }
  IOrbAttrTable::EAttrType OrbObjClassGetStdAttrType(uint32_t i) const { return mStdAttrs[i].type; }
  // The class's position in the shared image list (10 + its place among the class
  // pictures), 0 without a picture there. Answered through the indexer that the
  // image list installs; 0 while none is installed.
  uint32_t OrbObjClassGetImageListIndex();

  // The first registered object class, in registration order, whose type name is
  // `type`; null when none.
  static ROrbObjectClass* StaticFindObjectClass(const COrbRefString& type);

  // How the shared image list answers OrbObjClassGetImageListIndex.
  typedef uint32_t (*ImageIndexer)(ROrbObjectClass* objectClass);
  static void StaticSetImageIndexer(ImageIndexer indexer);

  static constexpr uint32_t kNoImage = 0xFFFFFFFFu;

 private:
  COrbRefString mTypeName;  // "" for ROrbObject itself
  CDatString mLabel;
  CDatString mDescription;
  ROrbObjectDataClass* mDataClass = nullptr;
  uint32_t mImageId = kNoImage;
  void* mImageModule = nullptr;
  TDatArray<SStdAttr> mStdAttrs;
};

class ROrbObjectDataClass : public RClass {
  TRV_DECLARE_CLASS(ROrbObjectDataClass, RClass)

 public:
  ROrbObjectDataClass();
  ~ROrbObjectDataClass() override;

  void OrbObjDataClassSetVersion(uint32_t version) { mVersion = version; }
  uint32_t OrbObjDataClassGetVersion() const { return mVersion; }
  void OrbObjDataClassSetFlushable(bool flushable) { mFlushable = flushable; }
  bool OrbObjDataClassGetFlushable() const { return mFlushable; }
  // Whether a block of the current version holds exactly what the type makes of
  // it: its counts attributes are those of the data and the type writes it back
  // byte for byte. Such a block that does not is damage, kept as read (true unless
  // the type says otherwise: one that merges a block into what it knows now, as
  // parameters matched by name, does not).
  void OrbObjDataClassSetReadsBack(bool readsBack) { mReadsBack = readsBack; }
  bool OrbObjDataClassGetReadsBack() const { return mReadsBack; }

 private:
  uint32_t mVersion = 0;    // current data version of the type
  bool mFlushable = true;   // unused, unmodified data may be released
  bool mReadsBack = true;   // see OrbObjDataClassSetReadsBack
};

}  // namespace TRV
