// Condition objects: parsing with the one process-wide parser, evaluation of a
// tree, property look-ups and the stored form.
#include <cstring>
#include <string>
#include <string_view>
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
  return root;
  unguard;
}

namespace {

PLUME::IPrsNode* DispatchedNode = nullptr;  // the node whose type is evaluating, for its messages

// The value of one node from its operands' values.
bool Dispatch(PLUME::IPrsNode* Node, DataType* Operands, unsigned Count, DataType* Result, AActor** Context) {
  const DialogNodeType* type = FindDialogNodeType(Node->GetType());
  if (!type || (!type->EvaluateT && !type->EvaluateNT)) {
    GLog->Logf(NAME_Dialog, "Unknown node type: '%d'", Node->GetType());
    return false;
  }
  bool terminal = type->Type->Form == PLUME::NODE_Terminal;
  struct Dispatched {
    explicit Dispatched(PLUME::IPrsNode* N) { DispatchedNode = N; }
    ~Dispatched() { DispatchedNode = nullptr; }
  } dispatched(Node);
  try {
    if (terminal) return type->EvaluateT(Result, Node, Context);
    int32_t given = static_cast<int32_t>(Count);
    if (type->Type->Form == PLUME::NODE_Operator && given < type->Type->OperandCount) {
      GLog->Logf(NAME_Dialog, "Not enough operands for operator '%s'! (Expected: %d Given: %d)", type->Type->Name,
                 type->Type->OperandCount, given);
      return false;
    }
    return type->EvaluateNT(Result, Operands, given, Context);
  } catch (...) {
    appUnwind(*FString::Printf("%s(%s)", terminal ? "EvaluateT" : "EvaluateNT", type->Type->Name));
    throw;
  }
}

}  // namespace

PLUME::IPrsNode* EvaluatingNode() { return DispatchedNode; }

FString ExpressionText(PLUME::IPrsNode* Node) {
  // The outermost leaves, through the first and the last child present.
  auto edge = [](PLUME::IPrsNode* N, bool Last) -> PLUME::SLexToken* {
    while (N && !N->GetToken()) {
      PLUME::IPrsNode* next = nullptr;
      unsigned count = N->GetChildCount();
      for (unsigned i = 0; i < count && !next; ++i) next = N->GetChild(Last ? count - 1 - i : i);
      N = next;
    }
    return N ? N->GetToken() : nullptr;
  };
  PLUME::SLexToken* first = edge(Node, false);
  PLUME::SLexToken* last = edge(Node, true);
  if (!first || !last || last->text + last->length < first->text) return FString();
  // Prefix operators on the way down to the first leaf stand before it, with
  // blanks or opening parentheses between; the parse put them there.
  const char* begin = first->text;
  int prefixes = 0;
  for (PLUME::IPrsNode* n = Node; n && !n->GetToken(); n = n->GetChild(0)) prefixes += n->GetChildCount() == 1;
  while (prefixes > 0) {
    char c = begin[-1];
    if (c == '-' || c == '!') --prefixes;
    else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '(') break;
    --begin;
  }
  std::string_view span(begin, static_cast<size_t>(last->text + last->length - begin));
  // Parentheses that open before the first leaf or close after the last one are
  // put back, outside literals and line comments.
  int open = 0, unopened = 0;
  for (size_t i = 0; i < span.size(); ++i) {
    char c = span[i];
    if (c == '"' || c == '\'') {
      for (++i; i < span.size() && span[i] != c; ++i)
        if (span[i] == '\\') ++i;
    } else if (c == '/' && i + 1 < span.size() && span[i + 1] == '/') {
      while (i < span.size() && span[i] != '\n') ++i;
    } else if (c == '(') {
      ++open;
    } else if (c == ')') {
      if (open > 0) --open;
      else ++unopened;
    }
  }
  return FString(std::string(static_cast<size_t>(unopened), '(') + std::string(span) + std::string(static_cast<size_t>(open), ')'));
}

