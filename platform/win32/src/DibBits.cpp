// SetDIBitsToDevice over the layer's bitmaps: the rows become a temporary bitmap
// that is blitted, so clipping and the back end's notice stay the blit's.
#include "win32/WinGdiDib.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "win32/ErrHandlingApi.h"

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT colourUse) {
  if (!dc || !bits || !info || colourUse != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int bpp = h.biBitCount;
  const LONG imageHeight = std::labs(h.biHeight);
  if (h.biCompression != BI_RGB || (bpp != 24 && bpp != 32) || h.biWidth <= 0 || imageHeight == 0 ||
      h.biWidth > 16384 || imageHeight > 16384 || startScan != 0 || lines != static_cast<UINT>(imageHeight)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The bitmap layer takes rows top first, padded to 16 bits.
  const size_t inStride = ((static_cast<size_t>(h.biWidth) * bpp + 31) / 32) * 4;
  const size_t outStride = ((static_cast<size_t>(h.biWidth) * bpp + 15) / 16) * 2;
  std::vector<BYTE> rows(outStride * imageHeight);
  const BYTE* in = static_cast<const BYTE*>(bits);
  for (LONG r = 0; r < imageHeight; ++r) {
    LONG from = h.biHeight > 0 ? imageHeight - 1 - r : r;
    std::memcpy(&rows[outStride * r], in + inStride * from, static_cast<size_t>(h.biWidth) * bpp / 8);
  }
  HBITMAP bitmap = CreateBitmap(h.biWidth, imageHeight, 1, bpp, rows.data());
  if (!bitmap) return 0;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BOOL ok = BitBlt(dc, x, y, static_cast<int>(width), static_cast<int>(height), memory, srcX, srcY, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return ok ? static_cast<int>(lines) : 0;
}
