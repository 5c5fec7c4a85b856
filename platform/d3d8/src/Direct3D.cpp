// The factory: adapters, their modes and formats, and device creation.
#include <algorithm>

#include "Device.h"

namespace d3d8::detail {
namespace {

// True when f appears anywhere in v; an empty list matches nothing.
bool Contains(const std::vector<D3DFORMAT>& v, D3DFORMAT f) { return std::find(v.begin(), v.end(), f) != v.end(); }

}  // namespace

// The formats accepted for a display mode, a back buffer or a plain surface; CheckDeviceType and
// CheckDepthStencilMatch both test against this set.
bool IsDisplayFormat(D3DFORMAT f) {
  return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
         f == D3DFMT_A1R5G5B5;
}

// Only the two 32-bit formats pass as texture or cube-texture formats in CheckDeviceFormat.
bool IsTextureFormat(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; }

bool IsDepthFormat(D3DFORMAT f) {
  return f == D3DFMT_D16_LOCKABLE || f == D3DFMT_D32 || f == D3DFMT_D15S1 || f == D3DFMT_D24S8 ||
         f == D3DFMT_D16 || f == D3DFMT_D24X8 || f == D3DFMT_D24X4S4;
}

// Gives the byte size of one vertex for a vertex-format code, or 0 for any code it does not read.
// Example: XYZ | DIFFUSE | one texture set with size code 0 gives 12 + 4 + 2 * 4 = 24.
UINT FvfStride(DWORD fvf) {
  const DWORD known = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK |
                      0xFFFF0000u;
  // Any bit outside XYZ, normal, the two colours, the texture count and the high word of size
  // codes rejects the code, so XYZRHW, blend weights and similar fields give 0.
  if (fvf & ~known) return 0;
  // A code with no position at all is rejected here.
  if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ) return 0;
  UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // The count field can hold up to 15; only 0 to 8 sets are read.
  if (texCount > 8) return 0;
  // Size codes of sets beyond the count must be 0.
  for (UINT i = texCount; i < 8; ++i)
    if ((fvf >> (16 + 2 * i)) & 3) return 0;
  // The position takes three floats, a normal three more, and each colour one DWORD.
  UINT stride = 12;
  if (fvf & D3DFVF_NORMAL) stride += 12;
  if (fvf & D3DFVF_DIFFUSE) stride += 4;
  if (fvf & D3DFVF_SPECULAR) stride += 4;
  // Size code 0 means two floats, 1 three, 2 four and 3 one; each float is 4 bytes.
  static const UINT kSize[4] = {2, 3, 4, 1};
  for (UINT i = 0; i < texCount; ++i) stride += 4 * kSize[(fvf >> (16 + 2 * i)) & 3];
  return stride;
}

UINT Factory::GetAdapterCount() {
  LogCall("GetAdapterCount", {});
  return static_cast<UINT>(config_.adapters.size());
}

HRESULT Factory::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) {
  LogCall("GetAdapterIdentifier", {adapter, flags});
  if (adapter >= config_.adapters.size() || !identifier) return D3DERR_INVALIDCALL;
  // When ShouldFail reports true for this call and adapter, the call fails even though its
  // arguments passed the checks above.
  if (ShouldFail("GetAdapterIdentifier", adapter)) return D3DERR_INVALIDCALL;
  *identifier = config_.adapters[adapter].identifier;
  return D3D_OK;
}

UINT Factory::GetAdapterModeCount(UINT adapter) {
  LogCall("GetAdapterModeCount", {adapter});
  // An out-of-range adapter reports 0 modes, because the return value has no room for an error
  // code.
  if (adapter >= config_.adapters.size()) return 0;
  return static_cast<UINT>(config_.adapters[adapter].modes.size());
}

HRESULT Factory::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) {
  LogCall("EnumAdapterModes", {adapter, mode});
  if (adapter >= config_.adapters.size() || !displayMode) return D3DERR_INVALIDCALL;
  const auto& modes = config_.adapters[adapter].modes;
  if (mode >= modes.size()) return D3DERR_INVALIDCALL;
  *displayMode = modes[mode];
  return D3D_OK;
}

HRESULT Factory::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
  LogCall("GetAdapterDisplayMode", {adapter});
  if (adapter >= config_.adapters.size() || !displayMode) return D3DERR_INVALIDCALL;
  if (ShouldFail("GetAdapterDisplayMode", adapter)) return D3DERR_INVALIDCALL;
  *displayMode = config_.adapters[adapter].desktop;
  return D3D_OK;
}

// The adapter index is not checked here, so callers must pass one already tested against the
// adapter list. The refresh rate is not compared.
bool Factory::ModeExists(UINT adapter, UINT width, UINT height, D3DFORMAT format) const {
  for (const D3DDISPLAYMODE& m : config_.adapters[adapter].modes)
    if (m.Width == width && m.Height == height && m.Format == format) return true;
  return false;
}

