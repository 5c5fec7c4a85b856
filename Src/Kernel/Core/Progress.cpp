// Process-wide progress state, its stack and its spies.
#include "Core/Progress.h"

namespace TRV {

namespace {

constexpr uint32_t kSpySlots = 16;

// Constant-initialised, so that static initialisers of other files may report.
constinit SLibProgress sProgress;
constinit TDatArray<SLibProgress> sStack;
constinit ILibProgressSpy* sSpies[kSpySlots] = {};

}  // namespace

uint32_t LIB_AddProgressSpy(ILibProgressSpy* spy) {
  for (uint32_t slot = 0; slot < kSpySlots; ++slot) {
    if (sSpies[slot]) continue;
    sSpies[slot] = spy;
    if (spy) spy->ProgressSpyUpdate(sProgress.percent, *sProgress.text, *sProgress.title);
    return slot + 1;
  }
  return 0;
}

void LIB_RemoveProgressSpy(uint32_t handle) {
  if (handle >= 1 && handle <= kSpySlots) sSpies[handle - 1] = nullptr;
}

void LIB_SetProgress(uint32_t percent, const char* text, const char* title) {
  sProgress.percent = percent;
  if (text) sProgress.text = text;
  if (title) sProgress.title = title;
  // The spies get the stored copies: a caller may pass the stored texts
  // themselves, whose old blocks storing has just freed.
  const char* shownText = text ? *sProgress.text : nullptr;
  const char* shownTitle = title ? *sProgress.title : nullptr;
  for (ILibProgressSpy* spy : sSpies)
    if (spy) spy->ProgressSpyUpdate(percent, shownText, shownTitle);
}

void LIB_PushProgress() { sStack.AddItem(sProgress); }

void LIB_PopProgress() {
  const uint32_t count = sStack.GetCount();
  if (count == 0) return;
  sProgress = std::move(sStack[count - 1]);
  sStack.Remove(count - 1, 1);
  for (ILibProgressSpy* spy : sSpies)
    if (spy) spy->ProgressSpyUpdate(sProgress.percent, *sProgress.text, *sProgress.title);
}

const SLibProgress& LIB_GetProgress() { return sProgress; }
uint32_t LIB_GetProgressDepth() { return sStack.GetCount(); }

}  // namespace TRV
