/*
 * Exercises the D3DU layer against the controllable d3d8 device and the scripted win32 user.
 * d3d8::StartCallLog records each device call as a "Name(args)" line, which tests compare with
 * expected sequences, while FailCall, SetConfig and LoseDevice steer what the device reports.
 * WD3DUTestWindow counts its init, shutdown, render and OnWindowSize calls in gHooks. SetUp clears
 * both test layers and the counts; TearDown deletes the window, shuts the layer down and clears
 * them again, so each test starts from a fresh device configuration.
 */
#include "View/D3DU.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Core/tests/LogCapture.h"
#include "d3d8/FramePng.h"
#include "d3d8/TestControl.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

using namespace TRV;

namespace {

// What the test window's hooks saw.
struct SHookCounts {
  // The hooks bump these, since the layer calls the hooks rather than the test. initResult lets a
  // test make the init hook refuse, and clear is the colour the render hook fills the target with.
  int inits = 0, shutdowns = 0, renders = 0, sizeCommands = 0;
  bool initResult = true;
  CD3DUColor clear{0.25f, 0.5f, 0.75f, 1.0f};
};
SHookCounts gHooks;

}  // namespace

// A device window whose hooks count their calls and whose frame is a clear.
class WD3DUTestWindow : public WD3DUWindow {
  TRV_DECLARE_CLASS(WD3DUTestWindow, WClass)
 public:
  // Returning false here is what makes D3DU_CreateWindow fail in the "init hook refuses" row.
  bool D3DUWindowInit() override {
    ++gHooks.inits;
    return gHooks.initResult;
  }
  bool D3DUWindowShutdown() override {
    ++gHooks.shutdowns;
    return true;
  }
  bool D3DUWindowRender() override {
    ++gHooks.renders;
    // Clears colour and depth (to 1.0) but not stencil; RenderHookClearsTheWindow reads this
    // colour back from the window.
    return D3DU_Clear(true, gHooks.clear, true, 1.0f, false, 0);
  }
};
TRV_IMPLEMENT_CLASS_RECORD(WD3DUTestWindow, WD3DUWindow, WClass)
TRV_IMPLEMENT_CLASS_NEW(WD3DUTestWindow)
void WD3DUTestWindow::StaticClassInit() {
  // Counted so the restore test can check that the layer sent OnWindowSize, twice there.
  sClass->WindowClassRegisterCommandHandler("OnWindowSize", [](RObject*, uint32_t, char**) {
    ++gHooks.sizeCommands;
    return true;
  });
}

namespace {

// Builds the text the call log uses, e.g. Line("SetRenderState", {7, 1}) gives "SetRenderState(7,
// 1)", so expected sequences are written with the same format.
std::string Line(const char* name, std::vector<uint32_t> args) {
  std::string s = std::string(name) + "(";
  for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + std::to_string(args[i]);
  return s + ")";
}
std::string RS(uint32_t state, uint32_t value) { return Line("SetRenderState", {state, value}); }
std::string TSS(uint32_t stage, uint32_t type, uint32_t value) {
  return Line("SetTextureStageState", {stage, type, value});
}
// Float states are logged by their bit pattern, so expected values must be too: Bits(1.0f) is
// 0x3F800000.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Whether a captured line ends with text (the log adds its own prefix).
bool Has(const LogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines)
    if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
  return false;
}

class D3DUTest : public ::testing::Test {
 public:
  void SetUp() override {
    win32::ScriptedUser::Reset();
    d3d8::Reset();
    gHooks = SHookCounts{};
  }
  // The window is deleted first; when a test made none, deleting null does nothing.
  void TearDown() override {
    delete window;
    D3DU_Shutdown();
    d3d8::Reset();
    win32::ScriptedUser::Reset();
  }
  // Defaults to a 64 x 48 windowed 32-bit popup of the test class on adapter 0. Only the failure
  // rows pass other classes and adapters.
  WD3DUWindow* Create(uint32_t width = 64, uint32_t height = 48, bool fullScreen = false, uint32_t bits = 32,
                      WClass* cls = WD3DUTestWindow::StaticGetClass(), uint32_t adapter = 0) {
    return D3DU_CreateWindow(cls, adapter, nullptr, 0, 0, width, height, bits, "view", WS_POPUP, 0, fullScreen);
  }
  // Starts the layer and makes the test window current.
  void Start(uint32_t width = 64, uint32_t height = 48) {
    // False asks for the hardware device type; ReferenceRasterizerIsUsedForQueriesAndDevices
    // passes true for the reference rasterizer.
    ASSERT_TRUE(D3DU_Init(false));
    window = Create(width, height);
    ASSERT_NE(window, nullptr);
    device = window->D3DUWindowGetDevice();
  }
  void Paint() {
    // Invalidates the whole client area and runs the scripted message loop until idle, so WM_PAINT
    // is delivered before Paint returns.
    InvalidateRect(window->WindowGetHandle(), nullptr, FALSE);
    win32::ScriptedUser::RunUntilIdle();
  }

  WD3DUWindow* window = nullptr;
  IDirect3DDevice8* device = nullptr;
};

// ---- Default state and wrappers ----------------------------------------------------------

