// The device: states, resources, shaders, draw validation, clearing and presenting.
#include "Device.h"

#include <algorithm>
#include <cmath>

#include "Pipeline.h"
#include "d3d8/Extensions.h"
#include "win32/WinGdiDib.h"
#include "win32/Windows.h"

namespace d3d8::detail {
namespace {

// The token that ends a shader's token stream; CopyTokens includes it in the copy.
constexpr DWORD kShaderEndToken = 0x0000FFFFu;
constexpr int kMaxShaderTokens = 4096;

// Float render states are stored as the raw bit pattern of the float in a DWORD.
DWORD FloatBits(float f) { return Bits(f); }

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Only these three depth formats carry stencil bits. Clear rejects D3DCLEAR_STENCIL on any other
// format.
bool HasStencil(D3DFORMAT f) { return f == D3DFMT_D24S8 || f == D3DFMT_D24X4S4 || f == D3DFMT_D15S1; }

// Vertices (or indices) that count primitives of the type use; 0 for a bad type.
uint64_t VerticesFor(D3DPRIMITIVETYPE type, uint64_t count) {
  // Example: 4 primitives need 6 vertices as a triangle strip or fan, and 12 as a triangle list.
  switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return 2 * count;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return 3 * count;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
  }
  return 0;
}

// Indexed by InputElement::type; gives the bytes one element of that type occupies, so offset plus
// size is where it ends.
const uint8_t kTypeSize[8] = {4, 8, 12, 16, 4, 4, 4, 8};

// How many whole vertices of the layout's stream a buffer of size bytes holds.
uint64_t VertexLimit(const VertexLayout& layout, int stream, uint64_t size, uint64_t stride) {
  // need is the number of bytes one vertex must span on this stream: the larger of the FVF stride
  // and the end of the furthest element read from the stream.
  uint64_t need = layout.fvfStride;
  for (const InputElement& e : layout.elements)
    if (e.stream == stream) need = std::max<uint64_t>(need, e.offset + kTypeSize[e.type]);
  if (size < need) return 0;
  // A zero stride gives no vertices instead of dividing by zero.
  if (stride == 0) return 0;
  // Example: need 24, stride 32 and size 100 give (100 - 24) / 32 + 1 = 3. The vertices start at
  // 0, 32 and 64, and the last one ends at 88.
  return (size - need) / stride + 1;
}

}  // namespace

// Rounds a colour to what the format can hold, then widens it back to 8 bits per channel by
// repeating its top bits. Example: red 0x7F in R5G6B5 becomes 0x78 | 0x03 = 0x7B. Formats without
// alpha force alpha to 0xFF; A1R5G5B5 keeps 0xFF only when alpha is at least 0x80, and 0
// otherwise. Other formats pass unchanged.
uint32_t QuantiseColour(uint32_t argb, D3DFORMAT format) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  switch (format) {
    case D3DFMT_R5G6B5:
      r = (r & 0xF8) | (r >> 5);
      g = (g & 0xFC) | (g >> 6);
      b = (b & 0xF8) | (b >> 5);
      a = 0xFF;
      break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      r = (r & 0xF8) | (r >> 5);
      g = (g & 0xF8) | (g >> 5);
      b = (b & 0xF8) | (b >> 5);
      a = format == D3DFMT_A1R5G5B5 ? (a >= 0x80 ? 0xFF : 0) : 0xFF;
      break;
    case D3DFMT_X8R8G8B8:
      a = 0xFF;
      break;
    default:
      break;
  }
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Holds a reference on the factory for the device's whole life, and registers the device with the
// test controls.
Device::Device(Factory* factory, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour)
    : factory_(factory), adapter_(adapter), type_(type), focus_(focus), behaviour_(behaviour),
      pipeline_(std::make_unique<Pipeline>()) {
  factory_->AddRef();
  RegisterDevice(this);
}

// Unregisters first, so the test controls stop reaching this device before its factory reference
// is dropped.
Device::~Device() {
  UnregisterDevice(this);
  factory_->Release();
}

// BuildTarget may fill in the size and format in params, so params_ stores the completed values.
// DefaultStates comes after it, because the viewport and ZENABLE are read from the new target.
bool Device::Init(D3DPRESENT_PARAMETERS* params, HRESULT* hr) {
  if (!BuildTarget(params, hr)) return false;
  params_ = *params;
  DefaultStates();
  return true;
}

