// The pictures of the workspace views are bitmap resources of the library: each is
// there, 16 x 15 pixels, with magenta where it is transparent.
#include <gtest/gtest.h>

#include "Core/Lib.h"
#include "win32/Windows.h"

namespace {

TEST(OrbImages, StockAndObjectPicturesAreLibraryBitmaps) {
  HINSTANCE library = TRV::LIB_GetLibraryHandle();
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  for (int id : {109, 104, 112, 105, 106, 107, 108, 134, 135, 110, 156}) {
    HBITMAP bitmap = LoadBitmapA(library, MAKEINTRESOURCEA(id));
    ASSERT_NE(bitmap, nullptr) << id;
    BITMAP info = {};
    ASSERT_NE(GetObjectA(bitmap, sizeof info, &info), 0) << id;
    EXPECT_EQ(info.bmWidth, 16) << id;
    EXPECT_EQ(info.bmHeight, 15) << id;
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 15, 14), RGB(255, 0, 255)) << id;  // every picture leaves its corner clear
    SelectObject(dc, old);
    DeleteObject(bitmap);
  }
  EXPECT_EQ(LoadBitmapA(library, MAKEINTRESOURCEA(111)), nullptr);
  DeleteDC(dc);
}

}  // namespace
