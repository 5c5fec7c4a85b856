/*
 * Holds the runtime class definition for the abstract REntMaterial, derived from RObject.
 */
#include "Orb/EntMaterial.h"

namespace TRV {

TRV_IMPLEMENT_ABSTRACT_CLASS(REntMaterial, RObject, RClass)

}  // namespace TRV
