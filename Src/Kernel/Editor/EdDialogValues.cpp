#include "Editor/EdDialogValues.h"

#include "Core/Controls.h"
#include "Core/WinBoxes.h"

namespace TRV {

void ED_ShowValue(CDatString& value, WEditBox* edit, const char* text) {
  // Copied first: the text may live in a box's buffer that the next call reuses.
  value = text;
  if (edit) edit->WindowSetText("%s", *value);
}

bool ED_AskValue(CDatString& value, WEditBox* edit, const char* caption, const char* prompt) {
  const char* text = WIN_InputBox(caption, *value, "%s", prompt);
  if (!text) return false;
  ED_ShowValue(value, edit, text);
  return true;
}

}  // namespace TRV
