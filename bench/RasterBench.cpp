// The software rasteriser of the Direct3D layer beside Mesa's llvmpipe (through
// OSMesa, fixed-function GL with the same states), at 640 x 480:
//   Plane:   a lit 128 x 128-segment plane (32,768 triangles) seen at an angle;
//   Cube:    a textured cube filling the screen, bilinear with mips;
//   Blended: 20 overlapping alpha-blended quads.
// Items are triangles. llvmpipe runs on one thread: the program sets
// LP_NUM_THREADS=0 (rasterising in the calling thread) before OSMesa starts.
// Vertices: the plane's 16,641 vertices drawn as points, lit by the fixed-function
// pipeline or by an m4x4 + dp3 vertex shader; items are vertices.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3d8/TestControl.h"
#include "d3d8/d3d8.h"
#include "d3dx8/d3dx8.h"
#include "win32/Windows.h"

#ifdef RASTER_BENCH_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace {

// llvmpipe allocates and frees large scene buffers every frame; with the C heap's
// default thresholds those come from fresh mappings and fault their pages in
// again each time, which triples its time when a scene runs alone (in a full run
// the thresholds have already grown). Both sides run with a heap that keeps its
// pages, so a scene costs the same alone and in company.
const bool kHeapKeepsPages =
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) != 0 && mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024) != 0;

// Both back ends render into a target of this size, and Projection uses the ratio 640 / 480 to
// widen its vertical scale.
constexpr int kWidth = 640, kHeight = 480;
// A 128-segment side gives 129 x 129 = 16,641 vertices and 128 x 128 x 2 = 32,768 triangles; the
// vertex count has to stay below 65,536 because the indices are uint16_t.
constexpr int kSegments = 128;

// Eight floats and one 32-bit colour, 36 bytes. The Mesa context reads these arrays directly with
// sizeof(Vertex) as its stride, while our device repacks them into 32-byte or 16-byte streams.
struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
  uint32_t colour;
};

// Each scene builder sets exactly one of the three flags, and both back ends choose their states
// from it.
struct Scene {
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;  // triangle list
  float world[16];                // row-vector, as the device takes it
  bool lit = false, textured = false, blended = false;
};

// Row-vector matrices: p' = p * M.
void Identity(float m[16]) {
  // 64 bytes clears all 16 floats.
  std::memset(m, 0, 64);
  m[0] = m[5] = m[10] = m[15] = 1;
}

// Builds a rotation about x by ax followed by one about y by ay (for row vectors, p * Rx * Ry),
// then a push of tz along z. No view transform is set anywhere, so tz alone places the model in
// front of the camera.
void Turn(float m[16], float ax, float ay, float tz) {
  Identity(m);
  float cy = std::cos(ay), sy = std::sin(ay), cx = std::cos(ax), sx = std::sin(ax);
  m[0] = cy, m[2] = -sy;
  m[4] = sy * sx, m[5] = cx, m[6] = cy * sx;
  m[8] = sy * cx, m[9] = -sx, m[10] = cy * cx;
  m[14] = tz;
}

// The x scale is f = 1 / tan(0.5), and y is scaled by f times 640 / 480. Depth is z' = (100/99)(z
// - 1) with w = z, so z = 1 maps to 0 and z = 100 maps to 1: near plane 1, far plane 100.
void Projection(float m[16]) {
  std::memset(m, 0, 64);
  float f = 1.0f / std::tan(0.5f);
  m[0] = f;
  m[5] = f * kWidth / kHeight;
  m[10] = 100.0f / 99.0f;
  m[11] = 1;
  m[14] = -100.0f / 99.0f;
}

