// The allocation monitor: finds the import slots of KERNEL32.DLL's memory
// functions in every PE module of the process.
#include <atomic>
#include <cstring>

#include "Core/Log.h"
#include "Core/PeImage.h"
#include "Core/Sys.h"

namespace TRV {

namespace {

struct SMonitoredFunction {
  const char* name;
  int slot;
};
const SMonitoredFunction kFunctions[] = {
    {"VirtualAlloc", CSysAllocMonitor::SLOT_VIRTUALALLOC},
    {"VirtualAllocEx", CSysAllocMonitor::SLOT_VIRTUALALLOCEX},
    {"HeapAlloc", CSysAllocMonitor::SLOT_HEAPALLOC},
    {"HeapFree", CSysAllocMonitor::SLOT_HEAPFREE},
};

TDatArray<CSysAllocMonitor>& Records() {
  static TDatArray<CSysAllocMonitor> records;
  return records;
}

// The entry of each function as first found, shared by all modules.
uint32_t gSavedEntry[CSysAllocMonitor::SLOT_COUNT];
// Bytes requested through the monitored HeapAlloc.
std::atomic<uint32_t> gMemSize{0};

}  // namespace

bool SYS_AllocMonitorInit() {
  TDatArray<CSysAllocMonitor>& records = Records();
  records.Clear();
  for (uint32_t& e : gSavedEntry) e = 0;
  gMemSize = 0;

  TDatArray<SSysModuleInfo> modules;
  uint32_t count = SYS_GetCurrentProcessModules(modules);
  for (uint32_t m = 0; m < count; ++m) {
    SPeInfo info;
    if (!PE_GetInfo(reinterpret_cast<uintptr_t>(modules[m].base), &info, false, modules[m].size)) continue;
    uint32_t index = records.AddDefault(1);
    CSysAllocMonitor& record = records[index];
    record.name = *modules[m].name;
    record.base = modules[m].base;
    record.size = modules[m].size;
    for (const SMonitoredFunction& f : kFunctions) {
      uint32_t* slot = PE_GetImportThunk(&info, "KERNEL32.DLL", f.name);
      if (!slot) continue;
      uint32_t present;
      std::memcpy(&present, slot, sizeof(present));
      record.slots[f.slot].slot = slot;
      record.slots[f.slot].saved = present;
      if (gSavedEntry[f.slot] && gSavedEntry[f.slot] != present)
        LOG_Logf("CSysAllocMonitor::InitThunk: Thunk desync");
      gSavedEntry[f.slot] = present;
      // A 32-bit slot cannot hold the address of a hook in this 64-bit process:
      // the slot is recorded but not changed.
      LOG_Logf("CSysAllocMonitor::InitThunk: %s %s at 0x%08X left as it is", *record.name, f.name, present);
    }
  }
  if (records.GetCount() == 0)
    LOG_Logf("SYS_AllocMonitorInit: no module of this process is a PE image; nothing is monitored");
  return true;
}

bool SYS_AllocMonitorShutdown() {
  // Slots are only ever recorded, never changed (see SYS_AllocMonitorInit), so
  // there is nothing to put back; the records and the total stay.
  return true;
}

uint32_t SYS_AllocMonitorGetMemSize() { return gMemSize; }

const TDatArray<CSysAllocMonitor>& SYS_AllocMonitorGetRecords() { return Records(); }

}  // namespace TRV