TEST_F(D3DUTest, ResetRenderStateSetsEveryStateInOrder) {
  Start();
  d3d8::StartCallLog();
  EXPECT_TRUE(D3DU_ResetRenderState());
  const std::vector<std::string> lines = d3d8::CallLogLines();

  // Render states: every one, once, in the order of the table, then the stages.
  const std::vector<std::pair<uint32_t, uint32_t>> spotChecks = {
      {D3DRS_ZENABLE, 1},        {D3DRS_FILLMODE, 3},           {D3DRS_CULLMODE, 1},
      {D3DRS_ZFUNC, 8},          {D3DRS_FOGSTART, Bits(0.0f)},  {D3DRS_FOGEND, Bits(1.0f)},
      {D3DRS_FOGDENSITY, Bits(1.0f)}, {D3DRS_STENCILMASK, 0xFFFFFFFFu}, {D3DRS_SOFTWAREVERTEXPROCESSING, 0},
      {D3DRS_POINTSCALE_A, Bits(1.0f)}, {D3DRS_COLORWRITEENABLE, 0xF}, {D3DRS_BLENDOP, 1},
  };
  // State numbers run from 1 to D3DRS_COUNT_ - 1 and are written in that order. So line i holds
  // state i + 1, and lines[state - 1] is a state's own line.
  const uint32_t renderStates = D3DRS_COUNT_ - 1;
  ASSERT_GT(lines.size(), renderStates);
  for (uint32_t i = 0; i < renderStates; ++i)
    EXPECT_EQ(lines[i].rfind("SetRenderState(" + std::to_string(i + 1) + ", ", 0), 0u) << lines[i];
  for (auto [state, value] : spotChecks) EXPECT_EQ(lines[state - 1], RS(state, value));

  std::vector<std::string> stages;
  auto all = [&](uint32_t type, uint32_t value) {
    for (uint32_t s = 0; s < 8; ++s) stages.push_back(TSS(s, type, value));
  };
  // Every stage's colour op is first set to DISABLE (1), then stage 0 alone to MODULATE (4), so
  // nine COLOROP lines come before the argument lines. Alpha does the same with SELECTARG1 (2).
  all(D3DTSS_COLOROP, 1);
  stages.push_back(TSS(0, D3DTSS_COLOROP, 4));
  all(D3DTSS_COLORARG1, 2);
  all(D3DTSS_COLORARG2, 1);
  all(D3DTSS_ALPHAOP, 1);
  stages.push_back(TSS(0, D3DTSS_ALPHAOP, 2));
  all(D3DTSS_ALPHAARG1, 0);
  all(D3DTSS_ALPHAARG2, 1);
  for (uint32_t t : {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11}) all(t, 0);
  // Stage s reads texture coordinate set s.
  for (uint32_t s = 0; s < 8; ++s) stages.push_back(TSS(s, D3DTSS_TEXCOORDINDEX, s));
  const std::pair<uint32_t, uint32_t> tail[] = {
      {D3DTSS_ADDRESSU, 1},  {D3DTSS_ADDRESSV, 1},       {D3DTSS_BORDERCOLOR, 0},     {D3DTSS_MAGFILTER, 1},
      {D3DTSS_MINFILTER, 1}, {D3DTSS_MIPFILTER, 0},      {D3DTSS_MIPMAPLODBIAS, 0},   {D3DTSS_MAXMIPLEVEL, 0},
      {D3DTSS_MAXANISOTROPY, 1}, {D3DTSS_BUMPENVLSCALE, 0}, {D3DTSS_BUMPENVLOFFSET, 0},
      {D3DTSS_TEXTURETRANSFORMFLAGS, 0}, {D3DTSS_ADDRESSW, 1}, {D3DTSS_COLORARG0, 1}, {D3DTSS_ALPHAARG0, 1},
      {D3DTSS_RESULTARG, 1},
  };
  for (auto [type, value] : tail) all(type, value);
  // Everything after the render states must match exactly, so an extra, missing or reordered stage
  // call fails.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + renderStates, lines.end()), stages);
}

TEST_F(D3DUTest, WrappersSetTheirStatesOrRefuseWithoutADeviceCall) {
  Start();
  struct Row {
    const char* what;
    std::function<bool()> call;
    bool result;
    std::vector<std::string> lines;
  };
  const CD3DUColor orange(1.0f, 0.5f, 0.0f, 1.0f);
  // Each row starts a fresh call log, so a refused call must leave it empty. MODULATE writes no
  // ARG0 and ignores the 5, while LERP writes it. The 0.5 alpha reference is 0.5 × 255 = 127.5,
  // truncated to 127. Bias is accepted up to 16. Wrapping u and w on stage 2 gives 1 + 4 = 5.
  // Orange packs to 0xFFFF7F00 because 0.5 × 255 truncates to 0x7F. Light index 9 reaches the
  // device, unlike LightBegin(8), and fails there.
  const Row rows[] = {
      {"modulate: three states", [] { return D3DU_TextureColorMode(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 5); },
       true, {TSS(0, D3DTSS_COLOROP, 4), TSS(0, D3DTSS_COLORARG1, 2), TSS(0, D3DTSS_COLORARG2, 0)}},
      {"lerp: four states", [] { return D3DU_TextureColorMode(1, D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_TFACTOR); },
       true, {TSS(1, D3DTSS_COLOROP, 26), TSS(1, D3DTSS_COLORARG1, 2), TSS(1, D3DTSS_COLORARG2, 1),
              TSS(1, D3DTSS_COLORARG0, 3)}},
      {"alpha multiply-add: four states", [] { return D3DU_TextureAlphaMode(2, D3DTOP_MULTIPLYADD, 2, 1, 0); },
       true, {TSS(2, D3DTSS_ALPHAOP, 25), TSS(2, D3DTSS_ALPHAARG1, 2), TSS(2, D3DTSS_ALPHAARG2, 1),
              TSS(2, D3DTSS_ALPHAARG0, 0)}},
      {"alpha reference 0.5 is 127", [] { return D3DU_AlphaTestFunc(D3DCMP_GREATER, 0.5f); },
       true, {RS(D3DRS_ALPHAFUNC, 5), RS(D3DRS_ALPHAREF, 127)}},
      {"bias 16", [] { return D3DU_DepthBias(16); }, true, {RS(D3DRS_ZBIAS, 16)}},
      {"bias 17 refused", [] { return D3DU_DepthBias(17); }, false, {}},
      {"wrap stage 2 u and w", [] { return D3DU_TextureWrapEnable(2, true, false, true); }, true, {RS(D3DRS_WRAP2, 5)}},
      {"wrap stage 8 refused", [] { return D3DU_TextureWrapEnable(8, true, true, true); }, false, {}},
      {"light 8 refused", [] { return D3DU_LightBegin(8); }, false, {}},
      {"light colour without begin", [&] { return D3DU_LightColor(ED3DUColorType_Diffuse, orange); }, false, {}},
      {"light end without begin", [] { return D3DU_LightEnd(); }, false, {}},
      {"material end without begin", [] { return D3DU_MaterialEnd(); }, false, {}},
      {"ambient packs the colour", [&] { return D3DU_LightingAmbient(orange); }, true,
       {RS(D3DRS_AMBIENT, 0xFFFF7F00u)}},
      {"fog end by bits", [] { return D3DU_FogEnd(2.5f); }, true, {RS(D3DRS_FOGEND, Bits(2.5f))}},
      {"material source from specular", [] { return D3DU_MaterialSource(ED3DUColorType_Ambient, ED3DUColorType_Specular); },
       true, {RS(D3DRS_AMBIENTMATERIALSOURCE, 2)}},
      {"material source of a bad kind", [] { return D3DU_MaterialSource(ED3DUColorType(0), ED3DUColorType_Diffuse); },
       false, {}},
      {"bump without a matrix", [] { return D3DU_TextureBumpMode(1, nullptr, 2.0f, 0.5f); }, true,
       {TSS(1, D3DTSS_BUMPENVLSCALE, Bits(2.0f)), TSS(1, D3DTSS_BUMPENVLOFFSET, Bits(0.5f))}},
      {"texture current is never set", [] { return D3DU_TextureCurrent(0, nullptr); }, false, {}},
      {"light on a bad index fails on the device", [] { return D3DU_LightEnable(9, true); }, false,
       {Line("LightEnable", {9, 1})}},
  };
  for (const Row& row : rows) {
    d3d8::StartCallLog();
    EXPECT_EQ(row.call(), row.result) << row.what;
    EXPECT_EQ(d3d8::CallLogLines(), row.lines) << row.what;
  }
}

