// The factory: adapters, modes, format checks, device creation and the failure
// controls.
#include <cstring>

#include "DeviceFixture.h"

using namespace d3d8test;

namespace {

class AdapterTest : public DeviceTest {};

// The default configuration gives one adapter with a 1280x1024 X8R8G8B8 desktop. The test checks
// that the mode list has exactly one A1R5G5B5 entry, that index n (one past the last) is refused,
// and that the REF caps report vertex shader 1.1 in the low word.
TEST_F(AdapterTest, DefaultAdapterReportsItsModesAndDesktop) {
  d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_TRUE(d3d);
  ASSERT_EQ(d3d->GetAdapterCount(), 1u);
  D3DDISPLAYMODE desktop{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_EQ(desktop.Width, 1280u);
  EXPECT_EQ(desktop.Height, 1024u);
  EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
  const UINT n = d3d->GetAdapterModeCount(0);
  int a1r5g5b5 = 0, x8r8g8b8 = 0;
  for (UINT i = 0; i < n; ++i) {
    D3DDISPLAYMODE m{};
    ASSERT_EQ(d3d->EnumAdapterModes(0, i, &m), D3D_OK);
    a1r5g5b5 += m.Format == D3DFMT_A1R5G5B5;
    // Counts X8R8G8B8 modes at least 640 wide and no taller than the desktop; two or more must
    // exist.
    x8r8g8b8 += m.Format == D3DFMT_X8R8G8B8 && m.Width >= 640 && m.Height <= 1024;
  }
  EXPECT_EQ(a1r5g5b5, 1);
  EXPECT_GE(x8r8g8b8, 2);
  D3DDISPLAYMODE m{};
  EXPECT_EQ(d3d->EnumAdapterModes(0, n, &m), D3DERR_INVALIDCALL);
  D3DCAPS8 caps{};
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
  EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF, 0x0101u);
  EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_REF);
}

// The configuration is narrowed to R5G6B5 as the only windowed format, D16 as the only depth
// format, and two 800x600 modes. Full-screen needs a mode in the display format, windowed needs a
// listed windowed format, and the back buffer format must equal the display format.
TEST_F(AdapterTest, DeviceTypeAndFormatChecksFollowTheConfiguration) {
  d3d8::Config config = d3d8::DefaultConfig();
  config.adapters[0].windowedFormats = {D3DFMT_R5G6B5};
  config.adapters[0].depthFormats = {D3DFMT_D16};
  config.adapters[0].modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}};
  d3d8::SetConfig(config);
  d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_TRUE(d3d);
  struct Case {
    D3DFORMAT display, back;
    BOOL windowed;
    HRESULT want;
  } cases[] = {
      {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE, D3D_OK},
      {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3DERR_NOTAVAILABLE},  // not windowable here
      {D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE, D3D_OK},
      {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, FALSE, D3DERR_NOTAVAILABLE},  // no such mode
      {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE, D3DERR_NOTAVAILABLE},    // formats differ
  };
  // The streamed values name the failing case in the test output.
  for (const Case& c : cases)
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, c.display, c.back, c.windowed), c.want)
        << c.display << " " << c.back << " " << c.windowed;
  struct DepthCase {
    D3DFORMAT format;
    HRESULT want;
  } depths[] = {{D3DFMT_D24S8, D3DERR_NOTAVAILABLE}, {D3DFMT_D15S1, D3DERR_NOTAVAILABLE}, {D3DFMT_D16, D3D_OK}};
  for (const DepthCase& c : depths) {
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     c.format),
              c.want)
        << c.format;
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, c.format), c.want);
  }
  // A texture format check is not limited by the depth list.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
}

