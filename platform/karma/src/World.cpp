// Worlds and bodies.
#include "Internal.h"

#include <cmath>

namespace karma {
namespace {
// Count of OdeAcquire calls not yet released; ODE is initialized when it goes from 0 to 1 and
// closed when it falls back to 0.
int g_odeUsers = 0;

bool Finite(float v) { return std::isfinite(v); }

void CopyVector(const dReal* v, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(v[i]);
}

// A new body's mass: 1, with the inertia of a solid sphere of radius 1, scaled.
void SetSphereMass(dBodyID b, float mass) {
  dMass m;
  // The inertia is that of a solid sphere of radius 1 with the given total mass, 2/5 of the mass
  // on each axis, so it scales with the mass.
  dMassSetSphereTotal(&m, mass, 1.0);
  dBodySetMass(b, &m);
}
}  // namespace

void OdeAcquire() {
  if (g_odeUsers++ == 0) dInitODE2(0);
}

void OdeRelease() {
  // A release with no acquire left is ignored instead of driving the count negative.
  if (g_odeUsers > 0 && --g_odeUsers == 0) dCloseODE();
}

void DetachModels(MdtBody* b) {
  for (McdModel* m : b->models) {
    dGeomSetBody(m->ode, nullptr);  // keeps the body's last place
    m->body = nullptr;
  }
  // The body no longer lists models, so its later deletion touches none of them.
  b->models.clear();
}

void FreezeBodyModels(MdtBody* b, bool frozen) {
  // Without world handlers, enabling or disabling a body leaves its models' frozen flags as they
  // are.
  if (!b->world->handlers) return;
  for (McdModel* m : b->models) m->frozen = frozen;
}

}  // namespace karma

using karma::CallLog;

MdtWorldID MdtWorldCreate(uint32_t maxBodies, uint32_t maxConstraints, float lengthScale,
                          float massScale) {
  CallLog::Record("MdtWorldCreate", {double(maxBodies), double(maxConstraints), lengthScale, massScale});
  // Zero capacities are refused before ODE is acquired, so a failed create needs no destroy.
  if (maxBodies == 0 || maxConstraints == 0) return nullptr;
  karma::OdeAcquire();
  auto* w = new MdtWorld;
  w->ode = dWorldCreate();
  w->contacts = dJointGroupCreate(0);
  w->maxBodies = maxBodies;
  w->maxConstraints = maxConstraints;
  w->lengthScale = lengthScale;
  w->massScale = massScale;
  // Gravity starts at zero in ODE as in w->gravity, so the getter and ODE agree until
  // MdtWorldSetGravity.
  dWorldSetGravity(w->ode, 0, 0, 0);
  return w;
}

void MdtWorldDestroy(MdtWorldID w) {
  CallLog::Record("MdtWorldDestroy");
  if (!w) return;
  // Contacts go first: they are joints of this world held in a group.
  dJointGroupDestroy(w->contacts);
  // FreeConstraint leaves the world's list alone, so this loop walks it unchanged.
  for (MdtConstraint* c : w->constraints) karma::FreeConstraint(c);
  for (MdtBody* b : w->bodies) {
    karma::DetachModels(b);
    delete b;  // the ODE body goes with the world
  }
  // ODE must still be open here, so OdeRelease comes only after the world and its bodies are
  // destroyed.
  dWorldDestroy(w->ode);
  delete w;
  karma::OdeRelease();
}

void MdtWorldSetGravity(MdtWorldID w, float x, float y, float z) {
  CallLog::Record("MdtWorldSetGravity", {x, y, z});
  w->gravity[0] = x;
  w->gravity[1] = y;
  w->gravity[2] = z;
  dWorldSetGravity(w->ode, x, y, z);
}

void MdtWorldGetGravity(MdtWorldID w, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = w->gravity[i];
}

void MdtWorldStep(MdtWorldID w, float dt) {
  CallLog::Record("MdtWorldStep", {dt});
  // Zero, negative, NaN and infinite steps return before anything changes, so pending impulses
  // stay for the next usable step.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  for (MdtBody* b : w->bodies) {
    // A pending impulse becomes a velocity change of impulse over mass; impulse (0, 8, -2) on a
    // mass of 4 adds (0, 2, -0.5).
    if (b->impulse[0] == 0 && b->impulse[1] == 0 && b->impulse[2] == 0) continue;
    dMass m;
    dBodyGetMass(b->ode, &m);
    const dReal* v = dBodyGetLinearVel(b->ode);
    dBodySetLinearVel(b->ode, v[0] + b->impulse[0] / m.mass, v[1] + b->impulse[1] / m.mass,
                      v[2] + b->impulse[2] / m.mass);
    // Cleared so each impulse is applied only once.
    b->impulse[0] = b->impulse[1] = b->impulse[2] = 0;
  }
  // Soft stops depend on the step length, so they are recomputed for this dt before ODE steps.
  for (MdtConstraint* c : w->constraints) karma::RefreshSoftStops(c, dt);
  dWorldStep(w->ode, dt);
}