// *hr is set to D3DERR_INVALIDCALL first, so every early false reports it. params and target_ are
// only written once all checks pass.
bool Device::BuildTarget(D3DPRESENT_PARAMETERS* params, HRESULT* hr) {
  *hr = D3DERR_INVALIDCALL;
  // With no device window given, the focus window is used instead.
  HWND window = params->hDeviceWindow ? params->hDeviceWindow : focus_;
  UINT width = params->BackBufferWidth, height = params->BackBufferHeight;
  D3DFORMAT format = params->BackBufferFormat;
  if (params->BackBufferCount > 3 || params->SwapEffect < D3DSWAPEFFECT_DISCARD ||
      params->SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
    return false;
  if (params->Windowed) {
    // A windowed device asking for D3DFMT_UNKNOWN takes the adapter's desktop format.
    if (format == D3DFMT_UNKNOWN) format = factory_->config().adapters[adapter_].desktop.Format;
    if (!factory_->Windowable(adapter_, format)) return false;
    // A zero dimension is taken from the window's client area, at least 1 pixel. For example, a
    // client area 0 pixels wide gives a width of 1.
    if (width == 0 || height == 0) {
      RECT client{};
      if (!window || !GetClientRect(window, &client)) return false;
      if (width == 0) width = static_cast<UINT>(std::max<LONG>(1, client.right - client.left));
      if (height == 0) height = static_cast<UINT>(std::max<LONG>(1, client.bottom - client.top));
    }
  } else if (!factory_->ModeExists(adapter_, width, height, format)) {
    return false;
  }
  // This check also covers sizes taken from a client area.
  if (width > 8192 || height > 8192) return false;
  D3DFORMAT depth = D3DFMT_UNKNOWN;
  if (params->EnableAutoDepthStencil) {
    const auto& formats = factory_->config().adapters[adapter_].depthFormats;
    depth = params->AutoDepthStencilFormat;
    if (std::find(formats.begin(), formats.end(), depth) == formats.end()) return false;
  }
  params->BackBufferWidth = width;
  params->BackBufferHeight = height;
  params->BackBufferFormat = format;
  target_.width = width;
  target_.height = height;
  target_.format = format;
  // The colour buffer is filled with black as the format stores it: 0xFF000000 for X8R8G8B8 and 0
  // for A8R8G8B8. Depth starts at 1.0, the far end.
  target_.colour.assign(static_cast<size_t>(width) * height, QuantiseColour(0, format));
  target_.depthFormat = depth;
  if (depth != D3DFMT_UNKNOWN)
    target_.depth.assign(static_cast<size_t>(width) * height, 1.0f);
  else
    target_.depth.clear();
  *hr = D3D_OK;
  return true;
}

// Builds a fresh state and replaces the old one whole. The FVF layout is also cleared and any open
// scene is ended, so after Reset a caller must set a vertex shader and begin a scene again.
void Device::DefaultStates() {
  DeviceState s;
  auto& rs = s.rs;
  // Depth testing starts on only when the target has a depth buffer.
  rs[D3DRS_ZENABLE] = target_.depth.empty() ? D3DZB_FALSE : D3DZB_TRUE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  // The render state mirrors the creation flag, so reading it back tells how the device was made.
  rs[D3DRS_SOFTWAREVERTEXPROCESSING] = (behaviour_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
  rs[D3DRS_POINTSIZE] = rs[D3DRS_POINTSIZE_MIN] = rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
  rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
  rs[D3DRS_PATCHSEGMENTS] = FloatBits(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
  rs[D3DRS_COLORWRITEENABLE] = 0xF;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  for (int i = 0; i < kMaxStages; ++i) {
    auto& t = s.tss[i];
    // Only stage 0 is active by default, modulating the texture with the current colour; every
    // later stage starts disabled.
    t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage reads the texture coordinate set with its own index.
    t[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(i);
    t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    t[D3DTSS_MAGFILTER] = t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    t[D3DTSS_MAXANISOTROPY] = 1;
    t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    s.textureTransform[i] = Identity();
  }
  s.world = s.view = s.projection = Identity();
  // The viewport covers the whole target with depth from 0 to 1.
  s.viewport = {0, 0, target_.width, target_.height, 0.0f, 1.0f};
  // Every light slot starts as a white directional light facing +z. Whether a light is on is kept
  // separately in lightOn.
  for (D3DLIGHT8& l : s.lights) {
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 0};
    l.Direction = {0, 0, 1};
  }
  state_ = s;
  fvfLayout_ = VertexLayout{};
  inScene_ = false;
}

// --- Device-wide ----------------------------------------------------------------------

HRESULT Device::TestCooperativeLevel() {
  LogCall("TestCooperativeLevel", {});
  // A lost device that may be restored reports D3DERR_DEVICENOTRESET, telling the caller that
  // Reset can now succeed; otherwise it reports D3DERR_DEVICELOST.
  if (lost_) return restorable_ ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
  return D3D_OK;
}

UINT Device::GetAvailableTextureMem() {
  // The 64-bit amount left is capped so it fits the 32-bit return value.
  return static_cast<UINT>(std::min<uint64_t>(VideoMemoryLeft(), 0xFFFFFFFFu));
}

uint64_t Device::VideoMemoryLeft() const {
  uint64_t total = factory_->config().videoMemory;
  // Returns zero rather than wrapping when the memory used exceeds the configured total.
  return total > videoMemoryUsed_ ? total - videoMemoryUsed_ : 0;
}

HRESULT Device::GetDirect3D(IDirect3D8** direct3D) {
  if (!direct3D) return D3DERR_INVALIDCALL;
  // The caller receives its own reference, so it must Release it.
  factory_->AddRef();
  *direct3D = factory_;
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) { return factory_->GetDeviceCaps(adapter_, type_, caps); }

// The order matters. The call is logged even when invalid. A device that cannot be restored yet
// fails before any injected failure is used up. Default-pool resources must already be released.
// Only then is a new target built.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
  LogCall("Reset", {params ? params->BackBufferWidth : 0, params ? params->BackBufferHeight : 0});
  if (!params) return D3DERR_INVALIDCALL;
  if (lost_ && !restorable_) return D3DERR_DEVICELOST;
  if (ShouldFail("Reset")) return D3DERR_INVALIDCALL;
  // Default-pool resources live in memory the reset gives back: the caller must
  // release them first.
  if (defaultPoolResources_ > 0) return D3DERR_INVALIDCALL;
  // The target is built from a copy, so a failed rebuild leaves the caller's parameters and the
  // current target untouched.
  D3DPRESENT_PARAMETERS p = *params;
  HRESULT hr;
  if (!BuildTarget(&p, &hr)) return hr;
  *params = p;
  params_ = p;
  // A successful reset clears the lost state, whether the loss came from LoseDevice or anywhere
  // else.
  lost_ = restorable_ = false;
  DefaultStates();
  return D3D_OK;
}

// Paired with ResourceGone. Both must be given the same pool and byte count, or the Reset gate and
// VideoMemoryLeft drift.
void Device::ResourceMade(D3DPOOL pool, uint64_t bytes) {
  if (pool == D3DPOOL_DEFAULT) ++defaultPoolResources_;
  videoMemoryUsed_ += bytes;
}

void Device::ResourceGone(D3DPOOL pool, uint64_t bytes) {
  if (pool == D3DPOOL_DEFAULT) --defaultPoolResources_;
  videoMemoryUsed_ -= bytes;
}

// Clears every binding of the resource by address, so the state keeps no pointer to it after it is
// gone.
void Device::Unbind(const void* resource) {
  for (auto& t : state_.textures)
    if (t == resource) t = nullptr;
  for (auto& s : state_.streams)
    if (s.buffer == resource) s = StreamBinding{};
  if (state_.indices == resource) state_.indices = nullptr;
}

// --- Resource creation -----------------------------------------------------------------

namespace {

bool ValidPool(D3DPOOL pool) { return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM; }

// Charges 4 bytes per texel whatever the format. A levels of zero, or more levels than the full
// chain has, counts the full chain. Example: 4x2 with 3 levels gives 32 + 8 + 4 = 44 bytes.
uint64_t ChainBytes(UINT width, UINT height, UINT levels) {
  UINT full = FullChainLength(width, height);
  if (levels == 0 || levels > full) levels = full;
  uint64_t bytes = 0;
  for (UINT i = 0; i < levels; ++i) {
    bytes += static_cast<uint64_t>(width) * height * 4;
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
  return bytes;
}

}  // namespace

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture8** texture) {
  LogCall("CreateTexture", {width, height, levels, usage, format, pool});
  return MakeTexture(width, height, levels, usage, format, pool, nullptr, texture);
}

// Checks run in this order: arguments, then the injected failure, then memory, then level 0 data.
// So an armed failure is not used up by an invalid call. System-memory textures are charged 0
// bytes and are never tested against video memory.
HRESULT Device::MakeTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            std::vector<uint32_t>* level0, IDirect3DTexture8** texture) {
  if (!texture || width == 0 || height == 0 || width > 8192 || height > 8192 || !IsTextureFormat(format) ||
      !ValidPool(pool) || levels > FullChainLength(width, height))
    return D3DERR_INVALIDCALL;
  if (ShouldFail("CreateTexture")) return D3DERR_INVALIDCALL;
  uint64_t bytes = ChainBytes(width, height, levels);
  if (pool != D3DPOOL_SYSTEMMEM && bytes > VideoMemoryLeft()) return D3DERR_OUTOFVIDEOMEMORY;
  // Given pixels must cover level 0 exactly: width times height entries.
  if (level0 && level0->size() != static_cast<size_t>(width) * height) return D3DERR_INVALIDCALL;
  *texture =
      new Texture(this, width, height, levels, usage, format, pool, pool == D3DPOOL_SYSTEMMEM ? 0 : bytes, level0);
  return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture8** texture) {
  LogCall("CreateCubeTexture", {edge, levels, usage, format, pool});
  if (!texture || edge == 0 || edge > 8192 || !IsTextureFormat(format) || !ValidPool(pool) ||
      levels > FullChainLength(edge, edge))
    return D3DERR_INVALIDCALL;
  if (ShouldFail("CreateCubeTexture")) return D3DERR_INVALIDCALL;
  // A cube texture has six faces, each a full chain of the edge size.
  uint64_t bytes = 6 * ChainBytes(edge, edge, levels);
  if (pool != D3DPOOL_SYSTEMMEM && bytes > VideoMemoryLeft()) return D3DERR_OUTOFVIDEOMEMORY;
  *texture = new CubeTexture(this, edge, levels, usage, format, pool, pool == D3DPOOL_SYSTEMMEM ? 0 : bytes);
  return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** buffer) {
  LogCall("CreateVertexBuffer", {length, usage, fvf, pool});
  // An FVF of 0 is allowed; a nonzero FVF must give a nonzero stride.
  if (!buffer || length == 0 || !ValidPool(pool) || (fvf != 0 && FvfStride(fvf) == 0)) return D3DERR_INVALIDCALL;
  if (ShouldFail("CreateVertexBuffer")) return D3DERR_INVALIDCALL;
  if (pool != D3DPOOL_SYSTEMMEM && length > VideoMemoryLeft()) return D3DERR_OUTOFVIDEOMEMORY;
  *buffer = new VertexBuffer(this, length, usage, fvf, pool);
  return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** buffer) {
  LogCall("CreateIndexBuffer", {length, usage, format, pool});
  if (!buffer || length == 0 || !ValidPool(pool) || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  if (ShouldFail("CreateIndexBuffer")) return D3DERR_INVALIDCALL;
  if (pool != D3DPOOL_SYSTEMMEM && length > VideoMemoryLeft()) return D3DERR_OUTOFVIDEOMEMORY;
  *buffer = new IndexBuffer(this, length, usage, format, pool);
  return D3D_OK;
}

// --- Scenes, clearing, presenting -------------------------------------------------------

HRESULT Device::BeginScene() {
  LogCall("BeginScene", {});
  // Scenes do not nest: BeginScene fails while one is open.
  if (inScene_ || ShouldFail("BeginScene")) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  LogCall("EndScene", {});
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

// Validation runs even on a lost device; the device then reports success without drawing. With
// count 0, one pass clears the whole viewport. Given rectangles are clipped to the viewport. z is
// clamped into 0 to 1.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
  LogCall("Clear", {count, flags, colour, Bits(z), stencil});
  if (!flags || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) || (count && !rects))
    return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_ZBUFFER) && target_.depth.empty()) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !HasStencil(target_.depthFormat)) return D3DERR_INVALIDCALL;
  if (lost_) return D3D_OK;
  const D3DVIEWPORT8& vp = state_.viewport;
  // The viewport as a pixel rectangle whose right and bottom edges are exclusive.
  const D3DRECT whole{static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
                      static_cast<LONG>(vp.Y + vp.Height)};
  const uint32_t c = QuantiseColour(colour, target_.format);
  const float depth = std::clamp(z, 0.0f, 1.0f);
  DWORD n = count ? count : 1;
  for (DWORD i = 0; i < n; ++i) {
    D3DRECT r = count ? rects[i] : whole;
    // Example: a rect from (-10, 5) to (50, 20) in a 640x480 viewport at the origin fills columns
    // 0 to 49 of rows 5 to 19.
    LONG x1 = std::max(r.x1, whole.x1), y1 = std::max(r.y1, whole.y1);
    LONG x2 = std::min(r.x2, whole.x2), y2 = std::min(r.y2, whole.y2);
    for (LONG y = y1; y < y2; ++y) {
      size_t row = static_cast<size_t>(y) * target_.width;
      if (flags & D3DCLEAR_TARGET) std::fill(&target_.colour[row + x1], &target_.colour[row + x2], c);
      if (flags & D3DCLEAR_ZBUFFER) std::fill(&target_.depth[row + x1], &target_.depth[row + x2], depth);
    }
  }
  return D3D_OK;
}

