#include "Editor/EdDialogValues.h"

#include "Core/Controls.h"
#include "Core/TypedField.h"
#include "Core/WinBoxes.h"

namespace TRV {

void ED_ShowValue(CDatString& value, WEditBox* edit, const char* text) {
  // Copied first: the text may live in a box's buffer that the next call reuses.
  value = text;
  if (edit) edit->WindowSetText("%s", *value);
}

bool ED_AskValue(const STypedField& field, CDatString& value, WEditBox* edit, const char* caption,
                 const char* prompt) {
  CDatString typed;
  double number = 0.0;
  if (!FIELD_Ask(field, caption, *value, prompt, typed, number)) return false;
  ED_ShowValue(value, edit, *typed);
  return true;
}

}  // namespace TRV
