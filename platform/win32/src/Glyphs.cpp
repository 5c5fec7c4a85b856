// Character cells rendered once with FreeType from DejaVu Sans Mono, whose advance
// at 13 pixels is the layer's fixed 8-pixel cell. Monochrome rendering keeps every
// pixel either ink or background, so text is the same in memory and on a screen.
#include "Glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>

#include "Session.h"

namespace win32::detail {

namespace {

constexpr int kPixelSize = 13;
constexpr int kBaseline = kCharAscent - 1;  // row of the baseline within the cell

const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
};

struct GlyphTable {
  std::array<GlyphCell, 256> cells{};
  bool fromFont = false;
  GlyphTable() {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) == 0) {
      for (const char* file : kFontFiles) {
        if (face) break;
        if (FT_New_Face(library, file, 0, &face) != 0) face = nullptr;
      }
      if (face && FT_Set_Pixel_Sizes(face, 0, kPixelSize) == 0) {
        fromFont = true;
        for (int ch = 0x21; ch < 256; ++ch) {
          if (ch >= 0x7F && ch < 0xA1) continue;
          if (FT_Load_Char(face, static_cast<FT_ULong>(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
          const FT_GlyphSlot g = face->glyph;
          const FT_Bitmap& b = g->bitmap;
          if (b.pixel_mode != FT_PIXEL_MODE_MONO) continue;
          for (unsigned row = 0; row < b.rows; ++row) {
            int y = kBaseline - g->bitmap_top + static_cast<int>(row);
            if (y < 0 || y >= kCharHeight) continue;
            const unsigned char* bits = b.buffer + static_cast<long>(row) * b.pitch;
            for (unsigned col = 0; col < b.width; ++col) {
              int x = g->bitmap_left + static_cast<int>(col);
              if (x < 0 || x >= kCharWidth) continue;
              if (bits[col / 8] & (0x80 >> (col % 8))) cells[ch].rows[y] |= static_cast<uint16_t>(1u << x);
            }
          }
        }
      }
      if (face) FT_Done_Face(face);
      FT_Done_FreeType(library);
    }
    if (!fromFont) {
      // No font: a block of 6 x 10 pixels per printable character.
      for (int ch = 0x21; ch < 256; ++ch)
        for (int y = 3; y < 13; ++y) cells[ch].rows[y] = 0x7E;
    }
  }
};

const GlyphTable& Table() {
  static const GlyphTable table;
  return table;
}

}  // namespace

const GlyphCell& GlyphOf(unsigned char ch) { return Table().cells[ch]; }

bool GlyphsFromFont() { return Table().fromFont; }

}  // namespace win32::detail
