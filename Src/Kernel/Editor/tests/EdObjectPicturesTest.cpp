// Every object type the studio shows in its workspace tree has its own picture: the
// shared picture list, built with every type of the library registered, finds each
// class's bitmap.
#include <gtest/gtest.h>

#include <set>

#include "Core/tests/LogCapture.h"
#include "Orb/OrbImageList.h"
#include "Orb/OrbObjectClass.h"
#include "Orb/OrbWorkspace.h"
#include "win32/CommCtrl.h"

namespace {

using namespace TRV;

TEST(EdObjectPictures, EveryTypeOfTheLibraryHasItsPicture) {
  ORB_Shutdown();  // the list is built anew below, with every class known
  LogCapture log;
  ROrbImageList* list = ROrbImageList::StaticGetInstance();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(log.Text().find("is missing"), std::string::npos) << log.Text();
  // The model data, entity and ability types are all among the pictured classes.
  EXPECT_GE(list->ImageListGetClassImageCount(), 20u);
  EXPECT_EQ(uint32_t(ImageList_GetImageCount(list->ImageListGetHandle())),
            ROrbImageList::ORB_IMAGE_STOCK_COUNT + list->ImageListGetClassImageCount());
  ORB_Shutdown();
}

}  // namespace
