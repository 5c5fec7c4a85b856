// GDI objects, device contexts and drawing, over the installed back end.
#include "Gdi.h"
#include "Glyphs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "Controls.h"
#include "Printer.h"

namespace win32 {

// Fills area row by row and keeps only the low 24 colour bits. Callers clip area to the surface
// before calling.
void MemoryGdiBackEnd::Fill(Surface& surface, const RECT& area, COLORREF colour) {
  for (LONG y = area.top; y < area.bottom; ++y)
    std::fill_n(&surface.At(area.left, y), area.right - area.left, colour & 0xFFFFFF);
}

// Stores only the low 24 bits; callers test the point against their clip before calling.
void MemoryGdiBackEnd::SetPixel(Surface& surface, int x, int y, COLORREF colour) {
  surface.At(x, y) = colour & 0xFFFFFF;
}

COLORREF MemoryGdiBackEnd::GetPixel(const Surface& surface, int x, int y) { return surface.At(x, y); }

namespace {

// Combines a source and a destination colour for a raster operation; any code not listed, SRCCOPY
// included, copies the source. The result is masked because the inverting cases set the top byte:
// NOTSRCCOPY on 0x000000FF gives 0xFFFFFF00, masked to 0xFFFF00.
COLORREF ApplyRop(DWORD rop, COLORREF s, COLORREF d) {
  COLORREF r;
  switch (rop) {
    case SRCPAINT: r = s | d; break;
    case SRCAND: r = s & d; break;
    case SRCINVERT: r = s ^ d; break;
    case SRCERASE: r = s & ~d; break;
    case NOTSRCCOPY: r = ~s; break;
    case NOTSRCERASE: r = ~(s | d); break;
    case MERGEPAINT: r = ~s | d; break;
    default: r = s; break;
  }
  return r & 0xFFFFFF;
}

}  // namespace

// Combines a w by h block from srcArea into dst at (x, y) through ApplyRop. BitBlt clips both
// rectangles before calling, so no bounds are checked here.
void MemoryGdiBackEnd::Blit(Surface& dst, int x, int y, const Surface& src, const RECT& srcArea, DWORD rop) {
  int w = srcArea.right - srcArea.left, h = srcArea.bottom - srcArea.top;
  // Read the source first, so that a blit within one surface sees the old pixels.
  std::vector<COLORREF> copy(static_cast<size_t>(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) copy[static_cast<size_t>(j) * w + i] = src.At(srcArea.left + i, srcArea.top + j);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      COLORREF& d = dst.At(x + i, y + j);
      d = ApplyRop(rop, copy[static_cast<size_t>(j) * w + i], d);
    }
}

namespace {
// The memory back end is the default and also the fallback when SetGdiBackEnd is given null, so
// gBackEnd is never null.
MemoryGdiBackEnd gMemoryBackEnd;
IGdiBackEnd* gBackEnd = &gMemoryBackEnd;
}  // namespace

// Returns the previous back end so a caller can restore it; passing null reinstalls the built-in
// memory back end.
IGdiBackEnd* SetGdiBackEnd(IGdiBackEnd* backEnd) {
  IGdiBackEnd* old = gBackEnd;
  gBackEnd = backEnd ? backEnd : &gMemoryBackEnd;
  return old;
}

IGdiBackEnd* GetGdiBackEnd() { return gBackEnd; }

// Returns null when the handle names no window or the window has no surface yet. Otherwise
// WindowSurface may first resize the surface to the current client size.
const Surface* GetWindowSurface(HWND hwnd) {
  detail::Window* w = detail::Win(hwnd);
  if (!w || !w->surface) return nullptr;
  return detail::WindowSurface(w);
}

}  // namespace win32

namespace win32::detail {

namespace {

// One record for each brush, pen, font or bitmap handle; only the fields for its kind are used.
// selected counts the DCs holding the object, is kept by AddDC, SelectObject and DeleteDC, and
// makes DeleteObject refuse while it is above zero.
struct GdiObject {
  enum class Kind { Brush, Pen, Font, Bitmap } kind = Kind::Brush;
  bool stock = false;
  bool null = false;       // the null brush or pen
  bool dcColour = false;   // DC_BRUSH, DC_PEN
  COLORREF colour = 0;
  int penStyle = PS_SOLID;
  int penWidth = 1;
  LOGFONTA font{};
  std::unique_ptr<Bitmap> bitmap;
  int selected = 0;
};

// State of one device context: a window DC draws into its window's surface and any other DC into
// its selected bitmap. origin is added to every coordinate before clipping, and drawn collects the
// surface rectangle touched so that ReleaseWindowDC presents only that part.
struct DC {
  bool window = false;
  HWND hwnd = nullptr;
  RECT clip{};  // window DCs: client coordinates
  HBITMAP bitmap = nullptr;
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  HFONT font = nullptr;
  COLORREF textColour = 0;
  COLORREF bkColour = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  COLORREF dcBrush = RGB(255, 255, 255);
  COLORREF dcPen = 0;
  POINT pos{};
  POINT origin{};
  RECT drawn{};
};

// Process-wide tables keyed by handle value. stock holds the GetStockObject entries at their stock
// index, and sysBrushes holds one brush per system colour.
struct Gdi {
  std::unordered_map<uintptr_t, GdiObject> objects;
  std::unordered_map<uintptr_t, Icon> icons;
  std::unordered_map<uintptr_t, DC> dcs;
  // GetStockObject rejects indices outside 0 to 19; slots Populate never fills stay null.
  HGDIOBJ stock[20] = {};
  HBRUSH sysBrushes[31] = {};
  HBITMAP defaultBitmap = nullptr;
};

// Colour for each GetSysColor index. BrushColour also reads this table for brush handle values 1
// to 31, mapping value v to entry v - 1.
const COLORREF kSysColours[31] = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 0, 255),     RGB(16, 132, 208),  RGB(181, 181, 181), RGB(0, 0, 128),
    RGB(192, 192, 192)};

// Stock objects are flagged so that DeleteObject reports success without erasing them and
// SelectObject lets the stock bitmap sit in several DCs.
HGDIOBJ AddStock(Gdi& gdi, GdiObject obj) {
  obj.stock = true;
  auto handle = NewHandleValue();
  gdi.objects.emplace(handle, std::move(obj));
  return reinterpret_cast<HGDIOBJ>(handle);
}

