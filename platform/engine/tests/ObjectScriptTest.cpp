/*
 * Tests the engine's object and script layer. It covers native binding, typed script calls built
 * with FScriptCall, events forwarded to script functions, actor spawning, naming and ticking,
 * property reflection, script classes and enums, the host object loader, console listeners and
 * package loading. Each fixture test gets a fresh UGameEngine named "ObjTestLevel" and spawns
 * ATestActor instances into its level. Engine failures arrive as FEngineFatal exceptions, which
 * the tests catch and match by message. Several tests call DefineScriptClass for
 * "ScriptedTestActor" again, which the script-class test shows returns the class already defined
 * under that name.
 */
#include <gmock/gmock.h>

#include "EngineTestSupport.h"
#include "TestPackage.h"
#include "engine/UI.h"

// The binding test expects this value to index execBumpRecord's own entry in GetNativeTable().
extern "C" int intATestActorexecBumpRecord;

namespace {

using enginetest::LogCapture;
using ::testing::ElementsAre;

class EngineObjectTest : public ::testing::Test {
 protected:
  // Runs before every test, so actors spawned by one test never show up in another.
  void SetUp() override {
    engine = std::make_unique<UGameEngine>("ObjTestLevel");
    level = engine->GetLevel();
  }
  // SpawnActor hands back an AActor*, so the cast relies on the class passed being ATestActor.
  ATestActor* Spawn() { return static_cast<ATestActor*>(level->SpawnActor(ATestActor::StaticClass())); }
  std::unique_ptr<UGameEngine> engine;
  ULevel* level = nullptr;
};

// Natives are listed in the order TestPackage.cpp's IMPLEMENT_FUNCTION lines register them, and
// they are looked up by the name without its exec prefix.
TEST_F(EngineObjectTest, NativesBindByNameInOrder) {
  std::vector<std::string> mine;
  for (const FNativeEntry& e : GetNativeTable())
    if (e.ClassName.Std() == "ATestActor") mine.push_back(e.FunctionName.Std());
  EXPECT_THAT(mine, ElementsAre("execDescribe", "execGather", "execBumpRecord"));
  EXPECT_EQ(GetNativeTable()[static_cast<size_t>(intATestActorexecBumpRecord)].FunctionName.Std(), "execBumpRecord");
  EXPECT_NE(FindNative(ATestActor::StaticClass(), "Gather"), nullptr);
  // Lookup walks from a class to its bases, never down, so AActor does not see ATestActor's
  // Gather.
  EXPECT_EQ(FindNative(AActor::StaticClass(), "Gather"), nullptr);
  // A script subclass reaches its native base's natives.
  UClass* scripted = DefineScriptClass("EngineTest", "ScriptedTestActor", ATestActor::StaticClass(), {});
  EXPECT_NE(FindNative(scripted, "Describe"), nullptr);
}

// Describe takes a string plus an optional bool (default false) and an optional suffix (default
// "!"), so "hi" alone gives "hi!" and true gives "HI!".
TEST_F(EngineObjectTest, OptionalParametersTakeTheirDefaults) {
  ATestActor* a = Spawn();
  // Each case builds its call lazily inside a lambda, so every call is made and checked inside the
  // loop.
  struct Case {
    std::function<FScriptCall()> call;
    const char* result;
  } cases[] = {
      {[&] { return std::move(FScriptCall(a, "Describe").Str("hi")); }, "hi!"},
      {[&] { return std::move(FScriptCall(a, "Describe").Str("hi").Bool(true)); }, "HI!"},
      {[&] { return std::move(FScriptCall(a, "Describe").Str("hi").Bool(false).Str("?")); }, "hi?"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call().CallResult<FString>().Std(), c.result);
}

// Argument count and types are checked against the native's P_GET sequence when it runs, and a
// mismatch throws FEngineFatal rather than returning.
TEST_F(EngineObjectTest, WrongOrMissingParametersAreFatal) {
  ATestActor* a = Spawn();
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { FScriptCall(a, "Describe").Int(3).CallResult<FString>(); }, "Describe: parameter 1 has the wrong type"},
      {[&] { FScriptCall(a, "Describe").CallResult<FString>(); }, "Describe: parameter 1 is missing"},
      {[&] { FScriptCall(a, "Describe").Str("a").Bool(true).Str("b").Str("c").CallResult<FString>(); }, "Describe: parameter 4 is one too many"},
      {[&] { FScriptCall(a, "Nothing").Call(); }, "Native function Nothing not found in TestActor ObjTestLevel.TestActor"},
  };
  // ADD_FAILURE only runs when a call returns normally; the message is matched as a prefix because
  // the thrown text may go on past it.
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.message;
    } catch (const FEngineFatal& e) {
      EXPECT_THAT(e.what(), ::testing::StartsWith(c.message));
    }
  }
  TArray<AActor*> none;
  TArray<FString> out;
  EXPECT_THROW(FScriptCall(a, "Gather").Object(level).Name(FName("x")).Array(none).Array(out).Call(), FEngineFatal);  // a level is no actor
}

