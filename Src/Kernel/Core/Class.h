// RClass: the run-time record of a reflective class (name, name hash, super class,
// factory, the classes an object may be cast to, and the commands that run on its
// objects by name), the process-wide class list, and the boilerplate macros every
// reflective class uses.
//
// A class record is made on the first call of the class's StaticGetClass and
// appended to the class list, its super class's record first. Each class also calls
// X::StaticGetClass() from a static initialiser of its own file, so every class is
// listed once the library is loaded. `X::sClass` itself is constant-initialised
// (null until the first call fills it), never dynamically: an ordered list that
// reaches a class before that file's initialisers ran reads a value that is already
// initialised, not one whose initialiser is still to come. Where the order of the list matters, a library
// fixes it with one ordered registration list built with TRV_REGISTRATION_ORDER,
// which runs before the library's ordinary static initialisers.
//
// Class records are never freed. Everything here is for the application's thread.
//
// Declaring a reflective class X with super class S and record class M (RClass, or
// a record subclass such as the window toolkit's):
//
//   class X : public S {
//     TRV_DECLARE_CLASS(X, M)
//    public:
//     ...
//   };
//
// and in its source file one of
//
//   TRV_IMPLEMENT_CLASS(X, S, M)           // StaticNew makes an X
//   TRV_IMPLEMENT_ABSTRACT_CLASS(X, S, M)  // StaticNew returns null
//
// A class that sets something on its record uses TRV_IMPLEMENT_CLASS_RECORD(X, S, M)
// with TRV_IMPLEMENT_CLASS_NEW(X) or TRV_IMPLEMENT_CLASS_NO_NEW(X) and defines
// `void X::StaticClassInit()` itself; it runs once, at the end of the first
// StaticGetClass. The class's registered name is X's name without any namespace.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Object.h"

// Put on the one static object of a library that registers its classes in a fixed
// order: such objects are built before every ordinary static initialiser of the
// library (and destroyed after them).
#define TRV_REGISTRATION_ORDER __attribute__((init_priority(1000)))
// The ability library's ordered list: right after the kernel's own list, before
// every ordinary static initialiser.
#define TRV_REGISTRATION_ORDER_ABILITIES __attribute__((init_priority(1001)))

namespace TRV {

class RClass : public RObject {
 public:
  // Type of a command's result or parameter, as read from its signature text.
  struct SRefCmdVarType {
    uint32_t kind = 0;  // one of the ERefCmdKind values
    uint32_t size = 0;  // bytes: 0 for void, 1 for "char", 4 for every other kind
  };
  enum ERefCmdKind : uint32_t {
    REFCMD_KIND_NONE = 0,     // void, or a type name the reader does not know
    REFCMD_KIND_INT = 1,      // int32_t
    REFCMD_KIND_FLOAT = 2,    // float
    REFCMD_KIND_TEXT = 3,     // const char*
    REFCMD_KIND_POINTER = 4,  // any other pointer
  };

  // One command of a class.
  struct SRefCmd {
    CDatString name;            // as registered
    uint32_t nameHash = 0;      // STR_Hashi(name)
    void* function = nullptr;   // called as function(object, argument 1, ...)
    SRefCmdVarType returnType;
    TDatArray<SRefCmdVarType> parameters;  // one per parameter, in order
  };

  // A class an object may be cast to besides its own.
  struct SRefInterface {
    RClass* cls = nullptr;
    uint32_t offset = 0;  // added to the object's address by Cast
  };

  // Most parameters a command may take: the commands are called through a closed
  // set of typed call shapes, one per signature.
  static constexpr uint32_t kMaxCommandParameters = 2;

  RClass();
  ~RClass() override;

  // Class boilerplate: the record of RClass itself ("RClass", super RObject).
  static RClass* sClass;
  static RClass* StaticGetClass();
  // A new, empty, unregistered record.
  static RObject* StaticNew();
  static uint32_t StaticGetClassFlags() { return 0; }
  static void StaticClassInit() {}
  RClass* GetClass() override;

  // Names the record and appends it to the class list. Nothing checks for another
  // class of the same name: look-ups find the one listed first.
  virtual void ClassInit(const char* name, RClass* super, uint32_t flags, RObject* (*factory)());

  // The name; "" while the record has none.
  const char* GetName() const { return *mName; }
  uint32_t GetNameHash() const { return mNameHash; }
  // Null for RObject.
  RClass* GetSuper() const { return mSuper; }
  uint32_t GetFlags() const { return mFlags; }
  // A new object of the class from its factory; null for classes not made by name.
  RObject* New();

