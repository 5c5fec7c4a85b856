// Objects: the object hash, construction and destruction, look-ups, and the
// class, property, function and enumeration records.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Object.h"

namespace {

struct ObjectRegistry {
  // Live objects by name index, in creation order. Most names are held by one
  // object: it sits in the entry itself, and only a second makes a list.
  struct NameHolders {
    UObject* First = nullptr;
    std::vector<UObject*> More;
  };
  // By name index: names are numbered densely from 0, so a vector serves as the
  // map and making an object costs no node of a hash table.
  std::vector<NameHolders> ByName;
  std::vector<UObject*> Made;                                 // objects made by StaticConstructObject
  std::vector<UObject*> Records;                              // records: classes, properties, packages...
  std::unordered_map<std::string, UClass*> ByCppName;        // native class records
  std::unordered_map<std::string, std::vector<UObject*>> AwaitingClass;  // records made before their class
  FObjectLoader Loader;
};

ObjectRegistry& Registry() {
  static ObjectRegistry* registry = new ObjectRegistry();  // lives for the process
  return *registry;
}

void Hash(UObject* Object) {
  std::vector<ObjectRegistry::NameHolders>& byName = Registry().ByName;
  size_t index = static_cast<size_t>(Object->GetFName().GetIndex());
  if (index >= byName.size()) byName.resize(std::max(index + 1, byName.size() * 2));
  ObjectRegistry::NameHolders& h = byName[index];
  if (!h.First) h.First = Object;
  else h.More.push_back(Object);
}

void Unhash(UObject* Object) {
  std::vector<ObjectRegistry::NameHolders>& byName = Registry().ByName;
  size_t index = static_cast<size_t>(Object->GetFName().GetIndex());
  if (index >= byName.size()) return;
  ObjectRegistry::NameHolders& h = byName[index];
  std::erase(h.More, Object);
  if (h.First == Object) {
    // The next oldest takes the first place, keeping creation order.
    h.First = h.More.empty() ? nullptr : h.More.front();
    if (!h.More.empty()) h.More.erase(h.More.begin());
  }
}

// The first live object of that name index that fits: in InOuter when one is
// given, of InClass (exactly, with ExactClass) when one is given.
UObject* FindNamed(int32_t NameIndex, UClass* InClass, UObject* InOuter, bool ExactClass) {
  const std::vector<ObjectRegistry::NameHolders>& byName = Registry().ByName;
  if (NameIndex < 0 || static_cast<size_t>(NameIndex) >= byName.size()) return nullptr;
  const ObjectRegistry::NameHolders& h = byName[static_cast<size_t>(NameIndex)];
  auto fits = [&](UObject* o) {
    if (o->IsDestroyed() || (InOuter && o->GetOuter() != InOuter)) return false;
    return !InClass || (ExactClass ? o->GetClass() == InClass : o->IsA(InClass));
  };
  if (h.First && fits(h.First)) return h.First;
  for (UObject* o : h.More)
    if (fits(o)) return o;
  return nullptr;
}

// Gives a record its class now, or when the class of that C++ name registers.
void SetRecordClass(UObject* Record, const char* CppName, UObject* Outer, FName Name) {
  ObjectRegistry& r = Registry();
  auto it = r.ByCppName.find(CppName);
  Record->InitRecord(it == r.ByCppName.end() ? nullptr : it->second, Outer, Name);
  if (it == r.ByCppName.end()) r.AwaitingClass[CppName].push_back(Record);
}

template <class T>
T* MakeRecord(const char* CppName, UObject* Outer, FName Name) {
  T* record = new T();
  SetRecordClass(record, CppName, Outer, Name);
  return record;
}

UObject* PackageRecord(const TCHAR* Name) {
  if (UObject* existing = UObject::StaticFindObject(nullptr, nullptr, Name, false))
    if (existing->GetOuter() == nullptr) return existing;
  return MakeRecord<UPackage>("UPackage", nullptr, FName(Name));
}

UProperty* MakeProperty(EPropertyKind Kind, UClass* Owner, const TCHAR* Name, size_t Offset, bool Native) {
  UProperty* p = nullptr;
  size_t size = 4;
  FName name(Name);
  switch (Kind) {
    case CPT_Bool: p = MakeRecord<UBoolProperty>("UBoolProperty", Owner, name); break;
    case CPT_Int: p = MakeRecord<UIntProperty>("UIntProperty", Owner, name); break;
    case CPT_Float: p = MakeRecord<UFloatProperty>("UFloatProperty", Owner, name); break;
    case CPT_Str: p = MakeRecord<UStrProperty>("UStrProperty", Owner, name); size = sizeof(FString); break;
    case CPT_Object: p = MakeRecord<UObjectProperty>("UObjectProperty", Owner, name); size = sizeof(UObject*); break;
    case CPT_Class: p = MakeRecord<UClassProperty>("UClassProperty", Owner, name); size = sizeof(UObject*); break;
    case CPT_Byte: p = MakeRecord<UByteProperty>("UByteProperty", Owner, name); size = 1; break;
    case CPT_Name: p = MakeRecord<UNameProperty>("UNameProperty", Owner, name); size = sizeof(FName); break;
    case CPT_Struct: p = MakeRecord<UStructProperty>("UStructProperty", Owner, name); size = 0; break;
    case CPT_Array: p = MakeRecord<UArrayProperty>("UArrayProperty", Owner, name); size = 0; break;
  }
  p->Offset = Offset;
  p->ElementSize = size;
  p->NativeField = Native;
  Owner->AddField(p);
  return p;
}

FString ScriptNameOf(const TCHAR* CppName) {
  // The C++ prefix (U, A, F) is not part of the script name.
  return (CppName[0] == 'U' || CppName[0] == 'A' || CppName[0] == 'F') && CppName[1] ? FString(CppName + 1) : FString(CppName);
}

size_t AlignUp(size_t V, size_t A) { return (V + A - 1) / A * A; }

// Bumped whenever a class record or a field changes, which makes every class's
// list of script properties below stale.
uint64_t& RecordsStamp() {
  static uint64_t stamp = 0;
  return stamp;
}

// What the engine remembers of a class between objects made of it.
struct ClassMemo {
  uint64_t Stamp = ~uint64_t(0);           // RecordsStamp when ScriptProperties was found
  std::vector<UProperty*> ScriptProperties;
  std::vector<FName> SpawnNames;           // by number n: "<Class><n>" once entered in the name table
};

ClassMemo& MemoOf(const UClass* Class) {
  static std::unordered_map<const UClass*, ClassMemo>* byClass = new std::unordered_map<const UClass*, ClassMemo>();  // lives for the process
  static const UClass* lastClass = nullptr;
  static ClassMemo* last = nullptr;
  if (Class != lastClass || !last) {
    last = &(*byClass)[Class];
    lastClass = Class;
  }
  return *last;
}

// The script properties of a class, found once per change of the records rather
// than by a walk over every field of the class and its supers per object made.
const std::vector<UProperty*>& ScriptPropertiesOf(UClass* Class) {
  ClassMemo& m = MemoOf(Class);
  if (m.Stamp != RecordsStamp()) {
    m.ScriptProperties.clear();
    for (TFieldIterator<UProperty> it(Class); it; ++it)
      if (!it->NativeField) m.ScriptProperties.push_back(*it);
    m.Stamp = RecordsStamp();
  }
  return m.ScriptProperties;
}

// Every property that a script class adds (built and destroyed by the engine).
template <class Fn>
void ForScriptProperties(UClass* Class, Fn&& fn) {
  for (UProperty* p : ScriptPropertiesOf(Class)) fn(p);
}

}  // namespace

