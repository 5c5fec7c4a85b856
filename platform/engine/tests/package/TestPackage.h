// A small native package for the engine tests: an actor class with natives,
// script-visible fields and an event.
#pragma once

#include "engine/Engine.h"

struct FTestRecord {
  int32_t Value = 0;
  FString Label;
};

class ATestActor : public AActor {
  DECLARE_CLASS(ATestActor, AActor, 0, EngineTest)
  // Script-visible fields.
  union {
    struct {
      BITFIELD bAlive : 1;
      BITFIELD bAngry : 1;
    };
    BITFIELD TestFlags = 0;
  };
  int32_t Health = 0;
  float Speed = 0;
  FString Title;
  AActor* Enemy = nullptr;
  uint8_t Mood = 0;
  // Not script-visible.
  int32_t Ticks = 0;
  FTestRecord LastRecord;

  int Tick(float DeltaTime, ELevelTick TickType) override;

  // Natives.
  void execDescribe(FFrame& Stack, void* Result);    // (str, optional bool upper, optional str suffix) -> str
  void execGather(FFrame& Stack, void* Result);      // (actor, name, actors by value, out strs)
  void execBumpRecord(FFrame& Stack, void* Result);  // (record by reference) -> int

  // Raises "Ping" with (int Value, int Result) and returns the script's result.
  int32_t eventPing(int32_t Value);
};
