// Device-independent bitmaps: copying rows of pixels from memory into a DC.
#pragma once

#include "win32/WinGdi.h"

#define BI_RGB 0L
#define DIB_RGB_COLORS 0

struct BITMAPINFOHEADER {
  DWORD biSize;       // sizeof(BITMAPINFOHEADER)
  LONG biWidth;
  LONG biHeight;      // positive: the bottom row first; negative: the top row first
  WORD biPlanes;      // 1
  WORD biBitCount;    // 24 or 32
  DWORD biCompression;  // BI_RGB
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// Copies width x height pixels of the bitmap bits, from (srcX, srcY) of the image,
// to (x, y) of the DC, within the DC's clip area. Only uncompressed 24- and 32-bit
// images (rows padded to 4 bytes, blue first); startScan must be 0 and lines the
// image's height. Returns the number of lines copied, 0 on failure.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT colourUse);
