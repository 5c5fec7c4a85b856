// The surface walkers' update on adjacency made from arbitrary bytes: points,
// edges, triangles and connects that need not agree with each other or with the
// evaluated range, over positions that may be anything. Walkers are fed travel and
// re-placed for many passes. Anything but a crash, a hang, a read outside a table
// or an edge outside the edge table is fine.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Abilities/AbilWalkerAttachment.h"
#include "Core/Random.h"
#include "Ent/OrbEntity.h"
#include "Orb/EntVertexEval.h"
#include "../tests/LinksModelDouble.h"

using namespace TRV;

namespace {

// Bytes read in order; 0 once they run out.
class CBytes {
 public:
  CBytes(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  uint8_t U8() { return mPos < mSize ? mData[mPos++] : 0; }
  uint16_t U16() { return uint16_t(U8() | U8() << 8); }
  float F32() {
    uint32_t bits = uint32_t(U16()) | uint32_t(U16()) << 16;
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }

 private:
  const uint8_t* mData;
  size_t mSize, mPos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  CBytes in(data, size);
  const uint32_t points = 1 + in.U8(), edges = 1 + in.U8(), tris = in.U8(), connects = in.U8();
  const uint32_t first = in.U8() % points, count = in.U8() % (points - first + 1);
  const uint32_t walkerCount = 1 + in.U8(), passes = 1 + in.U8();
  const bool rawFloats = in.U8() & 1;

  // Indices run a little past their tables, so that both sides of every check are met.
  abiltest::CLinksModel model;
  for (uint32_t i = 0; i < points; ++i)
    model.linkPoints.push_back({uint16_t(in.U8() % 8), uint16_t(in.U8() % 8), in.U8() % (connects + 4u),
                                in.U8() % (connects + 4u)});
  for (uint32_t i = 0; i < edges; ++i)
    model.edges.push_back({uint16_t(in.U8() % (points + 2)), uint16_t(in.U8() % (points + 2)),
                           uint16_t(in.U8() % (edges + 2)), 0, 0});
  for (uint32_t i = 0; i < tris; ++i)
    model.tris.push_back({{uint16_t(in.U8() % (edges + 2)), uint16_t(in.U8() % (edges + 2)),
                           uint16_t(in.U8() % (edges + 2))}, 0});
  for (uint32_t i = 0; i < connects; ++i) model.connects.push_back(uint16_t(in.U8() % (edges + tris + 2)));
  std::vector<VVec3> buffer(points);
  for (VVec3& p : buffer)
    p = rawFloats ? VVec3(in.F32(), in.F32(), in.F32())
                  : VVec3(float(int8_t(in.U8())), float(int8_t(in.U8())), float(int8_t(in.U8())));

  IMathRandGen* saved = MATH_GetRandGen();
  IMathRandGen* gen = MATH_GetStockRandGen(MATH_STOCKRANDGEN_SHIFT);
  gen->Seed(uint32_t(in.U16()) << 16 | in.U16() | 1u);
  MATH_SetRandGen(gen);

  auto* entity = static_cast<ROrbEntity*>(ROrbEntity::StaticNew());
  entity->EntitySetModel(&model);
  auto* walkers = static_cast<RSurfaceWalkerAttachment*>(RSurfaceWalkerAttachment::StaticNew());
  entity->EntitySetAttachment(0, walkers);
  walkers->GetWalkers().AddDefault(walkerCount);
  walkers->SetEmitBlend(float(in.U8() % 3) * 0.5f);
  CEntVertexEval eval;
  eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(CEntVertexEval::BUFFER_WANTED, buffer.data(), nullptr, first,
                                                        count, 0);
  for (uint32_t pass = 0; pass < passes; ++pass) {
    for (SSurfaceWalker& w : walkers->GetWalkers()) {
      const uint8_t b = in.U8();
      if (b == 0xFF) w.edge = -1;
      w.distance += float(b % 32) * 0.25f;
    }
    walkers->AttachmentVertexUpdate(&eval);
    for (const SSurfaceWalker& w : walkers->GetWalkers())
      if (w.edge < -1 || w.edge >= int32_t(edges)) abort();
    if (walkers->AttachmentGetCoordsCount() > walkerCount) abort();
  }
  delete entity;
  MATH_SetRandGen(saved);
  return 0;
}
