// Fuzzes shader creation over arbitrary token arrays: the device decodes and checks
// them, and a shader it accepts is run by a small draw.
#include <cstring>
#include <vector>

#include "d3d8/TestControl.h"
#include "d3d8/d3d8.h"
#include "win32/Windows.h"

namespace {

IDirect3DDevice8* Device() {
  static IDirect3DDevice8* device = [] {
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* d = d3d8::CreateWindowedDevice(8, 8, false, false, &window, &d3d);
    d3d->Release();
    return d;
  }();
  return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  IDirect3DDevice8* device = Device();
  // First byte: vertex or pixel shader and version; the rest: tokens, ended for them.
  std::vector<DWORD> tokens(1 + (size - 1) / 4 + 1, 0);
  const bool pixel = data[0] & 1;
  tokens[0] = pixel ? D3DPS_VERSION(1, data[0] >> 1 & 3) : D3DVS_VERSION(1, data[0] >> 1 & 1);
  std::memcpy(tokens.data() + 1, data + 1, size - 1);
  tokens.back() = 0x0000FFFFu;
  const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(3, D3DVSDT_FLOAT3),
                               D3DVSD_REG(5, D3DVSDT_D3DCOLOR), D3DVSD_END()};
  DWORD handle = 0;
  struct V {
    float x, y, z, nx, ny, nz;
    uint32_t c;
  } tri[3] = {{-1, -1, 0.5f, 0, 0, 1, 0xFFFFFFFFu}, {1, -1, 0.5f, 0, 1, 0, 0xFF00FF00u}, {0, 1, 0.5f, 1, 0, 0, 0}};
  if (pixel) {
    if (device->CreatePixelShader(tokens.data(), &handle) != D3D_OK) return 0;
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    device->SetPixelShader(handle);
  } else {
    if (device->CreateVertexShader(declaration, tokens.data(), &handle, 0) != D3D_OK) return 0;
    device->SetVertexShader(handle);
    device->SetPixelShader(0);
  }
  device->BeginScene();
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V));
  device->EndScene();
  device->SetPixelShader(0);
  device->SetVertexShader(D3DFVF_XYZ);
  if (pixel)
    device->DeletePixelShader(handle);
  else
    device->DeleteVertexShader(handle);
  return 0;
}
