/*
 * Keeps two registries of field declarations, one keyed by dialog template and edit control and
 * one by input-box caption and field name, and reads typed text against what a field holds.
 * FIELD_Read dispatches on the field's kind: numbers go through the box readers of
 * Core/TypedNumber.h, after a range check in single precision for a number; names and prefixes go
 * through Core/TypedName.h, with the reason begun with a capital; a shown field refuses every
 * text. FIELD_Ask raises the input box, reads the answer with FIELD_Read and shows any refusal, so
 * its caller changes nothing unless it returns true.
 */
#include "Core/TypedField.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Core/TypedName.h"
#include "Core/TypedNumber.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"

namespace TRV {

namespace {

// A function-local static is built on first use, so static initialisers in other files can declare
// fields before main without meeting an unconstructed map.
std::map<std::pair<uint32_t, uint32_t>, STypedField>& Fields() {
  static std::map<std::pair<uint32_t, uint32_t>, STypedField> fields;
  return fields;
}

// The refusal of a name, begun with a capital letter as a sentence.
void RefuseName(const char* reason, CDatString& refusal) {
  // Only an ASCII lowercase first letter is raised; the reasons from Core/TypedName.h begin with
  // "the", "a" or "an".
  std::string sentence = reason;
  if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = char(sentence[0] - 'a' + 'A');
  refusal = sentence.c_str();
}

// A null caption or name is stored and looked up as "", so null and empty find the same entry.
std::map<std::pair<std::string, std::string>, STypedField>& Questions() {
  static std::map<std::pair<std::string, std::string>, STypedField> questions;
  return questions;
}

}  // namespace

namespace {

// A text of a declared question, held here: a plug-in that declares one may be
// unloaded while its declaration stays.
const char* Held(const char* text) {
  // Each distinct text is kept once, and set nodes never move, so the returned pointer stays valid
  // for the program's life; null passes through as null.
  static std::set<std::string> held;
  return text ? held.insert(text).first->c_str() : nullptr;
}

}  // namespace

bool FIELD_DeclareQuestion(const char* caption, const STypedField& field) {
  STypedField kept = field;
  kept.name = Held(field.name);
  kept.shown = Held(field.shown);
  kept.refusedBox = Held(field.refusedBox);
  // operator[] makes a second declaration with the same caption and name replace the first.
  Questions()[{caption ? caption : "", field.name ? field.name : ""}] = kept;
  return true;
}

const STypedField* FIELD_FindQuestion(const char* caption, const char* name) {
  auto it = Questions().find({caption ? caption : "", name ? name : ""});
  return it == Questions().end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, STypedField>> FIELD_Questions() {
  std::vector<std::pair<std::string, STypedField>> questions;
  // The map's order gives the caption-then-name order of the result.
  for (const auto& [key, field] : Questions()) questions.emplace_back(key.first, field);
  return questions;
}

bool FIELD_Declare(const STypedField& field) {
  Fields()[{field.dialog, field.edit}] = field;
  return true;
}

const STypedField* FIELD_Find(uint32_t dialog, uint32_t edit) {
  auto it = Fields().find({dialog, edit});
  return it == Fields().end() ? nullptr : &it->second;
}

bool FIELD_Read(const STypedField& field, const char* text, double& number, CDatString& refusal) {
  if (!text) text = "";
  const char* name = field.name ? field.name : "value";
  switch (field.holds) {
    case EFieldHolds::kWholeNumber: {
      int64_t value = 0;
      // The double range is truncated to int64_t, so a least of 0.5 becomes 0.
      if (!NUM_ReadBoxInt(text, name, int64_t(field.least), int64_t(field.most), value, refusal)) return false;
      number = double(value);
      return true;
    }
    // Only text that is one number goes through this check: a NaN skips it and NUM_ReadBoxFloat
    // names it as no number, and other text gets that reader's refusal. Example: "1e309" reads as
    // infinity, is past FLT_MAX and is refused here with the field's range.
    case EFieldHolds::kNumber: {
      // Compared as the field stores it (0.01 typed for a least of 0.01 is taken), and
      // a number past every float (1e309, inf) is past the field's own range.
      if (NUM_IsWholeText(text, false)) {
        const double read = std::strtod(text, nullptr);
        if (!std::isnan(read) && (std::fabs(read) > double(FLT_MAX) || float(read) < float(field.least) ||
                                  float(read) > float(field.most))) {
          refusal.Setf("The %s %s is outside the range %g to %g", name, text, double(float(field.least)),
                       double(float(field.most)));
          return false;
        }
      }
      float value = 0.0f;
      if (!NUM_ReadBoxFloat(text, name, value, refusal)) return false;
      number = double(value);
      return true;
    }
    case EFieldHolds::kName:
    case EFieldHolds::kBareName: {
      // Name fields never set `number`; an empty text is taken only when the field allows it,
      // otherwise NAME_TypedFault refuses it.
      if (field.mayBeEmpty && !*text) return true;
      if (const char* fault = NAME_TypedFault(text, name)) {
        RefuseName(fault, refusal);
        return false;
      }
      if (field.holds == EFieldHolds::kBareName) {
        // A bare name is looked for below a folder: a path in it would lead elsewhere.
        const char* bad = std::strpbrk(text, "\\/:*?");
        // Example: "a/b" is refused as holding "a /"; "a..b" has no such character and is refused
        // as holding "..".
        if (bad || std::strstr(text, "..")) {
          refusal.Setf("The name \"%s\" holds %s, which no %s's name may hold: it is a bare name, not a path", text,
                       bad ? (std::string("a ") + *bad).c_str() : "\"..\"", name);
          return false;
        }
      }
      return true;
    }
    case EFieldHolds::kPrefix:
      if (const char* fault = NAME_PrefixFault(text, name)) {
        RefuseName(fault, refusal);
        return false;
      }
      return true;
    case EFieldHolds::kFreeText:
    case EFieldHolds::kAnswer:
      return true;
    case EFieldHolds::kShown:
      // A shown field falls out of the switch to the refusal below.
      break;
  }
  refusal.Setf("The %s only shows its value; %s cannot be typed into it", name, text);
  return false;
}

bool FIELD_Ask(const STypedField& field, const char* caption, const char* current, const char* prompt,
               CDatString& typed, double& number) {
  // Copied first: the box's buffers are reused by the next box.
  const CDatString initial(current ? current : "");
  const char* answer = WIN_InputBox(caption, *initial, "%s", prompt ? prompt : "");
  // A null answer is the person cancelling; no box is shown.
  if (!answer) return false;
  const CDatString text(answer);
  CDatString refusal;
  double value = 0.0;
  if (!FIELD_Read(field, *text, value, refusal)) {
    if (field.refusedBox)
      WIN_OkBox(caption, "%s", field.refusedBox);
    else
      WIN_OkBox(caption, "%s; nothing is changed.", *refusal);
    return false;
  }
  // `typed` and `number` are written only after a successful read.
  typed = text;
  number = value;
  return true;
}

}  // namespace TRV
