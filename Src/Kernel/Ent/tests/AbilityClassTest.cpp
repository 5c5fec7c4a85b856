// Ability class records, categories, typed parameters and their conversions, the
// parameter list and the ability base.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "EntTestSupport.h"

namespace enttest {
namespace {

// IParam is one declared parameter and IParamValue one of its values; both are nested in AClass,
// and the tests below reach every value through an IParam.
typedef AClass::IParam IParam;
typedef AClass::IParamValue IParamValue;

// A one-value parameter of `type` in a list of its own.
struct OneValue {
  // Adds a parameter named "V" with room for one value, then asks for value 0 with creation
  // allowed, so `value` exists whether or not the add made one; each test reads and writes only
  // through `value`.
  explicit OneValue(uint32_t type) {
    param = list.ParamListAdd("V", type, 1);
    value = param->ParamGetValue(0, true);
  }
  // `param` and `value` point into `list`, so they are used only while this OneValue is alive.
  AClass::CParamList list;
  IParam* param;
  IParamValue* value;
};

// Test: AEntTestCount's StaticClassInit must fill its record with the command name, label,
// description and five parameters, and a description read past the end or added as null must come
// back as empty text.
TEST(AbilityClass, RegistrationFillsTheRecord) {
  AClass* cls = AEntTestCount::StaticGetClass();
  EXPECT_STREQ(cls->GetName(), "AEntTestCount");
  EXPECT_EQ(cls->GetSuper(), AAbility::StaticGetClass());
  EXPECT_TRUE(cls->IsDerivedFrom(AAbility::StaticGetClass()));
  // The false argument asks for the command name and true for the display label, matching the two
  // names passed to AbilityClassSetNames.
  EXPECT_STREQ(cls->AbilityClassGetName(false), "EntTestCount");
  EXPECT_STREQ(cls->AbilityClassGetName(true), "Counting Test");
  EXPECT_STREQ(cls->AbilityClassGetDescription(), "Counts its life.");
  // The five are Tag, Use, Rate, Target and Flag, added in that order by
  // AEntTestCount::StaticClassInit.
  EXPECT_EQ(cls->AbilityClassGetParams().GetCount(), 5u);
  EXPECT_STREQ(cls->AbilityClassGetParamDesc(0), "A text read at exit");
  EXPECT_STREQ(cls->AbilityClassGetParamDesc(2), "");   // added with a null description
  EXPECT_STREQ(cls->AbilityClassGetParamDesc(5), "");   // past the end
  // The largest uint32_t index must be rejected like any other index past the end.
  EXPECT_STREQ(cls->AbilityClassGetParamDesc(0xFFFFFFFFu), "");
  // The record classes themselves.
  EXPECT_STREQ(AClass::StaticGetClass()->GetName(), "AClass");
  // Records have their own hierarchy (AClass under RClass), apart from the abilities they describe
  // (AAbility under RObject).
  EXPECT_EQ(AClass::StaticGetClass()->GetSuper(), RClass::StaticGetClass());
  EXPECT_STREQ(AAbility::StaticGetClass()->GetName(), "AAbility");
  EXPECT_EQ(AAbility::StaticGetClass()->GetSuper(), RObject::StaticGetClass());
  // The base ability record makes nothing, so abilities are only made through subclass records
  // such as AEntTestPlain's.
  EXPECT_EQ(AAbility::StaticGetClass()->New(), nullptr);
  // A new record is empty.
  AClass* blank = static_cast<AClass*>(AClass::StaticNew());
  // A record made by StaticNew and never registered has empty names and category index -1, the
  // value the category test asserts registered classes never hold.
  EXPECT_STREQ(blank->AbilityClassGetName(false), "");
  EXPECT_EQ(blank->AbilityClassGetCategoryIndex(), -1);
  EXPECT_STREQ(blank->AbilityClassGetCategoryName(), "");
  delete blank;
}

// Lookup by command name ignores letter case; the display label, empty text and unknown names all
// give null.
TEST(AbilityClass, FindByCommandNameInAnyCase) {
  struct {
    const char* name;
    AClass* expected;
  } cases[] = {
      {"EntTestCount", AEntTestCount::StaticGetClass()},
      {"enttestcount", AEntTestCount::StaticGetClass()},
      {"ENTTESTPLAIN", AEntTestPlain::StaticGetClass()},
      {"Counting Test", nullptr},  // labels are not command names
      {"", nullptr},
      {"NoSuchAbility", nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AClass::StaticFindAbilityClass(COrbRefString(c.name)), c.expected) << c.name;
}

// Both test classes name the same category, differing only in letter case: the test expects one
// category that keeps the first spelling and lists both classes in the order they joined.
TEST(AbilityClass, CategoriesJoinOnceAndKeepTheirFirstName) {
  AClass* count = AEntTestCount::StaticGetClass();
  AClass* plain = AEntTestPlain::StaticGetClass();
  // ASSERT stops here because the index is cast to uint32_t below, where -1 would turn into the
  // largest index.
  ASSERT_GE(count->AbilityClassGetCategoryIndex(), 0);
  // The second class named the category in lower case: same category, first name kept.
  EXPECT_EQ(plain->AbilityClassGetCategoryIndex(), count->AbilityClassGetCategoryIndex());
  EXPECT_STREQ(plain->AbilityClassGetCategoryName(), "Ent Test Abilities");
  const TDatArray<AClass*>* classes =
      AClass::StaticAbilityClassGetCategoryClasses(uint32_t(count->AbilityClassGetCategoryIndex()));
  ASSERT_NE(classes, nullptr);
  // Count must sit directly before plain in the category's list, for example at positions 0 and 1
  // if they are its only members.
  EXPECT_EQ(classes->FindItem(count), classes->FindItem(plain) - 1);  // join order

  // A second category call is ignored.
  uint32_t categories = AClass::StaticAbilityClassGetCategoryCount();
  // A category set after registration is ignored: neither the category count nor plain's index may
  // change.
  plain->AbilityClassSetCategoryName("Some Other Abilities");
  EXPECT_EQ(AClass::StaticAbilityClassGetCategoryCount(), categories);
  EXPECT_EQ(plain->AbilityClassGetCategoryIndex(), count->AbilityClassGetCategoryIndex());

  // Out-of-range indices are answered, not trusted.
  EXPECT_STREQ(AClass::StaticAbilityClassGetCategoryName(categories), "");
  EXPECT_EQ(AClass::StaticAbilityClassGetCategoryClasses(categories), nullptr);
}

// Each registered parameter is checked for type, position, single value and default text; the
// types follow the add calls: 3 string, 1 integer and boolean, 2 float, 4 object.
TEST(AbilityClass, ParameterDefaultsAndLabels) {
  AClass::CParamList& params = AEntTestCount::StaticGetClass()->AbilityClassGetParams();
  struct {
    const char* name;
    uint32_t type;
    const char* text;
  } cases[] = {
      {"Tag", 3, ""}, {"Use", 1, "0"}, {"Rate", 2, "1.500000"}, {"Target", 4, ""}, {"Flag", 1, "0"},
  };
  uint32_t index = 0;
  // Defaults print by type: floats with six decimals ("1.500000" from the 1.5 set at
  // registration), integers and booleans "0", strings and objects empty.
  for (const auto& c : cases) {
    IParam* p = params.ParamListFindNamed(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->ParamGetType(), c.type) << c.name;
    // index++ checks that indices follow registration order, 0 through 4.
    EXPECT_EQ(p->ParamGetIndex(), index++) << c.name;
    EXPECT_EQ(p->ParamGetMaxValues(), 1u) << c.name;
    ASSERT_EQ(p->ParamGetValueCount(), 1u) << c.name;
    EXPECT_STREQ(p->ParamGetValue(0, false)->ValueGetText(), c.text) << c.name;
    // Passing false forbids creation, so value 1 of a one-value parameter stays absent.
    EXPECT_EQ(p->ParamGetValue(1, false), nullptr) << c.name;
  }
  // The lower-case "flag" finds "Flag": name lookup ignores case.
  IParam* flag = params.ParamListFindNamed("flag");
  // A boolean carries the labels False and True, while the integer "Use" has none; a label past
  // the end reads empty.
  ASSERT_EQ(flag->ParamGetLabelCount(), 2u);
  EXPECT_STREQ(flag->ParamGetLabel(0), "False");
  EXPECT_STREQ(flag->ParamGetLabel(1), "True");
  EXPECT_STREQ(flag->ParamGetLabel(2), "");
  EXPECT_EQ(params.ParamListFindNamed("Use")->ParamGetLabelCount(), 0u);
  // ParamSetValueNames takes a count and then that many names; a null name reads back empty, as
  // does any index at or past the count.
  flag->ParamSetValueNames(3, "X", "Y", nullptr);
  EXPECT_STREQ(flag->ParamGetValueName(1), "Y");
  EXPECT_STREQ(flag->ParamGetValueName(2), "");
  EXPECT_STREQ(flag->ParamGetValueName(3), "");
  // A count of 0 clears the names, so this test leaves none on the class's own "Flag" parameter,
  // which `params` refers to directly.
  flag->ParamSetValueNames(0, nullptr);
  EXPECT_EQ(flag->ParamGetValueNameCount(), 0u);
}

// "Names" is registered with maximum 0 and no values; on a copy it grows to three values, which
// shows a 0 maximum sets no cap, while the class record stays empty.
TEST(AbilityParam, GrowingAnEmptyList) {
  IParam* names = AEntTestPlain::StaticGetClass()->AbilityClassGetParams().ParamListFindNamed("Names");
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->ParamGetMaxValues(), 0u);
  EXPECT_EQ(names->ParamGetValueCount(), 0u);

  AClass::CParamList list;
  // The work happens on a copy so that the class record is untouched, which the last check
  // confirms.
  list.ParamListCopy(AEntTestPlain::StaticGetClass()->AbilityClassGetParams());
  IParam* p = list.ParamListFindNamed("Names");
  EXPECT_EQ(p->ParamGetValue(2, false), nullptr);
  // Asking for index 2 with creation allowed fills in indices 0, 1 and 2 together, all with empty
  // text, so the count goes from 0 to 3.
  IParamValue* third = p->ParamGetValue(2, true);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(p->ParamGetValueCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_STREQ(p->ParamGetValue(i, false)->ValueGetText(), "");
  // A later read returns the same value object, so creation never replaces values that already
  // exist.
  EXPECT_EQ(p->ParamGetValue(2, false), third);
  third->ValueSetText("c");
  p->ParamGetValue(0, false)->ValueSetText("a");
  // Removing two values from index 0 drops "a" and the empty one, leaving "c" at index 0.
  p->ParamRemoveValues(0, 2);
  ASSERT_EQ(p->ParamGetValueCount(), 1u);
  EXPECT_STREQ(p->ParamGetValue(0, false)->ValueGetText(), "c");
  p->ParamRemoveValues(0, 10);  // cut at the end
  EXPECT_EQ(p->ParamGetValueCount(), 0u);
  // Creation at the largest index is refused with null instead of growing the list that far.
  EXPECT_EQ(p->ParamGetValue(0xFFFFFFFFu, true), nullptr);
  // The class's own defaults did not change.
  EXPECT_EQ(names->ParamGetValueCount(), 0u);
}

// Every setter on every value class, read back as integer, float and text.
TEST(AbilityParam, ConversionTable) {
  enum Set { kInt, kFloat, kText };
  // Each row gives the type, the setter to run, its input, then the expected int, float and text
  // reads. Integers truncate floats toward zero (-2.7 gives -2) and take the leading number of
  // text ("  -12abc" gives -12, "abc" 0). For 1e20, int saturates at INT32_MAX, and the float read
  // is 2147483648 because a float cannot hold 2147483647 exactly. Strings keep their text as
  // given; objects ignore numbers and unresolved text.
  struct {
    uint32_t type;
    Set set;
    int32_t i;
    float f;
    const char* text;
    int32_t wantInt;
    float wantFloat;
    const char* wantText;
  } cases[] = {
      {1, kInt, 7, 0, nullptr, 7, 7.0f, "7"},
      {1, kFloat, 0, -2.7f, nullptr, -2, -2.0f, "-2"},
      {1, kFloat, 0, 3.9f, nullptr, 3, 3.0f, "3"},
      {1, kFloat, 0, 1e20f, nullptr, INT32_MAX, 2147483648.0f, "2147483647"},  // saturates, defined
      {1, kText, 0, 0, "3.9", 3, 3.0f, "3"},
      {1, kText, 0, 0, "  -12abc", -12, -12.0f, "-12"},
      {1, kText, 0, 0, "abc", 0, 0.0f, "0"},
      {2, kInt, -4, 0, nullptr, -4, -4.0f, "-4.000000"},
      {2, kFloat, 0, -2.7f, nullptr, -2, -2.7f, "-2.700000"},
      {2, kText, 0, 0, "3.9", 3, 3.9f, "3.900000"},
      {2, kText, 0, 0, "x", 0, 0.0f, "0.000000"},
      {3, kInt, 12, 0, nullptr, 12, 12.0f, "12"},
      {3, kFloat, 0, 0.5f, nullptr, 0, 0.5f, "0.500000"},
      {3, kText, 0, 0, "3.9", 3, 3.9f, "3.9"},
      {3, kText, 0, 0, nullptr, 0, 0.0f, ""},
      {4, kInt, 5, 0, nullptr, 0, 0.0f, ""},
      {4, kFloat, 0, 5, nullptr, 0, 0.0f, ""},
      {4, kText, 0, 0, "nothing", 0, 0.0f, ""},
  };
  int row = 0;
  for (const auto& c : cases) {
    // A fresh one-value list for each row, so no row sees a value left by another.
    OneValue v(c.type);
    switch (c.set) {
      case kInt: v.value->ValueSetInt(c.i); break;
      case kFloat: v.value->ValueSetFloat(c.f); break;
      case kText: v.value->ValueSetText(c.text); break;
    }
    EXPECT_EQ(v.value->ValueGetInt(), c.wantInt) << "row " << row;
    // EXPECT_FLOAT_EQ allows a few units of rounding, so 3.9 parsed from text compares equal to
    // 3.9f.
    EXPECT_FLOAT_EQ(v.value->ValueGetFloat(), c.wantFloat) << "row " << row;
    EXPECT_STREQ(v.value->ValueGetText(), c.wantText) << "row " << row;
    ++row;
  }
}

TEST(AbilityParam, NumberTextsIgnoreTheProcessLocale) {
  // A locale with a decimal comma, when the system has one; the C locale otherwise.
  const char* had = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = had ? had : "C";
  // A missing locale makes setlocale return null and leaves the locale unchanged, so the test then
  // runs under the previous one.
  bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  OneValue v(2);
  v.value->ValueSetText("2.25");
  EXPECT_FLOAT_EQ(v.value->ValueGetFloat(), 2.25f);
  // A locale-bound print would give "2,250000", and a locale-bound parse of "2.25" would stop at
  // the dot and give 2; both checks catch that.
  EXPECT_STREQ(v.value->ValueGetText(), "2.250000");
  // The saved locale is restored so later tests run under it.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_LOG_(INFO) << "no decimal-comma locale installed; checked under C only";
}

// Object texts have the form TypeName'Name': the type comes from REntTestObj's registration, names
// compare without case, surrounding whitespace is dropped, and any other text resolves to none.
// Object (4) and string (3) parameters resolve text alike.
TEST(AbilityParam, ObjectValuesAndTheirTexts) {
  REntTestObj* walk = NewTestObj("Walk");
  REntTestObj* run = NewTestObj("Run");
  // 300 characters, above the 255 the long-text checks go past.
  std::string longName(300, 'n');
  REntTestObj* longOne = NewTestObj(longName.c_str());

  struct {
    const char* text;
    ROrbObject* expected;
  } cases[] = {
      {"EntTestObj'Walk'", walk},
      {" \t EntTestObj'Walk' \r\n", walk},
      {"enttestobj'walk'", walk},  // names compare without regard to case
      {"EntTestObj'Walk", nullptr},  // no closing apostrophe
      {"Walk", nullptr},             // bare name
      {"'", nullptr},
      {"EntTestObj'", nullptr},
      {"EntTestObj'Nobody'", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    OneValue o(4);
    o.value->ValueSetText("EntTestObj'Run'");  // so that "none" shows a change
    o.value->ValueSetText(c.text);
    EXPECT_EQ(o.value->ValueGetObject(), c.expected) << c.text;
    // A string parameter keeps the text, yet ValueGetObject still resolves it to an object.
    OneValue s(3);
    s.value->ValueSetText(c.text);
    EXPECT_EQ(s.value->ValueGetObject(), c.expected) << c.text;
  }

  // Texts over 255 characters are taken whole, both ways.
  std::string longText = "EntTestObj'" + longName + "'";
  OneValue o(4);
  o.value->ValueSetText(longText.c_str());
  EXPECT_EQ(o.value->ValueGetObject(), longOne);
  // The text reads back whole: 11 characters of "EntTestObj'" plus 300 plus the closing
  // apostrophe, 312 in all.
  EXPECT_EQ(std::string(o.value->ValueGetText()), longText);
  OneValue s(3);
  // Setting an object on a string parameter stores its TypeName'Name' text.
  s.value->ValueSetObject(longOne);
  EXPECT_EQ(std::string(s.value->ValueGetText()), longText);
  EXPECT_EQ(s.value->ValueGetObject(), longOne);
  // A text whose first 255 characters name another object: taken whole, it names
  // none.
  std::string name243(243, 'm');
  REntTestObj* cutTarget = NewTestObj(name243.c_str());
  std::string tricky = "EntTestObj'" + name243 + "'tail'";
  // 11 characters of prefix plus 243 put the apostrophe at index 254, so the first 255 characters
  // alone would be exactly "EntTestObj'mmm…'", naming cutTarget.
  ASSERT_EQ(tricky.find("'tail"), 254u);
  o.value->ValueSetText(tricky.c_str());
  // Null because the text is read whole, with "tail'" after the name, not cut at 255 characters
  // where it would match cutTarget.
  EXPECT_EQ(o.value->ValueGetObject(), nullptr);
  delete cutTarget;

  // Object setter on every class.
  struct {
    // Numeric parameters read 1 for an object and 0 for null; string and object parameters store
    // the object, except that an object parameter given a class record, which is not a workspace
    // object, stores none.
    uint32_t type;
    RObject* set;
    int32_t wantInt;
    const char* wantText;
    RObject* wantObject;
  } sets[] = {
      {1, walk, 1, "1", nullptr},          {1, nullptr, 0, "0", nullptr},
      {2, walk, 1, "1.000000", nullptr},   {3, walk, 0, "EntTestObj'Walk'", walk},
      {3, nullptr, 0, "", nullptr},        {4, walk, 1, "EntTestObj'Walk'", walk},
      {4, AAbility::StaticGetClass(), 0, "", nullptr},  // not a workspace object: none
  };
  for (const auto& c : sets) {
    OneValue v(c.type);
    v.value->ValueSetObject(c.set);
    EXPECT_EQ(v.value->ValueGetInt(), c.wantInt) << c.type;
    EXPECT_STREQ(v.value->ValueGetText(), c.wantText) << c.type;
    EXPECT_EQ(v.value->ValueGetObject(), c.wantObject) << c.type;
  }

  // A weak reference: follows a replacement, reads none once the object is gone.
  OneValue ref(4);
  ref.value->ValueSetObject(walk);
  // After SetReferences moves walk's references onto run, the stored reference reads run.
  walk->SetReferences(run, false);
  EXPECT_EQ(ref.value->ValueGetObject(), run);
  // Once run is deleted, the weak reference reads as none, 0 and empty text, with no pointer left
  // to it.
  delete run;
  EXPECT_EQ(ref.value->ValueGetObject(), nullptr);
  EXPECT_EQ(ref.value->ValueGetInt(), 0);
  EXPECT_STREQ(ref.value->ValueGetText(), "");
  delete walk;
  delete longOne;
}

// Add rejects a null name and any type outside 1 to 4; an empty name is accepted but can never be
// found, so it only adds to the count.
TEST(AbilityParamList, AddFindAndCopy) {
  AClass::CParamList list;
  EXPECT_EQ(list.ParamListAdd(nullptr, 1, 1), nullptr);
  EXPECT_EQ(list.ParamListAdd("Bad", 0, 1), nullptr);
  EXPECT_EQ(list.ParamListAdd("Bad", 5, 1), nullptr);
  IParam* empty = list.ParamListAdd("", 1, 1);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(list.ParamListFindNamed(""), nullptr);
  EXPECT_EQ(list.ParamListFindNamed(nullptr), nullptr);
  IParam* color = list.ParamListAdd("Color", 2, 3);
  // Three names and a 0.25 in value 2 give the copy below value names and values to carry over.
  color->ParamSetValueNames(3, "R", "G", "B");
  color->ParamGetValue(2, true)->ValueSetFloat(0.25f);
  IParam* obj = list.ParamListAdd("Obj", 4, 1);
  // The test expects no spare room after three adds: capacity equals count.
  EXPECT_EQ(list.GetCapacity(), list.GetCount());
  EXPECT_EQ(list.ParamListFindNamed("COLOR"), color);

  REntTestObj* thing = NewTestObj("Thing");
  obj->ParamGetValue(0, true)->ValueSetObject(thing);

  AClass::CParamList copy;
  copy.ParamListAdd("Stale", 1, 1);
  // The copy replaces what the destination held: "Stale" is gone, and the three entries are the
  // unnamed one, Color and Obj.
  copy.ParamListCopy(list);
  ASSERT_EQ(copy.GetCount(), 3u);
  EXPECT_EQ(copy.ParamListFindNamed("Stale"), nullptr);
  IParam* c = copy.ParamListFindNamed("Color");
  // A separate object at the source's position 1 shows the copy is deep.
  ASSERT_NE(c, color);
  EXPECT_EQ(c->ParamGetIndex(), 1u);
  EXPECT_EQ(c->ParamGetMaxValues(), 3u);
  EXPECT_STREQ(c->ParamGetValueName(2), "B");
  EXPECT_FLOAT_EQ(c->ParamGetValue(2, false)->ValueGetFloat(), 0.25f);
  // The object value copies its reference to the same `thing`.
  EXPECT_EQ(copy.ParamListFindNamed("Obj")->ParamGetValue(0, false)->ValueGetObject(), thing);
  // Deep: the copy changes alone.
  c->ParamGetValue(2, false)->ValueSetFloat(9.0f);
  c->ParamSetValueNames(1, "Only");
  EXPECT_FLOAT_EQ(color->ParamGetValue(2, false)->ValueGetFloat(), 0.25f);
  EXPECT_STREQ(color->ParamGetValueName(0), "R");
  // Copying onto itself must leave the list whole, so the copy cannot clear the destination before
  // reading it when both are one list.
  copy.ParamListCopy(copy);  // onto itself: unchanged
  EXPECT_EQ(copy.GetCount(), 3u);
  delete thing;
  // The copied reference is weak like the source's, reading null once `thing` is deleted.
  EXPECT_EQ(copy.ParamListFindNamed("Obj")->ParamGetValue(0, false)->ValueGetObject(), nullptr);
}

// ParamCopyValues copies only between parameters of one type; for another type or null it answers
// false and leaves the destination as it was.
TEST(AbilityParamList, CopyValuesOnlyBetweenOneType) {
  AClass::CParamList list;
  IParam* i = list.ParamListAdd("I", 1, 0);
  IParam* f = list.ParamListAdd("F", 2, 0);
  IParam* i2 = list.ParamListAdd("I2", 1, 1);
  // Creating index 1 also creates index 0, so `i` holds two values, 0 and 4.
  i->ParamGetValue(1, true)->ValueSetInt(4);
  f->ParamGetValue(0, true)->ValueSetFloat(2.5f);
  i2->ParamSetLabels(2, "No", "Yes");
  EXPECT_FALSE(f->ParamCopyValues(i));
  EXPECT_FALSE(f->ParamCopyValues(nullptr));
  ASSERT_EQ(f->ParamGetValueCount(), 1u);
  EXPECT_FLOAT_EQ(f->ParamGetValue(0, false)->ValueGetFloat(), 2.5f);
  // `i2` declares one value but receives both: the copy ignores the destination's maximum and
  // keeps its declaration and labels.
  EXPECT_TRUE(i2->ParamCopyValues(i));
  ASSERT_EQ(i2->ParamGetValueCount(), 2u);  // values copied whole,
  EXPECT_EQ(i2->ParamGetValue(1, false)->ValueGetInt(), 4);
  EXPECT_EQ(i2->ParamGetMaxValues(), 1u);  // declaration and labels kept
  EXPECT_STREQ(i2->ParamGetLabel(1), "Yes");
  // Copying a parameter onto itself succeeds and keeps its two values.
  EXPECT_TRUE(i->ParamCopyValues(i));
  EXPECT_EQ(i->ParamGetValueCount(), 2u);
}

// A thread and process that only answer the ability's questions.
class FakeProcess;
// Answers the ability's questions with fixed values; `process` stays null here, so an ability
// bound to it has no entity.
class FakeThread : public IEntScriptThread {
 public:
  IEntScriptProcess* EntScriptThreadGetProcess() override { return process; }
  uint32_t EntScriptThreadGetIndex() override { return 0; }
  const char* EntScriptThreadGetAbilityName() override { return ""; }
  float EntScriptThreadGetFrame() override { return 0.0f; }
  IEntScriptProcess* process = nullptr;
};

// The base behaviour inherited by AEntTestPlain: init and exit succeed, evaluation and vertex
// evaluation answer false, every buffer's use is NONE, and before AbilityCreate there is no entity
// and no parameter to find.
TEST(AbilityBase, DefaultsAndBinding) {
  AEntTestPlain* plain = static_cast<AEntTestPlain*>(AEntTestPlain::StaticGetClass()->New());
  ASSERT_NE(plain, nullptr);
  AAbility* base = plain;
  EXPECT_TRUE(base->AbilityInit());
  EXPECT_FALSE(base->AbilityEval());
  CEntVertexEval eval;
  EXPECT_FALSE(base->AbilityVertexEval(eval));
  // The values reach up to 99, and the base answers NONE for each of them.
  for (uint32_t b : {1u, 2u, 3u, 4u, 16u, 23u, 99u})
    EXPECT_EQ(base->AbilityVertexEvalGetUse(EEntVertexEvalBuffer(b)), ENT_VERTEXEVAL_USE_NONE) << b;
  EXPECT_TRUE(base->AbilityExit());
  EXPECT_EQ(base->AbilityGetEntity(), nullptr);
  EXPECT_EQ(base->AbilityFindParam("Names"), nullptr);

  // Bound to a copy of the class defaults: the defaults answer.
  AClass::CParamList params;
  // The ability is bound to a copy of AEntTestCount's parameters, not its own class's, which shows
  // AbilityFindParam searches whatever list AbilityCreate was given.
  params.ParamListCopy(AEntTestCount::StaticGetClass()->AbilityClassGetParams());
  FakeThread thread;
  // The thread and list are locals, and `plain` is deleted before they go out of scope.
  base->AbilityCreate(&thread, &params);
  EXPECT_EQ(base->AbilityGetThread(), &thread);
  EXPECT_EQ(base->AbilityGetEntity(), nullptr);  // a thread without process
  // "rate" finds "Rate" regardless of case, and 1.5 is the default set at registration.
  IParam* rate = base->AbilityFindParam("rate");
  ASSERT_NE(rate, nullptr);
  EXPECT_FLOAT_EQ(rate->ParamGetValue(0, false)->ValueGetFloat(), 1.5f);
  EXPECT_EQ(base->AbilityFindParam("Missing"), nullptr);
  EXPECT_EQ(ObjCast<AAbility>(plain), base);
  delete plain;
}

}  // namespace
}  // namespace enttest