// Creates the stock set once: the plain brushes and pens, the fonts, the DC brush and DC pen, a
// brush per system colour, and the 1 by 1 monochrome bitmap that each new memory DC starts with.
void Populate(Gdi& gdi) {
  auto brush = [](COLORREF c, bool null = false) {
    GdiObject o;
    o.kind = GdiObject::Kind::Brush;
    o.colour = c;
    o.null = null;
    return o;
  };
  auto pen = [](COLORREF c, bool null = false) {
    GdiObject o;
    o.kind = GdiObject::Kind::Pen;
    o.colour = c;
    o.null = null;
    o.penStyle = null ? PS_NULL : PS_SOLID;
    return o;
  };
  // Every stock font describes the same fixed cell; the stock index is stored as its
  // pitch-and-family byte.
  auto font = [](int pitch) {
    GdiObject o;
    o.kind = GdiObject::Kind::Font;
    o.font.lfHeight = -kCharHeight;
    o.font.lfWidth = kCharWidth;
    o.font.lfWeight = FW_NORMAL;
    o.font.lfPitchAndFamily = static_cast<BYTE>(pitch);
    std::strcpy(o.font.lfFaceName, "System");
    return o;
  };
  gdi.stock[WHITE_BRUSH] = AddStock(gdi, brush(RGB(255, 255, 255)));
  gdi.stock[LTGRAY_BRUSH] = AddStock(gdi, brush(RGB(192, 192, 192)));
  gdi.stock[GRAY_BRUSH] = AddStock(gdi, brush(RGB(128, 128, 128)));
  gdi.stock[DKGRAY_BRUSH] = AddStock(gdi, brush(RGB(64, 64, 64)));
  gdi.stock[BLACK_BRUSH] = AddStock(gdi, brush(RGB(0, 0, 0)));
  gdi.stock[NULL_BRUSH] = AddStock(gdi, brush(0, true));
  gdi.stock[WHITE_PEN] = AddStock(gdi, pen(RGB(255, 255, 255)));
  gdi.stock[BLACK_PEN] = AddStock(gdi, pen(RGB(0, 0, 0)));
  gdi.stock[NULL_PEN] = AddStock(gdi, pen(0, true));
  for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT,
                DEFAULT_GUI_FONT})
    gdi.stock[i] = AddStock(gdi, font(i));
  // The colour stored in the DC brush and DC pen is not used for drawing; dcColour makes
  // BrushColourIn and PenColourIn read the DC's dcBrush or dcPen instead.
  GdiObject dcBrush = brush(RGB(255, 255, 255));
  dcBrush.dcColour = true;
  gdi.stock[DC_BRUSH] = AddStock(gdi, std::move(dcBrush));
  GdiObject dcPen = pen(0);
  dcPen.dcColour = true;
  gdi.stock[DC_PEN] = AddStock(gdi, std::move(dcPen));
  for (int i = 0; i < 31; ++i) gdi.sysBrushes[i] = static_cast<HBRUSH>(AddStock(gdi, brush(kSysColours[i])));
  GdiObject mono;
  mono.kind = GdiObject::Kind::Bitmap;
  mono.bitmap = std::make_unique<Bitmap>();
  mono.bitmap->surface = Surface{1, 1, {0}};
  mono.bitmap->bitsPerPixel = 1;
  gdi.defaultBitmap = static_cast<HBITMAP>(AddStock(gdi, std::move(mono)));
}

// Builds the tables on first use. The flag is raised before Populate, so a nested call to G during
// population would not populate twice.
Gdi& G() {
  static Gdi gdi;
  static bool populated = false;
  if (!populated) {
    populated = true;
    Populate(gdi);
  }
  return gdi;
}

// Moves obj into the table under a fresh value from NewHandleValue; the handle is that value cast
// to a pointer type.
HGDIOBJ AddObject(GdiObject obj) {
  auto handle = NewHandleValue();
  G().objects.emplace(handle, std::move(obj));
  return reinterpret_cast<HGDIOBJ>(handle);
}

// Null for unknown handles, including DC and icon handles, which are kept in their own maps.
GdiObject* ObjectOf(HGDIOBJ handle) {
  auto& objects = G().objects;
  auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == objects.end() ? nullptr : &it->second;
}

DC* DcOf(HDC dc) {
  auto& dcs = G().dcs;
  auto it = dcs.find(reinterpret_cast<uintptr_t>(dc));
  return it == dcs.end() ? nullptr : &it->second;
}

// Each new DC starts with the white brush, black pen and system font, plus whatever bitmap the
// caller set. Each of these gains one selection count, which DeleteDC gives back. A null bitmap,
// as in window DCs, finds no object and is skipped.
HDC AddDC(DC dc) {
  Gdi& g = G();
  dc.brush = static_cast<HBRUSH>(g.stock[WHITE_BRUSH]);
  dc.pen = static_cast<HPEN>(g.stock[BLACK_PEN]);
  dc.font = static_cast<HFONT>(g.stock[SYSTEM_FONT]);
  auto handle = NewHandleValue();
  g.dcs.emplace(handle, dc);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(dc.brush), static_cast<HGDIOBJ>(dc.pen), static_cast<HGDIOBJ>(dc.font),
                    static_cast<HGDIOBJ>(dc.bitmap)})
    if (GdiObject* obj = ObjectOf(o)) obj->selected++;
  return reinterpret_cast<HDC>(handle);
}

// Where a DC draws: the surface, the clip in surface pixels and the DC.
struct Target {
  Surface* surface = nullptr;
  RECT clip{};
  DC* dc = nullptr;
  explicit operator bool() const { return surface != nullptr; }
};

// Resolves a DC handle to its surface and clip. A window DC has its stored clip cut to the current
// surface size, while a memory DC may draw on the whole bitmap. The result tests false when the
// DC, its window or its bitmap is gone, though dc may already be set.
Target TargetOf(HDC handle) {
  Target t;
  DC* dc = DcOf(handle);
  if (!dc) return t;
  t.dc = dc;
  if (dc->window) {
    Window* w = Win(dc->hwnd);
    if (!w) return t;
    t.surface = WindowSurface(w);
    t.clip = Intersect(dc->clip, RECT{0, 0, t.surface->width, t.surface->height});
  } else {
    GdiObject* obj = ObjectOf(dc->bitmap);
    if (!obj || !obj->bitmap) return t;
    t.surface = &obj->bitmap->surface;
    t.clip = RECT{0, 0, t.surface->width, t.surface->height};
  }
  return t;
}

