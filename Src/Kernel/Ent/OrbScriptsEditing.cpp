/*
 * Helpers for the scripts editor's dialog and list views. They read typed floats and integers
 * through a typed field, and check sub-attribute names for syntax, duplicate name and index,
 * spelling and the NotifyCount range. They also set up list views, copy items, and hold per-type
 * tables of names, menu entries, questions and value prompts. Each check shows its own box before
 * returning false, so a caller only stops on false. The tables index types as kNames orders them:
 * 1 Integer, 2 Float, 3 String, 4 Object.
 */
#include "Ent/OrbScriptsEditing.h"

#include <strings.h>

#include "Core/ListView.h"
#include "Core/TypedField.h"
#include "Core/TypedName.h"
#include "Core/TypedNumber.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbImageList.h"
#include "Orb/OrbObjectName.h"
#include "win32/Windows.h"

namespace TRV {

// A cancelled box returns null, which gives an empty result with answered false. An accepted empty
// answer is also empty, so callers must test answered rather than the text.
CDatString SCRIPTS_Ask(const char* caption, const char* text, const char* prompt, bool& answered) {
  CDatString initial(text);
  char* answer = WIN_InputBox(caption, *initial, "%s", prompt);
  answered = answer != nullptr;
  return CDatString(answer ? answer : "");
}

// The bounds are the largest finite float each way, so a number no float holds is refused before
// the narrowing cast. On refusal, value is left untouched.
bool SCRIPTS_AnswerFloat(const char* caption, const char* what, const char* text, float& value) {
  const STypedField field{0, 0, 0, what, EFieldHolds::kNumber, -3.4028234663852886e38, 3.4028234663852886e38};
  CDatString refusal;
  double number = 0.0;
  if (FIELD_Read(field, text, number, refusal)) {
    value = float(number);
    return true;
  }
  WIN_OkBox(caption, "%s; nothing is changed.", *refusal);
  return false;
}

// The bounds become doubles for the field, and value is written only on success. For example, with
// least 0 and most 65535, "70000" is named in a box and the old value stays.
bool SCRIPTS_AnswerInt(const char* caption, const char* what, const char* text, int64_t least, int64_t most,
                       int64_t& value) {
  const STypedField field{0, 0, 0, what, EFieldHolds::kWholeNumber, double(least), double(most)};
  CDatString refusal;
  double number = 0.0;
  if (FIELD_Read(field, text, number, refusal)) {
    value = int64_t(number);
    return true;
  }
  WIN_OkBox(caption, "%s; nothing is changed.", *refusal);
  return false;
}

// Only acceptance matters here; the number the field reads is discarded.
bool SCRIPTS_NameRead(const STypedField& field, const char* caption, const char* name) {
  CDatString refusal;
  double unused = 0.0;
  if (FIELD_Read(field, name, unused, refusal)) return true;
  NAME_ShowRefusal(caption, *refusal, "; nothing is changed.");
  return false;
}

// `current` is the name being replaced, so the spelling check can compare the new name against it.
bool SCRIPTS_AttrNameAccepted(const char* caption, const char* name, const char* current) {
  if (!SCRIPTS_NameRead(SCRIPTS_ATTR_NAME_FIELD, caption, name)) return false;
  if (const char* spelling = ORB_TypedSpellingRefused(name, current)) {
    NAME_ShowRefusal(caption, spelling, "; nothing is changed.");
    return false;
  }
  return true;
}

// A record with handle 0 is a new one. It is spelling-checked against an empty name and skips the
// reading check.
bool SCRIPTS_AttrKeyAccepted(const char* caption, IOrbAttrTable* table, uint32_t handle, const char* name,
                             uint32_t index) {
  if (!SCRIPTS_NameRead(SCRIPTS_ATTR_NAME_FIELD, caption, name)) return false;
  const uint32_t other = table ? table->AttrTableFind(name, index) : 0;
  // Finding the same record that is being renamed is not a clash. Renaming record 5 to a name and
  // index it already holds passes.
  if (other && other != handle) {
    WIN_OkBox(caption, "An attribute named \"%s\" with index %u already exists; nothing is changed.",
              table->AttrTableGetName(other), index);
    return false;
  }
  if (const char* spelling = ORB_TypedSpellingRefused(name, table && handle ? table->AttrTableGetName(handle) : "")) {
    NAME_ShowRefusal(caption, spelling, "; nothing is changed.");
    return false;
  }
  // The record keeps its current integer, so renaming it to NotifyCount at index 0 must find that
  // integer already in range.
  if (table && handle && !SCRIPTS_AttrReadingAccepted(caption, name, index, table->AttrTableGetInt(handle, 0)))
    return false;
  return true;
}

// Returns true only for NotifyCount at index 0, matched case-insensitively, with range 0 to
// SCRIPTS_NOTIFY_COUNT_MAX. Any other attribute gets the full 32-bit range and false, which
// callers read as no extra limit.
bool SCRIPTS_AttrIntRange(const char* name, uint32_t index, int64_t& least, int64_t& most, CDatString& what) {
  if (index == 0 && name && strcasecmp(name, "NotifyCount") == 0) {
    least = 0;
    most = SCRIPTS_NOTIFY_COUNT_MAX;
    what = CDatString();
    what.Appendf("value of the attribute \"%s\"", name);
    return true;
  }
  least = INT32_MIN;
  most = INT32_MAX;
  what = "value";
  return false;
}

// When no special range applies, any reading is accepted.
bool SCRIPTS_AttrReadingAccepted(const char* caption, const char* name, uint32_t index, int64_t reading) {
  int64_t least = 0, most = 0;
  CDatString what;
  if (!SCRIPTS_AttrIntRange(name, index, least, most, what) || (reading >= least && reading <= most)) return true;
  WIN_OkBox(caption, "The %s %lld is outside the range %lld to %lld; nothing is changed.", *what,
            static_cast<long long>(reading), static_cast<long long>(least), static_cast<long long>(most));
  return false;
}

// The current name is copied into a string of its own before ORB_SetTypedName runs the setter that
// writes the table.
void SCRIPTS_AttrSetName(IOrbAttrTable* table, uint32_t handle, const char* name) {
  const CDatString current(table->AttrTableGetName(handle));
  ORB_SetTypedName(*current, name, [table, handle](const char* text) { table->AttrTableSetName(handle, text); });
}

// Without a window handle nothing is set. Columns are added only to an empty list, each sized as
// its share of the window's width. For example, a 400-pixel list with share 0.25 gives a 100-pixel
// column.
void SCRIPTS_SetUpList(WListView* list, const SScriptsColumn* columns, uint32_t count) {
  HWND hwnd = list->WindowGetHandle();
  if (!hwnd) return;
  SendMessageA(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  if (RWinImageList* images = ORB_GetImageList()) list->ListSetImageList(images, true);
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  const double width = double(rect.right - rect.left);
  if (list->ListGetColumnCount() == 0)
    for (uint32_t i = 0; i < count; ++i) list->ListAddColumn(columns[i].title, uint32_t(width * columns[i].share));
}

void SCRIPTS_CopyItem(ROrbScriptsData::SScriptItem& from, ROrbScriptsData::SScriptItem& to) {
  to.className = from.className;
  to.abilityClass = from.abilityClass;
  to.startFrame = from.startFrame;
  to.thread = from.thread;
  // Parameters go through ParamListCopy rather than plain assignment.
  to.params.ParamListCopy(from.params);
  to.flags = from.flags;
}

const char* SCRIPTS_AttrTypeName(uint32_t type) {
  static const char* const kNames[] = {"Unknown", "Integer", "Float", "String", "Object"};
  // Any type past 4 is shown as "Unknown".
  return type < 5 ? kNames[type] : kNames[0];
}

const char* SCRIPTS_AttrTypeMenuEntry(uint32_t type) {
  static const char* const kEntries[] = {"Integer value", "Floating-point value", "Text string", "Object reference"};
  // Null for 0 and past 4, so callers can leave such types out of the menu.
  return type >= 1 && type <= 4 ? kEntries[type - 1] : nullptr;
}

const char* SCRIPTS_AttrTypeQuestion(uint32_t type) {
  static const char* const kQuestions[] = {
      "This change will reset the value for \"%s\" to integer zero.\nAre you sure you want to change this "
      "attribute's type to Integer?\n",
      "This change will reset the value for \"%s\" to float zero.\nAre you sure you want to change this "
      "attribute's type to Float?\n",
      "This change will reset the value for \"%s\" to the empty string.\nAre you sure you want to change this "
      "attribute's type to String?\n",
      "This change will reset the value for \"%s\" to object none.\nAre you sure you want to change this "
      "attribute's type to Object?\n",
  };
  return type >= 1 && type <= 4 ? kQuestions[type - 1] : nullptr;
}

// Tells whether switching type would lose something: true only when the value differs from its
// type's zero.
bool SCRIPTS_AttrHoldsValue(IOrbAttrTable* table, uint32_t handle) {
  switch (table->AttrTableGetType(handle)) {
    case IOrbAttrTable::ATTR_INT: return table->AttrTableGetInt(handle, 0) != 0;
    case IOrbAttrTable::ATTR_FLOAT: return table->AttrTableGetFloat(handle, 0.0f) != 0.0f;
    case IOrbAttrTable::ATTR_STRING: return *table->AttrTableGetString(handle, "") != '\0';
    case IOrbAttrTable::ATTR_OBJECT: return table->AttrTableGetObject(handle, nullptr) != nullptr;
    default: return false;
  }
}

void SCRIPTS_AttrSetZero(IOrbAttrTable* table, uint32_t handle, uint32_t type) {
  switch (type) {
    case IOrbAttrTable::ATTR_INT: table->AttrTableSetInt(handle, 0); break;
    case IOrbAttrTable::ATTR_FLOAT: table->AttrTableSetFloat(handle, 0.0f); break;
    case IOrbAttrTable::ATTR_STRING: table->AttrTableSetString(handle, ""); break;
    case IOrbAttrTable::ATTR_OBJECT: table->AttrTableSetObject(handle, nullptr); break;
    // An unknown type leaves the value as it is.
    default: break;
  }
}

const SAttrValueBox* SCRIPTS_AttrValueBox(uint32_t type) {
  static const SAttrValueBox kBoxes[] = {
      {"Attribute Integer Value", "Please type in a new integer value for \"%s\":", "0"},
      {"Attribute Float Value", "Please type in a new float value for \"%s\":", "0"},
      {"Attribute String Value", "Please type in a new string value for \"%s\":", ""},
  };
  // Object (4) has no typed-value box, so it gets null like any other type outside 1 to 3.
  return type >= 1 && type <= 3 ? &kBoxes[type - 1] : nullptr;
}

}  // namespace TRV
