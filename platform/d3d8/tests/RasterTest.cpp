// The rasteriser: culling, depth, blending, texture stages, addressing, cube faces,
// lighting, clipping, the fill rule, wireframe and lines, and golden frames.
#include <cmath>
#include <random>

#include "RasterFixture.h"

using namespace d3d8test;

namespace {

// Opaque colours used as expectations; kBlack equals DrawFrame's default clear colour, so a pixel
// no primitive reached reads back as kBlack.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;

// A quad covering the whole target as two triangles.
std::vector<RasterVertex> Screen(const RasterTest& t, float z, uint32_t colour) {
  // The corners are written as 96 and 72 rather than taken from width and height, so the quad
  // covers the whole target only while the fixture keeps its 96 x 72 size.
  auto a = t.At(0, 0, z, colour), b = t.At(96, 0, z, colour), c = t.At(96, 72, z, colour), d = t.At(0, 72, z, colour);
  return {a, b, c, a, c, d};
}

// Empty subclass of the fixture so that every case below is grouped under one test-case name.
class RasterCases : public RasterTest {};

// Pixel (15, 15) lies inside the triangle (10,10), (40,10), (10,40), since 15 + 15 is well under
// the hypotenuse's x + y = 50. Each case sets the cull mode itself, because the state carries over
// from the previous iteration.
TEST_F(RasterCases, CullingByWindingOnScreen) {
  // Right, then down-left: clockwise as seen on the screen.
  const std::vector<RasterVertex> cw = {At(10, 10, 0.5f, kRed), At(40, 10, 0.5f, kRed), At(10, 40, 0.5f, kRed)};
  // Swapping the last two corners reverses the on-screen winding without moving the covered area.
  const std::vector<RasterVertex> ccw = {cw[0], cw[2], cw[1]};
  struct Case {
    D3DCULL cull;
    bool clockwise, drawn;
  } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_NONE, false, true}, {D3DCULL_CW, true, false},
               {D3DCULL_CW, false, true},  {D3DCULL_CCW, true, true},  {D3DCULL_CCW, false, false}};
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_CULLMODE, c.cull);
    ASSERT_EQ(DrawFrame(D3DPT_TRIANGLELIST, c.clockwise ? cw : ccw), D3D_OK);
    EXPECT_EQ(Pixel(15, 15), c.drawn ? kRed : kBlack) << c.cull << " " << c.clockwise;
  }
}

// For each case the depth buffer is first filled with 0.5 everywhere by a red quad. A green
// triangle is then drawn at z 0.25, 0.5 or 0.75 under the function being tested. For example,
// D3DCMP_LESS lets only the 0.25 triangle through, because 0.25 < 0.5 passes and 0.5 < 0.5 fails.
TEST_F(RasterCases, DepthFunctions) {
  struct Case {
    D3DCMPFUNC func;
    bool less, equal, greater;  // drawn for z 0.25, 0.5, 0.75 against 0.5
  } cases[] = {
      {D3DCMP_NEVER, false, false, false},   {D3DCMP_LESS, true, false, false},
      {D3DCMP_EQUAL, false, true, false},    {D3DCMP_LESSEQUAL, true, true, false},
      {D3DCMP_GREATER, false, false, true},  {D3DCMP_NOTEQUAL, true, false, true},
      {D3DCMP_GREATEREQUAL, false, true, true}, {D3DCMP_ALWAYS, true, true, true},
  };
  const float zs[3] = {0.25f, 0.5f, 0.75f};
  for (const Case& c : cases) {
    const bool want[3] = {c.less, c.equal, c.greater};
    for (int i = 0; i < 3; ++i) {
      device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
      // ALWAYS is set so the red quad lands whatever function the previous case left behind.
      device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
      Draw(D3DPT_TRIANGLELIST, Screen(*this, 0.5f, kRed));
      device->SetRenderState(D3DRS_ZFUNC, c.func);
      Draw(D3DPT_TRIANGLELIST, {At(0, 0, zs[i], kGreen), At(60, 0, zs[i], kGreen), At(0, 60, zs[i], kGreen)});
      Present();
      EXPECT_EQ(Pixel(10, 10), want[i] ? kGreen : kRed) << "func " << c.func << " z " << zs[i];
    }
  }
  // Without depth writes a nearer draw leaves the depth buffer as it was.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
  // The red quad at 0.2 passes LESS against the cleared 1.0, but with writes off the buffer keeps
  // 1.0.
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  Draw(D3DPT_TRIANGLELIST, Screen(*this, 0.2f, kRed));
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  // The green quad at 0.6 passes only because the stored depth is still 1.0; had 0.2 been written,
  // LESS would reject it and the pixel would stay red.
  Draw(D3DPT_TRIANGLELIST, Screen(*this, 0.6f, kGreen));
  Present();
  EXPECT_EQ(Pixel(50, 50), kGreen);
}

