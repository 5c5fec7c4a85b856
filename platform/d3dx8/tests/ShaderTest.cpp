// The shader assembler and the device's vertex and pixel shader interpreters:
// one-instruction shaders with set inputs, assembler errors, creation checks and a
// golden frame of a transformed, lit, textured plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "d3d8/FramePng.h"
#include "d3d8/TestControl.h"
#include "d3dx8/d3dx8.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace {

// Assembles text; returns the code tokens (empty on failure) and the error text.
std::vector<DWORD> Assemble(const std::string& text, std::string* errors = nullptr, HRESULT* result = nullptr) {
  // The constants buffer is requested and then released here; the assembler status is passed back
  // through result even when code comes out.
  ID3DXBuffer *code = nullptr, *errs = nullptr, *constants = nullptr;
  HRESULT hr = D3DXAssembleShader(text.c_str(), static_cast<UINT>(text.size()), 0, &constants, &code, &errs);
  if (result) *result = hr;
  std::vector<DWORD> out;
  if (code) {
    const DWORD* p = static_cast<const DWORD*>(code->GetBufferPointer());
    // The buffer size is divided by 4 because shader tokens are DWORDs.
    out.assign(p, p + code->GetBufferSize() / 4);
    code->Release();
  }
  // With no error buffer the text is empty, so callers can print errors unconditionally.
  if (errors) *errors = errs ? static_cast<const char*>(errs->GetBufferPointer()) : "";
  if (errs) errs->Release();
  if (constants) constants->Release();
  return out;
}

// Matches D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1 in order, and the vertex declarations below
// map the same three fields to v0, v5 and v7.
struct Vertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};

class ShaderTest : public ::testing::Test {
 protected:
  // 96x72 target; fixed-function lighting is off so diffuse reaches the pixels unchanged, and
  // culling is off so both triangles draw whatever their winding.
  void SetUp() override {
    win32::ScriptedUser::Reset();
    d3d8::Reset();
    device = d3d8::CreateWindowedDevice(96, 72, true, false, &window, &d3d);
    ASSERT_TRUE(device);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  // Textures are released first; the device's own Release is then expected to return 0, that is,
  // no reference left outstanding.
  void TearDown() override {
    for (IDirect3DTexture8* t : textures) t->Release();
    EXPECT_EQ(device->Release(), 0u);
    d3d->Release();
    DestroyWindow(window);
    d3d8::Reset();
  }
  // A full-screen quad of two triangles.
  std::vector<Vertex> Quad(uint32_t diffuse, float u = 0.25f, float v = 0.25f) {
    // Clip-space corners at z 0.5 with one colour and one coordinate on every vertex, so every
    // covered pixel sees the same interpolated inputs.
    return {{-1, 1, 0.5f, diffuse, u, v}, {1, 1, 0.5f, diffuse, u, v}, {1, -1, 0.5f, diffuse, u, v},
            {-1, 1, 0.5f, diffuse, u, v}, {1, -1, 0.5f, diffuse, u, v}, {-1, -1, 0.5f, diffuse, u, v}};
  }
  // Clears colour and depth, draws, presents and reads one pixel near the middle of the 96x72
  // frame; since the quad's inputs are constant, that pixel stands for all of them. clear matters
  // only where a pixel is left undrawn.
  uint32_t DrawAndRead(const std::vector<Vertex>& vertices, uint32_t clear = 0xFF000000u) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
    device->BeginScene();
    HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3), vertices.data(),
                                         sizeof(Vertex));
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(hr, D3D_OK);
    return d3d8::GetLastFrame(device)->At(40, 30);
  }
  // A 1x1 texture samples the same texel at any coordinate, so shader results do not depend on
  // filtering or addressing; the texture is kept in textures so TearDown releases it.
  IDirect3DTexture8* Texture(uint32_t argb) {
    IDirect3DTexture8* t = nullptr;
    device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
    D3DLOCKED_RECT r{};
    t->LockRect(0, &r, nullptr, 0);
    *static_cast<uint32_t*>(r.pBits) = argb;
    t->UnlockRect(0);
    textures.push_back(t);
    return t;
  }

  HWND window = nullptr;
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  std::vector<IDirect3DTexture8*> textures;
};

