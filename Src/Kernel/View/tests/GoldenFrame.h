// Golden frames of the view's tests: the device's last presented frame against a
// PNG in View/tests/golden.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "d3d8/FramePng.h"
#include "d3d8/TestControl.h"

namespace viewtest {

// Compares the device's last frame with golden/<name>.png beside the tests: each
// channel within `tolerance`, at most one pixel in 200 off, and the picture shows
// more than 100 pixels that are not black. The frame is also saved under the build
// folder's "frames"; TRV_UPDATE_GOLDEN=1 rewrites the golden file instead.
inline void ExpectGoldenFrame(IDirect3DDevice8* device, const std::string& name, int tolerance) {
  const d3d8::Frame* f = d3d8::GetLastFrame(device);
  ASSERT_NE(f, nullptr);
  const std::string frames = std::string(TRV_TEST_BINARY_DIR) + "/frames";
  mkdir(frames.c_str(), 0755);
  d3d8::SaveFramePng(device, frames + "/" + name + ".png");
  const std::string path = std::string(TRV_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
  std::string error;
  const char* update = std::getenv("TRV_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(d3d8::WritePng(path, f->width, f->height, f->pixels.data(), &error)) << error;
    return;
  }
  int width = 0, height = 0;
  std::vector<uint32_t> golden;
  ASSERT_TRUE(d3d8::ReadPng(path, &width, &height, &golden, &error)) << error << " (TRV_UPDATE_GOLDEN=1 writes it)";
  ASSERT_EQ(width, f->width);
  ASSERT_EQ(height, f->height);
  size_t off = 0, lit = 0;
  for (size_t i = 0; i < golden.size(); ++i) {
    bool near = true;
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = int((golden[i] >> shift) & 0xFF), b = int((f->pixels[i] >> shift) & 0xFF);
      near = near && std::abs(a - b) <= tolerance;
    }
    off += !near;
    lit += (golden[i] & 0xFFFFFFu) != 0;
  }
  EXPECT_LE(off * 200, golden.size()) << off << " pixels differ from " << path;
  EXPECT_GT(lit, 100u) << "the picture shows next to nothing";
}

}  // namespace viewtest