// Gather appends to the out array without clearing it, writing Other's name, the label, and then
// each actor's name or "None" for a null entry.
TEST_F(EngineObjectTest, ArraysAndStructReferences) {
  ATestActor* a = Spawn();
  ATestActor* b = Spawn();
  TArray<AActor*> actors{b, nullptr};
  TArray<FString> out;
  out.AddItem("kept");
  FScriptCall(a, "Gather").Object(b).Name(FName("Tag7")).Array(actors).Array(out).Call();
  std::vector<std::string> got;
  for (const FString& s : out) got.push_back(s.Std());
  EXPECT_THAT(got, ElementsAre("kept", b->GetName(), "Tag7", b->GetName(), "None"));
  // Gather empties its own copy of the array, yet the caller's array still holds both items.
  EXPECT_EQ(actors.Num(), 2);  // passed by value

  FTestRecord record{5, FString("r")};
  // The record is passed by pointer, so 5 is bumped to 6 in the caller's struct and also returned.
  EXPECT_EQ(FScriptCall(a, "BumpRecord").StructRef(&record).CallResult<int32_t>(), 6);
  EXPECT_EQ(record.Value, 6);
  // With a null pointer the native works on its own default record, whose Value of 0 becomes 1;
  // LastRecord is the only place that copy remains visible.
  EXPECT_EQ(FScriptCall(a, "BumpRecord").StructRef<FTestRecord>(nullptr).CallResult<int32_t>(), 1);  // a local copy
  EXPECT_EQ(a->LastRecord.Value, 1);
}

// The callback reads eventPing's parameter block as two int32 words: word 0 is the value and word
// 1 is the result, so 21 comes back as 42.
TEST_F(EngineObjectTest, EventsRunTheScriptSideWithTheirBlock) {
  ATestActor* a = Spawn();
  std::vector<int32_t> seen;
  std::vector<UObject*> selves;
  DefineScriptFunction(ATestActor::StaticClass(), "Ping", [&](UObject* self, void* parms) {
    auto* p = static_cast<int32_t*>(parms);
    selves.push_back(self);
    EXPECT_EQ(p[1], 0);  // the result word starts at 0
    seen.push_back(p[0]);
    p[1] = p[0] * 2;
  });
  EXPECT_EQ(a->eventPing(21), 42);
  EXPECT_THAT(seen, ElementsAre(21));
  // A script subclass finds the function on its native base.
  UClass* scripted = DefineScriptClass("EngineTest", "ScriptedTestActor", ATestActor::StaticClass(), {});
  auto* s = static_cast<ATestActor*>(level->SpawnActor(scripted));
  EXPECT_EQ(s->eventPing(2), 4);
  EXPECT_THAT(selves, ElementsAre(a, s));
  LogCapture log;
  try {
    // FindFunctionChecked throws when the name is unknown; the message carries the object's full
    // path.
    a->FindFunctionChecked(FName("NoSuchEvent"));
    ADD_FAILURE();
  } catch (const FEngineFatal& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to find function NoSuchEvent in TestActor ObjTestLevel." + std::string(a->GetName()));
  }
}

