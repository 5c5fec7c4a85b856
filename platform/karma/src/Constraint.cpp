// Constraints: ball-and-socket, universal and hinge map to ODE's joints of the same
// kind; the cone limit and the skeletal joint are a ball joint plus an angular
// motor in Euler mode (axis 0 the orthogonal axis on the first body, axis 2 the
// primary axis on the second), whose angles 0 and 1 are the two swings and angle 2
// the twist. Settings are kept here and handed to ODE whenever the constraint is
// enabled, so that the order of the setters does not matter.
#include "Internal.h"

#include <algorithm>
#include <cmath>

namespace karma {
namespace {

// Hinge stops are clamped to ±pi, and swing and twist stops to at most pi.
constexpr float kPi = 3.14159265358979f;
// The Euler motor's middle angle is singular at +-pi/2: its stops stay inside.
constexpr float kMiddleSwingMax = kPi / 2 - 0.05f;

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Normalises v into out; false (out unchanged) for a zero or non-finite vector.
bool Normalised(float x, float y, float z, float out[3]) {
  // For example (3,4,0) becomes (0.6,0.8,0). Lengths at or below 1e-12 are treated as zero.
  float len = std::sqrt(x * x + y * y + z * z);
  if (!(len > 1e-12f) || !std::isfinite(len)) return false;
  out[0] = x / len;
  out[1] = y / len;
  out[2] = z / len;
  return true;
}

// The orthogonal axis made perpendicular to the (unit) primary axis; an unusable
// one is replaced by a fixed reference made perpendicular.
void Perpendicular(const float p[3], const float o[3], float out[3]) {
  float d = Dot(o, p);
  // Removes the primary's share from the orthogonal axis: p = (0,0,1) and o = (1,0,1) give
  // (1,0,0). If o is zero or parallel to p, the y axis is used instead, or the x axis when p lies
  // almost along y.
  if (Normalised(o[0] - d * p[0], o[1] - d * p[1], o[2] - d * p[2], out)) return;
  float u[3] = {0, 1, 0};
  if (std::fabs(p[1]) > 0.999f) u[0] = 1, u[1] = 0;
  d = Dot(u, p);
  Normalised(u[0] - d * p[0], u[1] - d * p[1], u[2] - d * p[2], out);
}

float ClampStop(float a) { return std::clamp(a, -kPi, kPi); }

bool IsMotorJoint(const MdtConstraint* c) {
  return c->type == MdtConstraintTypeConeLimit || c->type == MdtConstraintTypeSkeletal;
}

// Stiffness strictly between 0 and kHardStiffness is a spring. At or above kHardStiffness the stop
// is rigid, and the callers give no stop at all for 0 or less.
bool IsSoft(float stiffness) { return stiffness > 0 && stiffness < kHardStiffness; }

MdtConstraint* NewConstraint(MdtWorld* w, MdtConstraintType type, const char* name) {
  // The call is logged even when the world is full and null is returned.
  CallLog::Record(name);
  if (w->constraints.size() >= w->maxConstraints) return nullptr;
  auto* c = new MdtConstraint;
  c->world = w;
  c->type = type;
  // The limit and both single limits point back to the constraint, so the limit setters can reach
  // it and reapply it through ForConstraint.
  c->limit.owner = c->limit.lower.owner = c->limit.upper.owner = c;
  switch (type) {
    case MdtConstraintTypeUniversal: c->joint = dJointCreateUniversal(w->ode, nullptr); break;
    case MdtConstraintTypeHinge: c->joint = dJointCreateHinge(w->ode, nullptr); break;
    default: c->joint = dJointCreateBall(w->ode, nullptr); break;
  }
  // The joint is created unattached and disabled, so a new constraint has no effect until
  // MdtConstraintEnable. A cone limit or skeletal joint also gets an angular motor.
  dJointDisable(c->joint);
  if (IsMotorJoint(c)) {
    c->motor = dJointCreateAMotor(w->ode, nullptr);
    dJointDisable(c->motor);
  }
  w->constraints.push_back(c);
  return c;
}

// Hard stops use the world's own error reduction and softness.
void SetHardStop(dJointID j, void (*set)(dJointID, int, dReal), int group, dWorldID w) {
  set(j, dParamStopERP + group, dWorldGetERP(w));
  set(j, dParamStopCFM + group, dWorldGetCFM(w));
}

// A spring stop of stiffness k over a step dt: ERP = 1, CFM = 1 / (dt k).
void SetSoftStop(dJointID j, void (*set)(dJointID, int, dReal), int group, float k, float dt) {
  set(j, dParamStopERP + group, 1.0);
  set(j, dParamStopCFM + group, 1.0 / (double(dt) * double(k)));
}

// One motor axis: stops +-limit (none when free or without stiffness), damping as
// a resisting torque at zero target speed.
void SetMotorAxis(MdtConstraint* c, int axis, bool limited, float limit, float stiffness,
                  float damping) {
  // Each motor axis has its own block of ODE parameters: axis 1's low stop is at dParamLoStop +
  // dParamGroup.
  const int g = axis * dParamGroup;
  // A limit of 2.0 stays 2.0 on axis 0 but becomes pi/2 - 0.05, about 1.52, on the middle axis.
  const float maxStop = axis == 1 ? kMiddleSwingMax : kPi;
  if (limited && stiffness > 0) {
    // The sign of the limit is dropped: -0.5 gives stops from -0.5 to 0.5.
    float a = std::min(std::fabs(limit), maxStop);
    dJointSetAMotorParam(c->motor, dParamLoStop + g, -a);
    dJointSetAMotorParam(c->motor, dParamHiStop + g, a);
    // A soft stop's ERP and CFM need the step length, so RefreshSoftStops sets them instead.
    if (!IsSoft(stiffness)) SetHardStop(c->motor, dJointSetAMotorParam, g, c->world->ode);
  } else {
    dJointSetAMotorParam(c->motor, dParamLoStop + g, -dInfinity);
    dJointSetAMotorParam(c->motor, dParamHiStop + g, dInfinity);
  }
  // With a target speed of zero, the motor resists any motion up to a torque equal to the damping.
  // Negative damping becomes 0, so no resistance.
  dJointSetAMotorParam(c->motor, dParamVel + g, 0);
  dJointSetAMotorParam(c->motor, dParamFMax + g, std::max(0.0f, damping));
}

void ApplyHingeLimit(MdtConstraint* c) {
  const MdtLimit& l = c->limit;
  // The lower stiffness governs both stops, so if either single limit has stiffness 0 the hinge
  // has no stops at all.
  float k = std::min(l.lower.stiffness, l.upper.stiffness);
  if (l.active && k > 0) {
    dJointSetHingeParam(c->joint, dParamLoStop, ClampStop(l.lower.stop));
    dJointSetHingeParam(c->joint, dParamHiStop, ClampStop(l.upper.stop));
    // ODE keeps one bounce and one softness a joint: the livelier restitution and
    // the softer stiffness of the two stops apply to both.
    dJointSetHingeParam(c->joint, dParamBounce, std::max(l.lower.restitution, l.upper.restitution));
    // Soft hinge stops get their ERP and CFM from RefreshSoftStops.
    if (!IsSoft(k)) SetHardStop(c->joint, dJointSetHingeParam, 0, c->world->ode);
  } else {
    dJointSetHingeParam(c->joint, dParamLoStop, -dInfinity);
    dJointSetHingeParam(c->joint, dParamHiStop, dInfinity);
  }
}

// Logs, ignores null, stores the new value, and then reapplies every setting. So a setter on an
// enabled constraint takes effect at once, and on a disabled one the value waits for
// MdtConstraintEnable.
template <typename Fn>
void ForConstraint(MdtConstraint* c, const char* name, std::initializer_list<double> args, Fn fn) {
  CallLog::Record(name, args);
  if (!c) return;
  fn(c);
  ApplyConstraint(c);
}

}  // namespace

void ApplyConstraint(MdtConstraint* c) {
  if (!c->enabled) return;
  dBodyID b1 = c->body[0] ? c->body[0]->ode : nullptr;
  dBodyID b2 = c->body[1] ? c->body[1]->ode : nullptr;
  // With no bodies, both ODE joints are detached and disabled while the enabled flag stays set, so
  // setting bodies later brings them back. With one null body the joint is tied to the static
  // world.
  if (!b1 && !b2) {
    dJointAttach(c->joint, nullptr, nullptr);
    dJointDisable(c->joint);
    if (c->motor) {
      dJointAttach(c->motor, nullptr, nullptr);
      dJointDisable(c->motor);
    }
    return;
  }
  const float* p = c->position;
  float o[3];
  // The orthogonal axis is rebuilt against the current primary on every apply, so the axes may be
  // set in either order.
  Perpendicular(c->primary, c->orthogonal, o);
  // ODE turns anchors and axes into body-relative form using the bodies attached at that moment,
  // so the attach comes before them.
  dJointAttach(c->joint, b1, b2);
  switch (c->type) {
    case MdtConstraintTypeUniversal:
      dJointSetUniversalAnchor(c->joint, p[0], p[1], p[2]);
      dJointSetUniversalAxis1(c->joint, c->primary[0], c->primary[1], c->primary[2]);
      dJointSetUniversalAxis2(c->joint, o[0], o[1], o[2]);
      break;
    case MdtConstraintTypeHinge:
      dJointSetHingeAnchor(c->joint, p[0], p[1], p[2]);
      dJointSetHingeAxis(c->joint, c->primary[0], c->primary[1], c->primary[2]);
      ApplyHingeLimit(c);
      break;
    default: dJointSetBallAnchor(c->joint, p[0], p[1], p[2]); break;
  }
  dJointEnable(c->joint);
  if (c->motor) {
    dJointAttach(c->motor, b1, b2);
    dJointSetAMotorMode(c->motor, dAMotorEuler);
    // In Euler mode only axes 0 and 2 are given, fixed to the first and second body; ODE derives
    // the middle axis from them.
    dJointSetAMotorAxis(c->motor, 0, 1, o[0], o[1], o[2]);
    dJointSetAMotorAxis(c->motor, 2, 2, c->primary[0], c->primary[1], c->primary[2]);
    const bool skeletal = c->type == MdtConstraintTypeSkeletal;
    // Both swings are always limited and share the cone settings. The twist is limited and damped
    // only on a skeletal joint, so a cone limit twists freely.
    SetMotorAxis(c, 0, true, c->swing0, c->coneStiffness, c->coneDamping);
    SetMotorAxis(c, 1, true, c->swing1, c->coneStiffness, c->coneDamping);
    SetMotorAxis(c, 2, skeletal, c->twist, c->twistStiffness, skeletal ? c->twistDamping : 0);
    dJointEnable(c->motor);
  }
}

// Called with the step length because a soft stop depends on it: k = 100 and dt = 0.01 give CFM =
// 1 / (0.01 * 100) = 1. Hard and absent stops are left alone.
void RefreshSoftStops(MdtConstraint* c, float dt) {
  if (!c->enabled) return;
  if (c->type == MdtConstraintTypeHinge) {
    float k = std::min(c->limit.lower.stiffness, c->limit.upper.stiffness);
    if (c->limit.active && IsSoft(k)) SetSoftStop(c->joint, dJointSetHingeParam, 0, k, dt);
  } else if (c->motor) {
    if (IsSoft(c->coneStiffness)) {
      SetSoftStop(c->motor, dJointSetAMotorParam, 0, c->coneStiffness, dt);
      // Both swing axes share the cone stiffness.
      SetSoftStop(c->motor, dJointSetAMotorParam, dParamGroup, c->coneStiffness, dt);
    }
    if (c->type == MdtConstraintTypeSkeletal && IsSoft(c->twistStiffness))
      SetSoftStop(c->motor, dJointSetAMotorParam, 2 * dParamGroup, c->twistStiffness, dt);
  }
}

// Frees the ODE joints and the constraint. Removing it from the world's list is up to the caller,
// as MdtConstraintDestroy does.
void FreeConstraint(MdtConstraint* c) {
  dJointDestroy(c->joint);
  if (c->motor) dJointDestroy(c->motor);
  delete c;
}

}  // namespace karma