TEST_F(AdapterTest, NamedCallsFailOnRequest) {
  d3d8::Config config = d3d8::DefaultConfig();
  // A second adapter makes index 1 valid, so only the forced failure can refuse it below.
  config.adapters.push_back(config.adapters[0]);
  d3d8::SetConfig(config);
  d3d8::FailCall("Direct3DCreate8", d3d8::kAny, 1);
  // The first create uses up the single forced failure.
  EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
  // Returns null without the forced failure, which is already spent, so the wrong SDK version
  // alone causes the refusal.
  EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION - 1), nullptr);
  d3d = Direct3DCreate8(D3D_SDK_VERSION);  // the one failure is spent
  ASSERT_TRUE(d3d);

  // The value 1 narrows the failure: adapter 0 still answers. With no count, adapter 1 keeps
  // failing until ClearFailures.
  d3d8::FailCall("GetAdapterIdentifier", 1);
  D3DADAPTER_IDENTIFIER8 id{};
  EXPECT_EQ(d3d->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &id), D3D_OK);
  EXPECT_STRNE(id.Description, "");
  EXPECT_EQ(d3d->GetAdapterIdentifier(1, D3DENUM_NO_WHQL_LEVEL, &id), D3DERR_INVALIDCALL);
  EXPECT_EQ(d3d->GetAdapterIdentifier(1, D3DENUM_NO_WHQL_LEVEL, &id), D3DERR_INVALIDCALL);  // until cleared
  d3d8::ClearFailures();
  EXPECT_EQ(d3d->GetAdapterIdentifier(1, D3DENUM_NO_WHQL_LEVEL, &id), D3D_OK);

  // With no narrowing value, the forced CheckDeviceType failure reports NOTAVAILABLE, not
  // INVALIDCALL.
  d3d8::FailCall("CheckDeviceType");
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_NOTAVAILABLE);
  d3d8::ClearFailures();

  window = MakeWindow(32, 16);
  // The failure is matched to the mixed vertex processing flag. A create with software processing
  // then succeeds with the same parameters.
  d3d8::FailCall("CreateDevice", D3DCREATE_MIXED_VERTEXPROCESSING);
  D3DPRESENT_PARAMETERS p = WindowedParams(window);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &p, &device),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device, nullptr);
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
  // A windowed back buffer takes the client size.
  EXPECT_EQ(p.BackBufferWidth, 32u);
  EXPECT_EQ(p.BackBufferHeight, 16u);
}

// Each case must fail with some negative HRESULT and leave the out-pointer null. The 700x500 size
// has no matching mode, and R5G6B5 cannot be windowed on the X8R8G8B8 desktop. The final
// full-screen 640x480 R5G6B5 device shows that the default configuration has that mode.
TEST_F(AdapterTest, DeviceCreationRefusesWhatTheAdapterCannotDo) {
  d3d = Direct3DCreate8(D3D_SDK_VERSION);
  window = MakeWindow(32, 16);
  struct Case {
    const char* what;
    BOOL windowed;
    UINT width, height;
    D3DFORMAT format, depth;
    DWORD behaviour;
  } cases[] = {
      {"no vertex processing flag", TRUE, 0, 0, D3DFMT_X8R8G8B8, D3DFMT_D16, 0},
      {"two vertex processing flags", TRUE, 0, 0, D3DFMT_X8R8G8B8, D3DFMT_D16,
       D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING},
      {"full-screen size without a mode", FALSE, 700, 500, D3DFMT_X8R8G8B8, D3DFMT_D16,
       D3DCREATE_SOFTWARE_VERTEXPROCESSING},
      {"windowed 16-bit on a 32-bit desktop", TRUE, 0, 0, D3DFMT_R5G6B5, D3DFMT_D16,
       D3DCREATE_SOFTWARE_VERTEXPROCESSING},
      {"unknown depth format", TRUE, 0, 0, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
  };
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS p = WindowedParams(window);
    p.Windowed = c.windowed;
    p.BackBufferWidth = c.width;
    p.BackBufferHeight = c.height;
    p.BackBufferFormat = c.format;
    p.AutoDepthStencilFormat = c.depth;
    IDirect3DDevice8* d = nullptr;
    // EXPECT_LT accepts any failure code, because the cases may be refused with different codes.
    EXPECT_LT(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, c.behaviour, &p, &d), 0) << c.what;
    EXPECT_EQ(d, nullptr) << c.what;
  }
  D3DPRESENT_PARAMETERS full = WindowedParams(window);
  full.Windowed = FALSE;
  full.BackBufferWidth = 640;
  full.BackBufferHeight = 480;
  full.BackBufferFormat = D3DFMT_R5G6B5;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &full, &device), D3D_OK);
}