TEST_F(EngineObjectTest, SpawnNamesAndEmptySlots) {
  // The level starts with exactly one actor slot filled, so the first spawned actor lands in slot
  // 1.
  ASSERT_EQ(level->Actors.Num(), 1);
  EXPECT_NE(level->GetLevelInfo(), nullptr);
  ATestActor* a = Spawn();
  ATestActor* b = Spawn();
  // An actor spawned without a name is named after its class without the leading A, followed by a
  // number.
  EXPECT_EQ(std::string(a->GetName()).rfind("TestActor", 0), 0u);
  EXPECT_NE(a->GetFName(), b->GetFName());
  // Actors belong to the level's package, so a find with that package as outer and the plain name
  // succeeds, and so does the dotted path from no outer.
  EXPECT_EQ(a->GetOuter(), level->GetOuter());
  EXPECT_EQ(a->GetLevel(), level);
  AActor* named = level->SpawnActor(ATestActor::StaticClass(), FName("Guard12"), FVector(1, 2, 3));
  EXPECT_STREQ(named->GetName(), "Guard12");
  EXPECT_EQ(named->Location, FVector(1, 2, 3));
  EXPECT_EQ(UObject::StaticFindObject(UObject::StaticClass(), level->GetOuter(), "Guard12"), named);
  EXPECT_EQ(UObject::StaticFindObject(AActor::StaticClass(), nullptr, "ObjTestLevel.Guard12"), named);
  EXPECT_EQ(UObject::StaticFindObject(AActor::StaticClass(), nullptr, "ObjTestLevel.Guard12", true), nullptr);
  EXPECT_EQ(named->GetFullName().Std(), "TestActor ObjTestLevel.Guard12");
  // Destroying an actor nulls its slot without closing the gap: b stays in slot 2 and the count
  // stays at 4.
  a->Destroy();
  EXPECT_EQ(level->Actors(1), nullptr);
  EXPECT_EQ(level->Actors(2), b);
  EXPECT_EQ(level->Actors.Num(), 4);
  // With no class and no outer given, the destroyed actor's name no longer resolves.
  EXPECT_EQ(UObject::StaticFindObject(nullptr, nullptr, a->GetName()), nullptr);
  LogCapture log;
  // Spawning a class that is not an actor yields null and writes exactly one log line.
  EXPECT_EQ(level->SpawnActor(ULevel::StaticClass()), nullptr);
  EXPECT_EQ(log.Lines().size(), 1u);
}

// Every level numbers its actors from 0, skipping a number whose name an object
// of the level's package holds; names met in an earlier level serve again.
TEST_F(EngineObjectTest, SpawnNumbersRestartPerLevelAndSkipTakenNames) {
  // Spawns Count unnamed actors into the given engine's level and collects their names in spawn
  // order.
  auto names = [](UGameEngine& e, int Count) {
    std::vector<std::string> out;
    for (int i = 0; i < Count; ++i) out.push_back(e.GetLevel()->SpawnActor(ATestActor::StaticClass())->GetName());
    return out;
  };
  // The fixture's engine is released while the test builds its own engines, then rebuilt at the
  // end so the fixture's engine and level pointers are live again.
  engine.reset();
  std::vector<std::string> first, second, third;
  {
    UGameEngine e("SpawnNames");
    first = names(e, 4);
  }
  {
    UGameEngine e("SpawnNames");
    second = names(e, 4);
  }
  {
    UGameEngine e("SpawnNames");
    e.GetLevel()->SpawnActor(ATestActor::StaticClass(), FName("TestActor1"));
    e.GetLevel()->SpawnActor(ATestActor::StaticClass(), FName("testactor3"));  // names match without regard to case
    // TestActor1 and testactor3 are already taken, so the count runs 0, skips 1, then 2, skips 3,
    // then 4 and 5.
    third = names(e, 4);
  }
  EXPECT_EQ(first, (std::vector<std::string>{"TestActor0", "TestActor1", "TestActor2", "TestActor3"}));
  EXPECT_EQ(second, first);
  EXPECT_EQ(third, (std::vector<std::string>{"TestActor0", "TestActor2", "TestActor4", "TestActor5"}));
  engine = std::make_unique<UGameEngine>("ObjTestLevel");
  level = engine->GetLevel();
}

