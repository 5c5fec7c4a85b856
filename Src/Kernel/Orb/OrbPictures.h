// Pictures of the workspace views drawn as text: 16 x 15 pixels, one character
// a pixel, registered as bitmap resources of the library's own module.
#pragma once

#include <initializer_list>
#include <utility>

#include "win32/WinGdi.h"

namespace TRV {

// One picture: its bitmap id and its 15 rows of 16 characters.
struct SOrbPictureArt {
  int id;
  std::initializer_list<const char *> rows;
};

// Registers each picture under the library's module, its characters turned into
// colours by `palette` (magenta where the picture is transparent).
void ORB_RegisterPictures(std::initializer_list<SOrbPictureArt> pictures,
                          std::initializer_list<std::pair<char, COLORREF>> palette);

}  // namespace TRV