TEST_F(RasterCases, BlendFactorsAndOperations) {
  // The factor cases rely on destination alpha reading as 1, so DESTALPHA acts as ONE and
  // INVDESTALPHA acts as ZERO.
  const uint32_t dest = 0xFF336699u;          // (0.2, 0.4, 0.6), alpha 1 in an X8R8G8B8 target
  // Worked example for SRCALPHA/INVSRCALPHA: red is 0.8 x 0.502 + 0.2 x 0.498 = 0.501, giving
  // 0x80, and blue is 0.4 x 0.502 + 0.6 x 0.498 = 0.4996, giving 0x7F. SRCALPHASAT uses min(0.502,
  // 1 - 1) = 0, which gives black. REVSUBTRACT clamps 0.2 - 0.8 to 0 and keeps 0.6 - 0.4 = 0.2,
  // which is 0x33 in blue.
  const uint32_t source = 0x80CC9966u;        // (0.8, 0.6, 0.4), alpha 0.502
  struct Case {
    D3DBLEND src, dst;
    D3DBLENDOP op;
    uint32_t want;
  } cases[] = {
      {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFFCC9966u},
      {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF336699u},
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0xFF80807Fu},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFFFFFFFFu},
      {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFF293D3Du},
      {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFFA35C29u},
      {D3DBLEND_SRCCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFFA35C29u},
      {D3DBLEND_INVSRCCOLOR, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF5CA3D6u},
      {D3DBLEND_DESTALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFFCC9966u},
      {D3DBLEND_INVDESTALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF336699u},
      {D3DBLEND_SRCALPHASAT, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFF000000u},
      {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFF80807Fu},
      {D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFF7F7F80u},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0xFF000033u},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0xFF993300u},
      {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, 0xFF336666u},
      {D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLENDOP_MAX, 0xFFCC9999u},
  };
  // Blending stays on for the whole loop; each case resets all three blend states, so no case
  // depends on the order of the table.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  for (const Case& c : cases) {
    device->SetRenderState(D3DRS_SRCBLEND, c.src);
    device->SetRenderState(D3DRS_DESTBLEND, c.dst);
    device->SetRenderState(D3DRS_BLENDOP, c.op);
    // Clearing to dest and then covering the whole target with one source-coloured quad makes
    // every pixel a single blend of the same two colours.
    DrawFrame(D3DPT_TRIANGLELIST, Screen(*this, 0.5f, source), dest);
    // Near's tolerance of 2 absorbs rounding; for example, 0.501 x 255 = 127.8 may land on either
    // 0x7F or 0x80.
    EXPECT_TRUE(Near(Pixel(40, 30), c.want)) << std::hex << c.src << "/" << c.dst << "/" << c.op << ": "
                                             << Pixel(40, 30) << " want " << c.want;
  }
  // The colour write mask keeps masked channels.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  // With blending off, the source replaces only red (0xCC) and blue (0x66), while green keeps the
  // destination's 0x66, giving 0xFFCC6666.
  device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE);
  DrawFrame(D3DPT_TRIANGLELIST, Screen(*this, 0.5f, source), dest);
  EXPECT_EQ(Pixel(40, 30), 0xFFCC6666u);
}

