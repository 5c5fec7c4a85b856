// Objects of stored types that no registered class recognises. They keep the type
// name, data version and data block exactly as read, so that the next save writes
// them back unchanged (their fixup words stay with the object).
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Orb/OrbObject.h"

namespace TRV {

class ROrbObjectUnknown : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbObjectUnknown, ROrbObjectClass)

 public:
  ROrbObjectUnknown();
  ~ROrbObjectUnknown() override;

  // The stored type name.
  const char* OrbObjGetTypeName() override { return *mRealTypeName; }
  const COrbRefString& OrbObjGetTypeNameRef() override { return mRealTypeName; }
  // Set before the object is named, so that the name index files it under it.
  void OrbObjUnknownSetTypeName(const COrbRefString& type) { mRealTypeName = type; }

 private:
  COrbRefString mRealTypeName;
};

class ROrbObjectDataUnknown : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbObjectDataUnknown, ROrbObjectDataClass)

 public:
  ROrbObjectDataUnknown();
  ~ROrbObjectDataUnknown() override;

  // The version the block was stored with.
  uint32_t OrbObjDataGetVersion() override { return mVersion; }
  // Keeps the version and the whole stream.
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // Writes the bytes back; the object's fixup table keeps the words read from the
  // file, so `fixups` is left untouched.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  const TDatArray<uint8_t>& OrbObjDataUnknownGetBytes() const { return mBytes; }

 private:
  TDatArray<uint8_t> mBytes;
  uint32_t mVersion = 0;
};

}  // namespace TRV
