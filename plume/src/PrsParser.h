// The parser behind IPrsParser: rules and productions, LR(0) parse states and the
// parse driver.
#pragma once

#include <cstdint>

#include "LexLexer.h"
#include "PlumeParser.h"

namespace PLUME {

constexpr int kPrsRuleLimit = 512;
constexpr int kPrsStateLimit = 1024;
constexpr int kPrsItemLimit = 16384;
constexpr int kPrsProductionItemLimit = 255;
constexpr int kPrsChildPositionLimit = 256;
constexpr int kPrsStackLimit = 1024;
// Going back is a search that can grow without end on cyclic or highly ambiguous
// grammars; a parse gives up after this many returns to an alternative.
constexpr int kPrsResumeLimit = 100000;
constexpr int kPrsErrorSize = 1024;
constexpr int32_t kPrsEoiTag = static_cast<int32_t>(0xFFFF1234u);
constexpr int32_t kPrsLiteralTagBase = 0x40000000;
constexpr uint16_t kPrsNoGoto = 0xFFFF;

enum : int32_t {
  kRuleTerminal = 1,
  kRuleClosure = 2,  // set while a state's closure is built
  kRuleLiteral = 4,
};

struct SPrsRule;

// Where an item's text lies in the production text, until resolution.
struct SPrsItemText {
  int32_t offset;
  int32_t length;
};

struct SPrsProduction {
  SPrsProduction* next;  // next production of the same rule
  SPrsRule* rule;
  int32_t itemCount;
  int32_t* childPositions;  // per item; 0 drops the item's tree
  int32_t value;            // type of the node built; 0 passes position 1 up
  char* text;               // until resolution
  SPrsItemText* items;      // until resolution
  SPrsRule** itemRules;     // after resolution
  int32_t identity;         // equal for productions of one rule with the same item rules
  int32_t highestPosition;  // highest child position given
};

struct SPrsRule {
  char* name;
  char* literal;  // literal terminals: the quoted text as written
  char* display;  // shown in "expecting" lists
  int32_t flags;
  int32_t index;
  int32_t tag;  // terminals
  SPrsProduction* productions;  // newest first
  int32_t value;  // terminals: type of their leaves
};

struct CPrsParseStateProd {
  CPrsParseStateProd* next;
  SPrsProduction* production;
  int32_t dot;    // 0 to the production's item count; complete at the count
  int32_t group;  // work value of the construction
};

struct CPrsParseState {
  CPrsParseStateProd* items;
  uint16_t* gotos;  // per rule index; kPrsNoGoto for none
  uint8_t building;
  int32_t gotoCount;             // rules known when the state was made
  CPrsParseStateProd* reduction;  // the last complete item of the sorted list
};

class CPrsParser final : public IPrsParser {
 public:
  explicit CPrsParser(int lookback);
  ~CPrsParser();
  CPrsParser(const CPrsParser&) = delete;
  CPrsParser& operator=(const CPrsParser&) = delete;

  // The part of creation that may fail fatally; run after the object exists so
  // that Release can clean up whatever was made.
  void Init();

  bool Release() override;
  ILexLexer* GetTerminalLexer() override;
  bool RegisterTerminal(const char* name, int tag, int value) override;
  bool RegisterNonTerminal(const char* name, const char* production, int value) override;
  bool GenerateStates() override;
  bool SetRuleDisplayText(const char* name, const char* text) override;
  IPrsNode* Parse(const char* text, int tabWidth) override;
  const char* GetError(int* line, int* column) override;

  // Read by the parse driver.
  int StateCount() const { return mStateCount; }
  int RuleCount() const { return mRuleCount; }
  const CPrsParseState& State(int s) const { return mStates[s]; }
  uint16_t Goto(int state, const SPrsRule* rule) const {
    const CPrsParseState& s = mStates[state];
    return rule->index < s.gotoCount ? s.gotos[rule->index] : kPrsNoGoto;
  }
  SPrsRule* RuleForTag(int32_t tag) const;
  SPrsRule* FindRule(const char* name) const;
  SPrsRule* FindRule(const char* name, size_t length) const;
  CLexLexer* TerminalLexer() const { return mTerminalLexer; }
  int Lookback() const { return mLookback; }
  void SetError(const char* text, int line, int column);
  void SetSyntaxError(const SLexToken& token, int state, const char* reason);

 private:
  void EnsureProductionLexer();
  SPrsRule* MakeRule(const char* name);
  void MapTag(SPrsRule* rule);
  void ResolveProductionItemRules(SPrsProduction* production);
  void AssignIdentities();
  void BuildStates();
  int NewState();
  CPrsParseStateProd* NewItem(SPrsProduction* production, int dot);

  SPrsRule* mRules[kPrsRuleLimit] = {};
  int32_t mRuleCount = 0;
  CPrsParseState mStates[kPrsStateLimit] = {};
  int32_t mStateCount = 0;
  CPrsParseStateProd mItems[kPrsItemLimit];
  int32_t mItemCount = 0;

  CLexLexer* mProductionLexer = nullptr;
  CLexLexer* mTerminalLexer = nullptr;
  bool mGenerated = false;

  char mErrorText[kPrsErrorSize] = {};
  int32_t mErrorLine = 0;
  int32_t mErrorColumn = 0;
  int32_t mLookback;

  // Terminal tag -> rule index + 1, open-addressed; the first rule made with a tag wins.
  static constexpr int kTagMapSize = 2 * kPrsRuleLimit;
  int32_t mTagKeys[kTagMapSize] = {};
  int16_t mTagRules[kTagMapSize] = {};
};

}  // namespace PLUME
