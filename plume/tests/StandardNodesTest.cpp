// The standard expression node set on its own: tree shapes and lexical cases.
#include <gtest/gtest.h>

#include <string>

#include "PlumeTestSupport.h"
#include "StandardPlumeNodes.h"

namespace {

// A parser of the standard set, shared by the cases (built once, as clients do).
PLUME::IPrsParser* StandardParser() {
  // Made once in a function-local static, so every case shares one parser with its states
  // generated; it lives until the process ends.
  static PLUME::IPrsParser* parser = [] {
    PLUME::IPrsParser* p = PLUME::PRS_CreateParser(0);
    PLUME::RegisterNodeTypes(p, PLUME::StandardNodeTypes());
    p->GenerateStates();
    return p;
  }();
  return parser;
}

// "Add(Mul(a,b),c)": operators by name, leaves by their text.
std::string Shape(PLUME::IPrsNode* node) {
  // Leaves print their token text and inner nodes their type name ("?" when the standard set has
  // none) with their children in order, so "(a)" prints as "a".
  if (!node) return "null";
  if (PLUME::SLexToken* t = node->GetToken()) return std::string(t->text, static_cast<size_t>(t->length));
  const PLUME::SNodeType* type = PLUME::FindNodeType(PLUME::StandardNodeTypes(), node->GetType());
  std::string s = std::string(type ? type->Name : "?") + "(";
  for (unsigned i = 0; i < node->GetChildCount(); ++i) s += (i ? "," : "") + Shape(node->GetChild(i));
  return s + ")";
}

std::string ParseShape(const char* text) {
  // On failure the result is "error: " and the parser's error text, which the tree cases compare
  // whole.
  PLUME::IPrsNode* root = StandardParser()->Parse(text, 4);
  std::string s = root ? Shape(root) : std::string("error: ") + StandardParser()->GetError(nullptr, nullptr);
  if (root) root->Release();
  return s;
}

// The cases fix precedence and grouping: "a-b-c" groups to the left, '*' binds tighter than '+',
// unary minus takes the whole product after it ("a*-b*c" gives Mul(a,Neg(Mul(b,c)))), a "//"
// comment is skipped, and "#" leaves "b" unexpected.
TEST(StandardNodesTest, TreeShapes) {
  struct Case {
    const char* text;
    const char* shape;
  } cases[] = {
      {"a*b+c", "Add(Mul(a,b),c)"},
      {"a+b*c", "Add(a,Mul(b,c))"},
      {"a-b-c", "Sub(Sub(a,b),c)"},
      {"a || b && c", "LOr(a,LAnd(b,c))"},
      {"a == b < c", "CmpEQ(a,CmpLT(b,c))"},
      {"-a*b", "Neg(Mul(a,b))"},
      {"-a+b", "Add(Neg(a),b)"},
      {"!a == b", "CmpEQ(LNot(a),b)"},
      {"- -a", "Neg(Neg(a))"},
      {"!a && b", "LAnd(LNot(a),b)"},
      {"a*-b*c", "Mul(a,Neg(Mul(b,c)))"},
      {"(a)", "a"},
      {"a <= b >= c", "CmpGE(CmpLE(a,b),c)"},
      {"a != b % c / d", "CmpNE(a,Div(Mod(b,c),d))"},
      {"'Guard' > \"x\"", "CmpGT('Guard',\"x\")"},
      {"Guard12", "Guard12"},
      {"a // comment", "a"},
      {"a # b", "error: Found \"b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseShape(c.text), c.shape) << c.text;
}

// A valid text must parse to one leaf of the expected kind whose token spans it all; rows of kind
// 0, the empty and comment-only texts among them, must give no tree.
TEST(StandardNodesTest, LexicalCases) {
  struct Case {
    const char* text;
    int kind;  // kind of the single leaf; 0 for a syntax error
  } cases[] = {
      {"42", 54}, {"0x1F", 71}, {"0b101", 88}, {"0q17", 105}, {"Guard12b", 122}, {"'Gu\\'ard'", 139},
      {"\"a\\\"b\"", 158}, {"1.5", 175}, {".5", 175}, {"1.", 175}, {"1e3", 175}, {"2.5E-1", 175},
      {"1.x", 0}, {"0x", 0}, {"a b", 0}, {"", 0}, {"  // only a comment", 0},
  };
  for (const Case& c : cases) {
    PLUME::IPrsNode* root = StandardParser()->Parse(c.text, 4);
    if (c.kind == 0) {
      EXPECT_EQ(root, nullptr) << c.text;
    } else {
      ASSERT_NE(root, nullptr) << c.text;
      EXPECT_EQ(root->GetType(), c.kind) << c.text;
      ASSERT_NE(root->GetToken(), nullptr);
      // The length equals strlen only when the leaf took the whole input, quotes and escapes
      // included, as with "'Gu\\'ard'".
      EXPECT_EQ(root->GetToken()->length, static_cast<int>(strlen(c.text))) << c.text;
    }
    if (root) root->Release();
  }
}

// The sort is stable, so nodes of equal Order keep their list order, and the positions checked
// rest on both the Order values and the list's sequence.
TEST(StandardNodesTest, RegistrationOrder) {
  std::vector<const PLUME::SNodeType*> types = PLUME::StandardNodeTypes();
  std::stable_sort(types.begin(), types.end(), [](auto* a, auto* b) { return a->Order < b->Order; });
  std::vector<std::string> names;
  for (auto* t : types) names.push_back(t->Name);
  EXPECT_EQ(names.front(), "SkipAny");
  EXPECT_EQ(names[4], "TermDecInteger");
  EXPECT_EQ(names[11], "TermFloat");
  EXPECT_EQ(names[12], "StructureNode");
  EXPECT_EQ(names[24], "Neg");
  EXPECT_EQ(names.back(), "LNot");
}

}  // namespace
