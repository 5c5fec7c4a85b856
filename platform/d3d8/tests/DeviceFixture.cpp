/*
 * Helpers the Direct3D tests share. They provide a popup window, windowed present parameters, a
 * reset of the layer and scripted-user state around each test, and a pixel reader for the last
 * frame.
 */
#include "DeviceFixture.h"

namespace d3d8test {

HWND MakeWindow(int width, int height) { return d3d8::CreatePopupWindow(width, height, true); }

D3DPRESENT_PARAMETERS WindowedParams(HWND window) {
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = window;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  return p;
}

void DeviceTest::SetUp() {
  win32::ScriptedUser::Reset();
  d3d8::Reset();
}

void DeviceTest::TearDown() {
  if (device) {
    // The fixture must hold the last reference, so a leaked device reference fails the test.
    EXPECT_EQ(device->Release(), 0u);
  }
  if (d3d) d3d->Release();
  if (window) DestroyWindow(window);
  d3d8::Reset();
  win32::ScriptedUser::Reset();
}

void DeviceTest::MakeDevice(int width, int height) {
  device = d3d8::CreateWindowedDevice(width, height, true, true, &window, &d3d);
  ASSERT_TRUE(device);
}

uint32_t FramePixel(IDirect3DDevice8* device, int x, int y) {
  const d3d8::Frame* f = d3d8::GetLastFrame(device);
  // A missing frame or a point outside it returns the 0xDEADBEEF marker, not a pixel.
  if (!f || x < 0 || y < 0 || x >= f->width || y >= f->height) return 0xDEADBEEFu;
  return f->At(x, y);
}

}  // namespace d3d8test
