#include "Orb/OrbObjectName.h"

#include <cstring>

#include "Core/DatString.h"
#include "Core/DatTree.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbRefString.h"

namespace TRV {

namespace {

CDatString sReason;  // the text of the last refusal

// A name this long is shown cut in the reason: a box cannot show it whole anyway.
constexpr int kShown = 64;

const char* Shown(const char* name, CDatString& held) {
  int length = 0;
  while (name[length] && length <= kShown) ++length;
  if (length <= kShown) return name;
  held.Setf("%.*s...", kShown, name);
  return *held;
}

}  // namespace

const char* ORB_ObjectNameFault(const char* name) {
  if (!name) name = "";
  bool blank = true;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c != ' ' && c != '\t') blank = false;
    CDatString held;
    if (c == '/' || c == '\\' || c == ';') {
      sReason.Setf("the name \"%s\" holds '%c', which no object's name may hold", Shown(name, held), char(c));
      return *sReason;
    }
    if (c < 0x20 || c == 0x7F) {
      sReason.Setf("the name \"%s\" holds a control character, which no object's name may hold", Shown(name, held));
      return *sReason;
    }
  }
  if (blank) {
    sReason = "an object needs a name";
    return *sReason;
  }
  // "Cube " would stand beside "Cube" as another object that looks the same in
  // every list and box, and a person cannot tell which one they pick.
  const size_t length = std::strlen(name);
  const bool leads = name[0] == ' ';
  if (leads || name[length - 1] == ' ') {
    CDatString held;
    sReason.Setf("the name \"%s\" %s with a blank, which no object's name may", Shown(name, held),
                 leads ? "begins" : "ends");
    return *sReason;
  }
  return nullptr;
}

const char* ORB_ObjectNameRefused(ROrbFile* file, const char* name, const ROrbObject* itself) {
  if (const char* fault = ORB_ObjectNameFault(name)) return fault;
  if (!file) return nullptr;
  const COrbRefString wanted(name);
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) {
    const ROrbObject* object = ObjCast<ROrbObject>(*it);
    if (!object || object == itself || it->OrbItemGetNameRef() != wanted) continue;
    CDatString held;
    sReason.Setf("an object named \"%s\" already exists in this file", Shown(name, held));
    return *sReason;
  }
  return nullptr;
}

}  // namespace TRV
