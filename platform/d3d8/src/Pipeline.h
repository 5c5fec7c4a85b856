// The rasteriser: turns a validated draw into pixels of the device's target.
// Internal.
//
// One thread, deterministic. Vertices are fetched by layout into input registers,
// transformed and lit (or run through the vertex shader), clipped in clip space
// (0 <= z <= w, x and y by a wide guard band), mapped to the viewport, culled by
// their winding on screen and filled with a top-left rule on fixed-point edges;
// colours, texture sets and depth are interpolated perspective-correct. Pixels
// then pass the depth test, the texture stages (or the pixel shader), the specular
// add, the alpha test, blending and the colour write mask.
//
// Kept as states and not applied: fog, stencil, dither, point sprites and sizes,
// patches, vertex blending, user clip planes, texture transforms and multisampling.
#pragma once

#include "Device.h"
#include "Sampler.h"
#include "SpanKernels.h"
#include "VertexBatch.h"

namespace d3d8::detail {

// Attributes interpolated across a primitive: diffuse (4), specular (4), then the
// texture coordinates of each active stage (4 each).
constexpr int kMaxAttributes = 8 + 4 * kMaxStages;

// A vertex after transformation, in clip space.
struct ClipVertex {
  float pos[4];
  float attr[kMaxAttributes];
};

// A vertex on screen: x, y in pixels, z in 0-1, q = 1/w, attributes times q.
struct ScreenVertex {
  float x, y, z, q;
  float attr[kMaxAttributes];
};

// One texture stage as a draw uses it, decoded once per draw.
struct StageSetup {
  DWORD colourOp, alphaOp;
  DWORD colourArg[3], alphaArg[3];  // arg0, arg1, arg2
  bool resultTemp;
  const TextureData* texture;  // null: untextured
  SamplerSetup sampler;
  int coordIndex;  // texture set read (fixed function), 0-7
  DWORD coordGen;  // D3DTSS_TCI_* flags
  float bump[4];   // BUMPENVMAT00, 01, 10, 11
  float lumScale, lumOffset;
};

struct ShaderProgram;

// A vertex as a draw's primitives take it: in clip space, its clip outcode, and
// on screen where the outcode is 0.
struct ProcessedVertex {
  ClipVertex clip;
  ScreenVertex screen;
  uint32_t code;
};

class Pipeline {
 public:
  Pipeline() = default;
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  // Draws source with the device's states into its target; every vertex the
  // source names was checked against the layout's streams.
  void Draw(Device& device, const DrawSource& source, const VertexLayout& layout);
  // Transforms the source's first count vertices (by index, through its index
  // list when it has one) as Draw would, eight at a time where the draw allows
  // and batched is true, else one by one. For tests that hold the two to the same
  // results.
  std::vector<ProcessedVertex> TransformVertices(Device& device, const DrawSource& source, const VertexLayout& layout,
                                                 uint32_t count, bool batched);
  // Whether the last draw (or TransformVertices) took its vertices eight at a time.
  bool batched() const { return batch_; }

 private:
  struct DrawSetup;
  void Setup(Device& device, const VertexLayout& layout);
  // Primitives a draw takes at a time: their new vertices are transformed together.
  static constexpr int kRun = 64;
  // Makes sure the vertices named by indices[0..count) are in the cache, taking
  // the new ones in batches where the draw allows; count <= 3 * kRun.
  void Prepare(const uint32_t* indices, int count);
  // Fills cache slots from slot onwards with the vertices of indices[0..count).
  void ProcessVertices(const uint32_t* indices, int count, uint32_t slot);
  void ProcessBatch(const uint32_t* indices, int count, uint32_t slot);
  void GrowCache(uint32_t slots);
  void ProcessVertex(uint32_t index, ClipVertex* out);
  void SetupFetch();
  void FetchVertex(uint32_t index, float (*in)[4]) const;
  void FixedFunction(const float (*in)[4], ClipVertex* out);
  // The texture sets of a fixed-function vertex; pc and nc: its position and
  // normal in camera space, read only where a stage generates its coordinates.
  void TextureSets(const float (*in)[4], const float* pc, const float* nc, ClipVertex* out) const;
  void SetupBatch();
  void Triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c);
  void Line(const ClipVertex& a, const ClipVertex& b);
  void Point(const ClipVertex& a);
  void ToScreen(const ClipVertex& v, ScreenVertex* s) const;
  // A solid, smooth-shaded triangle whose vertices are all inside the clip planes.
  void ScreenTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
  void FillTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
  void FillLine(const ScreenVertex& a, const ScreenVertex& b, bool lastPixel);
  // Shades a pixel whose depth passed and writes it; attributes are already
  // divided by q. derivs: d(attr)/dx and d(attr)/dy of the texture sets, or null.
  // Samples stage `stage` at uvw with the level of detail from the derivatives.
  void SampleStage(int stage, const float* uvw, const float* dadx, const float* dady, float out[4]) const;
  void ShadePixel(size_t offset, float z, const float* attr, const float* dadx, const float* dady);

