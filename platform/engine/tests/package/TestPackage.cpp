/*
 * Implements the test package's ATestActor. Its script-visible fields are described by a property
 * table. Tick counts calls and then defers to AActor. Three natives read their arguments off the
 * script frame with the P_GET macros. The Ping event wrapper packs a parameter block for
 * ProcessEvent.
 */
#include "TestPackage.h"

// bAlive and bAngry share the TestFlags offset and are told apart by masks 1 and 2.
static const FNativePropertyDef TestActorProperties[] = {
    {"bAlive", CPT_Bool, offsetof(ATestActor, TestFlags), 1},
    {"bAngry", CPT_Bool, offsetof(ATestActor, TestFlags), 2},
    {"Health", CPT_Int, offsetof(ATestActor, Health)},
    {"Speed", CPT_Float, offsetof(ATestActor, Speed)},
    {"Title", CPT_Str, offsetof(ATestActor, Title)},
    {"Enemy", CPT_Object, offsetof(ATestActor, Enemy), 0, &AActor::StaticClass},
    {"Mood", CPT_Byte, offsetof(ATestActor, Mood)},
};
// The 7 must equal the number of entries in the table.
IMPLEMENT_CLASS_PROPERTIES(ATestActor, TestActorProperties, 7)

int ATestActor::Tick(float DeltaTime, ELevelTick TickType) {
  ++Ticks;
  return Super::Tick(DeltaTime, TickType);
}

void ATestActor::execDescribe(FFrame& Stack, void* Result) {
  P_GET_STR(Text);
  // Optional parameters take the default given here when the call omits them.
  P_GET_UBOOL_OPTX(bUpper, false);
  P_GET_STR_OPTX(Suffix, "!");
  P_FINISH;
  *static_cast<FString*>(Result) = (bUpper ? Text.Caps() : Text) + Suffix;
}

void ATestActor::execGather(FFrame& Stack, void* Result) {
  P_GET_OBJECT(AActor, Other);
  P_GET_NAME(Label);
  P_GET_TARRAY(AActor*, Actors);
  P_GET_TARRAY_REF(FString, Out);
  P_FINISH;
  Out->AddItem(Other ? FString(Other->GetName()) : FString("None"));
  Out->AddItem(*Label);
  for (AActor* a : Actors) Out->AddItem(a ? a->GetName() : "None");
  Actors.Empty();  // a copy: the caller's array keeps its items
}

void ATestActor::execBumpRecord(FFrame& Stack, void* Result) {
  P_GET_STRUCT_REF(FTestRecord, Record);
  P_FINISH;
  Record->Value += 1;
  LastRecord = *Record;
  *static_cast<int32_t*>(Result) = Record->Value;
}

// Registration order fixes the order that the binding test checks.
IMPLEMENT_FUNCTION(ATestActor, -1, execDescribe)
IMPLEMENT_FUNCTION(ATestActor, -1, execGather)
IMPLEMENT_FUNCTION(ATestActor, -1, execBumpRecord)

int32_t ATestActor::eventPing(int32_t Value) {
  // Script reads Value at word 0 and writes Result at word 1, which starts at 0.
  struct {
    int32_t Value;
    int32_t Result;
  } Parms{Value, 0};
  ProcessEvent(FindFunctionChecked(FName("Ping")), &Parms);
  return Parms.Result;
}