// Shifts r by the viewport origin into surface pixels, clips it, fills it and grows drawn. With
// origin (10, 5), r {0, 0, 4, 4} fills {10, 5, 14, 9}.
void FillArea(Target& t, RECT r, COLORREF colour) {
  OffsetRect(&r, t.dc->origin.x, t.dc->origin.y);
  r = Intersect(r, t.clip);
  if (RectEmpty(r)) return;
  GetGdiBackEnd()->Fill(*t.surface, r, colour);
  t.dc->drawn = Union(t.dc->drawn, r);
}

// Returns false when the shifted point falls outside the clip; SetPixel reports that case as
// CLR_INVALID.
bool PutPixel(Target& t, int x, int y, COLORREF colour) {
  x += t.dc->origin.x;
  y += t.dc->origin.y;
  if (!Contains(t.clip, POINT{x, y})) return false;
  GetGdiBackEnd()->SetPixel(*t.surface, x, y, colour);
  t.dc->drawn = Union(t.dc->drawn, RECT{x, y, x + 1, y + 1});
  return true;
}

// Works like BrushColour but resolves the DC brush to this DC's colour. False means nothing is
// painted, for a null or unknown brush.
bool BrushColourIn(DC* dc, HBRUSH brush, COLORREF* colour) {
  GdiObject* obj = ObjectOf(brush);
  if (obj && obj->dcColour) {
    *colour = dc->dcBrush;
    return true;
  }
  return BrushColour(brush, colour);
}

// False for a null pen or the PS_NULL style, so callers skip outlines. Other pen styles draw
// solid, and penWidth is not used.
bool PenColourIn(DC* dc, COLORREF* colour) {
  GdiObject* obj = ObjectOf(dc->pen);
  if (!obj || obj->null || obj->penStyle == PS_NULL) return false;
  *colour = obj->dcColour ? dc->dcPen : obj->colour;
  return true;
}

// Draws each byte as one fixed-width cell. In OPAQUE mode the cell is first filled with the
// background colour, then the inked pixels are set one at a time in the text colour. Glyph rows
// with no bits set are skipped.
void DrawGlyphs(Target& t, int x, int y, const std::string& text) {
  for (char ch : text) {
    if (t.dc->bkMode == OPAQUE) FillArea(t, RECT{x, y, x + kCharWidth, y + kCharHeight}, t.dc->bkColour);
    const GlyphCell& cell = GlyphOf(static_cast<unsigned char>(ch));
    for (int row = 0; row < kCharHeight; ++row)
      if (cell.rows[row])
        for (int col = 0; col < kCharWidth; ++col)
          if (cell.Ink(col, row)) PutPixel(t, x + col, y + row, t.dc->textColour);
    x += kCharWidth;
  }
}

// Measures through TextWidth at kCharWidth per byte, so a multi-byte UTF-8 unit counts one width
// for each of its bytes.
std::vector<std::string> LayOut(const std::string& text, UINT format, int width) {
  return LayOutText(text, format, width, [](std::string_view t) { return double(TextWidth(std::string(t))); });
}

}  // namespace

// Removes mnemonic ampersands: "&&" becomes "&" and "&x" becomes "x", and a trailing lone "&" is
// dropped. marked gets the output index of the first character after a single '&', so "Save &As"
// gives "Save As" with marked 5.
std::string ShownLabel(const std::string& text, size_t* marked) {
  std::string out;
  if (marked) *marked = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (++i >= text.size()) break;
      if (text[i] != '&' && marked && *marked == std::string::npos) *marked = out.size();
    }
    out += text[i];
  }
  return out;
}

// Returns the lower-cased character after the first single '&', or 0 if there is none. "&&" pairs
// are stepped over, so "A&&B&c" yields 'c'.
char MnemonicOf(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    ++i;  // "&&" is an ampersand shown
  }
  return 0;
}