TEST_F(RasterCases, EachStageOperationOnFixedInputs) {
  // Texture (0.8, 0.4, 0.2, a 0.502), diffuse (0.6, 0.6, 0.2, a 0.251), factor 0.502.
  IDirect3DTexture8* t = MakeTexture(1, 1, {0x80CC6633u});
  ASSERT_TRUE(t);
  device->SetTexture(0, t);
  // The factor's alpha is 0xFF, so BLENDFACTORALPHA gives pure arg1, while its colour 0.502 serves
  // as arg0 and as the TFACTOR argument.
  device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF808080u);
  const uint32_t diffuse = 0x40999933u;
  struct Case {
    D3DTEXTUREOP op;
    DWORD arg1;
    uint32_t want;
  } cases[] = {
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0xCC6633},
      {D3DTOP_SELECTARG2, D3DTA_TEXTURE, 0x999933},
      {D3DTOP_MODULATE, D3DTA_TEXTURE, 0x7A3D0A},
      {D3DTOP_MODULATE2X, D3DTA_TEXTURE, 0xF57A14},
      {D3DTOP_MODULATE4X, D3DTA_TEXTURE, 0xFFF529},
      {D3DTOP_ADD, D3DTA_TEXTURE, 0xFFFF66},
      {D3DTOP_ADDSIGNED, D3DTA_TEXTURE, 0xE68000},
      {D3DTOP_ADDSIGNED2X, D3DTA_TEXTURE, 0xFFFF00},
      {D3DTOP_SUBTRACT, D3DTA_TEXTURE, 0x330000},
      {D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, 0xEBC25C},
      {D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, 0xA68C33},
      {D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, 0xB37F33},
      {D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, 0xCC6633},
      {D3DTOP_BLENDTEXTUREALPHAPM, D3DTA_TEXTURE, 0xFFB24C},
      {D3DTOP_BLENDCURRENTALPHA, D3DTA_TEXTURE, 0xA68C33},
      {D3DTOP_PREMODULATE, D3DTA_TEXTURE, 0x7A3D0A},
      {D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_TEXTURE, 0xFFB34D},
      {D3DTOP_MODULATECOLOR_ADDALPHA, D3DTA_TEXTURE, 0xFABD8A},
      {D3DTOP_MODULATEINVALPHA_ADDCOLOR, D3DTA_TEXTURE, 0xFFB24C},
      {D3DTOP_MODULATEINVCOLOR_ADDALPHA, D3DTA_TEXTURE, 0x9FDCA9},
      {D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, 0x707070},
      {D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, 0xFABD8A},
      {D3DTOP_LERP, D3DTA_TEXTURE, 0xB37F33},
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, 0x3399CC},
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, 0x808080},
      {D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0x808080},
  };
  // Each case rewrites the same stage-0 states, so what the table checks depends only on the op
  // and arg1 of that row.
  for (const Case& c : cases) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Only the three-argument ops MULTIPLYADD and LERP read arg0; for every other row this setting
    // has no effect.
    device->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
    DrawFrame(D3DPT_TRIANGLELIST, Screen(*this, 0.5f, diffuse));
    EXPECT_TRUE(Near(Pixel(20, 20), 0xFF000000u | c.want))
        << "op " << c.op << ": " << std::hex << Pixel(20, 20) << " want " << c.want;
  }
  // A result kept in the temporary register feeds a later stage; the cascade ends
  // at the first disabled stage.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
  // The ADD gives texture plus diffuse per channel: 0xCC + 0x10 = 0xDC, 0x66 + 0x10 = 0x76 and
  // 0x33 + 0x10 = 0x43.
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEMP);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  // Stage 3 would select the 0x808080 factor; the expected 0xDC7643 shows that it never runs once
  // stage 2 is disabled.
  device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(3, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  DrawFrame(D3DPT_TRIANGLELIST, Screen(*this, 0.5f, 0xFF101010u));
  EXPECT_TRUE(Near(Pixel(20, 20), 0xFFDC7643u)) << std::hex << Pixel(20, 20);
}

TEST_F(RasterCases, AddressModes) {
  // Texels in order: top row red then green, bottom row blue then white; (u, v) = (0.25, 0.25) is
  // red's centre.
  IDirect3DTexture8* t = MakeTexture(2, 2, {kRed, kGreen, kBlue, 0xFFFFFFFFu});
  device->SetTexture(0, t);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xFFFF00FFu);
  struct Case {
    D3DTEXTUREADDRESS mode;
    float u, v;
    uint32_t want;
  } cases[] = {
      {D3DTADDRESS_WRAP, 1.25f, 0.25f, kRed},     {D3DTADDRESS_WRAP, -0.25f, 0.25f, kGreen},
      {D3DTADDRESS_WRAP, 0.25f, 1.75f, kBlue},    {D3DTADDRESS_MIRROR, 1.25f, 0.25f, kGreen},
      {D3DTADDRESS_MIRROR, -0.25f, 0.25f, kRed},  {D3DTADDRESS_MIRROR, 0.25f, 2.75f, kBlue},
      {D3DTADDRESS_CLAMP, 1.25f, -3.0f, kGreen},  {D3DTADDRESS_CLAMP, -0.25f, 5.0f, kBlue},
      {D3DTADDRESS_BORDER, 1.25f, 0.25f, 0xFFFF00FFu}, {D3DTADDRESS_BORDER, 0.75f, 0.75f, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, c.mode);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, c.mode);
    // All three corners carry the same (u, v), so every covered pixel samples that one coordinate
    // whatever the interpolation does.
    DrawFrame(D3DPT_TRIANGLELIST, {At(0, 0, 0.5f, kBlack, c.u, c.v), At(60, 0, 0.5f, kBlack, c.u, c.v),
                                   At(0, 60, 0.5f, kBlack, c.u, c.v)});
    // Traces: wrap maps -0.25 to 0.75, which is green; mirror at 1.25 reflects to 0.75, which is
    // green; mirror at v = 2.75 falls in an unreflected period, so 0.75 selects blue; clamp maps
    // (1.25, -3) to (1, 0), which is green.
    EXPECT_EQ(Pixel(10, 10), c.want) << "mode " << c.mode << " at " << c.u << "," << c.v;
  }
  // Bilinear filtering halfway between the texels of the top row mixes them.
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  // u = 0.5 lies halfway between the texel centres 0.25 and 0.75 of the top row, so red and green
  // mix to about (0x80, 0x80, 0).
  DrawFrame(D3DPT_TRIANGLELIST, {At(0, 0, 0.5f, kBlack, 0.5f, 0.25f), At(60, 0, 0.5f, kBlack, 0.5f, 0.25f),
                                 At(0, 60, 0.5f, kBlack, 0.5f, 0.25f)});
  EXPECT_TRUE(Near(Pixel(10, 10), 0xFF808000u)) << std::hex << Pixel(10, 10);
}