TEST_F(D3DUTest, LightsAndMaterialAreBuiltBetweenBeginAndEnd) {
  Start();
  d3d8::StartCallLog();
  // Between Begin and End the setters only fill a pending light or material, so the log shows just
  // one SetLight and one SetMaterial, issued by the End calls. A second Begin, a colour kind a
  // light lacks (emissive) and any setter after End are refused.
  ASSERT_TRUE(D3DU_LightBegin(2));
  EXPECT_FALSE(D3DU_LightBegin(3));  // one light at a time
  EXPECT_TRUE(D3DU_LightType(D3DLIGHT_SPOT));
  EXPECT_TRUE(D3DU_LightColor(ED3DUColorType_Diffuse, CD3DUColor(1.0f, 0.5f, 0.25f, 1.0f)));
  EXPECT_FALSE(D3DU_LightColor(ED3DUColorType_Emissive, CD3DUColor(1.0f, 1.0f, 1.0f, 1.0f)));
  EXPECT_TRUE(D3DU_LightCone(30.0f, 90.0f));
  EXPECT_TRUE(D3DU_LightEnd());
  EXPECT_FALSE(D3DU_LightType(D3DLIGHT_POINT));
  ASSERT_TRUE(D3DU_MaterialBegin());
  EXPECT_FALSE(D3DU_MaterialBegin());
  EXPECT_TRUE(D3DU_MaterialColor(ED3DUColorType_Emissive, CD3DUColor(0.0f, 0.0f, 1.0f, 1.0f)));
  EXPECT_TRUE(D3DU_MaterialSpecular(8.0f));
  EXPECT_TRUE(D3DU_MaterialEnd());
  EXPECT_FALSE(D3DU_MaterialSpecular(4.0f));
  EXPECT_EQ(d3d8::CallLogLines(), (std::vector<std::string>{Line("SetLight", {2, D3DLIGHT_SPOT}), "SetMaterial()"}));

  D3DLIGHT8 light{};
  ASSERT_EQ(device->GetLight(2, &light), D3D_OK);
  EXPECT_FLOAT_EQ(light.Diffuse.g, 0.5f);
  // Cone angles are stored in radians: 30 degrees times pi/180, and Phi's 90 degrees is pi/2.
  EXPECT_FLOAT_EQ(light.Theta, 30.0f * 3.1415925f * 0.0055555557f);
  EXPECT_NEAR(light.Phi, 1.5707963f, 1e-6f);
  D3DMATERIAL8 material{};
  ASSERT_EQ(device->GetMaterial(&material), D3D_OK);
  EXPECT_FLOAT_EQ(material.Emissive.b, 1.0f);
  EXPECT_FLOAT_EQ(material.Power, 8.0f);
}

TEST(D3DUColorTest, PacksChannelsTimes255AddedNotMasked) {
  struct Row {
    CD3DUColor colour;
    D3DCOLOR packed;
  } rows[] = {
      {{1.0f, 0.5f, 0.0f, 1.0f}, 0xFFFF7F00u},
      {{0.0f, 0.0f, 0.0f, 0.0f}, 0x00000000u},
      {{1.0f, 1.0f, 1.0f, 1.0f}, 0xFFFFFFFFu},
      {{0.2f, 0.4f, 0.6f, 0.8f}, 0xCC336699u},
      {{0.0f, 0.0f, 2.0f, 0.0f}, 0x000001FEu},  // blue above 1 spills into green
  };
  // Each channel is multiplied by 255, truncated and shifted into place, e.g. 0.2 gives 51 = 0x33
  // and 0.8 gives 204 = 0xCC. The shifted values are added, so blue 2.0 gives 510 = 0x1FE and its
  // ninth bit lands in green.
  for (const Row& row : rows) EXPECT_EQ(row.colour.GetD3DColor(), row.packed);
}

// ---- Transforms and view ------------------------------------------------------------------

