// Condition objects: parsing with the one process-wide parser, evaluation of a
// tree, property look-ups and the stored form.
#include <cstring>
#include <utility>
#include <vector>

#include "DialogPlumeNodes.h"

namespace {

PLUME::IPrsParser* ConditionParser() {
  // Built on first use and kept for the life of the process.
  static PLUME::IPrsParser* parser = [] {
    PLUME::IPrsParser* p = PLUME::PRS_CreateParser(0);
    PLUME::RegisterNodeTypes(p, DialogNodeDescriptors());
    p->GenerateStates();
    return p;
  }();
  return parser;
}

// Depth of a tree, without recursion; stops counting past Limit.
int TreeDepth(PLUME::IPrsNode* Root, int Limit) {
  std::vector<std::pair<PLUME::IPrsNode*, int>> stack{{Root, 1}};
  int deepest = 0;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > deepest) deepest = depth;
    if (deepest > Limit) return deepest;
    for (unsigned i = 0; i < node->GetChildCount(); ++i)
      if (PLUME::IPrsNode* c = node->GetChild(i)) stack.emplace_back(c, depth + 1);
  }
  return deepest;
}

void LogSyntaxError(const char* Text) { GLog->Logf(NAME_Dialog, "ParseExpression: Syntax error: '%s'", appFromAnsi(Text)); }

}  // namespace

PLUME::IPrsNode* ParseExpression(const char* Text) {
  guard(ParseExpression);
  PLUME::IPrsParser* parser = ConditionParser();
  PLUME::IPrsNode* root = parser->Parse(Text ? Text : "", 4);
  if (!root) {
    // A text without a single token leaves the parser's last error in place: the
    // rejection is the end of the input.
    PLUME::ILexLexer* lexer = parser->GetTerminalLexer();
    lexer->SetInput(Text ? Text : "", 1, 1, 4);
    LogSyntaxError(lexer->NextToken(nullptr, false) == 0 ? "Found \"(eoi)\"" : parser->GetError(nullptr, nullptr));
    return nullptr;
  }
  if (TreeDepth(root, MaxConditionDepth) > MaxConditionDepth) {
    root->Release();
    LogSyntaxError("expression nested too deeply");
    return nullptr;
  }
  return root;
  unguard;
}

bool EvaluateExpression(PLUME::IPrsNode* Node, DataType* Result, AActor** Context) {
  guard(EvaluateExpression);
  if (!Node) {
    GLog->Logf(NAME_Dialog, "EvaluateExpression: NULL node");
    return false;
  }
  DataType operands[2];
  unsigned count = Node->GetChildCount();
  for (unsigned i = 0; i < 2 && i < count; ++i) {
    if (!EvaluateExpression(Node->GetChild(i), &operands[i], Context)) {
      GLog->Logf(NAME_Dialog, "Bad node tag: '%d'", Node->GetType());
      return false;
    }
  }
  const DialogNodeType* type = FindDialogNodeType(Node->GetType());
  if (!type || (!type->EvaluateT && !type->EvaluateNT)) {
    GLog->Logf(NAME_Dialog, "Unknown node type: '%d'", Node->GetType());
    return false;
  }
  bool terminal = type->Type->Form == PLUME::NODE_Terminal;
  try {
    if (terminal) return type->EvaluateT(Result, Node, Context);
    int32_t given = static_cast<int32_t>(count);
    if (type->Type->Form == PLUME::NODE_Operator && given < type->Type->OperandCount) {
      GLog->Logf(NAME_Dialog, "Not enough operands for operator '%s'! (Expected: %d Given: %d)", type->Type->Name,
                 type->Type->OperandCount, given);
      return false;
    }
    return type->EvaluateNT(Result, operands, given, Context);
  } catch (...) {
    appUnwind(*FString::Printf("%s(%s)", terminal ? "EvaluateT" : "EvaluateNT", type->Type->Name));
    throw;
  }
  unguard;
}

UProperty* FindField(UClass* Class, const FString& Name) {
  guard(FindField);
  for (TFieldIterator<UProperty> it(Class); it; ++it)
    if (appStricmp(it->GetName(), *Name) == 0) return *it;
  return nullptr;
  unguard;
}

