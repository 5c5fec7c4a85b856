// The render window's shaders: found by name in the working folder, cached once
// loaded, tried again while they fail, refused for names that are not bare; and
// the constants every vertex shader finds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Core/Disk.h"
#include "Core/Time.h"
#include "Core/tests/LogCapture.h"
#include "Editor/tests/EdTestSupport.h"
#include "TestClock.h"
#include "View/EdRenderWindow.h"
#include "d3d8/TestControl.h"

using namespace TRV;

namespace {

constexpr const char* kVertexShader = "vs.1.1\nm4x4 oPos, v0, c12\nmov oD0, c21\n";
constexpr const char* kPixelShader = "ps.1.1\nmov r0, v0\n";

int CountLogged(const LogCapture& log, const std::string& text) {
  int n = 0;
  for (const std::string& line : log.lines) n += line.find(text) != std::string::npos;
  return n;
}

// A device and a render window object that draws on it, in a fresh working folder.
class RenderShaderTest : public edtest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    device = d3d8::CreateWindowedDevice(32, 32, true, false, &hwnd, &d3d);
    ASSERT_NE(device, nullptr);
    D3DU_SetDevice(device);
    window = new WEdRenderWindow;
  }
  void TearDown() override {
    delete window;
    D3DU_SetDevice(nullptr);
    if (device) device->Release();
    if (d3d) d3d->Release();
    DestroyWindow(hwnd);
    TIME_SetSource(nullptr);
    TIME_Init();
    EditorTest::TearDown();
  }
  // The four floats of constant register `r`.
  std::vector<float> Constant(uint32_t r) {
    std::vector<float> v(4);
    device->GetVertexShaderConstant(r, v.data(), 1);
    return v;
  }

  IDirect3DDevice8* device = nullptr;
  IDirect3D8* d3d = nullptr;
  HWND hwnd = nullptr;
  WEdRenderWindow* window = nullptr;
};

}  // namespace

// Loads one shader of each kind, deletes their files and asks again in other letter cases; the
// same handles must come back with no device call, and only one vertex name is kept, spelled as
// first asked.
TEST_F(RenderShaderTest, ALoadedShaderIsFoundInAnyCaseWithoutReadingItAgain) {
  edtest::WriteText("Skin.vsh", kVertexShader);
  edtest::WriteText("Tint.psh", kPixelShader);
  const uint32_t vs = window->LocateVertexShader("Skin");
  const uint32_t ps = window->LocatePixelShader("Tint");
  ASSERT_NE(vs, 0u);
  // A null name returns RENDER_VERTEX_FVF, so a loaded shader's handle must differ from it as well
  // as from 0.
  ASSERT_NE(vs, RENDER_VERTEX_FVF);
  ASSERT_NE(ps, 0u);
  DISK_Delete("Skin.vsh", true);
  DISK_Delete("Tint.psh", true);
  d3d8::StartCallLog();
  EXPECT_EQ(window->LocateVertexShader("SKIN"), vs);
  EXPECT_EQ(window->LocatePixelShader("tint"), ps);
  // The call log starts only after both shaders exist, so an empty log shows neither was made
  // again.
  EXPECT_TRUE(d3d8::CallLog().empty()) << "nothing made again";
  EXPECT_EQ(window->mVertexShaderNames.GetCount(), 1u);
  EXPECT_STREQ(*window->mVertexShaderNames[0], "Skin");
}

TEST_F(RenderShaderTest, NullNamesSelectTheFixedPipelineWithoutAFile) {
  LogCapture log;
  d3d8::StartCallLog();
  EXPECT_EQ(window->LocateVertexShader(nullptr), RENDER_VERTEX_FVF);
  EXPECT_EQ(window->LocatePixelShader(nullptr), 0u);
  EXPECT_TRUE(d3d8::CallLog().empty());
  EXPECT_TRUE(log.lines.empty()) << log.Text();
}

