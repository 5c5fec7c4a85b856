// Dynamics: worlds, rigid bodies, constraints and their limits, contact parameters.
//
// Every handle is owned by the world it was made in; destroying a world frees its
// bodies and constraints too. Orientations are given as three rows, each row one
// body axis in the world's space. Angles are radians, times seconds.
#pragma once

#include <cstdint>

typedef struct MdtWorld* MdtWorldID;
typedef struct MdtBody* MdtBodyID;
typedef struct MdtConstraint* MdtConstraintID;
typedef struct MdtLimit* MdtLimitID;
typedef struct MdtSingleLimit* MdtSingleLimitID;
typedef struct MdtContactParams* MdtContactParamsID;

// Kinds of constraint, as MdtConstraintGetType reports them.
enum MdtConstraintType : int32_t {
  MdtConstraintTypeBSJoint = 0,
  MdtConstraintTypeUniversal = 1,
  MdtConstraintTypeHinge = 2,
  MdtConstraintTypeConeLimit = 3,
  MdtConstraintTypeSkeletal = 4,
};

// Contact types: no friction, friction along one direction, friction in both.
enum MdtContactType : int32_t {
  MdtContactTypeFrictionZero = 0,
  MdtContactTypeFriction1D = 1,
  MdtContactTypeFriction2D = 2,
};

// Friction models: the friction value is a maximum force (box friction), or a
// coefficient multiplied by the normal force.
enum MdtFrictionModel : int32_t {
  MdtFrictionModelBox = 0,
  MdtFrictionModelNormalForce = 1,
};

// ---- world ----

// A new world holding at most maxBodies bodies and maxConstraints constraints. The
// two scales are kept for the caller's reference. Gravity starts at (0, 0, 0).
// Returns null when a maximum is 0. The caller owns it (MdtWorldDestroy).
MdtWorldID MdtWorldCreate(uint32_t maxBodies, uint32_t maxConstraints, float lengthScale,
                          float massScale);
// Frees the world with every body and constraint still in it.
void MdtWorldDestroy(MdtWorldID world);
void MdtWorldSetGravity(MdtWorldID world, float x, float y, float z);
void MdtWorldGetGravity(MdtWorldID world, float out[3]);
// Integrates all enabled bodies under gravity, contacts and constraints by dt
// seconds. Impulses added since the last step act first. dt <= 0 does nothing.
void MdtWorldStep(MdtWorldID world, float dt);
// Bodies and constraints that exist in the world (enabled or not).
uint32_t MdtWorldGetBodyCount(MdtWorldID world);
uint32_t MdtWorldGetConstraintCount(MdtWorldID world);

// ---- bodies ----

// A new disabled body at the origin, with identity orientation, mass 1 and the
// inertia of a solid sphere of radius 1. Null past the world's maximum.
MdtBodyID MdtBodyCreate(MdtWorldID world);
// Frees the body; constraints on it lose it and collision models stop following it.
void MdtBodyDestroy(MdtBodyID body);
void MdtBodyEnable(MdtBodyID body);
void MdtBodyDisable(MdtBodyID body);
bool MdtBodyIsEnabled(MdtBodyID body);
// Position of the centre of mass.
void MdtBodySetPosition(MdtBodyID body, float x, float y, float z);
void MdtBodyGetPosition(MdtBodyID body, float out[3]);
// Orientation: rows[i] is the body's axis i.
void MdtBodySetOrientation(MdtBodyID body, const float rows[3][3]);
void MdtBodyGetOrientation(MdtBodyID body, float rows[3][3]);
// Mass; the inertia stays that of a solid sphere of radius 1, scaled with the mass.
// A mass that is not a positive finite number is ignored.
void MdtBodySetMass(MdtBodyID body, float mass);
float MdtBodyGetMass(MdtBodyID body);
void MdtBodySetLinearVelocity(MdtBodyID body, float x, float y, float z);
void MdtBodyGetLinearVelocity(MdtBodyID body, float out[3]);
void MdtBodyGetAngularVelocity(MdtBodyID body, float out[3]);
// A linear impulse through the centre of mass: at the start of the next step the
// linear velocity changes by the impulse divided by the mass. Impulses add up.
void MdtBodyAddImpulse(MdtBodyID body, float x, float y, float z);

// ---- constraints ----

// New constraints of each kind, not yet joined to the world (MdtConstraintEnable).
// Null past the world's maximum.
MdtConstraintID MdtBSJointCreate(MdtWorldID world);
MdtConstraintID MdtUniversalCreate(MdtWorldID world);
MdtConstraintID MdtHingeCreate(MdtWorldID world);
MdtConstraintID MdtConeLimitCreate(MdtWorldID world);
MdtConstraintID MdtSkeletalCreate(MdtWorldID world);
MdtConstraintType MdtConstraintGetType(MdtConstraintID c);
// The two bodies joined; a null body stands for the world itself.
void MdtConstraintSetBodies(MdtConstraintID c, MdtBodyID first, MdtBodyID second);
MdtBodyID MdtConstraintGetBody(MdtConstraintID c, int index);
// The joint's position, in world space, for both bodies.
void MdtConstraintSetPosition(MdtConstraintID c, float x, float y, float z);
void MdtConstraintGetPosition(MdtConstraintID c, float out[3]);
// The primary axis (hinge axis, cone axis). Axes are normalised; a zero or
// non-finite axis is ignored.
void MdtConstraintSetAxis(MdtConstraintID c, float x, float y, float z);
// Primary and orthogonal axes (universal: the first body's and the second body's
// axis; skeletal: the twist axis and a reference across it).
void MdtConstraintSetAxes(MdtConstraintID c, float px, float py, float pz, float ox, float oy,
                          float oz);
