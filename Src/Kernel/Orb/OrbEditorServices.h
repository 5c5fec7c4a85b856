// The editor services that the object model, the entity runtime and the abilities
// reach: the entity the editor shows, the open workspace and the Select Entry box.
//
// The editor installs a table of hooks when it starts (ORB_SetEditorServices);
// everything below the editor calls only the ED_ functions here, which forward to
// the table. Without a table, or for a null hook, there is no entity and no
// workspace, and the box logs a warning naming its caption and prompt and answers
// cancel. Tests install their own table.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Str.h"

namespace TRV {

class REntEntity;
class RObject;
class ROrbTreeItem;
class ROrbWorkspaceFolder;

// Accepts an entry of the Select Entry box.
typedef bool (*ED_EntryFilter)(RObject* entry);

// Flags of the Select Entry box.
enum : uint32_t {
  ED_BOX_NO_ENTRY_ALLOWED = 16,  // confirming with no entry chosen is a valid answer
};

struct SOrbEditorServices {
  // The entity shown in the entity window; null when none.
  REntEntity* (*getEntity)() = nullptr;
  // The open workspace; null when none.
  ROrbWorkspaceFolder* (*getWorkspace)() = nullptr;
  // The Select Entry box with its prompt already formatted: true with the chosen
  // entry in `result` (null possible with ED_BOX_NO_ENTRY_ALLOWED); false with
  // `result` null when cancelled.
  bool (*workspaceBox)(RObject*& result, const char* caption, ROrbTreeItem* root, RObject* current,
                       ED_EntryFilter filter, uint32_t flags, const char* prompt) = nullptr;
};

// Installs `services` (null: the defaults) and returns the table installed before
// (null for the defaults). The table is the caller's and must outlive its use.
const SOrbEditorServices* ORB_SetEditorServices(const SOrbEditorServices* services);

REntEntity* ED_GetEntity();
ROrbWorkspaceFolder* ED_GetWorkspace();
// The modal Select Entry box over the tree below `root` (null: the whole open
// workspace), starting at `current` (may be null), offering what `filter` accepts
// (null: everything); the prompt is `format` with its arguments (STR_Va rules).
// True with the choice in `result`; false with `result` null when cancelled.
bool ED_WorkspaceBox(RObject*& result, const char* caption, ROrbTreeItem* root, RObject* current,
                     ED_EntryFilter filter, uint32_t flags, const char* format, ...) TRV_PRINTF(7, 8);

}  // namespace TRV
