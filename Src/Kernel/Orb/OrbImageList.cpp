#include "Orb/OrbImageList.h"

#include "Core/Lib.h"
#include "Core/Log.h"
#include "win32/CommCtrl.h"
#include "Orb/OrbObjectClass.h"

namespace TRV {

TRV_IMPLEMENT_CLASS(ROrbImageList, RWinImageList, RClass)

namespace {

// The bitmap resources of the stock pictures, in list order.
const uint32_t kStockBitmaps[ROrbImageList::ORB_IMAGE_STOCK_COUNT] = {109, 104, 112, 105, 106,
                                                                      107, 108, 134, 135, 110};
// Pictures are 16 x 15 pixels with magenta where they are transparent.
constexpr uint32_t kWidth = 16, kHeight = 15;
constexpr uint8_t kRed = 255, kGreen = 0, kBlue = 255;

ROrbImageList* sInstance = nullptr;

uint32_t SharedClassImage(ROrbObjectClass* objectClass) {
  return ROrbImageList::StaticGetInstance()->ImageListGetClassImage(objectClass);
}

// Object classes ask the shared list for their picture.
struct SInstallIndexer {
  SInstallIndexer() { ROrbObjectClass::StaticSetImageIndexer(&SharedClassImage); }
} sInstallIndexer;

}  // namespace

ROrbImageList::ROrbImageList() {
  for (uint32_t i = 0; i < RClass::StaticGetClassCount(); ++i) {
    ROrbObjectClass* objectClass = ObjCast<ROrbObjectClass>(RClass::StaticGetClassIndexed(i));
    uint32_t id = 0;
    void* module = nullptr;
    if (objectClass && objectClass->OrbObjClassGetImage(id, module)) mClassImages.AddItem(objectClass);
  }
  if (!ImageListCreate(kWidth, kHeight, mClassImages.GetCount() + ORB_IMAGE_STOCK_COUNT, 0)) return;
  HINSTANCE library = LIB_GetLibraryHandle();
  uint32_t position = 0;
  for (uint32_t bitmap : kStockBitmaps) AddPicture(bitmap, library, position++);
  for (uint32_t i = 0; i < mClassImages.GetCount(); ++i) {
    uint32_t id = 0;
    void* module = nullptr;
    mClassImages[i]->OrbObjClassGetImage(id, module);
    AddPicture(id, static_cast<HINSTANCE>(module), position++);
  }
}

void ROrbImageList::AddPicture(uint32_t bitmap, HINSTANCE module, uint32_t position) {
  // A picture that cannot be loaded leaves a blank in its place, so that the
  // pictures after it keep the positions the tree items answer with.
  if (ImageListAddImage(bitmap, module, kRed, kGreen, kBlue) != position + 1) {
    LOG_Warnf("ROrbImageList: bitmap %u is missing", bitmap);
    ImageList_SetImageCount(ImageListGetHandle(), position + 1);
  }
}

ROrbImageList::~ROrbImageList() {
  if (sInstance == this) sInstance = nullptr;
}

ROrbImageList* ROrbImageList::StaticGetInstance() {
  if (!sInstance) sInstance = new ROrbImageList;
  return sInstance;
}

void ROrbImageList::StaticDestroyInstance() { delete sInstance; }

uint32_t ROrbImageList::ImageListGetClassImage(ROrbObjectClass* objectClass) const {
  if (!objectClass) return 0;
  uint32_t at = mClassImages.FindItem(objectClass);
  return at == TDatArray<ROrbObjectClass*>::NotFound ? 0 : ORB_IMAGE_STOCK_COUNT + at;
}

RWinImageList* ORB_GetImageList() { return ROrbImageList::StaticGetInstance(); }

void ORB_Init() {}

void ORB_Shutdown() { ROrbImageList::StaticDestroyInstance(); }

}  // namespace TRV
