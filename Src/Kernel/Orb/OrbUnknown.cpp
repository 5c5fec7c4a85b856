/*
 * Implements the classes for a stored type no class recognises. The data item keeps the version it
 * was given and every byte left in the stream, and saving writes those bytes back in the same
 * order.
 */
#include "Orb/OrbUnknown.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbObjectUnknown, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbObjectUnknown)
TRV_IMPLEMENT_CLASS_RECORD(ROrbObjectDataUnknown, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbObjectDataUnknown)

// No type name and no picture: the stored type name is the object's own.
void ROrbObjectUnknown::StaticClassInit() { sClass->OrbObjClassSetDataClass(ROrbObjectDataUnknown::StaticGetClass()); }

void ROrbObjectDataUnknown::StaticClassInit() {}

ROrbObjectUnknown::ROrbObjectUnknown() = default;
ROrbObjectUnknown::~ROrbObjectUnknown() = default;

ROrbObjectDataUnknown::ROrbObjectDataUnknown() = default;
ROrbObjectDataUnknown::~ROrbObjectDataUnknown() = default;

bool ROrbObjectDataUnknown::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  mVersion = version;
  // The block is taken to run from the read position to the end of the stream. When the stream is
  // already at its end, the size is zero and the array is left empty.
  uint32_t size = file->FileSize() - file->FileTell();
  mBytes.SetCount(size);
  return file->FileRead(mBytes.GetData(), size);
}

bool ROrbObjectDataUnknown::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  return file->FileWrite(mBytes.GetData(), mBytes.GetCount());
}

}  // namespace TRV