// The device holds a reference on the factory, and a resource holds one on its device. Releasing
// them in shutdown order must keep each owner alive until its last dependent goes.
TEST_F(AdapterTest, ReferencesKeepFactoryAndDeviceAlive) {
  MakeDevice();
  IDirect3DVertexBuffer8* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
  // The factory goes first, as at shutdown; the device still answers.
  EXPECT_EQ(d3d->Release(), 1u);  // the device holds the last reference
  // Cleared so TearDown does not release the factory a second time.
  d3d = nullptr;
  D3DCAPS8 caps{};
  EXPECT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  IDirect3D8* again = nullptr;
  ASSERT_EQ(device->GetDirect3D(&again), D3D_OK);
  // GetDirect3D adds a reference, so releasing it brings the count back to the device's one.
  EXPECT_EQ(again->Release(), 1u);
  // The buffer keeps the device after the caller lets it go.
  EXPECT_EQ(device->Release(), 1u);
  IDirect3DDevice8* owner = nullptr;
  ASSERT_EQ(vb->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner, device);
  // GetDevice added a reference; releasing it leaves only the buffer's own.
  EXPECT_EQ(owner->Release(), 1u);
  BYTE* data = nullptr;
  EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Release(), 0u);  // frees buffer, device and factory
  // The buffer's last release already freed the device, so TearDown must not touch it.
  device = nullptr;
}

// Each line is the call name followed by its arguments in decimal. D3DCMP_LESS logs as 2 and
// D3DTOP_LERP as 26. Calls made after StopCallLog, such as the later SetRenderState, are not
// recorded.
TEST_F(AdapterTest, CallLogRecordsNamesAndArguments) {
  MakeDevice();
  d3d8::StartCallLog();
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_LERP);
  device->LightEnable(0, TRUE);
  d3d8::StopCallLog();
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  std::vector<std::string> want = {"SetRenderState(" + std::to_string(D3DRS_ZFUNC) + ", 2)",
                                   "SetTextureStageState(1, " + std::to_string(D3DTSS_COLOROP) + ", 26)",
                                   "LightEnable(0, 1)"};
  EXPECT_EQ(d3d8::CallLogLines(), want);
}

// KeepCallData copies vertex bytes only for user-memory draws logged after it is turned on. The
// copy covers exactly the vertices the draw uses: a two-line list takes 4 vertices, and a
// one-segment strip takes 2. A zero-primitive draw is still logged, but with no data.
TEST_F(AdapterTest, CallLogKeepsUserVerticesOnlyWhenAsked) {
  MakeDevice();
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  const V lines[5] = {{1, 2, 3, 0xFF00FF00}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}, {99, 99, 99, 99}};
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  d3d8::StartCallLog();
  device->DrawPrimitiveUP(D3DPT_LINELIST, 2, lines, sizeof(V));
  d3d8::KeepCallData(true);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  device->DrawPrimitiveUP(D3DPT_LINELIST, 2, lines, sizeof(V));  // the fifth vertex is not part of the draw
  device->DrawPrimitiveUP(D3DPT_LINESTRIP, 1, lines + 1, sizeof(V));
  device->DrawPrimitiveUP(D3DPT_LINELIST, 0, lines, sizeof(V));
  d3d8::StopCallLog();
  device->DrawPrimitiveUP(D3DPT_LINELIST, 1, lines, sizeof(V));
  const auto& log = d3d8::CallLog();
  // There are five entries: the first draw, the state change, three draws after the switch, and no
  // entry for the draw after StopCallLog.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_TRUE(log[0].data.empty());  // recorded before the switch
  EXPECT_TRUE(log[1].data.empty());  // not a user-memory draw
  ASSERT_EQ(log[2].data.size(), 4 * sizeof(V));
  EXPECT_EQ(std::memcmp(log[2].data.data(), lines, 4 * sizeof(V)), 0);
  ASSERT_EQ(log[3].data.size(), 2 * sizeof(V));
  EXPECT_EQ(std::memcmp(log[3].data.data(), lines + 1, 2 * sizeof(V)), 0);
  EXPECT_TRUE(log[4].data.empty());
  // After Reset, a new log again records draws without data.
  d3d8::Reset();  // switches the copy off again
  d3d8::StartCallLog();
  device->DrawPrimitiveUP(D3DPT_LINELIST, 1, lines, sizeof(V));
  ASSERT_EQ(d3d8::CallLog().size(), 1u);
  EXPECT_TRUE(d3d8::CallLog()[0].data.empty());
  d3d8::StopCallLog();
}

}  // namespace
