// Process-wide progress of long operations (reading a workspace, loading files,
// building levels of detail): a percentage, the text of the current step and the
// caption of the whole operation, told to up to 16 observers. A stack saves and
// restores the state around nested work.
#pragma once

#include <cstdint>

#include "Core/DatString.h"

namespace TRV {

// An observer of the progress state.
class ILibProgressSpy {
 public:
  // `percent` 0 to 100; a null `text` or `title` means unchanged.
  virtual void ProgressSpyUpdate(uint32_t percent, const char* text, const char* title) = 0;

 protected:
  virtual ~ILibProgressSpy() = default;
};

struct SLibProgress {
  uint32_t percent = 0;  // 0 to 100
  CDatString text;       // the current step, e.g. "Loading files..."
  CDatString title;      // the whole operation, e.g. "Loading Workspace"
};

// Registers `spy` (not owned) in the first free of 16 slots and, when it is not
// null, tells it the current state at once. Returns the slot 1..16, 0 when all are
// taken. Registering null takes no slot but still returns its number.
uint32_t LIB_AddProgressSpy(ILibProgressSpy* spy);
// Empties slot `handle`; other values are ignored. The spy is not called.
void LIB_RemoveProgressSpy(uint32_t handle);
// Stores `percent` and whichever texts are not null, then tells every spy the
// arguments as given (nulls included).
void LIB_SetProgress(uint32_t percent, const char* text, const char* title);
// Saves a copy of the current state on the stack; spies are not called.
void LIB_PushProgress();
// Restores the top of the stack and tells every spy (texts never null); nothing
// happens when the stack is empty.
void LIB_PopProgress();
// The current state.
const SLibProgress& LIB_GetProgress();
// Depth of the progress stack.
uint32_t LIB_GetProgressDepth();

}  // namespace TRV
