// Parser creation and grammar registration: rules, productions written as text,
// and the literal terminals that quoted items make.
#include <cstdio>
#include <cstring>

#include "LibMemory.h"
#include "PrsParser.h"

namespace PLUME {

namespace {

// Tags the production lexer gives the pieces of a production's text; RegisterNonTerminal tells
// items apart from child-position markers and their numbers by these values.
enum : int {
  kProdTokSingle = 1,   // 'c'
  kProdTokDouble = 2,   // "word"
  kProdTokName = 3,     // rule or terminal name
  kProdTokDecimal = 4,  // digits
  kProdTokColon = 5,    // child position marker
};

// Multiplicative hash whose shift drops the low bits before callers take it modulo kTagMapSize;
// for tag 1 it gives 2654435761 >> 7 = 20737779.
uint32_t HashTag(int32_t tag) { return (static_cast<uint32_t>(tag) * 2654435761u) >> 7; }

}  // namespace

// Returns null when the client refuses the parser's block; if Init ends in a thrown Fatal, the
// half-made parser is released, so the destructor frees whatever Init made, and the exception goes
// on to the caller.
IPrsParser* PRS_CreateParser(int lookback) {
  CPrsParser* parser = LibNew<CPrsParser>(lookback);
  if (!parser) return nullptr;
  try {
    parser->Init();
  } catch (...) {
    parser->Release();
    throw;
  }
  return parser;
}

// Only stores lookback; lexers and built-in rules come from Init, so that a throw there still
// leaves an object Release can destroy.
CPrsParser::CPrsParser(int lookback) : mLookback(lookback) {}

void CPrsParser::Init() {
  mTerminalLexer = static_cast<CLexLexer*>(LEX_CreateLexer());
  if (!mTerminalLexer) LIB_Fatal("CPrsParser::CPrsParser(): Cannot create terminal lexer");
  EnsureProductionLexer();
  // "NULL" only derives itself, so an item naming it can never be completed.
  RegisterNonTerminal("NULL", "NULL", 0);
  // Run turns end of input into a token with kPrsEoiTag, and RuleForTag must find this rule for it
  // or the parse is fatal.
  RegisterTerminal("!eoi", kPrsEoiTag, 0);
}

CPrsParser::~CPrsParser() {
  for (int r = 0; r < mRuleCount; ++r) {
    SPrsRule* rule = mRules[r];
    for (SPrsProduction* p = rule->productions; p;) {
      SPrsProduction* next = p->next;
      LIB_Free(p->childPositions);
      LIB_Free(p->text);
      LIB_Free(p->items);
      LIB_Free(p->itemRules);
      LIB_Free(p);
      p = next;
    }
    LIB_Free(rule->name);
    LIB_Free(rule->literal);
    LIB_Free(rule->display);
    LIB_Free(rule);
  }
  for (int s = 0; s < mStateCount; ++s) LIB_Free(mStates[s].gotos);
  if (mProductionLexer) mProductionLexer->Release();
  if (mTerminalLexer) mTerminalLexer->Release();
}

// The parser was built by LibNew in a library block, so LibDelete runs the destructor and returns
// that block.
bool CPrsParser::Release() {
  LibDelete(this);
  return true;
}

ILexLexer* CPrsParser::GetTerminalLexer() { return mTerminalLexer; }

const char* CPrsParser::GetError(int* line, int* column) {
  if (line) *line = mErrorLine;
  if (column) *column = mErrorColumn;
  return mErrorText;
}

void CPrsParser::SetError(const char* text, int line, int column) {
  // Text longer than the buffer is cut short; null text leaves an empty message.
  snprintf(mErrorText, sizeof(mErrorText), "%s", text ? text : "");
  mErrorLine = line;
  mErrorColumn = column;
}

// Built at most once; RegisterNonTerminal and GenerateStates call this too. Each kProdTok kind
// gets its own token, carrying the tag RegisterNonTerminal tests.
void CPrsParser::EnsureProductionLexer() {
  if (mProductionLexer) return;
  mProductionLexer = static_cast<CLexLexer*>(LEX_CreateLexer());
  if (!mProductionLexer) LIB_Fatal("CPrsParser::RegisterNonTerminal: Cannot create production lexer");
  CLexLexer* lexer = mProductionLexer;
  lexer->SetLevel(0);
  lexer->RegisterToken(0, ".");
  lexer->SetLevel(1);
  lexer->RegisterToken(0, lexer->GetBuiltinRegex(1));
  lexer->RegisterToken(kProdTokSingle, lexer->GetBuiltinRegex(11));
  lexer->RegisterToken(kProdTokDouble, lexer->GetBuiltinRegex(10));
  lexer->RegisterToken(kProdTokName, "[a-zA-Z_!]([a-zA-Z_!]|[0-9])*");
  lexer->RegisterToken(kProdTokDecimal, lexer->GetBuiltinRegex(5));
  lexer->RegisterToken(kProdTokColon, "\\:");
  lexer->Compile();
}

SPrsRule* CPrsParser::FindRule(const char* name) const {
  for (int r = 0; r < mRuleCount; ++r)
    if (strcmp(mRules[r]->name, name) == 0) return mRules[r];
  return nullptr;
}

// The name need not be zero-terminated. The check on candidate[length] demands an exact match, so
// a length of 4 over "expression" finds a rule "expr" but no longer rule that starts the same way.
SPrsRule* CPrsParser::FindRule(const char* name, size_t length) const {
  for (int r = 0; r < mRuleCount; ++r) {
    const char* candidate = mRules[r]->name;
    if (strncmp(candidate, name, length) == 0 && candidate[length] == 0) return mRules[r];
  }
  return nullptr;
}

// Does not check for duplicates; callers look the name up first. The block is zeroed so flags, tag
// and productions start empty, and index always equals the rule's place in mRules.
SPrsRule* CPrsParser::MakeRule(const char* name) {
  if (mRuleCount >= kPrsRuleLimit) LIB_Fatal("CPrsParser::MakeRule: Exceeded maximum rule count");
  SPrsRule* rule = LibAllocZeroArray<SPrsRule>(1);
  rule->index = mRuleCount;
  mRules[mRuleCount++] = rule;
  rule->name = LibStrDup(name);
  return rule;
}

void CPrsParser::MapTag(SPrsRule* rule) {
  // Linear probing; a stored 0 marks an empty slot, so the rule index is kept plus one. Probing
  // stops only at an empty slot or at the same tag.
  for (uint32_t slot = HashTag(rule->tag) % kTagMapSize;; slot = (slot + 1) % kTagMapSize) {
    if (mTagRules[slot] == 0) {
      mTagKeys[slot] = rule->tag;
      mTagRules[slot] = static_cast<int16_t>(rule->index + 1);
      return;
    }
    if (mTagKeys[slot] == rule->tag) return;  // an earlier rule keeps the tag
  }
}

// Follows the same probe sequence as MapTag and stops at the first empty slot, which means the tag
// was never mapped.
SPrsRule* CPrsParser::RuleForTag(int32_t tag) const {
  for (uint32_t slot = HashTag(tag) % kTagMapSize;; slot = (slot + 1) % kTagMapSize) {
    if (mTagRules[slot] == 0) return nullptr;
    if (mTagKeys[slot] == tag) return mRules[mTagRules[slot] - 1];
  }
}

bool CPrsParser::RegisterTerminal(const char* name, int tag, int value) {
  // Tag 0 is what NextToken returns when it reads no token, so it cannot stand for a terminal;
  // such calls are ignored.
  if (!name || tag == 0) return true;
  if (FindRule(name))
    LIB_Fatal(
        "CPrsParser::RegisterTerminal: Rule \"%s\" already exists; terminal tags cannot share rules (share tags "
        "instead)",
        name);
  SPrsRule* rule = MakeRule(name);
  if (SPrsRule* other = RuleForTag(tag))
    LIB_Fatal("CPrsParser::RegisterTerminal: Rule \"%s\" has same tag as rule \"%s\"", name, other->name);
  rule->value = value;
  rule->flags |= kRuleTerminal;
  rule->tag = tag;
  MapTag(rule);
  return true;
}

// Each call adds one production at the head of the rule's chain. Item names are only cut out of
// the text here and resolved in GenerateStates, so a production may name rules registered after
// it.
bool CPrsParser::RegisterNonTerminal(const char* name, const char* production, int value) {
  EnsureProductionLexer();
  if (!name || !production) return true;
  SPrsRule* rule = FindRule(name);
  if (!rule) rule = MakeRule(name);
  if (rule->flags & kRuleTerminal) LIB_Fatal("CPrsParser::RegisterNonTerminal: Rule \"%s\" is used by a terminal", name);

  // Linked to its rule at once, so that the parser owns it whatever happens next.
  SPrsProduction* prod = LibAllocZeroArray<SPrsProduction>(1);
  prod->rule = rule;
  prod->value = value;
  prod->next = rule->productions;
  rule->productions = prod;
  prod->text = LibStrDup(production);

  CLibArray<SPrsItemText> items;
  CLibArray<int32_t> positions;
  bool positionsGiven = false;
  bool afterItem = false;
  CLexLexer* lexer = mProductionLexer;
  lexer->SetInput(prod->text, 0, 0, 8);
  SLexToken token;
  while (lexer->NextToken(&token, true)) {
    // A colon must follow an item, and its number becomes that item's child position: "expr:1 '+'
    // expr:2" gives positions 1, 0, 2.
    if (token.tag == kProdTokColon) {
      SLexToken number;
      if (!afterItem || lexer->NextToken(&number, true) != kProdTokDecimal)
        LIB_Fatal("CPrsParser::RegisterNonTerminal: Rule \"%s\" has a production with an invalid AST marker", name);
      int32_t position = 0;
      // Accumulation stops once the value passes the limit, so a long run of digits cannot
      // overflow.
      for (int i = 0; i < number.length && position <= kPrsChildPositionLimit; ++i)
        position = position * 10 + (number.text[i] - '0');
      // Positions beyond 256 have no room in a node.
      if (position > kPrsChildPositionLimit)
        LIB_Fatal("CPrsParser::RegisterNonTerminal: Rule \"%s\" has a production with an invalid AST marker", name);
      positions.Last() = position;
      positionsGiven = true;
      afterItem = false;
      continue;
    }
    if (items.Count() >= static_cast<size_t>(kPrsProductionItemLimit))
      LIB_Fatal("CPrsParser::RegisterNonTerminal: Rule \"%s\" has a production with more than %d items", name,
                kPrsProductionItemLimit);
    // Stored as an offset and length into prod->text, not as a pointer.
    items.Add(SPrsItemText{static_cast<int32_t>(token.text - prod->text), token.length});
    positions.Add(0);
    afterItem = true;
  }
  if (items.Count() == 0)
    LIB_Fatal("CPrsParser::RegisterNonTerminal: Rule \"%s\" has production with no valid items", name);
  // Without markers only the first item is kept, so a production "term" hands term's tree up
  // unchanged.
  if (!positionsGiven) positions[0] = 1;

  const size_t count = items.Count();
  prod->itemCount = static_cast<int32_t>(count);
  prod->items = LibAllocArray<SPrsItemText>(count);
  memcpy(prod->items, items.Data(), count * sizeof(SPrsItemText));
  prod->childPositions = LibAllocArray<int32_t>(count);
  memcpy(prod->childPositions, positions.Data(), count * sizeof(int32_t));
  // highestPosition bounds the slot scan in Combine.
  for (size_t i = 0; i < count; ++i)
    if (positions[i] > prod->highestPosition) prod->highestPosition = positions[i];
  return true;
}

bool CPrsParser::SetRuleDisplayText(const char* name, const char* text) {
  if (!name) return false;
  SPrsRule* rule = FindRule(name);
  if (!rule) return false;
  LIB_Free(rule->display);
  // LibStrDup gives null for null text, so a null text drops the rule from the "expecting" lists
  // of syntax errors.
  rule->display = LibStrDup(text);
  return true;
}

void CPrsParser::ResolveProductionItemRules(SPrsProduction* prod) {
  // Non-null text marks a production not yet resolved; on success the text and item offsets are
  // freed and only itemRules stays.
  if (!prod->text) return;  // resolved already
  prod->itemRules = LibAllocZeroArray<SPrsRule*>(prod->itemCount);
  for (int i = 0; i < prod->itemCount; ++i) {
    const char* text = prod->text + prod->items[i].offset;
    const int32_t length = prod->items[i].length;
    SPrsRule* rule;
    if (text[0] == '\'' || text[0] == '"') {
      // Literal: a terminal of its own named "$" and its expression, which quotes
      // the characters that mean something in an expression.
      CLibBlock<char> name(LibAllocArray<char>(size_t(length) * 2 + 4));
      int n = 0;
      name[n++] = '$';
      // A single-quoted item always becomes a backslash and its one character: 'x' gives "$\x".
      if (text[0] == '\'') {
        name[n++] = '\\';
        name[n++] = text[1];
      } else {
        for (int k = 1; k < length - 1; ++k) {
          if (strchr("|*+?()[]^-\\.", text[k])) name[n++] = '\\';
          name[n++] = text[k];
        }
      }
      name[n] = 0;
      // The same literal used in several productions shares one terminal rule and tag.
      rule = FindRule(name.Get());
      if (!rule) {
        rule = MakeRule(name.Get());
        rule->flags = kRuleTerminal | kRuleLiteral;
        // Built from the rule index, so two distinct literals never get the same tag.
        rule->tag = kPrsLiteralTagBase + rule->index;
        MapTag(rule);
        // The literal is registered at level 255 and the lexer's previous level is restored
        // afterwards.
        unsigned char previous = mTerminalLexer->SetLevel(255);
        bool registered = mTerminalLexer->RegisterToken(rule->tag, name.Get() + 1);
        mTerminalLexer->SetLevel(previous);
        if (!registered)
          LIB_Fatal("CPrsParser::ResolveProductionItemRules: RegisterToken failure on \"%s\", tag %d", name.Get() + 1,
                    rule->tag);
      }
      LIB_Free(rule->literal);
      // The quoted text of the latest production that uses the literal replaces any earlier one.
      rule->literal = LibStrDup(text, size_t(length));
    } else {
      rule = FindRule(text, size_t(length));
      if (!rule) {
        // The holder frees the copy even though Fatal throws.
        CLibBlock<char> name(LibStrDup(text, size_t(length)));
        LIB_Fatal("CPrsParser::ResolveProductionItemRules: Unknown terminal/nonterminal \"%s\"", name.Get());
      }
    }
    prod->itemRules[i] = rule;
  }
  LIB_Free(prod->text);
  prod->text = nullptr;
  LIB_Free(prod->items);
  prod->items = nullptr;
}

// Productions of one rule with the same item rules are one production to the
// state construction.
void CPrsParser::AssignIdentities() {
  // Productions are compared only with earlier ones of the same rule, and a match takes the first
  // earlier identity. Serial still advances, so with productions A, B, A-again the identities are
  // 0, 1, 0.
  int32_t serial = 0;
  for (int r = 0; r < mRuleCount; ++r)
    for (SPrsProduction* p = mRules[r]->productions; p; p = p->next) {
      p->identity = serial++;
      for (SPrsProduction* q = mRules[r]->productions; q != p; q = q->next) {
        if (q->itemCount != p->itemCount) continue;
        if (memcmp(q->itemRules, p->itemRules, sizeof(SPrsRule*) * p->itemCount) != 0) continue;
        p->identity = q->identity;
        break;
      }
    }
}

bool CPrsParser::GenerateStates() {
  // States are built once; later calls return false.
  if (mGenerated) return false;
  EnsureProductionLexer();
  // The start rule derives either empty input or a "start" rule followed by end of input, so the
  // grammar must define a rule named "start" or resolution is fatal.
  RegisterNonTerminal("!start", "!eoi", 0);
  RegisterNonTerminal("!start", "start !eoi", 0);
  for (int r = 0; r < mRuleCount; ++r)  // rules made on the way (literals) are visited too
    for (SPrsProduction* p = mRules[r]->productions; p; p = p->next) ResolveProductionItemRules(p);
  AssignIdentities();
  // BuildStates runs after every item is resolved and identities are set; the terminal lexer is
  // compiled only afterwards, once every literal's token has been registered.
  BuildStates();
  mTerminalLexer->Compile();
  mGenerated = true;
  return true;
}

}  // namespace PLUME