TEST_F(D3DUTest, ViewportHalvesTheFieldOfViewAndShiftsTheViewOrigin) {
  Start(640, 480);
  // Arguments are fractions of the 640 x 480 window: x 0.5 and width 0.5 give a viewport that
  // starts at 320 and is 320 wide.
  ASSERT_TRUE(D3DU_Viewport(0.5f, 0.0f, 0.5f, 1.0f));
  D3DVIEWPORT8 vp{};
  ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.X, 320u);
  EXPECT_EQ(vp.Y, 0u);
  EXPECT_EQ(vp.Width, 320u);
  EXPECT_EQ(vp.Height, 480u);

  // The default 45 degree field gives xScale = 1/tan(22.5°) ≈ 2.414; yScale scales that by the
  // viewport's aspect, 320/480.
  const float cot = 1.0f / std::tan(45.0f / 2.0f * 3.14159265f / 180.0f);  // a 45 degree field of view
  const VCamera3& camera = D3DU_GetCamera();
  EXPECT_NEAR(camera.xScale, cot, 1e-4f);
  EXPECT_NEAR(camera.yScale, cot * (320.0f / 480.0f), 1e-4f);

  D3DMATRIX view{}, projection{};
  ASSERT_EQ(device->GetTransform(D3DTS_VIEW, &view), D3D_OK);
  EXPECT_FLOAT_EQ(view._41, -160.0f);
  EXPECT_FLOAT_EQ(view._42, 0.0f);
  EXPECT_FLOAT_EQ(view._33, -1.0f);
  ASSERT_EQ(device->GetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
  EXPECT_NEAR(projection._11, cot, 1e-4f);
  // With near 4 and far 4096, the projection's _33 is far/(far - near) = 4096/4092 and _43 is
  // -near times that.
  EXPECT_FLOAT_EQ(projection._33, 4096.0f / 4092.0f);
  EXPECT_FLOAT_EQ(projection._43, -4.0f * 4096.0f / 4092.0f);
  EXPECT_FLOAT_EQ(projection._34, 1.0f);
  EXPECT_FLOAT_EQ(projection._44, 0.0f);

  // A refused frustum (far not beyond near) keeps the previous one.
  EXPECT_TRUE(D3DU_Perspective(90.0f, 640.0f, 480.0f, 10.0f, 10.0f));
  // The refused call above still returned true, and xScale keeps the 45 degree value.
  EXPECT_NEAR(D3DU_GetCamera().xScale, cot, 1e-4f);
}

TEST_F(D3DUTest, WorldTransformScalesTheAxisRows) {
  Start();
  VCoords3 frame;
  frame.axes = VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1));
  frame.origin = VVec3(5, 6, 7);
  frame.scale = VVec3(2, 3, 4);
  ASSERT_TRUE(D3DU_SetWorldTransform(frame));
  D3DMATRIX m{};
  ASSERT_EQ(device->GetTransform(D3DTS_WORLD, &m), D3D_OK);
  // Each axis row is multiplied by its scale, and the origin fills the last row: axis x (0, 1, 0)
  // times 2 gives (0, 2, 0), and axis y (-1, 0, 0) times 3 gives (-3, 0, 0).
  const float expected[16] = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ((&m._11)[i], expected[i]) << i;
}

// ---- Vertex buffers -------------------------------------------------------------------------

TEST_F(D3DUTest, AppendLockDiscardsWhenFullThenAppendsWithoutOverwrite) {
  Start();
  d3d8::StartCallLog();
  // A dynamic buffer of 32768 vertices of 72 bytes is created write-only and dynamic in the
  // default pool.
  ID3DUVertexBuffer* vb = D3DU_CreateVertexBuffer(32768, 72, 0, true);
  ASSERT_NE(vb, nullptr);
  EXPECT_TRUE(vb->VertexBufferIsDynamic());
  uint32_t first = 99;
  ASSERT_NE(vb->VertexBufferLockAppend(32700, &first, false), nullptr);
  EXPECT_EQ(first, 0u);
  // A second lock while locked gives null, and a second unlock returns false.
  EXPECT_EQ(vb->VertexBufferLock(0, 1), nullptr);  // already locked
  EXPECT_TRUE(vb->VertexBufferUnlock());
  EXPECT_FALSE(vb->VertexBufferUnlock());
  // 32700 + 100 exceeds 32768, so this lock discards and starts at 0. The next 10 fit after it at
  // 100 and lock without overwrite.
  ASSERT_NE(vb->VertexBufferLockAppend(100, &first, false), nullptr);
  EXPECT_EQ(first, 0u);
  vb->VertexBufferUnlock();
  ASSERT_NE(vb->VertexBufferLockAppend(10, &first, false), nullptr);
  EXPECT_EQ(first, 100u);
  vb->VertexBufferUnlock();
  ASSERT_NE(vb->VertexBufferLockAppend(10, &first, true), nullptr);  // asked to discard
  EXPECT_EQ(first, 0u);
  EXPECT_TRUE(vb->VertexBufferSetStream(0));
  EXPECT_TRUE(vb->VertexBufferDestroy());  // unlocks first

  const std::vector<std::string> expected = {
      Line("CreateVertexBuffer", {32768 * 72, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT}),
      Line("VertexBuffer::Lock", {0, 32700 * 72, D3DLOCK_NOOVERWRITE}),
      "VertexBuffer::Unlock()",
      Line("VertexBuffer::Lock", {0, 100 * 72, D3DLOCK_DISCARD}),
      "VertexBuffer::Unlock()",
      Line("VertexBuffer::Lock", {100 * 72, 10 * 72, D3DLOCK_NOOVERWRITE}),
      "VertexBuffer::Unlock()",
      Line("VertexBuffer::Lock", {0, 10 * 72, D3DLOCK_DISCARD}),
  };
  const std::vector<std::string> lines = d3d8::CallLogLines();
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
}

