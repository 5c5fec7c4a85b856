// The device: buffer locks, resets, lost devices, draw validation, shaders, clearing
// and presenting into the window.
#include <cstring>

#include "DeviceFixture.h"
#include "win32/GdiBackEnd.h"

using namespace d3d8test;

namespace {

class DeviceStateTest : public DeviceTest {};

// The buffer is a 1200-byte dynamic system-memory buffer. Each successful lock must return base
// plus offset, which relies on the storage staying at one address across locks, even after
// DISCARD. A size of 0 locks to the end. A range ending past 1200, as 1100+200 = 1300 does, fails.
// An offset of 1199 with size 1 is the last legal byte.
TEST_F(DeviceStateTest, VertexBufferLockProtocol) {
  MakeDevice();
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(100 * 12, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFVF_XYZ,
                                       D3DPOOL_SYSTEMMEM, &vb),
            D3D_OK);
  BYTE* p = nullptr;
  // Fill the first ten vertices with a marker.
  ASSERT_EQ(vb->Lock(0, 120, &p, D3DLOCK_DISCARD), D3D_OK);
  std::memset(p, 0xAB, 120);
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  struct Case {
    const char* what;
    UINT offset, size;
    DWORD flags;
    HRESULT want;
    ptrdiff_t at;  // offset of the pointer from the start
  } cases[] = {
      {"append after the data", 120, 240, D3DLOCK_NOOVERWRITE, D3D_OK, 120},
      {"whole buffer", 0, 0, 0, D3D_OK, 0},
      {"discard", 0, 1200, D3DLOCK_DISCARD, D3D_OK, 0},
      {"last byte", 1199, 1, D3DLOCK_NOOVERWRITE, D3D_OK, 1199},
      {"past the end", 1100, 200, D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL, 0},
      {"offset past the end", 1201, 0, 0, D3DERR_INVALIDCALL, 0},
      {"both promises", 0, 12, D3DLOCK_NOOVERWRITE | D3DLOCK_DISCARD, D3DERR_INVALIDCALL, 0},
  };
  BYTE* base = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &base, 0), D3D_OK);
  ASSERT_EQ(vb->Unlock(), D3D_OK);
  for (const Case& c : cases) {
    p = nullptr;
    EXPECT_EQ(vb->Lock(c.offset, c.size, &p, c.flags), c.want) << c.what;
    if (c.want == D3D_OK) {
      EXPECT_EQ(p - base, c.at) << c.what;
      EXPECT_EQ(vb->Unlock(), D3D_OK);
    }
  }
  // No-overwrite keeps earlier data: the marker is still there.
  ASSERT_EQ(vb->Lock(120, 12, &p, D3DLOCK_NOOVERWRITE), D3D_OK);
  EXPECT_EQ(base[0], 0xAB);
  EXPECT_EQ(base[119], 0xAB);
  // A second lock while locked is refused; so is unlocking twice.
  EXPECT_EQ(vb->Lock(0, 12, &p, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  // The single forced Lock failure reports INVALIDCALL, the same code as a misuse.
  d3d8::FailCall("Lock", d3d8::kAny, 1);
  EXPECT_EQ(vb->Lock(0, 12, &p, 0), D3DERR_INVALIDCALL);
  vb->Release();

  IDirect3DVertexBuffer8* still = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(120, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &still), D3D_OK);
  EXPECT_EQ(still->Lock(0, 0, &p, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);  // only dynamic buffers discard
  still->Release();
}

// The live default-pool index buffer blocks Reset, while the managed texture does not. An 8x8
// texture with 0 levels gets the full chain of 8, 4, 2 and 1, which is 4 levels.
TEST_F(DeviceStateTest, ResetIsRefusedWhileDefaultPoolResourcesLive) {
  MakeDevice(64, 48);
  IDirect3DIndexBuffer8* ib = nullptr;
  IDirect3DTexture8* managed = nullptr;
  ASSERT_EQ(device->CreateIndexBuffer(65536, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), D3D_OK);
  ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
  EXPECT_EQ(managed->GetLevelCount(), 4u);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  D3DPRESENT_PARAMETERS p = WindowedParams(window);
  EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
  ib->Release();
  d3d8::FailCall("Reset", d3d8::kAny, 1);
  // Uses up the one forced failure, so the next Reset is the first to succeed.
  EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
  // Resizes the window before Reset. With width and height 0, Reset takes the new client size for
  // the back buffer and viewport.
  SetWindowPos(window, nullptr, 0, 0, 40, 30, SWP_NOZORDER | SWP_NOMOVE);
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  // The new back buffer has the new client size; states are back to defaults.
  EXPECT_EQ(p.BackBufferWidth, 40u);
  EXPECT_EQ(p.BackBufferHeight, 30u);
  D3DVIEWPORT8 vp{};
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 40u);
  DWORD cull = 0;
  device->GetRenderState(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW));
  // The managed texture survived and still works.
  D3DLOCKED_RECT r{};
  // Level 3 is the 1x1 level of the chain.
  EXPECT_EQ(managed->LockRect(3, &r, nullptr, 0), D3D_OK);
  EXPECT_EQ(managed->UnlockRect(3), D3D_OK);
  managed->Release();
}

