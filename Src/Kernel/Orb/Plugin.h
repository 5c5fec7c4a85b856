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
// characters); a folder whose path the system does not take, and one that is
// there but cannot be opened (no read permission), is named in a warning.
// Each file is copied once into sealed memory, and the copy is what is checked,
// tried and loaded: a file renamed or written over after it was checked never
// reaches the loader. Its library header, segments, relocation tables and
// start-up lists are held to its size and to its own memory (a file cut short
// would be mapped past its end; a damaged table has the loader write or protect
// the program's memory); then it is loaded once in a process of the trial program
// (TrvPluginTrial, beside the library's own file), started afresh so that nothing
// an earlier plug-in installed here reaches it, through its start-up and its
// unloading, within TRV_PLUGIN_TRIAL_SECONDS seconds (20 when unset); a missing
// trial program skips every plug-in, naming the program and why. A file that
// cannot be opened, is no sound library or that the loader refuses or gives up on
// (in the loader's own words), and a plug-in whose start-up or end throws,
// crashes, hangs or ends the program, is skipped, named with why in a warning
// ("PLG_Init: the plug-in PATH was skipped: WHY", an alert), and the others load;
// each loaded one is named in
// the log. Memory that runs out for a plug-in is the kernel's out-of-memory report
// (MEM_OutOfMemory, naming the plug-in), as is memory that runs out in a
// plug-in's initialisers (which end the program at once, see CMemNoUnwind).
// The loader knows each plug-in by its copy's name ("/proc/self/fd/N"), which is
// what a module's file name gives for it; the symbol service reads the copy, so
// a crash report names a plug-in's symbols, source files and lines. A process a
// plug-in's start-up starts in its trial (a helper, a forked child) is not the
// trial: how it ends, and how long it lives, are not the plug-in's. Calling it twice
// loads the same copies again (the loader counts them) and keeps both handles.
// Always true.
bool PLG_Init(const char* folder);
// Unloads every loaded plug-in in load order and empties the list. Classes and
// commands a plug-in registered stay listed; nothing may use them afterwards.
// While a thread a plug-in's start-up started still runs, no plug-in is unloaded
// (their code and data stay, their ends do not run): they are counted by
// PLG_GetStillLoadedCount. Always true.
bool PLG_Shutdown();
// Number of plug-ins loaded.
uint32_t PLG_GetPluginCount();
// Number of plug-ins PLG_Shutdown left loaded because their threads still ran.
// A host with any ends its process, once its own end is done, without running
// its exit handlers and static destructors (as _exit does): they would tear down
// what such a thread may use.
uint32_t PLG_GetStillLoadedCount();

}  // namespace TRV
