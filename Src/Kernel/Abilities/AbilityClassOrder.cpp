// The order in which the ability library's classes enter the class list.
//
// Every class below also registers from its own file's static initialiser, but the
// order of initialisers across files is open, and the order of the list shows: the
// script loader takes the first class of a command name, and the editor lists the
// categories in the order of their first class. This list runs right after the
// kernel's own list and before every ordinary initialiser, reaching the classes in
// their fixed order; their own initialisers then find the records made.
//
// Whatever a class's set-up touches (the shared-string table, the category
// registry, object classes such as the scripts object) is built on first use, so
// running this early is safe.
#include "Abilities/AbilBoneFrames.h"
#include "Abilities/AbilBoneMotion.h"
#include "Abilities/AbilBoneRotator.h"
#include "Abilities/AbilChildScript.h"
#include "Abilities/AbilHideEntity.h"
#include "Abilities/AbilLipsync.h"
#include "Abilities/AbilMaterial.h"
#include "Abilities/AbilNodeFilter.h"
#include "Abilities/AbilNodeLook.h"
#include "Abilities/AbilNodeReach.h"
#include "Abilities/AbilNodeScale.h"
#include "Abilities/AbilPlaySound.h"
#include "Abilities/AbilPoint.h"
#include "Abilities/AbilSurfaceWalkers.h"
#include "Abilities/AbilWalkerAttachment.h"
#include "Abilities/OrbLipsyncCurve.h"
#include "Core/Class.h"
#include "Physics/KarmaDriver.h"
#include "Physics/KarmaImpulse.h"

namespace TRV {

namespace {

struct SAbilityClassOrder {
  SAbilityClassOrder() {
    // The physics abilities go first, here, so that "Karma Abilities" is the first
    // category of the editor's list.
    AKarmaDriver::StaticGetClass();
    AKarmaImpulse::StaticGetClass();

    // Lip-sync: the curve data and object classes, the "ImportVisemeText" command,
    // AApplyLipsyncCurve, then the scripts commands "BatchImportVisemeText" and
    // "BatchImportVisemeText_Disabled".
    ROrbLipsyncCurveData::StaticGetClass();
    ROrbLipsyncCurve::StaticGetClass();
    LIPSYNC_RegisterImportCommand();
    AApplyLipsyncCurve::StaticGetClass();
    LIPSYNC_RegisterBatchCommands();
    AExecChildScript::StaticGetClass();
    RAbilHideEntityProp::StaticGetClass();
    AHideEntity::StaticGetClass();
    RSurfaceWalkerAttachment::StaticGetClass();
    ASurfaceWalkers::StaticGetClass();
    AMaterialColorTest::StaticGetClass();
    AMaterialAlphaFader::StaticGetClass();
    APlaySound::StaticGetClass();
    AApplyBoneFrames::StaticGetClass();
    ANodeActivate::StaticGetClass();
    ABoneRotator::StaticGetClass();
    ABoneRotator2::StaticGetClass();
    ABoneTranslator::StaticGetClass();
    ABoneOscillatorTest::StaticGetClass();
    ABoneNoiseTest::StaticGetClass();
    ANodeScale::StaticGetClass();
    ANodeGravity::StaticGetClass();
    ANodeReach::StaticGetClass();
    ANodeLook::StaticGetClass();
    ANodeLook2::StaticGetClass();
    APointGravity::StaticGetClass();
    APointShockwave::StaticGetClass();
    APointRippler::StaticGetClass();
    APointFlattener::StaticGetClass();
    APointPlumper::StaticGetClass();
  }
};

TRV_REGISTRATION_ORDER_ABILITIES SAbilityClassOrder sAbilityClassOrder;

}  // namespace

}  // namespace TRV
