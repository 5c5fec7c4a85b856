// Pieces the file, folder and source-control commands share.
//
// Application thread only.
#pragma once

#include <string>
#include <vector>

#include "Core/TypedField.h"

namespace TRV {

class ROrbFile;
class ROrbFolder;
class ROrbObject;
class ROrbTreeItem;

// What an object's name box asks: a name (Core/TypedField.h), read by
// ED_AskObjectName before the object name rule. Each command that asks one
// declares it (FIELD_DeclareQuestion) under its box's caption.
inline constexpr STypedField ED_OBJECT_NAME_FIELD{0, 0, 0, "object", EFieldHolds::kName};
// Asks the name of an object of `file` in an input box (`caption`, proposing
// `initial`, prompting with `prompt`) until the user gives one that
// ED_OBJECT_NAME_FIELD's reader and then the object name rule
// (Orb/OrbObjectName.h) take, or cancels: a refused name, an empty one too, is
// said in an OK box with its reason before asking again. `itself`
// is the object being renamed (its own name is no clash); null otherwise. False
// on Cancel.
bool ED_AskObjectName(std::string& result, ROrbFile* file, const ROrbObject* itself, const char* caption,
                      const char* initial, const char* prompt);
// The OK box refusing a name: `reason` (from the rule) as a sentence, then "Please
// choose another name." when `again`.
void ED_ShowNameRefusal(const char* caption, const char* reason, bool again);

// The item's path on disk (its full name from the root), as the messages show it.
std::string ED_ItemPath(ROrbTreeItem* item);

// The files and the sub-folders directly under `folder`, each in tree order. The
// folder walks take them first, since reloading a file changes the children.
void ED_FolderChildren(ROrbFolder* folder, std::vector<ROrbFile*>& files, std::vector<ROrbFolder*>& folders);

// Reads `file` again from disk inside a loading batch of its workspace (opened
// only when none is in progress) and posts the item event 3 on it. When the read
// fails (the file was removed or damaged outside) an OK box with `caption` names
// the file and the reason; the objects in memory and their unsaved changes stay.
// True when the file was read.
bool ED_ReloadFileInBatch(ROrbFile* file, const char* caption);
// The OK box of a failed reload of `file`: its path and the reason.
void ED_ShowReloadFailure(ROrbFile* file, const char* caption);

// Whether the last look-up of an item in the workspace's source-control database
// failed on a record that cannot be read: the item may well be in source
// control, and is not taken for one that is not.
bool ED_VssLookupDamaged(ROrbTreeItem* item);
// What the database said of that failure, naming the record and why it is
// damaged; "" when it said nothing.
std::string ED_VssLookupFailureText(ROrbTreeItem* item);

}  // namespace TRV
