// The D3DU operations on the current device: the default state, state wrappers,
// lights, the material, transforms and view, shaders and vertex buffers.
#include <cstring>
#include <new>

#include "Core/Log.h"
#include "Core/Mem.h"
#include "View/D3DUDevice.h"
#include "d3dx8/d3dx8.h"

namespace TRV {

namespace {

IDirect3DDevice8* sDevice = nullptr;  // the current device, not owned
// Set by the start-up half through D3DU_SetSoftwareVertexProcessing. It picks the
// software-processing usage of shaders and buffers, the pool of dynamic buffers, and the value
// D3DU_ResetRenderState gives SOFTWAREVERTEXPROCESSING, so it must be set before a device's state
// is reset.
bool sSoftwareVertexProcessing = false;

// One record per light index. D3DU_SetDevice zeroes them and D3DU_LightBegin does not, so a light
// rebuilt at an index keeps every field not set again since its last definition.
D3DLIGHT8 sLights[8];
D3DLIGHT8* sLight = nullptr;  // the light under construction, null outside begin ... end
// The index D3DU_LightEnd hands to SetLight; meaningful only while sLight is set.
uint32_t sLightIndex = 0;
// The material under construction; its fields persist from one begin to the next and are zeroed
// only by D3DU_SetDevice.
D3DMATERIAL8 sMaterial;
bool sMaterialBegun = false;

// These projection and viewport parameters are the defaults D3DU_SetDevice restores and
// D3DU_ApplyView reads; D3DU_Perspective and D3DU_Viewport replace them.
float sFov = 90.0f;  // degrees across the width
float sRefWidth = 640.0f, sRefHeight = 480.0f;
float sNear = 4.0f, sFar = 4096.0f;
float sViewX = 0.0f, sViewY = 0.0f, sViewW = 1.0f, sViewH = 1.0f;  // fractions of the client area
// The rectangle the viewport is laid out in; D3DU_SetClientRect replaces it, but the device
// viewport changes only at the next D3DU_ApplyView.
RECT sClient = {0, 0, 640, 480};
// Its frustum is rebuilt by each D3DU_ApplyView, and its scales feed the projection matrix.
VCamera3 sCamera;
// Shared by the three transform setters, each of which fills every entry before calling
// SetTransform.
D3DMATRIX sMatrix;  // only the source of SetTransform calls

// Float states take the float's bit pattern.
DWORD Bits(float value) {
  // Copies the bytes rather than converting, because Direct3D reads float states such as FOGSTART
  // as the float's bit pattern: 1.0f goes out as 0x3F800000.
  DWORD bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

bool Ok(HRESULT result) { return SUCCEEDED(result); }

// Neither helper tests sDevice; the caller must have made a device current.
bool RS(D3DRENDERSTATETYPE state, DWORD value) { return Ok(sDevice->SetRenderState(state, value)); }
bool TSS(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  return Ok(sDevice->SetTextureStageState(stage, type, value));
}

// Builds a row-vector matrix: row i is axis i times the i-th scale component, and row 3 is the
// origin. The view of D3DU_ApplyView, with scale (1, 1, -1), therefore gets a negated third row.
bool SetFrameTransform(D3DTRANSFORMSTATETYPE state, const VCoords3& frame) {
  for (uint32_t i = 0; i < 3; ++i) {
    const VVec3& axis = frame.axes[i];
    // Reads scale.x, scale.y and scale.z as consecutive floats.
    const float s = (&frame.scale.x)[i];
    sMatrix.m[i][0] = axis.x * s;
    sMatrix.m[i][1] = axis.y * s;
    sMatrix.m[i][2] = axis.z * s;
    sMatrix.m[i][3] = 0.0f;
  }
  sMatrix.m[3][0] = frame.origin.x;
  sMatrix.m[3][1] = frame.origin.y;
  sMatrix.m[3][2] = frame.origin.z;
  sMatrix.m[3][3] = 1.0f;
  sDevice->SetTransform(state, &sMatrix);
  return true;
}

// Logs the assembler's error text, one line at a time, up to the first empty line.
void LogAssemblerErrors(ID3DXBuffer* errors) {
  if (!errors || errors->GetBufferSize() == 0 || !errors->GetBufferPointer()) return;
  char text[1023];
  // Copies at most 1022 bytes so the text can be terminated; longer error text is cut off there.
  const uint32_t size = errors->GetBufferSize() < sizeof(text) - 1 ? errors->GetBufferSize() : sizeof(text) - 1;
  std::memcpy(text, errors->GetBufferPointer(), size);
  text[size] = 0;
  char* line = text;
  // Splits in place by overwriting each newline with a terminator, logging each line indented
  // under the failure message of Assemble.
  while (*line) {
    char* end = std::strchr(line, '\n');
    if (end) *end = 0;
    if (!*line) break;
    LOG_Logf("  %s", line);
    if (!end) break;
    line = end + 1;
  }
}

// Releases whichever of the three assembler buffers were filled and skips the null ones.
void ReleaseBuffers(ID3DXBuffer* a, ID3DXBuffer* b, ID3DXBuffer* c) {
  if (a) a->Release();
  if (b) b->Release();
  if (c) c->Release();
}

// Assembles text; the code buffer, or null after logging "<function>: AssembleShader failed".
ID3DXBuffer* Assemble(const char* function, const char* text, ID3DXBuffer** constants, ID3DXBuffer** errors) {
  ID3DXBuffer* code = nullptr;
  // Assembles with flags 0. A call that reports success but yields no code buffer is treated as a
  // failure too.
  if (FAILED(D3DXAssembleShader(text, UINT(std::strlen(text)), 0, constants, &code, errors)) || !code) {
    LOG_Logf("%s: AssembleShader failed", function);
    // errors must point at a variable. The error and constant buffers stay with the caller, which
    // releases them.
    LogAssemblerErrors(*errors);
    if (code) code->Release();
    return nullptr;
  }
  return code;
}

// The layer's vertex buffer. It lives in a block from the kernel allocator, built by placement new
// in D3DU_CreateVertexBuffer. Its destructor is therefore private, and only VertexBufferDestroy
// ends the object, by running the destructor and freeing the block itself.
class CD3DUVertexBuffer final : public ID3DUVertexBuffer {
 public:
  CD3DUVertexBuffer() = default;
  CD3DUVertexBuffer(const CD3DUVertexBuffer&) = delete;
  CD3DUVertexBuffer& operator=(const CD3DUVertexBuffer&) = delete;

  bool VertexBufferDestroy() override {
    // Unlocks before Release so no lock is outstanding on the buffer being released.
    if (mData) VertexBufferUnlock();
    if (mBuffer) mBuffer->Release();
    mBuffer = nullptr;
    // No member may be touched after this: the object is destroyed and its block is returned to
    // the allocator D3DU_CreateVertexBuffer took it from.
    this->~CD3DUVertexBuffer();
    MEM_GetAlloc()->MemFree(this);
    return true;
  }
  bool VertexBufferIsDynamic() override { return mDynamic; }
  void* VertexBufferLock(uint32_t first, uint32_t count) override { return LockRange(first, count, 0); }
  void* VertexBufferLockAppend(uint32_t count, uint32_t* first, bool discard) override {
    // Refused while locked or without a Direct3D buffer, leaving the cursor untouched.
    if (mData || !mBuffer) return nullptr;
    uint32_t start = mCursor;
    DWORD flags = D3DLOCK_NOOVERWRITE;
    // Starts over when asked, for a count of 0, or when the request would run past the capacity;
    // the sum is taken in 64 bits so a huge count cannot wrap. With capacity 100 and the cursor at
    // 80, asking for 30 discards, hands out vertices 0-29 and leaves the cursor at 30; asking next
    // for 20 gives 30-49 with no-overwrite.
    if (discard || count == 0 || uint64_t(mCursor) + count > mCount) {
      start = 0;
      flags = D3DLOCK_DISCARD;
    }
    // Direct3D accepts DISCARD and NOOVERWRITE only on dynamic buffers, so a static buffer locks
    // plainly while the cursor still advances as above.
    if (!mDynamic) flags = 0;
    // A count of 0 asks for 0 bytes, which Direct3D takes as the whole buffer.
    void* data = LockRange(start, count, flags);
    // On failure neither *first nor the cursor changes.
    if (!data) return nullptr;
    if (first) *first = start;
    mCursor = start + count;
    return data;
  }
  bool VertexBufferUnlock() override {
    // mData is cleared before Unlock, so the buffer counts as unlocked again even when Unlock
    // reports failure.
    if (!mData || !mBuffer) return false;
    mData = nullptr;
    return Ok(mBuffer->Unlock());
  }
  bool VertexBufferSetStream(uint32_t stream) override {
    // Needs a current device and binds with the stride given at creation.
    return sDevice && Ok(sDevice->SetStreamSource(stream, mBuffer, mStride));
  }

  IDirect3DVertexBuffer8* mBuffer = nullptr;  // owned; null when creation failed
  uint32_t mCount = 0;                        // capacity in vertices
  uint32_t mStride = 0;                       // bytes per vertex
  uint32_t mFvf = 0;
  BYTE* mData = nullptr;                      // non-null exactly while locked
  uint32_t mCursor = 0;                       // first vertex not handed out since the last discard
  bool mDynamic = false;

 private:
  ~CD3DUVertexBuffer() override = default;

  // Converts vertices to bytes with the stride: with stride 32, first 10 and count 5, it locks 160
  // bytes from byte 320. A successful lock stores the pointer in mData, which marks the buffer as
  // locked.
  void* LockRange(uint32_t first, uint32_t count, DWORD flags) {
    if (mData || !mBuffer) return nullptr;
    BYTE* data = nullptr;
    if (FAILED(mBuffer->Lock(first * mStride, count * mStride, &data, flags))) {
      mData = nullptr;
      return nullptr;
    }
    mData = data;
    return data;
  }
};

}  // namespace

// ---- Shared with the start-up half ------------------------------------------------------

void D3DU_SetCurrentDevice(IDirect3DDevice8* device) { sDevice = device; }
void D3DU_SetSoftwareVertexProcessing(bool software) { sSoftwareVertexProcessing = software; }
void D3DU_SetClientRect(const RECT& rect) { sClient = rect; }
bool D3DU_GetSoftwareVertexProcessing() { return sSoftwareVertexProcessing; }
IDirect3DDevice8* D3DU_GetDevice() { return sDevice; }

// The field of view scales with the viewport's width fraction, and the aspect uses the reference
// size. The full viewport at 640 x 480 gives 90 degrees and 4/3; a viewport of half the width
// gives 45 degrees and (0.5 x 640) / 480 = 2/3.
bool D3DU_ApplyView() {
  // Refused values (far <= near, aspect <= 0) keep the previous frustum.
  sCamera.BuildFrustum(sFov * sViewW, (sViewW * sRefWidth) / (sViewH * sRefHeight), sNear, sFar);
  // Without a device there is nothing to apply the view to yet.
  if (!sDevice) return false;
  D3DU_SetProjectionTransform(sCamera);
  // The mirror of z turns the right-handed scene into the device's left-handed space.
  VCoords3 view;
  // Offsets the eye by the viewport centre's distance from the middle of the area, in reference
  // units. The full viewport gives origin (0, 0); the left half (x 0, width 0.5) gives x = -(0.25
  // - 0.5) x 640 = 160.
  view.origin = VVec3(-(sViewW / 2.0f + sViewX - 0.5f) * sRefWidth, (sViewH / 2.0f + sViewY - 0.5f) * sRefHeight,
                      0.0f);
  view.scale = VVec3(1.0f, 1.0f, -1.0f);
  D3DU_SetViewTransform(view);
  // The viewport is laid out in pixels of the client rectangle, each value truncated: a client of
  // 800 x 600 with x 0.5 and width 0.5 gives X 400 and Width 400. Depth spans the full 0-1 range.
  const uint32_t w = uint32_t(sClient.right - sClient.left), h = uint32_t(sClient.bottom - sClient.top);
  D3DVIEWPORT8 viewport;
  viewport.X = DWORD(sClient.left + LONG(float(w) * sViewX));
  viewport.Y = DWORD(sClient.top + LONG(float(h) * sViewY));
  viewport.Width = DWORD(float(w) * sViewW);
  viewport.Height = DWORD(float(h) * sViewH);
  viewport.MinZ = 0.0f;
  viewport.MaxZ = 1.0f;
  return Ok(sDevice->SetViewport(&viewport));
}

// The previous device's state is dropped, and any light or material under construction is
// abandoned.
bool D3DU_SetDevice(IDirect3DDevice8* device) {
  sDevice = device;
  std::memset(sLights, 0, sizeof(sLights));
  sLight = nullptr;
  sLightIndex = 0;
  std::memset(&sMaterial, 0, sizeof(sMaterial));
  sMaterialBegun = false;
  sFov = 90.0f;
  sRefWidth = 640.0f;
  sRefHeight = 480.0f;
  sNear = 4.0f;
  sFar = 4096.0f;
  sViewX = sViewY = 0.0f;
  sViewW = sViewH = 1.0f;
  // Until D3DU_SetClientRect and another D3DU_ApplyView are called, the viewport is laid out in
  // this 640 x 480 rectangle.
  sClient = RECT{0, 0, 640, 480};
  // With a null device only the frustum is rebuilt; the result is not passed on, so the call
  // answers true either way.
  D3DU_ApplyView();
  return true;
}

// ---- The default state ---------------------------------------------------------------------

bool D3DU_ResetRenderState() {
  // Applied in table order. The depth buffer is enabled and written, but ZFUNC ALWAYS lets every
  // pixel pass; lighting is on with zero ambient, and culling is off.
  const struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } kStates[] = {
      {D3DRS_ZENABLE, 1},
      {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRS_LINEPATTERN, 0},
      {D3DRS_ZWRITEENABLE, 1},
      {D3DRS_ALPHATESTENABLE, 0},
      {D3DRS_LASTPIXEL, 1},
      {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_CULLMODE, D3DCULL_NONE},
      {D3DRS_ZFUNC, D3DCMP_ALWAYS},
      {D3DRS_ALPHAREF, 0},
      {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
      {D3DRS_DITHERENABLE, 0},
      {D3DRS_ALPHABLENDENABLE, 0},
      {D3DRS_FOGENABLE, 0},
      {D3DRS_SPECULARENABLE, 0},
      {D3DRS_ZVISIBLE, 0},
      {D3DRS_FOGCOLOR, 0},
      {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
      {D3DRS_FOGSTART, Bits(0.0f)},
      {D3DRS_FOGEND, Bits(1.0f)},
      {D3DRS_FOGDENSITY, Bits(1.0f)},
      {D3DRS_EDGEANTIALIAS, 0},
      {D3DRS_ZBIAS, 0},
      {D3DRS_RANGEFOGENABLE, 0},
      {D3DRS_STENCILENABLE, 0},
      {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
      {D3DRS_STENCILREF, 0},
      {D3DRS_STENCILMASK, 0xFFFFFFFFu},
      {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
      {D3DRS_TEXTUREFACTOR, 0},
      {D3DRS_WRAP0, 0},
      {D3DRS_WRAP1, 0},
      {D3DRS_WRAP2, 0},
      {D3DRS_WRAP3, 0},
      {D3DRS_WRAP4, 0},
      {D3DRS_WRAP5, 0},
      {D3DRS_WRAP6, 0},
      {D3DRS_WRAP7, 0},
      {D3DRS_CLIPPING, 1},
      {D3DRS_LIGHTING, 1},
      {D3DRS_AMBIENT, 0},
      {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
      {D3DRS_COLORVERTEX, 1},
      {D3DRS_LOCALVIEWER, 0},
      {D3DRS_NORMALIZENORMALS, 1},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
      {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
      {D3DRS_CLIPPLANEENABLE, 0},
      {D3DRS_SOFTWAREVERTEXPROCESSING, sSoftwareVertexProcessing ? 1u : 0u},
      {D3DRS_POINTSIZE, Bits(1.0f)},
      {D3DRS_POINTSIZE_MIN, Bits(1.0f)},
      {D3DRS_POINTSPRITEENABLE, 0},
      {D3DRS_POINTSCALEENABLE, 0},
      {D3DRS_POINTSCALE_A, Bits(1.0f)},
      {D3DRS_POINTSCALE_B, Bits(0.0f)},
      {D3DRS_POINTSCALE_C, Bits(0.0f)},
      {D3DRS_MULTISAMPLEANTIALIAS, 1},
      {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
      {D3DRS_PATCHEDGESTYLE, 0},
      {D3DRS_PATCHSEGMENTS, 0},
      {D3DRS_POINTSIZE_MAX, 0},
      {D3DRS_INDEXEDVERTEXBLENDENABLE, 0},
      {D3DRS_COLORWRITEENABLE, 0xF},
      {D3DRS_TWEENFACTOR, 0},
      {D3DRS_BLENDOP, D3DBLENDOP_ADD},
  };
  // Requires a current device; a failing state does not stop the ones after it.
  for (const auto& s : kStates) sDevice->SetRenderState(s.state, s.value);

  constexpr uint32_t kStages = 8;
  auto all = [](D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    for (uint32_t stage = 0; stage < kStages; ++stage) sDevice->SetTextureStageState(stage, type, value);
  };
  // Every stage is disabled first and stage 0 is then overridden, so colour comes from stage 0
  // alone: the texture times the current colour, which at stage 0 is the vertex diffuse.
  all(D3DTSS_COLOROP, D3DTOP_DISABLE);
  sDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  all(D3DTSS_COLORARG1, D3DTA_TEXTURE);
  all(D3DTSS_COLORARG2, D3DTA_CURRENT);
  all(D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  // Likewise, alpha comes from stage 0 as the vertex diffuse alpha rather than the texture's.
  sDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  all(D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  all(D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  all(D3DTSS_BUMPENVMAT00, 0);
  all(D3DTSS_BUMPENVMAT01, 0);
  all(D3DTSS_BUMPENVMAT10, 0);
  all(D3DTSS_BUMPENVMAT11, 0);
  // Stage n reads texture coordinate set n.
  for (uint32_t stage = 0; stage < kStages; ++stage) sDevice->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
  const struct {
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
  } kStageStates[] = {
      {D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
      {D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
      {D3DTSS_BORDERCOLOR, 0},
      {D3DTSS_MAGFILTER, D3DTEXF_POINT},
      {D3DTSS_MINFILTER, D3DTEXF_POINT},
      {D3DTSS_MIPFILTER, D3DTEXF_NONE},
      {D3DTSS_MIPMAPLODBIAS, 0},
      {D3DTSS_MAXMIPLEVEL, 0},
      {D3DTSS_MAXANISOTROPY, 1},
      {D3DTSS_BUMPENVLSCALE, 0},
      {D3DTSS_BUMPENVLOFFSET, 0},
      {D3DTSS_TEXTURETRANSFORMFLAGS, 0},
      {D3DTSS_ADDRESSW, D3DTADDRESS_WRAP},
      {D3DTSS_COLORARG0, D3DTA_CURRENT},
      {D3DTSS_ALPHAARG0, D3DTA_CURRENT},
      {D3DTSS_RESULTARG, D3DTA_CURRENT},
  };
  // Each of these goes to all 8 stages. MIPMAPLODBIAS, BUMPENVLSCALE, BUMPENVLOFFSET and the bump
  // matrix above take the integer 0, whose bits equal 0.0f.
  for (const auto& s : kStageStates) all(s.type, s.value);
  return true;
}

// ---- State wrappers -------------------------------------------------------------------------

bool D3DU_LightingEnable(bool enable) { return RS(D3DRS_LIGHTING, enable); }
// Colours go through GetD3DColor: (1, 0.5, 0, 1) packs as alpha 255, red 255, green 127 and blue
// 0.
bool D3DU_LightingAmbient(const CD3DUColor& colour) { return RS(D3DRS_AMBIENT, colour.GetD3DColor()); }
bool D3DU_LightEnable(uint32_t index, bool enable) { return Ok(sDevice->LightEnable(index, enable)); }
bool D3DU_DepthTestEnable(bool enable) { return RS(D3DRS_ZENABLE, enable); }
bool D3DU_DepthTestFunc(D3DCMPFUNC func) { return RS(D3DRS_ZFUNC, func); }
bool D3DU_DepthWriteEnable(bool enable) { return RS(D3DRS_ZWRITEENABLE, enable); }
// A bias above 16 short-circuits before RS, so no device call is made.
bool D3DU_DepthBias(uint32_t bias) { return bias <= 16 && RS(D3DRS_ZBIAS, bias); }
bool D3DU_AlphaTestEnable(bool enable) { return RS(D3DRS_ALPHATESTENABLE, enable); }
bool D3DU_AlphaTestFunc(D3DCMPFUNC func, float reference) {
  // Both states are set before the results are combined, so a failure of the first does not skip
  // the second; the other multi-state wrappers follow the same pattern.
  const bool a = RS(D3DRS_ALPHAFUNC, func);
  // A reference of 0.5 gives int(127.5) = 127, and 1.0 gives 255.
  const bool b = RS(D3DRS_ALPHAREF, DWORD(int32_t(reference * 255.0f)) & 0xFFu);
  return a && b;
}
bool D3DU_ShadeMode(D3DSHADEMODE mode, bool specular) {
  const bool a = RS(D3DRS_SHADEMODE, mode);
  const bool b = RS(D3DRS_SPECULARENABLE, specular);
  return a && b;
}
bool D3DU_BlendEnable(bool enable) { return RS(D3DRS_ALPHABLENDENABLE, enable); }
bool D3DU_BlendMode(D3DBLEND source, D3DBLEND destination) {
  const bool a = RS(D3DRS_SRCBLEND, source);
  const bool b = RS(D3DRS_DESTBLEND, destination);
  return a && b;
}
bool D3DU_CullMode(D3DCULL mode) { return RS(D3DRS_CULLMODE, mode); }
bool D3DU_DitherEnable(bool enable) { return RS(D3DRS_DITHERENABLE, enable); }
bool D3DU_FogEnable(bool enable) { return RS(D3DRS_FOGENABLE, enable); }
bool D3DU_FogMode(D3DFOGMODE mode) { return RS(D3DRS_FOGTABLEMODE, mode); }
bool D3DU_FogStart(float start) { return RS(D3DRS_FOGSTART, Bits(start)); }
bool D3DU_FogEnd(float end) { return RS(D3DRS_FOGEND, Bits(end)); }
bool D3DU_FogDensity(float density) { return RS(D3DRS_FOGDENSITY, Bits(density)); }
bool D3DU_FogColor(const CD3DUColor& colour) { return RS(D3DRS_FOGCOLOR, colour.GetD3DColor()); }
bool D3DU_StencilEnable(bool enable) { return RS(D3DRS_STENCILENABLE, enable); }
bool D3DU_StencilOp(D3DSTENCILOP fail, D3DSTENCILOP depthFail, D3DSTENCILOP pass) {
  const bool a = RS(D3DRS_STENCILFAIL, fail);
  const bool b = RS(D3DRS_STENCILZFAIL, depthFail);
  const bool c = RS(D3DRS_STENCILPASS, pass);
  return a && b && c;
}
bool D3DU_StencilTestFunc(D3DCMPFUNC func, uint32_t reference, uint32_t mask) {
  const bool a = RS(D3DRS_STENCILFUNC, func);
  const bool b = RS(D3DRS_STENCILREF, reference);
  const bool c = RS(D3DRS_STENCILMASK, mask);
  return a && b && c;
}
bool D3DU_StencilWriteMask(uint32_t mask) { return RS(D3DRS_STENCILWRITEMASK, mask); }
bool D3DU_TextureConstant(const CD3DUColor& colour) { return RS(D3DRS_TEXTUREFACTOR, colour.GetD3DColor()); }
bool D3DU_TextureWrapEnable(uint32_t stage, bool u, bool v, bool w) {
  if (stage > 7) return false;
  // u, v and w set bits 0, 1 and 2: u and w together give 1 + 4 = 5 on that stage's WRAP state.
  return RS(D3DRENDERSTATETYPE(D3DRS_WRAP0 + stage), DWORD(u) + 2u * DWORD(v) + 4u * DWORD(w));
}
bool D3DU_TextureAddressMode(uint32_t stage, D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v, D3DTEXTUREADDRESS w) {
  const bool a = TSS(stage, D3DTSS_ADDRESSU, u);
  const bool b = TSS(stage, D3DTSS_ADDRESSV, v);
  const bool c = TSS(stage, D3DTSS_ADDRESSW, w);
  return a && b && c;
}

namespace {
// The operation and its arguments; the third argument only where the operation reads it.
bool StageOp(uint32_t stage, D3DTEXTURESTAGESTATETYPE opState, D3DTEXTURESTAGESTATETYPE arg1State,
             D3DTEXTURESTAGESTATETYPE arg2State, D3DTEXTURESTAGESTATETYPE arg0State, D3DTEXTUREOP op, uint32_t arg1,
             uint32_t arg2, uint32_t arg0) {
  // Each TSS runs before ok is read, so a failed call does not stop later ones; ok ends false if
  // any of them failed.
  bool ok = TSS(stage, opState, op);
  ok = TSS(stage, arg1State, arg1) && ok;
  ok = TSS(stage, arg2State, arg2) && ok;
  // Other operations leave the stage's ARG0 state as it was.
  if (op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP) ok = TSS(stage, arg0State, arg0) && ok;
  return ok;
}
}  // namespace

bool D3DU_TextureColorMode(uint32_t stage, D3DTEXTUREOP op, uint32_t arg1, uint32_t arg2, uint32_t arg0) {
  return StageOp(stage, D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_COLORARG0, op, arg1, arg2, arg0);
}
bool D3DU_TextureAlphaMode(uint32_t stage, D3DTEXTUREOP op, uint32_t arg1, uint32_t arg2, uint32_t arg0) {
  return StageOp(stage, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_ALPHAARG0, op, arg1, arg2, arg0);
}
// A null matrix leaves the four matrix states unchanged, but the luminance scale and offset are
// still set, as float bits.
bool D3DU_TextureBumpMode(uint32_t stage, const float* matrix, float luminanceScale, float luminanceOffset) {
  bool ok = true;
  if (matrix) {
    ok = TSS(stage, D3DTSS_BUMPENVMAT00, Bits(matrix[0])) && ok;
    ok = TSS(stage, D3DTSS_BUMPENVMAT01, Bits(matrix[1])) && ok;
    ok = TSS(stage, D3DTSS_BUMPENVMAT10, Bits(matrix[2])) && ok;
    ok = TSS(stage, D3DTSS_BUMPENVMAT11, Bits(matrix[3])) && ok;
  }
  ok = TSS(stage, D3DTSS_BUMPENVLSCALE, Bits(luminanceScale)) && ok;
  ok = TSS(stage, D3DTSS_BUMPENVLOFFSET, Bits(luminanceOffset)) && ok;
  return ok;
}
bool D3DU_TextureFilterMode(uint32_t stage, D3DTEXTUREFILTERTYPE minification, D3DTEXTUREFILTERTYPE magnification,
                            D3DTEXTUREFILTERTYPE mip) {
  const bool a = TSS(stage, D3DTSS_MINFILTER, minification);
  const bool b = TSS(stage, D3DTSS_MAGFILTER, magnification);
  const bool c = TSS(stage, D3DTSS_MIPFILTER, mip);
  return a && b && c;
}
bool D3DU_TextureMipMode(uint32_t stage, float lodBias, uint32_t maxLevel) {
  const bool a = TSS(stage, D3DTSS_MIPMAPLODBIAS, Bits(lodBias));
  const bool b = TSS(stage, D3DTSS_MAXMIPLEVEL, maxLevel);
  return a && b;
}
bool D3DU_TextureCurrent(uint32_t, IDirect3DBaseTexture8*) { return false; }

// ---- Lights and the material ------------------------------------------------------------------

bool D3DU_LightBegin(uint32_t index) {
  // Only one light is built at a time: a second begin before D3DU_LightEnd fails and leaves the
  // first under construction. sLight points into sLights, so each field setter writes the stored
  // record directly.
  if (sLight || index >= 8) return false;
  sLight = &sLights[index];
  sLightIndex = index;
  return true;
}
bool D3DU_LightType(D3DLIGHTTYPE type) {
  if (!sLight) return false;
  sLight->Type = type;
  return true;
}
bool D3DU_LightColor(ED3DUColorType kind, const CD3DUColor& colour) {
  if (!sLight) return false;
  // Emissive and unknown kinds have no light field, so they fail with nothing written.
  D3DCOLORVALUE* target = kind == ED3DUColorType_Ambient    ? &sLight->Ambient
                          : kind == ED3DUColorType_Diffuse  ? &sLight->Diffuse
                          : kind == ED3DUColorType_Specular ? &sLight->Specular
                                                            : nullptr;
  if (!target) return false;
  // CD3DUColor shares the layout of D3DCOLORVALUE, so the four floats are copied as they are.
  std::memcpy(target, &colour, sizeof(*target));
  return true;
}
bool D3DU_LightPosition(const VVec3& position) {
  if (!sLight) return false;
  sLight->Position = D3DVECTOR{position.x, position.y, position.z};
  return true;
}
bool D3DU_LightDirection(const VVec3& direction) {
  if (!sLight) return false;
  sLight->Direction = D3DVECTOR{direction.x, direction.y, direction.z};
  return true;
}
bool D3DU_LightRange(float range) {
  if (!sLight) return false;
  sLight->Range = range;
  return true;
}
bool D3DU_LightFalloff(float falloff) {
  if (!sLight) return false;
  sLight->Falloff = falloff;
  return true;
}
bool D3DU_LightAtten(float constant, float linear, float quadratic) {
  if (!sLight) return false;
  sLight->Attenuation0 = constant;
  sLight->Attenuation1 = linear;
  sLight->Attenuation2 = quadratic;
  return true;
}
bool D3DU_LightCone(float innerDegrees, float outerDegrees) {
  if (!sLight) return false;
  // Degrees times pi over 180: 90 gives about 1.5708.
  sLight->Theta = innerDegrees * 3.1415925f * 0.0055555557f;
  sLight->Phi = outerDegrees * 3.1415925f * 0.0055555557f;
  return true;
}
bool D3DU_LightEnd() {
  if (!sLight) return false;
  const D3DLIGHT8* light = sLight;
  // Construction ends before SetLight, so a failing SetLight still allows the next begin; the
  // record in sLights keeps its values.
  sLight = nullptr;
  return Ok(sDevice->SetLight(sLightIndex, light));
}

bool D3DU_MaterialBegin() {
  // Begin only flags construction; it neither clears nor reloads the material.
  if (sMaterialBegun) return false;
  sMaterialBegun = true;
  return true;
}
bool D3DU_MaterialColor(ED3DUColorType kind, const CD3DUColor& colour) {
  if (!sMaterialBegun) return false;
  D3DCOLORVALUE* target = kind == ED3DUColorType_Ambient    ? &sMaterial.Ambient
                          : kind == ED3DUColorType_Diffuse  ? &sMaterial.Diffuse
                          : kind == ED3DUColorType_Specular ? &sMaterial.Specular
                          : kind == ED3DUColorType_Emissive ? &sMaterial.Emissive
                                                            : nullptr;
  if (!target) return false;
  std::memcpy(target, &colour, sizeof(*target));
  return true;
}
bool D3DU_MaterialSpecular(float power) {
  if (!sMaterialBegun) return false;
  sMaterial.Power = power;
  return true;
}
bool D3DU_MaterialEnd() {
  if (!sMaterialBegun) return false;
  // The whole stored material is applied, including fields set during earlier begins.
  sDevice->SetMaterial(&sMaterial);
  sMaterialBegun = false;
  return true;
}
bool D3DU_MaterialSource(ED3DUColorType kind, ED3DUColorType source) {
  // Kinds outside the four map to D3DRS_COUNT_, which marks failure with no device call.
  const D3DRENDERSTATETYPE state = kind == ED3DUColorType_Ambient    ? D3DRS_AMBIENTMATERIALSOURCE
                                   : kind == ED3DUColorType_Diffuse  ? D3DRS_DIFFUSEMATERIALSOURCE
                                   : kind == ED3DUColorType_Specular ? D3DRS_SPECULARMATERIALSOURCE
                                   : kind == ED3DUColorType_Emissive ? D3DRS_EMISSIVEMATERIALSOURCE
                                                                     : D3DRS_COUNT_;
  if (state == D3DRS_COUNT_) return false;
  // Diffuse maps to the vertex's first colour and specular to its second; ambient, emissive or any
  // other source picks the material's own colour.
  const DWORD value = source == ED3DUColorType_Diffuse    ? D3DMCS_COLOR1
                      : source == ED3DUColorType_Specular ? D3DMCS_COLOR2
                                                          : D3DMCS_MATERIAL;
  return RS(state, value);
}

// ---- Transforms and view ------------------------------------------------------------------------

bool D3DU_SetWorldTransform(const VCoords3& frame) { return SetFrameTransform(D3DTS_WORLD, frame); }
bool D3DU_SetViewTransform(const VCoords3& frame) { return SetFrameTransform(D3DTS_VIEW, frame); }

// A row-vector projection: x' = x times xScale, y' = y times yScale, z' = z times zScale plus
// zOffset, and w' = z, so the divide by w is by view-space depth. Every other entry is zero from
// the memset.
bool D3DU_SetProjectionTransform(const VCamera3& camera) {
  std::memset(&sMatrix, 0, sizeof(sMatrix));
  sMatrix._11 = camera.xScale;
  sMatrix._22 = camera.yScale;
  sMatrix._33 = camera.zScale;
  sMatrix._43 = camera.zOffset;
  sMatrix._34 = 1.0f;
  sDevice->SetTransform(D3DTS_PROJECTION, &sMatrix);
  return true;
}

VCamera3& D3DU_GetCamera() { return sCamera; }

// Stores the parameters and applies them; D3DU_ApplyView's result is dropped, so the call answers
// true even without a device.
bool D3DU_Perspective(float fovDegrees, float width, float height, float nearPlane, float farPlane) {
  sFov = fovDegrees;
  sRefWidth = width;
  sRefHeight = height;
  sNear = nearPlane;
  sFar = farPlane;
  D3DU_ApplyView();
  return true;
}

// The four values are fractions of the client area; the whole area is 0, 0, 1, 1.
bool D3DU_Viewport(float x, float y, float width, float height) {
  sViewX = x;
  sViewY = y;
  sViewW = width;
  sViewH = height;
  D3DU_ApplyView();
  return true;
}

bool D3DU_Clear(bool target, const CD3DUColor& colour, bool zBuffer, float z, bool stencil, uint32_t stencilValue) {
  // Any mix of the three buffers may be cleared; choosing none gives flags 0.
  const DWORD flags = (target ? DWORD(D3DCLEAR_TARGET) : 0u) | (zBuffer ? DWORD(D3DCLEAR_ZBUFFER) : 0u) |
                      (stencil ? DWORD(D3DCLEAR_STENCIL) : 0u);
  // With no rectangles, Direct3D clears the whole viewport.
  return Ok(sDevice->Clear(0, nullptr, flags, colour.GetD3DColor(), z, stencilValue));
}

// ---- Shaders ----------------------------------------------------------------------------------------

uint32_t D3DU_CreateVertexShader(const char* text, uint32_t* declaration) {
  // Fails with no log when there is no device or no declaration.
  if (!sDevice || !declaration) return 0;
  // Follows the software processing flag of the adapter, as vertex buffers do.
  const DWORD usage = sSoftwareVertexProcessing ? DWORD(D3DUSAGE_SOFTWAREPROCESSING) : 0u;
  DWORD handle = 0;
  // Without text, only the declaration is passed, which gives a shader for the fixed-function
  // pipeline.
  if (!text) {
    if (FAILED(sDevice->CreateVertexShader(declaration, nullptr, &handle, usage))) {
      LOG_Logf("D3DU_CreateVertexShader: CreateVertexShader failed");
      return 0;
    }
    return handle;
  }
  ID3DXBuffer *constants = nullptr, *errors = nullptr;
  ID3DXBuffer* code = Assemble("D3DU_CreateVertexShader", text, &constants, &errors);
  // Tried only when assembly produced code, since a failed assembly was already logged.
  if (code && FAILED(sDevice->CreateVertexShader(declaration, static_cast<const DWORD*>(code->GetBufferPointer()),
                                                 &handle, usage))) {
    LOG_Logf("D3DU_CreateVertexShader: CreateVertexShader failed");
    handle = 0;
  }
  // All three buffers are released on every path after assembly; the shader handle does not depend
  // on the code buffer.
  ReleaseBuffers(constants, code, errors);
  // Assembly failure answers 0, and a device failure has already set handle to 0.
  return code ? handle : 0;
}

uint32_t D3DU_CreatePixelShader(const char* text) {
  // Text is required because this function has no fixed-function form.
  if (!sDevice || !text) return 0;
  DWORD handle = 0;
  ID3DXBuffer *constants = nullptr, *errors = nullptr;
  ID3DXBuffer* code = Assemble("D3DU_CreatePixelShader", text, &constants, &errors);
  if (code && FAILED(sDevice->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &handle))) {
    LOG_Logf("D3DU_CreatePixelShader: CreatePixelShader failed");
    handle = 0;
  }
  ReleaseBuffers(constants, code, errors);
  return code ? handle : 0;
}

// ---- Vertex buffers ----------------------------------------------------------------------------------

ID3DUVertexBuffer* D3DU_CreateVertexBuffer(uint32_t vertexCount, uint32_t stride, uint32_t fvf, bool dynamic) {
  // The object comes from the kernel allocator rather than new, matching how VertexBufferDestroy
  // frees it.
  void* block = MEM_GetAlloc()->MemMalloc(sizeof(CD3DUVertexBuffer));
  if (!block) return nullptr;
  CD3DUVertexBuffer* vb = new (block) CD3DUVertexBuffer;
  // The parameters are kept even when no Direct3D buffer is made, so such a buffer still answers
  // VertexBufferIsDynamic while every lock gives null.
  vb->mCount = vertexCount;
  vb->mStride = stride;
  vb->mFvf = fvf;
  vb->mDynamic = dynamic;
  if (!sDevice || vertexCount == 0 || stride == 0) return vb;
  DWORD usage = D3DUSAGE_WRITEONLY;
  if (sSoftwareVertexProcessing) usage |= D3DUSAGE_SOFTWAREPROCESSING;
  if (dynamic) usage |= D3DUSAGE_DYNAMIC;
  // Static buffers go to the managed pool; dynamic ones go to system memory under software
  // processing and otherwise to the default pool, which Direct3D requires to be released before a
  // device reset.
  const D3DPOOL pool = !dynamic ? D3DPOOL_MANAGED : sSoftwareVertexProcessing ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT;
  IDirect3DVertexBuffer8* buffer = nullptr;
  // The byte size is vertexCount times stride, multiplied in 64 bits and then narrowed. A failed
  // creation leaves mBuffer null, and the object is still returned.
  if (SUCCEEDED(sDevice->CreateVertexBuffer(uint32_t(uint64_t(vertexCount) * stride), usage, fvf, pool, &buffer)))
    vb->mBuffer = buffer;
  return vb;
}

}  // namespace TRV