// ---- UObject ----

UClass* UObject::StaticClass() {
  static UClass* Record = GRegisterNativeClass("UObject", sizeof(UObject), 0, nullptr, "Core", &UObject::InternalConstructor, nullptr, 0);
  return Record;
}
extern "C" __attribute__((visibility("default"))) UClass* autoclassUObject;
UClass* autoclassUObject = UObject::StaticClass();

IMPLEMENT_CLASS(UPackage)
IMPLEMENT_CLASS(UField)
IMPLEMENT_CLASS(UEnum)
IMPLEMENT_CLASS(UStruct)
IMPLEMENT_CLASS(UFunction)
IMPLEMENT_CLASS(UClass)
IMPLEMENT_CLASS(UProperty)
IMPLEMENT_CLASS(UBoolProperty)
IMPLEMENT_CLASS(UIntProperty)
IMPLEMENT_CLASS(UFloatProperty)
IMPLEMENT_CLASS(UByteProperty)
IMPLEMENT_CLASS(UNameProperty)
IMPLEMENT_CLASS(UStrProperty)
IMPLEMENT_CLASS(UObjectProperty)
IMPLEMENT_CLASS(UClassProperty)
IMPLEMENT_CLASS(UStructProperty)
IMPLEMENT_CLASS(UArrayProperty)

void UObject::InitRecord(UClass* InClass, UObject* InOuter, FName InName) {
  Class = InClass;
  Outer = InOuter;
  Name = InName;
  ObjectFlags |= RF_NativeRecord;
  Registry().Records.push_back(this);
  Hash(this);
}

