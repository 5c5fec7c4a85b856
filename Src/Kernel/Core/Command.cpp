// Class commands: registration from C-style signature texts, look-up by name up the
// class chain, and calls through a closed set of typed call shapes.
#include "Core/Command.h"

#include <strings.h>

#include <cerrno>
#include <cfloat>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "Core/Class.h"
#include "Core/Log.h"
#include "Core/ScrPlume.h"
#include "Core/Str.h"
#include "Core/TypedNumber.h"
#include "Plume.h"

namespace TRV {

// Copies the line and splits it in place by writing zeros, so the words point into out.buffer and
// last only as long as `out`. Returns 0 without a refusal for a null or blank line.
uint32_t REF_SplitCommandLine(const char* commandLine, SRefCommandWords& out) {
  out.count = 0;
  out.buffer[0] = 0;
  out.refusal = nullptr;
  if (!commandLine) return 0;
  // Reaching the cap means there is no terminator within the buffer size, so there is no room for
  // the final zero.
  const size_t length = strnlen(commandLine, REF_COMMAND_LINE_SIZE);
  if (length == REF_COMMAND_LINE_SIZE) {
    out.refusal = "the command line is longer than 255 characters";
    return 0;
  }
  std::memcpy(out.buffer, commandLine, length);
  out.buffer[length] = 0;

  bool wordStart = true;
  bool inQuotes = false;
  for (char* p = out.buffer; *p; ++p) {
    if (inQuotes) {
      // A closing quote ends the word even without a space: `"a b"c` gives "a b" and "c".
      if (*p == '"') {
        *p = 0;
        inQuotes = false;
        wordStart = true;
      } else if (*p == '`') {
        *p = '"';
      }
      continue;
    }
    // It is replaced before the word-start check, so a backquote never opens a quoted word.
    if (*p == '`') {
      *p = '"';
      continue;
    }
    // Only spaces separate words; tabs stay inside a word.
    if (*p == ' ') {
      *p = 0;
      wordStart = true;
      continue;
    }
    if (!wordStart) continue;
    // Checked only when another word would start, so trailing spaces never trigger it.
    if (out.count == REF_COMMAND_MAX_WORDS) {
      out.refusal = "the command line has more than 32 words";
      out.count = 0;
      return 0;
    }
    wordStart = false;
    if (*p == '"') {
      inQuotes = true;
      // The word starts after the opening quote.
      out.words[out.count++] = p + 1;
    } else {
      out.words[out.count++] = p;
    }
  }
  return out.count;
}

// Splits only to report why a line would be refused; null for an acceptable, null or empty line.
const char* REF_CommandLineRefusal(const char* commandLine) {
  SRefCommandWords words;
  REF_SplitCommandLine(commandLine, words);
  return words.refusal;
}

namespace {

using SRefCmdVarType = RClass::SRefCmdVarType;

// ---------------------------------------------------------------------------
// Signature reading

enum ESignatureTag : int {
  // 0 also serves as the reader's "no type token" answer.
  SIG_SKIP = 0,
  SIG_IDENTIFIER = 1,
  SIG_UNSIGNED = 2,
  SIG_SIGNED = 3,
  SIG_VOID = 4,
  SIG_CHAR = 5,
  SIG_LONG = 6,
  SIG_INT = 7,
  SIG_FLOAT = 8,
  SIG_STAR = 9,
  SIG_OPEN = 10,
  SIG_CLOSE = 11,
  SIG_COMMA = 12,
};

PLUME::ILexLexer* BuildSignatureLexer() {
  // The script's client is active only while the lexer is built; the caller's client is then
  // restored.
  PLUME::ILibClient* previous = PLUME::LIB_SetClient(SCR_PlumeGetClient());
  PLUME::ILexLexer* lexer = PLUME::LEX_CreateLexer();
  // Case-sensitive, so "Int" is not the int keyword.
  lexer->SetCaseSensitive(true);
  lexer->SetLevel(0);
  lexer->RegisterToken(SIG_SKIP, ".");
  lexer->SetLevel(1);
  lexer->RegisterToken(SIG_SKIP, lexer->GetBuiltinRegex(1));
  lexer->RegisterToken(SIG_IDENTIFIER, lexer->GetBuiltinRegex(4));
  lexer->SetLevel(2);
  lexer->RegisterToken(SIG_UNSIGNED, "unsigned");
  lexer->RegisterToken(SIG_SIGNED, "signed");
  lexer->RegisterToken(SIG_VOID, "void");
  lexer->RegisterToken(SIG_CHAR, "char");
  lexer->RegisterToken(SIG_LONG, "long");
  lexer->RegisterToken(SIG_INT, "int");
  lexer->RegisterToken(SIG_FLOAT, "float");
  lexer->RegisterToken(SIG_STAR, "\\*");
  lexer->RegisterToken(SIG_OPEN, "\\(");
  lexer->RegisterToken(SIG_CLOSE, "\\)");
  lexer->RegisterToken(SIG_COMMA, "\\,");
  lexer->Compile();
  PLUME::LIB_SetClient(previous);
  return lexer;
}

// Built on first use and kept for the life of the process.
PLUME::ILexLexer* SignatureLexer() {
  // A function-local static, so the lexer is built on the first signature read.
  static PLUME::ILexLexer* lexer = BuildSignatureLexer();
  return lexer;
}

enum class ETypeRead { kOk, kNoToken, kNotPointer };

// Reads one type at the lexer's position into `type` (left as it was for a token
// that names no type).
ETypeRead ReadType(PLUME::ILexLexer* lexer, SRefCmdVarType& type, bool parameter) {
  // The sign words are skipped, so "unsigned long" reads as a 4-byte int.
  int tag = lexer->NextToken(nullptr, true);
  while (tag == SIG_UNSIGNED || tag == SIG_SIGNED) tag = lexer->NextToken(nullptr, true);
  if (tag == SIG_SKIP) return ETypeRead::kNoToken;

  bool isChar = false;
  bool mustBePointer = false;
  switch (tag) {
    case SIG_VOID:
      type = {RClass::REFCMD_KIND_NONE, 0};
      // void as a result means no value; as a parameter it is only allowed as a pointer.
      mustBePointer = parameter;
      break;
    case SIG_CHAR:
      // A bare char would be 1 byte; it is only accepted with a star, which makes it text.
      type = {RClass::REFCMD_KIND_INT, 1};
      isChar = true;
      mustBePointer = true;
      break;
    case SIG_LONG:
    case SIG_INT:
      // long is taken as 4 bytes, whatever the platform's size.
      type = {RClass::REFCMD_KIND_INT, 4};
      break;
    case SIG_FLOAT:
      type = {RClass::REFCMD_KIND_FLOAT, 4};
      break;
    case SIG_IDENTIFIER:
      // An unknown type name, such as "RObject *", is only accepted as a pointer.
      type = {RClass::REFCMD_KIND_NONE, 0};
      mustBePointer = true;
      break;
    // Any other token leaves `type` as it was, and the read still succeeds.
    default:
      break;
  }

  bool starred = false;
  // Peeks (false), then consumes (true), for each star.
  while (lexer->NextToken(nullptr, false) == SIG_STAR) {
    lexer->NextToken(nullptr, true);
    // Only the first star on a plain char makes text; char** and the like are
    // pointers like any other.
    if (isChar && !starred)
      type = {RClass::REFCMD_KIND_TEXT, 4};
    else
      type = {RClass::REFCMD_KIND_POINTER, 4};
    starred = true;
  }
  // For example "char" alone, or a "void" parameter.
  if (mustBePointer && !starred) {
    LOG_Logf(parameter ? "Parameter type must be a pointer; expecting '*'"
                       : "Return type must be a pointer; expecting '*'");
    return ETypeRead::kNotPointer;
  }
  return ETypeRead::kOk;
}

// ---------------------------------------------------------------------------
// Calls

// What a call needs, copied out of the command record: the command may register
// further commands on its class, which moves the record.
struct SCallPlan {
  void* function;
  uint32_t returnKind;
  uint32_t count;
  // Only the first `count` entries are set.
  uint32_t kinds[RClass::kMaxCommandParameters];
};

// A word its parameter holds, as NumberWordRefused found it.
int32_t WordToInt(const char* word) { return int32_t(std::strtol(word, nullptr, 10)); }

float WordToFloat(const char* word) { return std::strtof(word, nullptr); }

// Whether a number word of the line is one its parameter cannot hold; the log line
// that names it is written.
bool NumberWordRefused(const char* name, const SCallPlan& plan, char* const* words) {
  // Integers must fit int32_t and floats must read as floats; text words always hold.
  for (uint32_t i = 0; i < plan.count; ++i) {
    CDatString refusal;
    int64_t whole = 0;
    float number = 0.0f;
    bool holds = true;
    if (plan.kinds[i] == RClass::REFCMD_KIND_INT)
      holds = NUM_ReadTypedInt(words[i], "number", INT32_MIN, INT32_MAX, whole, refusal);
    else if (plan.kinds[i] == RClass::REFCMD_KIND_FLOAT)
      holds = NUM_ReadTypedFloat(words[i], "number", number, refusal);
    if (holds) continue;
    // Parameters are numbered from 1 in the message.
    LOG_Logf("RObject::ExecuteCommandf: \"%s\": Parameter %d: %s", name, int(i + 1), *refusal);
    return true;
  }
  return false;
}

// Casts the stored function back to the exact type given by the result kind and the converted
// arguments. The result is written as text: "%f" turns 1.5 into "1.500000", a null text becomes
// "", and a pointer is written as a decimal integer. A void command leaves `result` untouched.
template <typename... A>
void CallReturning(const SCallPlan& plan, RObject* object, CDatString& result, A... arguments) {
  switch (plan.returnKind) {
    case RClass::REFCMD_KIND_INT: {
      int32_t value = reinterpret_cast<int32_t (*)(RObject*, A...)>(plan.function)(object, arguments...);
      result.Setf("%d", value);
      return;
    }
    case RClass::REFCMD_KIND_FLOAT: {
      float value = reinterpret_cast<float (*)(RObject*, A...)>(plan.function)(object, arguments...);
      result.Setf("%f", double(value));
      return;
    }
    case RClass::REFCMD_KIND_TEXT: {
      const char* value = reinterpret_cast<const char* (*)(RObject*, A...)>(plan.function)(object, arguments...);
      result.Setf("%s", value ? value : "");
      return;
    }
    case RClass::REFCMD_KIND_POINTER: {
      void* value = reinterpret_cast<void* (*)(RObject*, A...)>(plan.function)(object, arguments...);
      result.Setf("%" PRIdPTR, reinterpret_cast<intptr_t>(value));
      return;
    }
    default:
      reinterpret_cast<void (*)(RObject*, A...)>(plan.function)(object, arguments...);
      return;
  }
}

// Converts the words one by one, each call adding one typed argument, until all
// parameters are converted.
template <typename... A>
void CallWithArguments(const SCallPlan& plan, RObject* object, CDatString& result, char** words, A... done) {
  // The number of arguments converted so far.
  constexpr uint32_t index = sizeof...(A);
  // The compile-time bound stops instantiation at the maximum, so only a closed set of call shapes
  // is generated.
  if constexpr (index < RClass::kMaxCommandParameters) {
    // At run time, recursion stops at the command's own parameter count.
    if (index < plan.count) {
      const char* word = words[index];
      switch (plan.kinds[index]) {
        case RClass::REFCMD_KIND_INT:
          CallWithArguments(plan, object, result, words, done..., WordToInt(word));
          return;
        case RClass::REFCMD_KIND_FLOAT:
          CallWithArguments(plan, object, result, words, done..., WordToFloat(word));
          return;
        default:
          // Text parameters receive the word itself, pointing into the split buffer.
          CallWithArguments(plan, object, result, words, done..., word);
          return;
      }
    }
  }
  CallReturning(plan, object, result, done...);
}

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// ---------------------------------------------------------------------------
// RClass

bool RClass::StaticParseCommandVarTypes(const char* returnType, const char* parameters, SRefCmdVarType& result,
                                        TDatArray<SRefCmdVarType>& parameterTypes) {
  // Both texts are required; nothing is cleared before this refusal.
  if (!returnType || !parameters) {
    LOG_Logf("REF_ParseCommandVarTypes: Missing return type or parameter string");
    return false;
  }
  result = SRefCmdVarType();
  parameterTypes.Clear();

  PLUME::ILexLexer* lexer = SignatureLexer();
  lexer->SetInput(returnType, 0, 0, 4);
  switch (ReadType(lexer, result, false)) {
    case ETypeRead::kNoToken:
      LOG_Logf("Expecting token during return type");
      return false;
    case ETypeRead::kNotPointer:
      return false;
    case ETypeRead::kOk:
      break;
  }

  lexer->SetInput(parameters, 0, 0, 4);
  // The parameter text must open with "(".
  if (lexer->NextToken(nullptr, true) != SIG_OPEN) {
    LOG_Logf("Expecting '('");
    return false;
  }
  // "()" means no parameters.
  if (lexer->NextToken(nullptr, false) == SIG_CLOSE) {
    lexer->NextToken(nullptr, true);
    return true;
  }
  for (;;) {
    // The element is added first, then filled in place.
    uint32_t index = parameterTypes.AddItem(SRefCmdVarType());
    switch (ReadType(lexer, parameterTypes[index], true)) {
      case ETypeRead::kNoToken:
        LOG_Logf("Expecting token during parameter type");
        return false;
      case ETypeRead::kNotPointer:
        return false;
      case ETypeRead::kOk:
        break;
    }
    // An optional parameter name, such as "inShouldMove", is skipped.
    if (lexer->NextToken(nullptr, false) == SIG_IDENTIFIER) lexer->NextToken(nullptr, true);
    int tag = lexer->NextToken(nullptr, true);
    // Anything after the closing ")" is not read.
    if (tag == SIG_CLOSE) return true;
    if (tag == SIG_COMMA) continue;
    if (tag == SIG_SKIP) {
      LOG_Logf("Expecting token during parameter type");
      return false;
    }
    LOG_Logf("Expecting ',' or ')'");
    return false;
  }
}

bool RClass::RegisterCommand(void* function, const char* returnType, const char* name, const char* parameters) {
  return RegisterCommandChecked(function, returnType, name, parameters, nullptr, 0);
}

bool RClass::RegisterCommandChecked(void* function, const char* returnType, const char* name,
                                    const char* parameters, const uint32_t* kinds, uint32_t kindCount) {
  // Registration runs from static initialisers, before any host code starts the log.
  if (!LOG_IsStarted()) LOG_Init(LOG_LEVEL_LOG, LOG_FLAG_ALERT);

  // Empty strings are used for the log lines, but the original pointers go to the parser so that
  // null texts are still refused.
  const char* r = OrEmpty(returnType);
  const char* n = OrEmpty(name);
  const char* p = OrEmpty(parameters);
  SRefCmdVarType result;
  TDatArray<SRefCmdVarType> types;
  if (!StaticParseCommandVarTypes(returnType, parameters, result, types)) {
    LOG_Logf("Unable to register command %s %s%s: Cannot decipher return type and/or parameters", r, n, p);
    return false;
  }
  // The result must be void (0 bytes) or a 4-byte kind.
  if (result.size != 0 && result.size != 4) {
    LOG_Logf("Unable to register command %s %s%s: Return type is an invalid size", r, n, p);
    return false;
  }
  for (uint32_t i = 0; i < types.GetCount(); ++i) {
    if (types[i].size != 4) {
      LOG_Logf("Unable to register command %s %s%s: Parameter %d type is an invalid size", r, n, p, int(i));
      return false;
    }
  }
  // What the call shapes cannot do.
  if (types.GetCount() > kMaxCommandParameters) {
    LOG_Logf("Unable to register command %s %s%s: More than %d parameters", r, n, p, int(kMaxCommandParameters));
    return false;
  }
  for (uint32_t i = 0; i < types.GetCount(); ++i) {
    if (types[i].kind == REFCMD_KIND_POINTER) {
      LOG_Logf("Unable to register command %s %s%s: Parameter %d is a pointer that a command line cannot supply", r,
               n, p, int(i));
      return false;
    }
  }
  // Checked after the signature, so a bad signature is reported first.
  if (!function || !name || !*name) {
    LOG_Logf("Unable to register command %s %s%s: Missing function or name", r, n, p);
    return false;
  }
  if (kinds) {
    // kinds[0] is the result; the parameters follow in order.
    bool same = kindCount == 1 + types.GetCount() && kinds[0] == result.kind;
    for (uint32_t i = 0; same && i < types.GetCount(); ++i) same = kinds[1 + i] == types[i].kind;
    if (!same) {
      LOG_Logf("Unable to register command %s %s%s: The function's type does not match the signature", r, n, p);
      return false;
    }
  }

  SRefCmd entry;
  entry.name = name;
  entry.nameHash = STR_Hashi(name);
  entry.function = function;
  entry.returnType = result;
  entry.parameters = types;
  // Appending may move earlier records; this is why a call copies what it needs into SCallPlan.
  mCommands.AddItem(std::move(entry));
  return true;
}

// Requires both the name and the function to match, and removes the first such command only.
bool RClass::UnregisterCommand(const char* name, void* function) {
  if (!name || !function) return false;
  uint32_t hash = STR_Hashi(name);
  for (uint32_t i = 0; i < mCommands.GetCount(); ++i) {
    SRefCmd& command = mCommands[i];
    if (command.function == function && command.nameHash == hash && strcasecmp(*command.name, name) == 0) {
      // Later commands shift down one index.
      mCommands.Remove(i);
      return true;
    }
  }
  return false;
}

RClass::SRefCmd* RClass::GetCommandIndexed(uint32_t index) {
  return index < mCommands.GetCount() ? &mCommands[index] : nullptr;
}

RClass::SRefCmd* RClass::GetCommandNamed(const char* name) {
  if (!name) return nullptr;
  uint32_t hash = STR_Hashi(name);
  for (SRefCmd& command : mCommands)
    if (command.nameHash == hash && strcasecmp(*command.name, name) == 0) return &command;
  return nullptr;
}

// ---------------------------------------------------------------------------
// RObject

bool RObject::ExecuteCommand(CDatString& result, const char* commandLine) {
  SRefCommandWords line;
  // A null or blank line fails silently; only refused lines are logged.
  if (REF_SplitCommandLine(commandLine, line) == 0) {
    if (line.refusal) LOG_Logf("RObject::ExecuteCommandf: \"%s\": Refused: %s", commandLine, line.refusal);
    return false;
  }
  const char* name = line.words[0];

  RClass::SRefCmd* command = nullptr;
  // The nearest class is searched first, so a subclass's command hides a parent's command of the
  // same name.
  for (RClass* c = GetClass(); c && !command; c = c->GetSuper()) command = c->GetCommandNamed(name);
  if (!command) {
    // An unknown name goes to the developer log only.
    LOG_DevLogf("RObject::ExecuteCommandf: \"%s\": Unrecognized command", name);
    return false;
  }
  uint32_t arguments = line.count - 1;
  uint32_t expected = command->parameters.GetCount();
  if (arguments != expected) {
    LOG_Logf("RObject::ExecuteCommandf: \"%s\": Found %d parameters, expecting %d", name, int(arguments),
             int(expected));
    return false;
  }

  // Copied before the call, because the command may register further commands on its class.
  SCallPlan plan{};
  plan.function = command->function;
  plan.returnKind = command->returnType.kind;
  plan.count = expected;
  for (uint32_t i = 0; i < expected && i < RClass::kMaxCommandParameters; ++i)
    plan.kinds[i] = command->parameters[i].kind;
  // All number words are checked before any call, so a bad word means the command never runs.
  if (NumberWordRefused(name, plan, line.words + 1)) return false;
  // words + 1 skips the command name.
  CallWithArguments(plan, this, result, line.words + 1);
  return true;
}

bool RObject::ExecuteCommandf(const char* format, ...) {
  CDatString line;
  va_list args;
  va_start(args, format);
  // A null format passes a null line on, so the call fails without a log line.
  if (format) line.SetVa(format, args);
  va_end(args);
  CDatString result;
  // The command's result text is discarded.
  return ExecuteCommand(result, format ? *line : nullptr);
}

bool RObject::ExecuteCommandf(CDatString& result, const char* format, ...) {
  CDatString line;
  va_list args;
  va_start(args, format);
  if (format) line.SetVa(format, args);
  va_end(args);
  return ExecuteCommand(result, format ? *line : nullptr);
}

}  // namespace TRV