// Each failure returns 0 and is logged once: first the missing file, then source that does not
// assemble, for each shader kind.
TEST_F(RenderShaderTest, AShaderThatFailsIsTriedAgainAtTheNextRequest) {
  LogCapture log;
  EXPECT_EQ(window->LocateVertexShader("Later"), 0u);
  EXPECT_EQ(CountLogged(log, "LocateVertexShader: Unable to open vertex shader file Later.vsh"), 1);
  edtest::WriteText("Later.vsh", "vs.1.1\nnot an instruction\n");
  edtest::WriteText("Later.psh", "ps.1.1\nmov r0, nothing\n");
  EXPECT_EQ(window->LocateVertexShader("Later"), 0u);
  EXPECT_EQ(window->LocatePixelShader("Later"), 0u);
  EXPECT_EQ(CountLogged(log, "LocateVertexShader: Unable to create vertex shader Later.vsh"), 1) << log.Text();
  EXPECT_EQ(CountLogged(log, "LocatePixelShader: Unable to create pixel shader Later.psh"), 1) << log.Text();
  // Mended on disk, it loads at the next request.
  edtest::WriteText("Later.vsh", kVertexShader);
  edtest::WriteText("Later.psh", kPixelShader);
  EXPECT_NE(window->LocateVertexShader("Later"), 0u);
  EXPECT_NE(window->LocatePixelShader("Later"), 0u);
}

TEST_F(RenderShaderTest, NamesThatAreNotBareReachNoFile) {
  LogCapture log;
  // A shader beside the working folder, one below it, and every way to name them.
  DISK_MakeFolder("sub");
  edtest::WriteText("sub/Deep.vsh", kVertexShader);
  edtest::WriteText("../Outside.vsh", kVertexShader);
  // Path separators of both kinds, a parent step, a drive prefix and wildcards; each name is asked
  // for four times, twice per shader kind.
  const char* names[] = {"sub/Deep", "sub\\Deep", "../Outside", "..\\Outside", "C:Deep", "*", "Sk?n", ".."};
  for (const char* name : names) {
    for (int ask = 0; ask < 2; ++ask) {
      EXPECT_EQ(window->LocateVertexShader(name), 0u) << name;
      EXPECT_EQ(window->LocatePixelShader(name), 0u) << name;
    }
    // The refusal is logged once per name, even though both kinds and both repeats were asked.
    EXPECT_EQ(CountLogged(log, std::string("Shader name \"") + name + "\" is not a bare name"), 1) << name;
  }
  DISK_Delete("../Outside.vsh", true);
  // No refused name leaves a vertex shader behind.
  EXPECT_TRUE(window->mVertexShaders.IsEmpty());
}

TEST_F(RenderShaderTest, ConstantsCarryTheTransformsAndTheTime) {
  TestClock::count = 0;
  TIME_SetSource(&kTestClock);
  TIME_Init();
  TIME_Reset();
  // At 1000 counts a second, 2000 counts is 2 seconds: c20 holds sin 2 ≈ 0.909 and cos 2 ≈ -0.416
  // in x and z, and c23 holds 2.0 in x.
  TestClock::count = 2000;
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) device->SetTransform(t, &identity);
  window->RenderSetShaderConstants();
  const std::vector<float> c20 = Constant(20);
  EXPECT_NEAR(c20[0], 0.909f, 1e-3f);
  EXPECT_NEAR(c20[1], 0.0f, 1e-6f);
  EXPECT_NEAR(c20[2], -0.416f, 1e-3f);
  EXPECT_EQ(c20[3], 0.0f);
  EXPECT_EQ(Constant(23), (std::vector<float>{2.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(Constant(0), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
  // Apart from the transforms, c0, c1, c21 and c22 hold fixed values that do not depend on the
  // clock or the matrices.
  EXPECT_EQ(Constant(1), (std::vector<float>{1.0f, 2.0f, 0.5f, -1.0f}));
  EXPECT_EQ(Constant(21), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(Constant(22), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
  // With all three transforms identity, each of these groups of four registers holds identity
  // rows.
  for (uint32_t first : {4u, 8u, 12u, 16u, 24u, 28u, 32u, 36u})
    for (uint32_t row = 0; row < 4; ++row) {
      std::vector<float> expected(4, 0.0f);
      expected[row] = 1.0f;
      EXPECT_EQ(Constant(first + row), expected) << "c" << first + row;
    }

  // c4-c7 hold the transpose of the world (its columns), c24-c27 the world itself.
  D3DMATRIX world = identity;
  // _41 is the world's x translation in its fourth row, so the transposed copy puts the 7 at the
  // end of c4, and the untransposed copy puts it at the start of c27.
  world._41 = 7.0f;
  device->SetTransform(D3DTS_WORLD, &world);
  window->RenderSetShaderConstants();
  EXPECT_EQ(Constant(4), (std::vector<float>{1.0f, 0.0f, 0.0f, 7.0f}));
  EXPECT_EQ(Constant(27), (std::vector<float>{7.0f, 0.0f, 0.0f, 1.0f}));
}
