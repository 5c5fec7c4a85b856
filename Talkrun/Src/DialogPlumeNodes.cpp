// Values of conditions and the evaluation of each node type.
#include <climits>
#include <cmath>
#include <cstring>

#include "DialogPlumeNodes.h"

namespace {

// String values are kept here under the name index their text was given. DataType(FString) writes
// an entry, and AsString and ConditionStringText read it. Texts that map to one index share an
// entry, and the latest Set wins.
TMap<int32_t, FString>& StringTable() {
  static TMap<int32_t, FString> table;  // emptied when the package unloads
  return table;
}

FString TokenText(PLUME::IPrsNode* Node) {
  PLUME::SLexToken* t = Node->GetToken();
  return t ? FString(t->length, appFromAnsi(t->text)) : FString();
}

// The text between a literal's quotes, as written.
FString Unquoted(PLUME::IPrsNode* Node) {
  FString t = TokenText(Node);
  // The first and last characters are dropped whatever they are. A token shorter than two
  // characters gives an empty string.
  return t.Len() >= 2 ? t.Mid(1, t.Len() - 2) : FString();
}

// Digits after a two-character prefix, in their base; summed in 64 bits and
// clamped to the int32 range, as decimal integers are.
int32_t PrefixedValue(const FString& Text, int Base) {
  int64_t v = 0;
  for (int32_t i = 2; i < Text.Len(); ++i) {
    char c = (*Text)[i];
    // A character that is no hex digit gets Base, so it ends the digits just as a digit too large
    // for the base does: 0b102 reads as 0b10, giving 2.
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : Base;
    if (d >= Base) break;
    v = v * Base + d;
    // Checked after each digit: v is at most INT32_MAX before a step, so v * 16 + 15 still fits in
    // 64 bits.
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

bool EvalDecInteger(DataType* Result, PLUME::IPrsNode* Node, AActor**) {
  *Result = DataType(appAtoi(*TokenText(Node)));
  return true;
}
template <int Base>
bool EvalPrefixedInteger(DataType* Result, PLUME::IPrsNode* Node, AActor**) {
  *Result = DataType(PrefixedValue(TokenText(Node), Base));
  return true;
}
bool EvalFloat(DataType* Result, PLUME::IPrsNode* Node, AActor**) {
  *Result = DataType(static_cast<float>(appAtof(*TokenText(Node))));
  return true;
}
// A bare identifier becomes a string value and so goes into StringTable. EvalField reads its right
// operand, the property name, this way.
bool EvalIdentifier(DataType* Result, PLUME::IPrsNode* Node, AActor**) {
  *Result = DataType(TokenText(Node));
  return true;
}
bool EvalString(DataType* Result, PLUME::IPrsNode* Node, AActor**) {
  *Result = DataType(Unquoted(Node));
  return true;
}
bool EvalCharacter(DataType* Result, PLUME::IPrsNode* Node, AActor**) {
  // FNAME_Find looks the text up without adding it. The value carries only the name index, which
  // EvalField matches against actor tags.
  FName name(*Unquoted(Node), FNAME_Find);
  if (name == NAME_None) return false;  // a name the engine never saw
  *Result = DataType::FromNameIndex(name.GetIndex());
  return true;
}
// The token text is looked up as an object name inside the outer of the context actor's level.
// With no actor or level, the failure is logged.
bool EvalObjReference(DataType* Result, PLUME::IPrsNode* Node, AActor** Context) {
  FString text = TokenText(Node);
  AActor* actor = Context ? *Context : nullptr;
  ULevel* level = actor ? actor->GetLevel() : nullptr;
  UObject* found = level ? UObject::StaticFindObject(UObject::StaticClass(), level->GetOuter(), *text, false) : nullptr;
  if (!found) {
    GLog->Logf(NAME_Dialog, "Can't find object reference for '%s'", *text);
    return false;
  }
  *Result = DataType(found);
  return true;
}

bool EvalStructure(DataType*, DataType*, int32_t, AActor**) {
  GLog->Logf(NAME_Dialog, "Attempting to evaluate StructureNode: '%s'/'%s'", "start", "expr");
  return false;
}

// Both kinds must be DT_Int, because AsInt would also convert a float: 7 / 2.0 takes the float
// path and gives 3.5.
bool BothInts(DataType* Ops, int32_t& A, int32_t& B) {
  return Ops[0].Kind == DataType::DT_Int && Ops[1].Kind == DataType::DT_Int && Ops[0].AsInt(A) && Ops[1].AsInt(B);
}
bool BothFloats(DataType* Ops, float& A, float& B) { return Ops[0].AsFloat(A) && Ops[1].AsFloat(B); }
// AsString renders bools, ints and floats too, so texts compare with any of them: 2.5 becomes
// 2.500000, which is not equal to the text 2.5.
bool BothStrings(DataType* Ops, FString& A, FString& B) { return Ops[0].AsString(A) && Ops[1].AsString(B); }

// A float divisor must be larger than this in magnitude.
constexpr float kFloatDivisorMin = 0.001f;
// Floats closer than this are equal.
constexpr float kFloatEqualWithin = 0.001f;

// An int result that does not fit: no value, as a division by zero gives, and a
// line naming the expression, since the writer cannot see it otherwise.
bool IntOverflow() {
  // EvaluatingNode is the node Dispatch set while this operator runs, so the line shows that
  // operator's own text.
  GLog->Logf(NAME_Dialog, "Integer overflow in '%s'", *ExpressionText(EvaluatingNode()));
  return false;
}

bool EvalNeg(DataType* Result, DataType* Ops, int32_t, AActor**) {
  bool b;
  int32_t i;
  float f;
  // A bool operand is tried first and negated, so -true gives false. Strings, objects and names
  // fail.
  if (Ops[0].AsBool(b)) return *Result = DataType(!b), true;
  if (Ops[0].Kind == DataType::DT_Int && Ops[0].AsInt(i)) {
    if (i == INT32_MIN) return IntOverflow();
    return *Result = DataType(-i), true;
  }
  if (Ops[0].Kind == DataType::DT_Float && Ops[0].AsFloat(f)) return *Result = DataType(-f), true;
  return false;
}

bool EvalLNot(DataType* Result, DataType* Ops, int32_t, AActor**) {
  bool b;
  if (!Ops[0].AsBool(b)) return false;
  *Result = DataType(!b);
  return true;
}

// +, - and * always work in float, even on two ints: 2 + 3 gives the float 5, and 16777217 + 0
// gives 16777216. + on a text fails.
template <class Op>
bool Arithmetic(DataType* Result, DataType* Ops, Op op) {
  float a, b;
  if (!BothFloats(Ops, a, b)) return false;
  *Result = DataType(op(a, b));
  return true;
}
bool EvalAdd(DataType* R, DataType* O, int32_t, AActor**) { return Arithmetic(R, O, [](float a, float b) { return a + b; }); }
bool EvalSub(DataType* R, DataType* O, int32_t, AActor**) { return Arithmetic(R, O, [](float a, float b) { return a - b; }); }
bool EvalMul(DataType* R, DataType* O, int32_t, AActor**) { return Arithmetic(R, O, [](float a, float b) { return a * b; }); }

bool EvalDiv(DataType* Result, DataType* Ops, int32_t, AActor**) {
  int32_t a, b;
  // Integer division truncates toward zero: 7 / 2 is 3 and -7 / 2 is -3. A zero divisor fails with
  // no message.
  if (BothInts(Ops, a, b)) {
    if (b == 0) return false;
    if (a == INT32_MIN && b == -1) return IntOverflow();
    *Result = DataType(a / b);
    return true;
  }
  float x, y;
  // Written as !(>) so that a NaN divisor fails too. A divisor such as 0.0005 also fails.
  if (!BothFloats(Ops, x, y) || !(std::fabs(y) > kFloatDivisorMin)) return false;
  *Result = DataType(x / y);
  return true;
}

bool EvalMod(DataType* Result, DataType* Ops, int32_t, AActor**) {
  int32_t a, b;
  // Any a % -1 is 0, and INT32_MIN % -1 is undefined in C++, so -1 gives 0 without dividing. The
  // sign follows a: -7 % 3 is -1.
  if (BothInts(Ops, a, b)) {
    if (b == 0) return false;
    *Result = DataType(b == -1 ? 0 : a % b);
    return true;
  }
  float x, y;
  if (!BothFloats(Ops, x, y) || !(std::fabs(y) > kFloatDivisorMin)) return false;
  *Result = DataType(std::fmod(x, y));
  return true;
}

// <, >, <=, >=: two ints as ints, numbers as floats, else texts (their
// appStrcmp result against 0).
template <class Cmp>
bool Relation(DataType* Result, DataType* Ops, Cmp cmp) {
  int32_t a, b;
  float x, y;
  FString s, t;
  // The tries run from strictest to loosest. Two bools reach the text case as True and False, so
  // true > false holds because T sorts after F.
  if (BothInts(Ops, a, b)) return *Result = DataType(cmp(a, b)), true;
  if (BothFloats(Ops, x, y)) return *Result = DataType(cmp(x, y)), true;
  if (BothStrings(Ops, s, t)) return *Result = DataType(cmp(appStrcmp(*s, *t), 0)), true;
  return false;
}
bool EvalCmpLT(DataType* R, DataType* O, int32_t, AActor**) { return Relation(R, O, [](auto a, auto b) { return a < b; }); }
bool EvalCmpGT(DataType* R, DataType* O, int32_t, AActor**) { return Relation(R, O, [](auto a, auto b) { return a > b; }); }
bool EvalCmpLE(DataType* R, DataType* O, int32_t, AActor**) { return Relation(R, O, [](auto a, auto b) { return a <= b; }); }
bool EvalCmpGE(DataType* R, DataType* O, int32_t, AActor**) { return Relation(R, O, [](auto a, auto b) { return a >= b; }); }

// ==: two bools, two ints, numbers (within 0.001), else texts.
bool Equal(DataType* Ops, bool& Out) {
  bool p, q;
  int32_t a, b;
  float x, y;
  FString s, t;
  // Bools only equal bools. A bool against an int reaches only the text try, where true == 1
  // compares True with 1 and is false.
  if (Ops[0].AsBool(p) && Ops[1].AsBool(q)) return Out = p == q, true;
  if (BothInts(Ops, a, b)) return Out = a == b, true;
  // The tolerance is absolute: 0.0004 == 0 holds, and so does 1 == 1.0005.
  if (BothFloats(Ops, x, y)) return Out = std::fabs(x - y) < kFloatEqualWithin, true;
  if (BothStrings(Ops, s, t)) return Out = appStrcmp(*s, *t) == 0, true;
  return false;
}
// Objects and names pass none of Equal's tries, so == and != on them fail rather than give false.
bool EvalCmpEQ(DataType* Result, DataType* Ops, int32_t, AActor**) {
  bool eq;
  if (!Equal(Ops, eq)) return false;
  *Result = DataType(eq);
  return true;
}
bool EvalCmpNE(DataType* Result, DataType* Ops, int32_t, AActor**) {
  bool eq;
  if (!Equal(Ops, eq)) return false;
  *Result = DataType(!eq);
  return true;
}

// EvaluateExpression evaluates both operands first, so there is no short circuit: false && a
// failing operand fails. 1 && 1 fails too.
bool EvalLAnd(DataType* Result, DataType* Ops, int32_t, AActor**) {
  bool a, b;
  if (!Ops[0].AsBool(a) || !Ops[1].AsBool(b)) return false;
  *Result = DataType(a && b);
  return true;
}
bool EvalLOr(DataType* Result, DataType* Ops, int32_t, AActor**) {
  bool a, b;
  if (!Ops[0].AsBool(a) || !Ops[1].AsBool(b)) return false;
  *Result = DataType(a || b);
  return true;
}

bool EvalField(DataType* Result, DataType* Ops, int32_t, AActor** Context) {
  FString field;
  // The left operand is an object or a tag name. Any other kind, a number say, fails with no
  // message.
  if (Ops[0].Kind == DataType::DT_Object) {
    if (!Ops[0].Payload.Object) {
      GLog->Logf(NAME_Dialog, "EvaluateField: NULL object");
      return false;
    }
    if (!Ops[1].AsString(field)) {
      GLog->Logf(NAME_Dialog, "EvaluateField: Bad property name");
      return false;
    }
    return LookupProperty(Result, Ops[0].Payload.Object, field);
  }
  FName tag;
  if (Ops[0].Kind == DataType::DT_Name) {
    if (!Ops[1].AsString(field)) {
      GLog->Logf(NAME_Dialog, "EvaluateField: Bad property name");
      return false;
    }
    int32_t index = Ops[0].Payload.NameIndex;
    AActor* actor = Context ? *Context : nullptr;
    ULevel* level = actor ? actor->GetLevel() : nullptr;
    // The first actor in the level's list whose tag has this name index is read. Without a context
    // actor or level, the failure is logged.
    if (level)
      for (AActor* a : level->Actors)
        if (a && a->Tag.GetIndex() == index) return LookupProperty(Result, a, field);
    FNameEntry* entry = FName::GetEntry(index);
    GLog->Logf(NAME_Dialog, "Can't find Tagged Object '%s'", entry ? entry->Name : "None");
    return false;
  }
  return false;
}

// The order here is the order DialogNodeDescriptors hands to the parser: the object-reference type
// first, then the standard types, then FieldType.
std::vector<DialogNodeType> BuildTypes() {
  std::vector<DialogNodeType> types;
  types.push_back({&TermObjReferenceType, &EvalObjReference, nullptr});
  for (const PLUME::SNodeType& t : PLUME::kStandardNodeTypes) {
    if (t.Form == PLUME::NODE_Skip) {
      types.push_back({&t, nullptr, nullptr});
      continue;
    }
    if (t.Form == PLUME::NODE_Structure) {
      types.push_back({&t, nullptr, &EvalStructure});
      continue;
    }
    struct Pair {
      const char* name;
      EvaluateTFn t;
      EvaluateNTFn nt;
    } pairs[] = {{"TermDecInteger", &EvalDecInteger, nullptr}, {"TermHexInteger", &EvalPrefixedInteger<16>, nullptr},
                 {"TermBinInteger", &EvalPrefixedInteger<2>, nullptr}, {"TermOctInteger", &EvalPrefixedInteger<8>, nullptr},
                 {"TermIdentifier", &EvalIdentifier, nullptr}, {"TermCharacter", &EvalCharacter, nullptr},
                 {"TermString", &EvalString, nullptr},         {"TermFloat", &EvalFloat, nullptr},
                 {"Neg", nullptr, &EvalNeg},                   {"Add", nullptr, &EvalAdd},
                 {"Sub", nullptr, &EvalSub},                   {"Mul", nullptr, &EvalMul},
                 {"Div", nullptr, &EvalDiv},                   {"Mod", nullptr, &EvalMod},
                 {"CmpLT", nullptr, &EvalCmpLT},               {"CmpGT", nullptr, &EvalCmpGT},
                 {"CmpLE", nullptr, &EvalCmpLE},               {"CmpGE", nullptr, &EvalCmpGE},
                 {"CmpEQ", nullptr, &EvalCmpEQ},               {"CmpNE", nullptr, &EvalCmpNE},
                 {"LAnd", nullptr, &EvalLAnd},                 {"LOr", nullptr, &EvalLOr},
                 {"LNot", nullptr, &EvalLNot}};
    // A standard type whose name is in no pair gets no entry, so it is not passed to the parser
    // either.
    for (const Pair& p : pairs)
      if (std::strcmp(p.name, t.Name) == 0) types.push_back({&t, p.t, p.nt});
  }
  types.push_back({&FieldType, nullptr, &EvalField});
  return types;
}

}  // namespace

// ---- DataType ----

DataType::DataType(const FString& V) : Kind(DT_String) {
  Payload.Object = nullptr;
  FName name(*V, FNAME_Add);
  Payload.NameIndex = name.GetIndex();
  StringTable().Set(Payload.NameIndex, V);
}

DataType DataType::FromNameIndex(int32_t Index) {
  DataType d;
  d.Kind = DT_Name;
  d.Payload.NameIndex = Index;
  return d;
}

FString ConditionStringText(int32_t NameIndex) { return StringTable().FindRef(NameIndex); }

bool DataType::AsBool(bool& Out) const {
  if (Kind != DT_Bool) return false;
  Out = Payload.Bool != 0;
  return true;
}

bool DataType::AsInt(int32_t& Out) const {
  if (Kind == DT_Int) return Out = Payload.Int, true;
  if (Kind != DT_Float) return false;
  float f = Payload.Float;
  // Floats truncate toward zero and clamp: 3.9 gives 3, 3e9 gives INT32_MAX and NaN gives 0.
  // Casting outside the range would be undefined.
  if (std::isnan(f)) Out = 0;
  else if (f >= 2147483648.0f) Out = INT32_MAX;
  else if (f <= -2147483648.0f) Out = INT32_MIN;
  else Out = static_cast<int32_t>(f);
  return true;
}

bool DataType::AsFloat(float& Out) const {
  if (Kind == DT_Float) return Out = Payload.Float, true;
  if (Kind == DT_Int) return Out = static_cast<float>(Payload.Int), true;
  return false;
}

bool DataType::AsObject(UObject*& Out) const {
  if (Kind != DT_Object) return false;
  Out = Payload.Object;
  return true;
}

bool DataType::AsTag(FName& Out) const {
  guard(DataType::AsTag);
  if (Kind != DT_Name) return false;
  FNameEntry* e = FName::GetEntry(Payload.NameIndex);
  if (!e) return false;
  Out = FName(e->Name, FNAME_Add);
  return true;
  unguard;
}

bool DataType::AsString(FString& Out) const {
  guard(DataType::AsString);
  switch (Kind) {
    case DT_Bool: Out = Payload.Bool ? "True" : "False"; return true;
    case DT_Int: Out = FString::Printf("%d", Payload.Int); return true;
    case DT_Float: Out = FString::Printf("%f", static_cast<double>(Payload.Float)); return true;
    // A stored string reads back from StringTable. Objects and names have no text and fail.
    case DT_String: Out = StringTable().FindRef(Payload.NameIndex); return true;
    default: return false;
  }
  unguard;
}

// ---- node type table ----

const std::vector<DialogNodeType>& DialogNodeTypes() {
  // The table is built once on first use and never changed, so the pointers FindDialogNodeType
  // keeps into it stay valid.
  static const std::vector<DialogNodeType> types = BuildTypes();
  return types;
}

std::vector<const PLUME::SNodeType*> DialogNodeDescriptors() {
  std::vector<const PLUME::SNodeType*> d;
  for (const DialogNodeType& t : DialogNodeTypes()) d.push_back(t.Type);
  return d;
}

const DialogNodeType* FindDialogNodeType(int Kind) {
  // Kinds run up to 413: a direct table.
  static const std::vector<const DialogNodeType*> byKind = [] {
    std::vector<const DialogNodeType*> v(512, nullptr);
    for (const DialogNodeType& t : DialogNodeTypes()) {
      // Terminals and operators are found by Kind. Every structure type shares slot 0, taken by
      // the first. Skip forms are not indexed and read as unknown.
      if (t.Type->Form == PLUME::NODE_Terminal || t.Type->Form == PLUME::NODE_Operator) v[static_cast<size_t>(t.Type->Kind)] = &t;
      if (t.Type->Form == PLUME::NODE_Structure && !v[0]) v[0] = &t;
    }
    return v;
  }();
  return Kind >= 0 && Kind < static_cast<int>(byKind.size()) ? byKind[static_cast<size_t>(Kind)] : nullptr;
}