FString UObject::GetPathName() const {
  return Outer ? Outer->GetPathName() + "." + GetName() : FString(GetName());
}

FString UObject::GetFullName() const {
  return FString(Class ? Class->GetName() : "None") + " " + GetPathName();
}

bool UObject::IsA(const UClass* SomeBase) const {
  for (const UClass* c = Class; c; c = c->GetSuperClass())
    if (c == SomeBase) return true;
  return SomeBase == nullptr;
}

void UObject::ConditionalDestroy() {
  if (!(ObjectFlags & RF_Destroyed)) Destroy();
}

void UObject::Destroy() {
  if (ObjectFlags & RF_Destroyed) return;
  ObjectFlags |= RF_Destroyed;
  Unhash(this);
}

void UObject::ProcessEvent(UFunction* Function, void* Parms, void* Result) {
  if (Function && Function->Body) Function->Body(this, Parms);
}

UFunction* UObject::FindFunction(FName FuncName) const {
  for (UClass* c = Class; c; c = c->GetSuperClass())
    for (UField* f = c->Children; f; f = f->Next)
      if (f->GetFName() == FuncName && f->IsA(UFunction::StaticClass())) return static_cast<UFunction*>(f);
  return nullptr;
}

UFunction* UObject::FindFunctionChecked(FName FuncName) const {
  UFunction* f = FindFunction(FuncName);
  if (!f) GError->Logf("Failed to find function %s in %s", *FuncName, *GetFullName());
  return f;
}

UObject* UObject::StaticFindObject(UClass* InClass, UObject* InOuter, const TCHAR* InName, bool ExactClass) {
  if (!InName || !*InName) return nullptr;
  FString name(InName);
  FString outerPath, leaf;
  if (name.Split(".", &outerPath, &leaf, true)) {
    InOuter = StaticFindObject(nullptr, InOuter, *outerPath, false);
    if (!InOuter) return nullptr;
    name = leaf;
  }
  FName n(*name, FNAME_Find);
  if (n == NAME_None) return nullptr;
  return FindNamed(n.GetIndex(), InClass, InOuter, ExactClass);
}

void SetObjectLoader(FObjectLoader Loader) { Registry().Loader = std::move(Loader); }

UObject* UObject::StaticLoadObject(UClass* InClass, UObject* InOuter, const TCHAR* InName, const TCHAR* Filename, DWORD LoadFlags) {
  UObject* o = StaticFindObject(InClass, InOuter, InName, false);
  if (!o && Registry().Loader && InName) o = Registry().Loader(InClass, InName);
  if (o && InClass && !o->IsA(InClass)) o = nullptr;
  if (!o && !(LoadFlags & LOAD_Quiet)) GLog->Logf(NAME_Warning, "Failed to load '%s': object not found", InName ? InName : "");
  return o;
}

