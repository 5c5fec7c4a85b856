// The file-category node of the workspace tree as a command target: the objects of
// one class in one .orb file. The tree makes one for the time its popup menu runs
// on a category node; it owns neither the file nor the class record.
//
// Commands registered on its class: "EditShowClassDesc" (disabled while the class
// has no description) and "EditDeleteAll" (disabled while the file has no object
// of exactly that class).
//
// Application thread only.
#pragma once

#include "Core/Class.h"

namespace TRV {

class ROrbFile;
class ROrbObjectClass;

// Registered as "REdOrbFileCategory"; made by name with no file and no class.
class REdOrbFileCategory : public RObject {
  TRV_DECLARE_CLASS(REdOrbFileCategory, RClass)

 public:
  REdOrbFileCategory() = default;
  REdOrbFileCategory(ROrbFile* file, ROrbObjectClass* objectClass) : mFile(file), mClass(objectClass) {}
  // Copies both fields; weak references to the source are not copied.
  REdOrbFileCategory(const REdOrbFileCategory& other) : RObject(), mFile(other.mFile), mClass(other.mClass) {}
  REdOrbFileCategory& operator=(const REdOrbFileCategory& other) {
    mFile = other.mFile;
    mClass = other.mClass;
    return *this;
  }

  ROrbFile* CategoryGetFile() const { return mFile; }
  ROrbObjectClass* CategoryGetClass() const { return mClass; }

  // The first object of `file` whose class is exactly `objectClass` (objects of
  // derived classes do not count); null when none or either is null.
  static RObject* StaticFindFirstObject(ROrbFile* file, ROrbObjectClass* objectClass);

 private:
  ROrbFile* mFile = nullptr;          // not owned
  ROrbObjectClass* mClass = nullptr;  // not owned
};

}  // namespace TRV