using karma::CallLog;
using karma::ForConstraint;

MdtConstraintID MdtBSJointCreate(MdtWorldID w) {
  return karma::NewConstraint(w, MdtConstraintTypeBSJoint, "MdtBSJointCreate");
}
MdtConstraintID MdtUniversalCreate(MdtWorldID w) {
  return karma::NewConstraint(w, MdtConstraintTypeUniversal, "MdtUniversalCreate");
}
MdtConstraintID MdtHingeCreate(MdtWorldID w) {
  return karma::NewConstraint(w, MdtConstraintTypeHinge, "MdtHingeCreate");
}
MdtConstraintID MdtConeLimitCreate(MdtWorldID w) {
  MdtConstraint* c = karma::NewConstraint(w, MdtConstraintTypeConeLimit, "MdtConeLimitCreate");
  // A new cone limit allows pi/2 on each swing; on the middle axis that is applied as
  // kMiddleSwingMax.
  if (c) c->swing0 = c->swing1 = karma::kPi / 2;
  return c;
}
MdtConstraintID MdtSkeletalCreate(MdtWorldID w) {
  MdtConstraint* c = karma::NewConstraint(w, MdtConstraintTypeSkeletal, "MdtSkeletalCreate");
  // A skeletal joint also starts with a twist limit of pi/2.
  if (c) c->swing0 = c->swing1 = c->twist = karma::kPi / 2;
  return c;
}

