// "Bumpify", the command of materials objects that makes a bump normal map from a
// 24-bit bitmap, asking the user for the input and output files. It uses nothing of
// the object it runs on.
#include "Core/DiskBox.h"
#include "Core/Str.h"
#include "Core/WinApp.h"
#include "Orb/BumpMap.h"
#include "Orb/OrbMaterials.h"

namespace TRV {

namespace {

const char* const kBitmapFilter = "24-bit Bitmap (*.bmp);*.bmp;";

void BumpifyCommand(RObject* object) {
  if (ROrbMaterials* materials = ObjCast<ROrbMaterials>(object)) materials->Bumpify();
}

const bool sOrbMaterialsBumpifyRegistered = ROrbMaterials::StaticGetClass()->RegisterCommand(&BumpifyCommand, "void", "Bumpify", "()");

}  // namespace

void ROrbMaterials::Bumpify() {
  const char* chosen = DISK_OpenBox(kBitmapFilter, "Open Input Bitmap", "bmp");
  if (!chosen) return;
  CDatString input(chosen);
  CDatString proposed;
  proposed.Setf("%sBump.bmp", STR_FileRoot(*input, true));
  chosen = DISK_SaveBox(kBitmapFilter, "Save Output Bitmap", "bmp", *proposed);
  if (!chosen) return;
  CDatString output(chosen);

  CDatString title, message;
  ORB_BumpifyFile(*input, *output, title, message);
  WIN_OkBox(*title, "%s", *message);
}

}  // namespace TRV