  void AddInterface(RClass* c, uint32_t offset);
  uint32_t GetInterfaceCount() const { return mInterfaces.GetCount(); }
  // Entry `index`; null or 0 when `index` is not below the count.
  RClass* GetInterfaceClass(uint32_t index) const;
  uint32_t GetInterfaceOffset(uint32_t index) const;
  // Whether objects of this class are of class `c`: `c` is this record, or an
  // interface entry of this record or of a super class names it. `offset`, when
  // given, receives the entry's offset (0 for the class itself). False for null.
  bool IsDerivedFrom(RClass* c, uint32_t* offset = nullptr);

  // Commands.
  //
  // Registers `function` under `name` with its signature as C-style text: a return
  // type ("void", "int", "unsigned long", "float", "char *", ...) and a parameter
  // list ("()", "(int inShouldMove)", ...). The function is called with the object
  // first and one argument per parameter; it must have exactly the type the
  // signature describes, with RObject* first and integers as int32_t, floats as
  // float, texts as const char* and other pointers as void*. The typed overload
  // below checks that at registration. Refused, with a log line, when the text
  // cannot be read, a type has the wrong size, a parameter is a pointer other than
  // text (a command line cannot supply one) or there are more than
  // kMaxCommandParameters parameters. A second command of the same name is kept,
  // but the first one is found. Starts the log when it is not started.
  bool RegisterCommand(void* function, const char* returnType, const char* name, const char* parameters);
  // The same for a typed function; also refused when the signature text does not
  // describe the function's type. Unsupported types do not compile.
  template <typename R, typename... A>
  bool RegisterCommand(R (*function)(RObject*, A...), const char* returnType, const char* name,
                       const char* parameters);

  // Removes the first command of this class named `name` (in any case) whose
  // function is `function`; true when there was one. A plug-in calls it as it
  // unloads, so that no command keeps an address inside the freed library; a
  // command of the same name registered by someone else stays.
  bool UnregisterCommand(const char* name, void* function);
  template <typename R, typename... A>
  bool UnregisterCommand(const char* name, R (*function)(RObject*, A...)) {
    return UnregisterCommand(name, reinterpret_cast<void*>(function));
  }

  uint32_t GetCommandCount() const { return mCommands.GetCount(); }
  // Null when `index` is not below the count.
  SRefCmd* GetCommandIndexed(uint32_t index);
  // The first command of this class (not its super classes) with that name, in any
  // case; null for a null name or none.
  SRefCmd* GetCommandNamed(const char* name);

  // The class list.
  static uint32_t StaticGetClassCount();
  // Null when `index` is not below the count.
  static RClass* StaticGetClassIndexed(uint32_t index);
  // The first listed class of that name, in any case; null for a null name or none.
  static RClass* StaticGetClassNamed(const char* name);

  // Reads a signature. Clears `result` and `parameterTypes`, then fills them; false
  // with a log line when the texts cannot be read.
  static bool StaticParseCommandVarTypes(const char* returnType, const char* parameters, SRefCmdVarType& result,
                                         TDatArray<SRefCmdVarType>& parameterTypes);

 protected:
  // The process-wide list of registered records, made empty on first use.
  static TDatArray<RClass*>& StaticGetClassList();

 private:
  // Registration; `kinds`, when not null, holds the kinds of the function's result
  // and parameters (`kindCount` values), which the signature must match.
  bool RegisterCommandChecked(void* function, const char* returnType, const char* name, const char* parameters,
                              const uint32_t* kinds, uint32_t kindCount);