// Ticks without an argument each advance time by 1/30 s, so two of them plus one of 0.5 s give
// 2/30 + 0.5.
TEST_F(EngineObjectTest, TicksRunActorsInOrderAndAdvanceTime) {
  ATestActor* a = Spawn();
  ATestActor* b = Spawn();
  // b is destroyed before any frame runs, so it is never ticked.
  b->Destroy();
  // Actors that keep AActor's Tick between those that tick; a script class
  // ticks as its native base does.
  for (int i = 0; i < 1000; ++i) level->SpawnActor(AActor::StaticClass());
  UClass* scripted = DefineScriptClass("EngineTest", "ScriptedTestActor", ATestActor::StaticClass(), {});
  auto* c = static_cast<ATestActor*>(level->SpawnActor(scripted));
  ATestActor* d = Spawn();
  engine->Tick();
  d->Destroy();  // ticked once
  ATestActor* e = Spawn();  // ticked from the next frame on
  // e was spawned between frames, so it misses the first frame and counts 2 ticks against a's 3.
  engine->Tick();
  engine->Tick(0.5f);
  EXPECT_EQ(a->Ticks, 3);
  EXPECT_EQ(b->Ticks, 0);
  EXPECT_EQ(c->Ticks, 3);
  EXPECT_EQ(d->Ticks, 1);
  EXPECT_EQ(e->Ticks, 2);
  EXPECT_FLOAT_EQ(level->GetLevelInfo()->TimeSeconds, 2.0f / 30.0f + 0.5f);
  // A frame visits the actors that tick, not the thousand that do nothing.
  std::vector<AActor*> visited;
  // b and d are absent from TickingSlots because destroying an actor drops its slot from the list.
  for (int32_t slot : level->TickingSlots) visited.push_back(level->Actors(slot));
  EXPECT_EQ(visited, (std::vector<AActor*>{a, c, e}));
}

