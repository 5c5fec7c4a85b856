#include "View/RenderEntity.h"

#include <cstring>

#include "Core/Log.h"
#include "Core/Profiler.h"
#include "Orb/EntEntity.h"
#include "Orb/EntModel.h"
#include "Orb/EntVertexEval.h"

namespace TRV {

namespace {

// Two axes per vertex, as the entity evaluates them.
struct STangentAxes {
  VVec3 tangent, binormal;
};
static_assert(sizeof(STangentAxes) == 24);

// Scratch storage of every fill. The arrays only grow, so that a steady scene
// allocates nothing per frame.
TDatArray<VVec3>& ScratchPoints() {
  static TDatArray<VVec3> points;
  return points;
}
TDatArray<VVec3>& ScratchNormals() {
  static TDatArray<VVec3> normals;
  return normals;
}
TDatArray<STangentAxes>& ScratchTangents() {
  static TDatArray<STangentAxes> tangents;
  return tangents;
}

// One past the highest 16-bit point or normal index.
constexpr uint32_t kMaxIndexed = 0x10000;

template <typename T>
void GrowTo(TDatArray<T>& array, uint32_t count) {
  if (array.GetCount() < count) array.SetCount(count);
}

}  // namespace

CRenderEntity::~CRenderEntity() { RenderRelease(); }

void CRenderEntity::RenderRelease() {
  for (IDirect3DIndexBuffer8* buffer : indexBuffers)
    if (buffer) buffer->Release();
  for (IDirect3DBaseTexture8* texture : textures)
    if (texture) texture->Release();
  indexBuffers.Clear();
  textures.Clear();
  textureNames.Clear();
  colors.Clear();
  texUVs.Clear();
  entity.Set(nullptr);
  refused.Set(nullptr);
}

REntEntity* CRenderEntity::RenderGetEntity() { return ObjCast<REntEntity>(entity.GetObject()); }

bool CRenderEntity::RenderSetup(REntEntity* newEntity, IDirect3DDevice8* device) {
  RenderRelease();
  mTooLargeLogged = false;
  if (!newEntity) return true;
  IEntModel* model = newEntity->EntityGetModel();
  IEntModelLevel* first = model ? model->ModelGetLevel(0) : nullptr;
  if (!first || !first->LevelGetTris() || !first->LevelGetPrims()) {
    refused.Set(newEntity);
    return false;
  }

  entity.Set(newEntity);
  const uint32_t levels = model->ModelGetLevelCount();
  indexBuffers.AddZeroed(levels);
  for (uint32_t i = 0; i < levels; ++i) {
    IEntModelLevel* level = model->ModelGetLevel(i);
    IEntModelPrims* prims = level ? level->LevelGetPrims() : nullptr;
    if (!prims) {
      LOG_Logf("DEBUG: Missing prims at level %d", int(i));
      continue;
    }
    const uint32_t count = prims->PrimsGetIndexCount();
    const uint16_t* indices = prims->PrimsGetIndices();
    if (count && !indices) {
      LOG_Logf("DEBUG: Prims at level %d has out-of-bounds indices", int(i));
      continue;
    }
    const uint32_t vertices = level->LevelGetVertexCount();
    bool inside = true;
    for (uint32_t k = 0; k < count && inside; ++k) inside = indices[k] < vertices;
    if (!inside) {
      LOG_Logf("DEBUG: Prims at level %d has out-of-bounds indices", int(i));
      continue;
    }
    // Sized to the level: one draw of the largest plane needs far more than 64 KB.
    const uint32_t bytes = 2 * (count ? count : 1);
    IDirect3DIndexBuffer8* buffer = nullptr;
    BYTE* data = nullptr;
    if (device && SUCCEEDED(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                                      &buffer)) &&
        buffer && SUCCEEDED(buffer->Lock(0, 2 * count, &data, 0)) && data) {
      if (count) std::memcpy(data, indices, size_t(count) * 2);
      buffer->Unlock();
      indexBuffers[i] = buffer;
    } else {
      if (buffer) buffer->Release();
      LOG_Logf("DEBUG: Index buffer at level %d not filled", int(i));
    }
  }
  return true;
}

