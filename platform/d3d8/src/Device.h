// The device of the Direct3D 8 layer: its states, buffers and shaders. Internal.
#pragma once

#include <map>
#include <memory>

#include "Internal.h"

namespace d3d8::detail {

constexpr int kMaxStages = 8;
constexpr int kMaxLights = 8;
constexpr int kMaxStreams = 16;
constexpr int kVertexConstants = 96;
constexpr int kPixelConstants = 8;
constexpr int kInputRegisters = 16;

// One field of a vertex read into an input register.
struct InputElement {
  uint8_t stream = 0;
  uint8_t reg = 0;   // v0-v15
  uint8_t type = 0;  // D3DVSDT_*
  uint16_t offset = 0;
};

// How vertices are read into the input registers v0-v15: from a vertex-format code
// (position v0, normal v3, diffuse v5, specular v6, texture set i v7+i), or from a
// declaration.
struct VertexLayout {
  std::vector<InputElement> elements;
  uint32_t regMask = 0;    // registers supplied
  UINT fvfStride = 0;      // for a vertex-format code: the size of one vertex
  uint8_t texSize[8] = {};  // components of each texture set (vertex-format code)
  int texCount = 0;
  uint32_t streamMask = 0;
};

// Reads a vertex-format code; false for fields we do not read.
bool LayoutFromFvf(DWORD fvf, VertexLayout* layout);
// Reads a declaration; false when it is malformed. Lengths of at most 64 tokens.
bool LayoutFromDeclaration(const DWORD* declaration, VertexLayout* layout);

struct ShaderProgram;  // decoded shader code (Shader.cpp)

struct VertexShaderObject {
  VertexLayout layout;
  std::vector<DWORD> tokens;               // the code as given; empty: fixed function
  std::shared_ptr<ShaderProgram> program;  // decoded code, null for fixed function
};

struct PixelShaderObject {
  std::vector<DWORD> tokens;
  std::shared_ptr<ShaderProgram> program;
};

struct StreamBinding {
  VertexBuffer* buffer = nullptr;  // not referenced; unbound when it goes
  UINT stride = 0;
};

// Everything a draw reads.
struct DeviceState {
  std::array<DWORD, D3DRS_COUNT_> rs{};
  std::array<std::array<DWORD, D3DTSS_COUNT_>, kMaxStages> tss{};
  D3DMATRIX world{}, view{}, projection{};
  std::array<D3DMATRIX, kMaxStages> textureTransform{};
  D3DVIEWPORT8 viewport{};
  D3DMATERIAL8 material{};
  std::array<D3DLIGHT8, kMaxLights> lights{};
  std::array<bool, kMaxLights> lightOn{};
  std::array<IDirect3DBaseTexture8*, kMaxStages> textures{};  // not referenced
  std::array<StreamBinding, kMaxStreams> streams{};
  IndexBuffer* indices = nullptr;  // not referenced
  UINT baseVertex = 0;
  DWORD vertexShader = 0;  // a handle (bit 0 set), a vertex-format code, or 0
  DWORD pixelShader = 0;
  float vsConst[kVertexConstants][4] = {};
  float psConst[kPixelConstants][4] = {};
};

// The colour and depth buffers.
struct RenderTarget {
  UINT width = 0, height = 0;
  D3DFORMAT format = D3DFMT_X8R8G8B8;
  std::vector<uint32_t> colour;  // 0xAARRGGBB, already cut to the format's precision
  D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
  std::vector<float> depth;  // empty without a depth buffer
};

class Pipeline;  // the rasteriser (Pipeline.cpp)

// A colour as a back buffer of the format keeps it: channels cut to the format's
// bits (and widened again), alpha 0xFF where the format has none.
uint32_t QuantiseColour(uint32_t argb, D3DFORMAT format);

// Decodes shader tokens (ending with the end token) into a program the pipeline
// runs; false for anything malformed, or a vertex shader reading an input register
// the layout does not supply. The tokens are never trusted.
bool DecodeVertexShader(const std::vector<DWORD>& tokens, const VertexLayout& layout,
                        std::shared_ptr<ShaderProgram>* program);
bool DecodePixelShader(const std::vector<DWORD>& tokens, std::shared_ptr<ShaderProgram>* program);

// Where a draw takes its vertices and indices from.
struct DrawSource {
  D3DPRIMITIVETYPE type;
  UINT primitiveCount;
  UINT vertexCount;       // indices or vertices the primitives use
  const uint8_t* userVertices = nullptr;  // DrawPrimitiveUP: stream 0 data
  UINT userStride = 0;
  UINT firstVertex = 0;   // non-indexed: the first vertex
  const void* indices = nullptr;  // indexed: the first index used
  bool index32 = false;
  UINT baseVertex = 0;    // added to every index
};

class Device final : public RefCounted<IDirect3DDevice8> {
 public:
  Device(Factory* factory, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour);
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  // Builds the buffers; false with a code in *hr when the parameters cannot be met.
  bool Init(D3DPRESENT_PARAMETERS* params, HRESULT* hr);

  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT GetDirect3D(IDirect3D8** direct3D) override;
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND window, const void* dirtyRegion) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture8** texture) override;
  HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture8** texture) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** buffer) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL8* material) override;
  HRESULT GetMaterial(D3DMATERIAL8* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                               UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                 const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                 UINT stride) override;
  HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) override;
  HRESULT SetVertexShader(DWORD handle) override;
  HRESULT GetVertexShader(DWORD* handle) override;
  HRESULT DeleteVertexShader(DWORD handle) override;
  HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
  HRESULT GetVertexShaderConstant(DWORD reg, void* data, DWORD count) override;
  HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
  HRESULT SetPixelShader(DWORD handle) override;
  HRESULT GetPixelShader(DWORD* handle) override;
  HRESULT DeletePixelShader(DWORD handle) override;
  HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) override;
  HRESULT GetPixelShaderConstant(DWORD reg, void* data, DWORD count) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertex) override;

  // CreateTexture; level0, when given, becomes level 0's pixels.
  HRESULT MakeTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                      std::vector<uint32_t>* level0, IDirect3DTexture8** texture);

  // Resource bookkeeping (ResourceCore).
  void ResourceMade(D3DPOOL pool, uint64_t bytes);
  void ResourceGone(D3DPOOL pool, uint64_t bytes);
  void Unbind(const void* resource);
  uint64_t VideoMemoryLeft() const;

  // Controls.
  void Lose() { lost_ = true; restorable_ = false; }
  void Restore() { if (lost_) restorable_ = true; }
  const Frame* lastFrame() const { return frameValid_ ? &frame_ : nullptr; }
  const DeviceState& state() const { return state_; }
  const RenderTarget& target() const { return target_; }
  RenderTarget& target() { return target_; }
  const VertexShaderObject* FindVertexShader(DWORD handle) const;
  const PixelShaderObject* FindPixelShader(DWORD handle) const;

 private:
  ~Device() override;
  void DefaultStates();
  bool BuildTarget(D3DPRESENT_PARAMETERS* params, HRESULT* hr);
  HRESULT Draw(const DrawSource& source);
  // The vertex layout of the current vertex shader, or null when none is set.
  const VertexLayout* CurrentLayout() const;

  Factory* factory_;  // referenced
  UINT adapter_;
  D3DDEVTYPE type_;
  HWND focus_;
  DWORD behaviour_;
  D3DPRESENT_PARAMETERS params_{};
  DeviceState state_;
  RenderTarget target_;
  bool inScene_ = false;
  bool lost_ = false;
  bool restorable_ = false;
  int defaultPoolResources_ = 0;
  uint64_t videoMemoryUsed_ = 0;
  std::map<DWORD, VertexShaderObject> vertexShaders_;
  std::map<DWORD, PixelShaderObject> pixelShaders_;
  DWORD nextShader_ = 1;
  VertexLayout fvfLayout_;  // layout of the current vertex-format code
  Frame frame_;
  bool frameValid_ = false;
  std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace d3d8::detail