TEST_F(D3DUTest, StaticBuffersLockWithoutFlagsAndBuffersWithoutADeviceGiveNull) {
  Start();
  d3d8::StartCallLog();
  // A static buffer of 16 vertices of 12 bytes (192 bytes) goes to the managed pool and locks with
  // no flags. A second 10 does not fit after the first 10, so it starts at 0 again.
  ID3DUVertexBuffer* vb = D3DU_CreateVertexBuffer(16, 12, D3DFVF_XYZ, false);
  uint32_t first = 99;
  ASSERT_NE(vb->VertexBufferLockAppend(10, &first, false), nullptr);
  vb->VertexBufferUnlock();
  ASSERT_NE(vb->VertexBufferLockAppend(10, &first, false), nullptr);  // does not fit: starts over
  EXPECT_EQ(first, 0u);
  vb->VertexBufferUnlock();
  EXPECT_EQ(d3d8::CallLogLines(),
            (std::vector<std::string>{Line("CreateVertexBuffer", {192, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED}),
                                      Line("VertexBuffer::Lock", {0, 120, 0}), "VertexBuffer::Unlock()",
                                      Line("VertexBuffer::Lock", {0, 120, 0}), "VertexBuffer::Unlock()"}));
  vb->VertexBufferDestroy();

  // A zero-length buffer is still created, but no append fits in it.
  ID3DUVertexBuffer* empty = D3DU_CreateVertexBuffer(0, 72, 0, true);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->VertexBufferLockAppend(1, &first, false), nullptr);
  empty->VertexBufferDestroy();
  // Without a current device, buffers are still handed out but cannot be locked or unlocked.
  D3DU_SetDevice(nullptr);
  ID3DUVertexBuffer* orphan = D3DU_CreateVertexBuffer(8, 72, 0, true);
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->VertexBufferLock(0, 1), nullptr);
  EXPECT_FALSE(orphan->VertexBufferUnlock());
  orphan->VertexBufferDestroy();
}

// ---- Shaders ---------------------------------------------------------------------------------

