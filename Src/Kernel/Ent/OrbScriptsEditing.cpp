#include "Ent/OrbScriptsEditing.h"

#include <cmath>

#include "Core/ListView.h"
#include "Core/WinBoxes.h"
#include "Orb/OrbImageList.h"
#include "win32/Windows.h"

namespace TRV {

CDatString SCRIPTS_Ask(const char* caption, const char* text, const char* prompt, bool& answered) {
  CDatString initial(text);
  char* answer = WIN_InputBox(caption, *initial, "%s", prompt);
  answered = answer != nullptr;
  return CDatString(answer ? answer : "");
}

bool SCRIPTS_TextFinite(const char* text, float& value) {
  const float read = ABIL_TextFloat(text);
  if (!std::isfinite(read)) return false;
  value = read;
  return true;
}

bool SCRIPTS_TextIndex16(const char* text, uint32_t& value) {
  const int32_t read = ABIL_TextInt(text);
  if (read < 0 || read > 65535) return false;
  value = uint32_t(read);
  return true;
}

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
  to.params.ParamListCopy(from.params);
  to.flags = from.flags;
}

}  // namespace TRV