// A lost device reports DEVICELOST from both calls. After RestoreDevice, TestCooperativeLevel
// moves to DEVICENOTRESET while Present still says lost. Only Reset returns both calls to D3D_OK.
TEST_F(DeviceStateTest, LostDeviceSequence) {
  MakeDevice();
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  d3d8::LoseDevice(device);
  D3DPRESENT_PARAMETERS p = WindowedParams(window);
  struct Step {
    // A null act only checks the two results for the current state.
    void (*act)(IDirect3DDevice8*);
    HRESULT cooperative, present;
  } steps[] = {
      {nullptr, D3DERR_DEVICELOST, D3DERR_DEVICELOST},
      {[](IDirect3DDevice8* d) { d3d8::RestoreDevice(d); }, D3DERR_DEVICENOTRESET, D3DERR_DEVICELOST},
  };
  for (const Step& s : steps) {
    if (s.act) s.act(device);
    EXPECT_EQ(device->TestCooperativeLevel(), s.cooperative);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), s.present);
  }
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Reset while still lost is refused.
  d3d8::LoseDevice(device);
  EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);
  // Restored before the fixture releases the device in TearDown.
  d3d8::RestoreDevice(device);
}

struct Vertex {
  float x, y, z;
};

// The stream holds 4 vertices and the index buffer holds 6 indices, 0 1 2 1 2 3. A base vertex of
// 1 turns index 3 into vertex 4, past the stream, while the first triangle reaches only vertex 3.
// Starting at index 3 with 2 triangles needs indices up to 8, past the 6. A two-triangle strip
// from vertex 1 needs vertex 4.
TEST_F(DeviceStateTest, DrawsAreValidatedAgainstTheBoundBuffers) {
  MakeDevice();
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(Vertex), 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
  BYTE* p = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
  const uint16_t indices[6] = {0, 1, 2, 1, 2, 3};
  std::memcpy(p, indices, sizeof indices);
  ib->Unlock();
  device->SetStreamSource(0, vb, sizeof(Vertex));
  ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ), D3D_OK);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // outside a scene
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
  struct Case {
    const char* what;
    UINT base;
    bool indexed;
    UINT first, count;
    D3DPRIMITIVETYPE type;
    HRESULT want;
  } cases[] = {
      {"two triangles", 0, true, 0, 2, D3DPT_TRIANGLELIST, D3D_OK},
      {"base vertex pushes index 3 out", 1, true, 0, 2, D3DPT_TRIANGLELIST, D3DERR_INVALIDCALL},
      {"base vertex, first triangle only", 1, true, 0, 1, D3DPT_TRIANGLELIST, D3D_OK},
      {"indices past the index buffer", 0, true, 3, 2, D3DPT_TRIANGLELIST, D3DERR_INVALIDCALL},
      {"strip of four vertices", 0, false, 0, 2, D3DPT_TRIANGLESTRIP, D3D_OK},
      {"strip one vertex too far", 0, false, 1, 2, D3DPT_TRIANGLESTRIP, D3DERR_INVALIDCALL},
      {"no primitives", 0, false, 0, 0, D3DPT_TRIANGLELIST, D3DERR_INVALIDCALL},
      {"lines", 0, false, 0, 2, D3DPT_LINELIST, D3D_OK},
  };
  for (const Case& c : cases) {
    // The base vertex is set again before every case, so one case's base does not leak into the
    // next.
    device->SetIndices(ib, c.base);
    HRESULT hr = c.indexed ? device->DrawIndexedPrimitive(c.type, 0, 4, c.first, c.count)
                           : device->DrawPrimitive(c.type, c.first, c.count);
    EXPECT_EQ(hr, c.want) << c.what;
  }
  // Without a shader nothing draws.
  EXPECT_EQ(device->SetVertexShader(0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ), D3D_OK);
  // Unbinding by release: the buffer goes, later draws find no stream.
  vb->Release();
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  const Vertex tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // A user-memory draw does not need stream 0, so it still works with no bound buffer.
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex)), D3D_OK);
  const uint16_t bad[3] = {0, 1, 3};
  // Index 3 is outside the 3 vertices the call declares.
  EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, bad, D3DFMT_INDEX16, tri, sizeof(Vertex)),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device->EndScene(), D3D_OK);
  ib->Release();
}