void MdtConstraintGetAxes(MdtConstraintID c, float primary[3], float orthogonal[3]);
// Joins the constraint to the world with its current settings, or takes it out.
void MdtConstraintEnable(MdtConstraintID c);
void MdtConstraintDisable(MdtConstraintID c);
bool MdtConstraintIsEnabled(MdtConstraintID c);
// Frees the constraint.
void MdtConstraintDestroy(MdtConstraintID c);

// ---- hinge limits ----

// The hinge's limit (owned by the hinge); null for another kind of constraint.
MdtLimitID MdtHingeGetLimit(MdtConstraintID hinge);
MdtSingleLimitID MdtLimitGetLowerLimit(MdtLimitID limit);
MdtSingleLimitID MdtLimitGetUpperLimit(MdtLimitID limit);
bool MdtLimitIsActive(MdtLimitID limit);
// Switches both stops on or off. Active stops are held within [-pi, pi].
void MdtLimitActivateLimits(MdtLimitID limit, bool active);
// Stop angle; stiffness (the largest float is a hard stop, a smaller positive value
// a spring, 0 or less no stop force); restitution, kept within [0, 1].
void MdtSingleLimitSetStop(MdtSingleLimitID l, float radians);
void MdtSingleLimitSetStiffness(MdtSingleLimitID l, float stiffness);
void MdtSingleLimitSetRestitution(MdtSingleLimitID l, float restitution);
float MdtSingleLimitGetStop(MdtSingleLimitID l);
float MdtSingleLimitGetStiffness(MdtSingleLimitID l);
float MdtSingleLimitGetRestitution(MdtSingleLimitID l);

// ---- cone limit ----
//
// A ball joint whose second body may swing at most the half-angle away from the
// primary axis. The cone is approximated by limiting the two swing angles each to
// +-half-angle (a square cone); twist is free. Damping is a resisting torque of at
// most that value.
void MdtConeLimitSetConeHalfAngle(MdtConstraintID c, float radians);
void MdtConeLimitSetStiffness(MdtConstraintID c, float stiffness);
void MdtConeLimitSetDamping(MdtConstraintID c, float damping);
float MdtConeLimitGetConeHalfAngle(MdtConstraintID c);
float MdtConeLimitGetStiffness(MdtConstraintID c);
float MdtConeLimitGetDamping(MdtConstraintID c);

// ---- skeletal joint ----
//
// A ball joint with two swing limits (primary: swing about the orthogonal axis,
// secondary: swing about the axis across both) and a twist limit about the primary
// axis. The two option values are kept as given and not interpreted.
void MdtSkeletalSetConePrimaryLimitAngle(MdtConstraintID c, float radians);
void MdtSkeletalSetConeSecondaryLimitAngle(MdtConstraintID c, float radians);
void MdtSkeletalSetTwistLimitAngle(MdtConstraintID c, float radians);
void MdtSkeletalSetConeStiffness(MdtConstraintID c, float stiffness);
void MdtSkeletalSetConeDamping(MdtConstraintID c, float damping);
void MdtSkeletalSetTwistStiffness(MdtConstraintID c, float stiffness);
void MdtSkeletalSetTwistDamping(MdtConstraintID c, float damping);
void MdtSkeletalSetConeLimitOption(MdtConstraintID c, int32_t option);
void MdtSkeletalSetTwistLimitOption(MdtConstraintID c, int32_t option);
float MdtSkeletalGetConePrimaryLimitAngle(MdtConstraintID c);
float MdtSkeletalGetConeSecondaryLimitAngle(MdtConstraintID c);
float MdtSkeletalGetTwistLimitAngle(MdtConstraintID c);
float MdtSkeletalGetConeStiffness(MdtConstraintID c);
float MdtSkeletalGetConeDamping(MdtConstraintID c);
float MdtSkeletalGetTwistStiffness(MdtConstraintID c);
float MdtSkeletalGetTwistDamping(MdtConstraintID c);
int32_t MdtSkeletalGetConeLimitOption(MdtConstraintID c);
int32_t MdtSkeletalGetTwistLimitOption(MdtConstraintID c);

// ---- contact parameters (owned by a bridge, one set per material pair) ----

// New parameters: no friction, box model, friction 0.
void MdtContactParamsSetType(MdtContactParamsID p, MdtContactType type);
void MdtContactParamsSetFriction(MdtContactParamsID p, float friction);  // both directions
void MdtContactParamsSetFrictionModel(MdtContactParamsID p, MdtFrictionModel model);
MdtContactType MdtContactParamsGetType(MdtContactParamsID p);
float MdtContactParamsGetFriction(MdtContactParamsID p);
MdtFrictionModel MdtContactParamsGetFrictionModel(MdtContactParamsID p);
