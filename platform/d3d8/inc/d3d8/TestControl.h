// The controls of our Direct3D 8 layer that the platform has no names for: the
// adapters it pretends to have, calls made to fail, lost devices, a log of calls
// and the frames a device presented.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d8/d3d8.h"

namespace d3d8 {

// One display adapter as the factory reports it.
struct AdapterConfig {
  D3DADAPTER_IDENTIFIER8 identifier{};
  D3DCAPS8 caps{};                          // for every device type alike
  std::vector<D3DDISPLAYMODE> modes;        // full-screen modes, in enumeration order
  D3DDISPLAYMODE desktop{};                 // the current display mode
  std::vector<D3DFORMAT> windowedFormats;   // display formats a windowed device can use
  std::vector<D3DFORMAT> depthFormats;      // depth-stencil formats the adapter supports
};

struct Config {
  std::vector<AdapterConfig> adapters;
  uint64_t videoMemory = 64u << 20;  // bytes for textures and default-pool buffers
};

// One adapter: desktop 1280 x 1024 X8R8G8B8 (windowable), full-screen modes from
// 640 x 480 to 1280 x 1024 in X8R8G8B8, A8R8G8B8, R5G6B5 and X1R5G5B5 plus one
// A1R5G5B5 mode, every depth format, vertex shaders 1.1, pixel shaders 1.3.
Config DefaultConfig();
// Takes effect for factories made from now on.
void SetConfig(const Config& config);
const Config& GetConfig();

// Back to the default configuration, no failing calls, no lost devices, an empty
// call log that is not recording.
void Reset();

// Makes the named call fail (the factory's or a device's method name, or
// "Direct3DCreate8"). qualifier narrows it: the adapter ordinal for
// GetAdapterIdentifier, the behaviour flag for CreateDevice; kAny matches every
// call. times counts the failures to make (-1: until ClearFailures).
constexpr uint32_t kAny = 0xFFFFFFFFu;
void FailCall(const char* name, uint32_t qualifier = kAny, int times = -1);
void ClearFailures();

// A lost device answers D3DERR_DEVICELOST to TestCooperativeLevel, Present and
// Reset; once restored it answers D3DERR_DEVICENOTRESET until a Reset succeeds.
void LoseDevice(IDirect3DDevice8* device);
void RestoreDevice(IDirect3DDevice8* device);

// One call to the factory or a device while the log records.
struct Call {
  const char* name = "";  // the method name
  uint32_t args[6] = {};  // the first arguments as 32-bit values (floats by bits)
  int argCount = 0;
  // With KeepCallData on: the vertex bytes a DrawPrimitiveUP call was given (as
  // many vertices as its primitives use, times the stride); else empty.
  std::vector<uint8_t> data;
};
void StartCallLog();  // clears the log and records from now on
void StopCallLog();
// Whether the log also keeps a copy of the vertices of each DrawPrimitiveUP call,
// so that a test can read what was drawn as numbers. Off after Reset.
void KeepCallData(bool keep);
const std::vector<Call>& CallLog();
// The log as lines "Name(a, b, ...)" with arguments in decimal, for comparisons.
std::vector<std::string> CallLogLines();

// A presented frame: width x height pixels 0xAARRGGBB, the top row first.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// The device's last presented frame; null before its first Present.
const Frame* GetLastFrame(IDirect3DDevice8* device);

// A popup window of the Win32 layer at (0, 0) whose client area is width x height,
// shown when visible; null on failure.
HWND CreatePopupWindow(int width, int height, bool visible);

// For tests, tools and benchmarks: a popup window of the Win32 layer whose client
// area is width x height (shown when visible), a factory and a windowed
// X8R8G8B8 device with software vertex processing drawing into it, with a D24S8
// depth buffer when depth is set. Null when any step fails; the caller releases
// the device and the factory (*d3d) and destroys the window (*window).
IDirect3DDevice8* CreateWindowedDevice(int width, int height, bool depth, bool visible, HWND* window,
                                       IDirect3D8** d3d);

}  // namespace d3d8
