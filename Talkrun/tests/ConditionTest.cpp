/*
 * Tests the dialog condition language: parsing condition text into trees, evaluating those trees
 * against actors in a small level, and the DialogCondition wrapper that evaluates, explains,
 * stores and reloads a condition. A fresh fixture level for each test holds a context actor and
 * three ATestGuard actors with tags and field values. Eval and Shape turn values and trees into
 * short strings, so every test is a table of cases. Each case opens its own LogCapture so the
 * exact log lines can be checked next to the value.
 */
#include <climits>
#include <cmath>

#include "DialogPlumeNodes.h"
#include "TalkrunTestSupport.h"

namespace {

using talkruntest::ATestGuard;
using talkruntest::LogCapture;
using ::testing::ElementsAre;

class ConditionTest : public ::testing::Test {
 protected:
  // Spawn order matters: second also carries the tag Guard but comes after guard, so 'Guard'
  // resolves to Guard12 with Health 75. decoy keeps no Enemy, which the NULL object cases rely on.
  void SetUp() override {
    engine = std::make_unique<UGameEngine>("CondLevel");
    ULevel* level = engine->GetLevel();
    context = level->SpawnActor(AActor::StaticClass());
    decoy = static_cast<ATestGuard*>(level->SpawnActor(ATestGuard::StaticClass()));
    guard = static_cast<ATestGuard*>(level->SpawnActor(ATestGuard::StaticClass(), FName("Guard12")));
    second = static_cast<ATestGuard*>(level->SpawnActor(ATestGuard::StaticClass()));
    decoy->Tag = FName("Decoy");
    guard->Tag = FName("Guard");
    second->Tag = FName("Guard");  // the first tagged actor in list order wins
    guard->bAlive = 1;
    guard->Health = 75;
    guard->Morale = 0.5f;
    guard->Title = "Captain";
    guard->Enemy = decoy;
    guard->Mood = 2;
    guard->Faction = FName("Watch");
    decoy->Health = 12;
    second->Health = 1;
    // The WhyNotABool test tells this name, which gives "Can't find Tagged Object", apart from
    // names never made, which give "names no pawn".
    FName("Nobody");  // a known name that tags no actor
  }

  // The value of a condition text: "<kind>:<text>", or "fail".
  std::string Eval(const char* text) {
    // Parses, evaluates from the fixture's context actor, then releases the tree whether or not
    // evaluation worked. A text that does not parse still reaches EvaluateExpression and comes
    // back as "fail".
    PLUME::IPrsNode* tree = ParseExpression(text);
    DataType value;
    AActor* ctx = context;
    bool ok = EvaluateExpression(tree, &value, &ctx);
    if (tree) tree->Release();
    if (!ok) return "fail";
    FString s;
    UObject* o = nullptr;
    // AsString is tried first, so bools (True/False), ints, floats (six decimals) and strings
    // print as text after their kind number. Only objects reach the "4:" branch, and other kinds
    // print as "?", for example 'Watch' gives "6:?".
    if (value.AsString(s)) return std::to_string(value.Kind) + ":" + s.Std();
    if (value.AsObject(o)) return std::string("4:") + (o ? o->GetName() : "null");
    return std::to_string(value.Kind) + ":?";
  }

