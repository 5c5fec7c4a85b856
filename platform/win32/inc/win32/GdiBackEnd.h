// Where the GDI of our Win32 layer draws: surfaces of pixels and the back end that
// draws into them and shows them.
//
// The layer keeps every window's state and messages itself and hands all pixel
// work to the installed back end. The memory back end (the default) draws into the
// surfaces and shows them nowhere; a display back end derives from it and
// overrides SurfaceChanged and Present to put the surfaces on a screen.
#pragma once

#include <vector>

#include "win32/WinTypes.h"

namespace win32 {

// Pixels of a window's client area or of a bitmap: COLORREF values (0x00BBGGRR),
// row by row, the top row first.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;

  COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  COLORREF& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

class IGdiBackEnd {
 public:
  virtual ~IGdiBackEnd() = default;
  // Fills area (already clipped to the surface) with colour.
  virtual void Fill(Surface& surface, const RECT& area, COLORREF colour) = 0;
  virtual void SetPixel(Surface& surface, int x, int y, COLORREF colour) = 0;
  virtual COLORREF GetPixel(const Surface& surface, int x, int y) = 0;
  // Combines the source rectangle (clipped to both surfaces) into dst at (x, y)
  // with a source raster operation (SRCCOPY, SRCAND, SRCPAINT, SRCINVERT,
  // NOTSRCCOPY, SRCERASE, NOTSRCERASE, MERGEPAINT). src may be dst.
  virtual void Blit(Surface& dst, int x, int y, const Surface& src, const RECT& srcArea,
                    DWORD rop) = 0;
  // A window's surface was made or resized (surface), or the window was destroyed
  // (null).
  virtual void SurfaceChanged(HWND hwnd, const Surface* surface) {}
  // A window finished drawing the area (EndPaint, ReleaseDC).
  virtual void Present(HWND hwnd, const Surface& surface, const RECT& area) {}
};

// Draws into memory and shows nothing; counts what it was asked to present.
class MemoryGdiBackEnd : public IGdiBackEnd {
 public:
  void Fill(Surface& surface, const RECT& area, COLORREF colour) override;
  void SetPixel(Surface& surface, int x, int y, COLORREF colour) override;
  COLORREF GetPixel(const Surface& surface, int x, int y) override;
  void Blit(Surface& dst, int x, int y, const Surface& src, const RECT& srcArea,
            DWORD rop) override;
  void Present(HWND hwnd, const Surface& surface, const RECT& area) override { ++presented_; }
  // How many times Present was called.
  int Presented() const { return presented_; }

 private:
  int presented_ = 0;
};

// Installs a back end (not owned); null installs the memory back end. Returns the
// one installed before.
IGdiBackEnd* SetGdiBackEnd(IGdiBackEnd* backEnd);
IGdiBackEnd* GetGdiBackEnd();
// The window's client surface, or null before the window first drew (or for an
// invalid window). Valid until the window is resized or destroyed.
const Surface* GetWindowSurface(HWND hwnd);

}  // namespace win32
