// Start-up of the D3DU layer, the adapter table and the device windows.
#include <cstring>
#include <new>

#include "Core/DatArray.h"
#include "Core/Log.h"
#include "Core/WinApp.h"
#include "View/D3DUDevice.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

class CD3DUDisplayAdapter;

// Display mode record built once by EnumerateAdapter; the getters only return fields set there,
// and the adapter in `adapter` owns and deletes the record.
class CD3DUDisplayMode final : public ID3DUDisplayMode {
 public:
  ID3DUDisplayAdapter* ModeGetAdapter() override;
  uint32_t ModeGetIndex() override { return index; }
  uint32_t ModeGetWidth() override { return width; }
  uint32_t ModeGetHeight() override { return height; }
  uint32_t ModeGetRefreshRate() override { return refreshRate; }
  D3DFORMAT ModeGetFormat() override { return format; }
  D3DFORMAT ModeGetBackBufferFormat() override { return backBufferFormat; }
  D3DFORMAT ModeGetDepthStencilFormat() override { return depthStencilFormat; }
  bool ModeIsWindowable() override { return windowable; }

  CD3DUDisplayAdapter* adapter = nullptr;  // the owner
  uint32_t index = 0;                      // as EnumAdapterModes numbered it
  uint32_t width = 0, height = 0, refreshRate = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
  D3DFORMAT depthStencilFormat = D3DFMT_UNKNOWN;
  // Colour and channel counts are copied from the kFormats entry for `format`. Depth and stencil
  // counts come from D3DU_FindDepthStencilFormat.
  uint32_t colourBits = 0, alphaBits = 0, redBits = 0, greenBits = 0, blueBits = 0;
  uint32_t depthBits = 0, stencilBits = 0;
  bool windowable = false;
};

// Adapter record holding the identifier fields, the device caps and the accepted modes. Copying is
// deleted because the destructor deletes every mode pointer, so two copies would delete the same
// modes twice.
class CD3DUDisplayAdapter final : public ID3DUDisplayAdapter {
 public:
  CD3DUDisplayAdapter() = default;
  CD3DUDisplayAdapter(const CD3DUDisplayAdapter&) = delete;
  CD3DUDisplayAdapter& operator=(const CD3DUDisplayAdapter&) = delete;
  ~CD3DUDisplayAdapter() override {
    for (CD3DUDisplayMode* mode : modes) delete mode;
  }

  uint32_t AdapterGetOrdinal() override { return ordinal; }
  const CDatString& AdapterGetDriver() override { return driver; }
  const CDatString& AdapterGetDescription() override { return description; }
  // The version halves split into 16-bit parts. For example, versionHigh 0x00060012 gives product
  // 6 and version 0x12 (18), and versionLow 0x000A0BB8 gives sub-version 10 and build 3000.
  uint32_t AdapterGetProduct() override { return versionHigh >> 16; }
  uint32_t AdapterGetVersion() override { return versionHigh & 0xFFFFu; }
  uint32_t AdapterGetSubVersion() override { return versionLow >> 16; }
  uint32_t AdapterGetBuild() override { return versionLow & 0xFFFFu; }
  uint32_t AdapterGetVendorID() override { return vendorID; }
  uint32_t AdapterGetDeviceID() override { return deviceID; }
  uint32_t AdapterGetSubSysID() override { return subSysID; }
  uint32_t AdapterGetRevision() override { return revision; }
  D3DCAPS8* AdapterGetCaps() override { return &caps; }
  uint32_t AdapterGetModeCount() override { return modes.GetCount(); }
  // An out-of-range index yields null instead of reading past the array.
  ID3DUDisplayMode* AdapterGetModeIndexed(uint32_t index) override {
    return index < modes.GetCount() ? modes[index] : nullptr;
  }

  uint32_t ordinal = 0;
  CDatString driver, description;
  uint32_t versionHigh = 0, versionLow = 0;  // the driver version's two 32-bit halves
  uint32_t vendorID = 0, deviceID = 0, subSysID = 0, revision = 0;
  D3DCAPS8 caps{};
  TDatArray<CD3DUDisplayMode*> modes;  // owned, in enumeration order
};

ID3DUDisplayAdapter* CD3DUDisplayMode::ModeGetAdapter() { return adapter; }