// Same precondition as ModeExists: adapter must be a valid index.
bool Factory::Windowable(UINT adapter, D3DFORMAT format) const {
  return Contains(config_.adapters[adapter].windowedFormats, format);
}

HRESULT Factory::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                 D3DFORMAT backBufferFormat, BOOL windowed) {
  LogCall("CheckDeviceType", {adapter, type, displayFormat, backBufferFormat, static_cast<uint32_t>(windowed)});
  if (adapter >= config_.adapters.size()) return D3DERR_INVALIDCALL;
  if (ShouldFail("CheckDeviceType", adapter)) return D3DERR_NOTAVAILABLE;
  if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF) return D3DERR_NOTAVAILABLE;
  // No conversion between formats: the back buffer must use the display format exactly.
  if (!IsDisplayFormat(displayFormat) || displayFormat != backBufferFormat) return D3DERR_NOTAVAILABLE;
  if (windowed) return Windowable(adapter, displayFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
  // Full screen only needs one listed mode in that format; its size is not checked here.
  for (const D3DDISPLAYMODE& m : config_.adapters[adapter].modes)
    if (m.Format == displayFormat) return D3D_OK;
  return D3DERR_NOTAVAILABLE;
}

HRESULT Factory::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                   D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  LogCall("CheckDeviceFormat", {adapter, type, adapterFormat, usage, resourceType, checkFormat});
  if (adapter >= config_.adapters.size()) return D3DERR_INVALIDCALL;
  if (ShouldFail("CheckDeviceFormat", adapter)) return D3DERR_NOTAVAILABLE;
  // Depth-stencil usage is tested first and is only ever valid for surfaces whose format is in the
  // adapter's depth list.
  if (usage & D3DUSAGE_DEPTHSTENCIL)
    return resourceType == D3DRTYPE_SURFACE && Contains(config_.adapters[adapter].depthFormats, checkFormat)
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  if (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_CUBETEXTURE)
    return IsTextureFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
  if (resourceType == D3DRTYPE_SURFACE) return IsDisplayFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
  // Any other resource type, such as volumes or buffers, is reported as unavailable.
  return D3DERR_NOTAVAILABLE;
}

HRESULT Factory::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                        D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
  LogCall("CheckDepthStencilMatch", {adapter, type, adapterFormat, renderTargetFormat, depthStencilFormat});
  if (adapter >= config_.adapters.size()) return D3DERR_INVALIDCALL;
  if (ShouldFail("CheckDepthStencilMatch", adapter)) return D3DERR_NOTAVAILABLE;
  // Any display format pairs with any listed depth format; the device type and adapter format play
  // no part.
  return IsDisplayFormat(renderTargetFormat) && Contains(config_.adapters[adapter].depthFormats, depthStencilFormat)
             ? D3D_OK
             : D3DERR_NOTAVAILABLE;
}

// The configured caps are copied, then DeviceType and AdapterOrdinal are overwritten, so HAL and
// REF get the same caps apart from the type.
HRESULT Factory::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
  LogCall("GetDeviceCaps", {adapter, type});
  if (adapter >= config_.adapters.size() || !caps) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF) return D3DERR_NOTAVAILABLE;
  *caps = config_.adapters[adapter].caps;
  caps->DeviceType = type;
  caps->AdapterOrdinal = adapter;
  return D3D_OK;
}

HRESULT Factory::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                              D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
  LogCall("CreateDevice", {adapter, type, Low32(focusWindow), behaviour});
  if (!params || !device || adapter >= config_.adapters.size()) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF) return D3DERR_NOTAVAILABLE;
  const DWORD processing = behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                        D3DCREATE_MIXED_VERTEXPROCESSING);
  // Exactly one of the three vertex-processing flags must be set; none, or two ORed together,
  // matches none of the three values.
  if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      processing != D3DCREATE_MIXED_VERTEXPROCESSING)
    return D3DERR_INVALIDCALL;
  // Here the injected failure is keyed by the processing flag instead of the adapter.
  if (ShouldFail("CreateDevice", processing)) return D3DERR_NOTAVAILABLE;
  // A device needs a window: either the focus window or the one in the parameters.
  if (!focusWindow && !params->hDeviceWindow) return D3DERR_INVALIDCALL;
  auto* d = new Device(this, adapter, type, focusWindow, behaviour);
  HRESULT hr = D3D_OK;
  if (!d->Init(params, &hr)) {
    // Release instead of delete, since the destructor is private; *device stays unwritten and
    // Init's code is returned.
    d->Release();
    return hr;
  }
  *device = d;
  return D3D_OK;
}

}  // namespace d3d8::detail

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
  d3d8::detail::LogCall("Direct3DCreate8", {sdkVersion});
  // Only the exact SDK version accepted; otherwise, or when a failure is injected, no factory is
  // made and null is returned.
  if (sdkVersion != D3D_SDK_VERSION || d3d8::detail::ShouldFail("Direct3DCreate8")) return nullptr;
  return new d3d8::detail::Factory(d3d8::GetConfig());
}
