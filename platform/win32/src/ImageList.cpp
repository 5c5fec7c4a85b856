// Image lists: images of one size with a transparency mask, added from bitmaps
// and icons and drawn into device contexts.
#include <unordered_map>

#include "Gdi.h"
#include "win32/CommCtrl.h"

namespace win32::detail {

namespace {

// One image of the list: cx by cy pixels in rows, with a transparent flag of 1 or 0 beside each
// pixel at the same index.
struct Image {
  std::vector<COLORREF> pixels;
  std::vector<BYTE> transparent;
};

// One image list: cx and cy are the size every image shares, flags the ILC_ bits given at
// creation, and background the colour ImageList_Draw puts under transparent pixels (CLR_NONE
// leaves them undrawn).
struct ImageListData {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  int grow = 0;
  COLORREF background = CLR_NONE;
  std::vector<Image> images;
};

// Every live list, keyed by the handle value ImageList_Create returned; a handle is valid only
// while its entry is here.
std::unordered_map<uintptr_t, ImageListData>& Lists() {
  static std::unordered_map<uintptr_t, ImageListData> lists;
  return lists;
}

// Null for a handle that is not in the table, including one already passed to ImageList_Destroy.
ImageListData* ListOf(HIMAGELIST list) {
  auto it = Lists().find(reinterpret_cast<uintptr_t>(list));
  return it == Lists().end() ? nullptr : &it->second;
}

// The images cut from bitmap; transparent(x, y) says which pixels are masked.
template <class Masked>
std::vector<Image> Cut(const ImageListData& l, const Surface& s, Masked transparent) {
  // The bitmap is cut left to right into whole cx-wide strips; a leftover narrower than cx is
  // dropped. For example, a 70-pixel-wide bitmap with cx 16 gives 4 images. Rows below the
  // bitmap's height stay black and opaque.
  std::vector<Image> out;
  int count = s.width / l.cx;
  for (int k = 0; k < count; ++k) {
    Image img;
    img.pixels.assign(static_cast<size_t>(l.cx) * l.cy, 0);
    img.transparent.assign(img.pixels.size(), 0);
    for (int y = 0; y < l.cy && y < s.height; ++y)
      for (int x = 0; x < l.cx; ++x) {
        size_t i = static_cast<size_t>(y) * l.cx + x;
        int sx = k * l.cx + x;
        img.pixels[i] = s.At(sx, y);
        // The mask test runs only for a list made with ILC_MASK; without it every pixel is opaque.
        img.transparent[i] = ((l.flags & ILC_MASK) && transparent(sx, y)) ? 1 : 0;
      }
    out.push_back(std::move(img));
  }
  return out;
}

// Returns the index of the first image added, or -1 when nothing was cut (a bitmap narrower than
// cx), leaving the list unchanged.
int Append(ImageListData& l, std::vector<Image> images) {
  if (images.empty()) return -1;
  int first = static_cast<int>(l.images.size());
  for (auto& img : images) l.images.push_back(std::move(img));
  return first;
}

}  // namespace

}  // namespace win32::detail

using namespace win32;
using namespace win32::detail;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  // Sizes outside 1 to 1024 are refused with a null handle; the initial count only reserves space,
  // and only when it is between 1 and 4095.
  if (cx < 1 || cy < 1 || cx > 1024 || cy > 1024) return nullptr;
  auto handle = NewHandleValue();
  ImageListData& l = Lists()[handle];
  l.cx = cx;
  l.cy = cy;
  l.flags = flags;
  l.grow = grow;
  if (initial > 0 && initial < 4096) l.images.reserve(static_cast<size_t>(initial));
  return reinterpret_cast<HIMAGELIST>(handle);
}

BOOL ImageList_Destroy(HIMAGELIST list) { return Lists().erase(reinterpret_cast<uintptr_t>(list)) ? TRUE : FALSE; }

