// The one rule for the name of an object in a .orb file, kept wherever a name is
// given to one: a new object, a duplicate, a rename, a move into another file, the
// generators and every import.
//
// A name is not empty (nor blanks alone); it neither begins nor ends with a blank
// (it would look the same as the name without it); it holds no '/', '\' or ';'
// ('/' and '\' divide the paths that reach an object, ';' divides the lists of
// names the boxes show) and no control character; and no other object of its file has it, letter
// case aside, since every look-up of an object by name ignores case and would only
// ever reach the first of two.
//
// Application thread only (the reasons live in a static buffer).
#pragma once

#include <cstdint>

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

}  // namespace TRV