TEST_F(EngineObjectTest, PropertiesReadByKindInIteratorOrder) {
  ATestActor* a = Spawn();
  ATestActor* enemy = Spawn();
  a->bAngry = 1;
  a->Health = 75;
  a->Speed = 2.5f;
  a->Title = "Captain";
  a->Enemy = enemy;
  a->Mood = 3;
  std::vector<std::string> names;
  // The iterator gives the class's own properties in table order first, then the base class's Tag
  // and Location.
  for (TFieldIterator<UProperty> it(ATestActor::StaticClass()); it; ++it) names.push_back(it->GetName());
  EXPECT_THAT(names, ElementsAre("bAlive", "bAngry", "Health", "Speed", "Title", "Enemy", "Mood", "Tag", "Location"));

  // The match ignores case because it uses appStricmp.
  auto find = [](const char* n) -> UProperty* {
    for (TFieldIterator<UProperty> it(ATestActor::StaticClass()); it; ++it)
      if (appStricmp(it->GetName(), n) == 0) return *it;
    return nullptr;
  };
  // Each property's value sits at its Offset from the start of the object.
  auto at = [&](UProperty* p) { return reinterpret_cast<uint8_t*>(a) + p->Offset; };
  struct Case {
    const char* name;
    UClass* kind;
    std::function<void(UProperty*)> verify;
  } cases[] = {
      {"bAlive", UBoolProperty::StaticClass(), [&](UProperty* p) { EXPECT_EQ(*reinterpret_cast<DWORD*>(at(p)) & static_cast<UBoolProperty*>(p)->BitMask, 0u); }},
      {"bAngry", UBoolProperty::StaticClass(), [&](UProperty* p) { EXPECT_NE(*reinterpret_cast<DWORD*>(at(p)) & static_cast<UBoolProperty*>(p)->BitMask, 0u); }},
      {"Health", UIntProperty::StaticClass(), [&](UProperty* p) { int32_t v = 0; p->CopySingleValue(&v, at(p)); EXPECT_EQ(v, 75); }},
      {"Speed", UFloatProperty::StaticClass(), [&](UProperty* p) { float v = 0; p->CopySingleValue(&v, at(p)); EXPECT_EQ(v, 2.5f); }},
      {"Title", UStrProperty::StaticClass(), [&](UProperty* p) { FString v; p->CopySingleValue(&v, at(p)); EXPECT_EQ(v.Std(), "Captain"); }},
      {"Enemy", UObjectProperty::StaticClass(), [&](UProperty* p) {
         UObject* v = nullptr;
         p->CopySingleValue(&v, at(p));
         EXPECT_EQ(v, enemy);
         // The property's class comes from the table entry that names AActor::StaticClass.
         EXPECT_EQ(static_cast<UObjectProperty*>(p)->GetPropertyClass(), AActor::StaticClass());
       }},
      {"Mood", UByteProperty::StaticClass(), [&](UProperty* p) { uint8_t v = 0; p->CopySingleValue(&v, at(p)); EXPECT_EQ(v, 3); }},
  };
  for (const Case& c : cases) {
    UProperty* p = find(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_TRUE(p->IsA(c.kind)) << c.name;
    c.verify(p);
  }
}

// Script properties are placed after the native part of the object, so PropertiesSize grows past
// sizeof(ATestActor) and every new Offset is at least that size.
TEST_F(EngineObjectTest, ScriptClassesAndEnums) {
  UClass* cls = DefineScriptClass("EngineTest", "ScriptGuard", ATestActor::StaticClass(),
                                  {{"bBrave", CPT_Bool}, {"bLoud", CPT_Bool}, {"Rank", CPT_Int}, {"Nick", CPT_Str}, {"Band", CPT_Byte}});
  // Defining the same name again returns the existing class and ignores the new property list.
  EXPECT_EQ(DefineScriptClass("EngineTest", "ScriptGuard", ATestActor::StaticClass(), {}), cls);
  EXPECT_EQ(UClass::FindClass("ScriptGuard"), cls);
  EXPECT_EQ(UClass::FindClass("ATestActor"), ATestActor::StaticClass());
  EXPECT_GT(cls->PropertiesSize, sizeof(ATestActor));
  auto* g = static_cast<ATestActor*>(level->SpawnActor(cls));
  ASSERT_NE(g, nullptr);
  std::vector<std::pair<std::string, DWORD>> own;
  for (TFieldIterator<UProperty> it(cls); it; ++it) {
    // The class's own properties come first, so the loop stops at the first one whose outer is the
    // base class.
    if (it->GetOuter() != cls) break;
    EXPECT_GE(it->Offset, sizeof(ATestActor));
    own.emplace_back(it->GetName(), it->IsA(UBoolProperty::StaticClass()) ? static_cast<UBoolProperty*>(*it)->BitMask : 0);
    if (it->IsA(UStrProperty::StaticClass())) {
      auto* s = reinterpret_cast<FString*>(reinterpret_cast<uint8_t*>(g) + it->Offset);
      EXPECT_TRUE(s->IsEmpty());  // built, not just zeroed
      *s = "a string long enough to live on the heap";
    }
  }
  // Consecutive bools pack into one word with masks 1 and 2; non-bool properties report 0 here
  // only because the loop stores 0 for them.
  EXPECT_THAT(own, ElementsAre(std::make_pair("bBrave", 1u), std::make_pair("bLoud", 2u), std::make_pair("Rank", 0u),
                               std::make_pair("Nick", 0u), std::make_pair("Band", 0u)));
  UEnum* e = DefineEnum("EngineTest", "ETestTone", {"TONE_None", "TONE_Calm", "TONE_Angry"});
  // The enum is found by its "Package.Name" path without any loader, and its names keep the order
  // given.
  EXPECT_EQ(UObject::StaticLoadObject(UEnum::StaticClass(), nullptr, "EngineTest.ETestTone", nullptr, LOAD_Quiet), e);
  ASSERT_EQ(e->Names.Num(), 3);
  EXPECT_STREQ(*e->Names(2), "TONE_Angry");
}

TEST_F(EngineObjectTest, LoadObjectFindsThenAsksTheHostLoader) {
  LogCapture log;
  // With no loader set, a quiet load of a missing object returns null and logs nothing.
  EXPECT_EQ(UObject::StaticLoadObject(UFont::StaticClass(), nullptr, "Fonts.Small", nullptr, LOAD_Quiet), nullptr);
  EXPECT_TRUE(log.Lines().empty());
  std::vector<std::string> asked;
  // The loader is only asked when the find fails, so "Fonts.Small" appears once in asked even
  // though it is loaded twice.
  SetObjectLoader([&](UClass* cls, const TCHAR* path) -> UObject* {
    asked.push_back(path);
    if (appStricmp(path, "Fonts.Small") != 0) return nullptr;
    UObject* pkg = UObject::CreatePackage("Fonts");
    return UObject::StaticConstructObject(UFont::StaticClass(), pkg, FName("Small"));
  });
  UObject* font = UObject::StaticLoadObject(UFont::StaticClass(), nullptr, "Fonts.Small", nullptr, LOAD_Quiet);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(UObject::StaticLoadObject(UFont::StaticClass(), nullptr, "Fonts.Small", nullptr, LOAD_Quiet), font);  // found now
  // Without LOAD_Quiet, the loader's null result writes one log line.
  EXPECT_EQ(UObject::StaticLoadObject(UFont::StaticClass(), nullptr, "Fonts.Big", nullptr, 0), nullptr);
  EXPECT_THAT(asked, ElementsAre("Fonts.Small", "Fonts.Big"));
  EXPECT_EQ(log.Lines().size(), 1u);
  // The loader and the font are removed so later tests start without them.
  SetObjectLoader(nullptr);
  font->ConditionalDestroy();
}

// The key callback a listener carries.
void CountKey(ActionEvent& e) {
  // Adds the pressed key's code to the owner's Health.
  static_cast<ATestActor*>(e.Owner)->Health += e.Key;
  // Reports IK_9 as unhandled and every other key as handled.
  e.Handled = e.Key == IK_9 ? 0 : 1;
}
// Does nothing; it only serves as a listener whose callback differs from CountKey.
void OtherCallback(ActionEvent& e) {}

TEST_F(EngineObjectTest, ConsoleListenersAndTwins) {
  EXPECT_EQ(GetGConsole(), nullptr);
  UUIConsole* console = CreateGConsole();
  ASSERT_EQ(GetGConsole(), console);
  ATestActor* a = Spawn();
  ActionEvent e;
  e.Owner = a;
  e.Callback = &CountKey;
  console->AddInputActionListener(IST_Press, console->GetComponent(), e);
  // Adding an identical listener a second time still leaves one.
  console->AddInputActionListener(IST_Press, console->GetComponent(), e);
  EXPECT_EQ(console->NumListeners(), 1);
  // InjectKey returns the listener's Handled value: 1 for this key and 0 for IK_9. A release with
  // no release listener returns 0.
  EXPECT_EQ(console->InjectKey(static_cast<EInputKey>(IK_0 + 1), IST_Press, 0.1f), 1);
  EXPECT_EQ(console->InjectKey(IK_9, IST_Press, 0.1f), 0);
  EXPECT_EQ(console->InjectKey(IK_A, IST_Release, 0.1f), 0);
  // Health holds the sum of the two pressed keys' codes; the release never reached CountKey.
  EXPECT_EQ(a->Health, 49 + 57);
  ActionEvent other = e;
  other.Callback = &OtherCallback;
  // Removal matches on owner and callback, so a listener with another callback leaves the count at
  // 1.
  console->RemoveInputActionListener(IST_Press, console->GetComponent(), other);
  EXPECT_EQ(console->NumListeners(), 1);
  ActionEvent twin;
  twin.Owner = a;
  twin.Callback = &CountKey;
  twin.Handled = 7;  // not part of the identity
  console->RemoveInputActionListener(IST_Press, console->GetComponent(), twin);
  EXPECT_EQ(console->NumListeners(), 0);
  std::vector<std::string> commands;
  // The handler receives the command text, and its true return becomes ConsoleCommand's result.
  console->AddCommandHandler([&](const TCHAR* c) { commands.push_back(c); return true; });
  EXPECT_TRUE(console->ConsoleCommand("DialogHide"));
  EXPECT_THAT(commands, ElementsAre("DialogHide"));
  // Destroying the console clears the global, so later tests see no console.
  DestroyGConsole();
  EXPECT_EQ(GetGConsole(), nullptr);
  EXPECT_EQ(GetGTokenSeparator().Std(), ",");
}

TEST(PackageTest, LoadPackageRunsInitialisersAndEntryPoints) {
  LogCapture log;
  EXPECT_EQ(UClass::FindClass("ALoadedActor"), nullptr);
  // Loading the package runs its static initialisers, which register ALoadedActor and its Answer
  // native.
  ASSERT_TRUE(LoadPackage("EngineLoadable", ENGINE_TEST_PACKAGE_DIR));
  UClass* loaded = UClass::FindClass("ALoadedActor");
  ASSERT_NE(loaded, nullptr);
  UGameEngine engine("PkgTestLevel");
  AActor* a = engine.GetLevel()->SpawnActor(loaded);
  EXPECT_EQ(FScriptCall(a, "Answer").CallResult<int32_t>(), 42);
  EXPECT_FALSE(LoadPackage("NoSuchPackage", ENGINE_TEST_PACKAGE_DIR));
  // A package with no ModuleEntry fails to load, and the second of the two logged lines says so.
  EXPECT_FALSE(LoadPackage("EngineTestNatives", ENGINE_TEST_PACKAGE_DIR));  // no entry points
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_THAT(log.Lines()[1], ::testing::HasSubstr("has no ModuleEntry"));
}

}  // namespace