// Position plus a three-component direction, matching the FVF given to SetVertexShader below.
struct CubeVertex {
  float x, y, z;
  float s, t, r;
};

TEST_F(RasterCases, CubeFacesByMajorAxis) {
  IDirect3DCubeTexture8* cube = nullptr;
  // One level of 2 x 2 texels per face.
  ASSERT_EQ(device->CreateCubeTexture(2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
  textures.push_back(cube);
  // Each face: its own colour in texel (1, 0), black elsewhere.
  const uint32_t colours[6] = {kRed, 0xFF00FFFFu, kGreen, 0xFFFF00FFu, kBlue, 0xFFFFFF00u};
  for (int f = 0; f < 6; ++f) {
    D3DLOCKED_RECT r{};
    ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(f), 0, &r, nullptr, 0), D3D_OK);
    auto* p = static_cast<uint32_t*>(r.pBits);
    // Indexes 0 to 3 treat the locked level as two rows of two texels, with p[1] being texel (1,
    // 0).
    p[0] = p[2] = p[3] = kBlack;
    p[1] = colours[f];
    cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(f), 0);
  }
  device->SetTexture(0, cube);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  // This replaces the RasterVertex format for the rest of the test, which is why the draws below
  // call DrawPrimitiveUP directly instead of Draw.
  ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0)), D3D_OK);
  // Directions that land in texel (1, 0) of each face, as the faces are oriented.
  struct Case {
    float s, t, r;
    uint32_t want;
  } cases[] = {
      {1.0f, 0.5f, -0.5f, kRed},        {-1.0f, 0.5f, 0.5f, 0xFF00FFFFu}, {0.5f, 1.0f, -0.5f, kGreen},
      {0.5f, -1.0f, 0.5f, 0xFFFF00FFu}, {0.5f, 0.5f, 1.0f, kBlue},        {-0.5f, 0.5f, -1.0f, 0xFFFFFF00u},
      {1.0f, -0.5f, -0.5f, kBlack},  // +X, lower row
  };
  for (const Case& c : cases) {
    // With identity transforms these corners fill the upper-left half of the target's top-left
    // quarter, which covers pixel (5, 5).
    const CubeVertex tri[3] = {{-1, 1, 0.5f, c.s, c.t, c.r}, {0, 1, 0.5f, c.s, c.t, c.r}, {-1, 0, 0.5f, c.s, c.t, c.r}};
    // The clear colour matches no expected value, so an undrawn pixel fails even the case
    // expecting black.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456u, 1.0f, 0);
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(CubeVertex)), D3D_OK);
    device->EndScene();
    Present();
    EXPECT_EQ(Pixel(5, 5), c.want) << c.s << "," << c.t << "," << c.r;
  }
}

// Lighting takes the diffuse from the white material, not the red vertex colour, so the lit colour
// equals the light's intensity times N·L.
TEST_F(RasterCases, DirectionalLightGivesNDotL) {
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  D3DMATERIAL8 m{};
  m.Diffuse = {1, 1, 1, 1};
  device->SetMaterial(&m);
  device->LightEnable(0, TRUE);
  struct Case {
    float degrees;
    uint32_t want;
  } cases[] = {{0, 0xFFFFFFFFu}, {60, 0xFF808080u}, {90, 0xFF000000u}, {120, 0xFF000000u}};
  for (const Case& c : cases) {
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    // Degrees are converted to radians, so 60 becomes pi / 3.
    float a = c.degrees * 3.14159265f / 180.0f;
    // The light points along +z at 0 degrees, against the -z normal, so the intensity is cos a: 1
    // at 0 degrees, 0.5 (0x80) at 60 degrees, 0 at 90 degrees, and clamped to 0 at 120 degrees,
    // where cos a is negative.
    l.Direction = {std::sin(a), 0, std::cos(a)};  // the normal faces -z, towards the viewer
    ASSERT_EQ(device->SetLight(0, &l), D3D_OK);
    DrawFrame(D3DPT_TRIANGLELIST, Screen(*this, 0.5f, kRed));
    EXPECT_TRUE(Near(Pixel(30, 30), c.want)) << c.degrees << ": " << std::hex << Pixel(30, 30);
  }
}

