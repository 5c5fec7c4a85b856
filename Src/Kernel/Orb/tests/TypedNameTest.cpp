// The rule of every typed name, the characters an object's name and an import's
// prefix may not hold, and the spelling a shared name would read in: each as a
// table of texts and the reason given (or none).
#include <gtest/gtest.h>

#include <string>

#include "Core/TypedName.h"
#include "Orb/OrbObjectName.h"
#include "Orb/OrbRefString.h"

namespace {

using namespace TRV;

std::string Said(const char* reason) { return reason ? reason : "(taken)"; }

TEST(TypedName, EveryKindKeepsOneRule) {
  const struct {
    std::string name;
    const char* kind;
    std::string said;
  } cases[] = {
      {"", "script", "a script needs a name"},
      {"   ", "object", "an object needs a name"},
      {" Fall", "script", "the name \" Fall\" begins with a blank, which no script's name may"},
      {"Fall ", "script", "the name \"Fall \" ends with a blank, which no script's name may"},
      {" ", "attribute", "an attribute needs a name"},
      {"Rag\tdoll", "attribute", "the name \"Rag\tdoll\" holds a control character, which no attribute's name may hold"},
      {"Rag\x7F", "file", "the name \"Rag\x7F\" holds a control character, which no file's name may hold"},
      {"\nRag", "folder", "the name \"\nRag\" holds a control character, which no folder's name may hold"},
      {"Fall Down", "script", "(taken)"},
      {"F", "satellite node", "(taken)"},
      // A name past 64 characters is shown cut; one of 64 whole.
      {std::string(64, 'x') + " ", "object",
       "the name \"" + std::string(64, 'x') + "...\" ends with a blank, which no object's name may"},
      {std::string(63, 'x') + " ", "object",
       "the name \"" + std::string(63, 'x') + " \" ends with a blank, which no object's name may"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\"");
    EXPECT_EQ(Said(NAME_TypedFault(c.name.c_str(), c.kind)), c.said);
  }
  EXPECT_EQ(Said(NAME_TypedFault(nullptr, "script")), "a script needs a name");
}

TEST(TypedName, AnObjectsNameAndAnImportsPrefix) {
  const struct {
    const char* text;
    std::string object, prefix;
  } cases[] = {
      {"Cube", "(taken)", "(taken)"},
      {"", "an object needs a name", "(taken)"},
      {"P ", "the name \"P \" ends with a blank, which no object's name may", "(taken)"},
      {" P", "the name \" P\" begins with a blank, which no object's name may",
       "the prefix \" P\" begins with a blank, which no object's name may"},
      {"a/b", "the name \"a/b\" holds '/', which no object's name may hold",
       "the prefix \"a/b\" holds '/', which no object's name may hold"},
      {"a\\b", "the name \"a\\b\" holds '\\', which no object's name may hold",
       "the prefix \"a\\b\" holds '\\', which no object's name may hold"},
      {"a;", "the name \"a;\" holds ';', which no object's name may hold",
       "the prefix \"a;\" holds ';', which no object's name may hold"},
      {"a\x01", "the name \"a\x01\" holds a control character, which no object's name may hold",
       "the prefix \"a\x01\" holds a control character, which no object's name may hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(Said(ORB_ObjectNameFault(c.text)), c.object);
    EXPECT_EQ(Said(ORB_ObjectNamePrefixFault(c.text)), c.prefix);
  }
}

// A name reads in the letters the workspace first gave its text: a typed name in
// other letters is said, unless it is the name's own text and nothing else holds
// it, when it takes the new letters.
TEST(TypedName, ANameThatWouldReadInOtherLettersIsSaid) {
  const COrbRefString holder("NamesHolder");
  const COrbRefString own("NamesSolo");
  const uint32_t ghost = COrbRefString::StaticIndexForString("NamesGhost");  // held by nothing, not freed
  ASSERT_NE(ghost, 0u);
  const std::string heldElsewhere =
      "the name \"namesholder\" would read \"NamesHolder\": the workspace holds that name in those letters already (an "
      "object, a script, a node, an attribute or a name that refers to one), and names that differ only in letter case "
      "share one spelling";
  const struct {
    const char* typed;
    const char* current;
    std::string said;
  } cases[] = {
      {"NamesHolder", "", "(taken)"},
      {"namesholder", "", heldElsewhere},
      {"namesholder", "Other", heldElsewhere},
      {"NamesNew", "", "(taken)"},
      {"NAMESSOLO", "NamesSolo", "(taken)"},
      {"NAMESSOLO", "", "the name \"NAMESSOLO\" would read \"NamesSolo\": the workspace holds that name in those letters "
                        "already (an object, a script, a node, an attribute or a name that refers to one), and names "
                        "that differ only in letter case share one spelling"},
      {"namesghost", "", "the name \"namesghost\" would read \"NamesGhost\": the workspace holds that name in those "
                         "letters already (an object, a script, a node, an attribute or a name that refers to one), and "
                         "names that differ only in letter case share one spelling"},
      {"", "", "(taken)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " for " + c.current);
    EXPECT_EQ(Said(ORB_TypedSpellingRefused(c.typed, c.current)), c.said);
  }
  {
    // A second holder of its own text: its new letters are no longer its own to give.
    const COrbRefString second("namessolo");
    EXPECT_EQ(Said(ORB_TypedSpellingRefused("NAMESSOLO", "NamesSolo")),
              "\"NamesSolo\" keeps its spelling: \"NAMESSOLO\" differs from it only in letter case, and the name is in "
              "use elsewhere in the workspace, which shares its spelling");
  }
}

// Given, a name's own text in new letters is taken by letting the old text go
// first: assigned straight, the shared text would keep its letters.
TEST(TypedName, ANamesOwnTextTakesTheNewLettersTyped) {
  COrbRefString straight("NamesStraight");
  straight = "NAMESSTRAIGHT";
  EXPECT_STREQ(*straight, "NamesStraight");
  COrbRefString name("NamesAlone");
  int sets = 0;
  ORB_SetTypedName(*name, "NAMESALONE", [&](const char* text) {
    name = text;
    ++sets;
  });
  EXPECT_STREQ(*name, "NAMESALONE");
  EXPECT_EQ(sets, 2);
  // Another text, or the same letters: set once.
  for (const char* typed : {"NAMESALONE", "NamesOther"}) {
    sets = 0;
    ORB_SetTypedName(*name, typed, [&](const char* text) {
      name = text;
      ++sets;
    });
    EXPECT_STREQ(*name, typed);
    EXPECT_EQ(sets, 1) << typed;
  }
}

}  // namespace
