// The pictures of the workspace views, registered as bitmap resources of the
// library's own module when it loads: 16 x 15 pixels each, magenta where they
// are transparent.
#include "Core/Lib.h"
#include "Orb/OrbPictures.h"
#include "win32/Resources.h"

namespace TRV {

namespace {

// Maps each character of the picture rows to a colour. '.' is the magenta that ROrbImageList
// passes as its transparent colour (255, 0, 255), so every '.' pixel shows as background in the
// views. The palette is defined above sRegisterPictures on purpose: namespace-scope variables of
// one file are initialized in the order they appear, so the palette is already built when the
// registering constructor reads it.
const std::initializer_list<std::pair<char, COLORREF>> kPalette = {
    {'.', RGB(255, 0, 255)},   {'k', RGB(0, 0, 0)},     {'w', RGB(255, 255, 255)}, {'g', RGB(128, 128, 128)},
    {'l', RGB(192, 192, 192)}, {'y', RGB(255, 204, 0)}, {'d', RGB(192, 144, 0)},   {'r', RGB(220, 0, 0)},
    {'n', RGB(0, 160, 0)},     {'b', RGB(0, 64, 200)},  {'c', RGB(96, 160, 255)},
};

// Its constructor runs during the static initialization of this file, so the bitmaps are
// registered as the library's module loads. That happens before any code in the module can call
// ROrbImageList::StaticGetInstance, which loads them by id.
struct SRegisterPictures {
  // Registers every picture under its resource id. The first ten ids are the stock bitmaps that
  // ROrbImageList loads, in the same order as kStockBitmaps, so positions 0 to 9 of the shared
  // list get these pictures. The remaining ids are not among the stock bitmaps; a class reaches
  // one only if its OrbObjClassGetImage reports that id with this module. Each picture needs 15
  // rows of 16 characters, and every character must appear in kPalette, because the size passed on
  // registration is fixed at 16 x 15. If a picture fails to load, ROrbImageList's AddPicture logs
  // a warning and leaves a blank in its slot.
  SRegisterPictures() {
    ORB_RegisterPictures(
        {
            {109,
             {"................", "................", "................", "....gggggggg....", "....glllllll....",
              "....glllllll....", "....glllllll....", "....glllllll....", "....glllllll....", "....glllllll....",
              "....glllllll....", "....gggggggg....", "................", "................", "................"}},
            // File.
            {104,
             {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwwwwwwwwwk...",
              "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kwggggggwwk...",
              "..kwwwwwwwwwk...", "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................"}},
            // File with broken links.
            {112,
             {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwrwwwwrwwk...",
              "..kwwrwwrwwwk...", "..kwwwrrwwwwk...", "..kwwwrrwwwwk...", "..kwwrwwrwwwk...", "..kwrwwwwrwwk...",
              "..kwwwwwwwwwk...", "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................"}},
            // Folder, open.
            {105,
             {"................", "................", ".kkkk...........", "kyyyyk..........", "kyyyykkkkkkkk...",
              "kyykkkkkkkkkkk..", "kyykwwwwwwwwwwk.", "kykwwwwwwwwwwk..", "kykwwwwwwwwwwk..", "kkwwwwwwwwwwk...",
              "kkwwwwwwwwwwk...", "kkkkkkkkkkkk....", "................", "................", "................"}},
            // Folder, closed.
            {106,
             {"................", "................", ".kkkk...........", "kyyyyk..........", "kyyyyykkkkkkk...",
              "kyyyyyyyyyyyyk..", "kyyyyyyyyyyyyk..", "kyyyyyyyyyyyyk..", "kyyyyyyyyyyyyk..", "kyyyyyyyyyyyyk..",
              "kyyyyyyyyyyyyk..", "kdddddddddddddk.", "kkkkkkkkkkkkkk..", "................", "................"}},
            // File being edited.
            {107,
             {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwwwwwwwwwk.kk",
              "..kwggggggwwkkyk", "..kwwwwwwwwwkyk.", "..kwgggggwwkyk..", "..kwwwwwwwkyk...", "..kwgggggkyk....",
              "..kwwwwwwkkk....", "..kwggggkkwwk...", "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................"}},
            // File that may not change.
            {108,
             {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwwwwwwwwwk...",
              "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kwgggwwkkkkk..", "..kwwwwwwk...k..", "..kwgggkkkkkkkkk",
              "..kwwwwwkdddddkk", "..kwggggkddkddkk", "..kwwwwwkdddddkk", "..kkkkkkkkkkkkkk", "................"}},
            // File checked out by you.
            {134,
             {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwwwwwwwwwk...",
              "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kwgggggwwwk..n", "..kwwwwwwwwwk.nn", "..kwgggggwwwknn.",
              "..kwwwwwwwwwnn..", "..kwgggggnnnn...", "..kwwwwwwwnnk...", "..kkkkkkkkkkk...", "................"}},
            // File checked out by someone else.
            {135,
             {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwwwwwwwwwk...",
              "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kwgggggwwwk..r", "..kwwwwwwwwwk.rr", "..kwgggggwwwkrr.",
              "..kwwwwwwwwwrr..", "..kwgggggrrrr...", "..kwwwwwwwrrk...", "..kkkkkkkkkkk...", "................"}},
            // Workspace.
            {110,
             {"................", "...kkkkkkkkkk...", "..kwwwwwwwwwwk..", ".kwwwwwwwwwwwwk.", "kkkkkkkkkkkkkkkk",
              "kllllllllllllllk", "kllllkkkkkllllk.", "kllllkwwwkllllk.", "kllllkkkkkllllk.", "kllllllllllllllk",
              "kllllllllllllllk", "kllllllllllllllk", "kggggggggggggggk", "kkkkkkkkkkkkkkkk", "................"}},
            // Object.
            {156,
             {"................", "......kkkk......", "....kkcccckk....", "..kkcccccccckk..", ".kcccccccccccck.",
              ".kbbccccccccbbk.", ".kbbbbccccbbbbk.", ".kbbbbbkkbbbbbk.", ".kbbbbbbbbbbbbk.", ".kbbbbbbbbbbbbk.",
              ".kbbbbbbbbbbbbk.", "..kkbbbbbbbbkk..", "....kkbbbbkk....", "......kkkk......", "................"}},
            // Model: a cube.
            {141,
             {"................", "......kkkkkkkk..", ".....kcccccckb..", "....kcccccckbk..", "...kcccccckbbk..",
              "..kkkkkkkkbbbk..", "..kbbbbbbkbbbk..", "..kbbbbbbkbbbk..", "..kbbbbbbkbbbk..", "..kbbbbbbkbbk...",
              "..kbbbbbbkbk....", "..kbbbbbbkk.....", "..kkkkkkkk......", "................", "................"}},
            // Point frames: points over film frames.
            {142,
             {"kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "k..............k", "k..rr......rr..k",
              "k..rr......rr..k", "k......rr......k", "k......rr......k", "k..rr......rr..k", "k..rr......rr..k",
              "k..............k", "kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "................"}},
            // Normal frames: arrows standing on a surface, over film frames.
            {143,
             {"kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "k...n...n...n..k", "k..nnn.nnn.nnn.k",
              "k...n...n...n..k", "k...n...n...n..k", "k...n...n...n..k", "k.gggggggggggg.k", "k.kkkkkkkkkkkk.k",
              "k..............k", "kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "................"}},
            // Colour frames: three colours over film frames.
            {144,
             {"kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "k..............k", "k.rrr.nnn.bbb..k",
              "k.rrr.nnn.bbb..k", "k.rrr.nnn.bbb..k", "k.rrr.nnn.bbb..k", "k.rrr.nnn.bbb..k", "k..............k",
              "k..............k", "kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "................"}},
            // Texture coordinate frames: a checker over film frames.
            {145,
             {"kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "k.yyddyyddyydd.k", "k.yyddyyddyydd.k",
              "k.ddyyddyyddyy.k", "k.ddyyddyyddyy.k", "k.yyddyyddyydd.k", "k.yyddyyddyydd.k", "k.ddyyddyyddyy.k",
              "k..............k", "kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "................"}},
            // Vertices: the three corners of a triangle.
            {146,
             {"................", ".......kk.......", "......krrk......", "......krrk......", ".......kk.......",
              "................", "................", "................", "................", "................",
              "..kk........kk..", ".krrk......krrk.", ".krrk......krrk.", "..kk........kk..", "................"}},
            // Triangles: a filled triangle.
            {147,
             {"................", ".......kk.......", ".......kk.......", "......knnk......", "......knnk......",
              ".....knnnnk.....", ".....knnnnk.....", "....knnnnnnk....", "....knnnnnnk....", "...knnnnnnnnk...",
              "...knnnnnnnnk...", "..knnnnnnnnnnk..", "..kkkkkkkkkkkk..", "................", "................"}},
            // Triangle prims: a strip of triangles.
            {148,
             {"................", "................", "................", "kkkkkkkkkkkkkkkk", "kk...kk...kk...k",
              "k.k.k.k..k.k..kk", "k..k..k.k..k.k.k", "k.k.k.kk...kk..k", "kk...kk...kk...k", "kkkkkkkkkkkkkkkk",
              "................", "................", "................", "................", "................"}},
            // Triangle links: two triangles sharing an edge.
            {149,
             {"................", "..kkkkkkkkkkk...", "..knnnnnnnnrk...", "...knnnnnnrbk...", "...knnnnnrbbk...",
              "....knnnrbbbk...", "....knnrbbbbk...", ".....knrbbbbk...", ".....krbbbbbk...", "......kbbbbbk...",
              "......kkbbbbk...", ".......kkbbbk...", "........kkbbk...", ".........kkkk...", "................"}},
            // Bone hierarchy: joints linked in a tree.
            {150,
             {"......kkk.......", "......kyk.......", "......kkk.......", ".......k........", "......kkk.......",
              "....kk.k.kk.....", "...kk..k..kk....", "..kkk..k..kkk...", "..kyk.kkk.kyk...", "..kkk.kyk.kkk...",
              "...k..kkk..k....", "...k...k...k....", "..kkk.kkk.kkk...", "..kyk.kyk.kyk...", "..kkk.kkk.kkk..."}},
            // Bone points: a bone with the points it carries.
            {151,
             {"................", "..kk............", ".kwwk...r.......", ".kwwwk.....r....", "..kwwwk.........",
              "...kwwwk...r....", "....kwwwk.......", ".....kwwwk..r...", "..r...kwwwk.....", ".......kwwwk....",
              "....r...kwwwk...", ".........kwwwk..", "..........kwwk..", "...........kk...", "................"}},
            // Bone frames: a bone over film frames.
            {152,
             {"kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "k..............k", "k.kk...........k",
              "k.kwkkkkkkkkk..k", "k..kwwwwwwwwwk.k", "k.kwkkkkkkkkk..k", "k.kk...........k", "k..............k",
              "k..............k", "kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "................"}},
            // Materials: a shaded ball.
            {154,
             {"................", ".....kkkkkk.....", "...kkrrrrrrkk...", "..krrwwrrrrrrk..", "..krwwwrrrrrrk..",
              ".krrwwrrrrrrrrk.", ".krrrrrrrrrrrrk.", ".krrrrrrrrrrrdk.", ".krrrrrrrrrrddk.", ".krrrrrrrrrdddk.",
              "..krrrrrrrdddk..", "..krrrrrddddk...", "...kkddddddkk...", ".....kkkkkk.....", "................"}},
            // Level-of-detail information: a triangle in three sizes.
            {158,
             {"................", "................", ".....k..........", "....knk.........", "...knnnk........",
              "..knnnnnk...k...", ".knnnnnnnk.knk..", "kkkkkkkkkkkkkkk.", "................", ".............k..",
              "............knk.", "............kkk.", "................", "................", "................"}},
        },
        kPalette);
  }
} sRegisterPictures;

}  // namespace

// Turns each picture's rows into pixels through `palette` and registers the result as a bitmap
// resource of the library's own module. Pictures are handled one at a time in list order. Every
// call uses the same fixed 16 x 15 size, matching kWidth and kHeight in the image list.
void ORB_RegisterPictures(std::initializer_list<SOrbPictureArt> pictures,
                          std::initializer_list<std::pair<char, COLORREF>> palette) {
  // This is the same handle ROrbImageList passes when it loads the stock pictures, so ids
  // registered here are found there. Class pictures are loaded from whatever module each class
  // reports, so they reach these resources only when a class reports this library's handle.
  HMODULE module = LIB_GetLibraryHandle();
  // The size given here must match the art's rows, 16 characters wide and 15 rows high, and also
  // the 16 x 15 size the image list is created with.
  for (const SOrbPictureArt &picture : pictures)
    win32::RegisterBitmapResource(module, picture.id, 16, 15, win32::PixelsFromArt(picture.rows, palette));
}

}  // namespace TRV