// A long draw goes in runs of primitives whose new vertices are transformed
// together: it makes the frame its primitives make drawn one call each, lit or
// not, across the clip planes, for each kind of primitive.
TEST_F(RasterCases, LongDrawsMatchTheirPrimitivesDrawnOneByOne) {
  // A fixed seed keeps the vertex set the same on every run.
  std::mt19937 random(94);
  // The ranges reach past the 96 x 72 target and past depth 0 to 1, so primitives cross the side,
  // near and far clip planes.
  std::uniform_real_distribution<float> px(-20.0f, 116.0f), py(-20.0f, 92.0f), depth(-0.2f, 1.1f), unit(-1, 1);
  std::vector<RasterVertex> vertices;
  // 402 is exactly what each kind below needs: 134 x 3, 400 + 2, 401 + 1, 201 x 2, or 402 points.
  for (int i = 0; i < 402; ++i) {
    RasterVertex v = At(px(random), py(random), depth(random), static_cast<uint32_t>(random()) | 0xFF000000u);
    v.nx = unit(random), v.ny = unit(random), v.nz = unit(random);
    vertices.push_back(v);
  }
  // The initialiser follows D3DMATERIAL8's field order: diffuse, ambient, specular, emissive,
  // power.
  const D3DMATERIAL8 m{{0.9f, 0.7f, 0.5f, 1}, {0.2f, 0.3f, 0.4f, 1}, {}, {}, 0};  // diffuse, ambient
  device->SetMaterial(&m);
  device->SetRenderState(D3DRS_AMBIENT, 0xFF404040u);
  // Type, diffuse, specular, ambient, position, direction; no range, falloff,
  // attenuation or cone.
  const D3DLIGHT8 l{D3DLIGHT_DIRECTIONAL, {1, 1, 1, 1}, {}, {}, {}, {0.3f, -0.5f, 0.8f}, 0, 0, 0, 0, 0, 0, 0};
  device->SetLight(0, &l);
  device->LightEnable(0, TRUE);
  // Reads the target row by row, so index i maps back to (i % width, i / width) in the assertion
  // below.
  auto frame = [&] {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(Pixel(x, y));
    return pixels;
  };
  // One-call primitives: the vertices each primitive of the long draw takes, in its order.
  struct Kind {
    // type is used for the long draw; single is the list type that draws one primitive of it per
    // call.
    D3DPRIMITIVETYPE type, single;
    int count;  // primitives
    int corners;
  } kinds[] = {{D3DPT_TRIANGLELIST, D3DPT_TRIANGLELIST, 134, 3}, {D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLELIST, 400, 3},
               {D3DPT_TRIANGLEFAN, D3DPT_TRIANGLELIST, 400, 3},  {D3DPT_LINESTRIP, D3DPT_LINELIST, 401, 2},
               {D3DPT_LINELIST, D3DPT_LINELIST, 201, 2},          {D3DPT_POINTLIST, D3DPT_POINTLIST, 402, 1}};
  for (int lighting = 0; lighting < 3; ++lighting) {
    // Unlit, lit by the material (vertices eight at a time), lit by the vertex colour (one by one).
    device->SetRenderState(D3DRS_LIGHTING, lighting > 0);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, lighting == 1 ? D3DMCS_MATERIAL : D3DMCS_COLOR1);
    for (const Kind& k : kinds) {
      SCOPED_TRACE(::testing::Message() << "type " << k.type << ", lighting " << lighting);
      // The count is the vertex count each type needs for k.count primitives; for example, a strip
      // of 400 triangles takes 402 vertices.
      std::vector<RasterVertex> used(vertices.begin(), vertices.begin() + (k.type == D3DPT_TRIANGLELIST ? 3 * k.count
                                                                          : k.type == D3DPT_LINELIST    ? 2 * k.count
                                                                          : k.type == D3DPT_POINTLIST   ? k.count
                                                                          : k.type == D3DPT_LINESTRIP   ? k.count + 1
                                                                                                        : k.count + 2));
      ASSERT_EQ(DrawFrame(k.type, used), D3D_OK);
      const std::vector<uint32_t> whole = frame();
      // Draw does not clear, so the target and depth are reset to exactly the state that DrawFrame
      // started the long draw from.
      device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
      for (int i = 0; i < k.count; ++i) {
        int at[3];
        switch (k.type) {
          case D3DPT_TRIANGLELIST: at[0] = 3 * i, at[1] = 3 * i + 1, at[2] = 3 * i + 2; break;
          // Odd strip triangles take their first two vertices swapped, for example (2, 1, 3) for i
          // = 1, which is the order this comparison expects the long draw to use.
          case D3DPT_TRIANGLESTRIP: at[0] = i & 1 ? i + 1 : i, at[1] = i & 1 ? i : i + 1, at[2] = i + 2; break;
          case D3DPT_TRIANGLEFAN: at[0] = 0, at[1] = i + 1, at[2] = i + 2; break;
          case D3DPT_LINESTRIP: at[0] = i, at[1] = i + 1; break;
          case D3DPT_LINELIST: at[0] = 2 * i, at[1] = 2 * i + 1; break;
          default: at[0] = i; break;
        }
        std::vector<RasterVertex> one;
        for (int c = 0; c < k.corners; ++c) one.push_back(used[static_cast<size_t>(at[c])]);
        ASSERT_EQ(Draw(k.single, one), D3D_OK);
      }
      Present();
      const std::vector<uint32_t> apart = frame();
      int drawn = 0;
      for (size_t i = 0; i < whole.size(); ++i) {
        // Exact equality, not Near: the same primitive must rasterise bit-identically whether it
        // is drawn alone or in a run.
        ASSERT_EQ(whole[i], apart[i]) << "pixel " << i % width << ", " << i / width;
        drawn += whole[i] != 0xFF000000u;
      }
      // Guards against both frames being empty and matching trivially; the bar is lower for
      // points, which cover far less of the frame.
      EXPECT_GT(drawn, k.corners == 1 ? 50 : 500);
    }
  }
}

