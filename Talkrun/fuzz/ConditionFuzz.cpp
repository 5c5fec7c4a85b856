// Any text as a condition: parse, evaluate against a small level, tell why it
// gives no bool, release. No crash, no leak, no undefined arithmetic, and the
// telling agrees with the evaluation.
#include <string>

#include "DialogCondition.h"

namespace {

struct Level {
  Level() : Engine("FuzzLevel") {
    UClass* guardClass = DefineScriptClass("TalkrunFuzz", "FuzzGuard", AActor::StaticClass(),
                                           {{"bAlive", CPT_Bool}, {"bAsleep", CPT_Bool}, {"Health", CPT_Int}, {"Morale", CPT_Float},
                                            {"Title", CPT_Str}, {"Enemy", CPT_Object}, {"Mood", CPT_Byte}, {"Faction", CPT_Name}});
    ULevel* level = Engine.GetLevel();
    Context = level->SpawnActor(AActor::StaticClass());
    AActor* guard = level->SpawnActor(guardClass, FName("Guard12"));
    guard->Tag = FName("Guard");
    AActor* other = level->SpawnActor(guardClass, FName("Quest3"));
    other->Tag = FName("Quest");
  }
  UGameEngine Engine;
  AActor* Context;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static Level* level = new Level();
  std::string text(reinterpret_cast<const char*>(Data), Size);
  DialogCondition* condition = new DialogCondition(text.c_str(), static_cast<int32_t>(text.size()));
  bool result = false;
  bool gave = condition->Evaluate(level->Context, result);
  // What a writer is told agrees with what the game does.
  if (condition->WhyNotABool(level->Context).IsEmpty() != gave) __builtin_trap();
  delete condition;
  return 0;
}