UObject* UObject::StaticConstructObject(UClass* InClass, UObject* InOuter, FName InName, DWORD Flags) {
  if (!InClass || !InClass->ClassConstructor) {
    GError->Logf("StaticConstructObject: no class to make '%s' of", *InName);
  }
  if (InName != NAME_None && StaticFindObject(nullptr, InOuter, *InName, false)) {
    UObject* clash = StaticFindObject(nullptr, InOuter, *InName, false);
    if (clash->Outer == InOuter) GError->Logf("StaticConstructObject: %s already exists", *clash->GetFullName());
  }
  if (InName == NAME_None) {
    // "<Class><n>", the first n not taken in the outer. A name the name table
    // has never held cannot be taken: the usual case costs no object search.
    // The candidate is made in place and entered in the name table at once:
    // a name that is taken is in the table already, so entering it first adds
    // nothing that the search below would not, and the object search then needs
    // no second look-up of the text.
    const char* className = InClass->GetName();
    size_t classLength = std::strlen(className);
    std::string longName;
    char small[96];
    // Each level numbers its objects from 0 again: the names of the numbers met
    // before are remembered by the class, in order, so that a level full of them
    // takes each from a list instead of the name table's scattered slots.
    std::vector<FName>& known = MemoOf(InClass).SpawnNames;
    for (;;) {
      int32_t number = InClass->ClassUnique++;
      if (number >= 0 && static_cast<size_t>(number) < known.size()) {
        InName = known[static_cast<size_t>(number)];
        UObject* clash = FindNamed(InName.GetIndex(), nullptr, InOuter, false);
        if (!clash || clash->Outer != InOuter) break;
        continue;
      }
      char digits[16];
      char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
      size_t digitCount = static_cast<size_t>(end - digits);
      const char* candidate;
      if (classLength + digitCount < sizeof small) {
        std::memcpy(small, className, classLength);
        std::memcpy(small + classLength, digits, digitCount);
        small[classLength + digitCount] = 0;
        candidate = small;
      } else {
        longName.assign(className, classLength).append(digits, digitCount);
        candidate = longName.c_str();
      }
      UObject* clash;
      if (!std::memchr(candidate, '.', classLength + digitCount)) {
        InName = FName(candidate);
        clash = FindNamed(InName.GetIndex(), nullptr, InOuter, false);
        if (number >= 0 && static_cast<size_t>(number) == known.size()) known.push_back(InName);
      } else {
        // A name with a dot names a path to StaticFindObject: the general look-up.
        InName = FName(candidate, FNAME_Find);
        clash = InName == NAME_None ? nullptr : StaticFindObject(nullptr, InOuter, candidate, false);
        if (!clash || clash->Outer != InOuter) InName = FName(candidate);
      }
      if (!clash || clash->Outer != InOuter) break;
    }
  }
  void* mem = std::calloc(1, InClass->PropertiesSize ? InClass->PropertiesSize : sizeof(UObject));
  if (!mem) GError->Logf("StaticConstructObject: out of memory for %s", InClass->GetName());
  InClass->ClassConstructor(mem);
  UObject* o = static_cast<UObject*>(mem);
  o->Class = InClass;
  o->Outer = InOuter;
  o->Name = InName;
  o->ObjectFlags = Flags & ~(RF_Destroyed | RF_NativeRecord);
  ForScriptProperties(InClass, [&](UProperty* p) { p->InitializeValue(static_cast<uint8_t*>(mem) + p->Offset); });
  Registry().Made.push_back(o);
  Hash(o);
  return o;
}

void UObject::PurgeDestroyedObjects() {
  // The kept objects close up in place: the list keeps its room for the next
  // level, which would otherwise grow it again from nothing, object by object.
  // The destroyed ones gather behind them, in the order they were made, so that
  // a purge asks for no memory: it runs from the game engine's destructor, on the
  // way out of a run whose memory has run out as well.
  std::vector<UObject*>& made = Registry().Made;
  const auto gone = std::stable_partition(made.begin(), made.end(), [](UObject* o) { return !o->IsDestroyed(); });
  for (auto it = gone; it != made.end(); ++it) {
    UObject* o = *it;
    ForScriptProperties(o->Class, [&](UProperty* p) { p->DestroyValue(reinterpret_cast<uint8_t*>(o) + p->Offset); });
    o->~UObject();
    std::free(o);
  }
  made.erase(gone, made.end());
}

void UObject::ResetNameCounters() {
  for (UObject* r : Registry().Records)
    if (r->IsA(UClass::StaticClass())) static_cast<UClass*>(r)->ClassUnique = 0;
}

UObject* UObject::CreatePackage(const TCHAR* PackageName) {
  UObject* existing = StaticFindObject(UPackage::StaticClass(), nullptr, PackageName, true);
  if (existing && existing->Outer == nullptr) return existing;
  return StaticConstructObject(UPackage::StaticClass(), nullptr, FName(PackageName));
}

UObject* CastCheckedTo(UObject* Src, UClass* InClass) {
  if (Src && !Src->IsA(InClass)) GError->Logf("Cast of %s to %s failed", *Src->GetFullName(), InClass->GetName());
  return Src;
}

// ---- records ----

void UStruct::AddField(UField* Field) {
  ++RecordsStamp();
  UField** tail = &Children;
  while (*tail) tail = &(*tail)->Next;
  *tail = Field;
}

bool UClass::IsChildOf(const UClass* SomeBase) const {
  for (const UClass* c = this; c; c = c->GetSuperClass())
    if (c == SomeBase) return true;
  return false;
}

UClass* UClass::FindClass(const TCHAR* ClassName) {
  if (!ClassName) return nullptr;
  auto it = Registry().ByCppName.find(ClassName);
  if (it != Registry().ByCppName.end()) return it->second;
  return static_cast<UClass*>(StaticFindObject(UClass::StaticClass(), nullptr, ClassName, true));
}

UClass* UObjectProperty::GetPropertyClass() {
  if (!PropertyClass && PropertyClassFn) PropertyClass = PropertyClassFn();
  return PropertyClass;
}

