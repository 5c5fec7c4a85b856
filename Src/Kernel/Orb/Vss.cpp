/*
 * Registers each of the five abstract source-control classes with the class system, under its
 * parent class.
 */
#include "Orb/Vss.h"

namespace TRV {

TRV_IMPLEMENT_ABSTRACT_CLASS(RVssItem, RObject, RClass)
TRV_IMPLEMENT_ABSTRACT_CLASS(RVssFile, RVssItem, RClass)
TRV_IMPLEMENT_ABSTRACT_CLASS(RVssProject, RVssItem, RClass)
TRV_IMPLEMENT_ABSTRACT_CLASS(RVssItemList, RObject, RClass)
TRV_IMPLEMENT_ABSTRACT_CLASS(RVssDatabase, RObject, RClass)

}  // namespace TRV
