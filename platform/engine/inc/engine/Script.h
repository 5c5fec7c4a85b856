// Script calls: natives bound by name, their call frames and the parameter macros,
// and FScriptCall, the builder callers use to call a native.
#pragma once

#include <typeinfo>
#include <vector>

#include "engine/Object.h"

// Registers a native under its C++ class name and function name ("execFoo"), in
// the order the static initialisers run; iNative is -1 (bind by name). Returns its
// position in the native table.
int GRegisterNative(int iNative, const TCHAR* ClassName, const TCHAR* FunctionName, Native Func);

// Defines the exported int<Class><execName> whose initialiser binds the native.
#define IMPLEMENT_FUNCTION(TClass, Num, Func)                                      \
  extern "C" __attribute__((visibility("default"))) int int##TClass##Func;        \
  int int##TClass##Func = GRegisterNative(Num, #TClass, #Func, static_cast<Native>(&TClass::Func));

struct FNativeEntry {
  FString ClassName;     // C++ class, "ADialogEngine"
  FString FunctionName;  // "execLoadDialogFiles"
  Native Func;
};
// Every registered native, in registration order.
const std::vector<FNativeEntry>& GetNativeTable();
// The native for a call of FunctionName ("LoadDialogFiles") on Class or a super
// class; null when none.
const FNativeEntry* FindNative(const UClass* Class, const TCHAR* FunctionName);

// One argument of a script call.
struct FScriptArg {
  enum EKind { Int, Float, Bool, Str, Name, Object, Array, Struct } Kind = Int;
  int32_t IntValue = 0;
  float FloatValue = 0;
  FString StrValue;
  FName NameValue;
  UObject* ObjectValue = nullptr;
  void* Address = nullptr;             // array or struct: the caller's value (may be null for a struct)
  const std::type_info* Type = nullptr;  // array or struct: its C++ type
};

// The frame of a native call: the object and the arguments, read in order.
struct FFrame {
  UObject* Object = nullptr;
  FString FunctionName;
  std::vector<FScriptArg> Args;
  size_t Next = 0;

  // The next argument, which must be of Kind (fatal otherwise); null when the
  // arguments ran out and Optional allows it (fatal when it does not).
  FScriptArg* Take(FScriptArg::EKind Kind, bool Optional);
  UObject* GetObject(UClass* Class, bool Optional, UObject* Default);
  template <class T>
  TArray<T>* GetArray() {
    FScriptArg* a = Take(FScriptArg::Array, false);
    CheckType(a, typeid(TArray<T>));
    return static_cast<TArray<T>*>(a->Address);
  }
  template <class T>
  T* GetStructRef(T* LocalCopy) {
    FScriptArg* a = Take(FScriptArg::Struct, false);
    CheckType(a, typeid(T));
    return a->Address ? static_cast<T*>(a->Address) : LocalCopy;
  }
  // Ends the parameter list; arguments left over are fatal.
  void Finish();
  void CheckType(FScriptArg* Arg, const std::type_info& Type);
  [[noreturn]] void Fail(const TCHAR* What);
};

#define P_GET_OBJECT(TClass, Var) TClass* Var = static_cast<TClass*>(Stack.GetObject(TClass::StaticClass(), false, nullptr))
#define P_GET_OBJECT_OPTX(TClass, Var, Def) \
  TClass* Var = static_cast<TClass*>(Stack.GetObject(TClass::StaticClass(), true, Def))
#define P_GET_UBOOL(Var) UBOOL Var = Stack.Take(FScriptArg::Bool, false)->IntValue
#define P_GET_UBOOL_OPTX(Var, Def)                                   \
  UBOOL Var = (Def);                                                 \
  if (FScriptArg* Var##Arg = Stack.Take(FScriptArg::Bool, true)) Var = Var##Arg->IntValue
#define P_GET_INT(Var) INT Var = Stack.Take(FScriptArg::Int, false)->IntValue
#define P_GET_FLOAT(Var) FLOAT Var = Stack.Take(FScriptArg::Float, false)->FloatValue
#define P_GET_STR(Var) FString Var = Stack.Take(FScriptArg::Str, false)->StrValue
#define P_GET_STR_OPTX(Var, Def)                                     \
  FString Var = (Def);                                               \
  if (FScriptArg* Var##Arg = Stack.Take(FScriptArg::Str, true)) Var = Var##Arg->StrValue
#define P_GET_NAME(Var) FName Var = Stack.Take(FScriptArg::Name, false)->NameValue
// An array passed by value (a copy).
#define P_GET_TARRAY(Type, Var) TArray<Type> Var = *Stack.GetArray<Type>()
// An out array: the caller's own.
#define P_GET_TARRAY_REF(Type, Var) TArray<Type>* Var = Stack.GetArray<Type>()
// A structure by reference; a null address gets a local copy.
#define P_GET_STRUCT_REF(Type, Var) \
  Type Var##Local{};                \
  Type* Var = Stack.GetStructRef<Type>(&Var##Local)
#define P_FINISH Stack.Finish()

// Builds and runs a call of a native:
//   FScriptCall(engine, "LoadDialogFiles").Str("Tavern").Call();
class FScriptCall {
 public:
  FScriptCall(UObject* Object, const TCHAR* Function);
  FScriptCall& Int(int32_t V);
  FScriptCall& Float(float V);
  FScriptCall& Bool(bool V);
  FScriptCall& Str(const FString& V);
  FScriptCall& Name(FName V);
  FScriptCall& Object(UObject* V);
  template <class T>
  FScriptCall& Array(TArray<T>& V) {
    return Push(Addressed(FScriptArg::Array, &V, typeid(TArray<T>)));
  }
  template <class T>
  FScriptCall& StructRef(T* V) {
    return Push(Addressed(FScriptArg::Struct, V, typeid(T)));
  }
  // Runs the native (fatal when the object's class has none of that name). Result
  // points at storage of the native's result type, or is null.
  void Call(void* Result = nullptr);
  template <class R>
  R CallResult() {
    R r{};
    Call(&r);
    return r;
  }

 private:
  static FScriptArg Addressed(FScriptArg::EKind Kind, void* Address, const std::type_info& Type);
  FScriptCall& Push(FScriptArg Arg);
  FFrame Frame;
};
