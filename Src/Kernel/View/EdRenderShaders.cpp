// The render window's shaders, assembled from source files named after them and
// kept for the window's life, and the vertex shader constants every entity draw
// loads first.
#include <strings.h>

#include <cstring>

#include "Core/Disk.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "View/EdRenderWindow.h"
#include "View/RenderFiles.h"
#include "d3dx8/d3dx8.h"

namespace TRV {

namespace {

// Shader text is small; a file larger than this is not a shader.
constexpr uint32_t kMaxShaderFile = 1u << 20;

// The whole file as text (NUL-terminated); false when it cannot be opened. Only
// what was read is allocated.
bool ReadShaderFile(const char* path, TDatArray<char>& text) {
  IFileRead* file = DISK_OpenFileRead(path);
  if (!file) return false;
  const uint32_t size = file->FileSize();
  text.Clear();
  char chunk[4096];
  uint32_t done = 0;
  while (done < size && done < kMaxShaderFile) {
    const uint32_t want = size - done < sizeof(chunk) ? size - done : uint32_t(sizeof(chunk));
    if (!file->FileRead(chunk, want)) break;
    std::memcpy(&text[text.Add(want)], chunk, want);
    done += want;
  }
  text.AddItem('\0');
  file->FileClose();
  return true;
}

// The cached handle of `name` (any case); 0 when not cached.
uint32_t FindCached(const TDatArray<CDatString>& names, const TDatArray<uint32_t>& handles, const char* name) {
  for (uint32_t i = 0; i < names.GetCount(); ++i)
    if (strcasecmp(*names[i], name) == 0) return handles[i];
  return 0;
}

}  // namespace

bool WEdRenderWindow::RenderShaderNameIsUsable(const char* name) {
  if (RenderIsBareName(name)) return true;
  if (RenderNoteName(mRefusedShaderNames, name))
    LOG_Logf("DEBUG: Shader name \"%s\" is not a bare name; not loaded", name);
  return false;
}

uint32_t WEdRenderWindow::LocateVertexShader(const char* name) {
  if (!name) return RENDER_VERTEX_FVF;
  if (uint32_t handle = FindCached(mVertexShaderNames, mVertexShaders, name)) return handle;
  if (!RenderShaderNameIsUsable(name)) return 0;
  CDatString path;
  path.Setf("%s.vsh", name);
  TDatArray<char> text;
  if (!ReadShaderFile(*path, text)) {
    LOG_Logf("LocateVertexShader: Unable to open vertex shader file %s", *path);
    return 0;
  }
  DWORD declaration[MAX_FVF_DECL_SIZE];
  uint32_t handle = 0;
  if (SUCCEEDED(D3DXDeclaratorFromFVF(RENDER_VERTEX_FVF, declaration)))
    handle = D3DU_CreateVertexShader(text.GetData(), reinterpret_cast<uint32_t*>(declaration));
  if (!handle) {
    LOG_Logf("LocateVertexShader: Unable to create vertex shader %s", *path);
    return 0;
  }
  mVertexShaderNames.AddItem(CDatString(name));
  mVertexShaders.AddItem(handle);
  return handle;
}

uint32_t WEdRenderWindow::LocatePixelShader(const char* name) {
  if (!name) return 0;
  if (uint32_t handle = FindCached(mPixelShaderNames, mPixelShaders, name)) return handle;
  if (!RenderShaderNameIsUsable(name)) return 0;
  CDatString path;
  path.Setf("%s.psh", name);
  TDatArray<char> text;
  if (!ReadShaderFile(*path, text)) {
    LOG_Logf("LocatePixelShader: Unable to open pixel shader file %s", *path);
    return 0;
  }
  const uint32_t handle = D3DU_CreatePixelShader(text.GetData());
  if (!handle) {
    LOG_Logf("LocatePixelShader: Unable to create pixel shader %s", *path);
    return 0;
  }
  mPixelShaderNames.AddItem(CDatString(name));
  mPixelShaders.AddItem(handle);
  return handle;
}

void WEdRenderWindow::RenderSetShaderConstants() {
  IDirect3DDevice8* device = D3DU_GetDevice();
  if (!device) return;
  D3DXMATRIX w, v, p;
  device->GetTransform(D3DTS_WORLD, &w);
  device->GetTransform(D3DTS_VIEW, &v);
  device->GetTransform(D3DTS_PROJECTION, &p);
  D3DXMATRIX vp, wvp, wv, wT, vpT, wvpT, wvT;
  D3DXMatrixMultiply(&vp, &v, &p);
  D3DXMatrixMultiply(&wvp, &w, &vp);
  D3DXMatrixMultiply(&wv, &w, &v);
  D3DXMatrixTranspose(&wT, &w);
  D3DXMatrixTranspose(&vpT, &vp);
  D3DXMatrixTranspose(&wvpT, &wvp);
  D3DXMatrixTranspose(&wvT, &wv);

  // A unit direction in the x-z plane turning about y at one radian a second:
  // (0, 0, 1) turned by the Euler angles (0, 0, t).
  const float t = TIME_GetTimeRaw();
  const VAxes3 turned(VEulers3(0.0f, 0.0f, t));
  const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const float constants[4] = {1.0f, 2.0f, 0.5f, -1.0f};
  const float spin[4] = {turned.z.x, turned.z.y, turned.z.z, 0.0f};
  const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float time[4] = {t, 0.0f, 0.0f, 0.0f};
  device->SetVertexShaderConstant(0, zero, 1);
  device->SetVertexShaderConstant(1, constants, 1);
  device->SetVertexShaderConstant(4, &wT, 4);
  device->SetVertexShaderConstant(8, &vpT, 4);
  device->SetVertexShaderConstant(12, &wvpT, 4);
  device->SetVertexShaderConstant(16, &wvT, 4);
  device->SetVertexShaderConstant(20, spin, 1);
  device->SetVertexShaderConstant(21, ones, 1);
  device->SetVertexShaderConstant(22, zero, 1);
  device->SetVertexShaderConstant(23, time, 1);
  device->SetVertexShaderConstant(24, &w, 4);
  device->SetVertexShaderConstant(28, &vp, 4);
  device->SetVertexShaderConstant(32, &wvp, 4);
  device->SetVertexShaderConstant(36, &wv, 4);
}

}  // namespace TRV