// Splits text into display lines. DT_SINGLELINE drops every CR and LF and returns one line.
// Otherwise each '\n' ends a line and a CR just before it is dropped. With DT_WORDBREAK, any line
// wider than width is cut into pieces that fit.
std::vector<std::string> LayOutText(const std::string& text, UINT format, int width,
                                    const std::function<double(std::string_view)>& advance) {
  std::vector<std::string> lines;
  if (format & DT_SINGLELINE) {
    std::string line;
    for (char c : text)
      if (c != '\r' && c != '\n') line += c;
    lines.push_back(line);
    return lines;
  }
  // One pass per line: each character is measured once (and each distinct one
  // only once in all), a line's widths are prefix sums, and every break is a
  // binary search in them, so a long text wraps in time linear in its length.
  std::unordered_map<std::string_view, double> advances;
  std::vector<double> at;       // at[i]: the advance of the line's first i bytes
  std::vector<size_t> blankAt;  // blankAt[i]: the last blank at or before i, else npos
  size_t start = 0;
  // The <= lets a text ending in '\n' produce a final empty line, and an empty text produce one
  // empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t from = 0;
    if (format & DT_WORDBREAK) {
      const size_t n = line.size();
      at.assign(n + 1, 0.0);
      blankAt.assign(n, std::string_view::npos);
      for (size_t i = 0; i < n;) {
        // A UTF-8 sequence is measured whole; its trailing bytes add nothing.
        size_t length = 1;
        // A lead byte with both top bits set takes in the continuation bytes after it; a stray
        // continuation byte is measured on its own.
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0xC0)
          while (i + length < n && (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80) ++length;
        std::string_view unit = line.substr(i, length);
        auto found = advances.find(unit);
        // Negative advances are clamped to zero so the prefix sums never decrease, which the
        // binary search below depends on.
        if (found == advances.end()) found = advances.emplace(unit, std::max(0.0, advance(unit))).first;
        for (size_t k = 0; k < length; ++k) {
          // Every byte of a unit gets the sum that includes the whole unit, so a cut inside a
          // sequence measures the sequence in full.
          at[i + k + 1] = at[i] + found->second;
          // blankAt carries the last space forward, so a lookup at any byte gives the nearest
          // break point at or before it.
          blankAt[i + k] = line[i + k] == ' ' ? i + k : (i + k > 0 ? blankAt[i + k - 1] : std::string_view::npos);
        }
        i += length;
      }
      // The width of bytes [a, b) as the whole piece measures: its advance, rounded up.
      auto widthOf = [&](size_t a, size_t b) { return static_cast<int>(std::ceil(at[b] - at[a] - 1e-6)); };
      // Cutting goes on while more than one byte remains and the rest is too wide; a last single
      // byte stays even when wider than width.
      while (n - from > 1 && widthOf(from, n) > width) {
        // The longest start that fits (at least one byte, never the whole rest).
        size_t low = 1, high = n - from - 1;
        // When even one byte is too wide, one byte is taken anyway, so each pass advances from.
        if (widthOf(from, from + 1) > width) {
          high = 1;
        } else {
          while (low < high) {
            // Rounding mid up lets low = mid make progress, since the search keeps the longest
            // length that fits.
            size_t mid = (low + high + 1) / 2;
            if (widthOf(from, from + mid) <= width)
              low = mid;
            else
              high = mid - 1;
          }
        }
        size_t fits = high;
        // Broken at the last blank up to there, else inside the word.
        size_t blank = blankAt[from + fits];
        // If there is no blank after from, the piece is cut at fits, inside the word. For "ab cd"
        // at width 3 and 1 per byte: fits is 3, blankAt[3] is 2, so "ab" is emitted, the space is
        // skipped and "cd" remains.
        size_t cut = blank == std::string_view::npos || blank <= from ? fits : blank - from;
        lines.emplace_back(line.substr(from, cut));
        from += cut;
        while (from < n && line[from] == ' ') ++from;
      }
    }
    // The remainder, or the whole line when nothing wrapped, is always emitted, so a blank source
    // line still gives one empty entry.
    lines.emplace_back(line.substr(from));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Null unless the handle names a known bitmap object.
Bitmap* BitmapOf(HBITMAP bitmap) {
  GdiObject* obj = ObjectOf(bitmap);
  return obj && obj->kind == GdiObject::Kind::Bitmap ? obj->bitmap.get() : nullptr;
}

// Each side must be 1 to 16384 pixels; pixels start at 0, which is black.
HBITMAP NewBitmap(int width, int height, int bitsPerPixel) {
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return nullptr;
  GdiObject obj;
  obj.kind = GdiObject::Kind::Bitmap;
  obj.bitmap = std::make_unique<Bitmap>();
  obj.bitmap->surface.width = width;
  obj.bitmap->surface.height = height;
  obj.bitmap->surface.pixels.assign(static_cast<size_t>(width) * height, 0);
  obj.bitmap->bitsPerPixel = bitsPerPixel;
  return static_cast<HBITMAP>(AddObject(std::move(obj)));
}

// Icons are kept in their own map; null means the handle names no icon.
Icon* IconOf(HICON icon) {
  auto& icons = G().icons;
  auto it = icons.find(reinterpret_cast<uintptr_t>(icon));
  return it == icons.end() ? nullptr : &it->second;
}

HICON NewIcon(Icon icon) {
  auto handle = NewHandleValue();
  G().icons.emplace(handle, std::move(icon));
  return reinterpret_cast<HICON>(handle);
}

// Erasing an unknown handle does nothing.
void DestroyIconHandle(HICON icon) { G().icons.erase(reinterpret_cast<uintptr_t>(icon)); }

// Handle values 1 to 31 are read as a system colour index plus one, so (HBRUSH)6 yields
// kSysColours[5]. Other values must name a non-null brush object. For the DC brush this returns
// its stored colour, not any DC's colour.
bool BrushColour(HBRUSH brush, COLORREF* colour) {
  auto value = reinterpret_cast<uintptr_t>(brush);
  if (value >= 1 && value <= 31) {
    *colour = kSysColours[value - 1];
    return true;
  }
  GdiObject* obj = ObjectOf(brush);
  if (!obj || obj->kind != GdiObject::Kind::Brush || obj->null) return false;
  *colour = obj->colour;
  return true;
}

// Keeps a window's surface sized to its client area, or to the whole screen for the desktop. A new
// surface starts black. On a resize, the overlapping top-left block is copied into a fresh black
// buffer: going from 100x50 to 80x60 keeps 80x50 and leaves the bottom 10 rows black. The back end
// is told through SurfaceChanged in both cases.
Surface* WindowSurface(Window* w) {
  RECT c = ClientRectOnScreen(w);
  if (w->hwnd == S().desktop) c = RECT{0, 0, ScreenWidth(), ScreenHeight()};
  int width = Width(c), height = Height(c);
  if (!w->surface) {
    w->surface = std::make_unique<Surface>();
    w->surface->width = width;
    w->surface->height = height;
    w->surface->pixels.assign(static_cast<size_t>(width) * height, 0);
    GetGdiBackEnd()->SurfaceChanged(w->hwnd, w->surface.get());
  } else if (w->surface->width != width || w->surface->height != height) {
    Surface resized;
    resized.width = width;
    resized.height = height;
    resized.pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < std::min(height, w->surface->height); ++y)
      for (int x = 0; x < std::min(width, w->surface->width); ++x) resized.At(x, y) = w->surface->At(x, y);
    *w->surface = std::move(resized);
    GetGdiBackEnd()->SurfaceChanged(w->hwnd, w->surface.get());
  }
  return w->surface.get();
}

// The next WindowSurface call for this window allocates a fresh black surface.
void DropSurface(Window* w) { w->surface.reset(); }

// clip is in client coordinates; TargetOf cuts it to the surface size each time the DC is used.
HDC NewWindowDC(HWND hwnd, const RECT& clip) {
  DC dc;
  dc.window = true;
  dc.hwnd = hwnd;
  dc.clip = clip;
  return AddDC(dc);
}

// If anything was drawn through this DC, only that region is presented before the DC is deleted.
// Memory DCs and unknown handles are ignored.
void ReleaseWindowDC(HDC handle) {
  DC* dc = DcOf(handle);
  if (!dc || !dc->window) return;
  Window* w = Win(dc->hwnd);
  if (w && w->surface && !RectEmpty(dc->drawn)) GetGdiBackEnd()->Present(w->hwnd, *w->surface, dc->drawn);
  DeleteDC(handle);
}

}  // namespace win32::detail

using namespace win32;
using namespace win32::detail;

// A null window means the desktop. The clip is the whole surface as it is sized now, so drawing
// stays within that rectangle even if the window later grows.
HDC GetDC(HWND hwnd) {
  if (!hwnd) hwnd = S().desktop;
  Window* w = WinOrError(hwnd);
  if (!w) return nullptr;
  Surface* s = WindowSurface(w);
  return NewWindowDC(hwnd, RECT{0, 0, s->width, s->height});
}

// The window DC is the same as the client DC; there is no separate non-client area.
HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

// Returns 0 for memory DCs and unknown handles; hwnd is not checked against the DC's window.
int ReleaseDC(HWND hwnd, HDC dc) {
  DC* d = DcOf(dc);
  if (!d || !d->window) return 0;
  ReleaseWindowDC(dc);
  return 1;
}

