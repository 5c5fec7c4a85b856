/*
 * Registers the abstract entity class and gives the module empty start and stop calls.
 */
#include "Orb/EntEntity.h"

namespace TRV {

TRV_IMPLEMENT_ABSTRACT_CLASS(REntEntity, RObject, RClass)

void ENT_Init() {}

void ENT_Shutdown() {}

}  // namespace TRV
