// The D3DU layer: the kernel's thin layer over Direct3D 8. Start-up and the table
// of adapters and display modes, the current device on which every other D3DU_
// function acts, device windows (WD3DUWindow), the default render state and one-call
// state wrappers, lights and materials built between begin and end calls, the
// transforms with the layer's perspective and viewport model, shaders assembled from
// text and vertex buffers with append-style locking.
//
// Every function returns true when every device call it made succeeded, unless said
// otherwise. Only the shader and vertex-buffer functions test for a missing device;
// for the rest the caller guarantees a current device. The layer keeps no copy of
// device state except the light table, the material under construction, the
// projection and viewport parameters and the client rectangle.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Camera.h"
#include "Core/DatString.h"
#include "Core/Vec.h"
#include "Core/Window.h"
#include "d3d8/d3d8.h"

namespace TRV {

// A colour of four floats in the layout of D3DCOLORVALUE.
class CD3DUColor {
 public:
  CD3DUColor() = default;
  CD3DUColor(float red, float green, float blue, float alpha = 1.0f) : r(red), g(green), b(blue), a(alpha) {}

  // (A << 24) + (R << 16) + (G << 8) + B, each channel the component times 255
  // truncated toward zero. The channels are added, not masked: a component outside
  // 0-1 spills into its neighbour (callers stay inside the range, and stored
  // colours were packed this way).
  D3DCOLOR GetD3DColor() const {
    const uint32_t ca = uint32_t(int32_t(a * 255.0f)), cr = uint32_t(int32_t(r * 255.0f));
    const uint32_t cg = uint32_t(int32_t(g * 255.0f)), cb = uint32_t(int32_t(b * 255.0f));
    return (ca << 24) + (cr << 16) + (cg << 8) + cb;
  }

  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};
static_assert(sizeof(CD3DUColor) == sizeof(D3DCOLORVALUE), "copied as is into lights and materials");

// The kind of a light or material colour.
enum ED3DUColorType : uint32_t {
  ED3DUColorType_Ambient = 1,
  ED3DUColorType_Diffuse = 2,
  ED3DUColorType_Specular = 3,
  ED3DUColorType_Emissive = 4,
};

class ID3DUDisplayAdapter;

// One display mode of an adapter, recorded at start-up.
class ID3DUDisplayMode {
 public:
  virtual ID3DUDisplayAdapter* ModeGetAdapter() = 0;
  // The index under which the adapter enumerated the mode.
  virtual uint32_t ModeGetIndex() = 0;
  virtual uint32_t ModeGetWidth() = 0;
  virtual uint32_t ModeGetHeight() = 0;
  virtual uint32_t ModeGetRefreshRate() = 0;  // Hz; 0 for the adapter's default
  virtual D3DFORMAT ModeGetFormat() = 0;
  virtual D3DFORMAT ModeGetBackBufferFormat() = 0;
  // 0 when no depth-stencil format fits the mode.
  virtual D3DFORMAT ModeGetDepthStencilFormat() = 0;
  // Whether a windowed device can use the mode.
  virtual bool ModeIsWindowable() = 0;

 protected:
  virtual ~ID3DUDisplayMode() = default;
};

// One display adapter, recorded at start-up.
class ID3DUDisplayAdapter {
 public:
  virtual uint32_t AdapterGetOrdinal() = 0;
  virtual const CDatString& AdapterGetDriver() = 0;
  virtual const CDatString& AdapterGetDescription() = 0;
  // The four 16-bit words of the driver version, highest first.
  virtual uint32_t AdapterGetProduct() = 0;
  virtual uint32_t AdapterGetVersion() = 0;
  virtual uint32_t AdapterGetSubVersion() = 0;
  virtual uint32_t AdapterGetBuild() = 0;
  virtual uint32_t AdapterGetVendorID() = 0;
  virtual uint32_t AdapterGetDeviceID() = 0;
  virtual uint32_t AdapterGetSubSysID() = 0;
  virtual uint32_t AdapterGetRevision() = 0;
  // The adapter's capabilities for the layer's device type.
  virtual D3DCAPS8* AdapterGetCaps() = 0;
  virtual uint32_t AdapterGetModeCount() = 0;
  // The mode record, or null when index >= count.
  virtual ID3DUDisplayMode* AdapterGetModeIndexed(uint32_t index) = 0;

