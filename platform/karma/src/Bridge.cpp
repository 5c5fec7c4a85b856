// The bridge from collision pairs to contacts, and the contact parameters.
#include "Internal.h"

#include <algorithm>

namespace karma {
namespace {

// The most contact points ODE is asked for per colliding pair; the contact geometry buffer is
// sized by it.
constexpr int kContactsPerPair = 4;

// Any material index out of range falls back to material 0, so a model with an unknown material
// still collides. The table is read at (min, max), so (3, 1) and (1, 3) share one entry: with 4
// materials both read index 1 * 4 + 3 = 7.
const MdtContactParams& ParamsFor(const MstBridge* b, uint32_t m1, uint32_t m2) {
  if (m1 >= b->materials) m1 = 0;
  if (m2 >= b->materials) m2 = 0;
  return b->params[size_t(std::min(m1, m2)) * b->materials + std::max(m1, m2)];
}

// The normal-force model adds dContactApprox1. 2D friction puts the same coefficient on both
// friction directions, and 1D friction puts it on the first direction only. Any other type gives a
// frictionless contact.
dSurfaceParameters Surface(const MdtContactParams& p) {
  dSurfaceParameters s{};
  if (p.model == MdtFrictionModelNormalForce) s.mode |= dContactApprox1;
  switch (p.type) {
    case MdtContactTypeFriction2D:
      s.mode |= dContactMu2;
      s.mu = s.mu2 = p.friction;
      break;
    case MdtContactTypeFriction1D:
      s.mode |= dContactMu2;
      s.mu = p.friction;
      s.mu2 = 0;
      break;
    default: s.mu = 0; break;
  }
  return s;
}

}  // namespace
}  // namespace karma

using karma::CallLog;

MstBridgeID MstBridgeCreate(McdFrameworkID fw, uint32_t materialCapacity) {
  CallLog::Record("MstBridgeCreate", {double(materialCapacity)});
  auto* b = new MstBridge;
  b->framework = fw;
  // Material tables are small; a capacity past 256 is held at 256.
  b->materials = std::clamp<uint32_t>(materialCapacity, 1, 256);
  b->params.resize(size_t(b->materials) * b->materials);
  return b;
}

void MstBridgeDestroy(MstBridgeID b) {
  CallLog::Record("MstBridgeDestroy");
  delete b;
}

MdtContactParamsID MstBridgeGetContactParams(MstBridgeID b, uint32_t m1, uint32_t m2) {
  CallLog::Record("MstBridgeGetContactParams", {double(m1), double(m2)});
  // Unlike the lookup used for contacts, an index out of range here gives null rather than
  // material 0's entry.
  if (m1 >= b->materials || m2 >= b->materials) return nullptr;
  return &b->params[size_t(std::min(m1, m2)) * b->materials + std::max(m1, m2)];
}

void MstSetWorldHandlers(MdtWorldID w) {
  CallLog::Record("MstSetWorldHandlers");
  // Only sets the world's flag.
  w->handlers = true;
}

void MstBridgeUpdateContacts(MstBridgeID b, McdSpaceID s, MdtWorldID w) {
  CallLog::Record("MstBridgeUpdateContacts");
  // Each call rebuilds every contact joint, so the last call's contacts are dropped first, even
  // when no contacts follow.
  dJointGroupEmpty(w->contacts);
  if (!s->framework->interactionsRegistered) return;
  dContactGeom geoms[karma::kContactsPerPair];
  for (const auto& [m1, m2] : s->pairs) {
    dBodyID b1 = m1->body ? m1->body->ode : nullptr;
    dBodyID b2 = m2->body ? m2->body->ode : nullptr;
    // Pairs whose bodies are already joined by a non-contact joint are skipped, so jointed bodies
    // do not collide with each other.
    if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact)) continue;
    int n = dCollide(m1->ode, m2->ode, karma::kContactsPerPair, geoms, sizeof(dContactGeom));
    if (n <= 0) continue;
    // A model without a body passes a null body to dJointAttach, which ties the contact to the
    // static world. All points of one pair share one surface.
    const dSurfaceParameters surface = karma::Surface(karma::ParamsFor(b, m1->material, m2->material));
    for (int i = 0; i < n; ++i) {
      dContact c{};
      c.surface = surface;
      c.geom = geoms[i];
      dJointID j = dJointCreateContact(w->ode, w->contacts, &c);
      dJointAttach(j, b1, b2);
    }
  }
}

void MstBridgeUpdateTransitions(MstBridgeID, McdSpaceID, MdtWorldID) {
  // Only logs the call.
  CallLog::Record("MstBridgeUpdateTransitions");
}

// ---- contact parameters ----

void MdtContactParamsSetType(MdtContactParamsID p, MdtContactType type) {
  CallLog::Record("MdtContactParamsSetType", {double(type)});
  p->type = type;
}

void MdtContactParamsSetFriction(MdtContactParamsID p, float friction) {
  CallLog::Record("MdtContactParamsSetFriction", {friction});
  // Negative friction becomes 0, and so does NaN, because std::max returns its first argument when
  // the comparison fails.
  p->friction = std::max(0.0f, friction);
}

void MdtContactParamsSetFrictionModel(MdtContactParamsID p, MdtFrictionModel model) {
  CallLog::Record("MdtContactParamsSetFrictionModel", {double(model)});
  p->model = model;
}

MdtContactType MdtContactParamsGetType(MdtContactParamsID p) { return p->type; }
float MdtContactParamsGetFriction(MdtContactParamsID p) { return p->friction; }
MdtFrictionModel MdtContactParamsGetFrictionModel(MdtContactParamsID p) { return p->model; }
