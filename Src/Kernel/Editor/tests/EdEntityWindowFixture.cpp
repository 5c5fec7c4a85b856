/*
 * Implements the class records of the header's evaluation-counting ability and scripted-agent
 * workspace object, setting the names each class registers under.
 */
#include "Editor/tests/EdEntityWindowFixture.h"

TRV_IMPLEMENT_ABILITY(AEdTestEvalCount)
void AEdTestEvalCount::StaticClassInit() { sClass->AbilityClassSetNames("EdTestEvalCount", "Eval Count Test"); }

// The header's MakeHero creates this object through StaticNew and attaches it to the hero
// blueprint as its "Agent".
TRV_IMPLEMENT_CLASS_RECORD(REdTestScriptedAgent, ROrbAgentBase, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(REdTestScriptedAgent)
void REdTestScriptedAgent::StaticClassInit() { sClass->OrbObjClassSetTypeName("EdTestScriptedAgent"); }
