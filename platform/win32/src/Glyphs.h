// The layer's one text face: every character is a cell of kCharWidth x kCharHeight
// pixels, drawn from a monospaced TrueType font when one is installed. Internal.
#pragma once

#include <cstdint>

namespace win32::detail {

// The pixels of one character cell: bit x of rows[y] set where the glyph is ink.
struct GlyphCell {
  uint16_t rows[16] = {};
  bool Ink(int x, int y) const { return (rows[y] >> x) & 1u; }
};

// The cell of character ch (Latin-1). Without a usable font, printable characters
// are a solid block, as before fonts were used. Thread-compatible: call from the
// application thread.
const GlyphCell& GlyphOf(unsigned char ch);
// True when the cells come from a font file.
bool GlyphsFromFont();

}  // namespace win32::detail
