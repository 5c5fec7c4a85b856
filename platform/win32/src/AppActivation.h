// Internal: the scripted user reports each switch of the application to the
// background here.
#pragma once

namespace win32 {
void NoteAppDeactivated();
}  // namespace win32
