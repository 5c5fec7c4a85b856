/*
 * Draws the library's tree-view state images as character art and registers them in the Win32
 * layer's resource table under the library's module handle. Each picture is a list of rows whose
 * characters are turned into colours through the shared palette. A namespace-scope constant calls
 * WIN_RegisterLibraryBitmaps during static initialization, so registration happens when the
 * library loads. The function may also be called again later.
 */
#include "Core/WinBitmaps.h"

#include <utility>

#include "Core/Lib.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// The picture's colours: '.' is the transparent magenta.
const std::initializer_list<std::pair<char, COLORREF>> kPalette = {
    {'.', RGB(255, 0, 255)},   // transparent
    {'k', RGB(0, 0, 0)},       // outline
    {'g', RGB(0, 128, 0)},     // tick
    {'y', RGB(255, 255, 0)},   // lock body, face
    {'o', RGB(128, 128, 0)},   // keyhole
    {'s', RGB(192, 192, 192)}, // shackle
};

// Converts the rows through kPalette and registers the result at the fixed 8 x 15 size; the result
// is what RegisterBitmapResource reports. Every picture below has 15 rows of 8 characters to match
// that size. kPalette is defined earlier in this file than the load-time registration, and
// namespace-scope objects in one file are initialized in order, so the palette is ready when that
// call runs.
bool RegisterArt(uint32_t id, std::initializer_list<const char*> rows) {
  return win32::RegisterBitmapResource(LIB_GetLibraryHandle(), int(id), int(WIN_STATE_IMAGE_WIDTH),
                                       int(WIN_STATE_IMAGE_HEIGHT), win32::PixelsFromArt(rows, kPalette));
}

// The bitmaps are in the table before any code of the library can ask for them.
const bool sWinBitmapsRegistered = WIN_RegisterLibraryBitmaps();

}  // namespace

bool WIN_RegisterLibraryBitmaps() {
  // Starts true and is only ever cleared, so one failed registration makes the whole result false.
  bool ok = true;
  // `&=` rather than `&&` means every bitmap is still attempted after an earlier one fails.
  ok &= RegisterArt(IDB_WIN_STATE_TICK, {
                                            "........",
                                            "........",
                                            "........",
                                            "........",
                                            ".......g",
                                            "......gg",
                                            "g....gg.",
                                            "gg..gg..",
                                            ".gggg...",
                                            "..gg....",
                                            "........",
                                            "........",
                                            "........",
                                            "........",
                                            "........",
                                        });
  // Same 8 x 15 grid as the tick; only the palette letters differ.
  ok &= RegisterArt(IDB_WIN_STATE_LOCK, {
                                            "........",
                                            "........",
                                            "........",
                                            "..ssss..",
                                            ".s....s.",
                                            ".s....s.",
                                            ".s....s.",
                                            "kkkkkkkk",
                                            "kyyyyyyk",
                                            "kyyooyyk",
                                            "kyyooyyk",
                                            "kyyyyyyk",
                                            "kkkkkkkk",
                                            "........",
                                            "........",
                                        });
  // Same size again, using the 'y', 'k', 's' and 'o' colours of the padlock.
  ok &= RegisterArt(IDB_WIN_STATE_LOCK_FACE, {
                                                 "..yyyy..",
                                                 ".ykyyky.",
                                                 ".yyyyyy.",
                                                 ".ykkkky.",
                                                 "..yyyy..",
                                                 "..ssss..",
                                                 ".s....s.",
                                                 ".s....s.",
                                                 "kkkkkkkk",
                                                 "kyyyyyyk",
                                                 "kyyooyyk",
                                                 "kyyooyyk",
                                                 "kyyyyyyk",
                                                 "kkkkkkkk",
                                                 "........",
                                             });
  // True only when all three registrations succeeded.
  return ok;
}

}  // namespace TRV