  std::unique_ptr<UGameEngine> engine;
  AActor* context = nullptr;
  ATestGuard* decoy = nullptr;
  ATestGuard* guard = nullptr;
  ATestGuard* second = nullptr;
};

// Operators by name, leaves by text.
std::string Shape(PLUME::IPrsNode* node) {
  // A leaf prints as Type[text]; an operator prints as Type(child,...). For example
  // "'Guard'.Health" prints as Field(TermCharacter['Guard'],TermIdentifier[Health]).
  if (!node) return "null";
  if (PLUME::SLexToken* t = node->GetToken())
    return FindDialogNodeType(node->GetType())->Type->Name + std::string("[") + std::string(t->text, static_cast<size_t>(t->length)) + "]";
  std::string s = std::string(FindDialogNodeType(node->GetType())->Type->Name) + "(";
  for (unsigned i = 0; i < node->GetChildCount(); ++i) s += (i ? "," : "") + Shape(node->GetChild(i));
  return s + ")";
}

// An accepted text must log nothing; a refused one must log exactly the one expected line. The
// cases cover precedence (* above +, unary minus over the product), Guard12 as an object reference
// but Guard12b as an identifier, and empty or comment-only text reporting (eoi).
TEST_F(ConditionTest, TreeShapesAndSyntaxErrors) {
  struct Case {
    const char* text;
    const char* shape;  // or the logged rejection
  } cases[] = {
      {"'Guard'.Health", "Field(TermCharacter['Guard'],TermIdentifier[Health])"},
      {"Guard12.Health", "Field(TermObjReference[Guard12],TermIdentifier[Health])"},
      {"'Guard'.Enemy.Health", "Field(Field(TermCharacter['Guard'],TermIdentifier[Enemy]),TermIdentifier[Health])"},
      {"Guard12", "TermObjReference[Guard12]"},
      {"Guard12b", "TermIdentifier[Guard12b]"},
      {"a*b+c", "Add(Mul(TermIdentifier[a],TermIdentifier[b]),TermIdentifier[c])"},
      {"-a*b", "Neg(Mul(TermIdentifier[a],TermIdentifier[b]))"},
      {"0x1F", "TermHexInteger[0x1F]"},
      {"Guard.Health2", "Dialog: ParseExpression: Syntax error: 'Found \"Health2\"'"},
      {"1.x", "Dialog: ParseExpression: Syntax error: 'Found \"x\"'"},
      {"", "Dialog: ParseExpression: Syntax error: 'Found \"(eoi)\"'"},
      {"  // nothing", "Dialog: ParseExpression: Syntax error: 'Found \"(eoi)\"'"},
      {"a # b", "Dialog: ParseExpression: Syntax error: 'Found \"b\"'"},
  };
  // A capture per case keeps one case's lines out of the next case's check.
  for (const Case& c : cases) {
    LogCapture log;
    PLUME::IPrsNode* tree = ParseExpression(c.text);
    if (tree) {
      EXPECT_EQ(Shape(tree), c.shape) << c.text;
      EXPECT_TRUE(log.Lines().empty());
      tree->Release();
    } else {
      EXPECT_THAT(log.Lines(), ElementsAre(c.shape)) << c.text;
    }
  }
}

// Unary minuses cancel in pairs: 255 give -1 and 256 give 1. 900 levels of minus or parentheses
// still parse, while 5000 are refused with a "nested too deeply" syntax error.
TEST_F(ConditionTest, OnlyNestingPastTheParserStackIsRefused) {
  // Prefix operators and parentheses nest on the parser's stack: far past it the
  // parser refuses the text with its own words; anything it accepts evaluates.
  struct Case {
    std::string text;
    const char* value;  // or null: refused
  } cases[] = {
      {std::string(255, '-') + "1", "1:-1"},
      {std::string(256, '-') + "1", "1:1"},
      {std::string(900, '-') + "1", "1:1"},
      {std::string(900, '(') + "1 < 2" + std::string(900, ')'), "0:True"},
      {std::string(5000, '-') + "1", nullptr},
      {std::string(5000, '(') + "1" + std::string(5000, ')'), nullptr},
  };
  for (const Case& c : cases) {
    LogCapture log;
    PLUME::IPrsNode* tree = ParseExpression(c.text.c_str());
    EXPECT_EQ(tree != nullptr, c.value != nullptr) << c.text.size();
    if (tree) {
      tree->Release();
      // Eval parses the text again, because the first tree is already released.
      EXPECT_EQ(Eval(c.text.c_str()), c.value) << c.text.size();
    } else {
      EXPECT_THAT(log.Lines(), ElementsAre(::testing::AllOf(::testing::StartsWith("Dialog: ParseExpression: Syntax error: '"),
                                                            ::testing::HasSubstr("nested too deeply"))));
    }
  }
}

// Chains of 100001 terms must parse, evaluate and free without trouble. The failing cases pin the
// exact log lines that a failure deep in the tree produces on its way up.
TEST_F(ConditionTest, LongOperatorChainsParseEvaluateAndFree) {
  // Left-leaning chains make trees as deep as the text is long.
  struct Case {
    const char* term;
    const char* join;
    int terms;
    const char* first;  // the first term, deepest in the tree: makes the chain false or failing
    const char* value;
    std::vector<std::string> log;
  } cases[] = {
      {"1<2", " && ", 100001, "1<2", "0:True", {}},
      {"1<2", " && ", 100001, "2<1", "0:False", {}},
      {"1", " + ", 100001, "1", "2:100001.000000", {}},
      {"1<2", " && ", 4, "x", "fail", {"Dialog: Bad node tag: '387'", "Dialog: Bad node tag: '387'"}},
      {"1<2", " && ", 3, "'Nobody'.Health",
       "fail",
       {"Dialog: Can't find Tagged Object 'Nobody'", "Dialog: Bad node tag: '387'", "Dialog: Bad node tag: '387'"}},
  };
  for (const Case& c : cases) {
    std::string text = c.first;
    // Builds first + (join + term) for terms - 1 repeats. With terms 3 and first "x" this gives "x
    // && 1<2 && 1<2".
    for (int i = 1; i < c.terms; ++i) (text += c.join) += c.term;
    LogCapture log;
    EXPECT_EQ(Eval(text.c_str()), c.value) << c.terms << c.first;
    EXPECT_EQ(log.Lines(), c.log) << c.terms << c.first;
  }
}

// Points pinned here: + gives a float even from ints, while int / and % truncate toward zero
// ((-7)/2 is -3, (-7)%2 is -1). Division by zero fails. Bare words compare as text without regard
// to case. Floats compare within a tolerance. 16777217 > 16777216 holds, although a 32-bit float
// cannot tell the two apart. Literals past the int range clamp to 2147483647.
TEST_F(ConditionTest, ValuesAndKinds) {
  struct Case {
    const char* text;
    const char* value;  // "<kind>:<text>" or "fail"
  } cases[] = {
      {"1 + 2", "2:3.000000"},
      {"7 / 2", "1:3"},
      {"7 % 3", "1:1"},
      {"(-7) / 2", "1:-3"},
      {"(-7) % 2", "1:-1"},
      {"5 / 0", "fail"},
      {"5 % 0", "fail"},
      {"1 < 2.5", "0:True"},
      {"abc < abd", "0:True"},
      {"10 == \"10\"", "0:True"},
      {"true && true", "fail"},
      {"1 == 1 && 2 == 2", "0:True"},
      {"!(1 == 2)", "0:True"},
      {"-(1 == 2)", "0:True"},
      {"(1 == 1) == (2 == 2)", "0:True"},
      {"(1 == 1) == 1", "0:False"},
      {"Abc == abc", "0:True"},
      // Float operands take the float rules.
      {"1.5 == 1.2", "0:False"},
      {"1.5 == 1.5004", "0:True"},
      {"1.5 != 1.2", "0:True"},
      {"-1.5", "2:-1.500000"},
      {"7.5 / 2.5", "2:3.000000"},
      {"0.5 % 0.3", "2:0.200000"},
      {"1 / 0.0005", "fail"},
      {"1.5 % 0.0", "fail"},
      {"16777217 > 16777216", "0:True"},
      {"16777217 == 16777216", "0:False"},
      // Prefixed integers in their own base.
      {"0x1F", "1:31"},
      {"0b101", "1:5"},
      {"0q17", "1:15"},
      {"0xFFFFFFFFFF", "1:2147483647"},
      {"99999999999", "1:2147483647"},
      {"-'Guard'.Health", "1:-75"},
      {"'Nobody2' == x", "fail"},
      {"\"a\\\"b\"", "3:a\\\"b"},
      {"'Watch'", "6:?"},
      {"1 # 2", "fail"},
  };
  // Log lines are captured here but not checked.
  for (const Case& c : cases) {
    LogCapture quiet;
    EXPECT_EQ(Eval(c.text), c.value) << c.text;
  }
}

// With Health at INT32_MIN, negation and division by -1 have no int result. Each fails with a log
// line that quotes the subexpression as written, parentheses included. Dividing by -2 and % -1
// still work. -('Guard'.Health + 1) goes through float because + gives a float, so it yields
// 2147483648.
TEST_F(ConditionTest, IntOverflowGivesNoValue) {
  guard->Health = INT32_MIN;
  struct Case {
    const char* text;
    const char* value;
    std::vector<std::string> log;
  } cases[] = {
      {"-'Guard'.Health", "fail", {"Dialog: Integer overflow in '-'Guard'.Health'"}},
      {"'Guard'.Health / -1", "fail", {"Dialog: Integer overflow in ''Guard'.Health / -1'"}},
      {"'Guard'.Health / -1 == 0", "fail", {"Dialog: Integer overflow in ''Guard'.Health / -1'", "Dialog: Bad node tag: '355'"}},
      {"(('Guard'.Health)) / (-1) > 0", "fail",
       {"Dialog: Integer overflow in '(('Guard'.Health)) / (-1)'", "Dialog: Bad node tag: '313'"}},
      {"'Guard'.Health / 1", "1:-2147483648", {}},
      {"'Guard'.Health / -2", "1:1073741824", {}},
      {"'Guard'.Health % -1", "1:0", {}},
      {"-('Guard'.Health + 1)", "2:2147483648.000000", {}},
      {"5 / 0", "fail", {}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(Eval(c.text), c.value) << c.text;
    EXPECT_EQ(log.Lines(), c.log) << c.text;
  }
  // Float-to-int conversion saturates at the int limits, turns NaN into 0 and truncates toward
  // zero, so -2.9 becomes -2.
  int32_t out = 7;
  struct Sat {
    float in;
    int32_t out;
  } sats[] = {{1e10f, INT32_MAX}, {-1e10f, INT32_MIN}, {NAN, 0}, {-2.9f, -2}};
  for (const Sat& s : sats) {
    EXPECT_TRUE(DataType(s.in).AsInt(out));
    EXPECT_EQ(out, s.out) << s.in;
  }
}

// Field names match without regard to case (HEALTH). Byte and name properties fail as unknown
// types. Enemy chains into decoy's fields. Comparing two objects, or reading a field of a bool,
// fails without logging anything.
TEST_F(ConditionTest, PropertyReadsByKind) {
  struct Case {
    const char* text;
    std::string value;
    std::vector<std::string> log;
  } cases[] = {
      {"'Guard'.bAlive", "0:True", {}},
      {"'Guard'.bAsleep", "0:False", {}},
      {"'Guard'.HEALTH", "1:75", {}},
      {"'Guard'.Morale", "2:0.500000", {}},
      {"'Guard'.Title", "3:Captain", {}},
      {"'Guard'.Enemy", "4:" + std::string(decoy->GetName()), {}},
      {"'Guard'.Enemy.Health", "1:12", {}},
      {"Guard12.bAlive", "0:True", {}},
      {"'Guard'.Mood", "fail", {"Dialog: Object 'Guard12' Property 'Mood' has unknown property type"}},
      {"'Guard'.Faction", "fail", {"Dialog: Object 'Guard12' Property 'Faction' has unknown property type"}},
      {"'Guard'.Missing", "fail", {"Dialog: LookupProp  Can't find field 'Guard12.Missing'"}},
      {"'Decoy'.Enemy.Health", "fail", {"Dialog: EvaluateField: NULL object"}},
      {"'Decoy'.Enemy.Health > 1", "fail", {"Dialog: EvaluateField: NULL object", "Dialog: Bad node tag: '313'"}},
      {"'Nobody'.Health > 50", "fail", {"Dialog: Can't find Tagged Object 'Nobody'", "Dialog: Bad node tag: '313'"}},
      {"'Nobody'.Health > 50 && 1 == 1", "fail",
       {"Dialog: Can't find Tagged Object 'Nobody'", "Dialog: Bad node tag: '313'", "Dialog: Bad node tag: '387'"}},
      {"Missing99.Health", "fail", {"Dialog: Can't find object reference for 'Missing99'", "Dialog: Bad node tag: '87'"}},
      {"Guard12 == Guard12", "fail", {}},
      {"(1 == 1).Health", "fail", {}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(Eval(c.text), c.value) << c.text;
    EXPECT_EQ(log.Lines(), c.log) << c.text;
  }
}

// Evaluate returns true only when the condition gives a bool. A number, an object or bad text
// returns false.
TEST_F(ConditionTest, EvaluateGivesOnlyBools) {
  struct Case {
    const char* text;
    bool ok;
    bool result;  // when ok
  } cases[] = {{"'Guard'.Health > 50", true, true}, {"'Guard'.Health > 80", true, false}, {"'Guard'.Health", false, false},
               {"Guard12", false, false},           {"abc", false, false},              {"a b", false, false}};
  for (const Case& c : cases) {
    LogCapture quiet;
    DialogCondition* cond = new DialogCondition(c.text, static_cast<int32_t>(strlen(c.text)));
    // The starting value is the opposite of the expected result, so any write to result on a
    // failing case would show.
    bool result = !c.result;  // untouched on failure
    EXPECT_EQ(cond->Evaluate(context, result), c.ok) << c.text;
    EXPECT_EQ(result, c.ok ? c.result : !c.result) << c.text;
    delete cond;
  }
  LogCapture log;
  DialogCondition unparsed("1 +", 3);
  bool r = true;
  // Drops whatever the constructor logged for "1 +", leaving only the line that Evaluate logs for
  // the null tree.
  log.Clear();
  EXPECT_FALSE(unparsed.Evaluate(context, r));
  EXPECT_THAT(log.Lines(), ElementsAre("Dialog: EvaluateExpression: NULL node"));
  // The length argument cuts the text, so only "1 == 1" is kept and parsed.
  DialogCondition cut("1 == 1 junk", 6);
  EXPECT_STREQ(cut.SourceText, "1 == 1");
  EXPECT_TRUE(cut.Evaluate(context, r));
  // The stored text also stops at the first zero byte, even though the length passed is 12.
  DialogCondition early("1 == 1\0 junk", 12);
  EXPECT_STREQ(early.SourceText, "1 == 1");
}

// What a writer is told about a condition that gives no bool, and that the telling
// agrees with the game's own test: "" exactly when Evaluate gives a bool.
TEST_F(ConditionTest, WhyNotABoolNamesWhatTheConditionGives) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"'Guard'.Health > 50", ""},
      {"'Guard'.Title == Captain && !('Guard'.Health < 10)", ""},
      {"0", "gives the number 0"},
      {"'Guard'.Morale", "gives the number 0.500000"},
      {"\"yes\"", "gives the text 'yes'"},
      {"'Guard'.Title", "gives the text 'Captain'"},
      {"'Guard'.Enemy", "gives an object"},
      {"Guard12", "gives an object"},
      {"'Guard'", "gives a name"},
      {"1 && 0", "cannot be evaluated: an operator does not take the values it is given"},
      {"!1", "cannot be evaluated: an operator does not take the values it is given"},
      {"1 / 0 == 1", "cannot be evaluated: an operator does not take the values it is given"},
      {"'Nobody'.Health > 3", "cannot be evaluated: Can't find Tagged Object 'Nobody'"},
      {"'NeverSeenAnywhere'.Health > 3", "names no pawn: 'NeverSeenAnywhere'"},
      {"'Guard'.Health > 3 && 'AlsoNeverSeen'.Health > 3", "names no pawn: 'AlsoNeverSeen'"},
      {"'Guard'.Wealth > 3", "cannot be evaluated: LookupProp  Can't find field 'Guard12.Wealth'"},
      {"Nowhere7.Health > 3", "cannot be evaluated: Can't find object reference for 'Nowhere7'"},
      {"1 >> 2", "does not parse"},
  };
  // Each case is also run through Evaluate: the explanation must be empty exactly when Evaluate
  // gives a bool.
  for (const Case& c : cases) {
    LogCapture quiet;
    DialogCondition cond(c.text, static_cast<int32_t>(strlen(c.text)));
    EXPECT_EQ(cond.WhyNotABool(context).Std(), c.why) << c.text;
    bool result = false;
    EXPECT_EQ(cond.Evaluate(context, result), std::string(c.why).empty()) << c.text;
  }
}

