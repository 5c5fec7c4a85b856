// Shared pieces of the Direct3D layer's tests: a fresh layer and window session per
// test, a popup window of a given client size and a device drawing into it.
#pragma once

#include <gtest/gtest.h>

#include "d3d8/TestControl.h"
#include "d3d8/d3d8.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace d3d8test {

// A visible popup window whose client area is width x height.
HWND MakeWindow(int width, int height);

// Windowed parameters: desktop format, back buffer the client size, D24S8 depth.
D3DPRESENT_PARAMETERS WindowedParams(HWND window);

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Makes factory, window (width x height) and device; fails the test when it cannot.
  void MakeDevice(int width = 64, int height = 48);

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  HWND window = nullptr;
};

// The ARGB pixel of the last frame, or 0xDEADBEEF without a frame.
uint32_t FramePixel(IDirect3DDevice8* device, int x, int y);

}  // namespace d3d8test