// Fails on a lost device or inside a scene, without touching frame_. Otherwise it copies the
// target into frame_ before anything touches the window, so GetLastFrame works without a visible
// window.
HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND window, const void*) {
  LogCall("Present", {});
  if (lost_) return D3DERR_DEVICELOST;
  if (inScene_) return D3DERR_INVALIDCALL;
  frame_.width = static_cast<int>(target_.width);
  frame_.height = static_cast<int>(target_.height);
  frame_.pixels.resize(target_.colour.size());
  const bool hasAlpha = target_.format == D3DFMT_A8R8G8B8 || target_.format == D3DFMT_A1R5G5B5;
  for (size_t i = 0; i < target_.colour.size(); ++i)
    frame_.pixels[i] = hasAlpha ? target_.colour[i] : target_.colour[i] | 0xFF000000u;
  frameValid_ = true;

  // The window is the one passed, else the device window, else the focus window.
  HWND to = window ? window : (params_.hDeviceWindow ? params_.hDeviceWindow : focus_);
  HDC dc = to ? GetDC(to) : nullptr;
  if (!dc) return D3D_OK;  // the window is gone: nothing to show the frame in
  // The source rect is clamped into the frame with right at least left and bottom at least top, so
  // an inverted rect shows nothing.
  RECT src{0, 0, frame_.width, frame_.height};
  if (sourceRect) {
    src.left = std::clamp<LONG>(sourceRect->left, 0, frame_.width);
    src.top = std::clamp<LONG>(sourceRect->top, 0, frame_.height);
    src.right = std::clamp<LONG>(sourceRect->right, src.left, frame_.width);
    src.bottom = std::clamp<LONG>(sourceRect->bottom, src.top, frame_.height);
  }
  int dx = destRect ? destRect->left : 0, dy = destRect ? destRect->top : 0;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = frame_.width;
  info.bmiHeader.biHeight = -frame_.height;  // the top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // All rows of the frame are passed; the source rect's width, height and origin pick the part
  // drawn at (dx, dy).
  SetDIBitsToDevice(dc, dx, dy, static_cast<DWORD>(src.right - src.left), static_cast<DWORD>(src.bottom - src.top),
                    src.left, src.top, 0, static_cast<UINT>(frame_.height), frame_.pixels.data(), &info,
                    DIB_RGB_COLORS);
  ReleaseDC(to, dc);
  return D3D_OK;
}