TEST_F(D3DUTest, ShadersAssembleOrLogTheAssemblerLines) {
  Start();
  uint32_t declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
  LogCapture log;
  // A null source with a declaration still gives a nonzero handle. A source without a declaration,
  // or a null pixel source, gives 0. None of these successes logs anything.
  const uint32_t fixed = D3DU_CreateVertexShader(nullptr, declaration);
  EXPECT_NE(fixed, 0u);
  EXPECT_NE(D3DU_CreateVertexShader("vs.1.1\nmov oPos, v0\n", declaration), 0u);
  EXPECT_EQ(D3DU_CreateVertexShader("vs.1.1\nmov oPos, v0\n", nullptr), 0u);
  EXPECT_NE(D3DU_CreatePixelShader("ps.1.1\nmov r0, v0\n"), 0u);
  EXPECT_EQ(D3DU_CreatePixelShader(nullptr), 0u);
  EXPECT_TRUE(log.lines.empty()) << log.Text();

  // Two bad lines give a failure headline plus one indented line per assembler error, two here.
  EXPECT_EQ(D3DU_CreateVertexShader("vs.1.1\nfrobnicate r0, v0\nmov r99, v0\n", declaration), 0u);
  ASSERT_GE(log.lines.size(), 3u) << log.Text();
  EXPECT_TRUE(Has(log, "D3DU_CreateVertexShader: AssembleShader failed")) << log.Text();
  int indented = 0;
  for (const std::string& line : log.lines)
    if (line.find("  (") != std::string::npos && line.find("error") != std::string::npos) ++indented;
  EXPECT_EQ(indented, 2) << log.Text();

  log.Clear();
  EXPECT_EQ(D3DU_CreatePixelShader("ps.1.1\nbogus\n"), 0u);
  EXPECT_TRUE(Has(log, "D3DU_CreatePixelShader: AssembleShader failed")) << log.Text();

  // A declaration reading a register the shader does not get: the device refuses.
  log.Clear();
  uint32_t bad[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
  // This source assembles, so the failure is logged under CreateVertexShader, not AssembleShader.
  EXPECT_EQ(D3DU_CreateVertexShader("vs.1.1\nmov oPos, v3\n", bad), 0u);
  EXPECT_TRUE(Has(log, "D3DU_CreateVertexShader: CreateVertexShader failed")) << log.Text();

  D3DU_SetDevice(nullptr);
  // Without a device, not even the fixed-function handle is made.
  EXPECT_EQ(D3DU_CreateVertexShader(nullptr, declaration), 0u);
}

// ---- Start-up and adapters --------------------------------------------------------------------

d3d8::Config ModesConfig(std::vector<D3DFORMAT> depth) {
  d3d8::Config config = d3d8::DefaultConfig();
  d3d8::AdapterConfig& a = config.adapters[0];
  // Four modes, of which start-up keeps two. The desktop matches the first, which is what makes it
  // windowable.
  a.modes = {{640, 480, 60, D3DFMT_X8R8G8B8},
             {640, 480, 60, D3DFMT_A1R5G5B5},  // outside the table
             {800, 600, 60, D3DFMT_R8G8B8},    // fails the device-type check
             {800, 600, 75, D3DFMT_R5G6B5}};
  a.desktop = {640, 480, 60, D3DFMT_X8R8G8B8};
  a.depthFormats = std::move(depth);
  // The driver version words split into product 6, version 14, subversion 10 and build 4321, which
  // are read back below.
  a.identifier.DriverVersionHighPart = (6u << 16) | 14u;
  a.identifier.DriverVersionLowPart = (10u << 16) | 4321u;
  return config;
}

TEST_F(D3DUTest, StartUpRecordsOnlyTableFormatsWithTheirDepthFormat) {
  d3d8::SetConfig(ModesConfig({D3DFMT_D16}));
  ASSERT_TRUE(D3DU_Init(false));
  ASSERT_EQ(D3DU_AdapterCount(), 1u);
  EXPECT_EQ(D3DU_AdapterIndexed(1), nullptr);
  ID3DUDisplayAdapter* a = D3DU_AdapterIndexed(0);
  EXPECT_EQ(a->AdapterGetProduct(), 6u);
  EXPECT_EQ(a->AdapterGetVersion(), 14u);
  EXPECT_EQ(a->AdapterGetSubVersion(), 10u);
  EXPECT_EQ(a->AdapterGetBuild(), 4321u);
  // Only the first and fourth modes survive. ModeGetIndex keeps the adapter's own numbering (3),
  // not the position in the kept list (1).
  ASSERT_EQ(a->AdapterGetModeCount(), 2u);
  EXPECT_EQ(a->AdapterGetModeIndexed(2), nullptr);
  ID3DUDisplayMode* m0 = a->AdapterGetModeIndexed(0);
  ID3DUDisplayMode* m1 = a->AdapterGetModeIndexed(1);
  EXPECT_EQ(m0->ModeGetIndex(), 0u);
  EXPECT_EQ(m1->ModeGetIndex(), 3u);
  EXPECT_EQ(m1->ModeGetFormat(), D3DFMT_R5G6B5);
  EXPECT_EQ(m0->ModeGetDepthStencilFormat(), D3DFMT_D16);
  EXPECT_TRUE(m0->ModeIsWindowable());
  EXPECT_EQ(m0->ModeGetAdapter(), a);

  LogCapture log;
  EXPECT_TRUE(D3DU_LogInfo());
  EXPECT_TRUE(Has(log, "Adapter Count 1"));
  EXPECT_TRUE(Has(log, "  Product: 6"));
  EXPECT_TRUE(Has(log, "  Mode 1:"));
  // The log names formats by bit count and channel layout, and only the mode matching the desktop
  // shows as windowable.
  EXPECT_TRUE(Has(log, "    640 x 480 (60 Hz), 32-Bit (ARGB 0888), Depth 16-Bit, Stencil 0-Bit, Windowable Yes"))
      << log.Text();
  EXPECT_TRUE(Has(log, "    800 x 600 (75 Hz), 16-Bit (ARGB 0565), Depth 16-Bit, Stencil 0-Bit, Windowable No"))
      << log.Text();

  // Without any depth format the window has no depth buffer but still starts.
  D3DU_Shutdown();
  d3d8::SetConfig(ModesConfig({}));
  ASSERT_TRUE(D3DU_Init(false));
  // With no depth formats, the mode records UNKNOWN.
  EXPECT_EQ(D3DU_AdapterIndexed(0)->AdapterGetModeIndexed(0)->ModeGetDepthStencilFormat(), D3DFMT_UNKNOWN);
  window = Create();
  EXPECT_NE(window, nullptr);
}

TEST_F(D3DUTest, DepthStencilCandidatesFollowTheColourDepth) {
  ASSERT_TRUE(D3DU_Init(false));
  // 32-bit colour prefers D24S8 for 8 stencil bits, D24X4S4 for 4, D32 without stencil, and D15S1
  // when a stencil of 0 bits is wanted. 16-bit colour gives D15S1 for any stencil and D16 without.
  // 8-bit colour finds nothing, and depth and stencil are then set to 0 rather than left at 99.
  struct Row {
    uint32_t colourBits;
    bool wantStencil;
    uint32_t stencilBits;
    D3DFORMAT format;
    uint32_t depth, stencil;
  } rows[] = {
      {32, true, 8, D3DFMT_D24S8, 24, 8},   {32, true, 4, D3DFMT_D24X4S4, 24, 4},
      {32, false, 0, D3DFMT_D32, 32, 0},    {32, true, 0, D3DFMT_D15S1, 15, 1},
      {16, true, 8, D3DFMT_D15S1, 15, 1},   {16, false, 8, D3DFMT_D16, 16, 0},
      {8, true, 8, D3DFMT_UNKNOWN, 0, 0},
  };
  for (const Row& r : rows) {
    uint32_t depth = 99, stencil = 99;
    EXPECT_EQ(D3DU_FindDepthStencilFormat(0, r.colourBits, r.wantStencil, r.stencilBits, D3DFMT_X8R8G8B8,
                                          D3DFMT_X8R8G8B8, &depth, &stencil),
              r.format)
        << r.colourBits << " " << r.wantStencil << " " << r.stencilBits;
    EXPECT_EQ(depth, r.depth);
    EXPECT_EQ(stencil, r.stencil);
  }
}

TEST_F(D3DUTest, StartUpFailuresAreLogged) {
  LogCapture log;
  ASSERT_TRUE(D3DU_Init(false));
  // Init while already running is refused and logged.
  EXPECT_FALSE(D3DU_Init(false));
  EXPECT_TRUE(Has(log, "D3DU_Init: Already initialized"));
  D3DU_Shutdown();
  D3DU_Shutdown();  // twice is harmless

  d3d8::FailCall("Direct3DCreate8");
  EXPECT_FALSE(D3DU_Init(false));
  EXPECT_TRUE(Has(log, "D3DU_Init: Direct3DCreate8 failed"));
  d3d8::ClearFailures();

  // A config with no adapters fails init with the adapter-count message and leaves a count of 0.
  d3d8::Config none = d3d8::DefaultConfig();
  none.adapters.clear();
  d3d8::SetConfig(none);
  EXPECT_FALSE(D3DU_Init(false));
  EXPECT_TRUE(Has(log, "D3DU_Init: GetAdapterCount failed"));
  EXPECT_EQ(D3DU_AdapterCount(), 0u);

  // An adapter whose identifier cannot be read is skipped.
  d3d8::Config two = d3d8::DefaultConfig();
  two.adapters.push_back(two.adapters[0]);
  d3d8::SetConfig(two);
  // Only adapter 0's identifier read fails, so the single adapter kept is the one with ordinal 1.
  d3d8::FailCall("GetAdapterIdentifier", 0);
  ASSERT_TRUE(D3DU_Init(false));
  ASSERT_EQ(D3DU_AdapterCount(), 1u);
  EXPECT_EQ(D3DU_AdapterIndexed(0)->AdapterGetOrdinal(), 1u);
}

TEST_F(D3DUTest, ReferenceRasterizerIsUsedForQueriesAndDevices) {
  d3d8::StartCallLog();
  ASSERT_TRUE(D3DU_Init(true));
  EXPECT_EQ(D3DU_GetDeviceType(), D3DDEVTYPE_REF);
  window = Create();
  ASSERT_NE(window, nullptr);
  int queries = 0;
  // Every caps, check and create call must pass the reference device type as its second argument,
  // and more than four such calls must occur.
  for (const d3d8::Call& c : d3d8::CallLog()) {
    const std::string name = c.name;
    if (name == "GetDeviceCaps" || name == "CheckDeviceType" || name == "CheckDeviceFormat" ||
        name == "CheckDepthStencilMatch" || name == "CreateDevice") {
      EXPECT_EQ(c.args[1], uint32_t(D3DDEVTYPE_REF)) << name;
      ++queries;
    }
  }
  EXPECT_GT(queries, 4);
}

// ---- Window creation ------------------------------------------------------------------------------

TEST_F(D3DUTest, CreateWindowFailuresAreLoggedAndLeaveNoWindow) {
  struct Row {
    const char* what;
    std::function<void()> prepare;
    std::function<WD3DUWindow*(D3DUTest&)> create;
    std::vector<const char*> messages;
  };
  // The adapter message shows the requested index over the adapter count, (1/1) here. A desktop
  // with no windowed formats and a 24-bit full-screen request both fail inside D3DUWindowInit. A
  // CreateDevice failure for every behaviour logs two messages, one from each level.
  const Row rows[] = {
      {"class not derived", [] {},
       [](D3DUTest& t) { return t.Create(64, 48, false, 32, WWindow::StaticGetClass()); },
       {"D3DU_CreateWindow: Invalid window class"}},
      {"adapter out of range", [] {}, [](D3DUTest& t) { return t.Create(64, 48, false, 32, nullptr, 1); },
       {"D3DU_CreateWindow: Invalid adapter index (1/1)"}},
      {"no current display mode", [] { d3d8::FailCall("GetAdapterDisplayMode"); },
       [](D3DUTest& t) { return t.Create(); }, {"D3DU_CreateWindow: Unable to acquire current display mode"}},
      {"desktop not windowable",
       [] {
         d3d8::Config c = d3d8::DefaultConfig();
         c.adapters[0].windowedFormats.clear();
         d3d8::SetConfig(c);
       },
       [](D3DUTest& t) { return t.Create(); }, {"D3DU_CreateWindow: D3DUWindowInit failed"}},
      {"24 bits full screen", [] {}, [](D3DUTest& t) { return t.Create(640, 480, true, 24); },
       {"D3DU_CreateWindow: D3DUWindowInit failed"}},
      {"no device at all", [] { d3d8::FailCall("CreateDevice"); }, [](D3DUTest& t) { return t.Create(); },
       {"D3DUWindowInit: CreateDevice failed", "D3DU_CreateWindow: D3DUWindowInit failed"}},
      {"init hook refuses", [] { gHooks.initResult = false; }, [](D3DUTest& t) { return t.Create(); },
       {"D3DU_CreateWindow: D3DUWindowInit failed"}},
  };
  // Each row resets the device config, failures and hook counts, then starts the layer. It expects
  // null and the row's log messages, and checks that no device was left current before shutting
  // down.
  for (const Row& row : rows) {
    d3d8::Reset();
    gHooks = SHookCounts{};
    row.prepare();
    ASSERT_TRUE(D3DU_Init(false)) << row.what;
    LogCapture log;
    EXPECT_EQ(row.create(*this), nullptr) << row.what;
    for (const char* message : row.messages) EXPECT_TRUE(Has(log, message)) << row.what << "\n" << log.Text();
    EXPECT_EQ(D3DU_GetDevice(), nullptr) << row.what;
    D3DU_Shutdown();
  }
}

TEST_F(D3DUTest, CreateDeviceFallsBackToSoftwareProcessingAndFullScreenPicksTheMode) {
  // Only the mixed-processing creation fails, so the layer retries with software processing, and
  // the log shows both attempts in that order.
  d3d8::FailCall("CreateDevice", D3DCREATE_MIXED_VERTEXPROCESSING);
  d3d8::StartCallLog();
  ASSERT_TRUE(D3DU_Init(false));
  window = Create();
  ASSERT_NE(window, nullptr);
  std::vector<uint32_t> behaviours;
  for (const d3d8::Call& c : d3d8::CallLog())
    if (std::string(c.name) == "CreateDevice") behaviours.push_back(c.args[3]);
  EXPECT_EQ(behaviours, (std::vector<uint32_t>{D3DCREATE_MIXED_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING}));
  EXPECT_EQ(D3DU_GetDevice(), window->D3DUWindowGetDevice());
  EXPECT_EQ(gHooks.inits, 1);
  EXPECT_FALSE(window->D3DUWindowNeedsInit());
  delete window;
  window = nullptr;

  d3d8::ClearFailures();
  // Full screen at 800 x 600 picks A8R8G8B8 for 32 bits and R5G6B5 for 16 bits, and makes the
  // window topmost.
  for (auto [bits, format] : {std::pair{32u, D3DFMT_A8R8G8B8}, std::pair{16u, D3DFMT_R5G6B5}}) {
    window = Create(800, 600, true, bits);
    ASSERT_NE(window, nullptr) << bits;
    EXPECT_TRUE(window->D3DUWindowIsFullScreen());
    EXPECT_EQ(window->D3DUWindowGetMode()->ModeGetWidth(), 800u);
    EXPECT_EQ(window->D3DUWindowGetMode()->ModeGetFormat(), format) << bits;
    EXPECT_NE(GetWindowLongA(window->WindowGetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    delete window;
    window = nullptr;
  }
}

// ---- Life cycle ------------------------------------------------------------------------------------

TEST_F(D3DUTest, MinimiseStopsOnceAndRestoreResetsAndStartsAgain) {
  Start();
  HWND hwnd = window->WindowGetHandle();
  ASSERT_EQ(gHooks.inits, 1);

  // Minimising runs the shutdown hook once, leaves no device current and marks the window as
  // needing init. A further minimised WM_SIZE does nothing more.
  ShowWindow(hwnd, SW_MINIMIZE);
  win32::ScriptedUser::RunUntilIdle();
  EXPECT_EQ(gHooks.shutdowns, 1);
  EXPECT_TRUE(window->D3DUWindowNeedsInit());
  EXPECT_EQ(D3DU_GetDevice(), nullptr);
  SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);  // minimised again: nothing more
  EXPECT_EQ(gHooks.shutdowns, 1);

  gHooks.sizeCommands = 0;
  d3d8::StartCallLog();
  // Restoring resets the same device (Reset is the first device call), runs the init hook again,
  // sends OnWindowSize twice and makes that device current again.
  ShowWindow(hwnd, SW_RESTORE);
  win32::ScriptedUser::RunUntilIdle();
  EXPECT_EQ(gHooks.inits, 2);
  EXPECT_EQ(gHooks.shutdowns, 1);
  EXPECT_EQ(gHooks.sizeCommands, 2);
  EXPECT_FALSE(window->D3DUWindowNeedsInit());
  EXPECT_EQ(D3DU_GetDevice(), device);
  const std::vector<std::string> lines = d3d8::CallLogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("Reset(", 0), 0u) << lines[0];

  // A resize while running: shutdown, reset, init.
  SetWindowPos(hwnd, nullptr, 0, 0, 100, 80, SWP_NOMOVE | SWP_NOZORDER);
  win32::ScriptedUser::RunUntilIdle();
  EXPECT_EQ(gHooks.shutdowns, 2);
  EXPECT_EQ(gHooks.inits, 3);
}

TEST_F(D3DUTest, PaintWhileLostDrawsNothingAndStillValidates) {
  Start();
  HWND hwnd = window->WindowGetHandle();
  Paint();
  ASSERT_EQ(gHooks.renders, 1);

  // A lost device skips the render hook, yet the paint still validates the window, as
  // GetUpdateRect reports nothing left.
  d3d8::LoseDevice(device);
  Paint();
  EXPECT_EQ(gHooks.renders, 1);
  EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));

  // Once it may be reset, the next paint resets, starts again and draws.
  d3d8::RestoreDevice(device);
  Paint();
  EXPECT_EQ(gHooks.renders, 2);
  EXPECT_EQ(gHooks.inits, 2);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  // WM_ERASEBKGND returns 1, reporting the background as erased.
  EXPECT_EQ(SendMessageA(hwnd, WM_ERASEBKGND, 0, 0), 1);
}