  struct Gradients {
    float zx, qx, qy;
    const float* ax;  // per pixel in x, of attribute times q
    const float* ay;
  };
  template <bool Textured, int Blend>
  void SimpleSpan(size_t offset, int count, float z, float q, const float* attrQ, const Gradients& g);
  void ChooseSpan();
  int simple_ = -1;       // textured 3 + blend kind (0 none, 1 source alpha, 2 add), -1 general
  int simpleColour_ = 0;  // 0 diffuse, 1 texture, 2 both
  int simpleAlpha_ = 0;
  int liveLow_ = 4, liveHigh_ = 8;  // attributes a simple span reads: [0, liveLow_) and [8, liveHigh_)
  SpanTexture spanTexture_{};  // the simple span's stage, when textured

  Device* device_ = nullptr;
  const DeviceState* state_ = nullptr;
  RenderTarget* target_ = nullptr;
  const VertexLayout* layout_ = nullptr;
  const DrawSource* source_ = nullptr;
  const ShaderProgram* vertexProgram_ = nullptr;
  const ShaderProgram* pixelProgram_ = nullptr;

  // Per draw.
  int attrCount_ = 8;
  int stageCount_ = 0;     // active stages (fixed function) or t registers (shader)
  bool needSpecular_ = false;
  bool needDerivs_ = false;
  bool flat_ = false;
  StageSetup stages_[kMaxStages];
  float wvp_[4][4], wv_[4][4], normalMatrix_[3][3];
  struct LightSetup {
    D3DLIGHTTYPE type;
    float pos[3], dir[3];  // camera space; dir points from the light
    D3DCOLORVALUE diffuse, specular, ambient;
    float range, falloff, att0, att1, att2, cosTheta, cosPhi;
  } lights_[kMaxLights];
  int lightCount_ = 0;
  float vpX_, vpY_, vpW_, vpH_, vpMinZ_, vpMaxZ_;
  int clipLeft_, clipTop_, clipRight_, clipBottom_;  // viewport pixels, right/bottom excluded
  float zBias_ = 0;
  DWORD zFunc_ = D3DCMP_LESSEQUAL;
  bool zTest_ = false, zWrite_ = false;
  bool alphaTest_ = false;
  DWORD alphaFunc_ = D3DCMP_ALWAYS;
  int alphaRef_ = 0;
  bool blend_ = false;
  DWORD srcBlend_ = D3DBLEND_ONE, dstBlend_ = D3DBLEND_ZERO, blendOp_ = D3DBLENDOP_ADD;
  DWORD writeMask_ = 0xF;
  DWORD cull_ = D3DCULL_NONE;
  DWORD fill_ = D3DFILL_SOLID;
  float tfactor_[4];

  // The eight-lane transform, where the draw's states allow it (batch_).
  bool batch_ = false;
  bool batchNormals_ = false;
  float batchAlpha_[2] = {0, 0};  // lit: the diffuse and specular alpha
  VertexBatchSetup batchSetup_{};

  // Vertex cache: stamp[i] == generation_ when vertex i sits in cache_[slot_[i]],
  // one of the first cached_ slots (the vectors keep their size between draws).
  std::vector<uint32_t> stamp_;
  std::vector<uint32_t> slot_;
  std::vector<ClipVertex> cache_;
  std::vector<uint32_t> codes_;        // per cache slot: the vertex's clip outcode
  std::vector<ScreenVertex> screen_;   // per cache slot: on screen, where its outcode is 0
  uint32_t cached_ = 0;
  uint32_t generation_ = 0;
  // Where each element of the draw's layout is read: the vertex's bytes start at
  // base + index * stride + offset.
  struct FetchSource {
    const uint8_t* base;
    size_t stride;
    uint16_t offset;
    uint8_t type, reg;
  };
  std::vector<FetchSource> fetch_;
};

}  // namespace d3d8::detail
