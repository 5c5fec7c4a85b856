/*
 * Forwards each ED_ call to the hook table that ORB_SetEditorServices stores in one file-level
 * pointer; with no table or no hook the answer is null, or a logged cancel for the box.
 */
#include "Orb/OrbEditorServices.h"

#include <cstdarg>
#include <string>

#include "Core/Log.h"

namespace TRV {

namespace {

const SOrbEditorServices* gServices = nullptr;

}  // namespace

const SOrbEditorServices* ORB_SetEditorServices(const SOrbEditorServices* services) {
  // The previous table is handed back so that a caller can put it back afterwards.
  const SOrbEditorServices* previous = gServices;
  gServices = services;
  return previous;
}

REntEntity* ED_GetEntity() { return gServices && gServices->getEntity ? gServices->getEntity() : nullptr; }

ROrbWorkspaceFolder* ED_GetWorkspace() {
  return gServices && gServices->getWorkspace ? gServices->getWorkspace() : nullptr;
}

bool ED_WorkspaceBox(RObject*& result, const char* caption, ROrbTreeItem* root, RObject* current,
                     ED_EntryFilter filter, uint32_t flags, const char* format, ...) {
  result = nullptr;
  // The prompt is formatted into a buffer of its own: the hook may format again.
  va_list args;
  va_start(args, format);
  const std::string promptText = STR_VaString(format, args);
  va_end(args);
  const char* prompt = promptText.c_str();
  if (!gServices || !gServices->workspaceBox) {
    LOG_Warnf("%s: %s (no workspace box; cancelled)", caption ? caption : "", prompt);
    return false;
  }
  // The hook writes into a local, so `result` stays null whenever the hook answers false, whatever
  // it stored.
  RObject* chosen = nullptr;
  if (!gServices->workspaceBox(chosen, caption ? caption : "", root, current, filter, flags, prompt)) return false;
  result = chosen;
  return true;
}

}  // namespace TRV
