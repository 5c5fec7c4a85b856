#include "Orb/OrbUnknown.h"

namespace TRV {

ORB_IMPLEMENT_CLASS(ROrbObjectUnknown, ROrbObject, ROrbObjectClass)
ORB_IMPLEMENT_CLASS(ROrbObjectDataUnknown, ROrbObjectData, ROrbObjectDataClass)

// No type name and no picture: the stored type name is the object's own.
void ROrbObjectUnknown::StaticClassInit() { sClass->OrbObjClassSetDataClass(ROrbObjectDataUnknown::StaticGetClass()); }

void ROrbObjectDataUnknown::StaticClassInit() {}

ROrbObjectUnknown::ROrbObjectUnknown() = default;
ROrbObjectUnknown::~ROrbObjectUnknown() = default;

ROrbObjectDataUnknown::ROrbObjectDataUnknown() = default;
ROrbObjectDataUnknown::~ROrbObjectDataUnknown() = default;

bool ROrbObjectDataUnknown::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  mVersion = version;
  uint32_t size = file->FileSize() - file->FileTell();
  mBytes.SetCount(size);
  return file->FileRead(mBytes.GetData(), size);
}

bool ROrbObjectDataUnknown::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  return file->FileWrite(mBytes.GetData(), mBytes.GetCount());
}

}  // namespace TRV
