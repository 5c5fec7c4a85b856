// RWinImageList: one Win32 image list of masked images loaded from bitmap
// resources, for list and tree views (Core/ListView.h, Core/TreeView.h).
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Class.h"
#include "Core/Object.h"
#include "win32/WinTypes.h"

namespace TRV {

// Registered name "RWinImageList"; made by name as an empty object without a list.
class RWinImageList : public RObject {
  TRV_DECLARE_CLASS(RWinImageList, RClass)

 public:
  RWinImageList();
  // Destroys the list (ImageListDestroy).
  ~RWinImageList() override;

  // Makes a masked image list of images `width` x `height` pixels with room for
  // `initial` images, growing by `grow`. True at once, changing nothing, when the
  // object has a list already; false when the list cannot be made.
  bool ImageListCreate(uint32_t width, uint32_t height, uint32_t initial, uint32_t grow);
  // Loads bitmap resource `bitmapID` of `module` (null: the application's module),
  // adds it with the colour (red, green, blue) as the transparent colour and frees
  // the loaded bitmap. A bitmap wider than one image adds several images. Returns
  // the 1-BASED index of the first image added; 0 without a list, when the bitmap
  // cannot be loaded or added.
  uint32_t ImageListAddImage(uint32_t bitmapID, HINSTANCE module, uint8_t red, uint8_t green, uint8_t blue);
  // Destroys the list; false when there is none.
  bool ImageListDestroy();
  // The list, for list and tree views; null when there is none. Owned by the object.
  HIMAGELIST ImageListGetHandle() const { return mHandle; }

 private:
  HIMAGELIST mHandle = nullptr;
};

}  // namespace TRV
