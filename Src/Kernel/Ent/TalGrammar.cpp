/*
 * Builds the agent-script parser once, from a table of token terminals and a table of productions
 * registered in order, and turns script text into a parse tree through it. StaticParse reports an
 * unterminated block comment, which the lexer's intercept throws, through the same line, column
 * and message outputs as any failed parse. TAL_FlattenList unrolls the left-recursive list nodes
 * the productions build back into source order. The leaf readers turn identifier, string and
 * number tokens into names, whole numbers and floats, throwing a compile error for a name over the
 * limit or a number that does not fit. CTalNameCache keeps a token text's converted name or float
 * in an open-addressed table keyed by that text.
 */
#include "Ent/TalGrammar.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "Core/ScrPlume.h"
#include "Ent/OrbAgentError.h"
#include "Ent/OrbAgentScript.h"
#include "Plume.h"

namespace TRV {

namespace {

// Slot 0 is "(None)" and each kind of TRV_TAL_NODE_KINDS follows in list order, spelled as the
// kind's own name, so TAL_GetNodeName indexes this array directly by kind.
const char* const kNodeNames[TAL_NODE_COUNT] = {
    "(None)",
#define TRV_TAL_NODE_NAME(name) #name,
    TRV_TAL_NODE_KINDS(TRV_TAL_NODE_NAME)
#undef TRV_TAL_NODE_NAME
};

// A token the lexer reports under `tag`, known to the productions by `name`, whose leaf node gets
// `kind`; TAL_IsLeaf later tests leaves by that kind.
struct STalTerminal {
  const char* name;
  int tag;
  int kind;
};

const STalTerminal kTerminals[] = {
    {"IDENTIFIER", TAL_TAG_IDENTIFIER, TAL_NODE_Identifier},
    {"STRING", TAL_TAG_STRING, TAL_NODE_String},
    {"INTEGER", TAL_TAG_INTEGER, TAL_NODE_Integer},
    {"FLOAT", TAL_TAG_FLOAT, TAL_NODE_Float},
};

// One alternative of `rule`. In `production`, double-quoted words are keywords, single-quoted ones
// punctuation, and a ":n" suffix keeps that symbol as a numbered child of the node of `kind`; the
// three transition forms keep IDENTIFIER:3 as the result in each, so that slot means the same
// whichever of from and to were written.
struct STalProduction {
  const char* rule;
  const char* production;
  int kind;
};

// The grammar in registration order.
const STalProduction kGrammar[] = {
    {"start", "global_item_list", 0},
    {"global_item_list", "global_item", 0},
    {"global_item_list", "global_item_list:1 global_item:2", TAL_NODE_List},
    {"global_item", "\"channels\" '{' channel_item_list:1 '}'", TAL_NODE_Channels},
    {"global_item", "\"inputs\" '{' input_item_list:1 '}'", TAL_NODE_Inputs},
    {"global_item", "\"action\" IDENTIFIER:1 action_statement_list:2", TAL_NODE_Action},
    {"global_item", "\"test\" '{' test_item_list:1 '}'", TAL_NODE_Test},
    {"global_item", "\"transition\" IDENTIFIER:1 '{' trans_item_list:2 '}'", TAL_NODE_Transition},
    {"channel_item_list", "channel_item", 0},
    {"channel_item_list", "channel_item_list:1 channel_item:2", TAL_NODE_List},
    {"channel_item", "IDENTIFIER:1 ';'", TAL_NODE_Channel},
    {"input_item_list", "input_item", 0},
    {"input_item_list", "input_item_list:1 input_item:2", TAL_NODE_List},
    {"input_item", "IDENTIFIER:1 '=' input_item_choice_list:2 ';'", TAL_NODE_InputExternal},
    {"input_item", "'.' IDENTIFIER:1 '=' input_item_choice_list:2 ';'", TAL_NODE_InputLocal},
    {"input_item_choice_list", "input_item_choice", 0},
    {"input_item_choice_list", "input_item_choice_list:1 ',' input_item_choice:2", TAL_NODE_List},
    {"input_item_choice", "IDENTIFIER", TAL_NODE_InputValue},
    {"input_item_choice", "IDENTIFIER:1 STRING:2", TAL_NODE_InputValue},
    {"test_item_list", "test_item", 0},
    {"test_item_list", "test_item_list:1 test_item:2", TAL_NODE_List},
    {"test_item", "\"onpress\" STRING:1 test_item_bind:2", TAL_NODE_OnPress},
    {"test_item", "\"onpress\" STRING:1 '{' test_item_bind_list:2 '}'", TAL_NODE_OnPress},
    {"test_item", "\"onrelease\" STRING:1 test_item_bind:2", TAL_NODE_OnRelease},
    {"test_item", "\"onrelease\" STRING:1 '{' test_item_bind_list:2 '}'", TAL_NODE_OnRelease},
    {"test_item_bind_list", "test_item_bind", 0},
    {"test_item_bind_list", "test_item_bind_list:1 test_item_bind:2", TAL_NODE_List},
    {"test_item_bind", "\"bind\" IDENTIFIER:1 '=' IDENTIFIER:2 ';'", TAL_NODE_Bind},
    {"test_item_bind", "\"call\" IDENTIFIER:1 ';'", TAL_NODE_Call},
    {"trans_item_list", "trans_item", 0},
    {"trans_item_list", "trans_item_list:1 trans_item:2", TAL_NODE_List},
    {"trans_item", "\"from\" IDENTIFIER:1 '=' IDENTIFIER:3 ';'", TAL_NODE_TransItem},
    {"trans_item", "\"from\" IDENTIFIER:1 \"to\" IDENTIFIER:2 '=' IDENTIFIER:3 ';'", TAL_NODE_TransItem},
    {"trans_item", "\"to\" IDENTIFIER:2 '=' IDENTIFIER:3 ';'", TAL_NODE_TransItem},
    {"action_statement_list", "action_statement", 0},
    {"action_statement_list", "action_statement_list:1 action_statement:2", TAL_NODE_List},
    {"action_statement", "action_compound_statement", 0},
    {"action_statement", "action_selection_statement", 0},
    {"action_statement", "action_block_statement", 0},
    {"action_statement", "action_command_statement", 0},
    {"action_compound_statement", "'{' '}'", 0},
    {"action_compound_statement", "'{' action_statement_list:1 '}'", 0},
    {"action_selection_statement", "\"if\" '(' action_condition_expr:1 ')' action_statement:2", TAL_NODE_If},
    {"action_selection_statement",
     "\"if\" '(' action_condition_expr:1 ')' action_statement:2 \"else\" action_statement:3", TAL_NODE_If},
    {"action_block_statement", "\"set\" IDENTIFIER:1 action_statement:2", TAL_NODE_Set},
    {"action_block_statement", "\"set\" '(' INTEGER:3 ')' IDENTIFIER:1 action_statement:2", TAL_NODE_Set},
    {"action_block_statement", "\"force\" IDENTIFIER:1 action_statement:2", TAL_NODE_Force},
    {"action_block_statement", "\"force\" '(' INTEGER:3 ')' IDENTIFIER:1 action_statement:2", TAL_NODE_Force},
    {"action_block_statement", "\"random\" action_statement:1", TAL_NODE_Random},
    {"action_block_statement", "\"chance\" INTEGER:1 action_statement:2", TAL_NODE_Chance},
    {"action_command_statement", "\"return\" ';'", TAL_NODE_Return},
    {"action_command_statement", "\"call\" IDENTIFIER:1 ';'", TAL_NODE_Call},
    {"action_command_statement", "\"script\" action_command_string:1 ';'", TAL_NODE_Script},
    {"action_command_statement", "\"blend\" int_or_float:1 ';'", TAL_NODE_Blend},
    {"action_command_statement", "\"rate\" int_or_float:1 ';'", TAL_NODE_Rate},
    {"action_command_statement", "\"duration\" int_or_float:1 ';'", TAL_NODE_Duration},
    {"action_command_statement", "\"looping\" INTEGER:1 ';'", TAL_NODE_Looping},
    {"action_command_statement", "\"restart\" INTEGER:1 ';'", TAL_NODE_Restart},
    {"action_command_statement", "\"waitblend\" INTEGER:1 ';'", TAL_NODE_WaitBlendIn},
    {"action_command_statement", "\"waitblendin\" INTEGER:1 ';'", TAL_NODE_WaitBlendIn},
    {"action_command_statement", "\"waitblendout\" INTEGER:1 ';'", TAL_NODE_WaitBlendOut},
    {"action_command_statement", "\"blendin\" INTEGER:1 ';'", TAL_NODE_BlendIn},
    {"action_command_statement", "\"blendnull\" INTEGER:1 ';'", TAL_NODE_BlendNull},
    {"action_command_statement", "\"notify\" int_or_float:1 action_command_string:2 ';'", TAL_NODE_Notify},
    {"action_command_statement", "\"timer\" int_or_float:1 IDENTIFIER:2 ';'", TAL_NODE_Timer},
    {"action_command_statement", "\"syncchannel\" IDENTIFIER:1 ';'", TAL_NODE_SyncChannel},
    {"action_command_statement", "\"resetchannel\" IDENTIFIER:1 ';'", TAL_NODE_ResetChannel},
    {"action_command_statement", "\"startframe\" int_or_float:1 int_or_float:2 ';'", TAL_NODE_StartFrame},
    {"action_command_statement", "\"keepchance\" int_or_float:1 int_or_float:2 ';'", TAL_NODE_Keepchance},
    {"action_command_statement", "\"keepset\" int_or_float:1 int_or_float:2 ';'", TAL_NODE_Keepset},
    {"action_command_statement", "\"localbind\" IDENTIFIER:1 '=' IDENTIFIER:2 ';'", TAL_NODE_Bind},
    {"action_command_statement", "\"localbind\" IDENTIFIER:1 IDENTIFIER:2 ';'", TAL_NODE_Bind},
    {"int_or_float", "INTEGER", 0},
    {"int_or_float", "FLOAT", 0},
    {"action_command_string", "STRING", 0},
    {"action_command_string", "\"str\" '(' action_command_string_param_list:1 ')'", TAL_NODE_ParamStr},
    {"action_command_string_param_list", "action_command_string_param", 0},
    {"action_command_string_param_list",
     "action_command_string_param_list:1 ',' action_command_string_param:2", TAL_NODE_List},
    {"action_command_string_param", "STRING", 0},
    {"action_command_string_param", "IDENTIFIER", 0},
    {"action_condition_expr", "action_condition_or_expr", 0},
    {"action_condition_or_expr", "action_condition_and_expr", 0},
    {"action_condition_or_expr", "action_condition_or_expr:1 \"or\" action_condition_and_expr:2", TAL_NODE_Or},
    {"action_condition_and_expr", "action_condition_rel_expr", 0},
    {"action_condition_and_expr", "action_condition_and_expr:1 \"and\" action_condition_rel_expr:2", TAL_NODE_And},
    {"action_condition_rel_expr", "'(' action_condition_expr:1 ')'", 0},
    {"action_condition_rel_expr", "IDENTIFIER:1 '=' IDENTIFIER:2", TAL_NODE_Equals},
    {"action_condition_rel_expr", "IDENTIFIER:1 \"!=\" IDENTIFIER:2", TAL_NODE_NotEquals},
    {"action_condition_rel_expr", "\"has\" '(' action_command_string:1 ')'", TAL_NODE_Ifhas},
    {"action_condition_rel_expr", "\"hasno\" '(' action_command_string:1 ')'", TAL_NODE_Ifhasno},
};

// Lexer tokens are registered first, then the terminals and every production, and the states are
// generated only once the whole grammar is in; the client scope object lives for the whole build.
PLUME::IPrsParser* BuildParser() {
  CScrPlumeClientScope client;
  PLUME::IPrsParser* parser = PLUME::PRS_CreateParser(0);
  PLUME::ILexLexer* lexer = parser->GetTerminalLexer();
  // Keywords and every token pattern match without regard to case.
  lexer->SetCaseSensitive(false);
  // Block comments go through StaticBlockCommentIntercept, which throws when the text ends before
  // the comment does.
  SCR_PlumeRegisterCommonTokens(lexer, TAL_TAG_BLOCK_COMMENT, &COrbAgentScript::StaticBlockCommentIntercept,
                                TAL_TAG_IDENTIFIER, TAL_TAG_STRING);
  lexer->RegisterToken(TAL_TAG_INTEGER, lexer->GetBuiltinRegex(5));
  lexer->RegisterToken(TAL_TAG_FLOAT, lexer->GetBuiltinRegex(9));
  for (const STalTerminal& terminal : kTerminals) parser->RegisterTerminal(terminal.name, terminal.tag, terminal.kind);
  for (const STalProduction& production : kGrammar)
    parser->RegisterNonTerminal(production.rule, production.production, production.kind);
  // The states are built from the whole grammar, so no production may be registered after this
  // call.
  parser->GenerateStates();
  return parser;
}

// Where StaticParse keeps the message of an unterminated comment.
char sParseError[XException::kMessageSize];

}  // namespace

// A kind below 0 or at TAL_NODE_COUNT or above, such as -1, reads "(out of bounds)" instead of
// indexing past the array.
const char* TAL_GetNodeName(int32_t kind) {
  return kind >= 0 && kind < TAL_NODE_COUNT ? kNodeNames[kind] : "(out of bounds)";
}

PLUME::IPrsParser* COrbAgentScript::StaticGetParser() {
  // Built on the first call; every later call returns the same parser, which is never released
  // here.
  static PLUME::IPrsParser* parser = BuildParser();
  return parser;
}

void COrbAgentScript::StaticBlockCommentIntercept(PLUME::ILexLexer* lexer, PLUME::SLexToken* token) {
  // The throw unwinds out of the lexer into StaticParse's catch, which turns it into a parse
  // failure.
  if (!SCR_PlumeSkipBlockComment(lexer, token))
    throw XOrbAgentParseError("Found block comment without terminating \"*/\"");
}

PLUME::IPrsNode* COrbAgentScript::StaticParse(const char* text, int* line, int* column, const char** error) {
  PLUME::IPrsParser* parser = StaticGetParser();
  try {
    return SCR_PlumeParse(parser, text, 4, line, column, error);
  } catch (const XOrbAgentParseError& failure) {
    // The block-comment intercept gave up at the end of the text: a syntax error
    // where the lexer stopped.
    int errorLine = 0;
    int errorColumn = 0;
    parser->GetTerminalLexer()->GetPosition(&errorLine, &errorColumn);
    // The "%s" format copies the message as text, truncated to the buffer's size.
    std::snprintf(sParseError, sizeof(sParseError), "%s", failure.GetMessage());
    if (line) *line = errorLine + 1;
    if (column) *column = errorColumn + 1;
    if (error) *error = sParseError;
    return nullptr;
  }
}

// Appends to `out` without clearing it; a node that is not a list is appended alone, and a null
// child is skipped.
void TAL_FlattenList(PLUME::IPrsNode* node, TDatArray<PLUME::IPrsNode*>& out) {
  if (!node) return;
  if (node->GetType() != TAL_NODE_List) {
    out.AddItem(node);
    return;
  }
  // Lists are left-recursive: child 0 is the chain so far, child 1 the last element.
  // An element may itself be a list (a braced statement list), hence the stack.
  TDatArray<PLUME::IPrsNode*> pending;
  pending.AddItem(node);
  while (!pending.IsEmpty()) {
    // Popping from the end, with the last element pushed before the chain, yields source order:
    // for List(List(a, b), c) the stack pops List(a, b), then a, b, c.
    PLUME::IPrsNode* next = pending[pending.GetCount() - 1];
    pending.Remove(pending.GetCount() - 1);
    if (!next) continue;
    if (next->GetType() != TAL_NODE_List) {
      out.AddItem(next);
      continue;
    }
    pending.AddItem(next->GetChild(1));
    pending.AddItem(next->GetChild(0));
  }
}

// A null node, a node of another kind, or one without a token are all not leaves.
bool TAL_IsLeaf(PLUME::IPrsNode* node, int32_t kind) {
  return node && node->GetType() == kind && node->GetToken();
}

// The node must carry a token (check with TAL_IsLeaf first); there is no null test here.
COrbRefString TAL_LeafName(PLUME::IPrsNode* node) {
  const PLUME::SLexToken* token = node->GetToken();
  const char* text = token->text;
  int32_t length = token->length;
  // A string token keeps its quotes, so both are dropped: the token "ab" of length 4 becomes ab,
  // length 2. Escapes inside are left as written.
  if (node->GetType() == TAL_NODE_String && length >= 2) {
    ++text;
    length -= 2;
  }
  if (length < 0) length = 0;
  // A name of exactly kNameLimit characters still fits, since the buffer holds one more byte for
  // the terminator.
  if (uint32_t(length) > COrbAgentScript::kNameLimit) throw XOrbAgentCompileError("Name too long (%d characters)", int(length));
  char name[COrbAgentScript::kNameLimit + 1];
  std::memcpy(name, text, size_t(length));
  name[length] = 0;
  return COrbRefString(name);
}

template <typename F>
CTalNameCache::SEntry& CTalNameCache::Find(PLUME::IPrsNode* node, F make) {
  const PLUME::SLexToken* token = node->GetToken();
  // The cache keys on the token's bytes, so two tokens with the same text share one entry. Each
  // entry points into its token's text rather than copying it, so that text must outlive the
  // cache.
  uint32_t hash = 2166136261u;  // FNV-1a over the bytes
  for (int32_t i = 0; i < token->length; ++i) hash = (hash ^ uint8_t(token->text[i])) * 16777619u;
  // Growing while entries are under half the slots keeps an empty slot, which ends every probe: at
  // 128 entries in 256 slots the table goes to 512 before inserting.
  if (mSlots.empty() || mEntries.size() * 2 >= mSlots.size()) Grow();
  const uint32_t mask = uint32_t(mSlots.size() - 1);
  uint32_t slot = hash & mask;
  // Linear probing; a slot holds an entry's index plus one, so 0 means empty.
  for (; mSlots[slot] != 0; slot = (slot + 1) & mask) {
    SEntry& entry = mEntries[mSlots[slot] - 1];
    if (entry.hash == hash && entry.length == token->length &&
        std::memcmp(entry.text, token->text, size_t(token->length)) == 0)
      return entry;
  }
  SEntry entry{token->text, token->length, hash, COrbRefString(), 0.0f};
  make(entry);  // may throw (a name too long), caching nothing
  mEntries.push_back(std::move(entry));
  mSlots[slot] = uint32_t(mEntries.size());
  // The returned reference is to the newest element of mEntries, which a later insert may move;
  // callers copy what they need before the next look-up.
  return mEntries.back();
}

const COrbRefString& CTalNameCache::Name(PLUME::IPrsNode* node) {
  return Find(node, [node](SEntry& entry) { entry.name = TAL_LeafName(node); }).name;
}

float CTalNameCache::Float(PLUME::IPrsNode* node) {
  if (!TAL_IsLeaf(node, TAL_NODE_Integer) && !TAL_IsLeaf(node, TAL_NODE_Float)) return 0.0f;
  return Find(node, [node](SEntry& entry) { entry.value = TAL_LeafFloat(node); }).value;
}

void CTalNameCache::Grow() {
  // Slot counts start at 256 and double, so they stay powers of two and `& mask` works as the
  // modulo; entries are re-placed from their stored hash without reading their text again.
  const size_t size = mSlots.empty() ? 256 : mSlots.size() * 2;
  mSlots.assign(size, 0);
  const uint32_t mask = uint32_t(size - 1);
  for (uint32_t i = 0; i < mEntries.size(); ++i) {
    uint32_t slot = mEntries[i].hash & mask;
    while (mSlots[slot] != 0) slot = (slot + 1) & mask;
    mSlots[slot] = i + 1;
  }
}

namespace {

// The decimal value of an Integer token into `value`; false, as soon as it is
// known, for a value above `most`.
bool ReadInteger(const PLUME::SLexToken* token, uint32_t most, uint32_t& value) {
  // Non-digits are passed over, and an empty token reads 0.
  uint64_t read = 0;
  for (int32_t i = 0; i < token->length; ++i) {
    const char c = token->text[i];
    if (c < '0' || c > '9') continue;  // a carriage return passed over inside the token
    read = read * 10 + uint64_t(c - '0');
    // Checked after each digit: read never exceeds `most` (at most 0xFFFFFFFF) before it is
    // multiplied, so read * 10 + 9 stays within 64 bits. With most 255, "300" reads 3, 30, then
    // 300 and fails.
    if (read > most) return false;
  }
  value = uint32_t(read);
  return true;
}

}  // namespace

uint32_t TAL_LeafInteger(PLUME::IPrsNode* node) {
  if (!TAL_IsLeaf(node, TAL_NODE_Integer)) return 0;
  uint32_t value = 0;
  // A number too large reads 0xFFFFFFFF, the same as 4294967295 written out; a node that is not an
  // Integer leaf reads 0.
  return ReadInteger(node->GetToken(), 0xFFFFFFFFu, value) ? value : 0xFFFFFFFFu;
}

float TAL_LeafFloat(PLUME::IPrsNode* node) {
  if (!TAL_IsLeaf(node, TAL_NODE_Integer) && !TAL_IsLeaf(node, TAL_NODE_Float)) return 0.0f;
  const PLUME::SLexToken* token = node->GetToken();
  // An integer of up to 19 digits converts exactly through 64 bits, rounded once,
  // as strtof would round it.
  if (node->GetType() == TAL_NODE_Integer && token->length <= 19) {
    uint64_t value = 0;
    for (int32_t i = 0; i < token->length; ++i)
      if (token->text[i] >= '0' && token->text[i] <= '9') value = value * 10 + uint64_t(token->text[i] - '0');
    return float(value);
  }
  // Number tokens are not terminated inside the text; copy the digits out.
  char small[64];
  std::string large;
  char* digits = small;
  // Tokens of 64 characters or more use a string of the token's length; then digits[used] may be
  // the string's own terminator slot, which already holds 0.
  if (size_t(token->length) >= sizeof(small)) {
    large.resize(size_t(token->length));
    digits = large.data();
  }
  size_t used = 0;
  for (int32_t i = 0; i < token->length; ++i)
    if (token->text[i] != '\r') digits[used++] = token->text[i];
  digits[used] = 0;
  // strtof gives infinity for a value too large for a float and 0 for one too small;
  // TAL_CheckFloat relies on both.
  const float value = std::strtof(digits, nullptr);
  return value;
}

namespace {

// The number's text for a message (carriage returns left out): its first digits
// and how many characters it has when it is long.
std::string NumberText(const PLUME::SLexToken* token) {
  // A 50-character number shows its first 40 characters then "... (50 characters)"; one of exactly
  // 40 shows whole, with no suffix.
  constexpr size_t kShown = 40;
  std::string text;
  size_t characters = 0;
  for (int32_t i = 0; i < token->length; ++i) {
    if (token->text[i] == '\r') continue;
    if (text.size() < kShown) text += token->text[i];
    ++characters;
  }
  if (characters > kShown) text += "... (" + std::to_string(characters) + " characters)";
  return text;
}

[[noreturn]] void ThrowDoesNotFit(PLUME::IPrsNode* node, const char* field, const std::string& range) {
  const PLUME::SLexToken* token = node->GetToken();
  // Token lines are zero-based, so one is added for the message.
  throw XOrbAgentCompileError("Number %s on line %d does not fit %s (%s)", NumberText(token).c_str(),
                              int(token->line) + 1, field, range.c_str());
}

}  // namespace

// A node that is not an Integer leaf returns 0 unchecked. With most 100, "250" throws "Number 250
// on line n does not fit <field> (at most 100)".
uint32_t TAL_LeafIntegerWithin(PLUME::IPrsNode* node, uint32_t most, const char* field) {
  if (!TAL_IsLeaf(node, TAL_NODE_Integer)) return 0;
  uint32_t value = 0;
  if (!ReadInteger(node->GetToken(), most, value)) ThrowDoesNotFit(node, field, "at most " + std::to_string(most));
  return value;
}

// `value` is the float already read from `node`, for example by TAL_LeafFloat; nodes that are not
// number leaves return it untouched.
float TAL_CheckFloat(PLUME::IPrsNode* node, float value, const char* field) {
  if (!TAL_IsLeaf(node, TAL_NODE_Integer) && !TAL_IsLeaf(node, TAL_NODE_Float)) return value;
  char limit[32];
  if (std::isinf(value)) {
    std::snprintf(limit, sizeof limit, "at most %g", double(FLT_MAX));
    ThrowDoesNotFit(node, field, limit);
  }
  // A zero that came from a nonzero digit means the number was too small for a float: "1e-50"
  // reads 0 and throws on its '1', while "0.0e5" has no such digit before the exponent and is kept
  // as 0.
  if (value == 0.0f) {
    // Zero written as zero is zero; any other digit before the exponent is not.
    const PLUME::SLexToken* token = node->GetToken();
    for (int32_t i = 0; i < token->length && token->text[i] != 'e' && token->text[i] != 'E'; ++i)
      if (token->text[i] >= '1' && token->text[i] <= '9') {
        std::snprintf(limit, sizeof limit, "at least %g when not 0", double(FLT_TRUE_MIN));
        ThrowDoesNotFit(node, field, limit);
      }
  }
  return value;
}

}  // namespace TRV
