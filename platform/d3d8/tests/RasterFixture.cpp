/*
 * The raster tests' fixture. SetUp builds a device of the fixture's size with lighting and culling
 * off, LESSEQUAL depth, and stage 0 passing the diffuse colour. At places vertices in pixel units,
 * and Draw wraps a user-memory draw in a scene. Present shows the frame and saves it as a PNG, and
 * ExpectGolden compares the last frame with a stored image. TearDown releases the textures
 * MakeTexture recorded before the device goes.
 */
#include "RasterFixture.h"

#include <sys/stat.h>

#include <cstdlib>

#include "d3d8/FramePng.h"

namespace d3d8test {

// Compares all four channels, alpha included. With tolerance 2, 0xFF102030 and 0xFF122030 match,
// but a 3-step difference fails.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

void RasterTest::SetUp() {
  DeviceTest::SetUp();
  MakeDevice(width, height);
  ASSERT_TRUE(device);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  // Untextured stages show the diffuse colour.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device->SetVertexShader(kRasterFvf);
}

void RasterTest::TearDown() {
  for (IDirect3DBaseTexture8* t : textures) t->Release();
  textures.clear();
  DeviceTest::TearDown();
}

RasterVertex RasterTest::At(float px, float py, float z, uint32_t diffuse, float u, float v) const {
  // Maps pixels to clip space: px 0 gives -1 and px width gives +1, so with width 64, px 16 gives
  // -0.5. y is flipped, so py 0 is the top (+1).
  return {2.0f * px / width - 1.0f, 1.0f - 2.0f * py / height, z, 0, 0, -1, diffuse, u, v};
}

HRESULT RasterTest::Draw(D3DPRIMITIVETYPE type, const std::vector<RasterVertex>& vertices) {
  UINT n = static_cast<UINT>(vertices.size());
  // Derives the primitive count from the vertex count: 7 vertices in a triangle list draw 2
  // triangles, and strips and fans draw n - 2.
  UINT count = type == D3DPT_TRIANGLELIST ? n / 3 : type == D3DPT_LINELIST ? n / 2
             : type == D3DPT_LINESTRIP ? n - 1 : type == D3DPT_POINTLIST ? n : n - 2;
  device->BeginScene();
  HRESULT hr = device->DrawPrimitiveUP(type, count, vertices.data(), sizeof(RasterVertex));
  device->EndScene();
  return hr;
}

void RasterTest::Present() {
  device->Present(nullptr, nullptr, nullptr, nullptr);
  // Every frame a test draws goes to <build>/frames/<test>_<n>.png for a person to see.
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // frames_ numbers each frame from 1.
  SaveFrame(std::string(info->name()) + "_" + std::to_string(++frames_));
}

HRESULT RasterTest::DrawFrame(D3DPRIMITIVETYPE type, const std::vector<RasterVertex>& vertices, uint32_t clear) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
  HRESULT hr = Draw(type, vertices);
  Present();
  return hr;
}

IDirect3DTexture8* RasterTest::MakeTexture(int w, int h, const std::vector<uint32_t>& pixels, UINT levels) {
  IDirect3DTexture8* t = nullptr;
  // Returns null and records nothing when creation fails.
  if (device->CreateTexture(w, h, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t) != D3D_OK) return nullptr;
  textures.push_back(t);
  D3DLOCKED_RECT r{};
  t->LockRect(0, &r, nullptr, 0);
  // Copies row by row because Pitch may exceed w*4. Only level 0 is filled.
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(r.pBits) + y * r.Pitch, &pixels[static_cast<size_t>(y) * w], w * 4);
  t->UnlockRect(0);
  return t;
}

void RasterTest::SaveFrame(const std::string& name) {
  std::string dir = std::string(TRV_TEST_BINARY_DIR) + "/frames";
  // An existing directory is fine; the result of mkdir is not checked.
  mkdir(dir.c_str(), 0755);
  std::string error;
  EXPECT_TRUE(d3d8::SaveFramePng(device, dir + "/" + name + ".png", &error)) << error;
}

void RasterTest::ExpectGolden(const std::string& name) {
  SaveFrame(name);
  const d3d8::Frame* f = d3d8::GetLastFrame(device);
  ASSERT_TRUE(f);
  std::string path = std::string(TRV_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
  const char* update = std::getenv("TRV_UPDATE_GOLDEN");
  // With TRV_UPDATE_GOLDEN=1 the frame replaces the golden file and nothing is compared.
  if (update && std::string(update) == "1") {
    std::string error;
    ASSERT_TRUE(d3d8::WritePng(path, f->width, f->height, f->pixels.data(), &error)) << error;
    return;
  }
  int w = 0, h = 0;
  std::vector<uint32_t> golden;
  std::string error;
  ASSERT_TRUE(d3d8::ReadPng(path, &w, &h, &golden, &error)) << error << " (TRV_UPDATE_GOLDEN=1 writes it)";
  ASSERT_EQ(w, f->width);
  ASSERT_EQ(h, f->height);
  size_t off = 0;
  for (size_t i = 0; i < golden.size(); ++i) off += !Near(golden[i], f->pixels[i]);
  // At most 1 pixel in 200 may fall outside Near. A 64x48 frame of 3072 pixels therefore allows
  // 15.
  EXPECT_LE(off * 200, golden.size()) << off << " pixels differ from " << path;
}

}  // namespace d3d8test
