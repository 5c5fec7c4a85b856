// Whether the application is the one the user works in. The scripted user switches
// it (win32::ScriptedUser::SetAppActive); layers whose devices belong to the
// foreground application (input) follow it.
#pragma once

#include <cstdint>

namespace win32 {

// True while the application is active.
bool IsAppActive();
// How many times the application has been sent to the background since the process
// started. Two equal readings mean no deactivation happened in between, even when
// the application is active at both.
uint32_t AppDeactivations();

}  // namespace win32
