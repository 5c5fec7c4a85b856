// Test controls of the layer: configuration, failing calls, the call log, lost
// devices and presented frames.
#include <cstdio>
#include <cstring>
#include <string>

#include "Device.h"
#include "win32/Windows.h"

namespace d3d8 {
namespace {

// One armed failure: a call whose name equals name fails while qualifier matches, or the rule's
// qualifier is kAny. A positive times counts the failures left; a negative count is never
// decremented, so the rule stays until ClearFailures or Reset.
struct FailRule {
  std::string name;
  uint32_t qualifier;
  int times;  // -1: forever
};

// Process-wide state shared by the public test controls and the detail functions the device code
// calls.
struct ControlState {
  Config config = DefaultConfig();
  std::vector<FailRule> failures;
  bool logging = false;
  bool keepData = false;
  // Calls recorded while logging is on, in call order. Each entry holds at most six arguments,
  // plus a byte copy when keepData is set.
  std::vector<Call> log;
  // Pointers to devices that are not owned here. Each Device adds itself in its constructor and
  // removes itself in its destructor, so every listed pointer refers to a live device.
  std::vector<detail::Device*> devices;
};

ControlState& State() {
  // Being a function-local static, the state is built on first use, whichever control or device
  // call comes first.
  static ControlState* state = new ControlState();  // lives to the end of the process
  return *state;
}

// The struct is zero-initialised, so every cap not set below reads as zero.
D3DCAPS8 DefaultCaps() {
  D3DCAPS8 caps{};
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.MaxTextureWidth = caps.MaxTextureHeight = 8192;
  caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = 8;
  caps.MaxActiveLights = 8;
  caps.MaxPrimitiveCount = 0xFFFFF;
  caps.MaxVertexIndex = 0xFFFFFF;
  caps.MaxStreams = 16;
  caps.MaxStreamStride = 255;
  caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
  caps.MaxVertexShaderConst = 96;
  caps.PixelShaderVersion = D3DPS_VERSION(1, 3);
  caps.MaxPixelShaderValue = 1.0f;
  return caps;
}

}  // namespace

// The single default adapter lists 4 formats times 6 sizes, which is 24 modes at 60 Hz. One extra
// 640x480 A1R5G5B5 mode brings the total to 25.
Config DefaultConfig() {
  AdapterConfig a;
  // The "%s" form copies the text, truncated to fit the fixed array and always terminated.
  std::snprintf(a.identifier.Driver, sizeof a.identifier.Driver, "%s", "trvsoft.drv");
  std::snprintf(a.identifier.Description, sizeof a.identifier.Description, "%s", "Software Rasteriser");
  // The first value goes in the upper 16 bits and the second in the lower 16, e.g. (4 << 16) | 8
  // is 0x00040008.
  a.identifier.DriverVersionHighPart = (4u << 16) | 8u;
  a.identifier.DriverVersionLowPart = (1u << 16) | 120u;
  a.identifier.VendorId = 0x1AF4;
  a.identifier.DeviceId = 0x0D38;
  a.identifier.SubSysId = 0;
  a.identifier.Revision = 1;
  a.caps = DefaultCaps();
  const UINT sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 960}, {1280, 1024}};
  const D3DFORMAT formats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
  for (D3DFORMAT f : formats)
    for (const auto& s : sizes) a.modes.push_back({s[0], s[1], 60, f});
  a.modes.push_back({640, 480, 60, D3DFMT_A1R5G5B5});
  // A windowed device that asks for D3DFMT_UNKNOWN takes this mode's format for its back buffer.
  a.desktop = {1280, 1024, 60, D3DFMT_X8R8G8B8};
  a.windowedFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
  a.depthFormats = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1, D3DFMT_D16, D3DFMT_D16_LOCKABLE, D3DFMT_D32,
                    D3DFMT_D24X8};
  Config c;
  c.adapters.push_back(a);
  return c;
}

void SetConfig(const Config& config) { State().config = config; }
const Config& GetConfig() { return State().config; }

// Returns the test controls to their defaults but keeps live devices. Each registered device has
// Restore called, and the targets they already built are not rebuilt from the new config.
void Reset() {
  ControlState& s = State();
  s.config = DefaultConfig();
  s.failures.clear();
  s.logging = false;
  s.keepData = false;
  s.log.clear();
  for (detail::Device* d : s.devices) {
    d->Restore();
  }
}

// A null name or a times of zero adds nothing. Rules are appended, so when two rules match the
// same call, the older one is used up first.
void FailCall(const char* name, uint32_t qualifier, int times) {
  if (!name || times == 0) return;
  State().failures.push_back({name, qualifier, times});
}

