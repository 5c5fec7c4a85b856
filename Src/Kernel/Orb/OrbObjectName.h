// The one rule for the name of an object in a .orb file, kept wherever a name is
// given to one: a new object, a duplicate, a rename, a move into another file, the
// generators and every import.
//
// A name keeps the rule of every typed name (Core/TypedName.h: not empty nor
// blanks alone, no blank at either end, no control character); it holds no '/',
// '\' or ';' ('/' and '\' divide the paths that reach an object, ';' divides the
// lists of names the boxes show); and no other object of its file has it, letter
// case aside, since every look-up of an object by name ignores case and would only
// ever reach the first of two.
//
// Names of the object model are shared texts (Orb/OrbRefString.h): a name equal to
// one the workspace holds, letter case aside, reads in the letters it was first
// given. A name a person types is not silently taken in other letters than typed:
// ORB_TypedSpellingRefused says so before anything changes.
//
// Application thread only (the reasons live in a static buffer).
#pragma once

#include <strings.h>

#include <cstdint>
#include <cstring>

namespace TRV {

class ROrbFile;
class ROrbObject;

// Why `name` can name no object at all, in words for a box ("the name \"a;b\" holds
// ';', which no object's name may hold"); null when it may. Null `name` reads as "".
// The text stays valid until the next call of either function.
const char* ORB_ObjectNameFault(const char* name);

// Why `name` cannot be the name of an object of `file`: ORB_ObjectNameFault, or
// "an object named \"X\" already exists in this file" when an object of the file
// other than `itself` (may be null: a rename keeps its own name) has it. Null when
// it may. A null `file` checks the name alone.
const char* ORB_ObjectNameRefused(ROrbFile* file, const char* name, const ROrbObject* itself = nullptr);

// Why `prefix`, typed to begin every name of the objects an import makes, can begin
// none: it holds '/', '\\', ';' or a control character ("the prefix \"a;\" holds
// ';', which no object's name may hold"), or begins with a blank. An empty prefix
// may (the names are then the imported file's own), and so may one ending in a
// blank, which stands inside the names. Null when it may; the text stays valid
// until the next call of a function of this file.
const char* ORB_ObjectNamePrefixFault(const char* prefix);

// Why a name typed as `typed` would not read as typed once given: the workspace
// holds a text equal to it letter case aside in other letters, which every holder
// shares. `current` (may be null or "") is the text the name holds now: its own
// text in new letters is taken while nothing else holds it (ORB_SetTypedName lets
// it go first). Null when the name would read as typed. The text stays valid until
// the next call of a function of this file.
const char* ORB_TypedSpellingRefused(const char* typed, const char* current);

// Gives a name the text `typed` through `set` (which stores a text as the name),
// as ORB_TypedSpellingRefused found it would read: a new spelling of its own text
// (`current`) is taken by letting the old text go first.
template <class Set>
void ORB_SetTypedName(const char* current, const char* typed, Set set) {
  // Compared first: letting the text go may free `current`.
  const bool respell = current && typed && std::strcmp(current, typed) != 0 && strcasecmp(current, typed) == 0;
  if (respell) set("");
  set(typed);
}

}  // namespace TRV