// --- States ------------------------------------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  LogCall("SetTransform", {state});
  if (!matrix) return D3DERR_INVALIDCALL;
  // Texture transforms 0 to 7 map to slots 0 to 7; any other state type is rejected.
  switch (state) {
    case D3DTS_WORLD: state_.world = *matrix; return D3D_OK;
    case D3DTS_VIEW: state_.view = *matrix; return D3D_OK;
    case D3DTS_PROJECTION: state_.projection = *matrix; return D3D_OK;
    default:
      if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        state_.textureTransform[state - D3DTS_TEXTURE0] = *matrix;
        return D3D_OK;
      }
      return D3DERR_INVALIDCALL;
  }
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_WORLD: *matrix = state_.world; return D3D_OK;
    case D3DTS_VIEW: *matrix = state_.view; return D3D_OK;
    case D3DTS_PROJECTION: *matrix = state_.projection; return D3D_OK;
    default:
      if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        *matrix = state_.textureTransform[state - D3DTS_TEXTURE0];
        return D3D_OK;
      }
      return D3DERR_INVALIDCALL;
  }
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* v) {
  LogCall("SetViewport", {v ? v->X : 0, v ? v->Y : 0, v ? v->Width : 0, v ? v->Height : 0});
  // The viewport must lie inside the target; the sums are done in 64 bits so they cannot wrap. The
  // depth tests are written negated, so a NaN MinZ or MaxZ is rejected as well.
  if (!v || v->Width == 0 || v->Height == 0 || static_cast<uint64_t>(v->X) + v->Width > target_.width ||
      static_cast<uint64_t>(v->Y) + v->Height > target_.height || !(v->MinZ >= 0.0f) || !(v->MaxZ <= 1.0f) ||
      !(v->MinZ <= v->MaxZ))
    return D3DERR_INVALIDCALL;
  state_.viewport = *v;
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = state_.viewport;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material) {
  LogCall("SetMaterial", {});
  if (!material) return D3DERR_INVALIDCALL;
  state_.material = *material;
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* material) {
  if (!material) return D3DERR_INVALIDCALL;
  *material = state_.material;
  return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light) {
  LogCall("SetLight", {index, light ? static_cast<uint32_t>(light->Type) : 0});
  // The type must lie in the range from D3DLIGHT_POINT to D3DLIGHT_DIRECTIONAL, and a negative
  // range is rejected.
  if (!light || index >= kMaxLights || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL ||
      light->Range < 0.0f)
    return D3DERR_INVALIDCALL;
  state_.lights[index] = *light;
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light) {
  if (!light || index >= kMaxLights) return D3DERR_INVALIDCALL;
  *light = state_.lights[index];
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
  LogCall("LightEnable", {index, static_cast<uint32_t>(enable)});
  if (index >= kMaxLights) return D3DERR_INVALIDCALL;
  state_.lightOn[index] = enable != FALSE;
  return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
  if (!enable || index >= kMaxLights) return D3DERR_INVALIDCALL;
  *enable = state_.lightOn[index] ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  LogCall("SetRenderState", {state, value});
  // State 0 and anything from D3DRS_COUNT_ up are rejected, because the value indexes rs directly.
  if (state == 0 || state >= D3DRS_COUNT_) return D3DERR_INVALIDCALL;
  state_.rs[state] = value;
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!value || state == 0 || state >= D3DRS_COUNT_) return D3DERR_INVALIDCALL;
  *value = state_.rs[state];
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  LogCall("SetTexture", {stage, Low32(texture)});
  if (stage >= kMaxStages) return D3DERR_INVALIDCALL;
  if (texture) {
    IDirect3DDevice8* owner = nullptr;
    // The texture must be this layer's object and belong to this device. GetDevice adds a
    // reference, which is released at once; afterwards only the pointer value is compared.
    if (!TextureDataOf(texture) || texture->GetDevice(&owner) != D3D_OK) return D3DERR_INVALIDCALL;
    owner->Release();
    if (owner != this) return D3DERR_INVALIDCALL;
  }
  // The binding holds no reference of its own on the texture.
  state_.textures[stage] = texture;
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  if (!texture || stage >= kMaxStages) return D3DERR_INVALIDCALL;
  *texture = state_.textures[stage];
  // The caller receives its own reference on the texture.
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  LogCall("SetTextureStageState", {stage, type, value});
  if (stage >= kMaxStages || type == 0 || type >= D3DTSS_COUNT_) return D3DERR_INVALIDCALL;
  state_.tss[stage][type] = value;
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (!value || stage >= kMaxStages || type == 0 || type >= D3DTSS_COUNT_) return D3DERR_INVALIDCALL;
  *value = state_.tss[stage][type];
  return D3D_OK;
}

