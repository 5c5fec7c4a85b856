// Small pieces shared by the scripts editor's dialog and list views: asking for a
// text, reading the numbers the user types, copying an item.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Ent/OrbScripts.h"

namespace TRV {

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
// The number at the start of `text` as atof reads it; false, leaving `value`
// alone, when it is not finite ("nan", "inf", "1e99").
bool SCRIPTS_TextFinite(const char* text, float& value);
// The number at the start of `text` as atoi reads it; false, leaving `value`
// alone, when it is outside 0..65535 (the files keep such numbers in 16 bits).
bool SCRIPTS_TextIndex16(const char* text, uint32_t& value);
// Gives `list` (once it has a window) full-row select, sub-item images and grid
// lines, the workspace's image list and, when it has none yet, the `count` columns.
void SCRIPTS_SetUpList(WListView* list, const SScriptsColumn* columns, uint32_t count);
// Makes `to` a copy of `from`: class name, class, start frame, thread, parameters
// (ParamListCopy) and flags. Run inside the edit pair of `to`'s script.
void SCRIPTS_CopyItem(ROrbScriptsData::SScriptItem& from, ROrbScriptsData::SScriptItem& to);

}  // namespace TRV