void ClearFailures() { State().failures.clear(); }

// Matches by pointer against the registered devices. A pointer that was never registered, or was
// already destroyed, does nothing.
void LoseDevice(IDirect3DDevice8* device) {
  for (detail::Device* d : State().devices)
    if (d == device) d->Lose();
}

void RestoreDevice(IDirect3DDevice8* device) {
  for (detail::Device* d : State().devices)
    if (d == device) d->Restore();
}

// Clearing first means the log only holds calls made after this start.
void StartCallLog() {
  State().log.clear();
  State().logging = true;
}
void StopCallLog() { State().logging = false; }
void KeepCallData(bool keep) { State().keepData = keep; }
const std::vector<Call>& CallLog() { return State().log; }

// Formats each entry as its name followed by its arguments in decimal, e.g. a call logged with 7
// and 1 becomes "SetRenderState(7, 1)". Kept data bytes are not printed.
std::vector<std::string> CallLogLines() {
  std::vector<std::string> lines;
  for (const Call& c : State().log) {
    std::string line = c.name;
    line += '(';
    for (int i = 0; i < c.argCount; ++i) {
      if (i) line += ", ";
      line += std::to_string(c.args[i]);
    }
    line += ')';
    lines.push_back(line);
  }
  return lines;
}

// Returns null for a pointer that is not a registered device.
const Frame* GetLastFrame(IDirect3DDevice8* device) {
  for (detail::Device* d : State().devices)
    if (d == device) return d->lastFrame();
  return nullptr;
}

// The class is registered once per process. The flag is set before the attempt, so a failed
// registration is not tried again.
HWND CreatePopupWindow(int width, int height, bool visible) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "D3D8Window";
    RegisterClassExA(&wc);
  }
  return CreateWindowExA(0, "D3D8Window", "", WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, width, height, nullptr,
                         nullptr, nullptr, nullptr);
}

// The back buffer size is left at zero, so BuildTarget takes the popup's client area, which is the
// width and height given. On failure, *window and *d3d may already hold objects the caller must
// release.
IDirect3DDevice8* CreateWindowedDevice(int width, int height, bool depth, bool visible, HWND* window,
                                       IDirect3D8** d3d) {
  *window = CreatePopupWindow(width, height, visible);
  *d3d = *window ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
  if (!*d3d) return nullptr;
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.hDeviceWindow = *window;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = depth ? TRUE : FALSE;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  IDirect3DDevice8* device = nullptr;
  // Adapter 0 with the HAL device type; any failure code is reduced to a null device.
  if ((*d3d)->CreateDevice(0, D3DDEVTYPE_HAL, *window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device) != D3D_OK)
    return nullptr;
  return device;
}

namespace detail {

// Scans rules in the order they were added and uses the first that matches. A positive count is
// decremented and the rule is erased at zero. The loop returns right after the erase, so the
// invalidated iterator is never advanced.
bool ShouldFail(const char* name, uint32_t qualifier) {
  auto& rules = State().failures;
  for (auto it = rules.begin(); it != rules.end(); ++it) {
    if (it->name != name || (it->qualifier != kAny && it->qualifier != qualifier)) continue;
    if (it->times > 0 && --it->times == 0) rules.erase(it);
    return true;
  }
  return false;
}

bool LogEnabled() { return State().logging; }

// Nothing is recorded while logging is off. Arguments past the sixth are dropped.
void LogCall(const char* name, std::initializer_list<uint32_t> args) {
  if (!State().logging) return;
  Call c;
  c.name = name;
  for (uint32_t a : args) {
    if (c.argCount == 6) break;
    c.args[c.argCount++] = a;
  }
  State().log.push_back(c);
}

// Attaches bytes to the most recent log entry, so it must follow that call's LogCall. Any earlier
// data on that entry is replaced. Nothing is stored unless both logging and keepData are on.
void LogCallData(const void* bytes, uint64_t size) {
  ControlState& s = State();
  if (!s.logging || !s.keepData || s.log.empty() || !bytes) return;
  const uint8_t* first = static_cast<const uint8_t*>(bytes);
  s.log.back().data.assign(first, first + size);
}

void RegisterDevice(Device* device) { State().devices.push_back(device); }

// Removes only the first matching entry; a pointer not in the list is ignored.
void UnregisterDevice(Device* device) {
  auto& v = State().devices;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (*it == device) {
      v.erase(it);
      return;
    }
}

// fn runs while the vector is being iterated, so it must not create or destroy devices: that would
// add or erase entries and invalidate the loop.
void ForEachDevice(void (*fn)(Device*)) {
  for (Device* d : State().devices) fn(d);
}

}  // namespace detail
}  // namespace d3d8
