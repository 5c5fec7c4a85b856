// Actors, levels, the game loop and native packages.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "engine/Actor.h"

static const FNativePropertyDef ActorProperties[] = {
    {"Tag", CPT_Name, offsetof(AActor, Tag)},
    {"Location", CPT_Struct, offsetof(AActor, Location), 0, nullptr, sizeof(FVector)},
};
IMPLEMENT_CLASS_PROPERTIES(AActor, ActorProperties, 2)
IMPLEMENT_CLASS(AGameInfo)
static const FNativePropertyDef LevelInfoProperties[] = {
    {"TimeSeconds", CPT_Float, offsetof(ALevelInfo, TimeSeconds)},
    {"Game", CPT_Object, offsetof(ALevelInfo, Game), 0, &AGameInfo::StaticClass},
};
IMPLEMENT_CLASS_PROPERTIES(ALevelInfo, LevelInfoProperties, 2)
IMPLEMENT_CLASS(ULevel)
IMPLEMENT_CLASS(UFont)

void AActor::Destroy() {
  // The actor leaves the level before the base destroy runs, so its slot in Actors is null from
  // here on and later frames never reach it.
  if (XLevel) XLevel->RemoveActor(this);
  // Marks the actor so the tick loop drops its slot even while the slot still names it.
  bDeleteMe = 1;
  Super::Destroy();
}

// Saving and loading share one order: location, rotation, then the tag as a string, with NAME_None
// written as an empty string. The tag is read back only when loading.
void AActor::Serialize(FArchive& Ar) {
  Ar << Location.X << Location.Y << Location.Z << Rotation.Pitch << Rotation.Yaw << Rotation.Roll;
  FString tag = Tag == NAME_None ? FString() : FString(*Tag);
  Ar << tag;
  if (Ar.IsLoading()) Tag = FName(*tag);
}

namespace {
// True when an actor of Class does something in Tick: a native class below
// AActor declares its own (a script class ticks as its native base does).
bool TicksOnItsOwn(const UClass* Class) {
  // Walks from Class up to AActor, leaving AActor out. For example, a script class whose native
  // base declares Tick answers true through that base's bOwnTick.
  for (const UClass* c = Class; c && c != AActor::StaticClass(); c = c->GetSuperClass())
    if (c->bOwnTick) return true;
  return false;
}
}  // namespace

// UGameEngine spawns the level info first, so it is looked for in slot 0.
ALevelInfo* ULevel::GetLevelInfo() const { return Actors.Num() > 0 ? Cast<ALevelInfo>(Actors(0)) : nullptr; }

AActor* ULevel::SpawnActor(UClass* Class, FName InName, FVector InLocation, FRotator InRotation) {
  if (!Class || !Class->IsChildOf(AActor::StaticClass())) {
    GLog->Logf(NAME_Warning, "SpawnActor failed because %s is not an actor class", Class ? Class->GetName() : "None");
    return nullptr;
  }
  AActor* actor = static_cast<AActor*>(StaticConstructObject(Class, GetOuter(), InName));
  actor->XLevel = this;
  actor->Location = InLocation;
  actor->Rotation = InRotation;
  // LevelIndex is the actor's position in Actors. Removal nulls that slot instead of shrinking the
  // list, so every stored index stays valid.
  actor->LevelIndex = Actors.AddItem(actor);
  // Only actors that tick get a slot, so Tick never visits the rest.
  if (TicksOnItsOwn(Class)) TickingSlots.AddItem(actor->LevelIndex);
  return actor;
}

bool ULevel::RemoveActor(AActor* Actor) {
  // LevelIndex is trusted only while that slot still holds this actor; otherwise the list is
  // searched.
  int32_t i = Actor && Actors.IsValidIndex(Actor->LevelIndex) && Actors(Actor->LevelIndex) == Actor ? Actor->LevelIndex : Actors.FindItemIndex(Actor);
  if (i < 0) return false;
  Actors(i) = nullptr;
  return true;
}

UGameEngine::UGameEngine(const TCHAR* LevelPackage, UClass* GameClass) {
  Package = UObject::CreatePackage(LevelPackage);
  Level = ConstructObject<ULevel>(ULevel::StaticClass(), Package, FName("MyLevel"));
  ALevelInfo* info = static_cast<ALevelInfo*>(Level->SpawnActor(ALevelInfo::StaticClass()));
  // A class that is not an actor gives null from SpawnActor, which CastChecked passes through; an
  // actor that is not a game info is fatal.
  if (GameClass) info->Game = CastChecked<AGameInfo>(Level->SpawnActor(GameClass));
}

UGameEngine::~UGameEngine() {
  // Every object is destroyed before the purge frees any memory, so no destroy step reads freed
  // memory.
  for (int32_t i = 0; i < Level->Actors.Num(); ++i)
    if (AActor* a = Level->Actors(i)) a->ConditionalDestroy();
  Level->ConditionalDestroy();
  if (!(Package->GetFlags() & RF_NativeRecord)) Package->ConditionalDestroy();
  UObject::PurgeDestroyedObjects();
  // The level's names went with it: the next level numbers its actors afresh.
  UObject::ResetNameCounters();
}

void UGameEngine::Tick(float DeltaTime) {
  // The count is taken first: actors spawned by a Tick wait for the next frame.
  // The list may grow (and move) while it is walked, so it is indexed afresh.
  TArray<int32_t>& slots = Level->TickingSlots;
  // With slots [0,2,5], the actor at 2 destroyed and a Tick spawning one at 7, n is 3 and 7 waits
  // for the next frame.
  const int32_t n = slots.Num();
  bool gone = false;
  for (int32_t i = 0; i < n; ++i) {
    AActor* a = Level->Actors(slots(i));
    if (a && !a->bDeleteMe) a->Tick(DeltaTime, LEVELTICK_All);
    else gone = true;
  }
  if (gone) {
    // Slots are never reused: an empty one stays empty.
    int32_t kept = 0;
    for (int32_t i = 0; i < slots.Num(); ++i)
      if (AActor* a = Level->Actors(slots(i)); i >= n || (a && !a->bDeleteMe)) slots(kept++) = slots(i);
    slots.Remove(kept, slots.Num() - kept);
  }
  if (ALevelInfo* info = Level->GetLevelInfo()) info->TimeSeconds += DeltaTime;
}

bool LoadPackage(const TCHAR* Name, const TCHAR* Folder) {
  std::string folder;
  if (Folder) {
    folder = Folder;
  } else {
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so only n bytes are used.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    folder = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string(".");
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
  }
  // Name "Engine" loads <folder>/libEngine.so.
  std::string path = folder + "/lib" + Name + ".so";
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!handle) {
    GLog->Logf(NAME_Warning, "LoadPackage: can't load '%s': %s", path.c_str(), ::dlerror());
    return false;
  }
  auto entry = reinterpret_cast<int (*)(void*)>(::dlsym(handle, "ModuleEntry"));
  auto init = reinterpret_cast<void (*)()>(::dlsym(handle, "PackageInit"));
  if (!entry || !init) {
    GLog->Logf(NAME_Warning, "LoadPackage: '%s' has no %s", path.c_str(), entry ? "PackageInit" : "ModuleEntry");
    return false;
  }
  // ModuleEntry must return nonzero before PackageInit may run.
  if (!entry(handle)) {
    GLog->Logf(NAME_Warning, "LoadPackage: ModuleEntry of '%s' failed", path.c_str());
    return false;
  }
  init();
  return true;
}