// The grid lies at y = 0 and runs from -4 to 4 in x and z. Every normal points up along y, and the
// texture coordinates stay zero.
Scene Plane() {
  Scene s;
  for (int y = 0; y <= kSegments; ++y)
    for (int x = 0; x <= kSegments; ++x)
      s.vertices.push_back({-4.0f + 8.0f * x / kSegments, 0, -4.0f + 8.0f * y / kSegments, 0, 1, 0, 0, 0,
                            0xFFFFFFFFu});
  for (int y = 0; y < kSegments; ++y)
    for (int x = 0; x < kSegments; ++x) {
      // a is the cell's corner in row y, and c is the same column one row below. For y = 0, x = 0
      // this gives a = 0, b = 1, c = 129, d = 130, and the cell becomes triangles (a, c, d) and
      // (a, d, b).
      uint16_t a = uint16_t(y * (kSegments + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kSegments + 1),
               d = uint16_t(c + 1);
      s.indices.insert(s.indices.end(), {a, c, d, a, d, b});
    }
  // The plane is tilted about x and y and pushed 5 units along z.
  Turn(s.world, -0.6f, 0.3f, 5.0f);
  s.lit = true;
  return s;
}

// The six faces sit at unit distance along each axis. A face's corners are f ± a ± b, where a and
// b span the face's plane. For x faces, a is swapped to z; for y faces, b is swapped to z.
Scene Cube() {
  Scene s;
  const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (const auto& f : n) {
    float a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    if (f[0] != 0) a[0] = 0, a[2] = 1;
    if (f[1] != 0) b[1] = 0, b[2] = 1;
    uint16_t base = uint16_t(s.vertices.size());
    for (int k = 0; k < 4; ++k) {
      // k = 0..3 walks (-1,-1), (1,-1), (1,1), (-1,1) around the face, so (0,1,2) and (0,2,3)
      // cover it. The texture coordinates run from 0 to 4 across each face.
      float u = (k == 1 || k == 2) ? 1.0f : -1.0f, v = k >= 2 ? 1.0f : -1.0f;
      s.vertices.push_back({f[0] + u * a[0] + v * b[0], f[1] + u * a[1] + v * b[1], f[2] + u * a[2] + v * b[2], f[0],
                            f[1], f[2], (u + 1) * 2, (v + 1) * 2, 0xFFFFFFFFu});
    }
    s.indices.insert(s.indices.end(),
                     {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
  }
  // The cube is turned about x and y and placed 2.2 units away.
  Turn(s.world, 0.35f, 0.5f, 2.2f);
  s.textured = true;
  return s;
}

// Twenty quads, each 2.4 by 2.0 after the corners are doubled. Each one steps right and up from
// the last, all at z = 2.
Scene Blended() {
  Scene s;
  for (int i = 0; i < 20; ++i) {
    float x = -0.9f + 0.06f * i, y = -0.8f + 0.05f * i, z = 2.0f;
    // Alpha is fixed at 0x60, and the colour channels ramp with i. At i = 0 red, green and blue
    // are 40, 200, 90; at i = 19 they are 230, 48, 185. None of these leave 0..255.
    uint32_t colour = (0x60u << 24) | ((40u + 10u * i) << 16) | ((200u - 8u * i) << 8) | (90u + 5u * i);
    uint16_t base = uint16_t(s.vertices.size());
    const float corners[4][2] = {{x, y}, {x + 1.2f, y}, {x + 1.2f, y + 1.0f}, {x, y + 1.0f}};
    for (const auto& c : corners) s.vertices.push_back({c[0] * 2, c[1] * 2, z, 0, 0, -1, 0, 0, colour});
    s.indices.insert(s.indices.end(),
                     {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
  }
  Identity(s.world);
  s.blended = true;
  return s;
}

// Alternates between two opaque ARGB colours in 16-pixel squares.
std::vector<uint32_t> Checker(int size) {
  std::vector<uint32_t> p(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) p[static_cast<size_t>(y) * size + x] = ((x / 16 + y / 16) & 1) ? 0xFFE0C070u : 0xFF304080u;
  return p;
}

// Box-filtered level below src (w x h, both even or 1).
std::vector<uint32_t> HalfSize(const std::vector<uint32_t>& src, int w, int h) {
  // Once a side has reached 1, it stays 1. The min() clamps below reuse the last row or column
  // when a source side is 1.
  int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
  std::vector<uint32_t> out(static_cast<size_t>(nw) * nh);
  for (int y = 0; y < nh; ++y)
    for (int x = 0; x < nw; ++x) {
      uint32_t sum[4] = {};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          uint32_t p = src[static_cast<size_t>(std::min(h - 1, 2 * y + dy)) * w + std::min(w - 1, 2 * x + dx)];
          for (int k = 0; k < 4; ++k) sum[k] += (p >> (8 * k)) & 0xFF;
        }
      uint32_t o = 0;
      // Adding 2 before dividing by 4 rounds each channel's average to the nearest value. A sum of
      // four bytes is at most 1020, so nothing overflows.
      for (int k = 0; k < 4; ++k) o |= ((sum[k] + 2) / 4) << (8 * k);
      out[static_cast<size_t>(y) * nw + x] = o;
    }
  return out;
}

// --- Our device ------------------------------------------------------------------------

class OurDevice {
 public:
  // Only a reference to the scene is kept, and Points reads it later. The scene must therefore
  // outlive the device; RunOurs's temporary argument lives until that call returns.
  explicit OurDevice(const Scene& scene) : scene_(scene) {
    device_ = d3d8::CreateWindowedDevice(kWidth, kHeight, true, false, &window_, &d3d_);
    // Position, normal and one texture set make 8 floats, the 32-byte stride given to
    // SetStreamSource below.
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    std::vector<float> packed;
    for (const Vertex& v : scene.vertices) packed.insert(packed.end(), {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v});
    device_->CreateVertexBuffer(static_cast<UINT>(packed.size() * 4), D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb_);
    BYTE* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer.
    vb_->Lock(0, 0, &data, 0);
    std::memcpy(data, packed.data(), packed.size() * 4);
    vb_->Unlock();
    // The buffer's format, the stride of 16 below and the FVF passed to SetVertexShader must all
    // change together.
    if (scene.blended) {
      // The blended quads carry their colour per vertex instead of texture sets.
      vb_->Release();
      std::vector<uint8_t> bytes;
      for (const Vertex& v : scene.vertices) {
        const float xyz[3] = {v.x, v.y, v.z};
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(xyz), reinterpret_cast<const uint8_t*>(xyz) + 12);
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&v.colour),
                     reinterpret_cast<const uint8_t*>(&v.colour) + 4);
      }
      device_->CreateVertexBuffer(static_cast<UINT>(bytes.size()), D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                                  D3DPOOL_MANAGED, &vb_);
      vb_->Lock(0, 0, &data, 0);
      std::memcpy(data, bytes.data(), bytes.size());
      vb_->Unlock();
    }
    device_->CreateIndexBuffer(static_cast<UINT>(scene.indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                               D3DPOOL_MANAGED, &ib_);
    ib_->Lock(0, 0, &data, 0);
    std::memcpy(data, scene.indices.data(), scene.indices.size() * 2);
    ib_->Unlock();

    D3DMATRIX m;
    // The row-vector array is copied into D3DMATRIX byte for byte. No view transform is set, so
    // world feeds projection directly.
    std::memcpy(&m, scene.world, 64);
    device_->SetTransform(D3DTS_WORLD, &m);
    float proj[16];
    Projection(proj);
    std::memcpy(&m, proj, 64);
    device_->SetTransform(D3DTS_PROJECTION, &m);
    // Culling is off so both windings draw, as the Mesa side does with GL_CULL_FACE disabled.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->SetStreamSource(0, vb_, scene.blended ? 16 : 32);
    device_->SetIndices(ib_, 0);
    device_->SetVertexShader(scene.blended ? D3DFVF_XYZ | D3DFVF_DIFFUSE : fvf);
    // By default stage 0 passes the diffuse colour and alpha through. The textured scene overrides
    // the colour operation below.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetRenderState(D3DRS_LIGHTING, scene.lit ? TRUE : FALSE);
    if (scene.lit) {
      D3DMATERIAL8 mat{};
      mat.Diffuse = {0.9f, 0.8f, 0.6f, 1};
      device_->SetMaterial(&mat);
      D3DLIGHT8 l{};
      l.Type = D3DLIGHT_DIRECTIONAL;
      l.Diffuse = {1, 1, 1, 1};
      // This is the direction the light travels. The shader's c4 and the Mesa side's GL_POSITION
      // use its negation, so all three must change together.
      l.Direction = {0.3f, -0.8f, 0.5f};
      device_->SetLight(0, &l);
      device_->LightEnable(0, TRUE);
      device_->SetRenderState(D3DRS_AMBIENT, 0xFF202020u);
    }
    if (scene.textured) {
      const int size = 256;
      // A level count of 0 asks for the full chain: 256 down to 1, nine levels. Each level is
      // copied as one block of w x w pixels.
      device_->CreateTexture(size, size, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture_);
      std::vector<uint32_t> level = Checker(size);
      int w = size;
      for (DWORD i = 0; i < texture_->GetLevelCount(); ++i) {
        D3DLOCKED_RECT r{};
        texture_->LockRect(i, &r, nullptr, 0);
        std::memcpy(r.pBits, level.data(), level.size() * 4);
        texture_->UnlockRect(i);
        level = HalfSize(level, w, w);
        w = std::max(1, w / 2);
      }
      device_->SetTexture(0, texture_);
      device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
      device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
      // Linear min and mag filtering with point mip selection corresponds to
      // GL_LINEAR_MIPMAP_NEAREST on the Mesa side.
      device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    }
    if (scene.blended) {
      device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      // With depth testing off, the quads blend in index order, each later quad over the earlier
      // ones.
      device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    }
  }
  ~OurDevice() {
    // Only the textured scene creates a texture, so it may be null here.
    if (texture_) texture_->Release();
    ib_->Release();
    vb_->Release();
    device_->Release();
    d3d_->Release();
    DestroyWindow(window_);
  }
  // Draws every vertex once as a point, through the fixed-function pipeline or
  // through an equivalent transform-and-light vertex shader.
  void Points(bool shader) {
    // The shader is assembled and its constants loaded on the first shader call only; later calls
    // just select it.
    if (shader && !shader_) {
      // The shader transforms the position by c0..c3 and dots the normal with c4. It clamps that
      // at c6.x = 0, then writes diffuse times c5 plus c7 to oD0.
      const char* text =
          "vs.1.1\n"
          "m4x4 oPos, v0, c0\n"
          "dp3 r0, v3, c4\n"
          "max r0, r0, c6.x\n"
          "mad oD0, r0, c5, c7\n";
      ID3DXBuffer* code = nullptr;
      D3DXAssembleShader(text, UINT(std::strlen(text)), 0, nullptr, &code, nullptr);
      // Stream 0's 32-byte layout binds position to v0, normal to v3 and texture coordinates to
      // v7, matching the registers the shader reads.
      const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(3, D3DVSDT_FLOAT3),
                                   D3DVSD_REG(7, D3DVSDT_FLOAT2), D3DVSD_END()};
      device_->CreateVertexShader(declaration, static_cast<const DWORD*>(code->GetBufferPointer()), &shader_, 0);
      code->Release();
      float proj[16], wvp[16], t[16];
      Projection(proj);
      // wvp = world x projection in row-vector order. It is transposed into t because m4x4 dots
      // the vertex with each constant register in turn, so each register must hold one column.
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          wvp[i * 4 + j] = 0;
          for (int k = 0; k < 4; ++k) wvp[i * 4 + j] += scene_.world[i * 4 + k] * proj[k * 4 + j];
        }
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t[i * 4 + j] = wvp[j * 4 + i];
      const float light[4] = {-0.3f, 0.8f, -0.5f, 0}, colour[4] = {0.9f, 0.8f, 0.6f, 1}, zero[4] = {0, 0, 0, 0},
                  ambient[4] = {0.11f, 0.1f, 0.07f, 0};
      device_->SetVertexShaderConstant(0, t, 4);
      device_->SetVertexShaderConstant(4, light, 1);
      device_->SetVertexShaderConstant(5, colour, 1);
      device_->SetVertexShaderConstant(6, zero, 1);
      device_->SetVertexShaderConstant(7, ambient, 1);
    }
    // Only the plane reaches this method, so the 32-byte FVF always fits the bound stream.
    device_->SetVertexShader(shader ? shader_ : D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    device_->BeginScene();
    // One point is drawn per vertex, with no Clear, so only vertex processing and point setup are
    // measured.
    device_->DrawPrimitive(D3DPT_POINTLIST, 0, static_cast<UINT>(scene_.vertices.size()));
    device_->EndScene();
  }

  void Frame() {
    // 0x10, 0x20, 0x30 correspond to the Mesa side's clear colour of 0.06, 0.12, 0.19.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
    device_->BeginScene();
    // The triangle count is indices / 3: 32,768 for the plane, 12 for the cube and 40 for the
    // blended quads.
    device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(scene_.vertices.size()), 0,
                                  static_cast<UINT>(scene_.indices.size() / 3));
    device_->EndScene();
  }

 private:
  const Scene& scene_;
  HWND window_ = nullptr;
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
  IDirect3DVertexBuffer8* vb_ = nullptr;
  IDirect3DIndexBuffer8* ib_ = nullptr;
  IDirect3DTexture8* texture_ = nullptr;
  // Zero means no shader has been created yet.
  DWORD shader_ = 0;
};

