// Pieces the file, folder and source-control commands share.
//
// Application thread only.
#pragma once

namespace TRV {

class ROrbFile;

// Reads `file` again from disk inside a loading batch of its workspace (opened
// only when none is in progress) and posts the item event 3 on it. When the read
// fails (the file was removed or damaged outside) an OK box with `caption` names
// the file and the reason; the objects in memory and their unsaved changes stay.
// True when the file was read.
bool ED_ReloadFileInBatch(ROrbFile* file, const char* caption);

}  // namespace TRV