TEST_F(RasterCases, TriangleCrossingTheNearPlane) {
  // Perspective with a 90 degree field of view, near 1, far 100.
  D3DMATRIX p{};
  p._11 = 1;
  // Pixels are wider in x than in y, so y is scaled by the aspect ratio 96 / 72.
  p._22 = 96.0f / 72.0f;
  p._33 = 100.0f / 99.0f;
  p._34 = 1;
  // With _33 and _43 set, depth is z' / z where z' = 100/99 x (z - 1): z = 1 gives depth 0 and z =
  // 100 gives depth 1.
  p._43 = -100.0f / 99.0f;
  device->SetTransform(D3DTS_PROJECTION, &p);
  // One corner behind the viewer: unclipped it would project mirrored onto the top.
  std::vector<RasterVertex> tri = {{0, -2, -2, 0, 0, -1, kRed, 0, 0},
                                   {-4, 2, 10, 0, 0, -1, kRed, 0, 0},
                                   {4, 2, 10, 0, 0, -1, kRed, 0, 0}};
  // The edges from the corner at z = -2 reach the near plane a quarter of the way along, at (±1,
  // -1, 1), which projects to (0, 84) and (96, 84). The clipped shape is a trapezoid whose top
  // runs from x ≈ 28.8 to 67.2 at y ≈ 26.4; its left edge meets y = 71 at x ≈ 6.5, so (10, 71) is
  // inside and (3, 71) is outside.
  ASSERT_EQ(DrawFrame(D3DPT_TRIANGLELIST, tri), D3D_OK);
  struct Case {
    int x, y;
    bool drawn;
  } cases[] = {{48, 60, true}, {48, 40, true}, {10, 71, true}, {3, 71, false}, {48, 10, false}, {5, 40, false}, {48, 20, false}};
  for (const Case& c : cases) EXPECT_EQ(Pixel(c.x, c.y) == kRed, c.drawn) << c.x << "," << c.y;
}

TEST_F(RasterCases, SharedEdgeIsFilledOnce) {
  // With ONE/ONE addition and depth off, a pixel covered twice reads 0x40 + 0x40 = 0x80 in each
  // channel, so any pixel filled by both triangles along a shared edge shows up.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  const uint32_t c = 0xFF404040u;
  // A quad with fractional corners cut along a diagonal, and a fan around a centre.
  auto a = At(10.3f, 10.7f, 0.5f, c), b = At(60.2f, 12.1f, 0.5f, c), d = At(55.5f, 50.9f, 0.5f, c),
       e = At(12.4f, 45.2f, 0.5f, c), m = At(33.3f, 30.1f, 0.5f, c), f = At(90.0f, 70.5f, 0.5f, c);
  DrawFrame(D3DPT_TRIANGLELIST, {a, b, d, a, d, e, b, f, d, m, d, f}, kBlack);
  int once = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t p = Pixel(x, y);
      // Only three values are allowed: untouched, covered once, or covered twice.
      ASSERT_TRUE(p == kBlack || p == c || p == 0xFF808080u) << x << "," << y;
      once += p == c;
    }
  // Only the triangles that overlap for real (m, d, f over b, f, d) add up twice.
  EXPECT_GT(once, 1500);
  EXPECT_EQ(Pixel(30, 30), c);
  EXPECT_EQ(Pixel(33, 28), c);  // near the diagonal a-d
}

TEST_F(RasterCases, WireframeAndLines) {
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  // Wireframe draws only the outline: (30, 30) is interior, and (45, 35) lies on the hypotenuse,
  // since y = 10 + 35 x 50 / 70 = 35.
  DrawFrame(D3DPT_TRIANGLELIST, {At(10, 10, 0.5f, kRed), At(80, 10, 0.5f, kRed), At(10, 60, 0.5f, kRed)});
  struct Case {
    int x, y;
    uint32_t want;
  } wire[] = {{30, 30, kBlack}, {40, 10, kRed}, {10, 30, kRed}, {45, 35, kRed}};
  for (const Case& c : wire) EXPECT_EQ(Pixel(c.x, c.y), c.want) << c.x << "," << c.y;
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  // A line list: the last pixel is drawn only with LASTPIXEL.
  DrawFrame(D3DPT_LINELIST, {At(5, 20, 0.5f, kGreen), At(50, 20, 0.5f, kGreen)});
  EXPECT_EQ(Pixel(5, 20), kGreen);
  EXPECT_EQ(Pixel(50, 20), kGreen);
  // With LASTPIXEL at its default, the end pixel (50, 20) is drawn but nothing past it is; (20,
  // 21) confirms the line is one pixel thick.
  EXPECT_EQ(Pixel(51, 20), kBlack);
  EXPECT_EQ(Pixel(20, 21), kBlack);
  device->SetRenderState(D3DRS_LASTPIXEL, FALSE);
  DrawFrame(D3DPT_LINESTRIP, {At(5, 20, 0.5f, kGreen), At(50, 20, 0.5f, kGreen), At(50, 60, 0.5f, kGreen)});
  EXPECT_EQ(Pixel(49, 20), kGreen);
  // With LASTPIXEL off, each segment omits only its own last pixel, so the shared corner is still
  // drawn as the start of the second segment.
  EXPECT_EQ(Pixel(50, 20), kGreen);  // the first pixel of the second segment
  EXPECT_EQ(Pixel(50, 59), kGreen);
  EXPECT_EQ(Pixel(50, 60), kBlack);
  // Lines are depth-tested.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
  // The quad at 0.3 writes depth, so the line at 0.5 behind it fails the depth test.
  Draw(D3DPT_TRIANGLELIST, Screen(*this, 0.3f, kBlue));
  Draw(D3DPT_LINELIST, {At(5, 40, 0.5f, kGreen), At(50, 40, 0.5f, kGreen)});
  Present();
  EXPECT_EQ(Pixel(20, 40), kBlue);
}

