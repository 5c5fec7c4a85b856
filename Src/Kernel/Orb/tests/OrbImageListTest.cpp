// The shared picture list of the workspace views: stock pictures first, then one
// picture per object class that declares one, built once and rebuilt after
// ORB_Shutdown.
#include <gtest/gtest.h>

#include "Core/Lib.h"
#include "Orb/OrbImageList.h"
#include "Orb/OrbObjectClass.h"
#include "Orb/OrbUnknown.h"
#include "Orb/OrbWorkspace.h"
#include "OrbTestSupport.h"
#include "win32/CommCtrl.h"

namespace imagelisttest {

using namespace TRV;

// An object type whose class declares a picture only when a test asks.
class RLatePicture : public ROrbObject {
  TRV_DECLARE_CLASS(RLatePicture, ROrbObjectClass)
};

TRV_IMPLEMENT_CLASS(RLatePicture, ROrbObject, ROrbObjectClass)

TEST(OrbImageList, StockPicturesThenClassPictures) {
  ORB_Shutdown();
  ROrbImageList* list = ROrbImageList::StaticGetInstance();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ROrbImageList::StaticGetInstance(), list);
  EXPECT_EQ(ORB_GetImageList(), list);
  ASSERT_NE(list->ImageListGetHandle(), nullptr);
  EXPECT_EQ(uint32_t(ImageList_GetImageCount(list->ImageListGetHandle())),
            ROrbImageList::ORB_IMAGE_STOCK_COUNT + list->ImageListGetClassImageCount());
  EXPECT_EQ(list->ImageListGetStockImage(ROrbImageList::ORB_IMAGE_WORKSPACE), 9u);
  EXPECT_EQ(list->ImageListGetStockImage(ROrbImageList::ORB_IMAGE_FILE_BROKEN), 2u);

  // The object class itself always has a picture; unrecognised types have none.
  uint32_t objectIndex = ROrbObject::StaticGetClass()->OrbObjClassGetImageListIndex();
  EXPECT_GE(objectIndex, 10u);
  EXPECT_EQ(list->ImageListGetClassImage(ROrbObject::StaticGetClass()), objectIndex);
  EXPECT_EQ(ROrbObjectUnknown::StaticGetClass()->OrbObjClassGetImageListIndex(), 0u);
  ROrbObject* unknown = static_cast<ROrbObject*>(ROrbObjectUnknown::StaticNew());
  EXPECT_EQ(unknown->OrbItemGetImageListIndex(true), 0u);
  delete unknown;
  EXPECT_EQ(list->ImageListGetClassImage(nullptr), 0u);
  // Classes without a picture of their own inherit none.
  ROrbObject* plain = static_cast<ROrbObject*>(orbtest::RTestPlain::StaticNew());
  EXPECT_EQ(plain->OrbItemGetImageListIndex(false), 0u);
  delete plain;

  // Tree items answer with stock positions.
  orbtest::TempWorkspace ws;
  ROrbFile* file = ws.AddFile("a.orb");
  EXPECT_EQ(file->OrbItemGetImageListIndex(true), 1u);
  EXPECT_EQ(ws->OrbItemGetImageListIndex(true), 9u);
  ROrbFolder folder;
  EXPECT_EQ(folder.OrbItemGetImageListIndex(true), 3u);
  EXPECT_EQ(folder.OrbItemGetImageListIndex(false), 4u);

  // A class given a picture after the list was built has none until it is rebuilt.
  RLatePicture::StaticGetClass()->OrbObjClassSetImage(105, LIB_GetLibraryHandle());
  EXPECT_EQ(RLatePicture::StaticGetClass()->OrbObjClassGetImageListIndex(), 0u);
  ORB_Shutdown();
  ROrbImageList* rebuilt = static_cast<ROrbImageList*>(ORB_GetImageList());
  ASSERT_NE(rebuilt, nullptr);
  uint32_t late = RLatePicture::StaticGetClass()->OrbObjClassGetImageListIndex();
  EXPECT_GE(late, 10u);
  EXPECT_EQ(late, 10u + rebuilt->ImageListGetClassImageCount() - 1);  // registered last
  EXPECT_EQ(ROrbObject::StaticGetClass()->OrbObjClassGetImageListIndex(), objectIndex);

  // A missing bitmap leaves a blank: the later pictures keep their positions.
  RLatePicture::StaticGetClass()->OrbObjClassSetImage(99999, LIB_GetLibraryHandle());
  ROrbImageList* separate = static_cast<ROrbImageList*>(ROrbImageList::StaticNew());
  ASSERT_NE(separate, nullptr);
  EXPECT_NE(separate, ROrbImageList::StaticGetInstance());  // not the shared one
  EXPECT_EQ(uint32_t(ImageList_GetImageCount(separate->ImageListGetHandle())),
            ROrbImageList::ORB_IMAGE_STOCK_COUNT + separate->ImageListGetClassImageCount());
  delete separate;
  RLatePicture::StaticGetClass()->OrbObjClassSetImage(ROrbObjectClass::kNoImage, nullptr);
  ORB_Init();
  ORB_Shutdown();
}

}  // namespace imagelisttest