MdtConstraintType MdtConstraintGetType(MdtConstraintID c) { return c->type; }

void MdtConstraintSetBodies(MdtConstraintID c, MdtBodyID first, MdtBodyID second) {
  ForConstraint(c, "MdtConstraintSetBodies", {}, [&](MdtConstraint* k) {
    k->body[0] = first;
    k->body[1] = second;
  });
}

MdtBodyID MdtConstraintGetBody(MdtConstraintID c, int index) {
  // Any index other than 0 or 1 gives null.
  return index == 0 || index == 1 ? c->body[index] : nullptr;
}

void MdtConstraintSetPosition(MdtConstraintID c, float x, float y, float z) {
  // Passed to ODE as the joint's anchor each time the constraint is applied.
  ForConstraint(c, "MdtConstraintSetPosition", {x, y, z}, [&](MdtConstraint* k) {
    k->position[0] = x;
    k->position[1] = y;
    k->position[2] = z;
  });
}

void MdtConstraintGetPosition(MdtConstraintID c, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = c->position[i];
}

// A zero or non-finite axis leaves the previous primary axis as it was.
void MdtConstraintSetAxis(MdtConstraintID c, float x, float y, float z) {
  ForConstraint(c, "MdtConstraintSetAxis", {x, y, z},
                [&](MdtConstraint* k) { karma::Normalised(x, y, z, k->primary); });
}