// Writes the pointer through the archive operator, so a null pointer is stored as well.
std::vector<uint8_t> Stored(DialogCondition* c) {
  std::vector<uint8_t> bytes;
  FBufferWriter w(bytes);
  w << c;
  return bytes;
}

// A null condition is stored as four zero bytes. A condition is stored as 1 in four little-endian
// bytes, then the length (14), then the text bytes with no terminator. Reloading parses the text
// again, and text that does not parse is still stored and reloaded, with a null ParseTree.
TEST_F(ConditionTest, StoredFormAndReload) {
  EXPECT_EQ(Stored(nullptr), (std::vector<uint8_t>{0, 0, 0, 0}));
  DialogCondition* c = new DialogCondition("'Guard'.bAlive", 14);
  std::vector<uint8_t> bytes = Stored(c);
  std::vector<uint8_t> expect{1, 0, 0, 0, 14, 0, 0, 0};
  for (char ch : std::string("'Guard'.bAlive")) expect.push_back(static_cast<uint8_t>(ch));
  EXPECT_EQ(bytes, expect);
  delete c;

  FBufferReader r(bytes.data(), static_cast<int64_t>(bytes.size()));
  DialogCondition* back = nullptr;
  r << back;
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(r.IsError());
  EXPECT_STREQ(back->SourceText, "'Guard'.bAlive");
  ASSERT_NE(back->ParseTree, nullptr);  // parsed again
  bool result = false;
  EXPECT_TRUE(back->Evaluate(context, result));
  EXPECT_TRUE(result);
  delete back;

  LogCapture quiet;
  DialogCondition* bad = new DialogCondition("1 +", 3);
  std::vector<uint8_t> badBytes = Stored(bad);
  delete bad;
  FBufferReader r2(badBytes.data(), static_cast<int64_t>(badBytes.size()));
  DialogCondition* badBack = nullptr;
  r2 << badBack;
  ASSERT_NE(badBack, nullptr);
  EXPECT_EQ(badBack->ParseTree, nullptr);  // still unparsed
  delete badBack;
}

// Every damaged input must set the reader's error, leave the pointer null and leave no live block
// behind. In little-endian order the last two cases hold 2147483647 and -2.
TEST_F(ConditionTest, DamagedArchivesLoadNothing) {
  struct Case {
    std::vector<uint8_t> bytes;
  } cases[] = {
      {{1, 0}},                                // presence cut short
      {{1, 0, 0, 0}},                          // no length
      {{1, 0, 0, 0, 5, 0, 0, 0, 'a', 'b'}},    // text cut short
      {{1, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f}},  // a length of 2 GiB
      {{1, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff}},  // a negative length
  };
  for (const Case& c : cases) {
    // Comparing live block counts before and after shows that a failed load leaks no allocation.
    int64_t before = GMalloc->LiveBlocks();
    FBufferReader r(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    DialogCondition* back = nullptr;
    r << back;
    EXPECT_TRUE(r.IsError());
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(GMalloc->LiveBlocks(), before);
  }
}

}  // namespace