 protected:
  virtual ~ID3DUDisplayAdapter() = default;
};

// A vertex buffer of the layer. Made by D3DU_CreateVertexBuffer, destroyed only by
// VertexBufferDestroy. A buffer made without a device (or with a count or stride of
// 0) has no Direct3D buffer and every lock gives null.
class ID3DUVertexBuffer {
 public:
  // Unlocks when locked, releases the Direct3D buffer and frees the object; true.
  virtual bool VertexBufferDestroy() = 0;
  virtual bool VertexBufferIsDynamic() = 0;
  // Locks count vertices from vertex first, flags 0. Null when already locked, when
  // there is no Direct3D buffer or when the lock fails.
  virtual void* VertexBufferLock(uint32_t first, uint32_t count) = 0;
  // Hands out count vertices after those handed out since the last discard
  // (no-overwrite); starts over at vertex 0 with a discard when asked, when count is
  // 0 or when they do not fit. *first (when not null) receives the first vertex.
  // A buffer that is not dynamic locks with flags 0. Null as VertexBufferLock.
  virtual void* VertexBufferLockAppend(uint32_t count, uint32_t* first, bool discard) = 0;
  // False when not locked or the unlock fails.
  virtual bool VertexBufferUnlock() = 0;
  virtual bool VertexBufferSetStream(uint32_t stream) = 0;

 protected:
  virtual ~ID3DUVertexBuffer() = default;
};

// A window of the toolkit that owns one Direct3D device, draws one frame per paint
// message, presents it, and survives resizing, minimising and device loss. Made by
// D3DU_CreateWindow; subclasses override the three hooks.
class WD3DUWindow : public WWindow {
  TRV_DECLARE_CLASS(WD3DUWindow, WClass)

 public:
  WD3DUWindow();
  // Stops the device and releases it (this class's shutdown hook runs, not a
  // subclass's), then destroys the window.
  ~WD3DUWindow() override;

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;

  // After the device was created or reset and bound, with every state at its
  // default; false fails window creation.
  virtual bool D3DUWindowInit() { return true; }
  // Before the device is reset, on minimising and before the device is released.
  virtual bool D3DUWindowShutdown() { return true; }
  // Draws one frame on the current device (the window's own); the result is unused.
  virtual bool D3DUWindowRender() { return true; }

  // Asks for a repaint of the whole client area without erasing; true.
  bool D3DUWindowInvalidate();

  IDirect3DDevice8* D3DUWindowGetDevice() const { return mDevice; }
  // The mode chosen at creation; a record of the adapter table, valid while the
  // layer is started.
  ID3DUDisplayMode* D3DUWindowGetMode() const { return mMode; }
  bool D3DUWindowIsFullScreen() const { return mFullScreen; }
  bool D3DUWindowNeedsInit() const { return mNeedsInit; }

 private:
  friend WD3DUWindow* D3DU_CreateWindow(WClass*, uint32_t, WWindow*, uint32_t, uint32_t, uint32_t, uint32_t,
                                        uint32_t, const char*, uint32_t, uint32_t, bool);

  // The parameters for creation and every reset; false when no mode is stored.
  bool BuildPresentParameters(D3DPRESENT_PARAMETERS& params);
  // Creates the device (when asked and there is none), binds it, sets the default
  // state and the view, then runs D3DUWindowInit and returns its result.
  bool StartDevice(bool create);
  // Runs D3DUWindowShutdown, forgets the device as the current one, marks the window
  // as needing init and, with release, releases the device. False without a device.
  bool StopDevice(bool release);
  // Stops (when started), resets and starts again; false when the reset fails.
  bool ResetDevice();
  // Whether a frame may be drawn now; resets a device that asks for it.
  bool IsReady();