// The source DC is ignored. The new DC holds the shared 1 by 1 stock bitmap until another bitmap
// is selected.
HDC CreateCompatibleDC(HDC) {
  DC dc;
  dc.bitmap = G().defaultBitmap;
  return AddDC(dc);
}

// Printer DCs go to the printer code. Otherwise each of the four selected objects loses one
// selection count, so they can be deleted afterwards.
BOOL DeleteDC(HDC handle) {
  if (IsPrinterDC(handle)) return PrinterDeleteDC(handle);
  DC* dc = DcOf(handle);
  if (!dc) return FALSE;
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(dc->brush), static_cast<HGDIOBJ>(dc->pen), static_cast<HGDIOBJ>(dc->font),
                    static_cast<HGDIOBJ>(dc->bitmap)})
    if (GdiObject* obj = ObjectOf(o)) obj->selected--;
  G().dcs.erase(reinterpret_cast<uintptr_t>(handle));
  return TRUE;
}

// Returns null for indices outside the table and for slots that were never filled.
HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= 20) return nullptr;
  return G().stock[index];
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  GdiObject o;
  o.kind = GdiObject::Kind::Brush;
  o.colour = colour & 0xFFFFFF;
  return static_cast<HBRUSH>(AddObject(std::move(o)));
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= 31) return nullptr;
  return G().sysBrushes[index];
}

// Out-of-range indices yield 0, which is black.
DWORD GetSysColor(int index) { return index >= 0 && index < 31 ? kSysColours[index] : 0; }

// Widths below 1 become 1. A PS_NULL pen is marked null so that PenColourIn skips it.
HPEN CreatePen(int style, int width, COLORREF colour) {
  GdiObject o;
  o.kind = GdiObject::Kind::Pen;
  o.colour = colour & 0xFFFFFF;
  o.penStyle = style;
  o.penWidth = std::max(1, width);
  o.null = style == PS_NULL;
  return reinterpret_cast<HPEN>(AddObject(std::move(o)));
}

// The face name is cut at its last byte whatever the caller passed, so it always ends in a
// terminator.
HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return nullptr;
  GdiObject o;
  o.kind = GdiObject::Kind::Font;
  o.font = *font;
  o.font.lfFaceName[LF_FACESIZE - 1] = 0;
  return reinterpret_cast<HFONT>(AddObject(std::move(o)));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face) {
  LOGFONTA f{};
  f.lfHeight = height;
  f.lfWidth = width;
  f.lfEscapement = escapement;
  f.lfOrientation = orientation;
  f.lfWeight = weight;
  f.lfItalic = static_cast<BYTE>(italic);
  f.lfUnderline = static_cast<BYTE>(underline);
  f.lfStrikeOut = static_cast<BYTE>(strikeOut);
  f.lfCharSet = static_cast<BYTE>(charSet);
  f.lfOutPrecision = static_cast<BYTE>(outPrecision);
  f.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  f.lfQuality = static_cast<BYTE>(quality);
  f.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // Copying at most LF_FACESIZE - 1 bytes leaves the last byte as the zero from f{}.
  if (face) std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&f);
}

// Puts the object in its kind's slot of the DC and returns the previous handle, moving one
// selection count from the old object to the new. Bitmaps cannot go into window DCs, and a
// non-stock bitmap held by another DC is refused. Selecting the current object again returns it
// and changes no count.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  if (IsPrinterDC(handle)) return PrinterSelect(handle, object);
  DC* dc = DcOf(handle);
  GdiObject* obj = ObjectOf(object);
  if (!dc || !obj) return nullptr;
  HGDIOBJ* slot = nullptr;
  switch (obj->kind) {
    case GdiObject::Kind::Brush: slot = reinterpret_cast<HGDIOBJ*>(&dc->brush); break;
    case GdiObject::Kind::Pen: slot = reinterpret_cast<HGDIOBJ*>(&dc->pen); break;
    case GdiObject::Kind::Font: slot = reinterpret_cast<HGDIOBJ*>(&dc->font); break;
    case GdiObject::Kind::Bitmap:
      if (dc->window) return nullptr;
      // A bitmap can be selected into one DC at a time.
      if (obj->selected > 0 && object != dc->bitmap && !obj->stock) return nullptr;
      slot = reinterpret_cast<HGDIOBJ*>(&dc->bitmap);
      break;
  }
  HGDIOBJ old = *slot;
  if (old == object) return old;
  if (GdiObject* o = ObjectOf(old)) o->selected--;
  *slot = object;
  obj->selected++;
  return old;
}

// Stock objects report success but stay. An object still selected into a DC is refused, so it must
// first be selected out or its DC deleted.
BOOL DeleteObject(HGDIOBJ object) {
  GdiObject* obj = ObjectOf(object);
  if (!obj) return FALSE;
  if (obj->stock) return TRUE;
  if (obj->selected > 0) return FALSE;
  G().objects.erase(reinterpret_cast<uintptr_t>(object));
  return TRUE;
}

// With a null buffer, returns the size needed for the object's kind; a buffer smaller than that
// yields 0.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
  GdiObject* obj = ObjectOf(object);
  if (!obj) return 0;
  switch (obj->kind) {
    case GdiObject::Kind::Bitmap: {
      if (!buffer) return sizeof(BITMAP);
      if (size < static_cast<int>(sizeof(BITMAP))) return 0;
      const Bitmap& b = *obj->bitmap;
      // Row bytes are rounded up to a 2-byte boundary: 3 pixels at 24 bits are 72 bits, and (72 +
      // 15) / 16 * 2 = 10 bytes.
      BITMAP bm{0, b.surface.width, b.surface.height, ((b.surface.width * b.bitsPerPixel + 15) / 16) * 2, 1,
                static_cast<WORD>(b.bitsPerPixel), nullptr};
      std::memcpy(buffer, &bm, sizeof bm);
      return sizeof bm;
    }
    case GdiObject::Kind::Brush: {
      if (!buffer) return sizeof(LOGBRUSH);
      if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
      LOGBRUSH lb{static_cast<UINT>(obj->null ? BS_NULL : BS_SOLID), obj->colour, 0};
      std::memcpy(buffer, &lb, sizeof lb);
      return sizeof lb;
    }
    case GdiObject::Kind::Pen: {
      if (!buffer) return sizeof(LOGPEN);
      if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
      LOGPEN lp{static_cast<UINT>(obj->penStyle), POINT{obj->penWidth, 0}, obj->colour};
      std::memcpy(buffer, &lp, sizeof lp);
      return sizeof lp;
    }
    case GdiObject::Kind::Font: {
      if (!buffer) return sizeof(LOGFONTA);
      if (size < static_cast<int>(sizeof(LOGFONTA))) return 0;
      std::memcpy(buffer, &obj->font, sizeof obj->font);
      return sizeof obj->font;
    }
  }
  return 0;
}

