/*
 * Wraps one Win32 image-list handle that is created once and filled from bitmap resources with a
 * colour key. The handle is destroyed on request or by the destructor, so it never outlives the
 * object.
 */
#include "Core/ImageList.h"

#include "Core/Lib.h"
#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_CLASS(RWinImageList, RObject, RClass)

RWinImageList::RWinImageList() = default;

RWinImageList::~RWinImageList() { ImageListDestroy(); }

bool RWinImageList::ImageListCreate(uint32_t width, uint32_t height, uint32_t initial, uint32_t grow) {
  // A second create keeps the existing list and its images unchanged.
  if (mHandle) return true;
  mHandle = ImageList_Create(int(width), int(height), ILC_COLOR8 | ILC_MASK, int(initial), int(grow));
  return mHandle != nullptr;
}

uint32_t RWinImageList::ImageListAddImage(uint32_t bitmapID, HINSTANCE module, uint8_t red, uint8_t green,
                                          uint8_t blue) {
  if (!mHandle) return 0;
  HBITMAP bitmap = LoadBitmapA(module ? module : LIB_GetApplicationHandle(), MAKEINTRESOURCEA(bitmapID));
  if (!bitmap) return 0;
  const int first = ImageList_AddMasked(mHandle, bitmap, RGB(red, green, blue));
  // The image list copies the bitmap into itself, so the loaded bitmap can be freed at once.
  DeleteObject(bitmap);
  // The call answers a 0-based index or -1; adding one keeps 0 for failure, so index 0 becomes 1.
  return first < 0 ? 0 : uint32_t(first) + 1;
}

bool RWinImageList::ImageListDestroy() {
  if (!mHandle) return false;
  ImageList_Destroy(mHandle);
  mHandle = nullptr;
  return true;
}

}  // namespace TRV