bool CRenderEntity::BuildVertexBuffer(uint32_t levelIndex, SVertexStream& stream) {
  REntEntity* e = RenderGetEntity();
  if (!e) return false;
  ID3DUVertexBuffer* buffer = stream.StreamGetBuffer();
  if (!buffer) return false;
  IEntModel* model = e->EntityGetModel();
  IEntModelLevel* level = model ? model->ModelGetLevel(levelIndex) : nullptr;
  if (!level) return false;

  const uint32_t n = level->LevelGetVertexCount();
  const uint32_t p = level->LevelGetPointCount();
  const uint32_t m = level->LevelGetNormalCount();
  const SEntModelVertex* modelVertices = model->ModelGetVertices();
  // Model data comes from files: a level that claims more vertices than the model
  // has, or than the shared buffer holds, is not filled.
  mNotDrawnReason = "";
  if (!modelVertices) return false;
  if (n > model->ModelGetVertexCount()) {
    // The triangles and the vertices disagree (one of them damaged, or made for
    // another model): said where the person looks, as a model too large is.
    mNotDrawnReason.Setf("Not drawn: detail level %u uses %u vertices, the model's vertices object has %u",
                         unsigned(levelIndex), unsigned(n), unsigned(model->ModelGetVertexCount()));
    return false;
  }
  // Vertices name their point and normal by 16-bit indices: a level that claims
  // more of either (a damaged count) is not evaluated, since the scratch arrays are
  // sized by the counts.
  if (p > kMaxIndexed || m > kMaxIndexed) {
    if (!mCountsLogged)
      LOG_Logf("DEBUG: Level %u claims %u points and %u normals, more than 16-bit indices name (%u); not drawn",
               levelIndex, p, m, kMaxIndexed);
    mCountsLogged = true;
    return false;
  }
  if (n > RENDER_VERTEX_BUFFER_SIZE) {
    if (!mTooLargeLogged)
      LOG_Logf("DEBUG: Level %d has %d vertices, more than the vertex buffer's %d", int(levelIndex), int(n),
               int(RENDER_VERTEX_BUFFER_SIZE));
    mTooLargeLogged = true;
    mNotDrawnReason.Setf("Not drawn: the model has %u vertices, more than the %u the render window can draw",
                         unsigned(n), unsigned(RENDER_VERTEX_BUFFER_SIZE));
    return false;
  }

  TDatArray<VVec3>& points = ScratchPoints();
  TDatArray<VVec3>& normals = ScratchNormals();
  TDatArray<STangentAxes>& tangents = ScratchTangents();
  {
    CProfScope scope("Allocation");
    // One more than evaluated: the zero entry that stands for a damaged index.
    GrowTo(points, p + 1);
    GrowTo(normals, m + 1);
    GrowTo(tangents, n);
  }
  {
    CProfScope scope("VertexEval");
    CEntVertexEval eval;
    eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(CEntVertexEval::BUFFER_WANTED, points.GetData(), nullptr,
                                                          0, p, level->LevelGetPointEvalStyle());
    eval.buffers[CEntVertexEval::BUFFER_NORMALS].BufferSet(CEntVertexEval::BUFFER_WANTED, normals.GetData(), nullptr,
                                                           0, m, level->LevelGetNormalEvalStyle());
    eval.buffers[CEntVertexEval::BUFFER_TANGENTS].BufferSet(CEntVertexEval::BUFFER_WANTED, tangents.GetData(),
                                                            nullptr, 0, n, 0);
    if (colors.IsEmpty()) {
      const uint32_t count = e->EntityGetColorCount();
      colors.SetCount(count);
      eval.buffers[CEntVertexEval::BUFFER_COLORS].BufferSet(CEntVertexEval::BUFFER_WANTED, colors.GetData(), nullptr,
                                                            0, count, 0);
    }
    if (texUVs.IsEmpty()) {
      const uint32_t count = e->EntityGetTexUVCount(0);
      texUVs.SetCount(count);
      eval.buffers[CEntVertexEval::BUFFER_TEXSTAGE0].BufferSet(CEntVertexEval::BUFFER_WANTED, texUVs.GetData(),
                                                               nullptr, 0, count, 0);
    }
    e->EntityVertexEval(eval);
  }
  // The evaluation may have run abilities that changed the model: read it again.
  modelVertices = model->ModelGetVertices();
  if (!modelVertices || n > model->ModelGetVertexCount()) return false;
  const uint16_t* uvIndices = model->ModelGetVertexUVs(0);

  SRenderVertex* out;
  {
    CProfScope scope("Lock");
    out = static_cast<SRenderVertex*>(buffer->VertexBufferLockAppend(n, &stream.firstVertex, false));
    if (!out) return false;
  }
  {
    CProfScope scope("Accum/Copy");
    // An index at or past what was evaluated reads the zero entry kept one past
    // the evaluated ones, so that the loop has no branch per vertex.
    points[p] = VVec3(0.0f, 0.0f, 0.0f);
    normals[m] = VVec3(0.0f, 0.0f, 0.0f);
    const uint32_t uvCount = texUVs.GetCount();
    texUVs.Add(1);
    texUVs[uvCount] = VVec2(0.0f, 0.0f);
    const VVec3* pointData = points.GetData();
    const VVec3* normalData = normals.GetData();
    const VVec2* uvData = texUVs.GetData();
    for (uint32_t i = 0; i < n; ++i) {
      const SEntModelVertex& v = modelVertices[i];
      const VVec3& point = pointData[v.point < p ? v.point : p];
      const VVec3& normal = normalData[v.normal < m ? v.normal : m];
      const uint32_t uv = uvIndices ? uvIndices[i] : uvCount;
      const VVec2& coordinate = uvData[uv < uvCount ? uv : uvCount];
      SRenderVertex& o = out[i];
      o.x = point.x;
      o.y = point.y;
      o.z = point.z;
      o.nx = normal.x;
      o.ny = normal.y;
      o.nz = normal.z;
      o.diffuse = 0;
      o.specular = 0;
      o.u = coordinate.x;
      o.v = coordinate.y;
      std::memset(o.set1, 0, sizeof(o.set1) + sizeof(o.set2));
    }
    texUVs.Remove(uvCount);
  }
  { CProfScope scope("Unlock"); }
  buffer->VertexBufferUnlock();
  return true;
}

}  // namespace TRV