  IDirect3DDevice8* mDevice = nullptr;  // owned; null until first created
  ID3DUDisplayMode* mMode = nullptr;    // chosen at creation
  // What resets need of the mode and its adapter, copied at creation: the window may
  // outlive the adapter table (D3DU_Shutdown before the window goes).
  D3DFORMAT mBackBufferFormat = D3DFMT_UNKNOWN;
  D3DFORMAT mDepthStencilFormat = D3DFMT_UNKNOWN;
  uint32_t mModeWidth = 0, mModeHeight = 0;
  uint32_t mAdapterOrdinal = 0;
  bool mSoftwareVertexProcessing = false;  // the adapter has no hardware vertex shaders
  bool mFullScreen = false;
  bool mNeedsInit = true;               // until bound, and from each stop to the next bind
};

// ---- Start-up, adapters, the current device ---------------------------------------

// Makes the IDirect3D8 object (reference rasteriser devices when asked) and fills the
// adapter table. False, logged, when already started, when the object cannot be made
// or when there is no adapter.
bool D3DU_Init(bool referenceRasterizer);
// Frees the adapter table and releases the IDirect3D8 object; windows and their
// devices stay valid (they hold references of their own). True.
bool D3DU_Shutdown();
// Logs the adapter table with its modes; true.
bool D3DU_LogInfo();
uint32_t D3DU_AdapterCount();
// Null when index >= count.
ID3DUDisplayAdapter* D3DU_AdapterIndexed(uint32_t index);
// The device type of every query and device: REF after D3DU_Init(true), else HAL.
D3DDEVTYPE D3DU_GetDeviceType();

// The first depth-stencil format that fits the adapter and render-target formats,
// with its depth and stencil bits; format 0 (and 0, 0) when none does.
D3DFORMAT D3DU_FindDepthStencilFormat(uint32_t ordinal, uint32_t colourBits, bool wantStencil, uint32_t stencilBits,
                                      D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat, uint32_t* depthBits,
                                      uint32_t* stencilBitsOut);

IDirect3DDevice8* D3DU_GetDevice();
// Makes the device current and resets the per-device state: 8 zero lights, no light
// under construction, a zero material not begun, field of view 90, reference size
// 640 x 480, near 4, far 4096, the full viewport and the client rectangle 640 x 480;
// then applies the projection, view and viewport. True.
bool D3DU_SetDevice(IDirect3DDevice8* device);
// True when the adapter of the last bound device has no hardware vertex shaders.
bool D3DU_GetSoftwareVertexProcessing();

// A window of windowClass (null: WD3DUWindow's class) on the adapter, with its
// device, ready to draw; null, logged, on failure. parent null is the main window.
// x, y, width and height are the client rectangle; bitsPerPixel (16 or 32) matters
// only in full screen.
WD3DUWindow* D3DU_CreateWindow(WClass* windowClass, uint32_t adapterIndex, WWindow* parent, uint32_t x, uint32_t y,
                               uint32_t width, uint32_t height, uint32_t bitsPerPixel, const char* title,
                               uint32_t style, uint32_t exStyle, bool fullScreen);

// ---- Render states ------------------------------------------------------------------

// Every render state and the states of the 8 texture stages to the layer's defaults,
// in a fixed order; true.
bool D3DU_ResetRenderState();

bool D3DU_LightingEnable(bool enable);
bool D3DU_LightingAmbient(const CD3DUColor& colour);
bool D3DU_LightEnable(uint32_t index, bool enable);
bool D3DU_DepthTestEnable(bool enable);
bool D3DU_DepthTestFunc(D3DCMPFUNC func);
bool D3DU_DepthWriteEnable(bool enable);
// 0-16; above 16 false with no device call.
bool D3DU_DepthBias(uint32_t bias);
bool D3DU_AlphaTestEnable(bool enable);
// ALPHAFUNC, then ALPHAREF = (reference x 255, truncated) & 0xFF.
bool D3DU_AlphaTestFunc(D3DCMPFUNC func, float reference);
bool D3DU_ShadeMode(D3DSHADEMODE mode, bool specular);
bool D3DU_BlendEnable(bool enable);
bool D3DU_BlendMode(D3DBLEND source, D3DBLEND destination);
bool D3DU_CullMode(D3DCULL mode);
bool D3DU_DitherEnable(bool enable);
bool D3DU_FogEnable(bool enable);
bool D3DU_FogMode(D3DFOGMODE mode);
bool D3DU_FogStart(float start);
bool D3DU_FogEnd(float end);
bool D3DU_FogDensity(float density);
bool D3DU_FogColor(const CD3DUColor& colour);
bool D3DU_StencilEnable(bool enable);
bool D3DU_StencilOp(D3DSTENCILOP fail, D3DSTENCILOP depthFail, D3DSTENCILOP pass);
bool D3DU_StencilTestFunc(D3DCMPFUNC func, uint32_t reference, uint32_t mask);
bool D3DU_StencilWriteMask(uint32_t mask);
bool D3DU_TextureConstant(const CD3DUColor& colour);
// WRAP0 + stage := u + 2 v + 4 w; a stage above 7 is false with no device call.
bool D3DU_TextureWrapEnable(uint32_t stage, bool u, bool v, bool w);
bool D3DU_TextureAddressMode(uint32_t stage, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v, D3DTEXTUREADDRESS w);
// The third argument is set only for MULTIPLYADD and LERP.
bool D3DU_TextureColorMode(uint32_t stage, D3DTEXTUREOP op, uint32_t arg1, uint32_t arg2, uint32_t arg0);
bool D3DU_TextureAlphaMode(uint32_t stage, D3DTEXTUREOP op, uint32_t arg1, uint32_t arg2, uint32_t arg0);
// The bump matrix (00, 01, 10, 11) only when given.
bool D3DU_TextureBumpMode(uint32_t stage, const float* matrix, float luminanceScale, float luminanceOffset);
bool D3DU_TextureFilterMode(uint32_t stage, D3DTEXTUREFILTERTYPE minification, D3DTEXTUREFILTERTYPE magnification,
                            D3DTEXTUREFILTERTYPE mip);
bool D3DU_TextureMipMode(uint32_t stage, float lodBias, uint32_t maxLevel);
// Textures are set on the device directly: always false.
bool D3DU_TextureCurrent(uint32_t stage, IDirect3DBaseTexture8* texture);

// ---- Lights and the material ----------------------------------------------------------

// One light is defined at a time: begin (false when one is under construction or
// index >= 8), its fields (false outside begin ... end), end (SetLight).
bool D3DU_LightBegin(uint32_t index);
bool D3DU_LightType(D3DLIGHTTYPE type);
// Ambient, diffuse or specular; any other kind is false.
bool D3DU_LightColor(ED3DUColorType kind, const CD3DUColor& colour);
bool D3DU_LightPosition(const VVec3& position);
bool D3DU_LightDirection(const VVec3& direction);
bool D3DU_LightRange(float range);
bool D3DU_LightFalloff(float falloff);
bool D3DU_LightAtten(float constant, float linear, float quadratic);
// Degrees; stored as radians.
bool D3DU_LightCone(float innerDegrees, float outerDegrees);
bool D3DU_LightEnd();

// The material keeps its values from one begin to the next; end applies it.
bool D3DU_MaterialBegin();
bool D3DU_MaterialColor(ED3DUColorType kind, const CD3DUColor& colour);
bool D3DU_MaterialSpecular(float power);
bool D3DU_MaterialEnd();
// The material-source state of kind: COLOR1 from diffuse, COLOR2 from specular,
// else MATERIAL. Needs no begin.
bool D3DU_MaterialSource(ED3DUColorType kind, ED3DUColorType source);

// ---- Transforms and view ------------------------------------------------------------

bool D3DU_SetWorldTransform(const VCoords3& frame);
bool D3DU_SetViewTransform(const VCoords3& frame);
bool D3DU_SetProjectionTransform(const VCamera3& camera);
// The layer's camera, whose projection each view change rebuilds.
VCamera3& D3DU_GetCamera();
// Stores the projection parameters and applies the view; true.
bool D3DU_Perspective(float fovDegrees, float width, float height, float nearPlane, float farPlane);
// Stores the viewport as fractions of the client area and applies the view; true.
bool D3DU_Viewport(float x, float y, float width, float height);
bool D3DU_Clear(bool target, const CD3DUColor& colour, bool zBuffer, float z, bool stencil, uint32_t stencilValue);

// ---- Shaders and vertex buffers --------------------------------------------------------

// A vertex shader for the declaration from assembler text (null text: a fixed-function
// shader); 0, logged, on failure, and 0 without a device or declaration.
uint32_t D3DU_CreateVertexShader(const char* text, uint32_t* declaration);
// 0, logged, on failure; 0 without a device or text.
uint32_t D3DU_CreatePixelShader(const char* text);

// A vertex buffer on the current device; null only when the object cannot be made.
ID3DUVertexBuffer* D3DU_CreateVertexBuffer(uint32_t vertexCount, uint32_t stride, uint32_t fvf, bool dynamic);

}  // namespace TRV
