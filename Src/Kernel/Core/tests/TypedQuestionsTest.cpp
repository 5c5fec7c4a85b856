#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "Core/TypedField.h"

using namespace TRV;

namespace {

// What an answer holds, read apart from the reader: a number is the whole text,
// blanks and tabs around it aside; a whole number has no point and no exponent.
bool LooksWhole(const std::string& text) { return std::regex_match(text, std::regex("[ \t]*[+-]?[0-9]+[ \t]*")); }
bool LooksDecimal(const std::string& text) {
  return std::regex_match(text, std::regex("[ \t]*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?[ \t]*"));
}

// Whether `field` should take `text`, and the number it should take.
bool ShouldTake(const STypedField& field, const std::string& text, double& number) {
  switch (field.holds) {
    case EFieldHolds::kWholeNumber: {
      if (!LooksWhole(text)) return false;
      number = std::strtod(text.c_str(), nullptr);
      return number >= field.least && number <= field.most;
    }
    case EFieldHolds::kNumber: {
      if (!LooksDecimal(text)) return false;
      const double read = std::strtod(text.c_str(), nullptr);
      if (!std::isfinite(read) || std::fabs(read) > double(FLT_MAX)) return false;
      number = double(float(read));
      return float(read) >= float(field.least) && float(read) <= float(field.most);
    }
    case EFieldHolds::kName:
    case EFieldHolds::kBareName:
      if (text.empty()) return field.mayBeEmpty;
      return text.front() != ' ' && text.back() != ' ' && text.find_first_of("\t\n") == std::string::npos;
    case EFieldHolds::kPrefix:
      // The start of a name: none at all, or one whose end a name goes on from.
      return text.empty() || (text.front() != ' ' && text.find_first_of("\t\n") == std::string::npos);
    case EFieldHolds::kFreeText:
    case EFieldHolds::kAnswer:
      return true;
    case EFieldHolds::kShown:
      return false;
  }
  return false;
}

}  // namespace

// Every value an input box asks outside the templates, as declared where it is
// asked: each of the same typed values is taken exactly as typed, or refused
// naming the field (and, where the box has its own refusal, that text names it
// too). A question declared later is walked with no new row.
TEST(TypedQuestionsTest, EveryDeclaredQuestionTakesWhatIsTypedOrNamesIt) {
  const std::vector<std::pair<std::string, STypedField>> questions = FIELD_Questions();
  // The questions of the library's commands are declared when it loads; those of a
  // plug-in whose test program runs this walk too when the plug-in's code is linked.
  for (const char* caption : {
#ifdef TRV_PLUGIN_QUESTIONS
           TRV_PLUGIN_QUESTIONS,
#endif
           "Add Level", "LOD Levels", "Create Cube", "Create Plane", "Build Ragdoll From Hierarchy",
                              "Scale Ragdoll Masses", "Copy Solids From Ragdoll", "Copy Joints From Ragdoll",
                              "Change %s", "New File", "Rename File", "New Folder", "Rename Folder", "New %s",
                              "Duplicate Object", "Rename Object", "Import 3DS File", "New Script", "Rename Script",
                              "Create New Attribute", "Rename Attribute", "Object & Script Prefix", "New Material",
                              "Rename Material", "Add Notify", "Scale", "Pattern Match"}) {
    bool found = false;
    for (const auto& [asked, field] : questions) found = found || asked == caption;
    EXPECT_TRUE(found) << caption;
  }
  for (const auto& [caption, field] : questions) {
    ASSERT_NE(field.name, nullptr) << caption;
    ASSERT_NE(FIELD_FindQuestion(caption.c_str(), field.name), nullptr) << caption;
    std::vector<std::string> texts = {"0", "-1", "2147483647", "4294967295", "1e309", "nan",    "abc", "12abc", " 12",
                                      "",  "+5", "1,000",      "5\n",        "Stone", "Stone ", "a/b", "1 2"};
    // The range's ends and just past them.
    if (field.holds == EFieldHolds::kWholeNumber) {
      for (double end : {field.least - 1, field.least, field.most, field.most + 1})
        texts.push_back(std::to_string(int64_t(end)));
    } else if (field.holds == EFieldHolds::kNumber) {
      char text[64];
      for (float end : {float(field.least), float(field.most)}) {
        std::snprintf(text, sizeof(text), "%.9g", double(end));
        texts.push_back(text);
      }
      std::snprintf(text, sizeof(text), "%.9g", double(std::nextafter(float(field.least), -FLT_MAX)));
      texts.push_back(text);
    }
    for (const std::string& text : texts) {
      SCOPED_TRACE(caption + " / " + field.name + ": [" + text + "]");
      double expected = 0.0;
      const bool take = ShouldTake(field, text, expected);
      double number = -7.5;
      CDatString refusal("untouched");
      EXPECT_EQ(FIELD_Read(field, text.c_str(), number, refusal), take) << *refusal;
      if (take) {
        if (field.holds == EFieldHolds::kWholeNumber || field.holds == EFieldHolds::kNumber)
          EXPECT_EQ(number, expected);
      } else {
        EXPECT_EQ(number, -7.5);
        EXPECT_NE(std::string(*refusal).find(field.name), std::string::npos) << *refusal;
        if (field.refusedBox) EXPECT_NE(std::string(field.refusedBox).find(field.name), std::string::npos);
      }
    }
  }
}