uint32_t MdtWorldGetBodyCount(MdtWorldID w) { return static_cast<uint32_t>(w->bodies.size()); }

uint32_t MdtWorldGetConstraintCount(MdtWorldID w) {
  return static_cast<uint32_t>(w->constraints.size());
}

MdtBodyID MdtBodyCreate(MdtWorldID w) {
  CallLog::Record("MdtBodyCreate");
  // The cap counts live bodies, so destroying one frees a slot for a new body.
  if (w->bodies.size() >= w->maxBodies) return nullptr;
  auto* b = new MdtBody;
  b->world = w;
  b->ode = dBodyCreate(w->ode);
  karma::SetSphereMass(b->ode, 1.0f);
  // New bodies start disabled and do not move until MdtBodyEnable.
  dBodyDisable(b->ode);
  w->bodies.push_back(b);
  return b;
}

void MdtBodyDestroy(MdtBodyID b) {
  CallLog::Record("MdtBodyDestroy");
  if (!b) return;
  MdtWorld* w = b->world;
  // Every constraint side holding this body is cleared and the constraint reapplied before the ODE
  // body is destroyed, so no joint is left attached to it.
  for (MdtConstraint* c : w->constraints)
    for (MdtBody*& cb : c->body)
      if (cb == b) {
        cb = nullptr;
        karma::ApplyConstraint(c);
      }
  karma::DetachModels(b);
  dBodyDestroy(b->ode);
  karma::EraseOne(w->bodies, b);
  delete b;
}

void MdtBodyEnable(MdtBodyID b) {
  CallLog::Record("MdtBodyEnable");
  dBodyEnable(b->ode);
  karma::FreezeBodyModels(b, false);
}

void MdtBodyDisable(MdtBodyID b) {
  CallLog::Record("MdtBodyDisable");
  dBodyDisable(b->ode);
  karma::FreezeBodyModels(b, true);
}

bool MdtBodyIsEnabled(MdtBodyID b) { return dBodyIsEnabled(b->ode) != 0; }

void MdtBodySetPosition(MdtBodyID b, float x, float y, float z) {
  CallLog::Record("MdtBodySetPosition", {x, y, z});
  dBodySetPosition(b->ode, x, y, z);
}

void MdtBodyGetPosition(MdtBodyID b, float out[3]) { karma::CopyVector(dBodyGetPosition(b->ode), out); }

// Our rows are the body's axes; ODE's matrix has them as columns.
void MdtBodySetOrientation(MdtBodyID b, const float rows[3][3]) {
  CallLog::Record("MdtBodySetOrientation", {rows[0][0], rows[0][1], rows[0][2], rows[1][0], rows[1][1],
                                            rows[1][2], rows[2][0], rows[2][1], rows[2][2]});
  dMatrix3 r;
  for (int i = 0; i < 3; ++i) {
    // Element (i, j) of ODE's 3x4 matrix takes rows[j][i], so our row j becomes ODE column j; the
    // fourth entry of each ODE row is padding set to 0.
    for (int j = 0; j < 3; ++j) r[i * 4 + j] = rows[j][i];
    r[i * 4 + 3] = 0;
  }
  dBodySetRotation(b->ode, r);
}

void MdtBodyGetOrientation(MdtBodyID b, float rows[3][3]) {
  const dReal* r = dBodyGetRotation(b->ode);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rows[j][i] = static_cast<float>(r[i * 4 + j]);
}

void MdtBodySetMass(MdtBodyID b, float mass) {
  CallLog::Record("MdtBodySetMass", {mass});
  // ODE stops the process on a mass it cannot use; such a mass is ignored.
  if (!(mass > 0) || !karma::Finite(mass)) return;
  // Resets the inertia to the radius-1 sphere form, replacing any earlier mass distribution.
  karma::SetSphereMass(b->ode, mass);
}

float MdtBodyGetMass(MdtBodyID b) {
  dMass m;
  dBodyGetMass(b->ode, &m);
  return static_cast<float>(m.mass);
}

void MdtBodySetLinearVelocity(MdtBodyID b, float x, float y, float z) {
  CallLog::Record("MdtBodySetLinearVelocity", {x, y, z});
  dBodySetLinearVel(b->ode, x, y, z);
}

void MdtBodyGetLinearVelocity(MdtBodyID b, float out[3]) { karma::CopyVector(dBodyGetLinearVel(b->ode), out); }

void MdtBodyGetAngularVelocity(MdtBodyID b, float out[3]) { karma::CopyVector(dBodyGetAngularVel(b->ode), out); }

void MdtBodyAddImpulse(MdtBodyID b, float x, float y, float z) {
  CallLog::Record("MdtBodyAddImpulse", {x, y, z});
  // Impulses add up until the next usable MdtWorldStep applies and clears them.
  b->impulse[0] += x;
  b->impulse[1] += y;
  b->impulse[2] += z;
}
