/*
 * Registers the six abstract bases, each under its own name with ROrbObject as super class and
 * ROrbObjectClass as its class record type.
 */
#include "Orb/OrbEntityBases.h"

namespace TRV {

TRV_IMPLEMENT_ABSTRACT_CLASS(ROrbBlueprintBase, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_ABSTRACT_CLASS(ROrbModelBase, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_ABSTRACT_CLASS(ROrbTrianglesBase, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_ABSTRACT_CLASS(ROrbNormalFramesBase, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_ABSTRACT_CLASS(ROrbPointFramesBase, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_ABSTRACT_CLASS(ROrbAgentBase, ROrbObject, ROrbObjectClass)

}  // namespace TRV
