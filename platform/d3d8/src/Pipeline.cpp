// The rasteriser: vertex fetch, transform and lighting, clipping, setup, filling.
#include "Pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "EdgeRows.h"
#include "ShaderVM.h"
#include "SpanKernels.h"

namespace d3d8::detail {

// Entry i holds i / 255, so 0 maps to 0.0 and 255 to exactly 1.0. UnpackColour turns colour bytes
// into unit floats by indexing this table instead of dividing. The macros expand eight consecutive
// entries, then sixty-four, four times over for 256.
const float kUnit8[256] = {
#define U8(i) (i) / 255.0f
#define U8R(b) U8(b), U8(b + 1), U8(b + 2), U8(b + 3), U8(b + 4), U8(b + 5), U8(b + 6), U8(b + 7)
#define U8R64(b) U8R(b), U8R(b + 8), U8R(b + 16), U8R(b + 24), U8R(b + 32), U8R(b + 40), U8R(b + 48), U8R(b + 56)
    U8R64(0), U8R64(64), U8R64(128), U8R64(192)
#undef U8R64
#undef U8R
#undef U8
};

namespace {

// Planes 3 to 6 of PlaneDistance hold x and y within ±16 w instead of ±w. Triangles that cross the
// viewport edge are therefore rarely cut by the clipper; FillTriangle's pixel bounds trim them
// instead, and the bound keeps its fixed-point products within 64 bits.
constexpr float kGuardBand = 16.0f;  // x and y are clipped at +-16 w
// A convex polygon gains at most one vertex from each plane it is cut by, so a triangle cut by all
// seven planes has at most 10 vertices. The clipper never appends past this size.
constexpr int kMaxClipVertices = 12;

// Row-vector product out = a × b, where element (i, j) is row i of a dotted with column j of b.
// Setup uses it to compose world, view and projection in that order.
void Mul(const D3DMATRIX& a, const D3DMATRIX& b, float out[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
}

// The same product with a float array on the left, so the world-view result can be multiplied by
// the projection.
void Mul(const float a[4][4], const D3DMATRIX& b, float out[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[i][j] = a[i][0] * b.m[0][j] + a[i][1] * b.m[1][j] + a[i][2] * b.m[2][j] + a[i][3] * b.m[3][j];
}

// A zero vector, or one whose squared length underflows to 0, is left as it is instead of being
// divided by zero. Lighting then sees a zero normal.
inline void Normalise3(float v[3]) {
  float l = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (l > 0) {
    float r = 1.0f / std::sqrt(l);
    v[0] *= r;
    v[1] *= r;
    v[2] *= r;
  }
}

inline float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Splits 0xAARRGGBB into red, green, blue and alpha in [0, 1]. For example 0x80FF0000 gives {1, 0,
// 0, 128/255}.
void UnpackColour(DWORD argb, float out[4]) {
  out[0] = kUnit8[(argb >> 16) & 0xFF];
  out[1] = kUnit8[(argb >> 8) & 0xFF];
  out[2] = kUnit8[argb & 0xFF];
  out[3] = kUnit8[argb >> 24];
}

// Reinterprets the bits of a state DWORD as a float, since states such as the LOD bias and the
// bump matrix carry floats that way. memcpy avoids breaking aliasing rules.
float FloatOf(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Reads one declared field into a register (missing components 0, w 1).
void Fetch(const uint8_t* p, uint8_t type, float out[4]) {
  // Defaults: a FLOAT2 field reads as (x, y, 0, 1), and a type not handled below leaves (0, 0, 0,
  // 1).
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  switch (type) {
    case D3DVSDT_FLOAT1: std::memcpy(out, p, 4); break;
    case D3DVSDT_FLOAT2: std::memcpy(out, p, 8); break;
    case D3DVSDT_FLOAT3: std::memcpy(out, p, 12); break;
    case D3DVSDT_FLOAT4: std::memcpy(out, p, 16); break;
    // A D3DCOLOR field becomes unit floats in red, green, blue, alpha order, the same layout
    // UnpackColour gives for state colours.
    case D3DVSDT_D3DCOLOR: {
      uint32_t c;
      std::memcpy(&c, p, 4);
      UnpackColour(c, out);
      break;
    }
    // UBYTE4 keeps the raw 0 to 255 values; they are not scaled to [0, 1].
    case D3DVSDT_UBYTE4:
      for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(p[k]);
      break;
    // SHORT2 fills x and y only, so z stays 0 and w stays 1; SHORT4 fills all four as signed
    // integers.
    case D3DVSDT_SHORT2:
    case D3DVSDT_SHORT4:
      for (int k = 0; k < (type == D3DVSDT_SHORT2 ? 2 : 4); ++k) {
        int16_t s;
        std::memcpy(&s, p + 2 * k, 2);
        out[k] = static_cast<float>(s);
      }
      break;
  }
}

// std::lround of four floats, |f| < 2^31, without the library call: the fraction
// f - trunc(f) is exact in float. Without branches: which way a vertex rounds is
// a coin toss.
inline Lanes4I RoundHalfAway(Lanes4 f) {
  const Lanes4I i = __builtin_convertvector(f, Lanes4I);
  // The conversion truncates toward zero. For f = -2.5, i = -2 and the fraction is -0.5, so the
  // second comparison adds -1 and gives -3. For 2.5, i = 2 and the first comparison subtracts -1
  // and gives 3.
  const Lanes4 fraction = f - __builtin_convertvector(i, Lanes4);
  // Comparisons give -1 where they hold.
  return i - (fraction >= 0.5f) + (fraction <= -0.5f);
}

}  // namespace

// --- Per-draw set-up ---------------------------------------------------------------------

void Pipeline::Setup(Device& device, const VertexLayout& layout) {
  // Every later step of the draw reads these cached pointers, so they must be set before anything
  // else here.
  device_ = &device;
  state_ = &device.state();
  target_ = &device.target();
  layout_ = &layout;
  const DeviceState& s = *state_;
  const auto& rs = s.rs;

  vertexProgram_ = nullptr;
  // Only a handle with its low bit set is looked up as a shader object. An unknown shader, or one
  // without a program, leaves vertexProgram_ null, and the vertices go through FixedFunction.
  if (s.vertexShader & 1u) {
    const VertexShaderObject* vs = device.FindVertexShader(s.vertexShader);
    if (vs && vs->program) vertexProgram_ = vs->program.get();
  }
  pixelProgram_ = nullptr;
  // Any non-zero pixel shader handle is looked up. If none is found, or it has no program, the
  // texture stage cascade shades instead.
  if (s.pixelShader) {
    const PixelShaderObject* ps = device.FindPixelShader(s.pixelShader);
    if (ps && ps->program) pixelProgram_ = ps->program.get();
  }

  // Stages: the cascade ends at the first disabled colour operation; a pixel
  // shader reads the coordinates of stages 0-3.
  stageCount_ = 0;
  // A pixel program always gets four stages, whatever COLOROP says. That way the sampler setups
  // and the coordinate sets of stages 0 to 3 are filled for it to read.
  if (pixelProgram_) {
    stageCount_ = 4;
  } else {
    while (stageCount_ < kMaxStages && s.tss[stageCount_][D3DTSS_COLOROP] != D3DTOP_DISABLE) ++stageCount_;
  }
  needDerivs_ = false;
  // Specular is interpolated when it is added at the end, when a pixel program may read it, or, as
  // the loop below finds, when any stage argument selects it.
  needSpecular_ = rs[D3DRS_SPECULARENABLE] != 0 || (pixelProgram_ != nullptr);
  for (int i = 0; i < stageCount_; ++i) {
    const auto& t = s.tss[i];
    StageSetup& st = stages_[i];
    st.colourOp = t[D3DTSS_COLOROP];
    st.alphaOp = t[D3DTSS_ALPHAOP];
    st.colourArg[0] = t[D3DTSS_COLORARG0];
    st.colourArg[1] = t[D3DTSS_COLORARG1];
    st.colourArg[2] = t[D3DTSS_COLORARG2];
    st.alphaArg[0] = t[D3DTSS_ALPHAARG0];
    st.alphaArg[1] = t[D3DTSS_ALPHAARG1];
    st.alphaArg[2] = t[D3DTSS_ALPHAARG2];
    // With RESULTARG selecting TEMP, the stage writes the temp register instead of current;
    // ShadePixel routes the result by this flag.
    st.resultTemp = (t[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
    st.texture = TextureDataOf(s.textures[i]);
    SamplerSetup& sm = st.sampler;
    sm.addressU = t[D3DTSS_ADDRESSU];
    sm.addressV = t[D3DTSS_ADDRESSV];
    sm.addressW = t[D3DTSS_ADDRESSW];
    UnpackColour(t[D3DTSS_BORDERCOLOR], sm.border);
    // NONE becomes point, and anything above linear is capped to linear. The samplers therefore
    // only see point or linear for magnification and minification.
    sm.mag = t[D3DTSS_MAGFILTER] == D3DTEXF_NONE ? D3DTEXF_POINT : t[D3DTSS_MAGFILTER];
    sm.min = t[D3DTSS_MINFILTER] == D3DTEXF_NONE ? D3DTEXF_POINT : t[D3DTSS_MINFILTER];
    if (sm.mag > D3DTEXF_LINEAR) sm.mag = D3DTEXF_LINEAR;
    if (sm.min > D3DTEXF_LINEAR) sm.min = D3DTEXF_LINEAR;
    // The mip filter keeps NONE, which means no mip selection, and is otherwise capped at linear.
    sm.mip = t[D3DTSS_MIPFILTER] > D3DTEXF_LINEAR ? D3DTEXF_LINEAR : t[D3DTSS_MIPFILTER];
    sm.lodBias = FloatOf(t[D3DTSS_MIPMAPLODBIAS]);
    // A bias whose bits are not a finite float would poison every level of detail it is added to,
    // so it becomes 0.
    if (!std::isfinite(sm.lodBias)) sm.lodBias = 0;
    // MAXMIPLEVEL is limited to 15 before it reaches the sampler.
    sm.maxMipLevel = static_cast<int>(std::min<DWORD>(t[D3DTSS_MAXMIPLEVEL], 15));
    // TEXCOORDINDEX packs a coordinate set in its low bits and a generation mode in its high 16
    // bits. For example D3DTSS_TCI_CAMERASPACENORMAL | 2 gives coordIndex 2 and coordGen
    // CAMERASPACENORMAL.
    st.coordIndex = static_cast<int>(t[D3DTSS_TEXCOORDINDEX] & 7);
    st.coordGen = t[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
    st.bump[0] = FloatOf(t[D3DTSS_BUMPENVMAT00]);
    st.bump[1] = FloatOf(t[D3DTSS_BUMPENVMAT01]);
    st.bump[2] = FloatOf(t[D3DTSS_BUMPENVMAT10]);
    st.bump[3] = FloatOf(t[D3DTSS_BUMPENVMAT11]);
    st.lumScale = FloatOf(t[D3DTSS_BUMPENVLSCALE]);
    st.lumOffset = FloatOf(t[D3DTSS_BUMPENVLOFFSET]);
    // Per-pixel derivatives cost work on every pixel. They are asked for only when a textured
    // stage needs a level of detail: for mip filtering, or to choose between different
    // minification and magnification filters.
    if (st.texture && (sm.mip != D3DTEXF_NONE || sm.min != sm.mag)) needDerivs_ = true;
    for (int a = 0; a < 3; ++a)
      if ((st.colourArg[a] & D3DTA_SELECTMASK) == D3DTA_SPECULAR ||
          (st.alphaArg[a] & D3DTA_SELECTMASK) == D3DTA_SPECULAR)
        needSpecular_ = true;
  }
  // Four diffuse, four specular, then four coordinates per stage. For example two stages carry 16
  // floats per vertex through clipping and interpolation.
  attrCount_ = 8 + 4 * stageCount_;
  flat_ = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;

  // Transforms and lights, in camera space.
  Mul(s.world, s.view, wv_);
  Mul(wv_, s.projection, wvp_);
  {
    // Normals go through the inverse transpose of the upper 3 x 3 of world-view.
    const float(&m)[4][4] = wv_;
    // The cofactors of the first row, reused for the determinant below.
    float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    // A singular world-view (|det| ≤ 1e-30) gives a zero normal matrix. Every normal then becomes
    // 0 and lights add only ambient, instead of infinities reaching the colours.
    float inv = std::fabs(det) > 1e-30f ? 1.0f / det : 0.0f;
    // Cofactor matrix divided by det is the inverse transpose.
    normalMatrix_[0][0] = c00 * inv;
    normalMatrix_[0][1] = c01 * inv;
    normalMatrix_[0][2] = c02 * inv;
    normalMatrix_[1][0] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    normalMatrix_[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    normalMatrix_[1][2] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    normalMatrix_[2][0] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    normalMatrix_[2][1] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    normalMatrix_[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
  }
  lightCount_ = 0;
  // Lights are set up only for the fixed-function path; a vertex program's outputs are used as
  // they are.
  if (rs[D3DRS_LIGHTING] && !vertexProgram_) {
    const D3DMATRIX& v = s.view;
    for (int i = 0; i < kMaxLights; ++i) {
      if (!s.lightOn[i]) continue;
      const D3DLIGHT8& l = s.lights[i];
      // lights_ holds the enabled lights packed in index order, and lightCount_ counts them. The
      // lighting loops never test lightOn again.
      LightSetup& o = lights_[lightCount_++];
      o.type = l.Type;
      const float p[3] = {l.Position.x, l.Position.y, l.Position.z};
      const float d[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
      for (int k = 0; k < 3; ++k) {
        // The position goes through the view matrix as a point, with its translation row; the
        // direction goes through as a vector, without it. The lights end up in the same camera
        // space as pc and nc.
        o.pos[k] = p[0] * v.m[0][k] + p[1] * v.m[1][k] + p[2] * v.m[2][k] + v.m[3][k];
        o.dir[k] = d[0] * v.m[0][k] + d[1] * v.m[1][k] + d[2] * v.m[2][k];
      }
      Normalise3(o.dir);
      o.diffuse = l.Diffuse;
      o.specular = l.Specular;
      o.ambient = l.Ambient;
      o.range = l.Range;
      o.falloff = l.Falloff;
      o.att0 = l.Attenuation0;
      o.att1 = l.Attenuation1;
      o.att2 = l.Attenuation2;
      // Theta and Phi are taken as full cone angles. The cosines of their halves are compared in
      // FixedFunction with rho, the cosine between the spot axis and the direction to the lit
      // point.
      o.cosTheta = std::cos(l.Theta * 0.5f);
      o.cosPhi = std::cos(l.Phi * 0.5f);
    }
  }

  const D3DVIEWPORT8& vp = s.viewport;
  vpX_ = static_cast<float>(vp.X);
  vpY_ = static_cast<float>(vp.Y);
  vpW_ = static_cast<float>(vp.Width);
  vpH_ = static_cast<float>(vp.Height);
  vpMinZ_ = vp.MinZ;
  vpMaxZ_ = vp.MaxZ;
  clipLeft_ = static_cast<int>(vp.X);
  clipTop_ = static_cast<int>(vp.Y);
  // The viewport is cut to the render target, and the sum is taken in 64 bits so X + Width cannot
  // wrap. clipRight_ and clipBottom_ are exclusive.
  clipRight_ = static_cast<int>(std::min<uint64_t>(uint64_t{vp.X} + vp.Width, target_->width));
  clipBottom_ = static_cast<int>(std::min<uint64_t>(uint64_t{vp.Y} + vp.Height, target_->height));

  // Depth testing needs a depth buffer: without one ZENABLE is ignored, and zWrite_ is false too.
  zTest_ = rs[D3DRS_ZENABLE] != D3DZB_FALSE && !target_->depth.empty();
  zWrite_ = zTest_ && rs[D3DRS_ZWRITEENABLE] != 0;
  zFunc_ = rs[D3DRS_ZFUNC];
  // ZBIAS 0 to 16 becomes an offset of up to 16/65536 that is subtracted from each pixel's z. A
  // biased surface thus passes LESS against a coplanar one already drawn.
  zBias_ = static_cast<float>(std::min<DWORD>(rs[D3DRS_ZBIAS], 16)) / 65536.0f;
  alphaTest_ = rs[D3DRS_ALPHATESTENABLE] != 0;
  alphaFunc_ = rs[D3DRS_ALPHAFUNC];
  // The reference is compared with the pixel's alpha as a byte, 0 to 255.
  alphaRef_ = static_cast<int>(rs[D3DRS_ALPHAREF] & 0xFF);
  blend_ = rs[D3DRS_ALPHABLENDENABLE] != 0;
  srcBlend_ = rs[D3DRS_SRCBLEND];
  dstBlend_ = rs[D3DRS_DESTBLEND];
  blendOp_ = rs[D3DRS_BLENDOP];
  writeMask_ = rs[D3DRS_COLORWRITEENABLE] & 0xF;
  cull_ = rs[D3DRS_CULLMODE];
  fill_ = rs[D3DRS_FILLMODE];
  UnpackColour(rs[D3DRS_TEXTUREFACTOR], tfactor_);
  // Both read the fields set above, so they come last. ChooseSpan needs the stages and blend
  // state, and SetupBatch needs the lights and the normal matrix.
  ChooseSpan();
  SetupBatch();
}

// Decides whether the draw's vertices can go eight at a time, and fills the
// batch's constants: the terms of the lighting sums that do not depend on the
// vertex, computed here by the same operations FixedFunction does per vertex.
void Pipeline::SetupBatch() {
  const DeviceState& s = *state_;
  const auto& rs = s.rs;
  // Each early return below leaves batch_ false, so the draw's vertices go one at a time through
  // FixedFunction.
  batch_ = false;
  if (vertexProgram_) return;
  for (int st = 0; st < stageCount_; ++st) {
    const DWORD gen = stages_[st].coordGen;
    // These modes need each vertex's camera-space position or normal, which ProcessBatch does not
    // produce: it passes null for both to TextureSets.
    if (gen == D3DTSS_TCI_CAMERASPACEPOSITION || gen == D3DTSS_TCI_CAMERASPACENORMAL ||
        gen == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR)
      return;
  }
  const uint32_t regs = layout_->regMask;
  VertexBatchSetup& b = batchSetup_;
  std::memcpy(b.wvp, wvp_, sizeof b.wvp);
  b.vpX = vpX_, b.vpY = vpY_, b.vpW = vpW_, b.vpH = vpH_, b.vpMinZ = vpMinZ_, b.vpMaxZ = vpMaxZ_;
  b.lit = rs[D3DRS_LIGHTING] != 0;
  if (b.lit) {
    // Only directional lights and no specular: neither needs the position in
    // camera space. Colours from the vertices would make the sums' constant terms vary.
    if (rs[D3DRS_SPECULARENABLE] || lightCount_ > kMaxBatchLights) return;
    for (int i = 0; i < lightCount_; ++i)
      if (lights_[i].type != D3DLIGHT_DIRECTIONAL) return;
    // With COLORVERTEX on, a material source naming a colour the vertices carry would make those
    // products differ per vertex, so the batch is refused. A source naming an absent colour falls
    // back to the material, as FixedFunction's source lambda does.
    if (rs[D3DRS_COLORVERTEX]) {
      const bool hasDiffuse = regs & (1u << D3DVSDE_DIFFUSE), hasSpecular = regs & (1u << D3DVSDE_SPECULAR);
      for (D3DRENDERSTATETYPE which : {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE,
                                       D3DRS_SPECULARMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE})
        if ((rs[which] == D3DMCS_COLOR1 && hasDiffuse) || (rs[which] == D3DMCS_COLOR2 && hasSpecular)) return;
    }
    const D3DMATERIAL8& m = s.material;
    const float md[4] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a};
    const float ma[3] = {m.Ambient.r, m.Ambient.g, m.Ambient.b};
    const float me[3] = {m.Emissive.r, m.Emissive.g, m.Emissive.b};
    float ga[4];
    UnpackColour(rs[D3DRS_AMBIENT], ga);
    // base is emissive plus material ambient times global ambient. This is the value
    // FixedFunction's acc starts from before any light is added.
    for (int k = 0; k < 3; ++k) b.base[k] = me[k] + ma[k] * ga[k];
    b.lightCount = lightCount_;
    for (int i = 0; i < lightCount_; ++i) {
      const LightSetup& l = lights_[i];
      const float amb[3] = {l.ambient.r, l.ambient.g, l.ambient.b};
      const float dif[3] = {l.diffuse.r, l.diffuse.g, l.diffuse.b};
      for (int k = 0; k < 3; ++k) {
        // These are the same operands FixedFunction uses for a directional light: toLight as the
        // negated direction, the ambient product, and the diffuse product that is later scaled by
        // the clamped n·l.
        b.toLight[i][k] = -l.dir[k];
        b.ambient[i][k] = ma[k] * amb[k];
        b.diffuse[i][k] = md[k] * dif[k];
      }
    }
    // Lit alpha does not depend on any light: diffuse alpha comes from the material diffuse and
    // specular alpha from the material specular, clamped once for every vertex.
    batchAlpha_[0] = Clamp01(md[3]);
    batchAlpha_[1] = Clamp01(m.Specular.a);
    // Without normals every vertex's normal is 0: a zero matrix keeps it so.
    batchNormals_ = (regs & (1u << D3DVSDE_NORMAL)) != 0;
    if (batchNormals_)
      std::memcpy(b.normal, normalMatrix_, sizeof b.normal);
    else
      std::memset(b.normal, 0, sizeof b.normal);
    // The batch normalises only when NORMALIZENORMALS asks, matching FixedFunction.
    b.normalise = rs[D3DRS_NORMALIZENORMALS] != 0;
  }
  batch_ = true;
}

// --- Vertices ------------------------------------------------------------------------------

void Pipeline::FixedFunction(const float (*in)[4], ClipVertex* out) {
  const DeviceState& s = *state_;
  const float* p = in[D3DVSDE_POSITION];
  // A row-vector transform with w taken as 1, whatever the fetched position's w is.
  for (int j = 0; j < 4; ++j)
    out->pos[j] = p[0] * wvp_[0][j] + p[1] * wvp_[1][j] + p[2] * wvp_[2][j] + wvp_[3][j];
  const uint32_t regs = layout_->regMask;
  const bool hasDiffuse = regs & (1u << D3DVSDE_DIFFUSE);
  const bool hasSpecular = regs & (1u << D3DVSDE_SPECULAR);
  static const float kWhite[4] = {1, 1, 1, 1}, kZero[4] = {0, 0, 0, 0};
  // A missing diffuse colour reads as opaque white and a missing specular as zero, both lit and
  // unlit.
  const float* vd = hasDiffuse ? in[D3DVSDE_DIFFUSE] : kWhite;
  const float* vs = hasSpecular ? in[D3DVSDE_SPECULAR] : kZero;
  float* diffuse = out->attr;
  float* specular = out->attr + 4;

  float pc[3], nc[3] = {0, 0, 0};
  // Camera-space values are computed only when lighting or a stage could read them. pc is read
  // only under those same conditions, and nc stays zero without normals.
  const bool needCamera = s.rs[D3DRS_LIGHTING] || stageCount_ > 0;
  if (needCamera) {
    for (int k = 0; k < 3; ++k) pc[k] = p[0] * wv_[0][k] + p[1] * wv_[1][k] + p[2] * wv_[2][k] + wv_[3][k];
    if (regs & (1u << D3DVSDE_NORMAL)) {
      const float* n = in[D3DVSDE_NORMAL];
      for (int k = 0; k < 3; ++k)
        nc[k] = n[0] * normalMatrix_[0][k] + n[1] * normalMatrix_[1][k] + n[2] * normalMatrix_[2][k];
      // Without NORMALIZENORMALS the transformed normal keeps any scale from world-view, and that
      // scale shows in n·l.
      if (s.rs[D3DRS_NORMALIZENORMALS]) Normalise3(nc);
    }
  }

  if (s.rs[D3DRS_LIGHTING]) {
    const bool colourVertex = s.rs[D3DRS_COLORVERTEX] != 0;
    // Picks each material colour from the vertex's diffuse or specular when COLORVERTEX allows and
    // the vertex has that colour; otherwise it takes the material's own colour.
    auto source = [&](DWORD which, const D3DCOLORVALUE& material, float out4[4]) {
      if (colourVertex && which == D3DMCS_COLOR1 && hasDiffuse) {
        std::memcpy(out4, vd, 16);
      } else if (colourVertex && which == D3DMCS_COLOR2 && hasSpecular) {
        std::memcpy(out4, vs, 16);
      } else {
        out4[0] = material.r;
        out4[1] = material.g;
        out4[2] = material.b;
        out4[3] = material.a;
      }
    };
    const D3DMATERIAL8& m = s.material;
    float md[4], ma[4], ms[4], me[4], ga[4];
    source(s.rs[D3DRS_DIFFUSEMATERIALSOURCE], m.Diffuse, md);
    source(s.rs[D3DRS_AMBIENTMATERIALSOURCE], m.Ambient, ma);
    source(s.rs[D3DRS_SPECULARMATERIALSOURCE], m.Specular, ms);
    source(s.rs[D3DRS_EMISSIVEMATERIALSOURCE], m.Emissive, me);
    UnpackColour(s.rs[D3DRS_AMBIENT], ga);
    float acc[3], spec[3] = {0, 0, 0};
    // acc starts as emissive plus ambient material times global ambient. spec starts at zero.
    for (int k = 0; k < 3; ++k) acc[k] = me[k] + ma[k] * ga[k];
    const bool specularOn = s.rs[D3DRS_SPECULARENABLE] != 0;
    float eye[3];  // from the point towards the viewer
    // LOCALVIEWER points the eye vector from the vertex to the camera at the origin. Otherwise
    // every vertex uses (0, 0, -1).
    if (s.rs[D3DRS_LOCALVIEWER]) {
      eye[0] = -pc[0];
      eye[1] = -pc[1];
      eye[2] = -pc[2];
      Normalise3(eye);
    } else {
      eye[0] = 0;
      eye[1] = 0;
      eye[2] = -1;
    }
    for (int i = 0; i < lightCount_; ++i) {
      const LightSetup& l = lights_[i];
      float toLight[3], atten = 1.0f;
      // Directional lights have no position, so attenuation stays 1 and the direction is the same
      // for every vertex.
      if (l.type == D3DLIGHT_DIRECTIONAL) {
        toLight[0] = -l.dir[0];
        toLight[1] = -l.dir[1];
        toLight[2] = -l.dir[2];
      } else {
        for (int k = 0; k < 3; ++k) toLight[k] = l.pos[k] - pc[k];
        float d = std::sqrt(Dot3(toLight, toLight));
        // A vertex farther than Range gets nothing from this light, not even its ambient part.
        if (d > l.range) continue;
        float denom = l.att0 + l.att1 * d + l.att2 * d * d;
        // Attenuation is 1 / (a0 + a1 d + a2 d²). For example a0 = 1, a2 = 0.01 and d = 10 give 1
        // / 2 = 0.5. A denominator ≤ 0 leaves full strength.
        atten = denom > 0 ? 1.0f / denom : 1.0f;
        // At zero distance toLight stays zero, so n·l is 0 and only the light's ambient term is
        // added.
        if (d > 0) {
          toLight[0] /= d;
          toLight[1] /= d;
          toLight[2] /= d;
        }
        if (l.type == D3DLIGHT_SPOT) {
          // rho is the cosine between the spot axis and the direction from the light to the
          // vertex.
          float rho = -Dot3(toLight, l.dir);
          float spot;
          // Inside the inner cone the spot factor is 1, and outside the outer cone it is 0. In
          // between it is raised to falloff: for example cosTheta 0.9, cosPhi 0.7 and rho 0.8 give
          // f = 0.5, and falloff 2 gives 0.25.
          if (rho > l.cosTheta)
            spot = 1.0f;
          else if (rho <= l.cosPhi)
            spot = 0.0f;
          else {
            float f = (rho - l.cosPhi) / (l.cosTheta - l.cosPhi);
            // A falloff of exactly 1 skips the pow call.
            spot = l.falloff == 1.0f ? f : std::pow(f, l.falloff);
          }
          atten *= spot;
        }
      }
      // A light cut off by range, attenuation or cone adds nothing, not even ambient.
      if (atten <= 0.0f) continue;
      float ndotl = Dot3(nc, toLight);
      const float amb[3] = {l.ambient.r, l.ambient.g, l.ambient.b};
      const float dif[3] = {l.diffuse.r, l.diffuse.g, l.diffuse.b};
      // Ambient is added whichever way the surface faces; diffuse uses n·l clamped at 0.
      float nl = ndotl > 0 ? ndotl : 0;
      for (int k = 0; k < 3; ++k) acc[k] += atten * (ma[k] * amb[k] + md[k] * dif[k] * nl);
      // Blinn-Phong: the half vector between toLight and eye, raised to the material's Power. It
      // is skipped for back-facing lights and for Power ≤ 0.
      if (specularOn && ndotl > 0 && s.material.Power > 0) {
        float h[3] = {toLight[0] + eye[0], toLight[1] + eye[1], toLight[2] + eye[2]};
        Normalise3(h);
        float nh = Dot3(nc, h);
        if (nh > 0) {
          float f = atten * std::pow(nh, s.material.Power);
          const float sp[3] = {l.specular.r, l.specular.g, l.specular.b};
          for (int k = 0; k < 3; ++k) spec[k] += ms[k] * sp[k] * f;
        }
      }
    }
    // The sums are clamped once, after all lights, so several lights can saturate a channel at 1.
    for (int k = 0; k < 3; ++k) {
      diffuse[k] = Clamp01(acc[k]);
      specular[k] = Clamp01(spec[k]);
    }
    // Alphas come from the chosen diffuse and specular material sources alone.
    diffuse[3] = Clamp01(md[3]);
    specular[3] = Clamp01(ms[3]);
  } else {
    for (int k = 0; k < 4; ++k) {
      // Unlit colours pass through unchanged; ProcessVertex's shader path clamps its colours, but
      // this path does not.
      diffuse[k] = vd[k];
      specular[k] = vs[k];
    }
  }

  TextureSets(in, pc, nc, out);
}

void Pipeline::TextureSets(const float (*in)[4], const float* pc, const float* nc, ClipVertex* out) const {
  // Stage st's coordinates go to attr[8 + 4·st]; a generation mode overrides the coordinate index.
  const uint32_t regs = layout_->regMask;
  for (int st = 0; st < stageCount_; ++st) {
    float* tc = out->attr + 8 + 4 * st;
    const StageSetup& stage = stages_[st];
    switch (stage.coordGen) {
      case D3DTSS_TCI_CAMERASPACEPOSITION:
        tc[0] = pc[0];
        tc[1] = pc[1];
        tc[2] = pc[2];
        tc[3] = 1;
        break;
      case D3DTSS_TCI_CAMERASPACENORMAL:
        tc[0] = nc[0];
        tc[1] = nc[1];
        tc[2] = nc[2];
        tc[3] = 1;
        break;
      case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR: {
        // Reflection r = e − 2(e·n)n, with e the normalised direction from the eye to the vertex.
        // n is the camera-space normal, unit length only if NORMALIZENORMALS is on.
        float e[3] = {pc[0], pc[1], pc[2]};  // from the eye to the point
        Normalise3(e);
        float d = 2.0f * Dot3(e, nc);
        tc[0] = e[0] - d * nc[0];
        tc[1] = e[1] - d * nc[1];
        tc[2] = e[2] - d * nc[2];
        tc[3] = 1;
        break;
      }
      default: {
        // With no generation mode the stage reads the coordinate register its index names. A set
        // the vertices do not carry reads as (0, 0, 0, 1).
        const int reg = D3DVSDE_TEXCOORD0 + stage.coordIndex;
        if (regs & (1u << reg)) {
          std::memcpy(tc, in[reg], 16);
        } else {
          tc[0] = tc[1] = tc[2] = 0;
          tc[3] = 1;
        }
      }
    }
  }
}

void Pipeline::SetupFetch() {
  // One FetchSource per declared element. A user-pointer draw reads every element from the one
  // user array with its stride; otherwise each element reads its stream's buffer with that
  // stream's stride.
  fetch_.clear();
  for (const InputElement& e : layout_->elements) {
    FetchSource f{source_->userVertices, source_->userStride, e.offset, e.type, e.reg};
    if (!source_->userVertices) {
      const StreamBinding& b = state_->streams[e.stream];
      f.base = b.buffer->bytes().data();
      f.stride = b.stride;
    }
    fetch_.push_back(f);
  }
}

void Pipeline::FetchVertex(uint32_t index, float (*in)[4]) const {
  // Each field's address is base + index × stride + offset. It is computed in size_t, so a large
  // index times stride does not wrap at 32 bits.
  for (const FetchSource& f : fetch_) Fetch(f.base + static_cast<size_t>(index) * f.stride + f.offset, f.type, in[f.reg]);
}

void Pipeline::ProcessVertex(uint32_t index, ClipVertex* out) {
  float in[kInputRegisters][4];
  FetchVertex(index, in);
  if (vertexProgram_) {
    float outputs[kVertexOutputs][4];
    // The program's colour outputs are clamped to [0, 1] as they are stored; the position is kept
    // as written.
    RunVertexProgram(*vertexProgram_, in, state_->vsConst, outputs);
    std::memcpy(out->pos, outputs[kOutPos], 16);
    for (int k = 0; k < 4; ++k) {
      out->attr[k] = Clamp01(outputs[kOutD0][k]);
      out->attr[4 + k] = Clamp01(outputs[kOutD1][k]);
    }
    for (int st = 0; st < stageCount_; ++st) {
      // With a pixel program, stage st takes texture output st. Otherwise the stage's coordinate
      // index picks the output, as TEXCOORDINDEX does for fixed-function vertices.
      int set = pixelProgram_ ? st : stages_[st].coordIndex;
      std::memcpy(out->attr + 8 + 4 * st, outputs[kOutT0 + set], 16);
    }
    return;
  }
  FixedFunction(in, out);
}

namespace {

// Signed distances of a clip-space vertex to the clip planes; inside when >= 0.
inline float PlaneDistance(int plane, const float* p) {
  // Planes: near z ≥ 0, far z ≤ w, w above a small margin so that 1/w in ToScreen stays finite,
  // and the four guard-band sides. For example (20, 0, 0.5, 1) gives 16 − 20 = −4 on plane 3,
  // which is outside.
  switch (plane) {
    case 0: return p[2];                      // near: z >= 0
    case 1: return p[3] - p[2];               // far: z <= w
    case 2: return p[3] - 1e-6f;              // w > 0
    case 3: return kGuardBand * p[3] - p[0];  // guard band
    case 4: return kGuardBand * p[3] + p[0];
    case 5: return kGuardBand * p[3] - p[1];
    default: return kGuardBand * p[3] + p[1];
  }
}

constexpr int kPlanes = 7;

// Bit i is set when the vertex is outside plane i. Because the test is a negated ≥, a NaN distance
// counts as outside.
uint32_t Outcode(const float* p) {
  uint32_t code = 0;
  for (int i = 0; i < kPlanes; ++i)
    if (!(PlaneDistance(i, p) >= 0)) code |= 1u << i;
  return code;
}

void Lerp(const ClipVertex& a, const ClipVertex& b, float t, int attrs, ClipVertex* out) {
  // Interpolation happens in clip space, before the perspective divide, so the new vertex lies on
  // the true edge and its attributes stay linear in clip space.
  for (int k = 0; k < 4; ++k) out->pos[k] = a.pos[k] + (b.pos[k] - a.pos[k]) * t;
  for (int k = 0; k < attrs; ++k) out->attr[k] = a.attr[k] + (b.attr[k] - a.attr[k]) * t;
}

}  // namespace

void Pipeline::GrowCache(uint32_t slots) {
  if (cache_.size() < slots) {
    // Capacity at least doubles, so growth across a draw's runs is amortised. resize keeps the
    // vertices already cached in the lower slots.
    const size_t size = std::max<size_t>(slots, 2 * cache_.size());
    cache_.resize(size);
    codes_.resize(size);
    screen_.resize(size);
  }
  // cached_ counts the slots in use, not the capacity; Prepare appends after it.
  cached_ = slots;
}

void Pipeline::Prepare(const uint32_t* indices, int count) {
  // A run has at most 3 × kRun indices, so at most that many can be new.
  uint32_t fresh[3 * kRun];
  int freshCount = 0;
  for (int i = 0; i < count; ++i) {
    const uint32_t index = indices[i];
    // The stamp and slot tables grow to the largest index met, with new entries zero. generation_
    // is never 0 during a draw, so those entries read as not yet transformed.
    if (index >= stamp_.size()) {
      stamp_.resize(static_cast<size_t>(index) + 1, 0);
      slot_.resize(static_cast<size_t>(index) + 1, 0);
    }
    // A stamp equal to generation_ means slot_ already holds this draw's transformed vertex. An
    // index repeated in the run is stamped the first time it is met, so it is transformed once.
    if (stamp_[index] != generation_) {
      stamp_[index] = generation_;
      // New vertices take consecutive slots after cached_, in the order they are first met.
      slot_[index] = cached_ + static_cast<uint32_t>(freshCount);
      fresh[freshCount++] = index;
    }
  }
  // A run whose vertices were all met before needs no transform work.
  if (freshCount == 0) return;
  const uint32_t slot = cached_;
  // The first fresh slot is taken before GrowCache raises cached_ by the number of fresh vertices.
  GrowCache(cached_ + static_cast<uint32_t>(freshCount));
  ProcessVertices(fresh, freshCount, slot);
}

void Pipeline::ProcessVertices(const uint32_t* indices, int count, uint32_t slot) {
  if (batch_) {
    for (int i = 0; i < count; i += kBatchLanes)
      ProcessBatch(indices + i, std::min(kBatchLanes, count - i), slot + static_cast<uint32_t>(i));
    return;
  }
  // The per-vertex path, taken when SetupBatch refused the draw or a caller turned batching off.
  for (int i = 0; i < count; ++i, ++slot) {
    ProcessVertex(indices[i], &cache_[slot]);
    // A vertex inside every clip plane reaches the screen the same way in each
    // triangle that shares it: map it once.
    codes_[slot] = Outcode(cache_[slot].pos);
    // screen_ is filled only for vertices inside every plane; code 0 is the sign that it is valid.
    if (codes_[slot] == 0) ToScreen(cache_[slot], &screen_[slot]);
  }
}

void Pipeline::ProcessBatch(const uint32_t* indices, int count, uint32_t slot) {
  VertexLanes lanes;
  float in[kBatchLanes][kInputRegisters][4];
  // Lanes are stored transposed: lanes.p[k][i] is component k of lane i's position.
  for (int i = 0; i < kBatchLanes; ++i) {
    // Lanes past count carry the origin, and are not read back.
    static const float kOrigin[4] = {0, 0, 0, 1}, kNone[4] = {0, 0, 0, 0};
    // A partial last group fills its spare lanes with the origin and a zero normal, so every
    // lane's arithmetic stays finite.
    const float* p = kOrigin;
    const float* n = kNone;
    if (i < count) {
      FetchVertex(indices[i], in[i]);
      p = in[i][D3DVSDE_POSITION];
      if (batchNormals_) n = in[i][D3DVSDE_NORMAL];
    }
    // Without normals in the layout, n stays zero; SetupBatch also zeroed the normal matrix.
    for (int k = 0; k < 3; ++k) lanes.p[k][i] = p[k], lanes.n[k][i] = n[k];
  }
  TransformBatch(batchSetup_, lanes);

  const uint32_t regs = layout_->regMask;
  static const float kWhite[4] = {1, 1, 1, 1}, kZero[4] = {0, 0, 0, 0};
  for (int i = 0; i < count; ++i) {
    ClipVertex& c = cache_[slot + i];
    for (int j = 0; j < 4; ++j) c.pos[j] = lanes.pos[j][i];
    if (batchSetup_.lit) {
      // The lit batch leaves specular at 0, as FixedFunction does with SPECULARENABLE off, which
      // SetupBatch requires.
      for (int k = 0; k < 3; ++k) c.attr[k] = lanes.colour[k][i], c.attr[4 + k] = 0.0f;
      c.attr[3] = batchAlpha_[0];
      c.attr[7] = batchAlpha_[1];
    } else {
      // Unlit batch colours copy the vertex colours, using the same white and zero defaults as
      // FixedFunction.
      std::memcpy(c.attr, regs & (1u << D3DVSDE_DIFFUSE) ? in[i][D3DVSDE_DIFFUSE] : kWhite, 16);
      std::memcpy(c.attr + 4, regs & (1u << D3DVSDE_SPECULAR) ? in[i][D3DVSDE_SPECULAR] : kZero, 16);
    }
    // Null camera-space pointers are never read, since SetupBatch refuses the
    // coordinate-generation modes that need them.
    TextureSets(in[i], nullptr, nullptr, &c);
    const uint32_t code = lanes.code[i];
    codes_[slot + i] = code;
    if (code == 0) {
      ScreenVertex& s = screen_[slot + i];
      const float q = lanes.q[i];
      // The batch supplies the screen position and q. Attributes are multiplied by q here, as
      // ToScreen does.
      s.x = lanes.x[i], s.y = lanes.y[i], s.z = lanes.z[i], s.q = q;
      // Attributes come in fours (colours, then each stage's set).
      for (int k = 0; k < attrCount_; k += 4) {
        // attrCount_ is 8 + 4 × stages, always a multiple of four, so the attributes go four at a
        // time.
        Lanes4 a;
        std::memcpy(&a, c.attr + k, 16);
        a *= q;
        std::memcpy(s.attr + k, &a, 16);
      }
    }
  }
}

std::vector<ProcessedVertex> Pipeline::TransformVertices(Device& device, const DrawSource& source,
                                                         const VertexLayout& layout, uint32_t count, bool batched) {
  // Vertices are transformed as for a draw but nothing is rasterised. Slot k holds vertex k of the
  // list, with no sharing of repeated indices.
  Setup(device, layout);
  source_ = &source;
  SetupFetch();
  // A caller passing false forces the per-vertex path even where SetupBatch allowed the batch.
  batch_ = batch_ && batched;
  std::vector<uint32_t> indices(count);
  for (uint32_t k = 0; k < count; ++k) {
    // The index is the stored 16- or 32-bit value plus baseVertex; without an index buffer,
    // vertices are consecutive from firstVertex.
    if (!source.indices)
      indices[k] = source.firstVertex + k;
    else
      indices[k] = (source.index32 ? static_cast<const uint32_t*>(source.indices)[k]
                                   : static_cast<const uint16_t*>(source.indices)[k]) +
                   source.baseVertex;
  }
  cached_ = 0;
  GrowCache(count);
  ProcessVertices(indices.data(), static_cast<int>(count), 0);
  // screen is copied only for inside vertices; for the others it is left as ProcessedVertex
  // initialises it.
  std::vector<ProcessedVertex> out(count);
  for (uint32_t k = 0; k < count; ++k) {
    out[k].clip = cache_[k];
    out[k].code = codes_[k];
    if (codes_[k] == 0) out[k].screen = screen_[k];
  }
  return out;
}

// --- Primitives ----------------------------------------------------------------------------

void Pipeline::Draw(Device& device, const DrawSource& source, const VertexLayout& layout) {
  Setup(device, layout);
  source_ = &source;
  SetupFetch();
  // Raising the generation invalidates every stamp at once. When it wraps to 0, the stamps are
  // cleared and it restarts at 1, because 0 marks entries never used.
  if (++generation_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    generation_ = 1;
  }
  // Slots are reused from 0 on each draw, but persist across the runs of one draw. A vertex shared
  // by two runs is therefore transformed once.
  cached_ = 0;
  auto indexAt = [&](uint32_t k) -> uint32_t {
    if (!source.indices) return source.firstVertex + k;
    uint32_t i = source.index32 ? static_cast<const uint32_t*>(source.indices)[k]
                                : static_cast<const uint16_t*>(source.indices)[k];
    return i + source.baseVertex;
  };
  // Primitives go in runs: the vertices a run meets first are transformed
  // together, then its primitives are drawn in order.
  uint32_t run[3 * kRun];
  // n is a count of primitives, not of vertices.
  const uint32_t n = source.primitiveCount;
  for (uint32_t first = 0; first < n; first += kRun) {
    const uint32_t end = std::min<uint32_t>(n, first + kRun);
    uint32_t* r = run;
    switch (source.type) {
      case D3DPT_TRIANGLELIST:
      case D3DPT_TRIANGLESTRIP:
      case D3DPT_TRIANGLEFAN:
        for (uint32_t i = first; i < end; ++i) {
          // A strip's odd triangle i takes (i + 1, i, i + 2): triangle 1 uses vertices 2, 1, 3, so
          // every triangle keeps the first one's winding.
          uint32_t k0, k1, k2;
          if (source.type == D3DPT_TRIANGLELIST) {
            k0 = 3 * i, k1 = 3 * i + 1, k2 = 3 * i + 2;
          } else if (source.type == D3DPT_TRIANGLESTRIP) {
            // Odd triangles swap their first two vertices to keep the winding.
            k0 = (i & 1) ? i + 1 : i, k1 = (i & 1) ? i : i + 1, k2 = i + 2;
          } else {
            // A fan's triangles all share vertex 0.
            k0 = 0, k1 = i + 1, k2 = i + 2;
          }
          *r++ = indexAt(k0), *r++ = indexAt(k1), *r++ = indexAt(k2);
        }
        // All vertices of the run are transformed before any of its primitives is drawn, so the
        // batch path can work on up to kBatchLanes at once.
        Prepare(run, static_cast<int>(r - run));
        for (const uint32_t* t = run; t != r; t += 3) {
          const uint32_t sa = slot_[t[0]], sb = slot_[t[1]], sc = slot_[t[2]];
          // When all three vertices are inside every plane and shading is smooth and solid, the
          // cached screen vertices skip clipping and the divide. Otherwise Triangle clips and
          // handles flat, wireframe and point fill.
          if ((codes_[sa] | codes_[sb] | codes_[sc]) == 0 && !flat_ && fill_ == D3DFILL_SOLID)
            ScreenTriangle(screen_[sa], screen_[sb], screen_[sc]);
          else
            Triangle(cache_[sa], cache_[sb], cache_[sc]);
        }
        break;
      case D3DPT_LINELIST:
      case D3DPT_LINESTRIP:
        // A line list uses vertices 2i and 2i + 1; a strip joins i and i + 1.
        for (uint32_t i = first; i < end; ++i) {
          *r++ = indexAt(source.type == D3DPT_LINELIST ? 2 * i : i);
          *r++ = indexAt(source.type == D3DPT_LINELIST ? 2 * i + 1 : i + 1);
        }
        Prepare(run, static_cast<int>(r - run));
        for (const uint32_t* t = run; t != r; t += 2) Line(cache_[slot_[t[0]]], cache_[slot_[t[1]]]);
        break;
      case D3DPT_POINTLIST:
        for (uint32_t i = first; i < end; ++i) *r++ = indexAt(i);
        Prepare(run, static_cast<int>(r - run));
        for (const uint32_t* t = run; t != r; ++t) Point(cache_[slot_[*t]]);
        break;
    }
  }
}

void Pipeline::ToScreen(const ClipVertex& v, ScreenVertex* s) const {
  // Perspective divide. x maps −1…1 onto vpX…vpX + vpW; for example 0.5 with w = 1 and a 640-wide
  // viewport at 0 gives 480. y is flipped because screen y grows downwards.
  float q = 1.0f / v.pos[3];
  s->x = vpX_ + (v.pos[0] * q + 1.0f) * 0.5f * vpW_;
  s->y = vpY_ + (1.0f - v.pos[1] * q) * 0.5f * vpH_;
  // z maps 0…1 onto MinZ…MaxZ.
  s->z = vpMinZ_ + v.pos[2] * q * (vpMaxZ_ - vpMinZ_);
  s->q = q;
  // Attributes are multiplied by q = 1/w, which is linear across the screen; the fill divides by
  // the interpolated q to get perspective-correct values.
  for (int k = 0; k < attrCount_; ++k) s->attr[k] = v.attr[k] * q;
}

void Pipeline::Triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
  ClipVertex bufA[kMaxClipVertices], bufB[kMaxClipVertices];
  const ClipVertex* poly[kMaxClipVertices] = {&a, &b, &c};
  int count = 3;
  // The union of the three outcodes: zero means no clipping, and its bits name the only planes
  // that need a pass.
  uint32_t codes = Outcode(a.pos) | Outcode(b.pos) | Outcode(c.pos);
  if (codes) {
    // If one plane has all three vertices outside it, nothing can be visible.
    if (Outcode(a.pos) & Outcode(b.pos) & Outcode(c.pos)) return;  // wholly outside one plane
    // Sutherland-Hodgman against each plane crossed, alternating two buffers.
    ClipVertex* out = bufA;
    for (int plane = 0; plane < kPlanes; ++plane) {
      // Only planes some vertex crosses get a pass; each pass can add one vertex to the polygon.
      if (!(codes & (1u << plane))) continue;
      int n = 0;
      for (int i = 0; i < count; ++i) {
        const ClipVertex& p = *poly[i];
        const ClipVertex& q = *poly[(i + 1) % count];
        float dp = PlaneDistance(plane, p.pos), dq = PlaneDistance(plane, q.pos);
        if (dp >= 0) {
          // Inside vertices are kept. An edge that crosses the plane adds its intersection at t =
          // dp / (dp − dq); for example dp = 2, dq = −1 gives t = 2/3.
          if (n < kMaxClipVertices) out[n++] = p;
        }
        if ((dp >= 0) != (dq >= 0) && n < kMaxClipVertices) {
          Lerp(p, q, dp / (dp - dq), attrCount_, &out[n++]);
        }
      }
      count = n;
      // If fewer than three vertices remain, the polygon has been clipped away.
      if (count < 3) return;
      for (int i = 0; i < count; ++i) poly[i] = &out[i];
      // poly now points into the buffer just written, so the next pass writes the other one.
      out = out == bufA ? bufB : bufA;
    }
  }
  ScreenVertex sv[kMaxClipVertices];
  for (int i = 0; i < count; ++i) ToScreen(*poly[i], &sv[i]);
  // Winding on screen (y down): positive area is clockwise.
  float area = 0;
  // Shoelace sum: twice the signed area of the screen polygon.
  for (int i = 0; i < count; ++i) {
    const ScreenVertex& p = sv[i];
    const ScreenVertex& q = sv[(i + 1) % count];
    area += p.x * q.y - q.x * p.y;
  }
  // Degenerate or overflowing polygons are dropped before culling.
  if (area == 0.0f || !std::isfinite(area)) return;
  // CW culling drops positive area, which is clockwise on screen; CCW culling drops negative area.
  if (cull_ == D3DCULL_CW && area > 0) return;
  if (cull_ == D3DCULL_CCW && area < 0) return;
  // Flat shading gives every vertex the first input vertex's diffuse and specular. Each is
  // multiplied by the vertex's own q, so the divide at each pixel gives back the same colour.
  if (flat_) {
    // Flat shading takes the colours of the primitive's first vertex.
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < 8; ++k) sv[i].attr[k] = a.attr[k] * sv[i].q;
  }
  if (fill_ == D3DFILL_WIREFRAME) {
    // Wireframe and point fill take the unclipped input vertices, because Line and Point clip on
    // their own.
    Line(a, b);
    Line(b, c);
    Line(c, a);
    return;
  }
  if (fill_ == D3DFILL_POINT) {
    Point(a);
    Point(b);
    Point(c);
    return;
  }
  // The clipped polygon is convex, so it is filled as a fan of triangles around its first vertex.
  for (int i = 1; i + 1 < count; ++i) FillTriangle(sv[0], sv[i], sv[i + 1]);
}

void Pipeline::ScreenTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  // As Triangle does for a triangle that needs no clipping.
  const ScreenVertex* sv[3] = {&a, &b, &c};
  // Draw only sends triangles that need no clipping, with smooth shading and solid fill. Only the
  // area and cull tests are left.
  float area = 0;
  for (int i = 0; i < 3; ++i) {
    const ScreenVertex& p = *sv[i];
    const ScreenVertex& q = *sv[(i + 1) % 3];
    area += p.x * q.y - q.x * p.y;
  }
  if (area == 0.0f || !std::isfinite(area)) return;
  if (cull_ == D3DCULL_CW && area > 0) return;
  if (cull_ == D3DCULL_CCW && area < 0) return;
  FillTriangle(a, b, c);
}

void Pipeline::Line(const ClipVertex& a, const ClipVertex& b) {
  uint32_t ca = Outcode(a.pos), cb = Outcode(b.pos);
  // Both ends outside the same plane: nothing is drawn.
  if (ca & cb) return;
  ClipVertex pa = a, pb = b;
  float t0 = 0, t1 = 1;
  if (ca | cb) {
    // Parametric clipping: a plane with a outside raises t0 to the crossing, and one with b
    // outside lowers t1. For example da = −1 and db = 3 give t0 = 0.25.
    for (int plane = 0; plane < kPlanes; ++plane) {
      float da = PlaneDistance(plane, a.pos), db = PlaneDistance(plane, b.pos);
      if (da < 0 && db < 0) return;
      if (da < 0) t0 = std::max(t0, da / (da - db));
      if (db < 0) t1 = std::min(t1, da / (da - db));
    }
    // If the interval is empty, the line misses the region the planes bound.
    if (t0 >= t1) return;
    Lerp(a, b, t0, attrCount_, &pa);
    Lerp(a, b, t1, attrCount_, &pb);
  }
  ScreenVertex sa, sb;
  ToScreen(pa, &sa);
  ToScreen(pb, &sb);
  if (flat_)
    for (int k = 0; k < 8; ++k) {
      sa.attr[k] = a.attr[k] * sa.q;
      sb.attr[k] = a.attr[k] * sb.q;
    }
  // The last pixel is drawn when LASTPIXEL is on, or when clipping moved the end, because the true
  // end pixel is then not this segment's to leave out.
  FillLine(sa, sb, state_->rs[D3DRS_LASTPIXEL] != 0 || t1 < 1);
}

void Pipeline::Point(const ClipVertex& a) {
  // A point is drawn only if it is inside every plane; it is not clipped.
  if (Outcode(a.pos)) return;
  ScreenVertex s;
  ToScreen(a, &s);
  // A one-pixel line with its last pixel on.
  FillLine(s, s, true);
}

// --- Filling ---------------------------------------------------------------------------------

void Pipeline::FillLine(const ScreenVertex& a, const ScreenVertex& b, bool lastPixel) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float major = std::max(std::fabs(dx), std::fabs(dy));
  // Huge or NaN coordinates are skipped; the negated comparisons also reject NaN.
  if (!(major < 1e6f) || !(std::fabs(a.x) < 1e6f) || !(std::fabs(a.y) < 1e6f)) return;
  // DDA over the longer axis, one pixel per unit. For example a = (0, 0) and b = (3.2, 1) give 3
  // steps and pixels at t = 0, 1/3, 2/3 and, with the last pixel, 1.
  const int steps = static_cast<int>(major + 0.5f);
  // Without the last pixel the endpoint is left out, so consecutive strip segments do not both
  // draw their shared vertex.
  const int last = lastPixel ? steps : steps - 1;
  float attr[kMaxAttributes];
  const int width = static_cast<int>(target_->width);
  for (int i = 0; i <= last; ++i) {
    // A point has zero steps and gives one pixel at t = 0.
    const float t = steps ? static_cast<float>(i) / static_cast<float>(steps) : 0.0f;
    // floor(x + 0.5) picks the nearest pixel, with halves rounding up.
    const int px = static_cast<int>(std::floor(a.x + dx * t + 0.5f));
    const int py = static_cast<int>(std::floor(a.y + dy * t + 0.5f));
    if (px < clipLeft_ || px >= clipRight_ || py < clipTop_ || py >= clipBottom_) continue;
    const size_t offset = static_cast<size_t>(py) * width + px;
    float z = a.z + (b.z - a.z) * t - zBias_;
    if (zTest_ && !Compare(zFunc_, z, target_->depth[offset])) continue;
    const float q = a.q + (b.q - a.q) * t;
    // Attribute times q and q itself are interpolated linearly; dividing by the interpolated q
    // gives the perspective-correct attribute.
    const float w = 1.0f / q;
    for (int k = 0; k < attrCount_; ++k) attr[k] = (a.attr[k] + (b.attr[k] - a.attr[k]) * t) * w;
    // Lines pass no derivatives, so their textures are sampled at level of detail 0 plus bias.
    ShadePixel(offset, z, attr, nullptr, nullptr);
  }
}

void Pipeline::FillTriangle(const ScreenVertex& v0, const ScreenVertex& v1In, const ScreenVertex& v2In) {
  // Fixed point with 8 bits below the pixel; the guard band keeps products in 64 bits.
  const ScreenVertex* v[3] = {&v0, &v1In, &v2In};
  // Shader outputs can be anything: positions the clipper could not bring inside
  // the guard band (infinities, NaN) are not drawn.
  for (const ScreenVertex* p : v)
    if (!(std::fabs(p->x) < 1e6f) || !(std::fabs(p->y) < 1e6f)) return;
  // Within a million pixels, the fixed-point positions fit in 32 bits.
  const Lanes4I first = RoundHalfAway(Lanes4{v[0]->x, v[0]->y, v[1]->x, v[1]->y} * 256.0f);
  // Positions in 1/256 pixel. Below 1e6 pixels the scaled values stay under 2^28, well inside the
  // int32 lanes.
  const Lanes4I last = RoundHalfAway(Lanes4{v[2]->x, v[2]->y, 0.0f, 0.0f} * 256.0f);
  // The positions are widened to 64 bits before the edge products.
  int64_t X[3] = {first[0], first[2], last[0]}, Y[3] = {first[1], first[3], last[1]};
  // Twice the signed area, in units of 1/65536 pixel².
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return;
  // A negative area swaps vertices 1 and 2. With positive area, each edge function is positive on
  // the side of the opposite vertex: edge 0 evaluated at vertex 2 equals the area.
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  // Whole pixels: an arithmetic shift floors the division by 256.
  const int x0 = static_cast<int>(std::max<int64_t>(clipLeft_, -((-minX) >> 8)));
  const int x1 = static_cast<int>(std::min<int64_t>(clipRight_ - 1, maxX >> 8));
  const int y0 = static_cast<int>(std::max<int64_t>(clipTop_, -((-minY) >> 8)));
  const int y1 = static_cast<int>(std::min<int64_t>(clipBottom_ - 1, maxY >> 8));
  if (x0 > x1 || y0 > y1) return;

  // Edge i runs from vertex i to vertex i + 1; inside is E >= 0 after the top-left bias.
  int64_t A[3], B[3], E[3];
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    int64_t ex = X[j] - X[i], ey = Y[j] - Y[i];
    // A and B are how E changes per pixel step in x and y. Positions are in 1/256 pixel, so one
    // pixel moves the position term by 256.
    A[i] = -ey * 256;  // per pixel in x
    B[i] = ex * 256;   // per pixel in y
    // An edge with ey < 0, or horizontal with ex > 0, keeps pixels with E = 0 inside; any other
    // edge subtracts 1 so they fall outside. A shared edge runs in opposite directions in its two
    // triangles, so exactly one of them covers such a pixel.
    bool topLeft = ey < 0 || (ey == 0 && ex > 0);
    // E is the edge function at the box's first pixel (x0, y0), in 1/65536 pixel²; each row adds
    // B.
    E[i] = ex * (static_cast<int64_t>(y0) * 256 - Y[i]) - ey * (static_cast<int64_t>(x0) * 256 - X[i]) -
           (topLeft ? 0 : 1);
  }

  // Plane equations of the interpolants in pixels.
  const float fx0 = static_cast<float>(X[0]) / 256.0f, fy0 = static_cast<float>(Y[0]) / 256.0f;
  // Interpolant planes are built from the rounded positions, the same ones the coverage test uses,
  // with pixel centres at integer coordinates.
  const float dx1 = static_cast<float>(X[1] - X[0]) / 256.0f, dy1 = static_cast<float>(Y[1] - Y[0]) / 256.0f;
  const float dx2 = static_cast<float>(X[2] - X[0]) / 256.0f, dy2 = static_cast<float>(Y[2] - Y[0]) / 256.0f;
  const float invDet = 1.0f / (dx1 * dy2 - dx2 * dy1);
  // Solves a(x, y) = a0 + gx·(x − x0) + gy·(y − y0) through the three vertex values by Cramer's
  // rule.
  auto gradients = [&](float a0, float a1, float a2, float* gx, float* gy) {
    float d1 = a1 - a0, d2 = a2 - a0;
    *gx = (d1 * dy2 - d2 * dy1) * invDet;
    *gy = (d2 * dx1 - d1 * dx2) * invDet;
  };
  const int n = attrCount_;
  float zx, zy, qx, qy, ax[kMaxAttributes], ay[kMaxAttributes];
  gradients(v[0]->z, v[1]->z, v[2]->z, &zx, &zy);
  gradients(v[0]->q, v[1]->q, v[2]->q, &qx, &qy);
  // The simple spans read only some attributes: [0, liveLow_) and [8, liveHigh_).
  const int low = simple_ >= 0 ? liveLow_ : n, high = simple_ >= 0 ? liveHigh_ : 0;
  // The diffuse colour's four side by side, each lane by the same operations as
  // one at a time.
  Lanes4 diffuse0, diffuse1, diffuse2;
  // The four diffuse channels' gradients are computed as one four-lane vector.
  std::memcpy(&diffuse0, v[0]->attr, 16);
  std::memcpy(&diffuse1, v[1]->attr, 16);
  std::memcpy(&diffuse2, v[2]->attr, 16);
  const Lanes4 d1 = diffuse1 - diffuse0, d2 = diffuse2 - diffuse0;
  const Lanes4 diffuseX = (d1 * dy2 - d2 * dy1) * invDet, diffuseY = (d2 * dx1 - d1 * dx2) * invDet;
  std::memcpy(ax, &diffuseX, 16);
  std::memcpy(ay, &diffuseY, 16);
  // Only the attributes a span reads get gradients. A simple span uses 0 to 3, plus 8 and 9 when
  // textured, because it sets low to 4 and high to 8 or 10. The general path sets low to n and
  // high to 0, so this loop covers every attribute from 4 up.
  for (int k = 4; k < low; ++k) gradients(v[0]->attr[k], v[1]->attr[k], v[2]->attr[k], &ax[k], &ay[k]);
  for (int k = 8; k < high; ++k) gradients(v[0]->attr[k], v[1]->attr[k], v[2]->attr[k], &ax[k], &ay[k]);

  const int width = static_cast<int>(target_->width);
  // depth is read only when zTest_ is set, and that requires a depth buffer.
  float* depth = target_->depth.empty() ? nullptr : target_->depth.data();
  float attrQ[kMaxAttributes], attr[kMaxAttributes], dadx[kMaxAttributes], dady[kMaxAttributes];
  const Gradients g{zx, qx, qy, ax, ay};
  // narrow means the box is narrower than kScanWidth pixels. small also requires both extents
  // within kEdgeRowsExtent, so EdgeRows' 32-bit lanes can hold the edge values.
  const bool narrow = x1 - x0 < kScanWidth;
  const bool small = narrow && maxX - minX <= kEdgeRowsExtent && maxY - minY <= kEdgeRowsExtent;
  EdgeRows rows;
  // EdgeRows copies E, A and B and steps its own rows. The E updates in the loop header serve only
  // the other two span finders.
  if (small) rows.Start(E, A, B, x1 - x0);
  for (int py = y0; py <= y1; ++py, E[0] += B[0], E[1] += B[1], E[2] += B[2]) {
    // The span of this row where all three edges are inside. A narrow triangle's
    // row is cheaper to test pixel by pixel than to divide for, and a small one's
    // four pixels at a time.
    int64_t lo, hi;
    // lo and hi are offsets from x0; a row with no inside pixel is skipped, but E still steps.
    if (small ? !rows.Next(&lo, &hi)
              : !(narrow ? RowSpanByScan(E, A, x1 - x0, &lo, &hi) : RowSpanByDivision(E, A, x1 - x0, &lo, &hi)))
      continue;
    const int xs = x0 + static_cast<int>(lo), xe = x0 + static_cast<int>(hi);
    // The span's first pixel measured from vertex 0, in pixels, so every interpolant starts from
    // its plane equation at that pixel.
    const float ox = static_cast<float>(xs) - fx0, oy = static_cast<float>(py) - fy0;
    float z = v[0]->z + zx * ox + zy * oy - zBias_;
    float q = v[0]->q + qx * ox + qy * oy;
    size_t offset = static_cast<size_t>(py) * width + xs;
    if (simple_ >= 0) {
      // The diffuse sums start side by side too.
      const Lanes4 d = diffuse0 + diffuseX * ox + diffuseY * oy;
      std::memcpy(attrQ, &d, 16);
      for (int k = 4; k < low; ++k) attrQ[k] = v[0]->attr[k] + ax[k] * ox + ay[k] * oy;
      for (int k = 8; k < high; ++k) attrQ[k] = v[0]->attr[k] + ax[k] * ox + ay[k] * oy;
      const int count = xe - xs + 1;
      // simple_ is 3 for textured spans plus the blend kind: 0 none, 1 source alpha, 2 add.
      // ChooseSpan numbers them this way.
      switch (simple_) {
        case 0: SimpleSpan<false, 0>(offset, count, z, q, attrQ, g); break;
        case 1: SimpleSpan<false, 1>(offset, count, z, q, attrQ, g); break;
        case 2: SimpleSpan<false, 2>(offset, count, z, q, attrQ, g); break;
        case 3: SimpleSpan<true, 0>(offset, count, z, q, attrQ, g); break;
        case 4: SimpleSpan<true, 1>(offset, count, z, q, attrQ, g); break;
        default: SimpleSpan<true, 2>(offset, count, z, q, attrQ, g); break;
      }
      continue;
    }
    // The general path steps attribute × q per pixel by the x gradients and divides by q only for
    // pixels that pass the depth test.
    for (int k = 0; k < n; ++k) attrQ[k] = v[0]->attr[k] + ax[k] * ox + ay[k] * oy;
    for (int px = xs; px <= xe; ++px, ++offset) {
      // Depth is tested before shading, so hidden pixels cost no texture work. ShadePixel can
      // still reject by alpha.
      if (!zTest_ || Compare(zFunc_, z, depth[offset])) {
        const float w = 1.0f / q;
        for (int k = 0; k < n; ++k) attr[k] = attrQ[k] * w;
        if (needDerivs_) {
          for (int k = 8; k < n; ++k) {
            // The derivative of attr / q along x is (ax − attr·qx) / q, and along y the same with
            // ay and qy. Only the coordinates, from 8 up, get derivatives, for the texture level
            // of detail.
            dadx[k] = (ax[k] - attr[k] * qx) * w;
            dady[k] = (ay[k] - attr[k] * qy) * w;
          }
          ShadePixel(offset, z, attr, dadx, dady);
        } else {
          ShadePixel(offset, z, attr, nullptr, nullptr);
        }
      }
      // z, q and the attributes step for every pixel, whether it passed or not.
      z += zx;
      q += qx;
      for (int k = 0; k < n; ++k) attrQ[k] += ax[k];
    }
  }
}

// The common cases without the general cascade: at most one stage selecting or
// modulating diffuse and texture, no alpha test or specular, all channels written,
// and no blending, source-alpha blending or adding.
template <bool Textured, int Blend>
void Pipeline::SimpleSpan(size_t offset, int count, float z, float q, const float* attrQ, const Gradients& g) {
  // Without depth testing, depth is null, which leads to the depth-free fills below.
  float* depth = zTest_ ? target_->depth.data() : nullptr;
  uint32_t* colour = target_->colour.data();
  float dq[4] = {attrQ[0], attrQ[1], attrQ[2], attrQ[3]};
  float tq[2] = {Textured ? attrQ[8] : 0.0f, Textured ? attrQ[9] : 0.0f};
  const float tqx[2] = {Textured ? g.ax[8] : 0.0f, Textured ? g.ax[9] : 0.0f};
  const float tqy[2] = {Textured ? g.ay[8] : 0.0f, Textured ? g.ay[9] : 0.0f};
  // An X8R8G8B8 target gets alpha 0xFF in every pixel written; A8R8G8B8 keeps the computed alpha.
  const uint32_t alphaOr = target_->format == D3DFMT_A8R8G8B8 ? 0u : 0xFF000000u;
  // For an untextured span with q constant across the triangle, the colours are affine in screen
  // space. More than one pixel is needed because the step divides by count − 1.
  if (!Textured && g.qx == 0.0f && g.qy == 0.0f && count > 1) {
    // Constant w: colours are affine across the span and step in 16.16 fixed point.
    const float w = 1.0f / q;
    int32_t c[4], dc[4];
    for (int k = 0; k < 4; ++k) {
      // 16.16 fixed point with half a unit added for rounding: 0.5 gives 127.5 × 65536 + 32768,
      // whose top 16 bits are 128.
      c[k] = static_cast<int32_t>(Clamp01(dq[k] * w) * 255.0f * 65536.0f + 32768.0f);
      // The end colour is computed the same way. The step is (end − start) / (count − 1),
      // truncated, so no channel moves past its clamped end and the top 16 bits always hold a
      // byte.
      float end = Clamp01((dq[k] + g.ax[k] * static_cast<float>(count - 1)) * w) * 255.0f * 65536.0f + 32768.0f;
      dc[k] = (static_cast<int32_t>(end) - c[k]) / (count - 1);
    }
    if (!depth) {
      AffineSpan span{colour + offset, count, {c[0], c[1], c[2], c[3]}, {dc[0], dc[1], dc[2], dc[3]}, alphaOr};
      FillAffineSpan(Blend, span);
      return;
    }
    for (int i = 0; i < count; ++i, ++offset) {
      bool pass = true;
      if (depth) {
        const float d = depth[offset];
        // LESS and LESSEQUAL are tested inline; the other functions go through Compare.
        pass = zFunc_ == D3DCMP_LESS ? z < d : zFunc_ == D3DCMP_LESSEQUAL ? z <= d : Compare(zFunc_, z, d);
      }
      if (pass) {
        const uint32_t sr = static_cast<uint32_t>(c[0]) >> 16, sg = static_cast<uint32_t>(c[1]) >> 16,
                       sb = static_cast<uint32_t>(c[2]) >> 16, sa = static_cast<uint32_t>(c[3]) >> 16;
        const uint32_t out = BlendPixel<Blend>((sa << 24) | (sr << 16) | (sg << 8) | sb, colour[offset]);
        colour[offset] = out | alphaOr;
        // Depth is stored clamped to [0, 1].
        if (zWrite_) depth[offset] = Clamp01(z);
      }
      z += g.zx;
      for (int k = 0; k < 4; ++k) c[k] += dc[k];
    }
    return;
  }
  // Every field set below: no zeroing first.
  PerspectiveSpan span;
  // Every field of the perspective span is set here; none is left for FillPerspectiveSpan to
  // default.
  span.colour = colour + offset;
  span.depth = depth ? depth + offset : nullptr;
  span.count = count;
  span.zFunc = zFunc_;
  span.zWrite = zWrite_;
  span.z = z;
  span.q = q;
  span.zx = g.zx;
  span.qx = g.qx;
  span.qy = g.qy;
  for (int k = 0; k < 4; ++k) span.dq[k] = dq[k], span.dqx[k] = g.ax[k];
  for (int k = 0; k < 2; ++k) span.tq[k] = tq[k], span.tqx[k] = tqx[k], span.tqy[k] = tqy[k];
  span.alphaOr = alphaOr;
  span.blend = Blend;
  // An untextured span passes no texture.
  span.tex = Textured ? &spanTexture_ : nullptr;
  FillPerspectiveSpan(span);
}

// Chooses a simple span for the draw's states, or -1 for the general path.
void Pipeline::ChooseSpan() {
  simple_ = -1;
  // A pixel program, more than one stage, alpha testing, specular or a partial write mask all need
  // the general cascade.
  if (pixelProgram_ || stageCount_ > 1 || alphaTest_ || state_->rs[D3DRS_SPECULARENABLE] || writeMask_ != 0xF)
    return;
  // Only 32-bit targets.
  if (target_->format != D3DFMT_X8R8G8B8 && target_->format != D3DFMT_A8R8G8B8) return;
  int blend = 0;
  if (blend_) {
    if (blendOp_ != D3DBLENDOP_ADD) return;
    // Only two blend pairs, both with ADD: SRCALPHA with INVSRCALPHA is kind 1, and ONE with ONE
    // is kind 2. Any other pair goes to the general path.
    if (srcBlend_ == D3DBLEND_SRCALPHA && dstBlend_ == D3DBLEND_INVSRCALPHA)
      blend = 1;
    else if (srcBlend_ == D3DBLEND_ONE && dstBlend_ == D3DBLEND_ONE)
      blend = 2;
    else
      return;
  }
  bool textured = false;
  simpleColour_ = simpleAlpha_ = 0;
  if (stageCount_ == 1) {
    const StageSetup& st = stages_[0];
    // Which of diffuse (or current, the same at stage 0) and texture an operation
    // reads: 0 diffuse only, 1 texture only, 2 both multiplied.
    auto classify = [](DWORD op, DWORD a1, DWORD a2, int* kind) {
      auto sel = [](DWORD a) -> int {
        // An argument with modifier bits, such as complement or alpha replicate, is not simple.
        if (a & ~D3DTA_SELECTMASK) return -1;
        if (a == D3DTA_DIFFUSE || a == D3DTA_CURRENT) return 0;
        return a == D3DTA_TEXTURE ? 1 : -1;
      };
      int s1 = sel(a1), s2 = sel(a2);
      switch (op) {
        // Selecting an argument reads that argument alone.
        case D3DTOP_SELECTARG1: *kind = s1; return s1 >= 0;
        case D3DTOP_SELECTARG2: *kind = s2; return s2 >= 0;
        // MODULATE of diffuse by texture is kind 2. Texture by texture is rejected.
        case D3DTOP_MODULATE:
          if (s1 < 0 || s2 < 0) return false;
          *kind = s1 == s2 ? (s1 == 0 ? 0 : -1) : 2;
          return *kind >= 0;
        default: return false;
      }
    };
    // A stage writing the temp register never reaches current, which the simple spans assume it
    // does.
    if (st.resultTemp) return;
    if (!classify(st.colourOp, st.colourArg[1], st.colourArg[2], &simpleColour_)) return;
    // With alpha disabled, alpha is the diffuse alpha, kind 0.
    if (st.alphaOp == D3DTOP_DISABLE)
      simpleAlpha_ = 0;
    else if (!classify(st.alphaOp, st.alphaArg[1], st.alphaArg[2], &simpleAlpha_))
      return;
    textured = simpleColour_ != 0 || simpleAlpha_ != 0;
    // A textured simple span needs a bound 2D texture whose coordinates come straight from a
    // vertex set, with no generation mode.
    if (textured && (!st.texture || st.texture->cube || st.coordGen)) return;
  }
  // The same numbering FillTriangle's switch expects.
  simple_ = (textured ? 3 : 0) + blend;
  liveLow_ = 4;
  // A textured span reads only stage 0's u and v, attributes 8 and 9.
  liveHigh_ = textured ? 10 : 8;
  if (textured) {
    // The span texture is set up once per draw, not per span.
    spanTexture_ = {stages_[0].texture, &stages_[0].sampler, needDerivs_, simpleColour_, simpleAlpha_};
    PrepareSpanTexture(spanTexture_);
  }
}

// --- Shading -----------------------------------------------------------------------------------

namespace {

// Register sources for stage arguments. current and temp point at arrays the cascade overwrites,
// so later stages see earlier results.
struct Registers {
  const float* diffuse;
  const float* specular;
  const float* current;
  const float* temp;
  const float* texture;
  const float* tfactor;
};

// One argument: selector plus complement and alpha-replicate modifiers.
inline void Arg(DWORD arg, const Registers& r, float out[4]) {
  const float* src;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: src = r.diffuse; break;
    case D3DTA_CURRENT: src = r.current; break;
    case D3DTA_TEXTURE: src = r.texture; break;
    case D3DTA_TFACTOR: src = r.tfactor; break;
    case D3DTA_SPECULAR: src = r.specular; break;
    case D3DTA_TEMP: src = r.temp; break;
    // An unknown selector reads current.
    default: src = r.current; break;
  }
  // Replicate is applied before complement, so both together give 1 − alpha in all four channels.
  if (arg & D3DTA_ALPHAREPLICATE) {
    out[0] = out[1] = out[2] = out[3] = src[3];
  } else {
    out[0] = src[0];
    out[1] = src[1];
    out[2] = src[2];
    out[3] = src[3];
  }
  if (arg & D3DTA_COMPLEMENT)
    for (int k = 0; k < 4; ++k) out[k] = 1.0f - out[k];
}

// A texture operation on channels [from, to) of its arguments.
inline void Operate(DWORD op, const float* a0, const float* a1, const float* a2, const Registers& r, int from, int to,
                    float* out) {
  // Every stage result is clamped per channel; for example MODULATE2X of 0.75 and 0.8 gives 1.2,
  // stored as 1.
  for (int k = from; k < to; ++k) {
    float v;
    switch (op) {
      case D3DTOP_SELECTARG1: v = a1[k]; break;
      case D3DTOP_SELECTARG2: v = a2[k]; break;
      case D3DTOP_MODULATE:
      case D3DTOP_PREMODULATE: v = a1[k] * a2[k]; break;
      case D3DTOP_MODULATE2X: v = 2 * a1[k] * a2[k]; break;
      case D3DTOP_MODULATE4X: v = 4 * a1[k] * a2[k]; break;
      case D3DTOP_ADD: v = a1[k] + a2[k]; break;
      case D3DTOP_ADDSIGNED: v = a1[k] + a2[k] - 0.5f; break;
      case D3DTOP_ADDSIGNED2X: v = 2 * (a1[k] + a2[k] - 0.5f); break;
      case D3DTOP_SUBTRACT: v = a1[k] - a2[k]; break;
      case D3DTOP_ADDSMOOTH: v = a1[k] + a2[k] - a1[k] * a2[k]; break;
      case D3DTOP_BLENDDIFFUSEALPHA: v = a1[k] * r.diffuse[3] + a2[k] * (1 - r.diffuse[3]); break;
      case D3DTOP_BLENDTEXTUREALPHA: v = a1[k] * r.texture[3] + a2[k] * (1 - r.texture[3]); break;
      case D3DTOP_BLENDFACTORALPHA: v = a1[k] * r.tfactor[3] + a2[k] * (1 - r.tfactor[3]); break;
      case D3DTOP_BLENDTEXTUREALPHAPM: v = a1[k] + a2[k] * (1 - r.texture[3]); break;
      case D3DTOP_BLENDCURRENTALPHA: v = a1[k] * r.current[3] + a2[k] * (1 - r.current[3]); break;
      case D3DTOP_MODULATEALPHA_ADDCOLOR: v = k == 3 ? a1[3] * a2[3] : a1[k] + a1[3] * a2[k]; break;
      case D3DTOP_MODULATECOLOR_ADDALPHA: v = k == 3 ? a1[3] * a2[3] : a1[k] * a2[k] + a1[3]; break;
      case D3DTOP_MODULATEINVALPHA_ADDCOLOR: v = k == 3 ? a1[3] * a2[3] : (1 - a1[3]) * a2[k] + a1[k]; break;
      case D3DTOP_MODULATEINVCOLOR_ADDALPHA: v = k == 3 ? a1[3] * a2[3] : (1 - a1[k]) * a2[k] + a1[3]; break;
      case D3DTOP_DOTPRODUCT3:
        // 4·Σ(a − 0.5)(b − 0.5) equals the dot product of 2a − 1 and 2b − 1, mapping [0, 1]
        // arguments to [−1, 1]. Every channel gets the same value.
        v = 4 * ((a1[0] - 0.5f) * (a2[0] - 0.5f) + (a1[1] - 0.5f) * (a2[1] - 0.5f) + (a1[2] - 0.5f) * (a2[2] - 0.5f));
        break;
      case D3DTOP_MULTIPLYADD: v = a0[k] + a1[k] * a2[k]; break;
      case D3DTOP_LERP: v = a0[k] * a1[k] + (1 - a0[k]) * a2[k]; break;
      default: v = r.current[k]; break;  // bump stages and unknown operations pass current on
    }
    out[k] = Clamp01(v);
  }
}

// The factor for channel k from source s and destination d, both unit colours.
inline float BlendFactor(DWORD f, int k, const float* s, const float* d) {
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 1;
    case D3DBLEND_SRCCOLOR: return s[k];
    case D3DBLEND_INVSRCCOLOR: return 1 - s[k];
    case D3DBLEND_SRCALPHA: return s[3];
    case D3DBLEND_INVSRCALPHA: return 1 - s[3];
    case D3DBLEND_DESTALPHA: return d[3];
    case D3DBLEND_INVDESTALPHA: return 1 - d[3];
    case D3DBLEND_DESTCOLOR: return d[k];
    case D3DBLEND_INVDESTCOLOR: return 1 - d[k];
    // SRCALPHASAT uses min(source alpha, 1 − destination alpha) for colour and 1 for alpha.
    case D3DBLEND_SRCALPHASAT: return k == 3 ? 1.0f : std::min(s[3], 1 - d[3]);
    // The BOTH modes give only the source factor here; ShadePixel replaces the destination factor
    // to match.
    case D3DBLEND_BOTHSRCALPHA: return s[3];
    case D3DBLEND_BOTHINVSRCALPHA: return 1 - s[3];
    default: return 0;
  }
}

}  // namespace

void Pipeline::SampleStage(int stage, const float* uvw, const float* dadx, const float* dady, float out[4]) const {
  const StageSetup& st = stages_[stage];
  // A stage without a texture samples as opaque white.
  if (!st.texture) {
    out[0] = out[1] = out[2] = out[3] = 1.0f;
    return;
  }
  float lod = 0;
  if (dadx) {
    // The level of detail comes from the derivatives of this stage's u and v, attributes 8 +
    // 4·stage. Without derivatives it is 0, plus the bias.
    const int k = 8 + 4 * stage;
    lod = DerivativeLod(*st.texture, dadx[k], dadx[k + 1], dady[k], dady[k + 1]);
  }
  lod += st.sampler.lodBias;
  if (st.texture->cube) {
    float u, v;
    // A cube texture takes the face and 2D coordinates from the direction (u, v, w).
    int face = CubeFace(uvw[0], uvw[1], uvw[2], &u, &v);
    SampleChain(*st.texture, st.texture->faces[face], st.sampler, u, v, lod, out);
  } else {
    SampleChain(*st.texture, st.texture->faces[0], st.sampler, uvw[0], uvw[1], lod, out);
  }
}

void Pipeline::ShadePixel(size_t offset, float z, const float* attr, const float* dadx, const float* dady) {
  float colour[4];
  const float* diffuse = attr;
  const float* specular = attr + 4;
  if (pixelProgram_) {
    const float* coords[4];
    for (int s = 0; s < 4; ++s) coords[s] = attr + 8 + 4 * s;
    struct Context {
      Pipeline* self;
      const float* dadx;
      const float* dady;
    } context{this, dadx, dady};
    // A lambda without captures converts to a function pointer. Context carries this pipeline and
    // the pixel's derivatives to it.
    TextureSampler sampler{[](void* c, int stage, const float* uvw, float out[4]) {
                             auto* ctx = static_cast<Context*>(c);
                             ctx->self->SampleStage(stage, uvw, ctx->dadx, ctx->dady, out);
                           },
                           &context};
    // If the program returns false, the pixel is dropped with no colour or depth write.
    if (!RunPixelProgram(*pixelProgram_, diffuse, specular, coords, state_->psConst, sampler, colour)) return;
  } else {
    // current starts as the diffuse colour, temp as zero and the texel as white.
    float current[4] = {diffuse[0], diffuse[1], diffuse[2], diffuse[3]};
    float temp[4] = {0, 0, 0, 0};
    float texel[4] = {1, 1, 1, 1};
    float bumpU = 0, bumpV = 0, luminance = 1;
    bool bumped = false, lumined = false;
    Registers r{diffuse, specular, current, temp, texel, tfactor_};
    for (int s = 0; s < stageCount_; ++s) {
      const StageSetup& st = stages_[s];
      if (st.texture) {
        const float* tc = attr + 8 + 4 * s;
        float u = tc[0], v = tc[1];
        // A bump stage's offset moves only the next stage's u and v, and its luminance scales only
        // that stage's colour.
        if (bumped) {
          u += bumpU;
          v += bumpV;
        }
        const float uvw[3] = {u, v, tc[2]};
        SampleStage(s, uvw, dadx, dady, texel);
        if (lumined)
          for (int k = 0; k < 3; ++k) texel[k] = Clamp01(texel[k] * luminance);
      } else {
        texel[0] = texel[1] = texel[2] = texel[3] = 1.0f;
      }
      // Bump effects last one stage and are cleared before this stage can set new ones.
      bumped = lumined = false;
      // A bump stage makes no colour: current and temp are left as they were.
      if (st.colourOp == D3DTOP_BUMPENVMAP || st.colourOp == D3DTOP_BUMPENVMAPLUMINANCE) {
        // The next stage's coordinates move by the matrix times this texel's
        // red and green read as signed values.
        float du = (texel[0] - 0.5f) * 2.0f, dv = (texel[1] - 0.5f) * 2.0f;
        bumpU = du * st.bump[0] + dv * st.bump[2];
        // (du, dv) times the 2 × 2 bump matrix, as a row vector.
        bumpV = du * st.bump[1] + dv * st.bump[3];
        bumped = true;
        if (st.colourOp == D3DTOP_BUMPENVMAPLUMINANCE) {
          luminance = texel[2] * st.lumScale + st.lumOffset;
          lumined = true;
        }
        continue;
      }
      float c0[4], c1[4], c2[4], result[4];
      Arg(st.colourArg[0], r, c0);
      Arg(st.colourArg[1], r, c1);
      Arg(st.colourArg[2], r, c2);
      // Colour channels 0 to 2 only; alpha follows.
      Operate(st.colourOp, c0, c1, c2, r, 0, 3, result);
      if (st.colourOp == D3DTOP_DOTPRODUCT3) {
        // DOTPRODUCT3 copies its result into alpha and overrides the alpha operation.
        result[3] = result[0];
      } else if (st.alphaOp == D3DTOP_DISABLE) {
        // With alpha disabled, the stage keeps current's alpha.
        result[3] = current[3];
      } else {
        Arg(st.alphaArg[0], r, c0);
        Arg(st.alphaArg[1], r, c1);
        Arg(st.alphaArg[2], r, c2);
        Operate(st.alphaOp, c0, c1, c2, r, 3, 4, result);
      }
      // The result goes to temp or current. Registers points at both arrays, so later stages read
      // it.
      float* dest = st.resultTemp ? temp : current;
      for (int k = 0; k < 4; ++k) dest[k] = result[k];
    }
    for (int k = 0; k < 4; ++k) colour[k] = current[k];
  }
  // A pixel program's colour gets no specular here.
  if (state_->rs[D3DRS_SPECULARENABLE] && !pixelProgram_)
    for (int k = 0; k < 3; ++k) colour[k] = Clamp01(colour[k] + specular[k]);

  // Alpha is compared as a byte; a failing pixel leaves colour and depth untouched.
  if (alphaTest_ && !Compare(alphaFunc_, static_cast<int>(ToByte(colour[3])), alphaRef_)) return;

  uint32_t& pixel = target_->colour[offset];
  // The destination is read only when blending or a partial write mask needs it.
  if (blend_ || writeMask_ != 0xF) {
    float dest[4];
    UnpackColour(pixel, dest);
    if (blend_) {
      DWORD sf = srcBlend_, df = dstBlend_;
      // BOTHSRCALPHA forces the destination factor to inverse source alpha, and BOTHINVSRCALPHA to
      // source alpha.
      if (sf == D3DBLEND_BOTHSRCALPHA) df = D3DBLEND_INVSRCALPHA;
      if (sf == D3DBLEND_BOTHINVSRCALPHA) df = D3DBLEND_SRCALPHA;
      for (int k = 0; k < 4; ++k) {
        float s = colour[k] * BlendFactor(sf, k, colour, dest);
        float d = dest[k] * BlendFactor(df, k, colour, dest);
        float v;
        switch (blendOp_) {
          case D3DBLENDOP_SUBTRACT: v = s - d; break;
          case D3DBLENDOP_REVSUBTRACT: v = d - s; break;
          // MIN and MAX compare the raw colours and ignore both factors.
          case D3DBLENDOP_MIN: v = std::min(colour[k], dest[k]); break;
          case D3DBLENDOP_MAX: v = std::max(colour[k], dest[k]); break;
          default: v = s + d; break;
        }
        colour[k] = v;
      }
    }
    // COLORWRITEENABLE: bit 0 red, 1 green, 2 blue, 3 alpha.
    for (int k = 0; k < 4; ++k)
      if (!(writeMask_ & (1u << k))) colour[k] = dest[k];
  }
  // The blended colour is packed and quantised for the target format. Depth is written only for
  // pixels that passed every test above.
  pixel = QuantiseColour(Pack(colour), target_->format);
  if (zWrite_) target_->depth[offset] = Clamp01(z);
}

}  // namespace d3d8::detail