TEST_F(RasterCases, AlphaTestDiscards) {
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  // ALPHAREF 127 with GREATER puts the boundary between alpha 0x7F, which is discarded, and 0x80,
  // which is kept.
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  device->SetRenderState(D3DRS_ALPHAREF, 127);
  DrawFrame(D3DPT_TRIANGLELIST, {At(0, 0, 0.5f, 0x7FFF0000u), At(60, 0, 0.5f, 0x7FFF0000u), At(0, 60, 0.5f, 0x7FFF0000u)});
  EXPECT_EQ(Pixel(10, 10), kBlack);
  DrawFrame(D3DPT_TRIANGLELIST, {At(0, 0, 0.5f, 0x80FF0000u), At(60, 0, 0.5f, 0x80FF0000u), At(0, 60, 0.5f, 0x80FF0000u)});
  EXPECT_EQ(Pixel(10, 10), kRed);
}

// --- Golden frames ----------------------------------------------------------------------

struct LitVertex {
  // Position, normal and one 2D texture coordinate, with no vertex colour; this matches the FVF
  // set before the cube is drawn.
  float x, y, z, nx, ny, nz, u, v;
};

D3DMATRIX Perspective() {
  D3DMATRIX p{};
  // The cotangent of half of a 1 radian field of view, about 1.83; near and far stay at 1 and 100,
  // as in the clipping test.
  p._11 = 1.0f / std::tan(0.5f);
  p._22 = p._11 * 96.0f / 72.0f;
  p._33 = 100.0f / 99.0f;
  p._34 = 1;
  p._43 = -100.0f / 99.0f;
  return p;
}

