/*
 * Reports whether the application is active, taken from the session, and how often it was
 * deactivated, counted as the scripted user reports each switch. GetTickCount measures
 * milliseconds from the program's start.
 */
#include "win32/AppState.h"

#include "AppActivation.h"
#include "Session.h"
#include "win32/SysInfoApi.h"

#include <chrono>

namespace win32 {
namespace {
uint32_t g_deactivations = 0;
const auto g_start = std::chrono::steady_clock::now();
}  // namespace

bool IsAppActive() { return detail::S().appActive; }

uint32_t AppDeactivations() { return g_deactivations; }

void NoteAppDeactivated() { ++g_deactivations; }

}  // namespace win32

DWORD GetTickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  win32::g_start);
  return static_cast<DWORD>(ms.count());
}
