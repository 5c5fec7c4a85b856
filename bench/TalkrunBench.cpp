// The conversation runtime's hot paths: parsing conditions, and evaluating one in
// a level of 1,000 actors beside a hand-written C++ function doing the same reads.
#include <benchmark/benchmark.h>

#include "DialogCondition.h"

namespace {

struct Quest {
  UClass* GuardClass;
  UClass* QuestClass;
};

Quest Classes() {
  static Quest q = {
      DefineScriptClass("TalkrunBench", "BenchGuard", AActor::StaticClass(), {{"Health", CPT_Int}}),
      DefineScriptClass("TalkrunBench", "BenchQuest", AActor::StaticClass(), {{"Stage", CPT_Int}}),
  };
  return q;
}

int32_t& IntField(UObject* Object, UClass* Class, const char* Name) {
  UProperty* p = FindField(Class, Name);
  return *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(Object) + p->Offset);
}

// 998 plain actors, then the guard and the quest at the end of the list.
struct BenchLevel {
  BenchLevel() : Engine("BenchLevel") {
    ULevel* level = Engine.GetLevel();
    Context = level->SpawnActor(AActor::StaticClass());
    while (level->Actors.Num() < 998) level->SpawnActor(AActor::StaticClass())->Tag = FName("Crowd");
    Guard = level->SpawnActor(Classes().GuardClass);
    Guard->Tag = FName("Guard");
    QuestActor = level->SpawnActor(Classes().QuestClass, FName("Quest12"));
    IntField(Guard, Classes().GuardClass, "Health") = 75;
    IntField(QuestActor, Classes().QuestClass, "Stage") = 3;
  }
  UGameEngine Engine;
  AActor* Context;
  AActor* Guard;
  AActor* QuestActor;
};

const char kCondition[] = "'Guard'.Health > 50 && Quest12.Stage == 3";

void BM_ParseCondition(benchmark::State& state) {
  for (auto _ : state) {
    PLUME::IPrsNode* tree = ParseExpression(kCondition);
    benchmark::DoNotOptimize(tree);
    tree->Release();
  }
}
BENCHMARK(BM_ParseCondition);

void BM_EvaluateCondition(benchmark::State& state) {
  BenchLevel level;
  DialogCondition condition(kCondition, sizeof kCondition - 1);
  for (auto _ : state) {
    bool result = false;
    condition.Evaluate(level.Context, result);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_EvaluateCondition);

// The same reads by hand: the first actor tagged Guard, its Health property; the
// object Quest12 of the level's package, its Stage property.
bool HandWritten(AActor* Context) {
  FName guardTag("Guard", FNAME_Find);
  AActor* guard = nullptr;
  for (AActor* a : Context->GetLevel()->Actors)
    if (a && a->Tag == guardTag) {
      guard = a;
      break;
    }
  UObject* quest = UObject::StaticFindObject(UObject::StaticClass(), Context->GetLevel()->GetOuter(), "Quest12");
  if (!guard || !quest) return false;
  UProperty* health = FindField(guard->GetClass(), "Health");
  UProperty* stage = FindField(quest->GetClass(), "Stage");
  int32_t h = 0, s = 0;
  health->CopySingleValue(&h, reinterpret_cast<uint8_t*>(guard) + health->Offset);
  stage->CopySingleValue(&s, reinterpret_cast<uint8_t*>(quest) + stage->Offset);
  return h > 50 && s == 3;
}

void BM_HandWrittenCondition(benchmark::State& state) {
  BenchLevel level;
  for (auto _ : state) benchmark::DoNotOptimize(HandWritten(level.Context));
}
BENCHMARK(BM_HandWrittenCondition);

}  // namespace
