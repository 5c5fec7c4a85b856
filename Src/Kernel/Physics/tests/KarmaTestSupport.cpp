/*
 * Gives the holder class its class record, its creation hook and the type name KarmaTestHolder;
 * the Karma test entities are built from this object.
 */
#include "KarmaTestSupport.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(RKarmaTestHolder, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RKarmaTestHolder)
void RKarmaTestHolder::StaticClassInit() { sClass->OrbObjClassSetTypeName("KarmaTestHolder"); }

}  // namespace TRV
