// Reflective boilerplate of the object model's classes: the class record pointer,
// StaticGetClass (which builds and registers the record on first use), StaticNew,
// GetClass, StaticGetClassFlags and StaticClassInit, with class-level new and
// delete through the process allocator filling the object with zeros.
#pragma once

#include <cstring>

#include "Core/Mem.h"
#include "Core/Object.h"

// In the class body. `X` the class, `S` its super class, `M` its record class.
#define ORB_DECLARE_CLASS(X, S, M)               \
 public:                                         \
  static M* sClass;                              \
  static M* StaticGetClass();                    \
  static ::TRV::RObject* StaticNew();            \
  static uint32_t StaticGetClassFlags() { return 0; } \
  static void StaticClassInit();                 \
  ::TRV::RClass* GetClass() override;            \
                                                 \
 private:

#define ORB_IMPLEMENT_CLASS_COMMON(X, S, M)                                \
  M* X::sClass = X::StaticGetClass();                                      \
  M* X::StaticGetClass() {                                                 \
    if (sClass) return sClass;                                             \
    M* record = static_cast<M*>(M::StaticNew());                           \
    sClass = record;                                                       \
    record->ClassInit(#X, S::StaticGetClass(), 0, &X::StaticNew);          \
    record->AddInterface(S::StaticGetClass(), 0);                          \
    X::StaticClassInit();                                                  \
    return record;                                                         \
  }                                                                        \
  ::TRV::RClass* X::GetClass() { return X::StaticGetClass(); }

// A class made by name: StaticNew builds an object.
#define ORB_IMPLEMENT_CLASS(X, S, M) \
  ORB_IMPLEMENT_CLASS_COMMON(X, S, M) \
  ::TRV::RObject* X::StaticNew() { return new X(); }

// An abstract class: StaticNew gives null.
#define ORB_IMPLEMENT_ABSTRACT_CLASS(X, S, M) \
  ORB_IMPLEMENT_CLASS_COMMON(X, S, M)          \
  ::TRV::RObject* X::StaticNew() { return nullptr; }
