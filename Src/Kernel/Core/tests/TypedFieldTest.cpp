/*
 * FIELD_Read is given text as typed into a field of each kind and either takes it, writing a
 * number for the number kinds, or refuses it with a sentence naming the field and the text. A
 * refused read leaves the number output as it was. FIELD_Declare and FIELD_Find keep fields keyed
 * by template and control. FIELD_DeclareQuestion and FIELD_FindQuestion keep fields keyed by
 * caption and field name, holding their own copies of the texts. The declarations go into a store
 * that outlives each test, so the lookup test first checks that its template is still unused.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "Core/TypedField.h"

using namespace TRV;

namespace {

// One field of each kind, as a dialog declares them.
const STypedField kByte{1, 10, 11, "priority", EFieldHolds::kWholeNumber, 0, 255, false, "%d"};
// The range is 0 to 1, printed in refusals as 0 and 1. A text too big for a double, like 1e309, is
// refused here as outside the range, but kByte refuses the same text as not a whole number.
const STypedField kUnit{1, 12, 13, "detail value", EFieldHolds::kNumber, 0.0, 1.0, false, "%.3f"};
// The ceiling is FLT_MAX, so 3.5e38 is refused. The typed "0.01" meets the 0.01 floor because both
// are compared as floats, and the value taken is double(0.01f), not 0.01.
const STypedField kRate{1, 14, 15, "frame rate", EFieldHolds::kNumber, 0.01, double(FLT_MAX), false, "%f"};
// The range, mayBeEmpty and the format take their defaults. An empty name is refused, and a /
// inside a name of this kind is taken.
const STypedField kNode{1, 16, 17, "satellite node", EFieldHolds::kName};
// mayBeEmpty is set, so an empty texture is taken. The bare-name kind still refuses /, \, :, *, ?
// and ".." anywhere in the name.
const STypedField kTexture{1, 18, 19, "texture", EFieldHolds::kBareName, 0, 0, true};
const STypedField kText{1, 20, 21, "immediate action", EFieldHolds::kFreeText};
// Its kind only shows a value, so any typed text is refused.
const STypedField kCount{1, 22, 0, "triangle count", EFieldHolds::kShown, 0, 0, false, "%d"};

}  // namespace

// What a person types, read as each kind of field holds it: taken as typed (a
// number as its value), or refused naming the field, the text and what it holds.
TEST(TypedFieldTest, EachKindTakesWhatItHoldsOrNamesIt) {
  // Each row is one field and one text. The number member is compared only for the whole-number
  // and number kinds, so name and text rows leave it at 0.
  struct Case {
    const STypedField* field;
    const char* text;
    const char* refusal;  // null: taken
    double number = 0.0;  // the number taken, for a number field
  } const cases[] = {
      {&kByte, "0", nullptr, 0},
      {&kByte, "255", nullptr, 255},
      {&kByte, " 17 ", nullptr, 17},
      {&kByte, "-1", "The priority -1 is outside the range 0 to 255"},
      {&kByte, "256", "The priority 256 is outside the range 0 to 255"},
      {&kByte, "4294967295", "The priority 4294967295 is outside the range 0 to 255"},
      {&kByte, "1e309", "The priority 1e309 is not a whole number"},
      {&kByte, "nan", "The priority nan is not a whole number"},
      {&kByte, "abc", "The priority abc is not a whole number"},
      {&kByte, "12abc", "The priority 12abc is not a whole number"},
      {&kByte, "", "No priority was given"},
      {&kUnit, "0", nullptr, 0},
      {&kUnit, "1", nullptr, 1},
      {&kUnit, "0.25", nullptr, 0.25},
      {&kUnit, "-1", "The detail value -1 is outside the range 0 to 1"},
      {&kUnit, "1.5", "The detail value 1.5 is outside the range 0 to 1"},
      {&kUnit, "300", "The detail value 300 is outside the range 0 to 1"},
      {&kUnit, "1e309", "The detail value 1e309 is outside the range 0 to 1"},
      {&kUnit, "-inf", "The detail value -inf is outside the range 0 to 1"},
      {&kUnit, "nan", "The detail value nan is not a number"},
      {&kUnit, "0.5abc", "The detail value 0.5abc is not a number"},
      {&kUnit, " Stone", "The detail value  Stone is not a number"},
      {&kUnit, "", "No detail value was given"},
      // A floor is compared as the field stores it.
      {&kRate, "0.01", nullptr, double(0.01f)},
      {&kRate, "0", "The frame rate 0 is outside the range 0.01 to 3.40282e+38"},
      {&kRate, "3.4028234e38", nullptr, double(FLT_MAX)},
      {&kRate, "3.5e38", "The frame rate 3.5e38 is outside the range 0.01 to 3.40282e+38"},
      {&kNode, "Hand", nullptr},
      {&kNode, " Hand", "The name \" Hand\" begins with a blank, which no satellite node's name may"},
      {&kNode, "Hand ", "The name \"Hand \" ends with a blank, which no satellite node's name may"},
      {&kNode, "", "A satellite node needs a name"},
      {&kNode, "a/b", nullptr},
      {&kTexture, "Stone", nullptr},
      {&kTexture, "", nullptr},  // no texture at the stage
      {&kTexture, " Stone", "The name \" Stone\" begins with a blank, which no texture's name may"},
      {&kTexture, "a/Stone",
       "The name \"a/Stone\" holds a /, which no texture's name may hold: it is a bare name, not a path"},
      {&kTexture, "a\\Stone",
       "The name \"a\\Stone\" holds a \\, which no texture's name may hold: it is a bare name, not a path"},
      {&kTexture, "C:Stone",
       "The name \"C:Stone\" holds a :, which no texture's name may hold: it is a bare name, not a path"},
      {&kTexture, "St*ne",
       "The name \"St*ne\" holds a *, which no texture's name may hold: it is a bare name, not a path"},
      {&kTexture, "St?ne",
       "The name \"St?ne\" holds a ?, which no texture's name may hold: it is a bare name, not a path"},
      {&kTexture, "..Stone",
       "The name \"..Stone\" holds \"..\", which no texture's name may hold: it is a bare name, not a path"},
      {&kTexture, "Stone.dds", nullptr},
      {&kText, " set a script \"walk\"; ", nullptr},
      {&kText, "", nullptr},
      {&kCount, "12", "The triangle count only shows its value; 12 cannot be typed into it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field->name) + ": [" + c.text + "]");
    // The number starts at -7 so that a refused read which wrote it shows up. The "untouched"
    // refusal is compared only where a refusal is expected.
    double number = -7.0;
    CDatString refusal("untouched");
    const bool taken = FIELD_Read(*c.field, c.text, number, refusal);
    EXPECT_EQ(taken, c.refusal == nullptr);
    if (c.refusal) {
      EXPECT_EQ(std::string(*refusal), c.refusal);
      EXPECT_EQ(number, -7.0);
    } else if (c.field->holds == EFieldHolds::kWholeNumber || c.field->holds == EFieldHolds::kNumber) {
      // Only the number kinds write a value worth comparing. For the other kinds the output is not
      // checked.
      EXPECT_EQ(number, c.number);
    }
  }
}

// A field is found by its template and control, and a second declaration of the
// same control replaces the first.
TEST(TypedFieldTest, DeclaredFieldsAreFoundByTemplateAndControl) {
  // The template must be unused before the first declaration, or the lookups below could see an
  // older field.
  EXPECT_EQ(FIELD_Find(60001, 10), nullptr);
  FIELD_Declare({60001, 10, 11, "first", EFieldHolds::kFreeText});
  FIELD_Declare({60001, 12, 13, "second", EFieldHolds::kName});
  ASSERT_NE(FIELD_Find(60001, 10), nullptr);
  EXPECT_STREQ(FIELD_Find(60001, 10)->name, "first");
  EXPECT_STREQ(FIELD_Find(60001, 12)->name, "second");
  // Control 10 is declared again, with another kind and a 0 to 9 range, and FIELD_Find then
  // returns this newer declaration.
  FIELD_Declare({60001, 10, 11, "again", EFieldHolds::kWholeNumber, 0, 9});
  EXPECT_STREQ(FIELD_Find(60001, 10)->name, "again");
  // The control alone does not find a field: the same control under another template finds
  // nothing.
  EXPECT_EQ(FIELD_Find(60002, 10), nullptr);
}

// A declared question keeps its texts when the declarer's are gone, as a plug-in's
// are when it is unloaded: here overwritten in place.
TEST(TypedFieldTest, ADeclaredQuestionKeepsItsTextsWhenTheDeclarersAreGone) {
  // The texts are passed by their c_str pointers, so a field that kept those pointers would see
  // the writes below.
  std::string name = "held name", shown = "%s", box = "The held name is refused";
  FIELD_DeclareQuestion("Held Texts",
                        {0, 0, 0, name.c_str(), EFieldHolds::kName, 0, 0, false, shown.c_str(), box.c_str()});
  // Writes of the same length overwrite the declarer's bytes, so a field still pointing at them
  // would read x's or %d.
  name.assign(name.size(), 'x');
  shown = "%d";
  box.assign(box.size(), 'x');
  // The lookup uses the original name, which can only match if the stored name is a copy.
  const STypedField* field = FIELD_FindQuestion("Held Texts", "held name");
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(field->name, "held name");
  EXPECT_STREQ(field->shown, "%s");
  EXPECT_STREQ(field->refusedBox, "The held name is refused");
}
