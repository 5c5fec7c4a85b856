// Small pieces shared by the scripts editor's dialog and list views, and by the
// editor's attribute lists: asking for a text, reading the numbers the user types,
// copying an item, the texts and zero values of attribute records.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Core/TypedField.h"
#include "Ent/OrbScripts.h"

namespace TRV {

class IOrbAttrTable;
class WListView;

// One column of the editor's list views: its title and its width as a share of
// the control's width in pixels (truncated toward zero).
struct SScriptsColumn {
  const char* title;
  double share;
};

// WIN_InputBox with `text` as the initial contents and `prompt` shown as it is;
// the answer copied before the next box reuses the buffer. `answered` is false
// (and the result empty) when the user cancelled.
CDatString SCRIPTS_Ask(const char* caption, const char* text, const char* prompt, bool& answered);
// The number typed into the input box `caption`, its whole text one number, in
// single precision; true. False, `value` left alone, after an OK box in `caption`
// that names an answer that is no number ("The <what> abc is not a number;
// nothing is changed.", "No <what> was given; ...") or the number no float holds
// ("The <what> 1e39 is outside the range ...; nothing is changed."): a word is
// never read as 0.
bool SCRIPTS_AnswerFloat(const char* caption, const char* what, const char* text, float& value);
// The whole number typed into the input box `caption`, its whole text one number,
// from `least` to `most`; true. False, `value` left alone, after an OK box in
// `caption` that names the answer that is no whole number, or the number and the
// range.
bool SCRIPTS_AnswerInt(const char* caption, const char* what, const char* text, int64_t least, int64_t most,
                       int64_t& value);
// What the name boxes of a script and of an attribute ask: a name
// (Core/TypedField.h), read by the checks below first. Each view that asks one
// declares it (FIELD_DeclareQuestion) under its box's caption.
inline constexpr STypedField SCRIPTS_SCRIPT_NAME_FIELD{0, 0, 0, "script", EFieldHolds::kName};
inline constexpr STypedField SCRIPTS_ATTR_NAME_FIELD{0, 0, 0, "attribute", EFieldHolds::kName};
// Whether `field`'s reader takes `name` (FIELD_Read): true. False after the OK box
// in `caption` giving its refusal ("<refusal>; nothing is changed.").
bool SCRIPTS_NameRead(const STypedField& field, const char* caption, const char* name);
// Whether `name`, typed for an attribute that is now named `current` ("" for a
// new one), may name it: true. False after an OK box in `caption` saying why not:
// SCRIPTS_ATTR_NAME_FIELD's reader refuses it (the rule of every typed name,
// Core/TypedName.h: empty, blanks at either end, a control character), or it would
// read in other letters than typed (ORB_TypedSpellingRefused).
bool SCRIPTS_AttrNameAccepted(const char* caption, const char* name, const char* current);
// Whether record `handle` of `table` may take the key `name` at array index
// `index`: true. False after an OK box in `caption` saying why not:
// SCRIPTS_ATTR_NAME_FIELD's reader refuses it, another record of the table has that name (letter
// case aside, as every look-up of an attribute compares) at that index, which the
// look-ups would never reach again, it would read in other letters than typed, or
// the record's value (read as a whole number) is past what the key may hold
// (SCRIPTS_AttrReadingAccepted).
bool SCRIPTS_AttrKeyAccepted(const char* caption, IOrbAttrTable* table, uint32_t handle, const char* name,
                             uint32_t index);
// The whole values the record of key `name` (letter case aside, as look-ups
// compare) at array index `index` may hold, into `least` and `most`, and how a
// refusal names it into `what`: "NotifyCount" at index 0 counts the script's
// notifications (0 to SCRIPTS_NOTIFY_COUNT_MAX, `what` "value of the attribute
// "NotifyCount""), and true; any other key any 32-bit value, `what` "value", and
// false.
bool SCRIPTS_AttrIntRange(const char* name, uint32_t index, int64_t& least, int64_t& most, CDatString& what);
// Whether a record that reads as the whole number `reading` may hold it under the
// key `name`, `index` (SCRIPTS_AttrIntRange): true. False after an OK box in
// `caption` naming the attribute, the number and the range. A rename, a new index
// and a float or text value are checked so, as the script reads each as a number.
bool SCRIPTS_AttrReadingAccepted(const char* caption, const char* name, uint32_t index, int64_t reading);
// Names record `handle` of `table` `name`, as SCRIPTS_AttrKeyAccepted found it
// would read: a new spelling of its own name is taken too (ORB_SetTypedName).
void SCRIPTS_AttrSetName(IOrbAttrTable* table, uint32_t handle, const char* name);
// The range of an attribute's array index and an item's thread: files keep them in
// 16 bits, so a number outside would land on another.
constexpr int64_t SCRIPTS_INDEX16_MAX = 65535;
// Gives `list` (once it has a window) full-row select, sub-item images and grid
// lines, the workspace's image list and, when it has none yet, the `count` columns.
void SCRIPTS_SetUpList(WListView* list, const SScriptsColumn* columns, uint32_t count);
// Makes `to` a copy of `from`: class name, class, start frame, thread, parameters
// (ParamListCopy) and flags. Run inside the edit pair of `to`'s script.
void SCRIPTS_CopyItem(ROrbScriptsData::SScriptItem& from, ROrbScriptsData::SScriptItem& to);

// The name an attribute list shows for record type `type`: "Integer", "Float",
// "String", "Object", "Unknown" for anything else.
const char* SCRIPTS_AttrTypeName(uint32_t type);
// The entry of the type menu for type 1 to 4 ("Integer value" ...); null otherwise.
const char* SCRIPTS_AttrTypeMenuEntry(uint32_t type);
// The question asked before record `name`'s value is reset by a change to type 1 to
// 4: a format with one %s for the name; null for other types.
const char* SCRIPTS_AttrTypeQuestion(uint32_t type);
// Whether the record holds a value a type change would lose: an integer or float
// other than 0, a text that is not empty, an object; a free record holds none.
bool SCRIPTS_AttrHoldsValue(IOrbAttrTable* table, uint32_t handle);
// Sets the zero value of `type` (integer 0, float 0, "", no object), which makes the
// record of that type; nothing for other types.
void SCRIPTS_AttrSetZero(IOrbAttrTable* table, uint32_t handle, uint32_t type);
// The input box that edits a value of type 1 to 3: its caption, its prompt (a
// format with one %s for the name) and the text shown for a record without value.
struct SAttrValueBox {
  const char* caption;
  const char* prompt;
  const char* initial;
};
// Null for other types.
const SAttrValueBox* SCRIPTS_AttrValueBox(uint32_t type);

}  // namespace TRV
