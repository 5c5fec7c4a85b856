// The edit fields of the library's dialogs and what each holds. Every edit control
// of every dialog template is declared once, beside its template, with what it
// holds: a whole number or a number and their range, a name, a bare name, free
// text, or a value it only shows. A value typed for a field (in the input box its
// Change button raises) is read by the one reader here, so that every field keeps
// the same rule: the answer is stored as typed, or refused in a box that names the
// field, what was typed and what the field holds, and nothing changes. A word is
// never read as 0, a number past the range is never cut to its end, and a name a
// list could not tell from another is never taken.
//
// Application thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Core/DatString.h"

namespace TRV {

// What a field holds.
enum class EFieldHolds : uint8_t {
  kShown,        // a value the dialog shows; nothing a person types reaches it
  kAnswer,       // the input box's own line: what it holds is the asking field's
  kWholeNumber,  // a whole number from `least` to `most`
  kNumber,       // a finite number in single precision from `least` to `most`
  kName,         // a name (Core/TypedName.h)
  kBareName,     // a name that is no path either: no \ / : * ? and no ".."
  kPrefix,       // the start of names (Core/TypedName.h NAME_PrefixFault): "" is taken
  kFreeText,     // any text, stored as it was typed
};

struct STypedField {
  uint32_t dialog;     // the dialog template, of the library's own resources
  uint32_t edit;       // its edit control
  uint32_t change;     // the button whose input box changes the value; 0: none
  const char* name;    // how a box names it ("priority"); for a name or a prefix, what it names ("texture")
  EFieldHolds holds;
  double least = 0.0;  // the range of a number
  double most = 0.0;
  bool mayBeEmpty = false;  // a name: whether "" (none) is taken
  const char* shown = "%s";  // the printf format the edit control shows the value in: "%d"
                             // (a whole number), "%f" or "%.3f" (a number), "%s" (a text)
  const char* refusedBox = nullptr;  // the text the asking box shows for every refusal, where the
                                     // question has its own ("Invalid triangle count"); null: the reader's
};

// Declares `field` (copied); true. A field declared again for the same control
// replaces the earlier one. For a static initialiser beside the template.
bool FIELD_Declare(const STypedField& field);
// The field declared for control `edit` of template `dialog`, or null.
const STypedField* FIELD_Find(uint32_t dialog, uint32_t edit);

// Declares the value the input box `caption` asks for where no template's field
// holds it (a command's question: "Add Level", "Create Cube"), told from the
// caption's other questions by the field's name; true. `field`'s
// dialog and edit are 0; a range known only when the box is asked (the triangles
// there are) is declared at its widest and narrowed by the asker in a copy. A
// question declared again replaces the earlier declaration. Its texts are copied
// (a plug-in that declares one may be unloaded). For a static initialiser beside
// the code that asks.
bool FIELD_DeclareQuestion(const char* caption, const STypedField& field);
// The value `name` declared for the input box `caption`, or null.
const STypedField* FIELD_FindQuestion(const char* caption, const char* name);
// Every declared question's caption, in order of caption and name, each with its field.
std::vector<std::pair<std::string, STypedField>> FIELD_Questions();

// Reads `text`, typed for `field`, as the field holds it: true with `number` set
// for a number field (a whole number as its value) and the text taken as typed.
// False, nothing set, with `refusal` naming the field, the text and what the
// field holds: "The priority 256 is outside the range 0 to 255", "The detail value
// abc is not a number", "No frame count was given", "The name \" Stone\" begins
// with a blank, which no texture's name may". A null text reads as "". A field
// that only shows a value refuses every text.
bool FIELD_Read(const STypedField& field, const char* text, double& number, CDatString& refusal);

// Asks for a new value of `field` in the input box `caption`, with `current` as
// its text and `prompt` above it, and reads the answer with FIELD_Read. True with
// the answer in `typed` (as it was typed) and its number in `number`. False when
// the person cancelled, or after the OK box `caption` that refuses the answer
// ("<refusal>; nothing is changed.", or the field's `refusedBox`): the caller then
// changes nothing.
bool FIELD_Ask(const STypedField& field, const char* caption, const char* current, const char* prompt,
               CDatString& typed, double& number);

}  // namespace TRV
