// Image lists loaded from bitmap resources, and the library's own state images.
#include <gtest/gtest.h>

#include "Core/ImageList.h"
#include "Core/Lib.h"
#include "Core/WinBitmaps.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

HMODULE const kImageModule = reinterpret_cast<HMODULE>(uintptr_t(0x7E5B0000));
constexpr int kTwoImages = 4501;  // 16 x 15: two images of 8 x 15
constexpr int kMissing = 4599;

const bool sBitmaps = [] {
  std::vector<COLORREF> pixels(16 * 15, RGB(255, 0, 255));
  pixels[0] = RGB(1, 2, 3);
  return win32::RegisterBitmapResource(kImageModule, kTwoImages, 16, 15, pixels);
}();

int Count(const RWinImageList& list) { return ImageList_GetImageCount(list.ImageListGetHandle()); }

TEST(ImageListTest, CreatesOnceAndAddsResourceBitmaps) {
  RWinImageList list;
  EXPECT_EQ(list.ImageListAddImage(kTwoImages, kImageModule, 255, 0, 255), 0u);  // no list yet
  EXPECT_FALSE(list.ImageListDestroy());
  ASSERT_TRUE(list.ImageListCreate(8, 15, 4, 0));
  HIMAGELIST handle = list.ImageListGetHandle();
  ASSERT_NE(handle, nullptr);

  // A bitmap twice as wide as an image adds two; the index is 1-based.
  EXPECT_EQ(list.ImageListAddImage(kTwoImages, kImageModule, 255, 0, 255), 1u);
  EXPECT_EQ(list.ImageListAddImage(kTwoImages, kImageModule, 255, 0, 255), 3u);
  EXPECT_EQ(Count(list), 4);

  // A second create keeps the first list and its images.
  EXPECT_TRUE(list.ImageListCreate(32, 32, 1, 1));
  EXPECT_EQ(list.ImageListGetHandle(), handle);
  EXPECT_EQ(Count(list), 4);

  // A missing resource adds nothing; so does a module that does not hold it.
  EXPECT_EQ(list.ImageListAddImage(kMissing, kImageModule, 255, 0, 255), 0u);
  EXPECT_EQ(list.ImageListAddImage(kTwoImages, nullptr, 255, 0, 255), 0u);
  EXPECT_EQ(Count(list), 4);

  EXPECT_TRUE(list.ImageListDestroy());
  EXPECT_EQ(list.ImageListGetHandle(), nullptr);
  EXPECT_FALSE(list.ImageListDestroy());
}

TEST(ImageListTest, MadeByNameWithoutList) {
  RClass* record = RClass::StaticGetClassNamed("RWinImageList");
  ASSERT_NE(record, nullptr);
  RObject* made = record->New();
  RWinImageList* list = ObjCast<RWinImageList>(made);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ImageListGetHandle(), nullptr);
  delete made;
}

TEST(ImageListTest, LibraryStateImagesAreRegisteredWithTransparentMagenta) {
  for (uint32_t id : {IDB_WIN_STATE_TICK, IDB_WIN_STATE_LOCK, IDB_WIN_STATE_LOCK_FACE}) {
    SCOPED_TRACE(id);
    HBITMAP bitmap = LoadBitmapA(LIB_GetLibraryHandle(), MAKEINTRESOURCEA(id));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObjectA(bitmap, sizeof(info), &info), 0);
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_EQ(info.bmHeight, 15);
    // Each picture has transparent and drawn pixels.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    int transparent = 0, drawn = 0;
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 8; ++x) (GetPixel(dc, x, y) == RGB(255, 0, 255) ? transparent : drawn)++;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    EXPECT_GT(transparent, 0);
    EXPECT_GT(drawn, 0);
  }
}

}  // namespace

}  // namespace TRV