// The formats the layer records, with their bit counts.
struct SFormatBits {
  D3DFORMAT format;
  uint32_t colour, alpha, red, green, blue;
};
// These are the only formats recorded. EnumerateAdapter drops any mode in another format, and
// D3DU_CreateWindow only asks for these four. X8R8G8B8 counts 32 colour bits, including its 8
// unused ones.
constexpr SFormatBits kFormats[] = {
    {D3DFMT_A8R8G8B8, 32, 8, 8, 8, 8},
    {D3DFMT_X8R8G8B8, 32, 0, 8, 8, 8},
    {D3DFMT_R5G6B5, 16, 0, 5, 6, 5},
    {D3DFMT_X1R5G5B5, 16, 0, 5, 5, 5},
};

// Linear search of kFormats. It returns a pointer into the static table, or null when the format
// is not listed.
const SFormatBits* FindFormat(D3DFORMAT format) {
  for (const SFormatBits& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

IDirect3D8* sD3D = nullptr;                       // owned; null while the layer is down
// Set by D3DU_Init and passed to every CreateDevice and Check* call here. A window's device
// therefore uses the type chosen at start-up.
D3DDEVTYPE sDeviceType = D3DDEVTYPE_HAL;
TDatArray<CD3DUDisplayAdapter*> sAdapters;        // owned, in enumeration order

// Each adapter's destructor deletes its modes before the array storage is freed. This leaves an
// empty table that D3DU_Init can fill again.
void DestroyAdapters() {
  for (CD3DUDisplayAdapter* adapter : sAdapters) delete adapter;
  sAdapters.FreeData();
}

// Needs a live sD3D. An ordinal whose identifier cannot be read adds no entry, so later positions
// in sAdapters can trail their ordinals.
void EnumerateAdapter(uint32_t ordinal) {
  D3DADAPTER_IDENTIFIER8 id;
  std::memset(&id, 0, sizeof(id));
  if (FAILED(sD3D->GetAdapterIdentifier(ordinal, D3DENUM_NO_WHQL_LEVEL, &id))) return;
  // Forces termination so the CDatString assignments below stop inside the fixed buffers even if
  // the driver filled every byte.
  id.Driver[sizeof(id.Driver) - 1] = 0;
  id.Description[sizeof(id.Description) - 1] = 0;

  CD3DUDisplayAdapter* adapter = new CD3DUDisplayAdapter;
  // The record joins the table before its fields are filled, so it is owned by sAdapters from this
  // point on.
  sAdapters.AddItem(adapter);
  adapter->ordinal = ordinal;
  adapter->driver = id.Driver;
  adapter->description = id.Description;
  adapter->versionHigh = id.DriverVersionHighPart;
  adapter->versionLow = id.DriverVersionLowPart;
  adapter->vendorID = id.VendorId;
  adapter->deviceID = id.DeviceId;
  adapter->subSysID = id.SubSysId;
  adapter->revision = id.Revision;
  sD3D->GetDeviceCaps(ordinal, sDeviceType, &adapter->caps);

  // The mode count is re-queried on each pass. `j` is the D3D mode index, so record->index can
  // differ from the record's position in `modes` once earlier modes were skipped.
  for (uint32_t j = 0; j < sD3D->GetAdapterModeCount(ordinal); ++j) {
    D3DDISPLAYMODE mode{};
    if (FAILED(sD3D->EnumAdapterModes(ordinal, j, &mode))) continue;
    // Only modes usable full-screen, with the display and back-buffer formats equal, are kept. The
    // windowed check further down only sets a flag.
    if (FAILED(sD3D->CheckDeviceType(ordinal, sDeviceType, mode.Format, mode.Format, FALSE))) continue;
    const SFormatBits* bits = FindFormat(mode.Format);
    if (!bits) continue;
    CD3DUDisplayMode* record = new CD3DUDisplayMode;
    adapter->modes.AddItem(record);
    record->adapter = adapter;
    record->index = j;
    record->width = mode.Width;
    record->height = mode.Height;
    record->refreshRate = mode.RefreshRate;
    record->format = mode.Format;
    record->backBufferFormat = mode.Format;
    record->colourBits = bits->colour;
    record->alphaBits = bits->alpha;
    record->redBits = bits->red;
    record->greenBits = bits->green;
    record->blueBits = bits->blue;
    record->windowable = SUCCEEDED(sD3D->CheckDeviceType(ordinal, sDeviceType, mode.Format, mode.Format, TRUE));
    // Every mode asks for 32 colour bits and 8 stencil bits whatever its own format. With these
    // arguments the candidate order is D24S8, D24X4S4, D15S1, D16, D16_LOCKABLE, and the first one
    // the device accepts is stored.
    record->depthStencilFormat = D3DU_FindDepthStencilFormat(ordinal, 32, true, 8, mode.Format, mode.Format,
                                                             &record->depthBits, &record->stencilBits);
  }
}

}  // namespace

// ---- Start-up and the adapter table --------------------------------------------------

bool D3DU_Init(bool referenceRasterizer) {
  // A second start-up is refused without touching any state; D3DU_Shutdown must run first.
  if (sD3D) {
    LOG_Logf("D3DU_Init: Already initialized");
    return false;
  }
  // Set before enumeration because EnumerateAdapter and FindDepthStencilFormat read it.
  sDeviceType = referenceRasterizer ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL;
  sD3D = Direct3DCreate8(D3D_SDK_VERSION);
  if (!sD3D) {
    LOG_Logf("D3DU_Init: Direct3DCreate8 failed");
    return false;
  }
  // Zero adapters counts as failure. The interface is released and nulled so a later D3DU_Init can
  // retry.
  if (sD3D->GetAdapterCount() == 0) {
    LOG_Logf("D3DU_Init: GetAdapterCount failed");
    sD3D->Release();
    sD3D = nullptr;
    return false;
  }
  // Returns true even if no identifier could be read, which leaves the adapter table empty.
  for (uint32_t ordinal = 0; ordinal < sD3D->GetAdapterCount(); ++ordinal) EnumerateAdapter(ordinal);
  return true;
}

// Works whether or not start-up succeeded, since both the table and sD3D end up cleared. Window
// devices are not released here.
bool D3DU_Shutdown() {
  DestroyAdapters();
  if (sD3D) sD3D->Release();
  sD3D = nullptr;
  return true;
}

bool D3DU_LogInfo() {
  LOG_Logf("Adapter Count %d", int(sAdapters.GetCount()));
  for (CD3DUDisplayAdapter* a : sAdapters) {
    LOG_Logf("Adapter %d:", int(a->ordinal));
    LOG_Logf("  Driver: %s", *a->driver);
    LOG_Logf("  Description: %s", *a->description);
    LOG_Logf("  Product: %d", int(a->AdapterGetProduct()));
    LOG_Logf("  Version: %d", int(a->AdapterGetVersion()));
    LOG_Logf("  SubVersion: %d", int(a->AdapterGetSubVersion()));
    LOG_Logf("  Build: %d", int(a->AdapterGetBuild()));
    LOG_Logf("  VendorID: %d", int(a->vendorID));
    LOG_Logf("  DeviceID: %d", int(a->deviceID));
    LOG_Logf("  SubSysID: %d", int(a->subSysID));
    LOG_Logf("  Revision: %d", int(a->revision));
    // `i` is the position in `modes`, not the EnumAdapterModes index kept in m->index.
    for (uint32_t i = 0; i < a->modes.GetCount(); ++i) {
      const CD3DUDisplayMode* m = a->modes[i];
      LOG_Logf("  Mode %d:", int(i));
      // The ARGB digits are printed back to back, so R5G6B5 shows as 0565 and A8R8G8B8 as 8888.
      LOG_Logf("    %d x %d (%d Hz), %d-Bit (ARGB %d%d%d%d), Depth %d-Bit, Stencil %d-Bit, Windowable %s",
               int(m->width), int(m->height), int(m->refreshRate), int(m->colourBits), int(m->alphaBits),
               int(m->redBits), int(m->greenBits), int(m->blueBits), int(m->depthBits), int(m->stencilBits),
               m->windowable ? "Yes" : "No");
    }
  }
  return true;
}

uint32_t D3DU_AdapterCount() { return sAdapters.GetCount(); }

// Takes a position in sAdapters, which can differ from the adapter's ordinal.
ID3DUDisplayAdapter* D3DU_AdapterIndexed(uint32_t index) {
  return index < sAdapters.GetCount() ? sAdapters[index] : nullptr;
}

D3DDEVTYPE D3DU_GetDeviceType() { return sDeviceType; }

// Builds an ordered list of depth-stencil formats and returns the first one the device accepts,
// both as a depth-stencil surface on adapterFormat and alongside renderTargetFormat. Each non-null
// output pointer receives that candidate's bit counts, or 0 when none fits.
D3DFORMAT D3DU_FindDepthStencilFormat(uint32_t ordinal, uint32_t colourBits, bool wantStencil, uint32_t stencilBits,
                                      D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat, uint32_t* depthBits,
                                      uint32_t* stencilBitsOut) {
  struct SCandidate {
    D3DFORMAT format;
    uint32_t depth, stencil;
  };
  // Six slots cover the longest path: 32 colour bits, stencilBits above 7 and no stencil wanted
  // give D24S8, D24X4S4, D32, D24X8, D16 and D16_LOCKABLE.
  SCandidate candidates[6];
  uint32_t count = 0;
  if (colourBits >= 32) {
    // The stencil formats are gated by stencilBits alone, so they are tried first even when
    // wantStencil is false.
    if (stencilBits > 7) candidates[count++] = {D3DFMT_D24S8, 24, 8};
    if (stencilBits > 3) candidates[count++] = {D3DFMT_D24X4S4, 24, 4};
    if (!wantStencil) {
      candidates[count++] = {D3DFMT_D32, 32, 0};
      candidates[count++] = {D3DFMT_D24X8, 24, 0};
    } else {
      // When stencil is wanted, the stencil-less 32- and 24-bit formats are left out and D15S1
      // follows the 24-bit stencil formats.
      candidates[count++] = {D3DFMT_D15S1, 15, 1};
    }
  } else if (colourBits >= 16 && wantStencil) {
    candidates[count++] = {D3DFMT_D15S1, 15, 1};
  }
  // Below 16 colour bits no candidate is added at all, so the function returns D3DFMT_UNKNOWN.
  if (colourBits >= 16) {
    candidates[count++] = {D3DFMT_D16, 16, 0};
    candidates[count++] = {D3DFMT_D16_LOCKABLE, 16, 0};
  }
  // A null sD3D skips every check and falls through to D3DFMT_UNKNOWN.
  for (uint32_t i = 0; sD3D && i < count; ++i) {
    const SCandidate& c = candidates[i];
    if (FAILED(sD3D->CheckDeviceFormat(ordinal, sDeviceType, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                       c.format)))
      continue;
    if (FAILED(sD3D->CheckDepthStencilMatch(ordinal, sDeviceType, adapterFormat, renderTargetFormat, c.format)))
      continue;
    if (depthBits) *depthBits = c.depth;
    if (stencilBitsOut) *stencilBitsOut = c.stencil;
    return c.format;
  }
  if (depthBits) *depthBits = 0;
  if (stencilBitsOut) *stencilBitsOut = 0;
  return D3DFMT_UNKNOWN;
}

// ---- Device windows -------------------------------------------------------------------

TRV_IMPLEMENT_CLASS_RECORD(WD3DUWindow, WWindow, WClass)
TRV_IMPLEMENT_CLASS_NEW(WD3DUWindow)

void WD3DUWindow::StaticClassInit() { sClass->WindowClassSetStyle(CS_OWNDC | CS_DBLCLKS); }

WD3DUWindow::WD3DUWindow() = default;

// Runs D3DUWindowShutdown and releases the device if one exists; without a device StopDevice does
// nothing.
WD3DUWindow::~WD3DUWindow() { StopDevice(true); }

// The FALSE erase flag queues only a WM_PAINT, which WindowProc renders and presents.
bool WD3DUWindow::D3DUWindowInvalidate() {
  InvalidateRect(WindowGetHandle(), nullptr, FALSE);
  return true;
}

// Needs mMode, which D3DU_CreateWindow sets only when a display mode matched. Without it
// StartDevice and ResetDevice fail. Fields not set below stay zero after the memset.
bool WD3DUWindow::BuildPresentParameters(D3DPRESENT_PARAMETERS& params) {
  if (!mMode) return false;
  std::memset(&params, 0, sizeof(params));
  params.BackBufferFormat = mBackBufferFormat;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.hDeviceWindow = WindowGetHandle();
  // With no usable depth-stencil format the device gets no automatic depth buffer.
  if (mDepthStencilFormat != D3DFMT_UNKNOWN) {
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = mDepthStencilFormat;
  }
  if (mFullScreen) {
    params.BackBufferWidth = mModeWidth;
    params.BackBufferHeight = mModeHeight;
  } else {
    // The back buffer follows the client area.
    params.Windowed = TRUE;
  }
  return true;
}

// With `create`, a device is made if none exists. Without it, only the binding steps re-run on the
// existing device, as ResetDevice needs after Reset.
bool WD3DUWindow::StartDevice(bool create) {
  if (create && !mDevice) {
    D3DPRESENT_PARAMETERS params;
    if (!sD3D || !BuildPresentParameters(params)) return false;
    // Mixed vertex processing is tried first, then software only.
    if (FAILED(sD3D->CreateDevice(mAdapterOrdinal, sDeviceType, WindowGetHandle(), D3DCREATE_MIXED_VERTEXPROCESSING,
                                  &params, &mDevice)) &&
        FAILED(sD3D->CreateDevice(mAdapterOrdinal, sDeviceType, WindowGetHandle(),
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &mDevice))) {
      // Cleared because a failed call may have written to mDevice.
      mDevice = nullptr;
      LOG_Logf("D3DUWindowInit: CreateDevice failed");
      return false;
    }
  }
  if (!mDevice) return false;
  D3DU_SetSoftwareVertexProcessing(mSoftwareVertexProcessing);
  D3DU_SetDevice(mDevice);
  D3DU_ResetRenderState();
  RECT client{0, 0, 0, 0};
  GetClientRect(WindowGetHandle(), &client);
  D3DU_SetClientRect(client);
  D3DU_ApplyView();
  // Cleared before D3DUWindowInit, so the window counts as initialised even if that call fails;
  // the next StopDevice will still run D3DUWindowShutdown.
  mNeedsInit = false;
  return D3DUWindowInit();
}

// `release` false keeps the device for a later Reset. mNeedsInit then tells ResetDevice and
// WM_SIZE that the binding steps must run again.
bool WD3DUWindow::StopDevice(bool release) {
  if (!mDevice) return false;
  const bool result = D3DUWindowShutdown();
  // The current device is cleared only when it belongs to this window.
  if (D3DU_GetDevice() == mDevice) D3DU_SetCurrentDevice(nullptr);
  mNeedsInit = true;
  if (release) {
    mDevice->Release();
    mDevice = nullptr;
  }
  return result;
}

// Dereferences mDevice unchecked; both callers test it first. If Reset fails, mNeedsInit stays
// true, so the next attempt skips StopDevice and retries Reset directly.
bool WD3DUWindow::ResetDevice() {
  if (!mNeedsInit) StopDevice(false);
  D3DPRESENT_PARAMETERS params;
  if (!BuildPresentParameters(params)) return false;
  if (mDevice->Reset(&params) != D3D_OK) return false;
  // The result of StartDevice is ignored here; a successful Reset alone makes this return true.
  if (mNeedsInit) StartDevice(false);
  return true;
}

// A device-not-reset state triggers a Reset attempt. Any other non-OK level, such as a lost
// device, returns false and painting is skipped.
bool WD3DUWindow::IsReady() {
  if (!mDevice) return false;
  const HRESULT level = mDevice->TestCooperativeLevel();
  if (level == D3D_OK) return true;
  if (level == D3DERR_DEVICENOTRESET) return ResetDevice();
  return false;
}

LRESULT WD3DUWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  switch (msg) {
    case WM_SIZE:
      // Minimising or hiding tears down the window's state but keeps the device. Any other size
      // resets the device so the windowed back buffer follows the new client area.
      if (wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE) {
        if (mDevice && !mNeedsInit) StopDevice(false);
      } else {
        if (mDevice) ResetDevice();
        WindowCommandf("OnWindowSize");
      }
      break;
    case WM_PAINT:
      if (IsReady()) {
        D3DU_SetCurrentDevice(mDevice);
        D3DUWindowRender();
        mDevice->Present(nullptr, nullptr, nullptr, nullptr);
      }
      // Validated even when not ready, so Windows does not keep resending WM_PAINT.
      ValidateRect(hwnd, nullptr);
      return 0;
    // Reporting the background as erased keeps GDI from painting over the Direct3D output.
    case WM_ERASEBKGND:
      return 1;
    default:
      break;
  }
  return WWindow::WindowProc(hwnd, msg, wParam, lParam, callDefault);
}