void RunPoints(benchmark::State& state, bool shader) {
  Scene plane = Plane();
  OurDevice device(plane);
  for (auto _ : state) device.Points(shader);
  // Items are vertices; the local plane outlives the device that refers to it.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(plane.vertices.size()));
}

void BM_Vertices_FixedFunction(benchmark::State& state) { RunPoints(state, false); }
void BM_Vertices_Shader(benchmark::State& state) { RunPoints(state, true); }
// Wall-clock time is reported, so any work done off the calling thread also counts.
BENCHMARK(BM_Vertices_FixedFunction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vertices_Shader)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunOurs(benchmark::State& state, const Scene& scene) {
  OurDevice device(scene);
  for (auto _ : state) device.Frame();
  // Items are triangles per frame.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.indices.size() / 3));
}

void BM_Ours_Plane(benchmark::State& state) { RunOurs(state, Plane()); }
void BM_Ours_Cube(benchmark::State& state) { RunOurs(state, Cube()); }
void BM_Ours_Blended(benchmark::State& state) { RunOurs(state, Blended()); }
BENCHMARK(BM_Ours_Plane)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_Cube)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_Blended)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef RASTER_BENCH_OSMESA

// The peer is measured on one thread, as ours runs; set before the first context.
const bool kMesaOneThread = setenv("LP_NUM_THREADS", "0", 1) == 0;

