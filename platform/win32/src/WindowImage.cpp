// The image of a window as a screen shows it: the non-client area drawn here
// (frame, caption with its close box, menu bar, scroll bars, edges) and the
// surfaces of the window and its visible children composed into it.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Controls.h"
#include "Gdi.h"
#include "Glyphs.h"
#include "MenuWindow.h"
#include "ScrollBar.h"
#include "WindowImage.h"
#include "win32/Display.h"
#include "win32/FileSave.h"
#include "win32/Windows.h"

namespace win32::detail {

namespace {

COLORREF Sys(int index) { return GetSysColor(index); }

// Drawing into the composed image, clipped to a rectangle of it.
struct Canvas {
  Surface& out;
  RECT clip;

  void Fill(RECT r, COLORREF c) {
    r = Intersect(r, clip);
    if (RectEmpty(r)) return;
    for (LONG y = r.top; y < r.bottom; ++y) std::fill_n(&out.At(r.left, y), r.right - r.left, c & 0xFFFFFF);
  }
  void Pixel(int x, int y, COLORREF c) {
    if (Contains(clip, POINT{x, y})) out.At(x, y) = c & 0xFFFFFF;
  }
  // A raised (or sunken) edge one pixel wide: light on the top and left.
  void Edge(const RECT& r, COLORREF light, COLORREF dark) {
    Fill(RECT{r.left, r.top, r.right, r.top + 1}, light);
    Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, light);
    Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, dark);
    Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, dark);
  }
  void Text(int x, int y, const std::string& text, COLORREF c) {
    for (char ch : text) {
      const GlyphCell& cell = GlyphOf(static_cast<unsigned char>(ch));
      for (int row = 0; row < kCharHeight; ++row)
        for (int col = 0; col < kCharWidth; ++col)
          if (cell.Ink(col, row)) Pixel(x + col, y + row, c);
      x += kCharWidth;
    }
  }
};

RECT Inset(RECT r, int by) { return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// A scroll bar's trough, arrow buttons and thumb (none when thumb is empty);
// vertical or not.
void PaintScrollBar(Canvas& c, const RECT& r, bool vertical, const RECT& thumb) {
  // The trough is a fine check of light and face, so that the thumb stands out.
  c.Fill(r, Sys(COLOR_SCROLLBAR));
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left + ((r.left + y) & 1); x < r.right; x += 2) c.Pixel(x, y, Sys(COLOR_3DHIGHLIGHT));
  if (!RectEmpty(thumb)) {
    c.Fill(thumb, Sys(COLOR_3DFACE));
    c.Edge(thumb, Sys(COLOR_3DHIGHLIGHT), Sys(COLOR_3DSHADOW));
  }
  RECT first = vertical ? RECT{r.left, r.top, r.right, r.top + kScrollBar}
                        : RECT{r.left, r.top, r.left + kScrollBar, r.bottom};
  RECT last = vertical ? RECT{r.left, r.bottom - kScrollBar, r.right, r.bottom}
                       : RECT{r.right - kScrollBar, r.top, r.right, r.bottom};
  for (int i = 0; i < 2; ++i) {
    RECT b = i == 0 ? first : last;
    c.Fill(b, Sys(COLOR_3DFACE));
    c.Edge(b, Sys(COLOR_3DHIGHLIGHT), Sys(COLOR_3DSHADOW));
    // A small arrow: rows of 1, 3, 5, 7 pixels pointing away from the trough.
    int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    for (int k = 0; k < 4; ++k) {
      int step = i == 0 ? k - 2 : 1 - k;
      for (int d = -k; d <= k; ++d) {
        if (vertical) c.Pixel(cx + d, cy + step, Sys(COLOR_BTNTEXT));
        else c.Pixel(cx + step, cy + d, Sys(COLOR_BTNTEXT));
      }
    }
  }
}

}  // namespace