void MdtConstraintSetAxes(MdtConstraintID c, float px, float py, float pz, float ox, float oy,
                          float oz) {
  // Each axis is normalised on its own, so a failing one keeps its old value while the other still
  // changes.
  ForConstraint(c, "MdtConstraintSetAxes", {px, py, pz, ox, oy, oz}, [&](MdtConstraint* k) {
    karma::Normalised(px, py, pz, k->primary);
    karma::Normalised(ox, oy, oz, k->orthogonal);
  });
}

void MdtConstraintGetAxes(MdtConstraintID c, float primary[3], float orthogonal[3]) {
  // Gives the orthogonal axis as it is handed to ODE, made perpendicular, not the raw stored
  // vector.
  karma::Perpendicular(c->primary, c->orthogonal, orthogonal);
  for (int i = 0; i < 3; ++i) primary[i] = c->primary[i];
}

void MdtConstraintEnable(MdtConstraintID c) {
  // Enabling pushes every setting kept so far to ODE at once.
  ForConstraint(c, "MdtConstraintEnable", {}, [](MdtConstraint* k) { k->enabled = true; });
}

void MdtConstraintDisable(MdtConstraintID c) {
  // Disabling skips ForConstraint: it switches the ODE joints off directly and keeps every setting
  // for the next enable.
  CallLog::Record("MdtConstraintDisable");
  if (!c) return;
  c->enabled = false;
  dJointDisable(c->joint);
  if (c->motor) dJointDisable(c->motor);
}

bool MdtConstraintIsEnabled(MdtConstraintID c) { return c->enabled; }

void MdtConstraintDestroy(MdtConstraintID c) {
  CallLog::Record("MdtConstraintDestroy");
  if (!c) return;
  // Removes the constraint from the world's list first, so the world no longer reaches it once it
  // is freed.
  karma::EraseOne(c->world->constraints, c);
  karma::FreeConstraint(c);
}

// ---- hinge limits ----

MdtLimitID MdtHingeGetLimit(MdtConstraintID c) {
  CallLog::Record("MdtHingeGetLimit");
  // Only hinges have a limit; any other constraint, and null, gives null.
  return c && c->type == MdtConstraintTypeHinge ? &c->limit : nullptr;
}

MdtSingleLimitID MdtLimitGetLowerLimit(MdtLimitID l) {
  CallLog::Record("MdtLimitGetLowerLimit");
  // The single limits live inside their constraint and stay valid only as long as it does.
  return &l->lower;
}

MdtSingleLimitID MdtLimitGetUpperLimit(MdtLimitID l) {
  CallLog::Record("MdtLimitGetUpperLimit");
  return &l->upper;
}

bool MdtLimitIsActive(MdtLimitID l) {
  CallLog::Record("MdtLimitIsActive");
  return l->active;
}

void MdtLimitActivateLimits(MdtLimitID l, bool active) {
  // Goes through the owning constraint, so the change reaches ODE at once when the constraint is
  // enabled.
  ForConstraint(l->owner, "MdtLimitActivateLimits", {double(active)},
                [&](MdtConstraint*) { l->active = active; });
}

