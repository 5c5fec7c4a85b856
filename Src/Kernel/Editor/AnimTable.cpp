// The animation-table class reader: its grammar, the one parser built from it, and
// the merge of a parse tree into the extractor's tables.
#include "Editor/AnimTable.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Core/Log.h"
#include "Core/ScrPlume.h"
#include "Core/WholeFile.h"
#include "Editor/AnimScriptName.h"
#include "Ent/EntScript.h"
#include "Orb/AttrTable.h"
#include "Plume.h"

namespace TRV {

namespace {

// Node kinds; the terminals' lexer tags are their kinds.
enum EAnimNode : int {
  ANIM_NODE_IDENTIFIER = 1,
  ANIM_NODE_INTEGER = 2,
  ANIM_NODE_FLOAT = 3,
  ANIM_NODE_LIST = 4,
  ANIM_NODE_CLASS = 5,
  ANIM_NODE_ANIM_ITEM = 6,
  ANIM_NODE_SLOT_ITEM = 7,
};

// One grammar rule: its name, its right-hand side and the node kind it builds. In a right-hand
// side, quoted words and characters are literal tokens, and a symbol marked ":N" is kept as child
// N-1 of the built node. For example, the class rule keeps IDENTIFIER:1 as child 0 and defprops:2
// as child 1, which is why ImportAnimTableText reads GetChild(1). Kind 0 gives the rule no kind of
// its own; the code then expects to meet that rule's child in its place, as with "start" yielding
// the CLASS node.
struct SAnimProduction {
  const char* rule;
  const char* production;
  int kind;
};

// The grammar in registration order.
const SAnimProduction kGrammar[] = {
    {"start", "clsheader", 0},
    {"clsheader", "\"class\" IDENTIFIER:1 \"extends\" IDENTIFIER \"abstract\" ';' defprops:2", ANIM_NODE_CLASS},
    {"defprops", "\"defaultproperties\" '{' defprop_item_list:1 '}'", 0},
    {"defprops", "\"defaultproperties\" '{' '}'", 0},
    {"defprop_item_list", "defprop_item", 0},
    {"defprop_item_list", "defprop_item_list:1 defprop_item:2", ANIM_NODE_LIST},
    {"defprop_item", "animlist_item", 0},
    {"defprop_item", "slotredirect_item", 0},
    {"animlist_item",
     "\"AnimList\" '(' INTEGER ')' '=' '(' \"Slot\" '=' \"'\" IDENTIFIER:1 \"'\" ','\"Name\" '=' \"'\" IDENTIFIER:2 "
     "\"'\" ','\"Rate\" '=' FLOAT:3 ','\"TweenTime\" '=' FLOAT:4 ','\"Odds\" '=' FLOAT:5 ','\"TimeMin\" '=' "
     "FLOAT:6 ','\"TimeMax\" '=' FLOAT:7 ','\"DeltaV\" '=' '(' \"X\" '=' FLOAT:8 ',' \"Y\" '=' FLOAT:9 ',' \"Z\" "
     "'=' FLOAT:10 ')' ','\"GameType\" '=' IDENTIFIER ','\"Disabled\" '=' INTEGER ')'",
     ANIM_NODE_ANIM_ITEM},
    {"slotredirect_item", "IDENTIFIER:1 '=' \"'\" IDENTIFIER:2 \"'\"", ANIM_NODE_SLOT_ITEM},
    {"slotredirect_item", "IDENTIFIER:1 '=' \"'\" \"'\"", ANIM_NODE_SLOT_ITEM},
};

// Token and terminal registration comes before the productions, and GenerateStates runs once at
// the end, after every rule is known. Two lexer tokens get tag 0, under which no terminal is
// registered. The other three tags are the node kinds of IDENTIFIER, INTEGER and FLOAT, so their
// tokens arrive as nodes of those kinds. The client scope is held for the whole build.
PLUME::IPrsParser* BuildParser() {
  CScrPlumeClientScope client;
  PLUME::IPrsParser* parser = PLUME::PRS_CreateParser(0);
  PLUME::ILexLexer* lexer = parser->GetTerminalLexer();
  lexer->SetCaseSensitive(true);
  lexer->SetLevel(1);
  lexer->RegisterToken(0, lexer->GetBuiltinRegex(1));
  lexer->RegisterToken(0, lexer->GetBuiltinRegex(2));
  lexer->RegisterToken(ANIM_NODE_IDENTIFIER, lexer->GetBuiltinRegex(4));
  lexer->RegisterToken(ANIM_NODE_INTEGER, lexer->GetBuiltinRegex(5));
  lexer->RegisterToken(ANIM_NODE_FLOAT, lexer->GetBuiltinRegex(9));
  parser->RegisterTerminal("IDENTIFIER", ANIM_NODE_IDENTIFIER, ANIM_NODE_IDENTIFIER);
  parser->RegisterTerminal("INTEGER", ANIM_NODE_INTEGER, ANIM_NODE_INTEGER);
  parser->RegisterTerminal("FLOAT", ANIM_NODE_FLOAT, ANIM_NODE_FLOAT);
  for (const SAnimProduction& production : kGrammar)
    parser->RegisterNonTerminal(production.rule, production.production, production.kind);
  parser->GenerateStates();
  return parser;
}

// Built by the first import and kept for the life of the library.
PLUME::IPrsParser* AnimTableParser() {
  // A function-local static is built once, on the first call, even when calls race. It is never
  // released.
  static PLUME::IPrsParser* parser = BuildParser();
  return parser;
}

// A token's bytes without the carriage returns the lexer passes over inside it.
std::string TokenText(PLUME::IPrsNode* node) {
  // A null node, or a node without a token, gives "". Otherwise the bytes are copied one by one
  // with every '\r' dropped, so a token "Wa\rve" reads as "Wave".
  std::string text;
  const PLUME::SLexToken* token = node ? node->GetToken() : nullptr;
  if (!token) return text;
  for (int32_t i = 0; i < token->length; ++i)
    if (token->text[i] != '\r') text += token->text[i];
  return text;
}

CDatString NodeText(PLUME::IPrsNode* node) {
  // Only identifier nodes give text; a null node or any other kind gives an empty string. The slot
  // redirect written with empty quotes relies on this, because it keeps no second child.
  if (!node || node->GetType() != ANIM_NODE_IDENTIFIER) return CDatString();
  return CDatString(TokenText(node).c_str());
}

// The node's number into `value`; false, with a warning naming it and its line in
// file `name`, for one no float holds (past its range, or so close to 0 that it
// would be 0), which must not pass on as infinite or 0.
// Warns with `format`, and keeps the text in `reason` when given: the box that says
// the import failed names the line as the log does.
void Refuse(CDatString* reason, const char* format, ...) TRV_PRINTF(2, 3);
// The text is formatted in two passes. The first pass runs on a copy of the argument list only to
// measure the length, since a va_list cannot be reused once consumed. The second pass writes into
// a buffer one byte longer for the terminator, which is then trimmed away. A negative length from
// a format error leaves the message empty.
void Refuse(CDatString* reason, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? size_t(length) + 1 : 1, '\0');
  if (length > 0) vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(length > 0 ? size_t(length) : 0);
  LOG_Warnf("%s", text.c_str());
  if (reason) reason->Set(text.c_str());
}

// errno is cleared first so that only strtof's own ERANGE counts. Overflow comes back as infinity,
// and underflow to zero as 0 with ERANGE. For example, "1e39" and "1e-50" are refused, while "0.0"
// is 0 without ERANGE and passes. The token's line is zero-based, hence the +1 in the message.
bool NodeNumber(PLUME::IPrsNode* node, const char* name, float& value, CDatString* reason) {
  const std::string text = TokenText(node);
  errno = 0;
  value = std::strtof(text.c_str(), nullptr);
  if (!std::isinf(value) && !(value == 0.0f && errno == ERANGE)) return true;
  const PLUME::SLexToken* token = node->GetToken();
  Refuse(reason,
         "%s(%d) : the number %s is outside the range of a float (-3.40282e+38 to 3.40282e+38, at least "
         "1.4013e-45 away from 0)",
         name, token ? int(token->line) + 1 : 0, text.c_str());
  return false;
}

// Folds only the ASCII letters A-Z and leaves every other byte as it is, independent of locale.
// "Walk01" and "WALK01" give the same key.
std::string Folded(const char* text) {
  std::string key(text);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

// The two indexes are seeded from the rows already in `items` and `slots`, so entries in the file
// update those rows instead of duplicating them. When earlier rows repeat a name, the first of
// them keeps the index. On failure the function returns at once, and entries handled before the
// failing one stay merged.
bool ApplyItems(PLUME::IPrsNode* list, const char* name, std::vector<SAnimItem>& items,
                std::vector<SSlotItem>& slots, CDatString* reason) {
  CAnimNameIndex itemIndex;
  for (uint32_t i = 0; i < items.size(); ++i) itemIndex.Add(*items[i].baseName, i);
  CAnimNameIndex slotIndex;
  for (uint32_t i = 0; i < slots.size(); ++i) slotIndex.Add(*slots[i].origName, i);
  // The list is left-recursive, a chain as deep as the class has entries: walked
  // with a stack, in file order.
  std::vector<PLUME::IPrsNode*> pending{list};
  // Each LIST node holds the shorter list as child 0 and its last item as child 1. Pushing child 1
  // before child 0 makes the items come off the stack in file order. For example,
  // list(list(A,B),C) pushes C and then list(A,B); the inner list then pushes B and A, so the pops
  // run A, B, C.
  while (!pending.empty()) {
    PLUME::IPrsNode* node = pending.back();
    pending.pop_back();
    if (!node) continue;
    switch (node->GetType()) {
      case ANIM_NODE_LIST:
        pending.push_back(node->GetChild(1));
        pending.push_back(node->GetChild(0));
        break;
      case ANIM_NODE_ANIM_ITEM: {
        // rate, tween time, odds, least and most time, then the three of delta V.
        float numbers[8];
        // FLOAT:3 through FLOAT:10 are children 2 to 9. All eight numbers are checked before any
        // item is touched, so a refused entry changes nothing.
        for (int k = 0; k < 8; ++k)
          if (!NodeNumber(node->GetChild(2 + k), name, numbers[k], reason)) return false;
        const CDatString base = NodeText(node->GetChild(1));
        // A new item is appended with SAnimItem's defaults and indexed at once, so a later entry
        // in the same file with that name updates it. An existing item keeps its scripts and
        // variants; only the fields below are overwritten.
        int64_t at = itemIndex.Find(*base);
        if (at < 0) {
          at = int64_t(items.size());
          items.emplace_back();
          itemIndex.Add(*base, uint32_t(at));
        }
        SAnimItem& item = items[size_t(at)];
        item.slotName = NodeText(node->GetChild(0));
        // Matching ignores letter case, but the stored spelling becomes the file's. An item
        // "walk01" updated by "Walk01" ends up named "Walk01".
        item.baseName = base;
        item.rate = numbers[0];
        item.tweenTime = numbers[1];
        item.odds = numbers[2];
        item.timeMin = numbers[3];
        item.timeMax = numbers[4];
        item.deltaV = VVec3(numbers[5], numbers[6], numbers[7]);
        break;
      }
      case ANIM_NODE_SLOT_ITEM: {
        const CDatString orig = NodeText(node->GetChild(0));
        const CDatString used = NodeText(node->GetChild(1));
        // An existing slot row keeps its own spelling of origName and only takes the new used
        // name, which may be empty.
        const int64_t at = slotIndex.Find(*orig);
        if (at >= 0) {
          slots[size_t(at)].usedName = used;
        } else {
          slotIndex.Add(*orig, uint32_t(slots.size()));
          slots.push_back(SSlotItem{orig, used});
        }
        break;
      }
      default:
        // Any node kind other than a list, an entry or a redirect refuses the whole import.
        Refuse(reason, "%s : the class holds a statement of a kind no animation table has", name);
        return false;
    }
  }
  return true;
}

// String attribute `name` (index 0) of `attributes`; "" when there is none.
const char* StringAttribute(IOrbAttrTable* attributes, const char* name) {
  // A missing table or a null result both become "", so callers can always dereference the result.
  const char* value = attributes ? attributes->AttrTableGetStringNamed(name, 0, "") : "";
  return value ? value : "";
}

struct SRowText {
  const char* orig;
  const char* used;
};

// The rows in the order ANIM_DefaultSlots returns them. An empty used name means the slot has no
// action, and several slots share one action.
const SRowText kDefaultSlots[] = {
    {"SlotAimDn", "AimDn_Fr"},
    {"SlotAimUp", "AimUp_Fr"},
    {"SlotClimb", "Climb"},
    {"SlotCrouchAimDn", "DuckDn_Fr"},
    {"SlotCrouchAimUp", "DuckUp_Fr"},
    {"SlotCrouchIdle", "DuckIdle"},
    {"SlotCrouchMove", "DuckWalk_Fr"},
    {"SlotDeath", "Death"},
    {"SlotDeathBigHit", "Death"},
    {"SlotDeathDecap", "Death"},
    {"SlotDeathSuicide", "Death"},
    {"SlotDeathRiddled", "Death"},
    {"SlotDeathProne", "Death"},
    {"SlotDeathFalling", ""},
    {"SlotDeathLanded", ""},
    {"SlotDodgeBack", "FlipBack"},
    {"SlotDodgeFrwd", "FlipFrwd"},
    {"SlotDodgeLeft", "DodgeLeft_Fr"},
    {"SlotDodgeRght", "DodgeRght_Fr"},
    {"SlotFall", "Fall"},
    {"SlotFallCrouch", "Duck_Fr"},
    {"SlotFallProne", "ProneCrawl_Fr"},
    {"SlotFlipBack", "FlipBack"},
    {"SlotFlipFrwd", "FlipFrwd"},
    {"SlotFly", "Fly"},
    {"SlotIdleChat", "IdleChat"},
    {"SlotIdleSwim", "IdleSwim"},
    {"SlotIdleWait", "IdleWait"},
    {"SlotJump", "Jump"},
    {"SlotJumpBack", "DodgeBack_Fr"},
    {"SlotJumpFrwd", "DodgeFrwd_Fr"},
    {"SlotJumpLeft", "DodgeLeft_Fr"},
    {"SlotJumpRght", "DodgeRght_Fr"},
    {"SlotLandCrouching", "Duck_Fr"},
    {"SlotLandProne", "ProneCrawl_Fr"},
    {"SlotLandStanding", "Land_Fr"},
    {"SlotLandHardCrouching", "Duck_Fr"},
    {"SlotLandHardProne", "ProneIdle"},
    {"SlotLandHardStanding", "LandHard_Fr"},
    {"SlotMantle", "MantleClimbOver"},
    {"SlotMeleeAttack", "Melee"},
    {"SlotProneIdle", "ProneIdle"},
    {"SlotProneMove", "ProneCrawl_Fr"},
    {"SlotProneStill", "ProneCrawl_Fr"},
    {"SlotRangedAttack", "Ranged"},
    {"SlotRunBack", "RunBack_Fr"},
    {"SlotRunFrwd", "RunFrwd"},
    {"SlotRunLeft", "RunLeft_Fr"},
    {"SlotRunRght", "RunRght_Fr"},
    {"SlotRunBackSlow", "RunBackHalf"},
    {"SlotRunFrwdSlow", "RunFrwdHalf"},
    {"SlotRunLeftSlow", "RunLeftHalf_Fr"},
    {"SlotRunRghtSlow", "RunRghtHalf_Fr"},
    {"SlotStillCrouching", "Duck_Fr"},
    {"SlotStillProne", "ProneIdle"},
    {"SlotStillStanding", "Still_Fr"},
    {"SlotSwim", "Swim_Fr"},
    {"SlotTaunt", "Taunt"},
    {"SlotThrust", "Thrust"},
    {"SlotTurn", "Turn_Fr"},
    {"SlotTurnCrouching", "Duck_Fr"},
    {"SlotTurnProne", "ProneCrawl_Fr"},
    {"SlotVictory", "Victory"},
    {"SlotWalkFrwd", "WalkFrwd_Fr"},
    {"SlotWalkFrwdSlow", "WalkFrwdHalf"},
    {"SlotWave", "Wave"},
    {"BaseBreatheProne", "ProneBreathe_Fr01"},
    {"BaseBreatheCrouching", "DuckBreathe_Fr01"},
    {"BaseBreatheStanding", "IdleWaitBreathe01"},
};

}  // namespace

int64_t CAnimNameIndex::Find(const char* name) const {
  // Looks up the folded name, so a match ignores ASCII letter case; a miss gives -1.
  const auto found = mIndex.find(Folded(name));
  return found == mIndex.end() ? -1 : int64_t(found->second);
}

// emplace never replaces an existing key, so the first row added for a name stays its row. That is
// the "first item" rule that ApplyItems and ANIM_GatherItems depend on.
void CAnimNameIndex::Add(const char* name, uint32_t row) { mIndex.emplace(Folded(name), row); }

std::vector<SAnimItem> ANIM_GatherItems(const std::vector<IEntScript*>& scripts) {
  std::vector<SAnimItem> items;
  CAnimNameIndex index;
  for (IEntScript* script : scripts) {
    CDatString slot, underscored, base, version, weapon, posture;
    // When a script has no attribute table, StringAttribute gives "", so the script takes the name
    // path.
    IOrbAttrTable* attributes = script->EntScriptGetAttributes();
    if (*StringAttribute(attributes, "AnimBaseName")) {
      base = StringAttribute(attributes, "AnimBaseName");
      slot = StringAttribute(attributes, "AnimSlotName");
      version = StringAttribute(attributes, "AnimVersion");
      weapon = StringAttribute(attributes, "AnimWeaponExt");
      posture = StringAttribute(attributes, "AnimPostureExt");
    } else {
      SplitScriptName(script->EntScriptGetName(), slot, underscored, base, version, weapon, posture);
    }
    // Only the first script with a base name sets the item's slot name. Later scripts with the
    // same base, in any letter case, only add themselves and their variant bit. Underscored and
    // version are read but never stored.
    int64_t at = index.Find(*base);
    if (at < 0) {
      at = int64_t(items.size());
      index.Add(*base, uint32_t(at));
      items.emplace_back();
      items.back().slotName = slot;
      items.back().baseName = base;
    }
    SAnimItem& item = items[size_t(at)];
    item.scripts.push_back(script);
    // An extension outside the scheme gives 0 and adds no bit.
    item.variants |= ANIM_VariantBit(*posture, *weapon);
  }
  return items;
}

// Null extensions count as empty. A posture picks the shift and the weapon picks the bit. For
// example, "hurt" with "SH" gives 0x4 << 8 = 0x400, while "" with "LG" gives 0x8. A non-empty
// posture with an empty weapon matches no weapon and gives 0, as do postures such as "Prone".
uint32_t ANIM_VariantBit(const char* postureExt, const char* weaponExt) {
  const char* posture = postureExt ? postureExt : "";
  const char* weapon = weaponExt ? weaponExt : "";
  if (!*posture && !*weapon) return ANIM_VARIANT_PLAIN;
  uint32_t shift;
  if (!*posture)
    shift = 0;
  else if (strcasecmp(posture, "Hurt") == 0)
    shift = ANIM_VARIANT_HURT_SHIFT;
  else if (strcasecmp(posture, "Alert") == 0)
    shift = ANIM_VARIANT_ALERT_SHIFT;
  else
    return 0;
  static const struct {
    const char* ext;
    uint32_t bit;
  } kWeapons[] = {{"SM", ANIM_VARIANT_SM}, {"SS", ANIM_VARIANT_SS}, {"SH", ANIM_VARIANT_SH},
                  {"LG", ANIM_VARIANT_LG}, {"FT", ANIM_VARIANT_FT}};
  for (const auto& w : kWeapons)
    if (strcasecmp(weapon, w.ext) == 0) return w.bit << shift;
  return 0;
}

const std::vector<SSlotItem>& ANIM_DefaultSlots() {
  // Built from kDefaultSlots on the first call and deliberately never freed, so the returned
  // reference stays valid even during static destruction.
  static const std::vector<SSlotItem>* rows = [] {
    auto* made = new std::vector<SSlotItem>();
    for (const SRowText& row : kDefaultSlots) made->push_back(SSlotItem{CDatString(row.orig), CDatString(row.used)});
    return made;
  }();
  return *rows;
}

bool ImportAnimTableText(const char* text, const char* name, std::vector<SAnimItem>& items,
                         std::vector<SSlotItem>& slots, CDatString* reason) {
  // `reason` is emptied first, so success leaves it "". A stray byte is refused before the parser
  // runs.
  if (reason) reason->Set("");
  int line = 0;
  int column = 0;
  const char* error = nullptr;
  if (const char* stray = SCR_FindStrayByte(text, text ? uint32_t(std::strlen(text)) : 0, "class text", line, column)) {
    Refuse(reason, "%s(%d) : syntax error(%d) : %s", name ? name : "", line, column, stray);
    return false;
  }
  // The tree is released on every path after a successful parse. A failed parse leaves no tree,
  // only the position and error text the parser reports.
  PLUME::IPrsNode* tree = SCR_PlumeParse(AnimTableParser(), text ? text : "", 4, &line, &column, &error);
  if (!tree) {
    Refuse(reason, "%s(%d) : syntax error(%d) : %s", name ? name : "", line, column, error ? error : "");
    return false;
  }
  bool applied = false;
  if (tree->GetType() == ANIM_NODE_CLASS) {
    PLUME::IPrsNode* list = tree->GetChild(1);
    // An empty "defaultproperties" block leaves the class without a list.
    applied = !list || ApplyItems(list, name ? name : "", items, slots, reason);
  } else {
    Refuse(reason, "%s : the text is not an animation table class", name ? name : "");
  }
  tree->Release();
  return applied;
}

bool ImportAnimTable(const char* path, std::vector<SAnimItem>& items, std::vector<SSlotItem>& slots,
                     CDatString* tooLarge, CDatString* reason) {
  // Both outputs are reset before the first early return, so a silent failure leaves `tooLarge`
  // null and `reason` "".
  if (tooLarge) tooLarge->Set(nullptr);
  if (reason) reason->Set("");
  if (!path || !*path) return false;
  CDatString text;
  if (!DISK_ReadWholeFile(path, text, ANIM_TABLE_MOST_BYTES, tooLarge)) return false;
  // A NUL would end the text where the file goes on: the whole file is looked at.
  int line = 0, column = 0;
  if (const char* stray = SCR_FindStrayByte(*text, text.GetLength(), "class text", line, column)) {
    Refuse(reason, "%s(%d) : syntax error(%d) : %s", path, line, column, stray);
    return false;
  }
  return ImportAnimTableText(*text, path, items, slots, reason);
}

}  // namespace TRV
