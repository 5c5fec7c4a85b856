// The letters typed into a list, a list view or a tree, to go to the entry whose
// text starts with them: letters typed within a second of each other make one
// prefix, a letter struck again and again goes on to the next entry it starts,
// and a letter that no entry continues starts the prefix anew. The layer's lists
// go by their entries' texts; a window whose entries a person knows by another
// name (a part of the text) goes by that name with the same rules.
#pragma once

#include <functional>
#include <string>

#include "win32/WinTypes.h"

namespace win32 {

struct TypeAhead {
  std::string typed;  // lower case
  DWORD at = 0;       // GetTickCount of the last letter
};
// The entry (of count, current the one lit, -1 for none) that the character ch
// typed now reaches, looked for from the lit one (after it for a first or repeated
// letter) round to it, without regard to case; -1 when none starts so, or ch is
// no letter a person types into a list.
int TypeAheadFind(TypeAhead& t, char ch, int current, int count, const std::function<std::string(int)>& textOf);

}  // namespace win32
