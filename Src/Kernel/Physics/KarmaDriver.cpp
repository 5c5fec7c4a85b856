/*
 * Runs Karma ragdoll physics for an ability's entity. StaticClassInit declares the parameters.
 * AbilityInit only checks for a process with an entity, resets the driver and holds the script's
 * blend. The first AbilityEval runs FirstEval, which builds the ground frame, may pose the entity
 * on a base script's first frame, sets up an RKarmaEntityState and publishes it as the entity's
 * KarmaState and KarmaImpulse properties. Later evals step the state by the seconds between script
 * frames, and AbilityExit releases only the properties that still hold this driver's objects, with
 * sPosingDepth shared by every driver in the process.
 */
#include "Physics/KarmaDriver.h"

#include <cmath>
#include <vector>

#include "Abilities/AbilParams.h"
#include "Core/Log.h"
#include "Ent/OrbEntity.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"
#include "Physics/KarmaFrame.h"
#include "Physics/KarmaImpulse.h"
#include "Physics/KarmaState.h"

namespace TRV {

TRV_IMPLEMENT_ABILITY(AKarmaDriver)

namespace {

// Drivers posing their entity on a base script right now: a driver inside that
// base script must not start one of its own (a script naming itself as its base
// would never end).
uint32_t sPosingDepth = 0;

// Returns at once when the parameter could not be added; otherwise writes x, y and z as its three
// values.
void SetDefaults(AClass::IParam* param, float x, float y, float z) {
  if (!param) return;
  param->ParamGetValue(0, true)->ValueSetFloat(x);
  param->ParamGetValue(1, true)->ValueSetFloat(y);
  param->ParamGetValue(2, true)->ValueSetFloat(z);
}

// The defaults below are rotation 2 and translation and scale 0, each naming one of the three
// labels.
void BlendModeParam(AClass* cls, const char* name, int32_t value, const char* description) {
  AClass::IParam* param = cls->AbilityClassAddParamInteger(name, 1, description);
  ABIL_DefaultInt(param, value);
  if (param) param->ParamSetLabels(3, "Keep Existing State", "Apply Karma State", "Use Blend Factor");
}

// The three values of a float parameter; false when the item has no such parameter.
bool ReadVector(AAbility* ability, const char* name, VVec3& out) {
  AClass::IParam* param = ability->AbilityFindParam(name);
  if (!param) return false;
  for (uint32_t i = 0; i < 3; ++i) {
    AClass::IParamValue* value = param->ParamGetValue(i, false);
    // A component with no value reads as 0, so a partly set parameter still yields a vector.
    out[i] = value ? value->ValueGetFloat() : 0.0f;
  }
  return true;
}

// The entity's property `name` when it still holds `object`, else null.
IEntProperty* OwnProperty(REntEntity* entity, const char* name, REntPropertyObject* object) {
  IEntProperty* property = entity ? entity->EntityFindProperty(name) : nullptr;
  // Compares the object too, so a property of the same name that now holds another owner's object
  // is left alone.
  return property && property->PropertyGetObject() == object ? property : nullptr;
}

}  // namespace

void AKarmaDriver::StaticClassInit() {
  sClass->AbilityClassSetNames("KarmaDriver", "Karma Ragdoll Driver");
  sClass->AbilityClassSetCategoryName("Karma Abilities");
  sClass->AbilityClassSetDescription(
      "Background driver enabling Karma Ragdoll Physics on an entity which has\n"
      "a supporting Physical Ragdoll object connected to a blueprint attribute.");
  // Given in world space; FirstEval turns it into Karma's frame before handing it to the world.
  SetDefaults(sClass->AbilityClassAddParamFloat("Gravity", 3, "World gravity vector"), 0.0f, -9.81f, 0.0f);
  SetDefaults(sClass->AbilityClassAddParamFloat("GroundPlaneOffset", 3,
                                                "World offset of the ground plane; only used within the editor"),
              0.0f, -100.0f, 0.0f);
  SetDefaults(sClass->AbilityClassAddParamFloat("GroundPlaneNormal", 3,
                                                "World normal of the ground plane; only used within the editor"),
              0.0f, 1.0f, 0.0f);
  ABIL_DefaultText(sClass->AbilityClassAddParamString(
                       "RagdollAttribute", 1, "Name of entity attribute pointing to Physical Ragdoll object to use"),
                   "Ragdoll");
  ABIL_DefaultInt(sClass->AbilityClassAddParamBoolean(
                      "HasRootMotion", 1,
                      "Indicates that motion of the mesh root should be expected; used during external events"),
                  0);
  ABIL_DefaultText(sClass->AbilityClassAddParamString(
                       "BaseScript", 1,
                       "Name of optional script whose first frame should be used as a starting point during setup"),
                   "");
  BlendModeParam(sClass, "RotationBlendMode", 2, "Blending mode used for rotations when blending in Karma's node state");
  BlendModeParam(sClass, "TranslationBlendMode", 0,
                 "Blending mode used for translations when blending in Karma's node state");
  BlendModeParam(sClass, "ScaleBlendMode", 0, "Blending mode used for scalings when blending in Karma's node state");
}

// Seconds to step from `last` to `frame`, where a lower `frame` means the script looped. For
// example, last 95, frame 5, count 100 and rate 25 give 5 + ceil(90/100)*100 = 105, so (105-95)/25
// = 0.4 s.
float AKarmaDriver::StaticStepSeconds(float last, float frame, float count, float rate) {
  // The negated comparisons also send NaN to a zero step.
  if (!(count > 0.0f) || !(rate > 0.0f) || !std::isfinite(count) || !std::isfinite(rate)) return 0.0f;
  // The loop of whole scripts in one go: a tiny count against a large gap must not
  // spin, and adding it may not even move the frame.
  if (frame < last) frame += std::ceil((last - frame) / count) * count;
  // If float rounding leaves `frame` short of `last`, the step becomes zero rather than negative.
  if (frame < last) frame = last;
  return (frame - last) / rate;
}

bool AKarmaDriver::AbilityInit() {
  IEntScriptThread* thread = AbilityGetThread();
  IEntScriptProcess* process = thread ? thread->EntScriptThreadGetProcess() : nullptr;
  if (!process || !process->EntScriptProcessGetEntity()) return false;
  mState = nullptr;
  mImpulseProp = nullptr;
  // Seeds the frame that the first step is measured from.
  mLastFrame = thread->EntScriptThreadGetFrame();
  // Setup is deferred to the first AbilityEval, which runs FirstEval.
  mInitialised = false;
  // The blend stays put until the ragdoll exists, so a script blending into it
  // does not start early.
  process->EntScriptProcessSetFlags(process->EntScriptProcessGetFlags() | PROCESS_HOLD_BLEND);
  return true;
}

bool AKarmaDriver::FirstEval(IEntScriptProcess* process, REntEntity* entity) {
  // Waits while another KarmaState is on the entity or a base script is being posed. mInitialised
  // stays false, so the next eval tries again with the blend still held.
  if (entity->EntityFindProperty("KarmaState") || sPosingDepth > 0) {
    process->EntScriptProcessSetFlags(process->EntScriptProcessGetFlags() | PROCESS_HOLD_BLEND);
    return false;
  }
  mInitialised = true;
  // From here setup is never retried, even if it fails below.
  process->EntScriptProcessSetFlags(process->EntScriptProcessGetFlags() & ~uint32_t(PROCESS_HOLD_BLEND));

  VCoords3 ground;
  ReadVector(this, "GroundPlaneOffset", ground.origin);
  VVec3 n;
  if (ReadVector(this, "GroundPlaneNormal", n)) {
    // Only a positive, finite length is normalised; otherwise the ground keeps its default axes.
    if (n.Length2() > 0.0f && std::isfinite(n.Length2())) {
      const VVec3 z = n / n.Length();
      // Takes world up as the helper axis unless z is nearly parallel to it (|dot| > 0.999), where
      // the cross product would be close to zero.
      const VVec3 u = std::fabs(z | VVec3(0, 1, 0)) > 0.999f ? VVec3(1, 0, 0) : VVec3(0, 1, 0);
      VVec3 x = u ^ z;
      x.Normalize();
      VVec3 y = z ^ x;
      y.Normalize();
      ground.axes = VAxes3(x, y, z);
    } else {
      LOG_Warnf("KarmaDriver: the ground plane's normal has no direction; the plane is left level");
    }
  }

  const char* baseName = ABIL_ParamText(this, "BaseScript");
  IEntScript* base = *baseName ? entity->EntityGetScriptNamed(baseName) : nullptr;
  // A restored process skips the base pose.
  const bool useBase = base && !(process->EntScriptProcessGetFlags() & PROCESS_RESTORED);
  std::vector<VCoords3> pose;
  const uint32_t nodeCount = entity->EntityGetNodeCount();
  if (useBase) {
    // The current pose is saved so that the base script's pose is seen only by KarmaStateSetup and
    // is undone afterwards.
    pose.resize(nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i)
      if (REntNode* node = entity->EntityGetNode(i, false)) pose[i] = node->NodeGetCoords(false);
    if (IEntScriptProcess* posing = base->EntScriptSpawnProcess(entity)) {
      ++sPosingDepth;
      // Frame 0 at full blend with no blend time puts the entity exactly on the script's first
      // frame in one eval.
      posing->EntScriptProcessSetFrame(0.0f);
      posing->EntScriptProcessSetBlend(1.0f);
      posing->EntScriptProcessSetBlendTime(0.0f);
      posing->EntScriptProcessEval();
      // The posing process serves only this one eval.
      delete posing;
      --sPosingDepth;
    }
  }

  mState = new RKarmaEntityState;
  const int32_t scaleMode = ABIL_ParamInt(this, "ScaleBlendMode", 0);
  const int32_t translationMode = ABIL_ParamInt(this, "TranslationBlendMode", 0);
  const int32_t rotationMode = ABIL_ParamInt(this, "RotationBlendMode", 0);
  const bool hasRootMotion = ABIL_ParamInt(this, "HasRootMotion", 0) != 0;
  // The text is read last: parameter texts share one buffer.
  const char* attribute = ABIL_ParamText(this, "RagdollAttribute");
  if (!mState->KarmaStateSetup(entity, ground, attribute, hasRootMotion, rotationMode, translationMode, scaleMode)) {
    // After a failed setup the nodes are still restored before returning false, and later evals
    // stop at the null state.
    delete mState;
    mState = nullptr;
  }

  if (useBase)
    for (uint32_t i = 0; i < nodeCount && i < pose.size(); ++i)
      if (REntNode* node = entity->EntityGetNode(i, false)) node->NodeSetCoords(pose[i], false);
  if (!mState) return false;

  VVec3 g;
  if (ReadVector(this, "Gravity", g)) {
    // Gravity is converted to a direction in Karma's frame before it is set on the world.
    const VVec3 k = KarmaDirFromWorld(mState->KarmaStateGetFrame(), g);
    MdtWorldSetGravity(mState->KarmaStateGetWorld(), k.x, k.y, k.z);
  }
  entity->EntityAddProperty("KarmaState", mState, 0);
  // An impulse queue already on the entity is reused, and mImpulseProp stays null so that
  // AbilityExit leaves that queue alone.
  if (!entity->EntityFindProperty("KarmaImpulse")) {
    mImpulseProp = new RKarmaImpulseProp;
    entity->EntityAddProperty("KarmaImpulse", mImpulseProp, 0);
  }
  return true;
}

bool AKarmaDriver::AbilityEval() {
  IEntScriptThread* thread = AbilityGetThread();
  IEntScriptProcess* process = thread ? thread->EntScriptThreadGetProcess() : nullptr;
  REntEntity* entity = process ? process->EntScriptProcessGetEntity() : nullptr;
  if (!mInitialised) {
    if (!entity) return false;
    if (!FirstEval(process, entity)) return false;
  }
  if (!mState) return false;

  IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
  const float frame = thread->EntScriptThreadGetFrame();
  // Without a script there is no rate, so the step is zero.
  const float dt = script ? StaticStepSeconds(mLastFrame, frame, script->EntScriptGetFrameCount(),
                                              script->EntScriptGetFrameRate())
                          : 0.0f;
  // Stored only after the step is computed, so the next eval measures from this frame.
  mLastFrame = frame;
  return mState->KarmaStateEval(dt, process->EntScriptProcessGetBlend());
}

bool AKarmaDriver::AbilityExit() {
  REntEntity* entity = AbilityGetEntity();
  bool result = true;
  // A property someone else removed took its object with it: only what is still
  // on the entity is this driver's to release.
  if (IEntProperty* state = OwnProperty(entity, "KarmaState", mState)) {
    // The state is released before its property is destroyed, and its result becomes the exit's
    // result.
    result = mState->KarmaStateRelease();
    state->PropertyDestroy();
  }
  if (IEntProperty* queue = OwnProperty(entity, "KarmaImpulse", mImpulseProp)) queue->PropertyDestroy();
  // Cleared whether or not the properties were still this driver's.
  mState = nullptr;
  mImpulseProp = nullptr;
  return result;
}

}  // namespace TRV