// Accepts only single-plane bitmaps of 1, 24 or 32 bits per pixel. bits are read with the same
// 2-byte-aligned row stride that GetObjectA reports. 1-bit rows are read high bit first, and a set
// bit becomes white. 24- and 32-bit pixels are read in blue, green, red order.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HBITMAP handle = NewBitmap(width, height, static_cast<int>(bitsPerPixel));
  if (!handle) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!bits) return handle;
  Surface& s = BitmapOf(handle)->surface;
  auto* p = static_cast<const BYTE*>(bits);
  size_t stride = ((static_cast<size_t>(width) * bitsPerPixel + 15) / 16) * 2;
  for (int y = 0; y < height; ++y) {
    const BYTE* row = p + stride * y;
    for (int x = 0; x < width; ++x) {
      COLORREF c;
      if (bitsPerPixel == 1)
        c = (row[x / 8] & (0x80 >> (x % 8))) ? RGB(255, 255, 255) : 0;
      else if (bitsPerPixel == 24)
        c = RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
      else
        c = RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
      s.At(x, y) = c;
    }
  }
  return handle;
}

// Always 32 bits per pixel; the DC argument is not consulted.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) { return NewBitmap(width, height, 32); }

// Like the other colour setters below, this stores the colour masked to 24 bits and returns the
// previous value, or CLR_INVALID for an unknown DC.
COLORREF SetTextColor(HDC handle, COLORREF colour) {
  DC* dc = DcOf(handle);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->textColour;
  dc->textColour = colour & 0xFFFFFF;
  return old;
}
COLORREF GetTextColor(HDC handle) {
  DC* dc = DcOf(handle);
  return dc ? dc->textColour : CLR_INVALID;
}
COLORREF SetBkColor(HDC handle, COLORREF colour) {
  DC* dc = DcOf(handle);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->bkColour;
  dc->bkColour = colour & 0xFFFFFF;
  return old;
}
COLORREF GetBkColor(HDC handle) {
  DC* dc = DcOf(handle);
  return dc ? dc->bkColour : CLR_INVALID;
}
// Any mode other than OPAQUE or TRANSPARENT is rejected with 0 and leaves the DC unchanged.
int SetBkMode(HDC handle, int mode) {
  DC* dc = DcOf(handle);
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}
int GetBkMode(HDC handle) {
  DC* dc = DcOf(handle);
  return dc ? dc->bkMode : 0;
}
COLORREF SetDCBrushColor(HDC handle, COLORREF colour) {
  DC* dc = DcOf(handle);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->dcBrush;
  dc->dcBrush = colour & 0xFFFFFF;
  return old;
}
COLORREF SetDCPenColor(HDC handle, COLORREF colour) {
  DC* dc = DcOf(handle);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->dcPen;
  dc->dcPen = colour & 0xFFFFFF;
  return old;
}

// A brush that yields no colour, null or unknown, still reports success without painting.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Target t = TargetOf(dc);
  COLORREF colour;
  if (!t || !rect) return 0;
  if (!BrushColourIn(t.dc, brush, &colour)) return 1;
  FillArea(t, *rect, colour);
  return 1;
}