TEST_F(D3DUTest, DestroyingTheCurrentDevicesWindowLeavesNoneCurrent) {
  Start();
  ASSERT_EQ(D3DU_GetDevice(), device);
  delete window;
  window = nullptr;
  EXPECT_EQ(D3DU_GetDevice(), nullptr);
  // This class's own shutdown hook runs from the destructor, not the subclass's.
  EXPECT_EQ(gHooks.shutdowns, 0);
}

TEST_F(D3DUTest, ShutdownBeforeTheWindowGoesKeepsTheWindowWorking) {
  Start();
  // Once the layer is shut down, the window still paints, while the adapter list is empty.
  D3DU_Shutdown();
  Paint();
  EXPECT_EQ(gHooks.renders, 1);
  EXPECT_EQ(D3DU_AdapterCount(), 0u);
  // A resize resets the device from what the window kept of its mode.
  const int inits = gHooks.inits;
  SetWindowPos(window->WindowGetHandle(), nullptr, 0, 0, 80, 60, SWP_NOMOVE | SWP_NOZORDER);
  win32::ScriptedUser::RunUntilIdle();
  EXPECT_EQ(gHooks.inits, inits + 1);
  const int renders = gHooks.renders;
  Paint();
  EXPECT_EQ(gHooks.renders, renders + 1);
  D3DVIEWPORT8 vp{};
  ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
  // The reset device's viewport follows the new 80-pixel width.
  EXPECT_EQ(vp.Width, 80u);
  // The window, its device and the factory it holds go with it (the leak check
  // of the sanitizer build watches this).
}

TEST_F(D3DUTest, RenderHookClearsTheWindow) {
  Start(96, 72);
  window->D3DUWindowInvalidate();
  win32::ScriptedUser::RunUntilIdle();
  ASSERT_EQ(gHooks.renders, 1);
  HWND hwnd = window->WindowGetHandle();
  HDC dc = GetDC(hwnd);
  const COLORREF pixel = GetPixel(dc, 48, 36);
  ReleaseDC(hwnd, dc);
  // The clear colour (0.25, 0.5, 0.75) packs by truncation to 63, 127 and 191, read at the centre
  // of the 96 x 72 window.
  EXPECT_EQ(pixel, RGB(63, 127, 191));
  // Written where the test's own temporary files go, and gone again.
  const char* tmp = std::getenv("TMPDIR");
  // The process id in the name keeps concurrent test runs from writing the same file.
  const std::string path =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/d3du_clear." + std::to_string(getpid()) + ".png";
  std::string error;
  EXPECT_TRUE(d3d8::SaveFramePng(device, path, &error)) << error;
  EXPECT_EQ(std::remove(path.c_str()), 0);
}

}  // namespace
