// RObject: the base of every object that the kernel handles by name or by class.
//
// An RObject knows its class record (GetClass), can be tested and cast against any
// class (IsA, Cast, ObjCast), runs commands by name (ExecuteCommand) and is the
// target of weak references (CRefPtr), which all go null when it is destroyed.
//
// Reflective classes declare and define their class boilerplate with the macros of
// Core/Class.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Core/DatString.h"
#include "Core/RefPtr.h"
#include "Core/Str.h"

namespace TRV {

class RClass;

class RObject : public IRefPtrOwner {
 public:
  RObject(const RObject&) = delete;
  RObject& operator=(const RObject&) = delete;

  // Every reference to the object goes null and its owner is told, then the
  // object's ring is dissolved.
  virtual ~RObject();
  // The record of the object's class.
  virtual RClass* GetClass();

  // Whether the object's class is `c` or derives from it; false for null.
  bool IsA(RClass* c);
  // The object as class `c` (its address plus the offset the class records), or
  // null when `c` is null or the object is not of that class.
  void* Cast(RClass* c);

  // The sentinel of the ring of links that point at this object.
  CRefPtrLink* GetRefPtrLink() { return &mRefLink; }
  // Number of references pointing at the object.
  uint32_t GetReferenceCount();
  // The owner's name of reference `index` (0-based, newest first); "" for a
  // reference without owner or an index not below the count.
  CDatString GetReferenceName(uint32_t index);
  // Moves every reference of this object to `object` (null: makes them null), in
  // ring order, each put at the front of `object`'s ring; with `notify` each owner
  // is told after its reference moved. True.
  bool SetReferences(RObject* object, bool notify);

  // Runs a command line on the object: the first word names a command registered
  // on the object's class or the nearest super class that has one, the others are
  // its arguments. The result of a command that returns a value is written to
  // `result` as text; a void command leaves it alone. False (with a log line) when
  // the line has no words, the command is unknown, the argument count is wrong.
  // The command may destroy the object.
  bool ExecuteCommand(CDatString& result, const char* commandLine);
  // ExecuteCommand on a formatted line, discarding the result.
  bool ExecuteCommandf(const char* format, ...) TRV_PRINTF(2, 3);
  // ExecuteCommand on a formatted line.
  bool ExecuteCommandf(CDatString& result, const char* format, ...) TRV_PRINTF(3, 4);

  // Class boilerplate (see Core/Class.h). RObject's record has no super class and
  // no factory.
  static RClass* sClass;
  static RClass* StaticGetClass();
  static RObject* StaticNew() { return nullptr; }
  static uint32_t StaticGetClassFlags() { return 0; }
  static void StaticClassInit() {}

  // Reflective objects live in the process allocator; new fills them with zeros
  // before they are constructed.
  static void* operator new(size_t size);
  static void operator delete(void* block);

 protected:
  RObject();

 private:
  CRefPtrLink mRefLink;  // ring sentinel; its object is this object, no owner
};

// `object` as a T when it is of class T or derives from it; null otherwise and for
// a null object. T is a reflective class (it has StaticGetClass).
template <typename T>
T* ObjCast(RObject* object) {
  if (!object || !object->Cast(T::StaticGetClass())) return nullptr;
  // The compiler's own conversion, so that a base at a non-zero offset is adjusted.
  if constexpr (std::is_base_of_v<RObject, T>)
    return static_cast<T*>(object);
  else
    return static_cast<T*>(object->Cast(T::StaticGetClass()));
}

}  // namespace TRV
