// The editor dialogs' read-only displays: a value kept by the dialog and shown in
// an edit box, changed only through a box.
#pragma once

#include "Core/DatString.h"

namespace TRV {

class WEditBox;
struct STypedField;

// Stores `text` in `value` and shows it in `edit` (may be null).
void ED_ShowValue(CDatString& value, WEditBox* edit, const char* text);
// Asks with the input box (caption, the value as its text, prompt) for a new value
// of `field` (Core/TypedField.h); an answer the field holds is shown as
// ED_ShowValue does. False when cancelled or refused, leaving the value.
bool ED_AskValue(const STypedField& field, CDatString& value, WEditBox* edit, const char* caption,
                 const char* prompt);

}  // namespace TRV