// --- Shaders ----------------------------------------------------------------------------------

namespace {

// Copies shader tokens up to and including the end token; false when none is found
// within the limit.
bool CopyTokens(const DWORD* function, std::vector<DWORD>* tokens) {
  // Reads at most kMaxShaderTokens DWORDs from function, stopping at the first end token.
  for (int i = 0; i < kMaxShaderTokens; ++i) {
    if (function[i] == kShaderEndToken) {
      tokens->assign(function, function + i + 1);
      return true;
    }
  }
  return false;
}

}  // namespace

// A declaration is required; the function is optional, and without one the shader only provides a
// layout. Handles are odd, e.g. nextShader_ 3 gives 7. Even values stay free for FVF codes in
// SetVertexShader. Vertex and pixel shaders draw from the same counter, so the handles never
// collide.
HRESULT Device::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) {
  LogCall("CreateVertexShader", {Low32(function), usage});
  if (!declaration || !handle) return D3DERR_INVALIDCALL;
  VertexShaderObject shader;
  if (!LayoutFromDeclaration(declaration, &shader.layout)) return D3DERR_INVALIDCALL;
  if (function) {
    if (!CopyTokens(function, &shader.tokens)) return D3DERR_INVALIDCALL;
    if (!DecodeVertexShader(shader.tokens, shader.layout, &shader.program)) return D3DERR_INVALIDCALL;
  }
  DWORD h = (nextShader_++ << 1) | 1u;
  vertexShaders_.emplace(h, std::move(shader));
  *handle = h;
  return D3D_OK;
}

