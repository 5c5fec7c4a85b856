// Natives bound by name, call frames and the call builder.
#include <vector>

#include "engine/Script.h"

namespace {

// Natives in the order they were registered; an index returned by GRegisterNative is a position in
// this vector.
std::vector<FNativeEntry>& NativeTable() {
  static std::vector<FNativeEntry>* table = new std::vector<FNativeEntry>();  // lives for the process
  return *table;
}

}  // namespace

// iNative is not used: the result is the entry's position, so the first registration gets 0.
// Duplicates are appended, and FindNative returns the earliest match.
int GRegisterNative(int iNative, const TCHAR* ClassName, const TCHAR* FunctionName, Native Func) {
  NativeTable().push_back(FNativeEntry{FString(ClassName), FString(FunctionName), Func});
  return static_cast<int>(NativeTable().size()) - 1;
}

const std::vector<FNativeEntry>& GetNativeTable() { return NativeTable(); }

// Looks for an entry named "exec" plus FunctionName, trying the object's class first and then each
// super class, so a subclass's native hides its base's. Classes with an empty C++ name are
// skipped.
const FNativeEntry* FindNative(const UClass* Class, const TCHAR* FunctionName) {
  std::string exec = std::string("exec") + (FunctionName ? FunctionName : "");
  for (const UClass* c = Class; c; c = c->GetSuperClass()) {
    if (c->CppName.IsEmpty()) continue;
    for (const FNativeEntry& e : NativeTable())
      if (e.ClassName.Std() == c->CppName.Std() && e.FunctionName.Std() == exec) return &e;
  }
  return nullptr;
}

// The one-based parameter number comes from Next. The throw means Fail never returns to its
// caller.
void FFrame::Fail(const TCHAR* What) {
  GError->Logf("%s: parameter %d %s", *FunctionName, static_cast<int>(Next) + 1, What);
  throw FEngineFatal("unreachable");
}

// Arguments are handed out in order, and Next moves only when the kind matches, so Fail names the
// argument that failed. A missing optional argument gives null instead of failing.
FScriptArg* FFrame::Take(FScriptArg::EKind Kind, bool Optional) {
  if (Next >= Args.size()) {
    if (Optional) return nullptr;
    Fail("is missing");
  }
  FScriptArg* a = &Args[Next];
  if (a->Kind != Kind) Fail("has the wrong type");
  ++Next;
  return a;
}

UObject* FFrame::GetObject(UClass* Class, bool Optional, UObject* Default) {
  FScriptArg* a = Take(FScriptArg::Object, Optional);
  if (!a) return Default;
  // A null object passes for any class.
  if (a->ObjectValue && !a->ObjectValue->IsA(Class)) {
    // Take has already moved past this argument; stepping back makes Fail name it. For the third
    // argument Next went from 2 to 3, and after this step the message says parameter 3.
    --Next;
    Fail("is an object of the wrong class");
  }
  return a->ObjectValue;
}

void FFrame::CheckType(FScriptArg* Arg, const std::type_info& Type) {
  if (!Arg->Type || *Arg->Type != Type) {
    --Next;
    Fail("has the wrong type");
  }
}

void FFrame::Finish() {
  // Called once a native has taken its arguments; anything left over is reported as parameter
  // Next+1.
  if (Next < Args.size()) Fail("is one too many");
}

FScriptCall::FScriptCall(UObject* Object, const TCHAR* Function) {
  Frame.Object = Object;
  Frame.FunctionName = Function;
}

FScriptCall& FScriptCall::Push(FScriptArg Arg) {
  Frame.Args.push_back(std::move(Arg));
  return *this;
}

FScriptCall& FScriptCall::Int(int32_t V) {
  FScriptArg a;
  a.Kind = FScriptArg::Int;
  a.IntValue = V;
  return Push(std::move(a));
}

FScriptCall& FScriptCall::Float(float V) {
  FScriptArg a;
  a.Kind = FScriptArg::Float;
  a.FloatValue = V;
  return Push(std::move(a));
}

FScriptCall& FScriptCall::Bool(bool V) {
  FScriptArg a;
  a.Kind = FScriptArg::Bool;
  a.IntValue = V ? 1 : 0;
  return Push(std::move(a));
}

FScriptCall& FScriptCall::Str(const FString& V) {
  FScriptArg a;
  a.Kind = FScriptArg::Str;
  a.StrValue = V;
  return Push(std::move(a));
}

FScriptCall& FScriptCall::Name(FName V) {
  FScriptArg a;
  a.Kind = FScriptArg::Name;
  a.NameValue = V;
  return Push(std::move(a));
}

FScriptCall& FScriptCall::Object(UObject* V) {
  FScriptArg a;
  a.Kind = FScriptArg::Object;
  a.ObjectValue = V;
  return Push(std::move(a));
}

// The argument points at storage the caller owns; the recorded type is what CheckType compares
// against.
FScriptArg FScriptCall::Addressed(FScriptArg::EKind Kind, void* Address, const std::type_info& Type) {
  FScriptArg a;
  a.Kind = Kind;
  a.Address = Address;
  a.Type = &Type;
  return a;
}

void FScriptCall::Call(void* Result) {
  check(Frame.Object != nullptr);
  const FNativeEntry* e = FindNative(Frame.Object->GetClass(), *Frame.FunctionName);
  if (!e) GError->Logf("Native function %s not found in %s", *Frame.FunctionName, *Frame.Object->GetFullName());
  // Resets the read position so that the native reads the frame from its first argument.
  Frame.Next = 0;
  (Frame.Object->*(e->Func))(Frame, Result);
}
