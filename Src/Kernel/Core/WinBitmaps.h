// The library's own bitmaps: the state images of tree views (8 x 15 pixels, magenta
// transparent), drawn in code and registered in the Win32 layer's resource table
// under the library's module handle (LIB_GetLibraryHandle) when the library loads.
#pragma once

#include <cstdint>

namespace TRV {

enum : uint32_t {
  IDB_WIN_STATE_TICK = 113,       // a tick
  IDB_WIN_STATE_LOCK = 114,       // a padlock
  IDB_WIN_STATE_LOCK_FACE = 115,  // a padlock under a face
  WIN_STATE_IMAGE_WIDTH = 8,
  WIN_STATE_IMAGE_HEIGHT = 15,
};

// Registers the bitmaps (again); true when every one was taken. Runs once when the
// library loads.
bool WIN_RegisterLibraryBitmaps();

}  // namespace TRV
