/*
 * Registers the lockable test ragdoll's class record, giving it the type name LockableRagdoll and
 * ROrbRagdollData as data class.
 */
#include "RagdollTestSupport.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(RLockableRagdoll, ROrbRagdoll, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(RLockableRagdoll)
void RLockableRagdoll::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("LockableRagdoll");
  sClass->OrbObjClassSetDataClass(ROrbRagdollData::StaticGetClass());
}

}  // namespace TRV