// Compares all four bytes, alpha included, each within tolerance; 0xFF336699 and 0xFF34659A match
// at the default of 1.
bool Near(uint32_t a, uint32_t b, int tolerance = 1) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
  return true;
}

// 0-1 floats to an opaque frame pixel.
uint32_t Rgb(float r, float g, float b) {
  // Clamps to 0..1 and rounds: 0.725 becomes 184.875 and so 185 (0xB9); 0.5 becomes 127.5 and so
  // 128, the same byte as the 0x80 grey diffuse.
  auto c = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

TEST_F(ShaderTest, VertexInstructions) {
  // Position to v0, the D3DCOLOR diffuse to v5 and the coordinate pair to v7; v5 of the grey quad
  // reads as about 0.5 and v7 as (0.25, 0.75).
  const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                               D3DVSD_REG(7, D3DVSDT_FLOAT2), D3DVSD_END()};
  // c7.x = 2 feeds the address register, so c[a0.x + 8] is c10 and c[a0.x] is c2; c8 to c11 serve
  // as matrix rows, e.g. m4x4 on c0 gives x = 0.2*0.9 = 0.18 and z = 0.06+0.24+0.54+0.8 = 1.64,
  // clamped to 1.
  const float constants[12][4] = {
      {0.2f, 0.4f, 0.6f, 0.8f}, {0.5f, 0.25f, 0.125f, 1.0f}, {0.1f, 0.1f, 0.1f, 0.1f}, {4.0f, -1.0f, 1.5f, 2.25f},
      {0.5f, 0.8f, 0.0f, 2.0f}, {9.0f, 0.5f, 0.3f, 9.0f},    {9.0f, 0.5f, 9.0f, 0.7f}, {2.0f, 0, 0, 0},
      {0.9f, 0, 0, 0},          {0, 0.9f, 0, 0},             {0.3f, 0.6f, 0.9f, 1},  {0, 0, 1, 0},
  };
  // Expected colours follow the instruction definitions, e.g. lit on (0.5, 0.8, 0, 2) gives (1,
  // 0.5, 0.8^2 = 0.64), and logp of 1.5 gives exponent 0, mantissa 1 and log2 0.585.
  struct Case {
    const char* code;  // leaves its result in r0
    uint32_t want;
  } cases[] = {
      {"mov r0, c0", Rgb(0.2f, 0.4f, 0.6f)},
      {"add r0, c0, c1", Rgb(0.7f, 0.65f, 0.725f)},
      {"sub r0, c1, c0", Rgb(0.3f, 0, 0)},
      {"mul r0, c0, c1", Rgb(0.1f, 0.1f, 0.075f)},
      {"mad r0, c0, c1, c2", Rgb(0.2f, 0.2f, 0.175f)},
      {"dp3 r0, c0, c1", Rgb(0.275f, 0.275f, 0.275f)},
      {"dp4 r0, c0, c2", Rgb(0.2f, 0.2f, 0.2f)},
      {"rcp r0, c3.x", Rgb(0.25f, 0.25f, 0.25f)},
      {"rsq r0, c3.x", Rgb(0.5f, 0.5f, 0.5f)},
      {"min r0, c0, c1", Rgb(0.2f, 0.25f, 0.125f)},
      {"max r0, c0, c1", Rgb(0.5f, 0.4f, 0.6f)},
      {"slt r0, c0, c1", Rgb(1, 0, 0)},
      {"sge r0, c0, c1", Rgb(0, 1, 1)},
      {"exp r0, c3.y", Rgb(0.5f, 0.5f, 0.5f)},
      {"log r0, c3.z", Rgb(0.585f, 0.585f, 0.585f)},
      {"expp r0, c3.y", Rgb(0.5f, 0, 0.5f)},
      {"logp r0, c3.z", Rgb(0, 1.0f, 0.585f)},
      {"frc r0, c3.w", Rgb(0.25f, 0.25f, 0.25f)},
      {"lit r0, c4", Rgb(1, 0.5f, 0.64f)},
      {"dst r0, c5, c6", Rgb(1, 0.25f, 0.3f)},
      {"mov r0, c0.zyxw", Rgb(0.6f, 0.4f, 0.2f)},
      {"mov r0, c0.y", Rgb(0.4f, 0.4f, 0.4f)},
      {"mov r0, c1\nmov r0.xz, c0", Rgb(0.2f, 0.25f, 0.6f)},
      {"add r0, c1, -c2", Rgb(0.4f, 0.15f, 0.025f)},
      {"mov a0.x, c7.x\nmov r0, c[a0.x + 8]", Rgb(0.3f, 0.6f, 0.9f)},
      {"mov a0.x, c7.x\nmov r0, c[a0.x]", Rgb(0.1f, 0.1f, 0.1f)},  // c2
      {"m3x3 r0, c1, c8", Rgb(0.45f, 0.225f, 0.4125f)},
      {"m3x2 r0.xy, c1, c8\nmov r0.z, c2.z", Rgb(0.45f, 0.225f, 0.1f)},
      {"m4x4 r0, c0, c8", Rgb(0.18f, 0.36f, 1.0f)},
      {"def c20, 0.3, 0.2, 0.1, 1.0\nmov r0, c20", Rgb(0.3f, 0.2f, 0.1f)},
      {"mov r0, v5", Rgb(0.5f, 0.5f, 0.5f)},
      {"mov r0, v7.xyxx", Rgb(0.25f, 0.75f, 0.25f)},
  };
  for (const Case& c : cases) {
    // Each snippet's r0 is routed to oD0 and the position passes through untouched, so the quad
    // shows r0 as its colour with no pixel shader bound.
    std::string text = std::string("vs.1.1\n") + c.code + "\nmov oD0, r0\nmov oPos, v0\n";
    std::string errors;
    std::vector<DWORD> code = Assemble(text, &errors);
    // ASSERT stops the whole test at the first snippet that fails to assemble, printing the
    // assembler's text.
    ASSERT_FALSE(code.empty()) << c.code << ": " << errors;
    DWORD handle = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, code.data(), &handle, 0), D3D_OK) << c.code;
    device->SetVertexShader(handle);
    // Uploads all 12 registers, c0 to c11, after binding each new shader.
    device->SetVertexShaderConstant(0, constants, 12);
    std::vector<Vertex> quad = Quad(0xFF808080u, 0.25f, 0.75f);
    uint32_t got = DrawAndRead(quad);
    EXPECT_TRUE(Near(got, c.want)) << c.code << ": " << std::hex << got << " want " << c.want;
    // Each case deletes its own handle, so no shader carries over to the next case.
    device->DeleteVertexShader(handle);
  }
}