const VertexShaderObject* Device::FindVertexShader(DWORD handle) const {
  auto it = vertexShaders_.find(handle);
  return it == vertexShaders_.end() ? nullptr : &it->second;
}

const PixelShaderObject* Device::FindPixelShader(DWORD handle) const {
  auto it = pixelShaders_.find(handle);
  return it == pixelShaders_.end() ? nullptr : &it->second;
}

HRESULT Device::SetVertexShader(DWORD handle) {
  LogCall("SetVertexShader", {handle});
  // A zero handle clears the current vertex shader but still returns D3DERR_INVALIDCALL.
  if (handle == 0) {
    state_.vertexShader = 0;
    return D3DERR_INVALIDCALL;
  }
  // An odd handle must name a live created shader. An even one is an FVF code, and the layout
  // built from it is kept in fvfLayout_ for CurrentLayout.
  if (handle & 1u) {
    if (!FindVertexShader(handle)) return D3DERR_INVALIDCALL;
  } else {
    VertexLayout layout;
    if (!LayoutFromFvf(handle, &layout)) return D3DERR_INVALIDCALL;
    fvfLayout_ = std::move(layout);
  }
  state_.vertexShader = handle;
  return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* handle) {
  if (!handle) return D3DERR_INVALIDCALL;
  *handle = state_.vertexShader;
  return D3D_OK;
}

HRESULT Device::DeleteVertexShader(DWORD handle) {
  LogCall("DeleteVertexShader", {handle});
  if (!vertexShaders_.erase(handle)) return D3DERR_INVALIDCALL;
  // Deleting the current shader unbinds it, so Draw fails until another shader is set.
  if (state_.vertexShader == handle) state_.vertexShader = 0;
  return D3D_OK;
}

HRESULT Device::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
  LogCall("SetVertexShaderConstant", {reg, count});
  // Each register is 16 bytes. The end is summed in 64 bits so a huge count cannot wrap. Example:
  // reg 2 with count 3 copies 48 bytes into registers 2 to 4.
  if (!data || static_cast<uint64_t>(reg) + count > kVertexConstants) return D3DERR_INVALIDCALL;
  std::memcpy(state_.vsConst[reg], data, static_cast<size_t>(count) * 16);
  return D3D_OK;
}

