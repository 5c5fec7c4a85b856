// The shared image list of every workspace view: ten stock pictures for files,
// folders and the workspace, then one picture per object class that declares one.
// OrbItemGetImageListIndex of every tree item is a position in this list.
#pragma once

#include <cstdint>

#include "Core/Class.h"
#include "Core/DatArray.h"
#include "Core/ImageList.h"

namespace TRV {

class ROrbObjectClass;

class ROrbImageList : public RWinImageList {
  TRV_DECLARE_CLASS(ROrbImageList, RClass)

 public:
  // Stock pictures; the value is the position in the list.
  enum EStockImage : uint32_t {
    ORB_IMAGE_ITEM = 0,           // bitmap 109
    ORB_IMAGE_FILE = 1,           // 104
    ORB_IMAGE_FILE_BROKEN = 2,    // 112: a file with broken links
    ORB_IMAGE_FOLDER_OPEN = 3,    // 105
    ORB_IMAGE_FOLDER = 4,         // 106
    ORB_IMAGE_FILE_EDITING = 5,   // 107
    ORB_IMAGE_FILE_LOCKED = 6,    // 108
    ORB_IMAGE_FILE_MINE = 7,      // 134: checked out by you
    ORB_IMAGE_FILE_THEIRS = 8,    // 135: checked out by someone else
    ORB_IMAGE_WORKSPACE = 9,      // 110
    ORB_IMAGE_STOCK_COUNT = 10,   // class pictures start here
  };

  // Builds a list: the object classes registered so far that have a picture, in
  // registration order, then the platform list with the stock pictures and the
  // class pictures. StaticNew makes such a list apart from the shared one.
  ROrbImageList();
  ~ROrbImageList() override;

  // The shared list, built on the first call.
  static ROrbImageList* StaticGetInstance();
  // Destroys the shared list if there is one; the next StaticGetInstance builds a
  // new one (with the classes registered by then).
  static void StaticDestroyInstance();

  // The stock picture's position (the value itself).
  uint32_t ImageListGetStockImage(EStockImage image) const { return image; }
  // 10 + the class's place among the class pictures; 0 for null or a class
  // without a picture in this list.
  uint32_t ImageListGetClassImage(ROrbObjectClass* objectClass) const;
  // Number of class pictures.
  uint32_t ImageListGetClassImageCount() const { return mClassImages.GetCount(); }

 private:
  // Adds one bitmap as picture `position` (0-based).
  void AddPicture(uint32_t bitmap, HINSTANCE module, uint32_t position);

  TDatArray<ROrbObjectClass*> mClassImages;  // in list order
};

// The shared list, for tree and list views.
RWinImageList* ORB_GetImageList();
// Module entry points for the host: the first does nothing, the second destroys
// the shared list.
void ORB_Init();
void ORB_Shutdown();

}  // namespace TRV