int ImageList_GetImageCount(HIMAGELIST list) {
  ImageListData* l = ListOf(list);
  return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count) {
  ImageListData* l = ListOf(list);
  if (!l || count > 65536) return FALSE;
  // New slots are black and opaque; a smaller count drops images from the end.
  Image blank{std::vector<COLORREF>(static_cast<size_t>(l->cx) * l->cy, 0),
              std::vector<BYTE>(static_cast<size_t>(l->cx) * l->cy, 0)};
  l->images.resize(count, blank);
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  ImageListData* l = ListOf(list);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  ImageListData* l = ListOf(list);
  Bitmap* b = BitmapOf(image);
  if (!l || !b) return -1;
  Bitmap* m = BitmapOf(mask);
  // A mask pixel with any non-zero RGB value makes the matching image pixel transparent; with no
  // mask bitmap, or outside its bounds, pixels stay opaque.
  return Append(*l, Cut(*l, b->surface, [m](int x, int y) {
    return m && x < m->surface.width && y < m->surface.height && (m->surface.At(x, y) & 0xFFFFFF) != 0;
  }));
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  ImageListData* l = ListOf(list);
  Bitmap* b = BitmapOf(image);
  if (!l || !b) return -1;
  // Only the RGB bits are compared, so a mask colour carrying a high byte still matches.
  mask &= 0xFFFFFF;
  const Surface& s = b->surface;
  int first = Append(*l, Cut(*l, s, [&s, mask](int x, int y) { return s.At(x, y) == mask; }));
  // The masked colour of the source bitmap turns black, as on the platform.
  if (first >= 0 && (l->flags & ILC_MASK))
    for (COLORREF& p : b->surface.pixels)
      if (p == mask) p = 0;
  return first;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  ImageListData* l = ListOf(list);
  Icon* i = IconOf(icon);
  // Index -1 appends; any other index must name an existing image.
  if (!l || !i || index < -1 || index >= static_cast<int>(l->images.size())) return -1;
  Image img;
  img.pixels.resize(static_cast<size_t>(l->cx) * l->cy);
  img.transparent.resize(img.pixels.size());
  for (int y = 0; y < l->cy; ++y)
    for (int x = 0; x < l->cx; ++x) {
      // Nearest-neighbour scaling from the icon's size to the list's. For example, a 32-pixel icon
      // into a 16-pixel list takes source column x * 32 / 16, so column 5 reads column 10.
      size_t src = static_cast<size_t>(y * i->height / l->cy) * i->width + static_cast<size_t>(x * i->width / l->cx);
      size_t dst = static_cast<size_t>(y) * l->cx + x;
      img.pixels[dst] = i->pixels[src];
      img.transparent[dst] = i->transparent[src];
    }
  if (index == -1) {
    l->images.push_back(std::move(img));
    return static_cast<int>(l->images.size()) - 1;
  }
  l->images[static_cast<size_t>(index)] = std::move(img);
  return index;
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
  ImageListData* l = ListOf(list);
  Bitmap* b = BitmapOf(image);
  if (!l || !b || index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
  Bitmap* m = BitmapOf(mask);
  auto images = Cut(*l, b->surface, [m](int x, int y) {
    return m && x < m->surface.width && y < m->surface.height && (m->surface.At(x, y) & 0xFFFFFF) != 0;
  });
  // Only the first image cut from the bitmap replaces the one at index; any further strips are
  // ignored.
  if (images.empty()) return FALSE;
  l->images[static_cast<size_t>(index)] = std::move(images.front());
  return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  ImageListData* l = ListOf(list);
  // Index -1 empties the list; later indices shift down by one after a single removal.
  if (!l || index < -1 || index >= static_cast<int>(l->images.size())) return FALSE;
  if (index == -1)
    l->images.clear();
  else
    l->images.erase(l->images.begin() + index);
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
  ImageListData* l = ListOf(list);
  if (!l) return CLR_NONE;
  COLORREF old = l->background;
  l->background = colour;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  ImageListData* l = ListOf(list);
  return l ? l->background : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  ImageListData* l = ListOf(list);
  if (!l || index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
  const Image& img = l->images[static_cast<size_t>(index)];
  // Transparent pixels are skipped when ILD_TRANSPARENT is asked or the list has no background
  // colour; otherwise they are painted with the background.
  bool leaveTransparent = (style & ILD_TRANSPARENT) || l->background == CLR_NONE;
  for (int j = 0; j < l->cy; ++j)
    for (int i = 0; i < l->cx; ++i) {
      size_t at = static_cast<size_t>(j) * l->cx + i;
      if (style & ILD_MASK) {
        // ILD_MASK draws the mask alone: white where transparent, black where opaque.
        SetPixel(dc, x + i, y + j, img.transparent[at] ? RGB(255, 255, 255) : 0);
      } else if (!img.transparent[at]) {
        SetPixel(dc, x + i, y + j, img.pixels[at]);
      } else if (!leaveTransparent) {
        SetPixel(dc, x + i, y + j, l->background);
      }
    }
  return TRUE;
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
  ImageListData* l = ListOf(list);
  if (!l || index < 0 || index >= static_cast<int>(l->images.size())) return nullptr;
  // The icon gets its own copy of the image's pixels and flags, so later changes to the list do
  // not reach it.
  Icon icon;
  icon.width = l->cx;
  icon.height = l->cy;
  icon.pixels = l->images[static_cast<size_t>(index)].pixels;
  icon.transparent = l->images[static_cast<size_t>(index)].transparent;
  return NewIcon(std::move(icon));
}

HIMAGELIST ImageList_LoadImageA(HINSTANCE instance, LPCSTR name, int cx, int grow, COLORREF mask, UINT type,
                                UINT flags) {
  // Only bitmaps are supported; other image types give a null list.
  if (type != IMAGE_BITMAP) return nullptr;
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(instance, name, type, 0, 0, flags));
  Bitmap* b = BitmapOf(bitmap);
  if (!b) return nullptr;
  // The list's height is the bitmap's, and its initial size is the number of cx-wide strips the
  // bitmap holds. A mask colour of CLR_NONE makes a list without ILC_MASK.
  HIMAGELIST list = ImageList_Create(cx, b->surface.height, mask == CLR_NONE ? ILC_COLOR32 : ILC_COLOR32 | ILC_MASK,
                                     b->surface.width / std::max(1, cx), grow);
  if (list) {
    if (mask == CLR_NONE)
      ImageList_Add(list, bitmap, nullptr);
    else
      ImageList_AddMasked(list, bitmap, mask);
  }
  // The images were copied into the list, so the loaded bitmap is no longer needed.
  DeleteObject(bitmap);
  return list;
}