HRESULT Device::GetVertexShaderConstant(DWORD reg, void* data, DWORD count) {
  if (!data || static_cast<uint64_t>(reg) + count > kVertexConstants) return D3DERR_INVALIDCALL;
  std::memcpy(data, state_.vsConst[reg], static_cast<size_t>(count) * 16);
  return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* function, DWORD* handle) {
  LogCall("CreatePixelShader", {Low32(function)});
  if (!function || !handle) return D3DERR_INVALIDCALL;
  PixelShaderObject shader;
  if (!CopyTokens(function, &shader.tokens)) return D3DERR_INVALIDCALL;
  if (!DecodePixelShader(shader.tokens, &shader.program)) return D3DERR_INVALIDCALL;
  DWORD h = (nextShader_++ << 1) | 1u;
  pixelShaders_.emplace(h, std::move(shader));
  *handle = h;
  return D3D_OK;
}

HRESULT Device::SetPixelShader(DWORD handle) {
  LogCall("SetPixelShader", {handle});
  // Handle 0 is accepted and clears the pixel shader.
  if (handle != 0 && !FindPixelShader(handle)) return D3DERR_INVALIDCALL;
  state_.pixelShader = handle;
  return D3D_OK;
}

HRESULT Device::GetPixelShader(DWORD* handle) {
  if (!handle) return D3DERR_INVALIDCALL;
  *handle = state_.pixelShader;
  return D3D_OK;
}

HRESULT Device::DeletePixelShader(DWORD handle) {
  LogCall("DeletePixelShader", {handle});
  if (!pixelShaders_.erase(handle)) return D3DERR_INVALIDCALL;
  if (state_.pixelShader == handle) state_.pixelShader = 0;
  return D3D_OK;
}

HRESULT Device::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
  LogCall("SetPixelShaderConstant", {reg, count});
  if (!data || static_cast<uint64_t>(reg) + count > kPixelConstants) return D3DERR_INVALIDCALL;
  std::memcpy(state_.psConst[reg], data, static_cast<size_t>(count) * 16);
  return D3D_OK;
}

HRESULT Device::GetPixelShaderConstant(DWORD reg, void* data, DWORD count) {
  if (!data || static_cast<uint64_t>(reg) + count > kPixelConstants) return D3DERR_INVALIDCALL;
  std::memcpy(data, state_.psConst[reg], static_cast<size_t>(count) * 16);
  return D3D_OK;
}

// --- Streams and drawing --------------------------------------------------------------------

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  LogCall("SetStreamSource", {stream, Low32(buffer), stride});
  // A buffer needs a stride from 1 to 255. A null buffer unbinds the stream and stores stride 0.
  if (stream >= kMaxStreams || (buffer && (stride == 0 || stride > 255))) return D3DERR_INVALIDCALL;
  VertexBuffer* vb = static_cast<VertexBuffer*>(buffer);
  if (vb) {
    IDirect3DDevice8* owner = nullptr;
    // GetDevice adds a reference, which is released at once; only the pointer is compared
    // afterwards.
    vb->GetDevice(&owner);
    owner->Release();
    if (owner != this) return D3DERR_INVALIDCALL;
  }
  state_.streams[stream] = {vb, vb ? stride : 0};
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertex) {
  LogCall("SetIndices", {Low32(buffer), baseVertex});
  IndexBuffer* ib = static_cast<IndexBuffer*>(buffer);
  if (ib) {
    IDirect3DDevice8* owner = nullptr;
    ib->GetDevice(&owner);
    owner->Release();
    if (owner != this) return D3DERR_INVALIDCALL;
  }
  state_.indices = ib;
  // baseVertex is stored with the index buffer and added to every index by DrawIndexedPrimitive.
  state_.baseVertex = baseVertex;
  return D3D_OK;
}

// Returns null when no shader is set, or when an odd handle no longer names a shader. Even handles
// use the layout built by SetVertexShader.
const VertexLayout* Device::CurrentLayout() const {
  DWORD h = state_.vertexShader;
  if (h == 0) return nullptr;
  if (h & 1u) {
    const VertexShaderObject* s = FindVertexShader(h);
    return s ? &s->layout : nullptr;
  }
  return &fvfLayout_;
}

namespace {

template <class Index>
uint64_t LargestIndex(const void* indices, uint64_t count) {
  const Index* p = static_cast<const Index*>(indices);
  Index most = 0;
  for (uint64_t i = 0; i < count; ++i) most = std::max(most, p[i]);
  return most;
}

}  // namespace