TEST_F(ShaderTest, PixelInstructions) {
  // No vertex shader: the fixed pipeline passes the clip-space quad through, and only the pixel
  // shader varies.
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  // Texel 0 is (0.8, 0.4, 0.2) with alpha 0.5, texel 1 is opaque (0.2, 0.4, 0.6); their sum (1.0,
  // 0.8, 0.8) is what tex t0 plus tex t1 expects.
  device->SetTexture(0, Texture(0x80CC6633u));
  device->SetTexture(1, Texture(0xFF336699u));
  // The alphas of c2 (0.6) and c3 (0.25) drive the cnd cases: above 0.5 picks c0, otherwise c1.
  // The bias cases work out likewise: c2_bx2 is (-0.5, 0, 0.5) and c3_bx2 is (0.5, 0, -0.5), so
  // their dp3 of -0.5 clamps to 0.
  const float constants[8][4] = {{0.2f, 0.4f, 0.6f, 0.8f}, {0.5f, 0.25f, 0.125f, 1.0f}, {0.25f, 0.5f, 0.75f, 0.6f},
                                 {0.75f, 0.5f, 0.25f, 0.25f}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  device->SetPixelShaderConstant(0, constants, 8);
  struct Case {
    const char* code;
    uint32_t want;
    // ps.1.1 unless a case needs more: dp4 needs ps.1.2 and cmp needs ps.1.3, as the assembler
    // errors below confirm.
    const char* version = "ps.1.1";
  } cases[] = {
      {"mov r0, c0", Rgb(0.2f, 0.4f, 0.6f)},
      {"add r0, c0, c1", Rgb(0.7f, 0.65f, 0.725f)},
      {"sub r0, c1, c0", Rgb(0.3f, 0, 0)},
      {"mul r0, c0, c1", Rgb(0.1f, 0.1f, 0.075f)},
      {"mad r0, c0, c1, c2", Rgb(0.35f, 0.6f, 0.825f)},
      {"lrp r0, c2, c0, c1", Rgb(0.425f, 0.325f, 0.48125f)},
      {"dp3 r0, c0, c1", Rgb(0.275f, 0.275f, 0.275f)},
      {"dp3 r0, c2_bx2, c3_bx2", Rgb(0, 0, 0)},
      {"mov r0, c0.a", Rgb(0.8f, 0.8f, 0.8f)},
      {"mov r0, 1-c0", Rgb(0.8f, 0.6f, 0.4f)},
      {"add r0, c1, -c0", Rgb(0.3f, 0, 0)},
      {"mov r0, c3_bias", Rgb(0.25f, 0, 0)},
      {"mul_x2 r0, c0, c1", Rgb(0.2f, 0.2f, 0.15f)},
      {"mul_x4 r0, c0, c1", Rgb(0.4f, 0.4f, 0.3f)},
      {"add_d2 r0, c0, c1", Rgb(0.35f, 0.325f, 0.3625f)},
      {"add_sat r0, c0, c2", Rgb(0.45f, 0.9f, 1.0f)},
      {"mov r0.a, c2\ncnd r0, r0.a, c0, c1", Rgb(0.2f, 0.4f, 0.6f)},
      {"mov r0.a, c3\ncnd r0, r0.a, c0, c1", Rgb(0.5f, 0.25f, 0.125f)},
      {"mov r0.rgb, c0\n+mov r0.a, c1", Rgb(0.2f, 0.4f, 0.6f)},
      {"mov r1, c0\nmov r0.rgb, c1\n+mov r0.a, r0.b", Rgb(0.5f, 0.25f, 0.125f)},
      {"tex t0\nmov r0, t0", Rgb(0.8f, 0.4f, 0.2f)},
      {"tex t0\nmul r0, t0, v0", Rgb(0.4f, 0.2f, 0.1f)},
      {"tex t0\ntex t1\nadd r0, t0, t1", Rgb(1.0f, 0.8f, 0.8f)},
      {"texcoord t0\nmov r0, t0", Rgb(0.25f, 0.75f, 0)},
      {"dp4 r0, c0, c1", Rgb(1.0f, 1.0f, 1.0f), "ps.1.2"},
      {"cmp r0, c1, c0, c2", Rgb(0.2f, 0.4f, 0.6f), "ps.1.3"},
      {"mov r0, v0", Rgb(0.5f, 0.5f, 0.5f)},
  };
  for (const Case& c : cases) {
    // Pixel snippets need no epilogue: r0 is the pixel's colour.
    std::string text = std::string(c.version) + "\n" + c.code + "\n";
    std::string errors;
    std::vector<DWORD> code = Assemble(text, &errors);
    ASSERT_FALSE(code.empty()) << c.code << ": " << errors;
    DWORD handle = 0;
    ASSERT_EQ(device->CreatePixelShader(code.data(), &handle), D3D_OK) << c.code;
    device->SetPixelShader(handle);
    // Texture set 0 at (0.25, 0.75); diffuse grey.
    uint32_t got = DrawAndRead(Quad(0xFF808080u, 0.25f, 0.75f));
    EXPECT_TRUE(Near(got, c.want)) << c.code << ": " << std::hex << got << " want " << c.want;
    // The shader is unbound before its handle is deleted.
    device->SetPixelShader(0);
    device->DeletePixelShader(handle);
  }
  // texkill leaves the pixel alone where a coordinate is negative.
  std::vector<DWORD> kill = Assemble("ps.1.1\ntexkill t0\nmov r0, c0\n");
  // The first draw has u = -0.5 everywhere, so every pixel is killed and the clear colour
  // 0xFF123456 survives exactly; the second has nonnegative coordinates and shows c0.
  DWORD handle = 0;
  ASSERT_EQ(device->CreatePixelShader(kill.data(), &handle), D3D_OK);
  device->SetPixelShader(handle);
  EXPECT_EQ(DrawAndRead(Quad(0xFF808080u, -0.5f, 0.5f), 0xFF123456u), 0xFF123456u);
  EXPECT_TRUE(Near(DrawAndRead(Quad(0xFF808080u, 0.5f, 0.5f)), Rgb(0.2f, 0.4f, 0.6f)));
  device->SetPixelShader(0);
}

TEST_F(ShaderTest, AssemblerErrors) {
  std::string many = "vs.1.1\n";
  for (int i = 0; i < 129; ++i) many += "mov r0, c0\n";
  struct Case {
    std::string text;
    const char* error;  // the first line of the error text
  } cases[] = {
      {"vs.1.1\nmov r0, c0\nfoo r0, c0\n", "(3): error: unknown instruction 'foo'"},
      {"vs.1.1\nmov r12, c0\n", "(2): error: register r12 out of range or not available"},
      {"vs.1.1\nmov r0, c96\n", "(2): error: register c96 out of range or not available"},
      {"; no version\nmov r0, c0\n", "(2): error: missing version line (vs.1.0, vs.1.1 or ps.1.0 to ps.1.3) before 'mov r0, c0'"},
      {"", "(1): error: missing version line (vs.1.0, vs.1.1 or ps.1.0 to ps.1.3)"},
      {many, "(130): error: too many instructions (at most 128)"},
      {"ps.1.1\ntex t0\ntexbem t1, t0\n", "(3): error: texbem is not supported by this device"},
      {"ps.1.1\nmov r2, c0\n", "(2): error: register r2 out of range or not available"},
      {"ps.1.1\ndp4 r0, c0, c1\n", "(2): error: dp4 is not available in this version of pixel shaders"},
      {"vs.1.1\nlrp r0, c0, c1, c2\n", "(2): error: lrp is not available in vertex shaders"},
      {"vs.1.1\nmov r0.yx, c0\n", "(2): error: bad write mask 'r0.yx'"},
      {"vs.1.1\nadd r0, c0\n", "(2): error: add takes 3 operands"},
      // A def value no float holds.
      {"vs.1.1\ndef c1, 1, 3.5e38, 0, 0\n",
       "(2): error: def value '3.5e38' is outside the range of a float (-3.40282e+38 to 3.40282e+38, at least "
       "1.4013e-45 away from 0)"},
      {"vs.1.1\ndef c1, -1e39, 0, 0, 0\n",
       "(2): error: def value '-1e39' is outside the range of a float (-3.40282e+38 to 3.40282e+38, at least "
       "1.4013e-45 away from 0)"},
      {"vs.1.1\ndef c1, 0, 0, inf, 0\n",
       "(2): error: def value 'inf' is outside the range of a float (-3.40282e+38 to 3.40282e+38, at least "
       "1.4013e-45 away from 0)"},
      {"vs.1.1\ndef c1, 0, 0, 0, 1e-50\n",
       "(2): error: def value '1e-50' is outside the range of a float (-3.40282e+38 to 3.40282e+38, at least "
       "1.4013e-45 away from 0)"},
      {"vs.1.1\ndef c1, nan, 0, 0, 0\n", "(2): error: def value 'nan' is not a number"},
      // Lines end at LF, CR LF or a CR alone: the line numbers count them all.
      {"vs.1.1\rmov r0, c0\rfoo r0, c0\r", "(3): error: unknown instruction 'foo'"},
      {"vs.1.1\r\nmov r0, c0\r\nfoo r0, c0\r\n", "(3): error: unknown instruction 'foo'"},
      {"vs.1.1\rmov r0, c0\nmov r0, c0\r\nfoo\r", "(4): error: unknown instruction 'foo'"},
  };
  // Each case must fail with D3DXERR_INVALIDDATA and give no code; only the error text up to its
  // first newline is compared (all of it if there is no newline).
  for (const Case& c : cases) {
    std::string errors;
    HRESULT hr = D3D_OK;
    std::vector<DWORD> code = Assemble(c.text, &errors, &hr);
    EXPECT_EQ(hr, D3DXERR_INVALIDDATA) << c.error;
    EXPECT_TRUE(code.empty()) << c.error;
    EXPECT_EQ(errors.substr(0, errors.find('\n')), c.error);
  }
  // Two faults, two lines; the constants of def come back apart.
  std::string errors;
  // The assembler keeps going after a fault, reporting one newline-terminated line per fault in
  // source order.
  Assemble("vs.1.1\nfoo\nbar\n", &errors);
  EXPECT_EQ(errors, "(2): error: unknown instruction 'foo'\n(3): error: unknown instruction 'bar'\n");
  ID3DXBuffer *constants = nullptr, *code = nullptr;
  const char* text = "vs.1.1\ndef c5, 1, 2, 3, 4\nmov oPos, c5\n";
  // A null error-buffer pointer is accepted on success.
  ASSERT_EQ(D3DXAssembleShader(text, UINT(std::strlen(text)), 0, &constants, &code, nullptr), D3D_OK);
  // 20 bytes are five DWORDs: the register number 5, then the four values as float bits, so k[3]
  // holds the third value, 3.0.
  ASSERT_EQ(constants->GetBufferSize(), 20u);
  const DWORD* k = static_cast<const DWORD*>(constants->GetBufferPointer());
  float third;
  // memcpy reads the float's bits without casting the DWORD pointer.
  std::memcpy(&third, &k[3], 4);
  EXPECT_EQ(k[0], 5u);
  EXPECT_EQ(third, 3.0f);
  constants->Release();
  code->Release();
  // The values at the edges of a float are taken as they are.
  const char* edges = "vs.1.1\ndef c5, 3.4028234e38, -3.4028234e38, 1.5e-45, 0\nmov oPos, c5\n";
  ASSERT_EQ(D3DXAssembleShader(edges, UINT(std::strlen(edges)), 0, &constants, &code, nullptr), D3D_OK);
  ASSERT_EQ(constants->GetBufferSize(), 20u);
  float values[4];
  std::memcpy(values, static_cast<const DWORD*>(constants->GetBufferPointer()) + 1, sizeof values);
  EXPECT_EQ(values[0], 3.4028234e38f);
  EXPECT_EQ(values[1], -3.4028234e38f);
  EXPECT_EQ(values[2], 1.4e-45f);
  constants->Release();
  code->Release();
}

TEST_F(ShaderTest, CreationChecksTheTokens) {
  const DWORD positionOnly[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
  DWORD handle = 0;
  // The shader reads v3, which this declaration never fills, so creation must fail.
  std::vector<DWORD> usesNormal = Assemble("vs.1.1\nmov oPos, v0\nmov oD0, v3\n");
  ASSERT_FALSE(usesNormal.empty());
  EXPECT_EQ(device->CreateVertexShader(positionOnly, usesNormal.data(), &handle, 0), D3DERR_INVALIDCALL);
  std::vector<DWORD> fine = Assemble("vs.1.1\nmov oPos, v0\n");
  EXPECT_EQ(device->CreateVertexShader(positionOnly, fine.data(), &handle, 0), D3D_OK);
  struct Bad {
    const char* what;
    std::vector<DWORD> tokens;
  } cases[] = {
      {"unknown opcode", {D3DVS_VERSION(1, 1), 0x00000077u, 0x0000FFFFu}},
      {"pixel version", {D3DPS_VERSION(1, 1), 0x0000FFFFu}},
      {"length past the end", {D3DVS_VERSION(1, 1), 0x00090001u, 0x0000FFFFu}},
      {"register index out of range", {D3DVS_VERSION(1, 1), 0x00020001u, 0x800F0000u | 40u, 0x80E42000u, 0x0000FFFFu}},
  };
  for (const Bad& c : cases) {
    std::vector<DWORD> t = c.tokens;
    EXPECT_EQ(device->CreateVertexShader(positionOnly, t.data(), &handle, 0), D3DERR_INVALIDCALL) << c.what;
  }
  std::vector<DWORD> vertexCode = Assemble("vs.1.1\nmov oPos, v0\n");
  // Vertex shader tokens are refused as a pixel shader.
  EXPECT_EQ(device->CreatePixelShader(vertexCode.data(), &handle), D3DERR_INVALIDCALL);
}

TEST_F(ShaderTest, GoldenPlaneThroughShaders) {
  struct PlaneVertex {
    float x, y, z, nx, ny, nz, u, v;
  };
  std::vector<PlaneVertex> v;
  // An 8x8 grid of cells, each split into triangles (a, b, c) and (a, c, d): 384 vertices in all.
  const int n = 8;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      auto at = [&](int a, int b) {
        // x and z span -2 to 2; the height is a ripple of amplitude 0.25, and u and v run from 0
        // to 2 across the plane.
        float x = -2.0f + 4.0f * a / n, z = -2.0f + 4.0f * b / n;
        float h = 0.25f * std::sin(x * 1.5f) * std::cos(z * 1.5f);
        return PlaneVertex{x, h, z, -0.3f * std::cos(x), 1.0f, 0.3f * std::sin(z), float(a) / n * 2, float(b) / n * 2};
      };
      PlaneVertex a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      v.insert(v.end(), {a, b, c, a, c, d});
    }
  // Position to v0, normal to v3 and coordinates to v7, the registers the vertex shader reads.
  const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(3, D3DVSDT_FLOAT3),
                               D3DVSD_REG(7, D3DVSDT_FLOAT2), D3DVSD_END()};
  std::string errors;
  // Diffuse is the normal dotted with the light direction, clamped at zero by c6.x, times the
  // colour; the pixel shader then doubles texture times diffuse.
  std::vector<DWORD> vs = Assemble(
      "vs.1.1\n"
      "; c0-c3: the transposed world-view-projection; c4: direction to the light; c5: colour\n"
      "m4x4 oPos, v0, c0\n"
      "dp3 r0, v3, c4\n"
      "max r0, r0, c6.x\n"
      "mul oD0, r0, c5\n"
      "mov oT0, v7\n",
      &errors);
  ASSERT_FALSE(vs.empty()) << errors;
  std::vector<DWORD> ps = Assemble("ps.1.1\ntex t0\nmul_x2 r0, t0, v0\n", &errors);
  ASSERT_FALSE(ps.empty()) << errors;
  DWORD vsHandle = 0, psHandle = 0;
  ASSERT_EQ(device->CreateVertexShader(declaration, vs.data(), &vsHandle, 0), D3D_OK);
  ASSERT_EQ(device->CreatePixelShader(ps.data(), &psHandle), D3D_OK);
  // World-view-projection: tilt the plane towards the viewer, move it 5 units away.
  D3DXMATRIX wvp{}, t;
  // a is a 0.6-radian tilt about x; f = 1/tan(0.5) is the cotangent of half a 1-radian field of
  // view.
  const float a = 0.6f, f = 1.0f / std::tan(0.5f);
  D3DXMATRIX world{}, proj{};
  world._11 = 1;
  world._22 = std::cos(a), world._23 = std::sin(a);
  world._32 = -std::sin(a), world._33 = std::cos(a);
  world._43 = 5, world._44 = 1;
  // The aspect 96/72 goes on the y scale; _33 = 100/99 and _43 = -100/99 put the near plane at 1
  // and the far plane at 100, and _34 = 1 copies view z into w.
  proj._11 = f, proj._22 = f * 96.0f / 72.0f, proj._33 = 100.0f / 99.0f, proj._34 = 1, proj._43 = -100.0f / 99.0f;
  D3DXMatrixMultiply(&wvp, &world, &proj);
  // D3DX matrices multiply row vectors, while m4x4 dots v0 with c0 to c3 in turn, so the transpose
  // puts the matrix's columns into those registers.
  D3DXMatrixTranspose(&t, &wvp);
  device->SetVertexShaderConstant(0, &t, 4);
  float light[4] = {0.4f, 0.8f, -0.45f, 0}, colour[4] = {1.0f, 0.9f, 0.7f, 1}, zero[4] = {0, 0, 0, 0};
  device->SetVertexShaderConstant(4, light, 1);
  device->SetVertexShaderConstant(5, colour, 1);
  device->SetVertexShaderConstant(6, zero, 1);
  std::vector<uint32_t> checker(8 * 8);
  // Cells where column plus row is odd get 0xFF70A0D0, the rest 0xFF806040.
  for (int i = 0; i < 64; ++i) checker[i] = ((i % 8 + i / 8) & 1) ? 0xFF70A0D0u : 0xFF806040u;
  IDirect3DTexture8* tex = nullptr;
  device->CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex);
  textures.push_back(tex);
  D3DLOCKED_RECT r{};
  tex->LockRect(0, &r, nullptr, 0);
  // 64 texels of 4 bytes each, copied as one block.
  std::memcpy(r.pBits, checker.data(), 256);
  tex->UnlockRect(0);
  device->SetTexture(0, tex);
  // Linear magnification blends the checker's texel edges across the plane.
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetVertexShader(vsHandle);
  device->SetPixelShader(psHandle);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF182028u, 1.0f, 0);
  device->BeginScene();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(v.size() / 3), v.data(), sizeof(PlaneVertex)), D3D_OK);
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
  const d3d8::Frame* frame = d3d8::GetLastFrame(device);
  ASSERT_TRUE(frame);
  // The rendered frame is always saved under the build directory; an existing directory leaves
  // mkdir's result unused.
  std::string dir = std::string(TRV_TEST_BINARY_DIR) + "/frames";
  mkdir(dir.c_str(), 0755);
  EXPECT_TRUE(d3d8::SaveFramePng(device, dir + "/shader_plane.png"));
  std::string golden = std::string(TRV_TEST_SOURCE_DIR) + "/golden/shader_plane.png";
  // With TRV_UPDATE_GOLDEN set to 1 the golden image is rewritten instead of compared.
  const char* update = std::getenv("TRV_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(d3d8::WritePng(golden, frame->width, frame->height, frame->pixels.data()));
  } else {
    int w = 0, h = 0;
    std::vector<uint32_t> want;
    std::string why;
    ASSERT_TRUE(d3d8::ReadPng(golden, &w, &h, &want, &why)) << why;
    ASSERT_EQ(w, frame->width);
    ASSERT_EQ(h, frame->height);
    size_t off = 0;
    // Counts pixels where any channel is more than 2 off; the test passes while at most one pixel
    // in 200 differs, e.g. 34 of 6912 pass (6800 <= 6912) but 35 fail.
    for (size_t i = 0; i < want.size(); ++i) off += !Near(want[i], frame->pixels[i], 2);
    EXPECT_LE(off * 200, want.size()) << off << " pixels differ";
  }
  // Restores an FVF vertex shader and no pixel shader before TearDown.
  device->SetPixelShader(0);
  device->SetVertexShader(D3DFVF_XYZ);
}

}  // namespace
