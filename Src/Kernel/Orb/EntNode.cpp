/*
 * Holds the runtime class definition for the abstract tree node REntNode, derived from RObject.
 */
#include "Orb/EntNode.h"

namespace TRV {

TRV_IMPLEMENT_ABSTRACT_CLASS(REntNode, RObject, RClass)

}  // namespace TRV
