// The render window's wireframe debug shapes: line lists built in a frame and
// drawn from user memory, one draw per shape.
#include <cmath>

#include "View/EdRenderWindow.h"
#include "View/RenderLines.h"

namespace TRV {
namespace {

// Angles are built from the loop index so that the last segment closes on the
// first point's angle up to rounding, and never drifts as a running sum would.
float Step(uint32_t count, float range) { return range / float(count); }

// A point of a ring of radius a at height b, angle t from +z towards +x.
VVec3 RingPoint(float a, float b, float t) { return VVec3(a * std::sin(t), b, a * std::cos(t)); }

// A point of the ellipse of semi-axes a (z) and b (x) at height h.
VVec3 EllipsePoint(float a, float b, float h, float t) {
  // Scaling z by a/b makes the x extent b and the z extent a: for a = 2, b = 1 and t = 0 the point
  // starts as (0, h, 1) and leaves as (0, h, 2).
  VVec3 p(b * std::sin(t), h, b * std::cos(t));
  // A flat ellipse (b <= 0) keeps its z from b: dividing by it would blow up.
  if (b > 0.0f) p.z *= a / b;
  return p;
}

// A point of the sphere of radius r at latitude u and longitude t.
VVec3 SpherePoint(float r, float u, float t) {
  // Latitude 0 gives the ring of radius r in the y = 0 plane, and latitude pi/2 gives the pole (0,
  // r, 0).
  const float c = std::cos(u);
  return VVec3(r * c * std::sin(t), r * std::sin(u), r * c * std::cos(t));
}

// Every shape is built in the frame's own coordinates and placed through this, so the frame sets
// the shape's position, turn and scale.
VVec3 InFrame(const VVec3& p, const VCoords3& frame) { return p << frame; }

// Cull mode none lets lines show from either side, and depth test ALWAYS draws them over the
// model. Stage 0 takes its colour and alpha from the vertex diffuse alone.
void SetLineState(bool depthTest) {
  D3DU_LightingEnable(false);
  D3DU_CullMode(D3DCULL_NONE);
  D3DU_DepthTestFunc(depthTest ? D3DCMP_LESS : D3DCMP_ALWAYS);
  D3DU_TextureColorMode(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
  D3DU_TextureAlphaMode(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_CURRENT);
}

}  // namespace

// Stages 1 to 7 are turned off and unbound here, but stage 0 is left to SetLineState, which each
// draw call runs before drawing.
void RenderSelectLineState() {
  IDirect3DDevice8* device = D3DU_GetDevice();
  if (!device) return;
  device->SetVertexShader(RENDER_VERTEX_FVF);
  device->SetPixelShader(0);
  for (uint32_t stage = 1; stage < 8; ++stage) {
    D3DU_TextureColorMode(stage, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
    D3DU_TextureAlphaMode(stage, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
    device->SetTexture(stage, nullptr);
  }
}

// Two vertices make one line, so an odd last vertex is dropped: 24 vertices give 12 lines. An
// empty list returns D3D_OK without touching the device.
HRESULT WEdRenderWindow::RenderDrawLines(const TDatArray<SRenderVertex>& lines, bool depthTest) {
  const uint32_t count = lines.GetCount() / 2;
  if (count == 0) return D3D_OK;
  IDirect3DDevice8* device = D3DU_GetDevice();
  if (!device) return D3DERR_INVALIDCALL;
  SetLineState(depthTest);
  device->SetTexture(0, nullptr);
  return device->DrawPrimitiveUP(D3DPT_LINELIST, count, lines.GetData(), sizeof(SRenderVertex));
}

// Each axis is 10 units times that axis's scale, coloured red for x, green for y and blue for z.
// Depth testing is off, so the axes show through geometry.
HRESULT WEdRenderWindow::RenderDrawAxes(const VCoords3& frame, bool withBox) {
  IDirect3DDevice8* device = D3DU_GetDevice();
  if (!device) return D3DERR_INVALIDCALL;
  SetLineState(false);
  D3DU_BlendEnable(false);
  device->SetTexture(0, nullptr);
  D3DU_TextureColorMode(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
  D3DU_TextureAlphaMode(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTA_CURRENT);
  device->SetTexture(1, nullptr);
  const VVec3& o = frame.origin;
  const SRenderVertex lines[6] = {
      RenderLineVertex(o, 0xFFFF0000), RenderLineVertex(o + frame.axes.x * (10.0f * frame.scale.x), 0xFFFF0000),
      RenderLineVertex(o, 0xFF00FF00), RenderLineVertex(o + frame.axes.y * (10.0f * frame.scale.y), 0xFF00FF00),
      RenderLineVertex(o, 0xFF0000FF), RenderLineVertex(o + frame.axes.z * (10.0f * frame.scale.z), 0xFF0000FF)};
  HRESULT result = device->DrawPrimitiveUP(D3DPT_LINELIST, 3, lines, sizeof(SRenderVertex));
  // With a box, the box draw's result replaces the result of the axes draw.
  if (withBox) result = RenderDrawBox(frame, 5.0f, 5.0f, 5.0f, 0xFFFFFF00, false);
  return result;
}

HRESULT WEdRenderWindow::RenderDrawBox(const VCoords3& frame, float hx, float hy, float hz, uint32_t colour,
                                       bool depthTest) {
  // The box's half extents follow the frame's scale along each axis, so hx = 5 with scale.x = 2
  // reaches 10 units either side.
  const VVec3 x = frame.axes.x * (hx * frame.scale.x);
  const VVec3 y = frame.axes.y * (hy * frame.scale.y);
  const VVec3 z = frame.axes.z * (hz * frame.scale.z);
  const VVec3& o = frame.origin;
  // Corners of the face at +z, then of the face at -z, each going round.
  const VVec3 c[8] = {o - x - y + z, o + x - y + z, o + x + y + z, o - x + y + z,
                      o - x - y - z, o + x - y - z, o + x + y - z, o - x + y - z};
  TDatArray<SRenderVertex> lines;
  // Makes the 12 edges: the +z face ring, the -z face ring, then the four edges joining them,
  // which is 24 vertices.
  for (uint32_t i = 0; i < 4; ++i) RenderAddLine(lines, c[i], c[(i + 1) % 4], colour);
  for (uint32_t i = 0; i < 4; ++i) RenderAddLine(lines, c[4 + i], c[4 + (i + 1) % 4], colour);
  for (uint32_t i = 0; i < 4; ++i) RenderAddLine(lines, c[i], c[4 + i], colour);
  return RenderDrawLines(lines, depthTest);
}

HRESULT WEdRenderWindow::RenderDrawCylinder(const VCoords3& frame, float r, float h, uint32_t colour,
                                            bool depthTest, uint32_t n) {
  // The cylinder stands along the frame's y, from -h to +h. Each of the n segments adds one side
  // line, two cap spokes and two rim edges, so n = 16 gives 80 lines. With n = 0 neither loop runs
  // and nothing is drawn.
  const float step = Step(n, 2.0f * VEC_PI);
  TDatArray<SRenderVertex> lines;
  for (uint32_t i = 0; i < n; ++i) {
    const float t = float(i) * step;
    RenderAddLine(lines, InFrame(RingPoint(r, h, t), frame), InFrame(RingPoint(r, -h, t), frame), colour);
  }
  // Cap centres on the axis, where the spokes of each end meet.
  const VVec3 top = InFrame(VVec3(0.0f, h, 0.0f), frame), bottom = InFrame(VVec3(0.0f, -h, 0.0f), frame);
  for (uint32_t i = 0; i < n; ++i) {
    const float t = float(i) * step, next = float(i + 1) * step;
    const VVec3 up = InFrame(RingPoint(r, h, t), frame), down = InFrame(RingPoint(r, -h, t), frame);
    RenderAddLine(lines, up, top, colour);
    RenderAddLine(lines, down, bottom, colour);
    RenderAddLine(lines, up, InFrame(RingPoint(r, h, next), frame), colour);
    RenderAddLine(lines, down, InFrame(RingPoint(r, -h, next), frame), colour);
  }
  return RenderDrawLines(lines, depthTest);
}

HRESULT WEdRenderWindow::RenderDrawCone(const VCoords3& frame, float a, float b, float h, uint32_t colour,
                                        bool depthTest, uint32_t n) {
  // The apex sits at the frame's origin and the base ellipse at y = -h, with n spokes and n base
  // edges. When a equals b the base is a circle of that radius.
  const float step = Step(n, 2.0f * VEC_PI);
  TDatArray<SRenderVertex> lines;
  for (uint32_t i = 0; i < n; ++i)
    RenderAddLine(lines, frame.origin, InFrame(EllipsePoint(a, b, -h, float(i) * step), frame), colour);
  for (uint32_t i = 0; i < n; ++i)
    RenderAddLine(lines, InFrame(EllipsePoint(a, b, -h, float(i) * step), frame),
                  InFrame(EllipsePoint(a, b, -h, float(i + 1) * step), frame), colour);
  return RenderDrawLines(lines, depthTest);
}

HRESULT WEdRenderWindow::RenderDrawHemisphere(const VCoords3& frame, float r, uint32_t colour, bool depthTest,
                                              uint32_t n, uint32_t m) {
  // Latitude climbs from the y = 0 ring to the +y pole in m steps. The rings are drawn for j from
  // 0 to m-1 only, so no zero-length ring is drawn at the pole. With n = 16 and m = 4 this gives
  // 64 meridian pieces and 64 ring pieces.
  const float around = Step(n, 2.0f * VEC_PI), up = Step(m, VEC_PI / 2.0f);
  TDatArray<SRenderVertex> lines;
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < m; ++j)
      RenderAddLine(lines, InFrame(SpherePoint(r, float(j) * up, float(i) * around), frame),
                    InFrame(SpherePoint(r, float(j + 1) * up, float(i) * around), frame), colour);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < m; ++j)
      RenderAddLine(lines, InFrame(SpherePoint(r, float(j) * up, float(i) * around), frame),
                    InFrame(SpherePoint(r, float(j) * up, float(i + 1) * around), frame), colour);
  return RenderDrawLines(lines, depthTest);
}

HRESULT WEdRenderWindow::RenderDrawSphere(const VCoords3& frame, float r, uint32_t colour, bool depthTest, uint32_t n,
                                          uint32_t m) {
  // The upper hemisphere's result is dropped; only the lower draw's result is returned.
  RenderDrawHemisphere(frame, r, colour, depthTest, n, m);
  VCoords3 lower = frame;
  // Negating the y scale mirrors the +y hemisphere onto the -y side.
  lower.scale.y = -lower.scale.y;
  return RenderDrawHemisphere(lower, r, colour, depthTest, n, m);
}

HRESULT WEdRenderWindow::RenderDrawCapsule(const VCoords3& frame, float r, float h, uint32_t colour, bool depthTest,
                                           uint32_t n, uint32_t m) {
  // The caps are centred on the cylinder's end rings at +h and -h, so each hemisphere's equator
  // meets a rim. The bottom cap has its y scale negated so it points away from the body. Only the
  // bottom cap's result is returned.
  RenderDrawCylinder(frame, r, h, colour, depthTest, n);
  VCoords3 top = frame;
  top.origin = InFrame(VVec3(0.0f, h, 0.0f), frame);
  RenderDrawHemisphere(top, r, colour, depthTest, n, m);
  VCoords3 bottom = frame;
  bottom.origin = InFrame(VVec3(0.0f, -h, 0.0f), frame);
  bottom.scale.y = -bottom.scale.y;
  return RenderDrawHemisphere(bottom, r, colour, depthTest, n, m);
}

}  // namespace TRV