// Draws the four one-pixel edges inside rect; the corners are filled twice, which changes nothing
// for a plain fill.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Target t = TargetOf(dc);
  COLORREF colour;
  if (!t || !rect) return 0;
  if (RectEmpty(*rect)) return 1;
  if (!BrushColourIn(t.dc, brush, &colour)) return 1;
  const RECT& r = *rect;
  FillArea(t, RECT{r.left, r.top, r.right, r.top + 1}, colour);
  FillArea(t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
  FillArea(t, RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
  FillArea(t, RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
  return 1;
}

// Inverts every other border pixel through PatBlt with DSTINVERT, so drawing the same rectangle
// twice restores the original pixels.
BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (!TargetOf(dc) || !rect) return FALSE;
  const RECT& r = *rect;
  if (RectEmpty(r)) return TRUE;
  // Each pixel of the edge once, corners included, dotted by its place.
  auto dot = [dc](LONG x, LONG y) {
    if ((x + y) % 2 == 0) PatBlt(dc, static_cast<int>(x), static_cast<int>(y), 1, 1, DSTINVERT);
  };
  for (LONG x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    // The checks keep a one-pixel-high or one-pixel-wide rectangle from inverting its single row
    // or column twice, which would undo it.
    if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
  }
  for (LONG y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    if (r.right - 1 > r.left) dot(r.right - 1, y);
  }
  return TRUE;
}

// A negative width or height is normalised by swapping edges: x 10 with width -3 covers 7 to 10.
// BLACKNESS, WHITENESS and PATCOPY fill. DSTINVERT XORs each clipped pixel with white, and
// PATINVERT XORs it with the brush colour.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  Target t = TargetOf(dc);
  if (!t) return FALSE;
  RECT r{x, y, x + width, y + height};
  if (width < 0) std::swap(r.left, r.right);
  if (height < 0) std::swap(r.top, r.bottom);
  COLORREF brush = 0;
  bool hasBrush = BrushColourIn(t.dc, t.dc->brush, &brush);
  switch (rop) {
    case BLACKNESS: FillArea(t, r, 0); return TRUE;
    case WHITENESS: FillArea(t, r, RGB(255, 255, 255)); return TRUE;
    case PATCOPY:
      if (hasBrush) FillArea(t, r, brush);
      return TRUE;
    case DSTINVERT:
    case PATINVERT: {
      OffsetRect(&r, t.dc->origin.x, t.dc->origin.y);
      r = Intersect(r, t.clip);
      // Without a brush colour, PATINVERT XORs with 0 and leaves the pixels unchanged.
      COLORREF with = rop == DSTINVERT ? 0xFFFFFF : (hasBrush ? brush : 0);
      IGdiBackEnd* be = GetGdiBackEnd();
      for (LONG yy = r.top; yy < r.bottom; ++yy)
        for (LONG xx = r.left; xx < r.right; ++xx) be->SetPixel(*t.surface, xx, yy, be->GetPixel(*t.surface, xx, yy) ^ with);
      t.dc->drawn = Union(t.dc->drawn, r);
      return TRUE;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

// With a visible pen, the fill is inset by one pixel and the pen draws a one-pixel border. Without
// a pen, the fill covers the whole rectangle. Pen width is not used.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  Target t = TargetOf(dc);
  if (!t) return FALSE;
  COLORREF pen, fill;
  bool hasPen = PenColourIn(t.dc, &pen);
  int inset = hasPen ? 1 : 0;
  if (BrushColourIn(t.dc, t.dc->brush, &fill))
    FillArea(t, RECT{left + inset, top + inset, right - inset, bottom - inset}, fill);
  if (hasPen) {
    FillArea(t, RECT{left, top, right, top + 1}, pen);
    FillArea(t, RECT{left, bottom - 1, right, bottom}, pen);
    FillArea(t, RECT{left, top, left + 1, bottom}, pen);
    FillArea(t, RECT{right - 1, top, right, bottom}, pen);
  }
  return TRUE;
}

// Positions are stored in logical coordinates; the viewport origin is applied only when drawing.
BOOL MoveToEx(HDC handle, int x, int y, LPPOINT previous) {
  if (IsPrinterDC(handle)) return PrinterMoveTo(handle, x, y, previous);
  DC* dc = DcOf(handle);
  if (!dc) return FALSE;
  if (previous) *previous = dc->pos;
  dc->pos = POINT{x, y};
  return TRUE;
}

// Walks a Bresenham line from the current position and does not draw the end point itself. The
// position moves to (x, y) even when the pen is null.
BOOL LineTo(HDC handle, int x, int y) {
  if (IsPrinterDC(handle)) return PrinterLineTo(handle, x, y);
  Target t = TargetOf(handle);
  if (!t) return FALSE;
  COLORREF pen;
  int x0 = t.dc->pos.x, y0 = t.dc->pos.y;
  t.dc->pos = POINT{x, y};
  if (!PenColourIn(t.dc, &pen)) return TRUE;
  // dy is negated so that one err term serves both axes. From (0,0) to (3,1): dx 3, dy -1, err 2,
  // plotting (0,0), (1,0), (2,1).
  int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  while (x0 != x || y0 != y) {
    PutPixel(t, x0, y0, pen);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  return TRUE;
}

// Returns the colour as stored, masked to 24 bits, or CLR_INVALID when the point lies outside the
// clip.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  Target t = TargetOf(dc);
  if (!t || !PutPixel(t, x, y, colour)) return CLR_INVALID;
  return colour & 0xFFFFFF;
}

// Bounds are checked against the whole surface, not against the DC clip.
COLORREF GetPixel(HDC dc, int x, int y) {
  Target t = TargetOf(dc);
  if (!t) return CLR_INVALID;
  x += t.dc->origin.x;
  y += t.dc->origin.y;
  if (x < 0 || y < 0 || x >= t.surface->width || y >= t.surface->height) return CLR_INVALID;
  return GetGdiBackEnd()->GetPixel(*t.surface, x, y);
}

// Pattern-only operations go to PatBlt. Otherwise the source rectangle is clipped to its surface
// and the destination moved by the same amount; that is clipped to the DC clip and the source
// shrunk to match. With srcX -2 and width 10, the source starts at 0 with width 8 and the
// destination starts 2 pixels further right.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY || rop == DSTINVERT || rop == PATINVERT)
    return PatBlt(dst, x, y, width, height, rop);
  Target d = TargetOf(dst);
  Target s = TargetOf(src);
  if (!d || !s || width <= 0 || height <= 0) return FALSE;
  int sx = srcX + s.dc->origin.x, sy = srcY + s.dc->origin.y;
  int dx = x + d.dc->origin.x, dy = y + d.dc->origin.y;
  RECT srcArea{sx, sy, sx + width, sy + height};
  RECT srcClipped = Intersect(srcArea, RECT{0, 0, s.surface->width, s.surface->height});
  if (RectEmpty(srcClipped)) return TRUE;
  RECT dstArea{dx + (srcClipped.left - sx), dy + (srcClipped.top - sy), 0, 0};
  dstArea.right = dstArea.left + Width(srcClipped);
  dstArea.bottom = dstArea.top + Height(srcClipped);
  RECT dstClipped = Intersect(dstArea, d.clip);
  if (RectEmpty(dstClipped)) return TRUE;
  RECT srcFinal{srcClipped.left + (dstClipped.left - dstArea.left), srcClipped.top + (dstClipped.top - dstArea.top), 0,
                0};
  srcFinal.right = srcFinal.left + Width(dstClipped);
  srcFinal.bottom = srcFinal.top + Height(dstClipped);
  GetGdiBackEnd()->Blit(*d.surface, dstClipped.left, dstClipped.top, *s.surface, srcFinal, rop);
  d.dc->drawn = Union(d.dc->drawn, dstClipped);
  return TRUE;
}

// Equal sizes go to BitBlt. Otherwise each destination pixel takes the nearest source pixel by
// integer scaling, i * srcWidth / width, so stretching 2 columns to 4 reads source columns 0, 0,
// 1, 1. Source pixels off the surface and destination pixels outside the clip are skipped.
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
  if (width == srcWidth && height == srcHeight) return BitBlt(dst, x, y, width, height, src, srcX, srcY, rop);
  Target d = TargetOf(dst);
  Target s = TargetOf(src);
  if (!d || !s || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return FALSE;
  IGdiBackEnd* be = GetGdiBackEnd();
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      int sx = srcX + s.dc->origin.x + i * srcWidth / width, sy = srcY + s.dc->origin.y + j * srcHeight / height;
      if (sx < 0 || sy < 0 || sx >= s.surface->width || sy >= s.surface->height) continue;
      int dx = x + d.dc->origin.x + i, dy = y + d.dc->origin.y + j;
      if (!Contains(d.clip, POINT{dx, dy})) continue;
      COLORREF pixel = ApplyRop(rop, be->GetPixel(*s.surface, sx, sy), be->GetPixel(*d.surface, dx, dy));
      be->SetPixel(*d.surface, dx, dy, pixel);
    }
  // drawn grows by the whole clipped destination rectangle, including pixels that skipped source
  // pixels left unchanged.
  d.dc->drawn = Union(d.dc->drawn, Intersect(RECT{x + d.dc->origin.x, y + d.dc->origin.y,
                                                  x + d.dc->origin.x + width, y + d.dc->origin.y + height},
                                             d.clip));
  return TRUE;
}