UClass* GRegisterNativeClass(const TCHAR* CppName, size_t Size, DWORD ClassFlags, UClass* (*Super)(), const TCHAR* Package,
                             void (*Constructor)(void*), const FNativePropertyDef* Props, int NumProps) {
  ObjectRegistry& r = Registry();
  UClass* super = Super ? Super() : nullptr;
  UClass* record = new UClass();
  record->CppName = CppName;
  record->ClassFlags = ClassFlags;
  record->SuperStruct = super;
  record->PropertiesSize = Size;
  record->ClassConstructor = Constructor;
  SetRecordClass(record, "UClass", PackageRecord(Package), FName(*ScriptNameOf(CppName)));
  r.ByCppName[CppName] = record;
  auto waiting = r.AwaitingClass.find(CppName);
  if (waiting != r.AwaitingClass.end()) {
    for (UObject* o : waiting->second) o->FixRecordClass(record);
    r.AwaitingClass.erase(waiting);
  }
  for (int i = 0; i < NumProps; ++i) {
    const FNativePropertyDef& d = Props[i];
    UProperty* p = MakeProperty(d.Kind, record, d.Name, d.Offset, true);
    if (d.Kind == CPT_Bool) static_cast<UBoolProperty*>(p)->BitMask = d.BitMask ? d.BitMask : 1;
    if (d.Kind == CPT_Object || d.Kind == CPT_Class) static_cast<UObjectProperty*>(p)->PropertyClassFn = d.ObjectClass;
    if (d.Size) p->ElementSize = d.Size;
  }
  ++RecordsStamp();  // records waiting for this class have it now
  return record;
}

UClass* DefineScriptClass(const TCHAR* Package, const TCHAR* Name, UClass* Base, std::initializer_list<FScriptPropertyDef> Properties) {
  UObject* package = PackageRecord(Package);
  if (UObject* existing = UObject::StaticFindObject(UClass::StaticClass(), package, Name, true)) return static_cast<UClass*>(existing);
  check(Base != nullptr);
  UClass* record = new UClass();
  record->SuperStruct = Base;
  record->ClassFlags = Base->ClassFlags;
  record->ClassConstructor = Base->ClassConstructor;
  record->InitRecord(UClass::StaticClass(), package, FName(Name));
  size_t offset = AlignUp(Base->PropertiesSize, 8);
  UBoolProperty* lastBool = nullptr;
  for (const FScriptPropertyDef& d : Properties) {
    if (d.Kind == CPT_Bool && lastBool && lastBool->BitMask < 0x80000000u) {
      // Bools share a word, one bit each, while they follow one another.
      UProperty* p = MakeProperty(CPT_Bool, record, d.Name, lastBool->Offset, false);
      static_cast<UBoolProperty*>(p)->BitMask = lastBool->BitMask << 1;
      lastBool = static_cast<UBoolProperty*>(p);
      continue;
    }
    size_t align = (d.Kind == CPT_Str || d.Kind == CPT_Object || d.Kind == CPT_Class) ? 8 : (d.Kind == CPT_Byte ? 1 : 4);
    offset = AlignUp(offset, align);
    UProperty* p = MakeProperty(d.Kind, record, d.Name, offset, false);
    if (d.Kind == CPT_Object || d.Kind == CPT_Class) static_cast<UObjectProperty*>(p)->PropertyClass = d.ObjectClass;
    lastBool = d.Kind == CPT_Bool ? static_cast<UBoolProperty*>(p) : nullptr;
    if (p->ElementSize == 0) p->ElementSize = 4;
    offset += p->ElementSize;
  }
  record->PropertiesSize = AlignUp(offset, 8);
  return record;
}

UEnum* DefineEnum(const TCHAR* Package, const TCHAR* Name, std::initializer_list<const TCHAR*> Names) {
  UObject* package = PackageRecord(Package);
  if (UObject* existing = UObject::StaticFindObject(UEnum::StaticClass(), package, Name, true)) return static_cast<UEnum*>(existing);
  UEnum* e = new UEnum();
  e->InitRecord(UEnum::StaticClass(), package, FName(Name));
  for (const TCHAR* n : Names) e->Names.AddItem(FName(n));
  return e;
}

UFunction* DefineScriptFunction(UClass* Class, const TCHAR* Name, FScriptBody Body) {
  check(Class != nullptr);
  FName name(Name);
  for (UField* f = Class->Children; f; f = f->Next)
    if (f->GetFName() == name && f->IsA(UFunction::StaticClass())) {
      static_cast<UFunction*>(f)->Body = std::move(Body);
      return static_cast<UFunction*>(f);
    }
  UFunction* fn = new UFunction();
  fn->InitRecord(UFunction::StaticClass(), Class, name);
  fn->Body = std::move(Body);
  Class->AddField(fn);
  return fn;
}
