/*
 * Registers ATestGuard's fields under their script names and kinds; both flags point at GuardFlags
 * and are told apart by the fourth value, 1 or 2.
 */
#include "TalkrunTestSupport.h"

namespace talkruntest {

static const FNativePropertyDef GuardProperties[] = {
    {"bAlive", CPT_Bool, offsetof(ATestGuard, GuardFlags), 1},
    {"bAsleep", CPT_Bool, offsetof(ATestGuard, GuardFlags), 2},
    {"Health", CPT_Int, offsetof(ATestGuard, Health)},
    {"Morale", CPT_Float, offsetof(ATestGuard, Morale)},
    {"Title", CPT_Str, offsetof(ATestGuard, Title)},
    {"Enemy", CPT_Object, offsetof(ATestGuard, Enemy), 0, &AActor::StaticClass},
    {"Mood", CPT_Byte, offsetof(ATestGuard, Mood)},
    {"Faction", CPT_Name, offsetof(ATestGuard, Faction)},
};
// The 8 is the table's entry count.
IMPLEMENT_CLASS_PROPERTIES(ATestGuard, GuardProperties, 8)

}  // namespace talkruntest
