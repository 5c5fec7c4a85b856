// The axis-sorting space: ODE's sweep-and-prune space on the masked axes.
#include "Internal.h"

namespace karma {
namespace {

// ODE's axis order: the masked axes first (x, y, z order), then the others.
int AxisOrder(uint32_t mask) {
  // Packs three 2-bit axis indices, first axis in the low bits; mask 0b100 (z only) gives the
  // order z, x, y, that is 2 | 0 << 2 | 1 << 4 = 18.
  int order[3], n = 0;
  for (int a = 0; a < 3; ++a)
    if (mask & (1u << a)) order[n++] = a;
  for (int a = 0; a < 3; ++a)
    if (!(mask & (1u << a))) order[n++] = a;
  return order[0] | (order[1] << 2) | (order[2] << 4);
}

// Called by dSpaceCollide for each candidate pair; it reads each geom's data as its McdModel and
// drops pairs where both models are frozen, where neither follows a body, or where both follow the
// same body.
void CollectPair(void* data, dGeomID o1, dGeomID o2) {
  auto* space = static_cast<McdSpace*>(data);
  auto* a = static_cast<McdModel*>(dGeomGetData(o1));
  auto* b = static_cast<McdModel*>(dGeomGetData(o2));
  if (a->frozen && b->frozen) return;
  if (!a->body && !b->body) return;
  if (a->body == b->body) return;
  // Past pairCapacity, further pairs are silently lost for this update only, because
  // McdSpaceUpdate clears the list before the next collide.
  if (space->pairs.size() >= space->pairCapacity) return;  // dropped for this update
  space->pairs.emplace_back(a, b);
}

}  // namespace
}  // namespace karma

using karma::CallLog;

McdSpaceID McdSpaceAxisSortCreate(McdFrameworkID fw, uint32_t axesMask, uint32_t objectCapacity,
                                  uint32_t pairCapacity) {
  CallLog::Record("McdSpaceAxisSortCreate",
                  {double(axesMask), double(objectCapacity), double(pairCapacity)});
  // Only the low three bits of the mask count; a mask with none of them set, or a zero capacity,
  // refuses creation and returns null.
  if (!fw || (axesMask & 7u) == 0 || objectCapacity == 0 || pairCapacity == 0) return nullptr;
  auto* s = new McdSpace;
  s->framework = fw;
  s->axesMask = axesMask & 7u;
  s->objectCapacity = objectCapacity;
  s->pairCapacity = pairCapacity;
  s->ode = dSweepAndPruneSpaceCreate(nullptr, karma::AxisOrder(s->axesMask));
  dSpaceSetCleanup(s->ode, 0);  // the models are ours, not the space's
  fw->spaces.push_back(s);
  return s;
}

void McdSpaceDestroy(McdSpaceID s) {
  CallLog::Record("McdSpaceDestroy");
  if (!s) return;
  while (!s->models.empty()) McdSpaceRemoveModel(s->models.back());
  dSpaceDestroy(s->ode);
  karma::EraseOne(s->framework->spaces, s);
  delete s;
}

bool McdSpaceInsertModel(McdSpaceID s, McdModelID m) {
  CallLog::Record("McdSpaceInsertModel");
  // A model can sit in only one space, and objectCapacity caps how many a space holds.
  if (!s || !m || m->space || s->models.size() >= s->objectCapacity) return false;
  dSpaceAdd(s->ode, m->ode);
  m->space = s;
  s->models.push_back(m);
  // The model's place is read on insertion so its geom starts where its transform says.
  karma::ReadTransform(m);
  return true;
}

bool McdSpaceRemoveModel(McdModelID m) {
  CallLog::Record("McdSpaceRemoveModel");
  if (!m || !m->space) return false;
  McdSpace* s = m->space;
  dSpaceRemove(s->ode, m->ode);
  karma::EraseOne(s->models, m);
  // The last update's pairs must not keep a model that left.
  std::erase_if(s->pairs, [m](const auto& p) { return p.first == m || p.second == m; });
  m->space = nullptr;
  return true;
}

void McdSpaceUpdateModel(McdModelID m) {
  CallLog::Record("McdSpaceUpdateModel");
  karma::ReadTransform(m);
}

void McdSpaceFreezeModel(McdModelID m) {
  CallLog::Record("McdSpaceFreezeModel");
  m->frozen = true;
}

void McdSpaceUnfreezeModel(McdModelID m) {
  CallLog::Record("McdSpaceUnfreezeModel");
  m->frozen = false;
}

bool McdSpaceModelIsFrozen(McdModelID m) { return m->frozen; }

void McdSpaceUpdate(McdSpaceID s) {
  CallLog::Record("McdSpaceUpdate");
  // The pair list describes only the latest update, and CollectPair's capacity check counts from
  // zero again.
  s->pairs.clear();
  dSpaceCollide(s->ode, s, karma::CollectPair);
}

uint32_t McdSpaceGetModelCount(McdSpaceID s) { return static_cast<uint32_t>(s->models.size()); }
uint32_t McdSpaceGetPairCount(McdSpaceID s) { return static_cast<uint32_t>(s->pairs.size()); }