  CDatString mName;                       // as registered
  uint32_t mNameHash = 0;                 // STR_Hashi(mName)
  RClass* mSuper = nullptr;               // null for RObject
  uint32_t mFlags = 0;                    // as given to ClassInit; nothing reads them
  RObject* (*mFactory)() = nullptr;       // the class's StaticNew
  TDatArray<SRefCmd> mCommands;           // in registration order
  TDatArray<SRefInterface> mInterfaces;   // in order
};

// Kinds of the C++ types a command function may use; -1 for any other.
template <typename T>
constexpr int32_t REF_CommandReturnKind() {
  if constexpr (std::is_same_v<T, void>) return RClass::REFCMD_KIND_NONE;
  else if constexpr (std::is_same_v<T, int32_t>) return RClass::REFCMD_KIND_INT;
  else if constexpr (std::is_same_v<T, float>) return RClass::REFCMD_KIND_FLOAT;
  else if constexpr (std::is_same_v<T, const char*>) return RClass::REFCMD_KIND_TEXT;
  else if constexpr (std::is_same_v<T, void*>) return RClass::REFCMD_KIND_POINTER;
  else return -1;
}
template <typename T>
constexpr int32_t REF_CommandParameterKind() {
  if constexpr (std::is_same_v<T, int32_t>) return RClass::REFCMD_KIND_INT;
  else if constexpr (std::is_same_v<T, float>) return RClass::REFCMD_KIND_FLOAT;
  else if constexpr (std::is_same_v<T, const char*>) return RClass::REFCMD_KIND_TEXT;
  else return -1;
}

template <typename R, typename... A>
bool RClass::RegisterCommand(R (*function)(RObject*, A...), const char* returnType, const char* name,
                             const char* parameters) {
  static_assert(REF_CommandReturnKind<R>() >= 0,
                "a command returns void, int32_t, float, const char* or void*");
  static_assert(((REF_CommandParameterKind<A>() >= 0) && ...),
                "command parameters are int32_t, float or const char*");
  static_assert(sizeof...(A) <= kMaxCommandParameters, "too many command parameters");
  const uint32_t kinds[] = {uint32_t(REF_CommandReturnKind<R>()), uint32_t(REF_CommandParameterKind<A>())...};
  return RegisterCommandChecked(reinterpret_cast<void*>(function), returnType, name, parameters, kinds,
                                1 + sizeof...(A));
}

// The name a class registers under: `qualified` without any namespace part.
const char* REF_ClassBaseName(const char* qualified);

// First call of X::StaticGetClass: makes the record, stores it in `slot` at once (so
// that a nested call returns it), names it after the super class's record is made
// (so a super class is always listed first), adds the super class as its one
// interface and runs X's class hook.
template <typename X, typename S, typename M>
M* REF_StaticGetClass(M*& slot, const char* name) {
  if (slot) return slot;
  M* record = static_cast<M*>(M::StaticNew());
  slot = record;
  record->ClassInit(REF_ClassBaseName(name), S::StaticGetClass(), X::StaticGetClassFlags(), &X::StaticNew);
  record->AddInterface(S::StaticGetClass(), 0);
  X::StaticClassInit();
  return record;
}

}  // namespace TRV

// In the class body (it opens a public section).
#define TRV_DECLARE_CLASS(X, M)                      \
 public:                                             \
  static M* sClass;                                  \
  static M* StaticGetClass();                        \
  static ::TRV::RObject* StaticNew();                \
  static uint32_t StaticGetClassFlags() { return 0; } \
  static void StaticClassInit();                     \
  M* GetClass() override;

#define TRV_CLASS_CONCAT_(a, b) a##b
#define TRV_CLASS_CONCAT(a, b) TRV_CLASS_CONCAT_(a, b)

// Registers class X while its file's static initialisers run (a file-local object
// of its own, so that nothing outside the file waits on its initialiser).
#define TRV_REGISTER_CLASS_AT_LOAD(X)                                               \
  [[maybe_unused]] static const void* const TRV_CLASS_CONCAT(sClassRegistered_, __COUNTER__) = \
      X::StaticGetClass();

// The record, its registration at load and GetClass.
#define TRV_IMPLEMENT_CLASS_RECORD(X, S, M)                                              \
  constinit M* X::sClass = nullptr;                                                      \
  M* X::StaticGetClass() { return ::TRV::REF_StaticGetClass<X, S, M>(X::sClass, #X); } \
  M* X::GetClass() { return X::StaticGetClass(); }                                      \
  TRV_REGISTER_CLASS_AT_LOAD(X)

#define TRV_IMPLEMENT_CLASS_NEW(X) \
  ::TRV::RObject* X::StaticNew() { return new X; }
#define TRV_IMPLEMENT_CLASS_NO_NEW(X) \
  ::TRV::RObject* X::StaticNew() { return nullptr; }

#define TRV_IMPLEMENT_CLASS(X, S, M)  \
  TRV_IMPLEMENT_CLASS_RECORD(X, S, M) \
  TRV_IMPLEMENT_CLASS_NEW(X)          \
  void X::StaticClassInit() {}

#define TRV_IMPLEMENT_ABSTRACT_CLASS(X, S, M) \
  TRV_IMPLEMENT_CLASS_RECORD(X, S, M)         \
  TRV_IMPLEMENT_CLASS_NO_NEW(X)               \
  void X::StaticClassInit() {}