void MdtSingleLimitSetStop(MdtSingleLimitID l, float radians) {
  // Stored as given; it is clamped to ±pi only when handed to ODE.
  ForConstraint(l->owner, "MdtSingleLimitSetStop", {radians}, [&](MdtConstraint*) { l->stop = radians; });
}

void MdtSingleLimitSetStiffness(MdtSingleLimitID l, float stiffness) {
  // Stored as given; 0 or below on either side removes both hinge stops when applied.
  ForConstraint(l->owner, "MdtSingleLimitSetStiffness", {stiffness},
                [&](MdtConstraint*) { l->stiffness = stiffness; });
}

void MdtSingleLimitSetRestitution(MdtSingleLimitID l, float restitution) {
  ForConstraint(l->owner, "MdtSingleLimitSetRestitution", {restitution}, [&](MdtConstraint*) {
    // Restitution is held in [0, 1], so 1.5 becomes 1, and NaN or infinity becomes 0.
    l->restitution = std::isfinite(restitution) ? std::clamp(restitution, 0.0f, 1.0f) : 0.0f;
  });
}

// These getters give back the raw stored values, not the clamped ones ODE receives.
float MdtSingleLimitGetStop(MdtSingleLimitID l) { return l->stop; }
float MdtSingleLimitGetStiffness(MdtSingleLimitID l) { return l->stiffness; }
float MdtSingleLimitGetRestitution(MdtSingleLimitID l) { return l->restitution; }

// ---- cone limit and skeletal joint ----

// A kept value of the cone limit or skeletal joint: its setter and its getter.
#define KARMA_CONSTRAINT_VALUE(SetName, GetName, field, Type)                       \
  void SetName(MdtConstraintID c, Type v) {                                         \
    ForConstraint(c, #SetName, {double(v)}, [&](MdtConstraint* k) { k->field = v; }); \
  }                                                                                 \
  Type GetName(MdtConstraintID c) { return c->field; }

// Each line makes a logged setter that goes through ForConstraint and an unlogged getter. The cone
// limit and skeletal setters write the same cone stiffness and damping fields.
KARMA_CONSTRAINT_VALUE(MdtConeLimitSetStiffness, MdtConeLimitGetStiffness, coneStiffness, float)
KARMA_CONSTRAINT_VALUE(MdtConeLimitSetDamping, MdtConeLimitGetDamping, coneDamping, float)
KARMA_CONSTRAINT_VALUE(MdtSkeletalSetConePrimaryLimitAngle, MdtSkeletalGetConePrimaryLimitAngle, swing0, float)
KARMA_CONSTRAINT_VALUE(MdtSkeletalSetConeSecondaryLimitAngle, MdtSkeletalGetConeSecondaryLimitAngle, swing1, float)
KARMA_CONSTRAINT_VALUE(MdtSkeletalSetTwistLimitAngle, MdtSkeletalGetTwistLimitAngle, twist, float)
KARMA_CONSTRAINT_VALUE(MdtSkeletalSetConeStiffness, MdtSkeletalGetConeStiffness, coneStiffness, float)
KARMA_CONSTRAINT_VALUE(MdtSkeletalSetConeDamping, MdtSkeletalGetConeDamping, coneDamping, float)
KARMA_CONSTRAINT_VALUE(MdtSkeletalSetTwistStiffness, MdtSkeletalGetTwistStiffness, twistStiffness, float)
KARMA_CONSTRAINT_VALUE(MdtSkeletalSetTwistDamping, MdtSkeletalGetTwistDamping, twistDamping, float)
KARMA_CONSTRAINT_VALUE(MdtSkeletalSetConeLimitOption, MdtSkeletalGetConeLimitOption, coneOption, int32_t)
KARMA_CONSTRAINT_VALUE(MdtSkeletalSetTwistLimitOption, MdtSkeletalGetTwistLimitOption, twistOption, int32_t)
#undef KARMA_CONSTRAINT_VALUE

void MdtConeLimitSetConeHalfAngle(MdtConstraintID c, float radians) {
  // A single half angle sets both swings, so the cone is round.
  ForConstraint(c, "MdtConeLimitSetConeHalfAngle", {radians},
                [&](MdtConstraint* k) { k->swing0 = k->swing1 = radians; });
}
// Gives the first swing only, which differs from the second when the skeletal setters set them
// apart.
float MdtConeLimitGetConeHalfAngle(MdtConstraintID c) { return c->swing0; }