bool EvaluateExpression(PLUME::IPrsNode* Node, DataType* Result, AActor** Context) {
  guard(EvaluateExpression);
  // Children before their parent on an explicit stack: a chain of operators as
  // long as the text allows nests as deep, and must not reach the machine stack.
  struct Frame {
    PLUME::IPrsNode* Node;
    unsigned Count;  // children that give operands (at most two)
    unsigned Done;   // operands evaluated so far
    DataType Operands[2];
  };
  std::vector<Frame> stack;
  auto push = [&stack](PLUME::IPrsNode* N) {
    unsigned count = N->GetChildCount();
    stack.push_back(Frame{N, count, 0, {}});
  };
  auto fail = [&stack] {
    // Every ancestor of the failed node says so, innermost first.
    for (auto f = stack.rbegin(); f != stack.rend(); ++f) GLog->Logf(NAME_Dialog, "Bad node tag: '%d'", f->Node->GetType());
    return false;
  };
  if (!Node) {
    GLog->Logf(NAME_Dialog, "EvaluateExpression: NULL node");
    return false;
  }
  push(Node);
  for (;;) {
    Frame& top = stack.back();
    if (top.Done < 2 && top.Done < top.Count) {
      PLUME::IPrsNode* child = top.Node->GetChild(top.Done);
      if (!child) {
        GLog->Logf(NAME_Dialog, "EvaluateExpression: NULL node");
        return fail();
      }
      push(child);
      continue;
    }
    DataType value;
    bool ok = Dispatch(top.Node, top.Operands, top.Count, &value, Context);
    stack.pop_back();
    if (!ok) return fail();
    if (stack.empty()) {
      *Result = value;
      return true;
    }
    Frame& parent = stack.back();
    parent.Operands[parent.Done++] = value;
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

namespace {

// The first message an evaluation writes, apart from the failed nodes' tags.
class FFirstMessage : public FOutputDevice {
 public:
  FFirstMessage() { GLog->AddOutputDevice(this); }
  ~FFirstMessage() override { GLog->RemoveOutputDevice(this); }
  FFirstMessage(const FFirstMessage&) = delete;
  FFirstMessage& operator=(const FFirstMessage&) = delete;
  void Serialize(const TCHAR* Text, EName) override {
    if (First.IsEmpty() && std::strncmp(Text, "Bad node tag", 12) != 0) First = Text;
  }
  FString First;
};

// The first quoted name below Root that names nothing the engine knows, as
// written ("" when none): such a leaf fails without a message of its own.
FString UnknownQuotedName(PLUME::IPrsNode* Root, AActor* Actor) {
  std::vector<PLUME::IPrsNode*> todo{Root};
  while (!todo.empty()) {
    PLUME::IPrsNode* n = todo.back();
    todo.pop_back();
    if (!n) continue;
    const DialogNodeType* type = FindDialogNodeType(n->GetType());
    if (type && type->EvaluateT && std::strcmp(type->Type->Name, "TermCharacter") == 0) {
      DataType value;
      AActor* context = Actor;
      if (!type->EvaluateT(&value, n, &context)) return ExpressionText(n);
    }
    // Children pushed last first, so the leftmost name is found first.
    for (unsigned i = n->GetChildCount(); i-- > 0;) todo.push_back(n->GetChild(i));
  }
  return FString();
}

}  // namespace

FString DialogCondition::WhyNotABool(AActor* Actor) {
  guard(DialogCondition::WhyNotABool);
  if (!ParseTree) return FString("does not parse");
  DataType value(false);
  AActor* context = Actor;
  bool evaluated;
  FString message;
  {
    FFirstMessage first;
    evaluated = EvaluateExpression(ParseTree, &value, &context);
    message = first.First;
  }
  if (!evaluated) {
    if (!message.IsEmpty()) return FString("cannot be evaluated: ") + message;
    FString unknown = UnknownQuotedName(ParseTree, Actor);
    if (!unknown.IsEmpty()) return FString("names no pawn: ") + unknown;
    // Without a message, an operator was given values it does not take: && || !
    // on numbers, a division by 0, a field of a number.
    return FString("cannot be evaluated: an operator does not take the values it is given");
  }
  FString text;
  switch (value.Kind) {
    case DataType::DT_Bool:
      return FString();
    case DataType::DT_Int:
    case DataType::DT_Float:
      value.AsString(text);
      return FString("gives the number ") + text;
    case DataType::DT_String:
      value.AsString(text);
      return FString("gives the text '") + text + FString("'");
    case DataType::DT_Object:
      return FString("gives an object");
    default:
      return FString("gives a name");
  }
  unguard;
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
