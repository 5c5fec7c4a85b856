// The picture of ragdoll objects in the workspace views (bitmap 137 of the
// library's own module), registered when the library loads: 16 x 15 pixels,
// magenta where it is transparent, like the object model's own pictures.
#include "Core/Lib.h"
#include "win32/Resources.h"
#include "win32/WinGdi.h"

namespace TRV {

namespace {

struct SRegisterRagdollPicture {
  SRegisterRagdollPicture() {
    // A figure of a head, a trunk and limbs, hinged at round joints.
    win32::RegisterBitmapResource(LIB_GetLibraryHandle(), 137, 16, 15,
                                  win32::PixelsFromArt({"......kkkk......",
                                                        ".....kyyyyk.....",
                                                        ".....kyyyyk.....",
                                                        "......kkkk......",
                                                        "...rr.kbbk.rr...",
                                                        "..kyykbbbbkyyk..",
                                                        ".kyk.kbbbbk.kyk.",
                                                        ".kk..kbbbbk..kk.",
                                                        "......krrk......",
                                                        ".....kyk.kyk....",
                                                        "....kyk...kyk...",
                                                        "....rr.....rr...",
                                                        "....kyk...kyk...",
                                                        "...kkyk...kykk..",
                                                        "...kkk.....kkk.."},
                                                       {{'.', RGB(255, 0, 255)},
                                                        {'k', RGB(0, 0, 0)},
                                                        {'y', RGB(255, 204, 0)},
                                                        {'b', RGB(0, 64, 200)},
                                                        {'r', RGB(220, 0, 0)}}));
  }
} sRegisterRagdollPicture;

}  // namespace

}  // namespace TRV
