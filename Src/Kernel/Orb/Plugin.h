// The plug-in loader: plug-ins are shared libraries with the extension "tpi" that
// extend the library purely through their static initialisers (classes, commands,
// menu entries register themselves while the library loads). The loader only loads
// and unloads them; it looks up no symbol and calls nothing in them. The host calls
// PLG_Init once after start-up and PLG_Shutdown before it ends.
#pragma once

#include <cstdint>

namespace TRV {

// Loads every "*.tpi" file (any case) in `folder` ("." when null) and all its
// sub-folders, in the order DISK_FindFiles lists them: the folder's own files by
// name, then each sub-folder's, depth first. Files at paths of any length the
// system takes are loaded, not only those DISK_FindFiles gives back (259
// characters); a folder whose path the system does not take is named in a warning.
// Before a file is loaded, its library header is checked against the file's size
// (a file cut short would be mapped past its end and crash the program), and it is
// loaded once in a child process: a file that is no sound library, and a plug-in
// whose start-up throws, crashes or ends the program, is skipped, named with why
// in a warning (an alert), and the others load. Any other file that does not load is skipped
// without a message, unless memory ran out
// for it: that is the kernel's out-of-memory report (MEM_OutOfMemory, naming the
// plug-in), as is memory that runs out in a plug-in's initialisers (which end the
// program at once, see CMemNoUnwind). Calling it twice loads the files again and
// keeps both handles. Always true.
bool PLG_Init(const char* folder);
// Unloads every loaded plug-in in load order and empties the list. Classes and
// commands a plug-in registered stay listed; nothing may use them afterwards.
// Always true.
bool PLG_Shutdown();
// Number of plug-ins loaded.
uint32_t PLG_GetPluginCount();

}  // namespace TRV