// length is a byte count and must not be negative; text need not be NUL-terminated.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
  if (IsPrinterDC(dc)) return text && length >= 0 && PrinterTextOut(dc, x, y, std::string(text, static_cast<size_t>(length)));
  Target t = TargetOf(dc);
  if (!t || !text || length < 0) return FALSE;
  DrawGlyphs(t, x, y, std::string(text, static_cast<size_t>(length)));
  return TRUE;
}

// A negative length means text is NUL-terminated. Prefix ampersands are stripped before layout
// unless DT_NOPREFIX is set. DT_CALCRECT only measures: it sets the bottom edge, and the right
// edge too unless wrapping within a positive width, then returns the height without drawing.
int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format) {
  if (!text || !rect) return 0;
  std::string s = length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
  size_t marked = std::string::npos;  // the character a '&' marks, underlined
  if (!(format & DT_NOPREFIX)) s = ShownLabel(s, &marked);
  if (IsPrinterDC(dc)) return PrinterDrawText(dc, s, rect, format);
  std::vector<std::string> lines = LayOut(s, format, Width(*rect));
  int height = static_cast<int>(lines.size()) * kCharHeight;
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (auto& l : lines) widest = std::max(widest, TextWidth(l));
    if (!(format & DT_WORDBREAK) || Width(*rect) <= 0) rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  Target t = TargetOf(dc);
  if (!t) return 0;
  RECT savedClip = t.clip;
  // Unless DT_NOCLIP is set, drawing is limited to rect shifted into surface pixels.
  if (!(format & DT_NOCLIP)) {
    RECT r = *rect;
    OffsetRect(&r, t.dc->origin.x, t.dc->origin.y);
    t.clip = Intersect(t.clip, r);
  }
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    // Vertical placement applies only to single-line text; multi-line text always starts at the
    // top.
    if (format & DT_VCENTER) y = rect->top + (Height(*rect) - kCharHeight) / 2;
    else if (format & DT_BOTTOM) y = rect->bottom - kCharHeight;
  }
  size_t from = 0;  // where in s the next line is looked for
  for (auto& line : lines) {
    int w = TextWidth(line);
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (Width(*rect) - w) / 2;
    else if (format & DT_RIGHT) x = rect->right - w;
    DrawGlyphs(t, x, y, line);
    // The line is looked up in s after the end of the previous one, to tell whether the marked
    // character falls in it. Starting from the last end keeps a repeated line from matching an
    // earlier copy.
    const size_t at = s.find(line, from);
    if (at != std::string::npos) {
      if (marked != std::string::npos && marked >= at && marked < at + line.size()) {
        // The underline spans every column of the marked cell except the last, on kUnderlineRow.
        const int left = x + static_cast<int>(marked - at) * kCharWidth;
        for (int col = 0; col < kCharWidth - 1; ++col) PutPixel(t, left + col, y + kUnderlineRow, t.dc->textColour);
      }
      from = at + line.size();
    }
    y += kCharHeight;
  }
  t.clip = savedClip;
  return height;
}

// Screen text is fixed pitch: the width is length times kCharWidth and the height one cell.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size) {
  if (!text || !size || length < 0) return FALSE;
  if (IsPrinterDC(dc)) return PrinterTextExtent(dc, std::string(text, static_cast<size_t>(length)), size);
  size->cx = length * kCharWidth;
  size->cy = kCharHeight;
  return TRUE;
}

// The metrics describe the single fixed cell that DrawGlyphs uses, whatever font is selected.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  if (IsPrinterDC(dc)) return PrinterTextMetrics(dc, metrics);
  if (!DcOf(dc) || !metrics) return FALSE;
  *metrics = TEXTMETRICA{};
  metrics->tmHeight = kCharHeight;
  metrics->tmAscent = kCharAscent;
  metrics->tmDescent = kCharDescent;
  metrics->tmAveCharWidth = kCharWidth;
  metrics->tmMaxCharWidth = kCharWidth;
  metrics->tmWeight = FW_NORMAL;
  metrics->tmDigitizedAspectX = metrics->tmDigitizedAspectY = 96;
  metrics->tmFirstChar = ' ';
  metrics->tmLastChar = 255;
  metrics->tmDefaultChar = '?';
  metrics->tmBreakChar = ' ';
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  if (IsPrinterDC(dc)) return PrinterDeviceCaps(dc, index);
  switch (index) {
    case HORZRES: return ScreenWidth();
    case VERTRES: return ScreenHeight();
    // Converts pixels at 96 per inch to millimetres: 1920 pixels give 1920 * 254 / 960 = 508 mm.
    case HORZSIZE: return ScreenWidth() * 254 / 960;
    case VERTSIZE: return ScreenHeight() * 254 / 960;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

BOOL GetViewportOrgEx(HDC handle, LPPOINT origin) {
  DC* dc = DcOf(handle);
  if (!dc || !origin) return FALSE;
  *origin = dc->origin;
  return TRUE;
}

// The origin is added to every coordinate later passed to drawing calls; previous receives the old
// origin.
BOOL SetViewportOrgEx(HDC handle, int x, int y, LPPOINT previous) {
  DC* dc = DcOf(handle);
  if (!dc) return FALSE;
  if (previous) *previous = dc->origin;
  dc->origin = POINT{x, y};
  return TRUE;
}

namespace win32::detail {

// One kCharWidth per byte, so each byte of a UTF-8 sequence adds a full width.
int TextWidth(const std::string& text) { return static_cast<int>(text.size()) * kCharWidth; }

// Leaves the DC's text colour and background mode changed. rect is copied so that a DT_CALCRECT in
// format cannot change the caller's rectangle.
void DrawLabel(HDC dc, const RECT& rect, const std::string& text, UINT format, COLORREF colour) {
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  RECT r = rect;
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_SINGLELINE);
}

// EndPaint runs whether paint returns or throws, so the paint cycle always ends; an exception then
// propagates to the caller.
void PaintWith(HWND hwnd, const std::function<void(HDC, const RECT&)>& paint) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd, &client);
  try {
    paint(dc, client);
  } catch (...) {
    EndPaint(hwnd, &ps);
    throw;
  }
  EndPaint(hwnd, &ps);
}

// Copies at most size - 1 bytes, always adds a terminator and returns the bytes copied without it:
// "hello" into 4 bytes gives "hel" and 3.
int CopyOut(const std::string& text, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int n = std::min(static_cast<int>(text.size()), size - 1);
  std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

// A null lParam becomes an empty string.
std::string TextArg(LPARAM lParam) {
  const char* p = reinterpret_cast<const char*>(lParam);
  return p ? std::string(p) : std::string();
}

}  // namespace win32::detail