// Declaration handles have the low bit set, so they cannot be read as vertex-format codes. fixed +
// 2 is also odd but names no shader. A register listed twice fails the declaration.
TEST_F(DeviceStateTest, ShaderHandlesAndVertexFormats) {
  MakeDevice();
  const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                               D3DVSD_END()};
  DWORD fixed = 0;
  ASSERT_EQ(device->CreateVertexShader(declaration, nullptr, &fixed, 0), D3D_OK);
  EXPECT_EQ(fixed & 1u, 1u);  // never a vertex-format code
  EXPECT_EQ(device->SetVertexShader(fixed), D3D_OK);
  EXPECT_EQ(device->SetVertexShader(fixed + 2), D3DERR_INVALIDCALL);  // no such shader
  const DWORD twice[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                         D3DVSD_END()};
  DWORD h = 0;
  EXPECT_EQ(device->CreateVertexShader(twice, nullptr, &h, 0), D3DERR_INVALIDCALL);
  struct Case {
    DWORD fvf;
    HRESULT want;
  } formats[] = {
      {0x2803D2, D3D_OK},
      {D3DFVF_XYZ | D3DFVF_TEX8, D3D_OK},
      {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DERR_INVALIDCALL},
      {D3DFVF_XYZ | D3DFVF_PSIZE, D3DERR_INVALIDCALL},
      {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(1), D3DERR_INVALIDCALL},  // size of an absent set
  };
  for (const Case& c : formats) EXPECT_EQ(device->SetVertexShader(c.fvf), c.want) << std::hex << c.fvf;
  EXPECT_EQ(device->DeleteVertexShader(fixed), D3D_OK);
  // A deleted handle cannot be deleted again.
  EXPECT_EQ(device->DeleteVertexShader(fixed), D3DERR_INVALIDCALL);
  // Pixel shader handle 0 is accepted; 3 names no shader.
  EXPECT_EQ(device->SetPixelShader(0), D3D_OK);
  EXPECT_EQ(device->SetPixelShader(3), D3DERR_INVALIDCALL);
}

// The viewport covers x 8..15 and y 6..11 of the 16x12 target. Cut to it, the rectangle 0,0,12,9
// clears only x 8..11 and y 6..8. The cases test both sides of each edge in the frame and in the
// window DC. 0xFF0A141E is the first clear colour, XRGB(10, 20, 30).
TEST_F(DeviceStateTest, ClearedFrameReachesTheWindow) {
  MakeDevice(16, 12);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(10, 20, 30), 1.0f, 0), D3D_OK);
  // A viewport in the lower right quarter and a rectangle clear cut to it.
  D3DVIEWPORT8 vp{8, 6, 8, 6, 0, 1};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  D3DRECT r{0, 0, 12, 9};
  ASSERT_EQ(device->Clear(1, &r, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  struct Case {
    int x, y;
    uint32_t argb;
  } cases[] = {{0, 0, 0xFF0A141E}, {7, 5, 0xFF0A141E}, {8, 6, 0xFFFF0000}, {11, 8, 0xFFFF0000},
               {12, 8, 0xFF0A141E}, {11, 9, 0xFF0A141E}, {15, 11, 0xFF0A141E}};
  HDC dc = GetDC(window);
  for (const Case& c : cases) {
    EXPECT_EQ(FramePixel(device, c.x, c.y), c.argb) << c.x << "," << c.y;
    EXPECT_EQ(GetPixel(dc, c.x, c.y), RGB((c.argb >> 16) & 0xFF, (c.argb >> 8) & 0xFF, c.argb & 0xFF))
        << c.x << "," << c.y;
  }
  ReleaseDC(window, dc);
  D3DVIEWPORT8 outside{10, 0, 8, 4, 0, 1};
  // A viewport from x 10 that is 8 wide ends at 18, past the 16-pixel target.
  EXPECT_EQ(device->SetViewport(&outside), D3DERR_INVALIDCALL);
  // A flag bit outside TARGET, ZBUFFER and STENCIL makes the clear fail.
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL | 8, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

// 0x0F per channel keeps its top 5 bits for red and blue, giving 1, which reads back as 0x08, and
// its top 6 bits for green, giving 3, which reads back as 0x0C. The read is at 639,479, since the
// full-screen frame is 640x480, not the 16x16 window.
TEST_F(DeviceStateTest, SixteenBitBackBufferKeepsItsPrecision) {
  d3d = Direct3DCreate8(D3D_SDK_VERSION);
  window = MakeWindow(16, 16);
  D3DPRESENT_PARAMETERS p = WindowedParams(window);
  p.Windowed = FALSE;
  p.BackBufferWidth = 640;
  p.BackBufferHeight = 480;
  p.BackBufferFormat = D3DFMT_R5G6B5;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0x0F, 0x0F, 0x0F), 1.0f, 0);
  device->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(FramePixel(device, 639, 479), 0xFF080C08u);
}

// With 1 MiB of video memory, 1024x1024x4 = 4 MiB cannot fit, while 256x256x4 = 262144 bytes fits
// and is returned on release. A 16x16 texture has at most 5 levels, so 6 is refused.
TEST_F(DeviceStateTest, TexturesCountAgainstVideoMemory) {
  d3d8::Config config = d3d8::DefaultConfig();
  config.videoMemory = 1 << 20;
  d3d8::SetConfig(config);
  MakeDevice();
  IDirect3DTexture8* t = nullptr;
  EXPECT_EQ(device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3DERR_OUTOFVIDEOMEMORY);
  ASSERT_EQ(device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
  EXPECT_EQ(device->GetAvailableTextureMem(), (1u << 20) - 256u * 256u * 4u);
  t->Release();
  EXPECT_EQ(device->GetAvailableTextureMem(), 1u << 20);
  EXPECT_EQ(device->CreateTexture(16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
  // Under this configuration an R5G6B5 texture is refused, even as a single level.
  EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
}

}  // namespace