// Checks the class, adapter index and current display mode, picks a recorded mode, creates the
// window, copies the mode settings into it and starts its device. Returns null on any failure.
WD3DUWindow* D3DU_CreateWindow(WClass* windowClass, uint32_t adapterIndex, WWindow* parent, uint32_t x, uint32_t y,
                               uint32_t width, uint32_t height, uint32_t bitsPerPixel, const char* title,
                               uint32_t style, uint32_t exStyle, bool fullScreen) {
  if (!windowClass) windowClass = WD3DUWindow::StaticGetClass();
  if (!windowClass->IsDerivedFrom(WD3DUWindow::StaticGetClass())) {
    LOG_Logf("D3DU_CreateWindow: Invalid window class");
    return nullptr;
  }
  if (adapterIndex >= sAdapters.GetCount()) {
    LOG_Logf("D3DU_CreateWindow: Invalid adapter index (%d/%d)", int(adapterIndex), int(sAdapters.GetCount()));
    return nullptr;
  }
  CD3DUDisplayAdapter* adapter = sAdapters[adapterIndex];
  D3DDISPLAYMODE current{};
  // adapterIndex is passed here as an ordinal, while `adapter` above was taken by table position.
  if (!sD3D || FAILED(sD3D->GetAdapterDisplayMode(adapterIndex, &current))) {
    LOG_Logf("D3DU_CreateWindow: Unable to acquire current display mode");
    return nullptr;
  }

  ID3DUDisplayMode* chosen = nullptr;
  // Full-screen needs an exact width and height. 32 bits prefers A8R8G8B8 over X8R8G8B8, and 16
  // prefers R5G6B5 over X1R5G5B5. Refresh rate is ignored, and the first match in enumeration
  // order wins. Any other bitsPerPixel matches nothing.
  if (fullScreen) {
    D3DFORMAT wanted[2] = {D3DFMT_UNKNOWN, D3DFMT_UNKNOWN};
    if (bitsPerPixel == 32) {
      wanted[0] = D3DFMT_A8R8G8B8;
      wanted[1] = D3DFMT_X8R8G8B8;
    } else if (bitsPerPixel == 16) {
      wanted[0] = D3DFMT_R5G6B5;
      wanted[1] = D3DFMT_X1R5G5B5;
    }
    for (uint32_t f = 0; f < 2 && !chosen && wanted[f] != D3DFMT_UNKNOWN; ++f)
      for (CD3DUDisplayMode* m : adapter->modes)
        if (m->width == width && m->height == height && m->format == wanted[f]) {
          chosen = m;
          break;
        }
  } else {
    // Windowed mode ignores width and height for mode choice and matches the desktop's size and
    // format. Refresh rate must also match unless the desktop reports 0, and the mode must be
    // windowable.
    for (CD3DUDisplayMode* m : adapter->modes)
      if (m->width == current.Width && m->height == current.Height && m->format == current.Format &&
          (current.RefreshRate == 0 || m->refreshRate == current.RefreshRate) && m->windowable) {
        chosen = m;
        break;
      }
  }

  WD3DUWindow* window = ObjCast<WD3DUWindow>(windowClass->New());
  if (!window) {
    LOG_Logf("D3DU_CreateWindow: Windowclass New() failed");
    return nullptr;
  }
  // A window without a handle fails at device creation.
  window->WindowCreate(parent ? parent : WIN_GetMainWindow(), x, y, width, height, title, style,
                       fullScreen ? exStyle | WS_EX_TOPMOST : exStyle, 0);
  // The mode fields are filled only when no device exists yet and a mode matched; otherwise they
  // keep their prior values.
  if (!window->mDevice && chosen) {
    window->mMode = chosen;
    window->mFullScreen = fullScreen;
    window->mBackBufferFormat = chosen->ModeGetBackBufferFormat();
    window->mDepthStencilFormat = chosen->ModeGetDepthStencilFormat();
    window->mModeWidth = chosen->ModeGetWidth();
    window->mModeHeight = chosen->ModeGetHeight();
    window->mAdapterOrdinal = adapter->ordinal;
    // The low 16 bits of VertexShaderVersion hold the shader version. For example, 0xFFFE0101
    // gives 0x0101, meaning hardware vertex shaders and no software flag, while 0 selects software
    // processing.
    window->mSoftwareVertexProcessing = (adapter->caps.VertexShaderVersion & 0xFFFFu) == 0;
  }
  if (!window->StartDevice(true)) {
    LOG_Logf("D3DU_CreateWindow: D3DUWindowInit failed");
    // The destructor calls StopDevice(true), which does nothing here because no device was made.
    delete window;
    return nullptr;
  }
  return window;
}

}  // namespace TRV