// The same scenes through fixed-function GL on llvmpipe. GL uses column vectors,
// so our row-vector matrices load as they are; z is mirrored to keep GL's
// right-handed clip space.
class MesaContext {
 public:
  // buffer_ is declared before context_, so it exists when OSMesa is made current on it. It holds
  // one RGBA pixel per uint32, with a 24-bit depth buffer and no stencil.
  explicit MesaContext(const Scene& scene) : scene_(scene), buffer_(static_cast<size_t>(kWidth) * kHeight) {
    context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    OSMesaMakeCurrent(context_, buffer_.data(), GL_UNSIGNED_BYTE, kWidth, kHeight);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    float proj[16];
    Projection(proj);
    // Our projection maps z to 0..1; GL wants -1..1.
    float fix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    // In column-major order the fix matrix gives z_clip = 2z - w, so z/w of 0 becomes -1 and 1
    // stays 1.
    glLoadMatrixf(fix);
    // Read as column-major, the row-vector array is its own transpose, which is the matrix GL
    // needs for column vectors.
    glMultMatrixf(proj);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (scene.lit) {
      // The device's light, given in world space (our view is the identity): GL
      // takes the direction towards a directional light, through the modelview
      // current when it is set.
      const float towardsLight[4] = {-0.3f, 0.8f, -0.5f, 0};
      glLightfv(GL_LIGHT0, GL_POSITION, towardsLight);
    }
    // The world matrix is loaded only after the light, so the light's direction is not transformed
    // by it.
    glLoadMatrixf(scene.world);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    // GL keeps these pointers into scene.vertices and reads them at each draw, so the scene must
    // live as long as the context.
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &scene.vertices[0].x);
    if (scene.lit) {
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT0);
      glEnable(GL_NORMALIZE);
      // The device's material has no ambient colour, so its global ambient adds nothing.
      const float diffuse[4] = {0.9f, 0.8f, 0.6f, 1}, white[4] = {1, 1, 1, 1}, ambient[4] = {0.125f, 0.125f, 0.125f, 1},
                  none[4] = {0, 0, 0, 1};
      glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
      glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, sizeof(Vertex), &scene.vertices[0].nx);
    }
    if (scene.textured) {
      glEnable(GL_TEXTURE_2D);
      glGenTextures(1, &texture_);
      glBindTexture(GL_TEXTURE_2D, texture_);
      std::vector<uint32_t> level = Checker(256);
      int w = 256;
      // Uploads 256, 128, ..., 1, nine levels, and stops after the 1 x 1 level. The mipmapped
      // minification filter needs the chain complete.
      for (int i = 0; w >= 1; ++i) {
        std::vector<uint8_t> rgba(level.size() * 4);
        for (size_t k = 0; k < level.size(); ++k) {
          // The source pixels are ARGB words; GL receives R, G, B bytes with alpha forced to 255.
          rgba[4 * k] = uint8_t(level[k] >> 16);
          rgba[4 * k + 1] = uint8_t(level[k] >> 8);
          rgba[4 * k + 2] = uint8_t(level[k]);
          rgba[4 * k + 3] = 255;
        }
        glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA, w, w, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        if (w == 1) break;
        level = HalfSize(level, w, w);
        w /= 2;
      }
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      // GL_REPLACE takes the texture colour alone, like the device's SELECTARG1 with the texture.
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &scene.vertices[0].u);
    }
    if (scene.blended) {
      glDisable(GL_DEPTH_TEST);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnableClientState(GL_COLOR_ARRAY);
      // GL_BGRA as the size reads each colour word's little-endian bytes B, G, R, A, which is the
      // device's diffuse order.
      glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), &scene.vertices[0].colour);
    }
    glClearColor(0.06f, 0.12f, 0.19f, 1);
  }
  ~MesaContext() {
    // The texture is deleted while this context is still current, before the context is destroyed.
    if (texture_) glDeleteTextures(1, &texture_);
    OSMesaDestroyContext(context_);
  }
  void Frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(scene_.indices.size()), GL_UNSIGNED_SHORT,
                   scene_.indices.data());
    // glFinish makes each timed frame include the rasterising itself, not just queueing the work.
    glFinish();
  }

 private:
  const Scene& scene_;
  std::vector<uint32_t> buffer_;
  OSMesaContext context_ = nullptr;
  GLuint texture_ = 0;
};

void RunMesa(benchmark::State& state, const Scene& scene) {
  MesaContext context(scene);
  for (auto _ : state) context.Frame();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(scene.indices.size() / 3));
  // The renderer string is read while the context is still current; the context's destructor runs
  // only after this line.
  state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

void BM_Mesa_Plane(benchmark::State& state) { RunMesa(state, Plane()); }
void BM_Mesa_Cube(benchmark::State& state) { RunMesa(state, Cube()); }
void BM_Mesa_Blended(benchmark::State& state) { RunMesa(state, Blended()); }
BENCHMARK(BM_Mesa_Plane)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mesa_Cube)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mesa_Blended)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

}  // namespace
