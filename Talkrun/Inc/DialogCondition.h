// Conditions of conversation nodes: the value type of their evaluation, the
// condition object that holds a node's condition text and its parse tree, and the
// entry points that parse, evaluate and store conditions.
#pragma once

#include "Plume.h"
#include "engine/Engine.h"

// The value of a condition node: a kind and a 32-bit payload (an object is held
// as a pointer). Strings travel as the name index of their text; the text is kept
// in a process-wide string table under that index.
struct DataType {
  enum EKind : int32_t { DT_Bool = 0, DT_Int = 1, DT_Float = 2, DT_String = 3, DT_Object = 4, DT_Name = 6 };

  // The bool true.
  DataType() { Payload.Object = nullptr, Payload.Bool = 1; }
  explicit DataType(bool V) { Payload.Object = nullptr, Payload.Bool = V ? 1 : 0; }
  explicit DataType(int32_t V) : Kind(DT_Int) { Payload.Object = nullptr, Payload.Int = V; }
  explicit DataType(float V) : Kind(DT_Float) { Payload.Object = nullptr, Payload.Float = V; }
  explicit DataType(UObject* V) : Kind(DT_Object) { Payload.Object = V; }
  // A string: its text enters the name table (when new) and the string table
  // under the name's index, replacing the text stored there.
  explicit DataType(const FString& V);
  // A name value of a name index.
  static DataType FromNameIndex(int32_t Index);

  // Each accessor returns false and leaves its output alone when the kind does not fit.
  bool AsBool(bool& Out) const;
  // An int, or a float truncated toward zero (saturated; NaN gives 0).
  bool AsInt(int32_t& Out) const;
  // A float, or an int converted.
  bool AsFloat(float& Out) const;
  bool AsObject(UObject*& Out) const;
  // A name: the name of the index, made again from the table's text; false when
  // the index has no entry.
  bool AsTag(FName& Out) const;
  // A bool ("True"/"False"), int ("%d"), float ("%f") or string (its stored text).
  bool AsString(FString& Out) const;

  int32_t Kind = DT_Bool;
  union {
    uint8_t Bool;
    int32_t Int;
    float Float;
    int32_t NameIndex;  // strings and names
    UObject* Object;
  } Payload;
};

// The text stored for a string value's index ("" when none).
FString ConditionStringText(int32_t NameIndex);

// A node's condition: its text and the tree parsed from it. Made from the engine
// allocator; the node that holds it owns it.
class DialogCondition {
 public:
  // Copies at most Length bytes of Source (a zero byte ends the text early) and
  // parses the text; a text that does not parse leaves ParseTree null.
  DialogCondition(const char* Source, int32_t Length);
  // An empty condition, to be filled by Serialize.
  DialogCondition() = default;
  ~DialogCondition();
  DialogCondition(const DialogCondition&) = delete;
  DialogCondition& operator=(const DialogCondition&) = delete;
  static void* operator new(size_t Size);
  static void operator delete(void* Block);

  // Evaluates the tree for Actor. True, with the value in Result, only when the
  // evaluation succeeds and gives a bool; otherwise false and Result untouched.
  bool Evaluate(AActor* Actor, bool& Result);
  // Why the condition gives no bool for Actor, for the writer of the file: ""
  // when Evaluate would give one; else "does not parse", "gives the number 0",
  // "gives the text 'x'", "gives an object", "gives a name", "names no pawn:
  // 'X'" or "cannot be evaluated: <the evaluation's message>". Such a condition
  // leaves its node sayable. Evaluates once, as Evaluate does, with its messages.
  FString WhyNotABool(AActor* Actor);
  // The condition as a 32-bit length and the text's bytes. Loading parses the text
  // again; a length beyond the bytes left sets the archive's error and loads nothing.
  void Serialize(FArchive& Ar);

  char* SourceText = nullptr;              // zero-terminated; from GMalloc
  PLUME::IPrsNode* ParseTree = nullptr;    // leaves point into SourceText; null when unparsed
};

// An optional condition: a 32-bit presence word, then the condition. Loading a
// damaged condition sets the archive's error and leaves Condition null.
FArchive& operator<<(FArchive& Ar, DialogCondition*& Condition);
FArchive& operator<<(FArchive& Ar, DialogCondition& Condition);

// The tree of a condition text, or null (logged) when it is not a condition. The
// caller owns the tree. The one process-wide parser is built on the first call.
PLUME::IPrsNode* ParseExpression(const char* Text);
// Evaluates the tree below Node for the actor *Context into Result. Works on its
// own stack: the depth of the tree costs heap, not machine stack.
bool EvaluateExpression(PLUME::IPrsNode* Node, DataType* Result, AActor** Context);
// The node whose own evaluation is running (its operands done), for the messages
// of node types; null outside an evaluation.
PLUME::IPrsNode* EvaluatingNode();
// The text of the expression below Node, as written (parentheses around its
// operands kept balanced), read from the leaves' tokens.
FString ExpressionText(PLUME::IPrsNode* Node);
// Reads the named property of Object into Result.
bool LookupProperty(DataType* Result, UObject* Object, FString Name);
// The property of that name (ASCII case ignored) of the class or a super class.
UProperty* FindField(UClass* Class, const FString& Name);