TEST_F(RasterCases, GoldenLitTexturedCube) {
  // A checker texture with a full mip chain on a turned cube, lit by a spot light.
  std::vector<uint32_t> checker(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) checker[y * 32 + x] = ((x / 4 + y / 4) & 1) ? 0xFFE0C070u : 0xFF304080u;
  // A level count of 0 asks for the full chain down to 1 x 1, which is six levels for 32 x 32; the
  // loop below fills every level after the first.
  IDirect3DTexture8* t = MakeTexture(32, 32, checker, 0);
  ASSERT_TRUE(t);
  for (UINT level = 1; level < t->GetLevelCount(); ++level) {
    D3DLOCKED_RECT up{}, down{};
    D3DSURFACE_DESC d{};
    t->GetLevelDesc(level, &d);
    t->LockRect(level - 1, &up, nullptr, 0);
    t->LockRect(level, &down, nullptr, 0);
    for (UINT y = 0; y < d.Height; ++y)
      for (UINT x = 0; x < d.Width; ++x) {
        // Pitch is in bytes, so dividing by 4 gives the stride in texels; s points at the 2 x 2
        // block of the finer level.
        const uint32_t* s = static_cast<uint32_t*>(up.pBits) + (2 * y) * (up.Pitch / 4) + 2 * x;
        uint32_t sum[4] = {};
        for (uint32_t p : {s[0], s[1], s[up.Pitch / 4], s[up.Pitch / 4 + 1]})
          for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 0xFF;
        uint32_t out = 0;
        // Rounded average per channel. At the 4 x 4 level each block holds two texels of each
        // colour, so red is (2 x 0xE0 + 2 x 0x30 + 2) / 4 = 136, which is 0x88.
        for (int k = 0; k < 4; ++k) out |= ((sum[k] + 2) / 4) << (8 * k);
        static_cast<uint32_t*>(down.pBits)[y * (down.Pitch / 4) + x] = out;
      }
    t->UnlockRect(level - 1);
    t->UnlockRect(level);
  }
  std::vector<LitVertex> v;
  const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (const auto& f : n) {
    // Two axes across the face.
    float a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    if (f[0] != 0) a[0] = 0, a[2] = 1;
    if (f[1] != 0) b[1] = 0, b[2] = 1;
    auto corner = [&](float s, float tt) {
      // Corners sit at ±1 around the face centre, and u and v run from 0 to 4, so the checker
      // repeats four times across each face.
      return LitVertex{f[0] + s * a[0] + tt * b[0], f[1] + s * a[1] + tt * b[1], f[2] + s * a[2] + tt * b[2],
                       f[0], f[1], f[2], (s + 1) * 2, (tt + 1) * 2};
    };
    LitVertex c0 = corner(-1, -1), c1 = corner(1, -1), c2 = corner(1, 1), c3 = corner(-1, 1);
    // Two triangles per face, which makes the 12 primitives drawn below.
    v.insert(v.end(), {c0, c1, c2, c0, c2, c3});
  }
  D3DMATRIX world{};
  const float ay = 0.6f, ax = 0.4f;
  // Turn about y, then about x, then move 4 units away.
  world._11 = std::cos(ay);
  world._13 = -std::sin(ay);
  world._21 = std::sin(ay) * std::sin(ax);
  world._22 = std::cos(ax);
  world._23 = std::cos(ay) * std::sin(ax);
  world._31 = std::sin(ay) * std::cos(ax);
  world._32 = -std::sin(ax);
  world._33 = std::cos(ay) * std::cos(ax);
  // The translation row places the cube's centre at z 6, between the near plane 1 and the far
  // plane 100.
  world._43 = 6.0f;
  world._44 = 1;
  D3DMATRIX proj = Perspective();
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetTransform(D3DTS_PROJECTION, &proj);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  // Culling is off because the faces are built without one consistent winding.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_AMBIENT, 0xFF202020u);
  device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  D3DMATERIAL8 m{};
  m.Diffuse = {1, 1, 1, 1};
  m.Ambient = {1, 1, 1, 1};
  m.Specular = {0.5f, 0.5f, 0.5f, 1};
  m.Power = 12;
  device->SetMaterial(&m);
  D3DLIGHT8 spot{};
  spot.Type = D3DLIGHT_SPOT;
  spot.Diffuse = {1, 0.95f, 0.9f, 1};
  spot.Specular = {1, 1, 1, 1};
  spot.Position = {-2, 2, 0};
  spot.Direction = {0.45f, -0.4f, 0.8f};
  spot.Range = 50;
  spot.Falloff = 1;
  // With range 50, the attenuation is 1 / (0.5 + 0.05 d); at distance 4 that is 1 / 0.7 ≈ 1.43.
  spot.Attenuation0 = 0.5f;
  spot.Attenuation1 = 0.05f;
  // Theta and Phi are the inner and outer cone angles in radians; Falloff 1 shapes the fade
  // between them.
  spot.Theta = 0.5f;
  spot.Phi = 1.2f;
  device->SetLight(0, &spot);
  device->LightEnable(0, TRUE);
  device->SetTexture(0, t);
  // The texel is multiplied by the lit vertex colour, including the ambient from the 0x202020
  // level and the white material ambient.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  // Linear min, mag and mip filtering together read from the box-filtered levels built above.
  device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
  ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1), D3D_OK);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF101820u, 1.0f, 0);
  device->BeginScene();
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 12, v.data(), sizeof(LitVertex)), D3D_OK);
  device->EndScene();
  Present();
  ExpectGolden("lit_textured_cube");
}

TEST_F(RasterCases, GoldenBlendedQuads) {
  // SRCALPHA/INVSRCALPHA blending with depth off means that draw order alone decides how the
  // overlapping quads combine.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRS_ZENABLE, FALSE);
  // Only the target is cleared, since depth is disabled and Draw itself never clears.
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202020u, 1.0f, 0);
  const uint32_t colours[4] = {0x80FF4000u, 0x6040FF40u, 0xA04060FFu, 0x40FFFFFFu};
  for (int i = 0; i < 8; ++i) {
    // Each quad is offset by (9.5, 6.25) from the previous one, so neighbouring quads overlap.
    float x = 6.0f + 9.5f * i, y = 4.0f + 6.25f * i;
    // c2 halves each colour channel and keeps the alpha; the mask drops the bit shifted down from
    // the channel above, so 0x80FF4000 becomes 0x807F2000.
    uint32_t c = colours[i % 4], c2 = (c & 0xFF000000u) | ((c >> 1) & 0x7F7F7Fu);
    Draw(D3DPT_TRIANGLEFAN, {At(x, y, 0.5f, c), At(x + 30, y + 3, 0.5f, c), At(x + 27, y + 28.5f, 0.5f, c2),
                             At(x - 2, y + 24, 0.5f, c2)});
  }
  // Flat shading gives each strip triangle a single colour, in contrast to the fans above, which
  // are shaded from their bright top to their darker bottom corners.
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  Draw(D3DPT_TRIANGLESTRIP, {At(70, 5, 0.5f, 0xC0FF0000u), At(92, 5, 0.5f, 0xC000FF00u),
                             At(70, 25, 0.5f, 0xC00000FFu), At(92, 25, 0.5f, 0xC0FFFFFFu)});
  Present();
  ExpectGolden("blended_quads");
}

}  // namespace
