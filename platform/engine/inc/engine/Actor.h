// Actors, levels, the game loop and packages.
#pragma once

#include <cmath>

#include "engine/Script.h"

struct FVector {
  float X = 0, Y = 0, Z = 0;
  FVector() = default;
  FVector(float InX, float InY, float InZ) : X(InX), Y(InY), Z(InZ) {}
  FVector operator+(const FVector& V) const { return {X + V.X, Y + V.Y, Z + V.Z}; }
  FVector operator-(const FVector& V) const { return {X - V.X, Y - V.Y, Z - V.Z}; }
  FVector operator*(float S) const { return {X * S, Y * S, Z * S}; }
  FVector operator/(float S) const { return {X / S, Y / S, Z / S}; }
  bool operator==(const FVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
  float Size() const { return std::sqrt(X * X + Y * Y + Z * Z); }
};

struct FRotator {
  int32_t Pitch = 0, Yaw = 0, Roll = 0;
};

enum ELevelTick {
  LEVELTICK_TimeOnly = 0,
  LEVELTICK_ViewportsOnly = 1,
  LEVELTICK_All = 2,
};

class ULevel;
class ALevelInfo;

class AActor : public UObject {
  DECLARE_CLASS(AActor, UObject, 0, Engine)
  ULevel* XLevel = nullptr;  // the level holding the actor
  FVector Location;
  FRotator Rotation;
  FName Tag;                 // the tag scripts and conditions look actors up by
  BITFIELD bDeleteMe = 0;    // destroyed, slot emptied
  int32_t LevelIndex = -1;   // the actor's slot in its level's list

  ULevel* GetLevel() const { return XLevel; }
  void SetLocation(const FVector& NewLocation) { Location = NewLocation; }
  // One frame; returns 1. The game loop calls it only for actors whose class
  // declares a Tick of its own (public, as here): this one does nothing.
  virtual int Tick(float DeltaTime, ELevelTick TickType) { return 1; }
  // Removes the actor from its level (its slot stays, empty) and ends it.
  void Destroy() override;
  // Location, rotation and tag.
  void Serialize(FArchive& Ar) override;
};

class AGameInfo : public AActor {
  DECLARE_CLASS(AGameInfo, AActor, 0, Engine)
};

class ALevelInfo : public AActor {
  DECLARE_CLASS(ALevelInfo, AActor, 0, Engine)
  float TimeSeconds = 0;      // level time
  AGameInfo* Game = nullptr;  // the game object
};

// A level: the actor list, the level info in slot 0. Its outer is its package;
// actors are made in that package.
class ULevel : public UObject {
  DECLARE_CLASS(ULevel, UObject, 0, Engine)
  TArray<AActor*> Actors;  // destroyed actors leave a null slot
  // The slots of Actors, in list order, whose actors the game loop ticks: those
  // of a class with a Tick of its own below AActor's, which does nothing. A
  // level of many actors that never tick (a conversation's nodes) costs a frame
  // nothing for them. A slot whose actor is gone is dropped by the next tick.
  TArray<int32_t> TickingSlots;

  ALevelInfo* GetLevelInfo() const;
  // Makes an actor of Class (an AActor class; otherwise null and a log line),
  // named "<Class><n>" when Name is None, and appends it to the list.
  AActor* SpawnActor(UClass* Class, FName Name = NAME_None, FVector Location = FVector(), FRotator Rotation = FRotator());
  // Empties the actor's slot; false when the actor is not in this level.
  bool RemoveActor(AActor* Actor);
};

// Fonts are plain objects here.
class UFont : public UObject {
  DECLARE_CLASS(UFont, UObject, 0, Engine)
};

// The game loop: owns a package, its level and the level info. Ticks run at a
// fixed delta, so runs are deterministic.
class UGameEngine {
 public:
  // A level in a package of that name; with GameClass, the level info's Game is
  // spawned from it.
  explicit UGameEngine(const TCHAR* LevelPackage = "Level", UClass* GameClass = nullptr);
  // Destroys every actor, the level and the package, and frees destroyed objects.
  ~UGameEngine();
  UGameEngine(const UGameEngine&) = delete;
  UGameEngine& operator=(const UGameEngine&) = delete;

  ULevel* GetLevel() const { return Level; }
  // Ticks every actor in list order (empty slots skipped; actors spawned during
  // the tick wait for the next), then advances the level time. Actors whose
  // class keeps AActor's Tick, which does nothing, are passed over.
  void Tick(float DeltaTime);
  void Tick() { Tick(FixedDelta); }
  float FixedDelta = 1.0f / 30.0f;  // seconds per Tick()

 private:
  UObject* Package = nullptr;
  ULevel* Level = nullptr;
};

// Loads the native package lib<Name>.so from Folder (null: the executable's
// folder): its static initialisers register classes and natives; then its
// exported ModuleEntry(handle) and PackageInit() run. False, logged, when the
// library or a symbol is missing.
bool LoadPackage(const TCHAR* Name, const TCHAR* Folder = nullptr);