bool LookupProperty(DataType* Result, UObject* Object, FString Name) {
  guard(::LookupProperty);
  if (!Object) {
    GLog->Logf(NAME_Dialog, "LookupProp  NULL object");
    return false;
  }
  UProperty* p = FindField(Object->GetClass(), Name);
  if (!p) {
    GLog->Logf(NAME_Dialog, "LookupProp  Can't find field '%s.%s'", Object->GetName(), *Name);
    return false;
  }
  uint8_t* at = reinterpret_cast<uint8_t*>(Object) + p->Offset;
  if (p->IsA(UBoolProperty::StaticClass())) {
    DWORD word;
    std::memcpy(&word, at, sizeof word);
    *Result = DataType((word & static_cast<UBoolProperty*>(p)->BitMask) != 0);
  } else if (p->IsA(UIntProperty::StaticClass())) {
    int32_t v = 0;
    p->CopySingleValue(&v, at);
    *Result = DataType(v);
  } else if (p->IsA(UFloatProperty::StaticClass())) {
    float v = 0;
    p->CopySingleValue(&v, at);
    *Result = DataType(v);
  } else if (p->IsA(UStrProperty::StaticClass())) {
    FString v;
    p->CopySingleValue(&v, at);
    *Result = DataType(v);
  } else if (p->IsA(UObjectProperty::StaticClass())) {
    UObject* v = nullptr;
    p->CopySingleValue(&v, at);
    *Result = DataType(v);
  } else {
    GLog->Logf(NAME_Dialog, "Object '%s' Property '%s' has unknown property type", Object->GetName(), *Name);
    return false;
  }
  return true;
  unguard;
}

// ---- DialogCondition ----

void* DialogCondition::operator new(size_t Size) { return appMalloc(Size, "new"); }

void DialogCondition::operator delete(void* Block) { appFree(Block); }

DialogCondition::DialogCondition(const char* Source, int32_t Length) {
  if (Length < 0) Length = 0;
  SourceText = static_cast<char*>(appMalloc(static_cast<size_t>(Length) + 1, "new"));
  std::memset(SourceText, 0, static_cast<size_t>(Length) + 1);
  if (Source) std::strncpy(SourceText, Source, static_cast<size_t>(Length));
  ParseTree = ParseExpression(SourceText);
}

DialogCondition::~DialogCondition() {
  if (ParseTree) ParseTree->Release();
  appFree(SourceText);
}

bool DialogCondition::Evaluate(AActor* Actor, bool& Result) {
  DataType value(false);
  AActor* context = Actor;
  if (!EvaluateExpression(ParseTree, &value, &context)) return false;
  bool b;
  if (!value.AsBool(b)) return false;
  Result = b;
  return true;
}

void DialogCondition::Serialize(FArchive& Ar) {
  guard(DialogCondition::Serialize);
  int32_t length = (Ar.IsLoading() || !SourceText) ? 0 : appStrlen(SourceText);
  Ar.ByteOrderSerialize(&length, 4);
  if (Ar.IsLoading()) {
    // A length beyond the bytes left is damage: allocate nothing of that size.
    if (Ar.IsError() || length < 0 || length > Ar.TotalSize() - Ar.Tell()) {
      Ar.SetError();
      return;
    }
    if (ParseTree) ParseTree->Release();
    ParseTree = nullptr;
    appFree(SourceText);
    SourceText = static_cast<char*>(appMalloc(static_cast<size_t>(length) + 1, "new"));
  }
  Ar.Serialize(SourceText, length);
  if (Ar.IsLoading()) {
    SourceText[length] = 0;
    ParseTree = ParseExpression(SourceText);
  }
  unguard;
}

FArchive& operator<<(FArchive& Ar, DialogCondition& Condition) {
  guard(operator<<DialogCondition);
  Condition.Serialize(Ar);
  return Ar;
  unguard;
}

FArchive& operator<<(FArchive& Ar, DialogCondition*& Condition) {
  guard(operator<<DialogCondition*);
  uint32_t present = Ar.IsLoading() ? 0 : (Condition ? 1 : 0);
  Ar.ByteOrderSerialize(&present, 4);
  if (present && !Ar.IsError()) {
    if (Ar.IsLoading()) {
      DialogCondition* loaded = new DialogCondition();
      Ar << *loaded;
      if (Ar.IsError()) {
        delete loaded;
        loaded = nullptr;
      }
      Condition = loaded;
    } else {
      Ar << *Condition;
    }
  }
  return Ar;
  unguard;
}
