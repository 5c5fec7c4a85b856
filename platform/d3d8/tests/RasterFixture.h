// Shared pieces of the rasteriser's tests: a 96 x 72 device with lighting and
// culling off, vertices given in pixels, textures filled from pixel lists, frames
// read back and written as PNG into the build folder.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "DeviceFixture.h"

namespace d3d8test {

// Position, normal, diffuse, one 2D texture set.
struct RasterVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
constexpr DWORD kRasterFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class RasterTest : public DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // A vertex at pixel (px, py) and depth z with identity transforms.
  RasterVertex At(float px, float py, float z, uint32_t diffuse, float u = 0, float v = 0) const;
  // Clears to colour (depth 1), draws the vertices as a list of the type and
  // presents; returns the draw's result.
 protected:
  HRESULT DrawFrame(D3DPRIMITIVETYPE type, const std::vector<RasterVertex>& vertices, uint32_t clear = 0xFF000000u);
  // Draws without clearing or presenting (inside its own scene).
  HRESULT Draw(D3DPRIMITIVETYPE type, const std::vector<RasterVertex>& vertices);
  void Present();
  uint32_t Pixel(int x, int y) { return FramePixel(device, x, y); }
  // A managed A8R8G8B8 texture of width x height from pixels (top row first); the
  // test releases it at tear-down.
  IDirect3DTexture8* MakeTexture(int width, int height, const std::vector<uint32_t>& pixels, UINT levels = 1);
  // Writes the last frame to <build>/frames/<name>.png for a person to look at.
  void SaveFrame(const std::string& name);
  // Compares the last frame with tests/golden/<name>.png: each channel within 2,
  // at most 0.5 % of pixels off. TRV_UPDATE_GOLDEN=1 rewrites the file.
  void ExpectGolden(const std::string& name);

  int width = 96, height = 72;
  int frames_ = 0;  // frames presented by this test
  std::vector<IDirect3DBaseTexture8*> textures;
};

// Channels of two ARGB colours differ by at most tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance = 2);

}  // namespace d3d8test