namespace {

RECT CloseBox(const Window* w) {
  RECT in = NonClientInsets(w->style, w->exStyle, 0, false);
  int caption = (w->exStyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
  int top = w->rect.top + in.top - caption;
  int right = w->rect.right - in.right;
  return RECT{right - caption + 2, top + 2, right - 2, top + caption - 2};
}

bool HasSizeBoxes(const Window* w) {
  return w->IsChild() && (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) && !(w->exStyle & WS_EX_TOOLWINDOW);
}

}  // namespace

RECT CaptionBoxRect(const Window* w, CaptionBox box) {
  if ((w->style & WS_CAPTION) != WS_CAPTION || !(w->style & WS_SYSMENU)) return RECT{};
  RECT r = CloseBox(w);
  if (box == CaptionBox::Close) return r;
  if (!HasSizeBoxes(w)) return RECT{};
  // The maximise box stands a little apart from the close box; the minimise box
  // touches the maximise box.
  const int width = Width(r);
  OffsetRect(&r, -(width + 2), 0);
  if (box == CaptionBox::Minimize) OffsetRect(&r, -width, 0);
  return r;
}

UINT CaptionBoxCommand(const Window* w, CaptionBox box) {
  if (RectEmpty(CaptionBoxRect(w, box))) return 0;
  switch (box) {
    case CaptionBox::Close: return SC_CLOSE;
    case CaptionBox::Maximize:
      if (!(w->style & WS_MAXIMIZEBOX)) return 0;
      return w->show == Window::Show::Maximized ? SC_RESTORE : SC_MAXIMIZE;
    case CaptionBox::Minimize:
      if (!(w->style & WS_MINIMIZEBOX)) return 0;
      return w->show == Window::Show::Minimized ? SC_RESTORE : SC_MINIMIZE;
  }
  return 0;
}

namespace {

void PaintNonClient(Canvas& c, Window* w, POINT base) {
  RECT wr = w->rect;
  OffsetRect(&wr, -base.x, -base.y);
  RECT in = NonClientInsets(w->style, w->exStyle, 0, false);
  int edge = (w->exStyle & WS_EX_CLIENTEDGE) ? kClientEdge : 0;
  int stat = (w->exStyle & WS_EX_STATICEDGE) ? 1 : 0;
  int frame = in.left - edge - stat;
  RECT r = wr;
  if (frame > 0) {
    c.Fill(RECT{r.left, r.top, r.right, r.top + frame}, Sys(COLOR_3DFACE));
    c.Fill(RECT{r.left, r.bottom - frame, r.right, r.bottom}, Sys(COLOR_3DFACE));
    c.Fill(RECT{r.left, r.top, r.left + frame, r.bottom}, Sys(COLOR_3DFACE));
    c.Fill(RECT{r.right - frame, r.top, r.right, r.bottom}, Sys(COLOR_3DFACE));
    if (frame == kBorder) {
      c.Edge(r, Sys(COLOR_WINDOWFRAME), Sys(COLOR_WINDOWFRAME));
    } else {
      c.Edge(r, Sys(COLOR_3DLIGHT), Sys(COLOR_3DDKSHADOW));
      c.Edge(Inset(r, 1), Sys(COLOR_3DHIGHLIGHT), Sys(COLOR_3DSHADOW));
    }
    r = Inset(r, frame);
  }
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    int height = (w->exStyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
    RECT bar{r.left, r.top, r.right, r.top + height};
    // A child's caption is active while its frame says so (the active document
    // window) and its top-level window is the active one.
    bool active = w->IsChild() ? w->captionActive && S().active == TopLevelOf(w)->hwnd : S().active == w->hwnd;
    c.Fill(bar, Sys(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    COLORREF ink = Sys(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    int textRight = bar.right - 4;
    for (CaptionBox which : {CaptionBox::Close, CaptionBox::Maximize, CaptionBox::Minimize}) {
      RECT box = CaptionBoxRect(w, which);
      if (RectEmpty(box)) continue;
      OffsetRect(&box, -base.x, -base.y);
      c.Fill(box, Sys(COLOR_3DFACE));
      c.Edge(box, Sys(COLOR_3DHIGHLIGHT), Sys(COLOR_3DDKSHADOW));
      const UINT command = CaptionBoxCommand(w, which);
      const COLORREF glyph = Sys(which == CaptionBox::Close || command ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
      int size = std::min(Width(box), Height(box)) - 7;
      int x0 = box.left + (Width(box) - size) / 2, y0 = box.top + (Height(box) - size) / 2;
      // A window outline with a heavy top edge, size wide and high, at (x, y).
      auto outline = [&](int x, int y, int wide, int high) {
        c.Fill(RECT{x, y, x + wide, y + 2}, glyph);
        c.Fill(RECT{x, y + high - 1, x + wide, y + high}, glyph);
        c.Fill(RECT{x, y, x + 1, y + high}, glyph);
        c.Fill(RECT{x + wide - 1, y, x + wide, y + high}, glyph);
      };
      if (command == SC_RESTORE) {
        // Two windows, one behind and above the other.
        outline(x0 + 2, y0, size - 2, size - 3);
        c.Fill(RECT{x0, y0 + 3, x0 + size - 2, y0 + size}, Sys(COLOR_3DFACE));
        outline(x0, y0 + 3, size - 2, size - 3);
      } else if (which == CaptionBox::Close) {
        // The cross: two diagonals of a square centred in the box.
        for (int k = 0; k < size; ++k)
          for (int t = 0; t < 2; ++t) {
            c.Pixel(x0 + k + t, y0 + k, glyph);
            c.Pixel(x0 + size - 1 - k + t, y0 + k, glyph);
          }
      } else if (which == CaptionBox::Maximize) {
        outline(x0, y0, size + 1, size);
      } else {
        // A bar at the foot of the box.
        c.Fill(RECT{x0 + 1, y0 + size - 2, x0 + size - 1, y0 + size}, glyph);
      }
      textRight = std::min(textRight, static_cast<int>(box.left) - 2);
    }
    Canvas title{c.out, Intersect(c.clip, RECT{bar.left, bar.top, textRight, bar.bottom})};
    title.Text(bar.left + 4, bar.top + (height - kCharHeight) / 2, w->text, ink);
    r.top += height;
  }
  if (w->HasMenuBar()) {
    RECT bar{r.left, r.top, r.right, r.top + MenuBarHeight(w)};
    c.Fill(bar, Sys(COLOR_MENU));
    std::vector<RECT> items = MenuBarItemRects(w);
    const int hot = HotMenuBarItem(w);  // the item the person is at while the bar is worked
    for (size_t i = 0; i < items.size(); ++i) {
      UINT position = static_cast<UINT>(i);
      bool grey = (GetMenuState(w->menu, position, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)) != 0;
      bool lit = static_cast<int>(i) == hot;
      RECT item = items[i];
      OffsetRect(&item, -base.x, -base.y);
      if (lit) c.Fill(item, Sys(COLOR_HIGHLIGHT));
      const COLORREF ink = Sys(grey ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
      size_t marked = std::string::npos;
      const std::string label = MenuTitle(w->menu, static_cast<int>(i), &marked);
      const int x = item.left + kCharWidth, y = item.top + kMenuBarMargin;
      c.Text(x, y, label, ink);
      if (marked != std::string::npos) {
        const int left = x + static_cast<int>(marked) * kCharWidth;
        c.Fill(RECT{left, y + kUnderlineRow, left + kCharWidth - 1, y + kUnderlineRow + 1}, ink);
      }
    }
    r.top = bar.bottom;
  }
  if (edge) {
    c.Edge(r, Sys(COLOR_3DSHADOW), Sys(COLOR_3DHIGHLIGHT));
    c.Edge(Inset(r, 1), Sys(COLOR_3DDKSHADOW), Sys(COLOR_3DLIGHT));
    r = Inset(r, kClientEdge);
  }
  if (stat) {
    c.Edge(r, Sys(COLOR_3DSHADOW), Sys(COLOR_3DHIGHLIGHT));
    r = Inset(r, 1);
  }
  bool vertical = (w->style & WS_VSCROLL) != 0, horizontal = (w->style & WS_HSCROLL) != 0;
  for (int bar : {SB_VERT, SB_HORZ}) {
    if (IsInnerBar(w, bar)) continue;  // drawn over the client area, after it
    RECT shown = ScrollBarRect(w, bar), thumb = ScrollThumbRect(w, bar);
    OffsetRect(&shown, -base.x, -base.y);
    OffsetRect(&thumb, -base.x, -base.y);
    if (!RectEmpty(shown)) PaintScrollBar(c, shown, bar == SB_VERT, thumb);
  }
  if (vertical && horizontal) c.Fill(RECT{r.right - kScrollBar, r.bottom - kScrollBar, r.right, r.bottom}, Sys(COLOR_3DFACE));
}

bool SeeThrough(const Window* w) {
  if (w->exStyle & WS_EX_TRANSPARENT) return true;
  return w->cls && EqualNoCase(w->cls->name, "Button") && (w->style & BS_TYPEMASK) == BS_GROUPBOX;
}

void ComposeInto(Surface& out, Window* w, POINT base, RECT clip) {
  RECT wr = w->rect;
  OffsetRect(&wr, -base.x, -base.y);
  Canvas c{out, Intersect(clip, wr)};
  if (RectEmpty(c.clip)) return;
  PaintNonClient(c, w, base);
  RECT client = ClientRectOnScreen(w);
  OffsetRect(&client, -base.x, -base.y);
  c.clip = Intersect(c.clip, client);
  if (RectEmpty(c.clip)) return;
  if (w->surface) {
    // The clip lies inside the client area; what of it the surface covers is
    // copied a row at a time.
    const Surface& s = *w->surface;
    const LONG right = std::min<LONG>(c.clip.right, client.left + s.width);
    const LONG bottom = std::min<LONG>(c.clip.bottom, client.top + s.height);
    for (LONG y = c.clip.top; y < bottom && c.clip.left < right; ++y)
      std::copy_n(s.pixels.data() + static_cast<size_t>(y - client.top) * s.width + (c.clip.left - client.left),
                  right - c.clip.left, &out.At(c.clip.left, y));
  } else {
    COLORREF background = Sys(COLOR_3DFACE);
    if (w->cls) BrushColour(w->cls->background, &background);
    c.Fill(c.clip, background);
  }
  if (IsInnerBar(w, SB_VERT)) {
    RECT shown = ScrollBarRect(w, SB_VERT), thumb = ScrollThumbRect(w, SB_VERT);
    OffsetRect(&shown, -base.x, -base.y);
    OffsetRect(&thumb, -base.x, -base.y);
    if (!RectEmpty(shown)) PaintScrollBar(c, shown, true, thumb);
  }
  // Children are kept top first; the bottom one is drawn first. Group boxes and
  // transparent windows only frame what lies inside them (a dialog lists a group
  // box before its contents, so it is above them), and are drawn under the rest,
  // the larger first: a group box inside another one lies on top of it.
  std::vector<Window*> frames;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if (((*it)->style & WS_VISIBLE) && !(*it)->dead && SeeThrough(*it)) frames.push_back(*it);
  std::stable_sort(frames.begin(), frames.end(), [](const Window* a, const Window* b) {
    return int64_t(Width(a->rect)) * Height(a->rect) > int64_t(Width(b->rect)) * Height(b->rect);
  });
  for (Window* frame : frames) ComposeInto(out, frame, base, c.clip);
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if (((*it)->style & WS_VISIBLE) && !(*it)->dead && !SeeThrough(*it)) ComposeInto(out, *it, base, c.clip);
}

}  // namespace

}  // namespace win32::detail

namespace win32 {

using namespace detail;

Surface ComposeWindow(HWND hwnd) {
  Surface out;
  ComposeWindow(hwnd, out);
  return out;
}

void ComposeWindow(HWND hwnd, Surface& out) {
  Window* w = Win(hwnd);
  out.width = w ? std::max(0, static_cast<int>(Width(w->rect))) : 0;
  out.height = w ? std::max(0, static_cast<int>(Height(w->rect))) : 0;
  // One fill of the buffer kept from before: the instrumented build calls each step
  // of a loop's vector iterator out of line, which made this fill, pixel by pixel, a
  // good part of the time the screen tests take there.
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, Sys(COLOR_3DFACE));
  if (!w) return;
  ComposeInto(out, w, POINT{w->rect.left, w->rect.top}, RECT{0, 0, out.width, out.height});
}

bool WriteWindowPng(HWND hwnd, const std::string& path) {
  Surface image = ComposeWindow(hwnd);
  if (image.width <= 0 || image.height <= 0) return false;
  std::vector<unsigned char> bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<size_t>(image.width) * 3);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, png_size_t size) {
        auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
        out->insert(out->end(), data, data + size);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      COLORREF c = image.At(x, y);
      row[static_cast<size_t>(x) * 3] = GetRValue(c);
      row[static_cast<size_t>(x) * 3 + 1] = GetGValue(c);
      row[static_cast<size_t>(x) * 3 + 2] = GetBValue(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // A picture of a window for a person to look at replaces the one there: the
  // file as it is now is what it replaces.
  FileSave save;
  return save.Begin(path, 0644, FileStamp::Of(path)) && save.Write(bytes.data(), bytes.size()) && save.Commit();
}

}  // namespace win32
