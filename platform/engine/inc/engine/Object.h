// UObject, the base of every engine object, and the class and field records.
//
// An object made by the engine is one zeroed block of its class's size: the C++
// object is built in place at the front and the script properties follow it. The
// engine keeps every object it made; a destroyed object is unhashed at once and its
// memory released by PurgeDestroyedObjects (the game engine does it at shutdown),
// so stale pointers held by other objects never reach freed memory mid-game.
#pragma once

#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "engine/Core.h"

class UClass;
class UField;
class UFunction;
class UObject;
struct FFrame;

// Object flags.
enum EObjectFlags : DWORD {
  RF_Destroyed = 0x1,     // ConditionalDestroy ran
  RF_NativeRecord = 0x2,  // a class, property or other record: never purged
  RF_Public = 0x4,
  RF_Native = 0x04000000,
};

// Load flags.
enum ELoadFlags : DWORD {
  LOAD_None = 0,
  LOAD_Quiet = 0x2000,  // no log line when nothing is found
};

// A native: a member of the object's class taking the call's frame and the result slot.
typedef void (UObject::*Native)(FFrame& Stack, void* Result);

#define DECLARE_CLASS(TClass, TSuperClass, TFlags, TPackage)          \
 public:                                                             \
  typedef TSuperClass Super;                                         \
  typedef TClass ThisClass;                                          \
  static UClass* StaticClass();                                      \
  static void InternalConstructor(void* X) { new (X) TClass(); }     \
  static constexpr DWORD StaticClassFlags = TFlags;                  \
  static const TCHAR* StaticPackage() { return #TPackage; }

// The kinds of property a class may declare.
enum EPropertyKind {
  CPT_Bool,    // one bit of a 32-bit word
  CPT_Int,     // int32
  CPT_Float,   // float
  CPT_Str,     // FString
  CPT_Object,  // UObject* (of PropertyClass)
  CPT_Class,   // UClass*
  CPT_Byte,    // uint8, possibly of an enumeration
  CPT_Name,    // FName
  CPT_Struct,  // a structure of Size bytes
  CPT_Array,   // a dynamic array
};

// One script-visible C++ field of a native class.
struct FNativePropertyDef {
  const TCHAR* Name;
  EPropertyKind Kind;
  size_t Offset;                      // offsetof in the class
  DWORD BitMask = 0;                  // bool: the bit in the word at Offset
  UClass* (*ObjectClass)() = nullptr;  // object: the class pointed at (null: UObject)
  size_t Size = 0;                    // struct and array: bytes of the field
};

// One property of a script-defined class.
struct FScriptPropertyDef {
  const TCHAR* Name;
  EPropertyKind Kind;
  UClass* ObjectClass = nullptr;  // object: the class pointed at (null: UObject)
};

// Registers a native class record (called by IMPLEMENT_CLASS). The record lives for
// the process.
UClass* GRegisterNativeClass(const TCHAR* CppName, size_t Size, DWORD ClassFlags, UClass* (*Super)(), const TCHAR* Package,
                             void (*Constructor)(void*), const FNativePropertyDef* Props, int NumProps);

// True when the C++ class T declares a member Tick of its own (not one it
// inherits): the type of &T::Tick names the class that declares it.
template <class C, class F>
C* DeclaringClassOf(F C::*);
template <class T>
constexpr bool DeclaresOwnTick() {
  if constexpr (requires { &T::Tick; }) return std::is_same_v<decltype(DeclaringClassOf(&T::Tick)), T*>;
  else return false;
}

#define IMPLEMENT_CLASS_PROPERTIES(TClass, Props, NumProps)                                                              \
  UClass* TClass::StaticClass() {                                                                                        \
    static UClass* Record = [] {                                                                                         \
      UClass* record = GRegisterNativeClass(#TClass, sizeof(TClass), TClass::StaticClassFlags,                           \
                                            &TClass::Super::StaticClass, TClass::StaticPackage(),                        \
                                            &TClass::InternalConstructor, Props, NumProps);                              \
      record->bOwnTick = DeclaresOwnTick<TClass>();                                                                      \
      return record;                                                                                                     \
    }();                                                                                                                 \
    return Record;                                                                                                       \
  }                                                                                                                      \
  extern "C" __attribute__((visibility("default"))) UClass* autoclass##TClass;                                          \
  UClass* autoclass##TClass = TClass::StaticClass();
#define IMPLEMENT_CLASS(TClass) IMPLEMENT_CLASS_PROPERTIES(TClass, nullptr, 0)

class UObject {
 public:
  typedef UObject ThisClass;
  static UClass* StaticClass();
  static void InternalConstructor(void* X) { new (X) UObject(); }
  static constexpr DWORD StaticClassFlags = 0;
  static const TCHAR* StaticPackage() { return "Core"; }

  UObject() = default;
  virtual ~UObject() = default;
  UObject(const UObject&) = delete;
  UObject& operator=(const UObject&) = delete;

  const TCHAR* GetName() const { return *Name; }
  FName GetFName() const { return Name; }
  UClass* GetClass() const { return Class; }
  UObject* GetOuter() const { return Outer; }
  DWORD GetFlags() const { return ObjectFlags; }
  // "Outer.Name", outers joined by '.' from the outermost.
  FString GetPathName() const;
  // "Class Outer.Name".
  FString GetFullName() const;
  bool IsA(const UClass* SomeBase) const;
  bool IsDestroyed() const { return (ObjectFlags & RF_Destroyed) != 0; }

  // Destroys the object once: runs Destroy unless it ran already.
  void ConditionalDestroy();
  // Ends the object's part in the game: it can no longer be found. Overrides free
  // their own resources and then call their Super.
  virtual void Destroy();
  virtual void Serialize(FArchive& Ar) {}
  // Runs the script side of Function with a parameter block laid out as the
  // function's parameters (results included).
  virtual void ProcessEvent(UFunction* Function, void* Parms, void* Result = nullptr);
  // The script function of that name on the class or a super class; null / fatal.
  UFunction* FindFunction(FName Name) const;
  UFunction* FindFunctionChecked(FName Name) const;

  // The object of that name ("Package.Name" accepted) in Outer (null: any outer),
  // of Class or a subclass (exactly Class with ExactClass); null when absent.
  static UObject* StaticFindObject(UClass* Class, UObject* InOuter, const TCHAR* Name, bool ExactClass = false);
  // Finds the object; failing that, asks the host's object loader; null when
  // neither gives an object of the class (logged unless LOAD_Quiet).
  static UObject* StaticLoadObject(UClass* Class, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename, DWORD LoadFlags);
  // Makes an object of Class in Outer (errors go to GError). The engine owns it.
  static UObject* StaticConstructObject(UClass* Class, UObject* Outer, FName Name = NAME_None, DWORD Flags = 0);
  // Frees the memory of every destroyed object the engine made.
  static void PurgeDestroyedObjects();
  // Starts every class's "<Class><n>" numbering again (names are still checked
  // against the objects alive).
  static void ResetNameCounters();
  // The package of that name, made when missing.
  static UObject* CreatePackage(const TCHAR* Name);

  // Record set-up (classes, properties, functions); not for game objects.
  void InitRecord(UClass* InClass, UObject* InOuter, FName InName);
  // Gives a record made before its class record that class.
  void FixRecordClass(UClass* InClass) { Class = InClass; }

 protected:
  friend class UClass;
  FName Name;
  UClass* Class = nullptr;
  UObject* Outer = nullptr;
  DWORD ObjectFlags = 0;
};

// The host's hook that makes an object for a path StaticLoadObject cannot find.
typedef std::function<UObject*(UClass* Class, const TCHAR* Path)> FObjectLoader;
void SetObjectLoader(FObjectLoader Loader);

template <class T>
T* Cast(UObject* Src) {
  return Src && Src->IsA(T::StaticClass()) ? static_cast<T*>(Src) : nullptr;
}
// Fatal "Cast of %s to %s failed" when Src is not a T (null passes as null).
UObject* CastCheckedTo(UObject* Src, UClass* Class);
template <class T>
T* CastChecked(UObject* Src) {
  return static_cast<T*>(CastCheckedTo(Src, T::StaticClass()));
}
template <class T>
T* ConstructObject(UClass* Class, UObject* Outer = nullptr, FName Name = NAME_None, DWORD Flags = 0) {
  return static_cast<T*>(UObject::StaticConstructObject(Class, Outer, Name, Flags));
}
template <class T>
T* FindObject(UObject* Outer, const TCHAR* Name, bool Exact = false) {
  return static_cast<T*>(UObject::StaticFindObject(T::StaticClass(), Outer, Name, Exact));
}

class UPackage : public UObject {
  DECLARE_CLASS(UPackage, UObject, 0, Core)
};

// A field of a structure: property, function or enumeration, in a linked list.
class UField : public UObject {
  DECLARE_CLASS(UField, UObject, 0, Core)
  UField* Next = nullptr;
};

// Names in value order.
class UEnum : public UField {
  DECLARE_CLASS(UEnum, UField, 0, Core)
  TArray<FName> Names;
};

// A record with fields: the base of classes and functions.
class UStruct : public UField {
  DECLARE_CLASS(UStruct, UField, 0, Core)
  UStruct* SuperStruct = nullptr;
  UField* Children = nullptr;  // own fields, in declaration order
  size_t PropertiesSize = 0;   // bytes of an instance
  // Appends a field to Children.
  void AddField(UField* Field);
};

// The script side of an event: a callable the host or a test supplies.
typedef std::function<void(UObject* Self, void* Parms)> FScriptBody;

class UFunction : public UStruct {
  DECLARE_CLASS(UFunction, UStruct, 0, Core)
  FScriptBody Body;
};

class UClass : public UStruct {
  DECLARE_CLASS(UClass, UStruct, 0, Core)
  DWORD ClassFlags = 0;
  FString CppName;                         // "ADialogNode"; empty for script classes
  void (*ClassConstructor)(void*) = nullptr;  // builds the nearest native class in place
  int32_t ClassUnique = 0;                  // counter for spawned names
  bool bOwnTick = false;                    // the C++ class declares its own Tick (false for script classes)
  UClass* GetSuperClass() const { return static_cast<UClass*>(SuperStruct); }
  bool IsChildOf(const UClass* SomeBase) const;
  // The class of that script or C++ name in any package; null when none.
  static UClass* FindClass(const TCHAR* Name);
};

// A property: a typed value at an offset in an object.
class UProperty : public UField {
  DECLARE_CLASS(UProperty, UField, 0, Core)
  size_t Offset = 0;       // bytes from the start of the object
  size_t ElementSize = 0;  // bytes of one value
  bool NativeField = false;  // a C++ member: built and destroyed by the C++ class
  // Copies one value from Src to Dest, both at the value (not the object).
  virtual void CopySingleValue(void* Dest, const void* Src) const { std::memcpy(Dest, Src, ElementSize); }
  // Builds and destroys a value of a script-defined class.
  virtual void InitializeValue(void* Dest) const {}
  virtual void DestroyValue(void* Dest) const {}
};

class UBoolProperty : public UProperty {
  DECLARE_CLASS(UBoolProperty, UProperty, 0, Core)
  DWORD BitMask = 1;
};
class UIntProperty : public UProperty {
  DECLARE_CLASS(UIntProperty, UProperty, 0, Core)
};
class UFloatProperty : public UProperty {
  DECLARE_CLASS(UFloatProperty, UProperty, 0, Core)
};
class UByteProperty : public UProperty {
  DECLARE_CLASS(UByteProperty, UProperty, 0, Core)
  UEnum* Enum = nullptr;
};
class UNameProperty : public UProperty {
  DECLARE_CLASS(UNameProperty, UProperty, 0, Core)
};
class UStrProperty : public UProperty {
  DECLARE_CLASS(UStrProperty, UProperty, 0, Core)
  void CopySingleValue(void* Dest, const void* Src) const override {
    *static_cast<FString*>(Dest) = *static_cast<const FString*>(Src);
  }
  void InitializeValue(void* Dest) const override { new (Dest) FString(); }
  void DestroyValue(void* Dest) const override { static_cast<FString*>(Dest)->~FString(); }
};
class UObjectProperty : public UProperty {
  DECLARE_CLASS(UObjectProperty, UProperty, 0, Core)
  // The class pointed at; resolved on first use, as native classes may point at
  // classes registered after them. Null means any object.
  UClass* GetPropertyClass();
  UClass* PropertyClass = nullptr;
  UClass* (*PropertyClassFn)() = nullptr;
};
class UClassProperty : public UObjectProperty {
  DECLARE_CLASS(UClassProperty, UObjectProperty, 0, Core)
};
class UStructProperty : public UProperty {
  DECLARE_CLASS(UStructProperty, UProperty, 0, Core)
  void CopySingleValue(void* Dest, const void* Src) const override {}
};
class UArrayProperty : public UProperty {
  DECLARE_CLASS(UArrayProperty, UProperty, 0, Core)
  void CopySingleValue(void* Dest, const void* Src) const override {}
};

// Walks the fields of type T of a structure: its own first, then each super
// structure's.
template <class T>
class TFieldIterator {
 public:
  explicit TFieldIterator(UStruct* In) : Struct(In), Field(In ? In->Children : nullptr) { Settle(); }
  explicit operator bool() const { return Field != nullptr; }
  void operator++() {
    Field = Field->Next;
    Settle();
  }
  T* operator*() const { return static_cast<T*>(Field); }
  T* operator->() const { return static_cast<T*>(Field); }

 private:
  void Settle() {
    for (;;) {
      while (Field && !Field->IsA(T::StaticClass())) Field = Field->Next;
      if (Field || !Struct) return;
      Struct = Struct->SuperStruct;
      Field = Struct ? Struct->Children : nullptr;
    }
  }
  UStruct* Struct;
  UField* Field;
};

// A script class defined at run time: Base's C++ part, then the properties. The
// record lives for the process; defining a name again returns the first record.
UClass* DefineScriptClass(const TCHAR* Package, const TCHAR* Name, UClass* Base, std::initializer_list<FScriptPropertyDef> Properties);
// An enumeration of a package, names in value order.
UEnum* DefineEnum(const TCHAR* Package, const TCHAR* Name, std::initializer_list<const TCHAR*> Names);
// Sets the script side of a function of a class (made when missing).
UFunction* DefineScriptFunction(UClass* Class, const TCHAR* Name, FScriptBody Body);
