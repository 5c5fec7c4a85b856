// The pictures of the workspace views, registered as bitmap resources of the
// library's own module when it loads: 16 x 15 pixels each, magenta where they are
// transparent.
#include "Core/Lib.h"
#include "win32/WinGdi.h"
#include "win32/Resources.h"

namespace TRV {

namespace {

const std::initializer_list<std::pair<char, COLORREF>> kPalette = {
    {'.', RGB(255, 0, 255)}, {'k', RGB(0, 0, 0)},       {'w', RGB(255, 255, 255)}, {'g', RGB(128, 128, 128)},
    {'l', RGB(192, 192, 192)}, {'y', RGB(255, 204, 0)}, {'d', RGB(192, 144, 0)},   {'r', RGB(220, 0, 0)},
    {'n', RGB(0, 160, 0)},   {'b', RGB(0, 64, 200)},    {'c', RGB(96, 160, 255)},
};

struct SPicture {
  int id;
  std::initializer_list<const char*> rows;
};

const SPicture kPictures[] = {
    {109, {"................", "................", "................", "....gggggggg....", "....glllllll....",
           "....glllllll....", "....glllllll....", "....glllllll....", "....glllllll....", "....glllllll....",
           "....glllllll....", "....gggggggg....", "................", "................", "................"}},
    // File.
    {104, {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwwwwwwwwwk...",
           "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kwggggggwwk...",
           "..kwwwwwwwwwk...", "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................"}},
    // File with broken links.
    {112, {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwrwwwwrwwk...",
           "..kwwrwwrwwwk...", "..kwwwrrwwwwk...", "..kwwwrrwwwwk...", "..kwwrwwrwwwk...", "..kwrwwwwrwwk...",
           "..kwwwwwwwwwk...", "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................"}},
    // Folder, open.
    {105, {"................", "................", ".kkkk...........", "kyyyyk..........", "kyyyykkkkkkkk...",
           "kyykkkkkkkkkkk..", "kyykwwwwwwwwwwk.", "kykwwwwwwwwwwk..", "kykwwwwwwwwwwk..", "kkwwwwwwwwwwk...",
           "kkwwwwwwwwwwk...", "kkkkkkkkkkkk....", "................", "................", "................"}},
    // Folder, closed.
    {106, {"................", "................", ".kkkk...........", "kyyyyk..........", "kyyyyykkkkkkk...",
           "kyyyyyyyyyyyyk..", "kyyyyyyyyyyyyk..", "kyyyyyyyyyyyyk..", "kyyyyyyyyyyyyk..", "kyyyyyyyyyyyyk..",
           "kyyyyyyyyyyyyk..", "kdddddddddddddk.", "kkkkkkkkkkkkkk..", "................", "................"}},
    // File being edited.
    {107, {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwwwwwwwwwk.kk",
           "..kwggggggwwkkyk", "..kwwwwwwwwwkyk.", "..kwgggggwwkyk..", "..kwwwwwwwkyk...", "..kwgggggkyk....",
           "..kwwwwwwkkk....", "..kwggggkkwwk...", "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................"}},
    // File that may not change.
    {108, {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwwwwwwwwwk...",
           "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kwgggwwkkkkk..", "..kwwwwwwk...k..", "..kwgggkkkkkkkkk",
           "..kwwwwwkdddddkk", "..kwggggkddkddkk", "..kwwwwwkdddddkk", "..kkkkkkkkkkkkkk", "................"}},
    // File checked out by you.
    {134, {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwwwwwwwwwk...",
           "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kwgggggwwwk..n", "..kwwwwwwwwwk.nn", "..kwgggggwwwknn.",
           "..kwwwwwwwwwnn..", "..kwgggggnnnn...", "..kwwwwwwwnnk...", "..kkkkkkkkkkk...", "................"}},
    // File checked out by someone else.
    {135, {"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwwwwwwwwwk...",
           "..kwggggggwwk...", "..kwwwwwwwwwk...", "..kwgggggwwwk..r", "..kwwwwwwwwwk.rr", "..kwgggggwwwkrr.",
           "..kwwwwwwwwwrr..", "..kwgggggrrrr...", "..kwwwwwwwrrk...", "..kkkkkkkkkkk...", "................"}},
    // Workspace.
    {110, {"................", "...kkkkkkkkkk...", "..kwwwwwwwwwwk..", ".kwwwwwwwwwwwwk.", "kkkkkkkkkkkkkkkk",
           "kllllllllllllllk", "kllllkkkkkllllk.", "kllllkwwwkllllk.", "kllllkkkkkllllk.", "kllllllllllllllk",
           "kllllllllllllllk", "kllllllllllllllk", "kggggggggggggggk", "kkkkkkkkkkkkkkkk", "................"}},
    // Object.
    {156, {"................", "......kkkk......", "....kkcccckk....", "..kkcccccccckk..", ".kcccccccccccck.",
           ".kbbccccccccbbk.", ".kbbbbccccbbbbk.", ".kbbbbbkkbbbbbk.", ".kbbbbbbbbbbbbk.", ".kbbbbbbbbbbbbk.",
           ".kbbbbbbbbbbbbk.", "..kkbbbbbbbbkk..", "....kkbbbbkk....", "......kkkk......", "................"}},
};

struct SRegisterPictures {
  SRegisterPictures() {
    HMODULE module = LIB_GetLibraryHandle();
    for (const SPicture& picture : kPictures)
      win32::RegisterBitmapResource(module, picture.id, 16, 15, win32::PixelsFromArt(picture.rows, kPalette));
  }
} sRegisterPictures;

}  // namespace

}  // namespace TRV
