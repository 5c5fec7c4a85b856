// A monitor that reports changes below the working folder (file and folder names,
// sizes, last-write times) on a worker thread, once per burst of changes.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"

namespace TRV {

// One change. The monitor reports only that something changed: the array it hands
// to its callback stays empty.
struct SDiskChangeEvent {
  uint32_t action;  // what happened (unused)
  CDatString name;  // what it happened to (unused)
};

typedef void (*DiskChangeCallback)(void* parameter, TDatArray<SDiskChangeEvent>& events);

// With a callback: starts the monitor on the working folder and every folder below
// it (and below folders made later) if it is not running, then makes `callback`
// the one to call (a running monitor keeps the parameter it was started with).
// With null: stops the monitor, waiting for its thread to end, and forgets the
// callback. Changes less than 250 ms apart make one burst, reported by one call on
// the monitor's thread after the last of them; the callback must not touch library
// state without synchronisation of its own. A callback may stop the monitor.
// A folder whose name holds '\' is not watched (nor anything below it); each is
// named in the log on the application's thread: those found at start at once,
// those made later at the next call. Always true.
bool DISK_ChangeMonitor(DiskChangeCallback callback, void* parameter);

}  // namespace TRV
