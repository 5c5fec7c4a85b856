#include "Orb/OrbObjectName.h"

#include <strings.h>

#include <cstring>

#include "Core/DatString.h"
#include "Core/DatTree.h"
#include "Core/TypedName.h"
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
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c == ';') {
      CDatString held;
      sReason.Setf("the name \"%s\" holds '%c', which no object's name may hold", Shown(name, held), char(c));
      return *sReason;
    }
  }
  // Then the rule of every typed name: "Cube " would stand beside "Cube" as another
  // object that looks the same in every list and box.
  if (const char* fault = NAME_TypedFault(name, "object")) {
    sReason = fault;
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

namespace TRV {

const char* ORB_ObjectNamePrefixFault(const char* prefix) {
  if (!prefix) prefix = "";
  CDatString held;
  for (const char* p = prefix; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c == ';') {
      sReason.Setf("the prefix \"%s\" holds '%c', which no object's name may hold", Shown(prefix, held), char(c));
      return *sReason;
    }
  }
  // Then the rule of every typed name, read at the start of one.
  if (const char* fault = NAME_PrefixFault(prefix, "object")) {
    sReason = fault;
    return *sReason;
  }
  return nullptr;
}

const char* ORB_TypedSpellingRefused(const char* typed, const char* current) {
  if (!typed || !*typed) return nullptr;
  if (!current) current = "";
  COrbRefStringTable* table = COrbRefString::StaticGetGlobalTable();
  const uint32_t handle = table->TableFindIndex(typed);
  if (!handle) return nullptr;
  const char* held = table->TableStringForIndex(handle);
  if (std::strcmp(held, typed) == 0) return nullptr;
  CDatString shownTyped, shownHeld;
  if (strcasecmp(current, typed) == 0) {
    // Its own text in new letters: taken when nothing else holds that text, as the
    // text is let go and given again.
    if (table->TableGetReferenceCount(handle) <= 1) return nullptr;
    sReason.Setf("\"%s\" keeps its spelling: \"%s\" differs from it only in letter case, and the name is in use "
                 "elsewhere in the workspace, which shares its spelling",
                 Shown(held, shownHeld), Shown(typed, shownTyped));
    return *sReason;
  }
  sReason.Setf("the name \"%s\" would read \"%s\": the workspace holds that name in those letters already (an object, "
               "a script, a node, an attribute or a name that refers to one), and names that differ only in letter "
               "case share one spelling",
               Shown(typed, shownTyped), Shown(held, shownHeld));
  return *sReason;
}

}  // namespace TRV
