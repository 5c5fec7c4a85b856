// The editor's entry points, called by the studio host from its init, each idle
// pass and shut-down, and the getters through which the editor's windows reach the
// editor state. The open workspace and the shown entity are reached through
// ED_GetWorkspace and ED_GetEntity (Orb/OrbEditorServices.h), which the editor
// serves while it runs.
//
// Application thread only.
#pragma once

#include "Orb/OrbEditorServices.h"
#include "win32/FileStamp.h"

namespace TRV {

class IMnuItem;
class WEdMainWindow;
class WWindow;

// Hands the crash-mail preferences over, makes the main window (shown maximised,
// the loop's main window), starts Direct3D (a failure is fatal: "Unable to
// initialize DirectX 8 graphics"), restores the file dialogs' folder, reopens the
// last workspace when the user asked for it, and serves the editor services. True.
bool ED_Init();
// One editor pass: advances the workspace clock and releases idle object data, and
// while the render window is active ticks the entity window, updates the render
// window and asks for its repaint. Nothing while the application is inactive (and
// not ticking in the background), minimised, or there is no main window. True.
bool ED_Tick();
// Stops Direct3D, destroys the main window (closing the workspace) and puts back
// the editor services found at ED_Init. True.
bool ED_Shutdown();

// The main window; null before ED_Init and after ED_Shutdown.
WEdMainWindow* ED_GetMainWindow();
// The editor's windows, each null when absent or without a main window.
WWindow* ED_GetWorkspaceWindow();
WWindow* ED_GetEntityWindow();
WWindow* ED_GetRenderWindow();
// The root of the menu tree from the menu file; null when it did not load.
IMnuItem* ED_GetMenuRoot();

// The studio's question before a save replaces what another program did to a
// file since the studio read or wrote it (see win32::FileSave::Begin): the
// change's question in a Yes/No box "Save File"; true for Yes. ED_Init installs
// it as the question of every save, ED_Shutdown takes it away.
bool ED_AskFileChange(const win32::FileChange& change);

}  // namespace TRV
