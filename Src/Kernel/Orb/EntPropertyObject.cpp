/*
 * Holds the runtime class definition for the abstract REntPropertyObject, derived from RObject.
 */
#include "Orb/EntPropertyObject.h"

namespace TRV {

TRV_IMPLEMENT_ABSTRACT_CLASS(REntPropertyObject, RObject, RClass)

}  // namespace TRV