// Shared checks for all four draw calls: open scene, a layout, a valid primitive count and type,
// bound streams, then the vertex range. A lost device passes every check and then draws nothing.
HRESULT Device::Draw(const DrawSource& source) {
  if (!inScene_) return D3DERR_INVALIDCALL;
  const VertexLayout* layout = CurrentLayout();
  if (!layout) return D3DERR_INVALIDCALL;
  if (source.primitiveCount == 0 || VerticesFor(source.type, source.primitiveCount) == 0) return D3DERR_INVALIDCALL;
  // Every stream the layout reads must be bound; the smallest bounds the vertices.
  uint64_t limit = UINT64_MAX;
  for (int s = 0; s < kMaxStreams; ++s) {
    // streamMask has one bit for each stream the layout reads.
    if (!(layout->streamMask & (1u << s))) continue;
    if (source.userVertices) {
      // Caller-supplied vertices can only feed stream 0. They bound the range at firstVertex plus
      // vertexCount.
      if (s != 0) return D3DERR_INVALIDCALL;
      limit = std::min<uint64_t>(limit, source.firstVertex + static_cast<uint64_t>(source.vertexCount));
      continue;
    }
    const StreamBinding& b = state_.streams[s];
    if (!b.buffer) return D3DERR_INVALIDCALL;
    limit = std::min(limit, VertexLimit(*layout, s, b.buffer->bytes().size(), b.stride));
  }
  const uint64_t used = VerticesFor(source.type, source.primitiveCount);
  if (!source.indices) {
    // Example: 2 triangles as a list use 6 vertices. From firstVertex 4 they need a limit of 10; a
    // limit of 9 fails.
    if (source.firstVertex + used > limit) return D3DERR_INVALIDCALL;
  } else {
    // The largest index decides; a loop of one width runs without a test per index.
    const uint64_t most = source.index32 ? LargestIndex<uint32_t>(source.indices, used)
                                         : LargestIndex<uint16_t>(source.indices, used);
    // Indexed draws are checked only by their largest index plus the base vertex, which must be
    // below the limit.
    if (most + source.baseVertex >= limit) return D3DERR_INVALIDCALL;
  }
  if (lost_) return D3D_OK;
  pipeline_->Draw(*this, source, *layout);
  return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  LogCall("DrawPrimitive", {type, startVertex, primitiveCount});
  DrawSource s{type, primitiveCount, 0};
  // The count is clamped to 32 bits because DrawSource stores a UINT.
  s.vertexCount = static_cast<UINT>(std::min<uint64_t>(VerticesFor(type, primitiveCount), UINT32_MAX));
  s.firstVertex = startVertex;
  return Draw(s);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                     UINT primitiveCount) {
  LogCall("DrawIndexedPrimitive", {type, minIndex, vertexCount, startIndex, primitiveCount});
  IndexBuffer* ib = state_.indices;
  if (!ib) return D3DERR_INVALIDCALL;
  const bool wide = ib->format() == D3DFMT_INDEX32;
  const uint64_t size = wide ? 4 : 2;
  const uint64_t used = VerticesFor(type, primitiveCount);
  // The sum is formed in 64 bits. Example: 16-bit indices from startIndex 10 for 2 triangles need
  // (10 + 6) * 2 = 32 bytes.
  if ((static_cast<uint64_t>(startIndex) + used) * size > ib->bytes().size()) return D3DERR_INVALIDCALL;
  DrawSource s{type, primitiveCount, static_cast<UINT>(std::min<uint64_t>(used, UINT32_MAX))};
  // Indices are read in place from the buffer, starting startIndex entries in.
  s.indices = ib->bytes().data() + startIndex * size;
  s.index32 = wide;
  s.baseVertex = state_.baseVertex;
  return Draw(s);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
  LogCall("DrawPrimitiveUP", {type, primitiveCount, stride});
  if (!vertices || stride == 0) return D3DERR_INVALIDCALL;
  // The kept bytes cover every vertex the primitives use. Nothing is kept unless logging and
  // KeepCallData are both on.
  LogCallData(vertices, VerticesFor(type, primitiveCount) * stride);
  DrawSource s{type, primitiveCount, static_cast<UINT>(std::min<uint64_t>(VerticesFor(type, primitiveCount), UINT32_MAX))};
  s.userVertices = static_cast<const uint8_t*>(vertices);
  s.userStride = stride;
  return Draw(s);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                       const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                       UINT stride) {
  LogCall("DrawIndexedPrimitiveUP", {type, minIndex, vertexCount, primitiveCount, indexFormat, stride});
  if (!vertices || !indices || stride == 0 || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  // The caller promises vertices minIndex to minIndex + vertexCount - 1.
  DrawSource s{type, primitiveCount, vertexCount};
  s.userVertices = static_cast<const uint8_t*>(vertices);
  s.userStride = stride;
  // With firstVertex set to minIndex, indices up to minIndex + vertexCount - 1 pass. No base
  // vertex is added here.
  s.firstVertex = minIndex;
  s.indices = indices;
  s.index32 = indexFormat == D3DFMT_INDEX32;
  return Draw(s);
}

}  // namespace d3d8::detail

// Logged as a CreateTexture call with usage 0. The pixels give level 0 and must have width times
// height entries.
HRESULT d3d8::CreateTextureFromPixels(IDirect3DDevice8* device, UINT width, UINT height, UINT levels,
                                      D3DFORMAT format, D3DPOOL pool, std::vector<uint32_t>&& pixels,
                                      IDirect3DTexture8** texture) {
  if (!device) return D3DERR_INVALIDCALL;
  detail::LogCall("CreateTexture", {width, height, levels, 0, format, pool});
  return static_cast<detail::Device*>(device)->MakeTexture(width, height, levels, 0, format, pool, &pixels, texture);
}
