// A plug-in as authors write them, with thread-local data: while it loads it
// registers a command on the library's file class that writes and reads its
// thread's buffer (TRV_TLS_BYTES bytes, zero-filled, plus a few that start set), and
// takes the command back as it unloads.

#include <cstdint>

#include "Core/Class.h"
#include "Orb/OrbFile.h"

namespace tlsplugin {

using namespace TRV;

thread_local char sBuffer[TRV_TLS_BYTES];
thread_local int32_t sSeed = 40;  // the part of the thread-local data the file holds

int32_t TlsAnswer(RObject*) {
  sBuffer[0] = 1;
  sBuffer[TRV_TLS_BYTES - 1] = 1;
  int32_t sum = 0;
  for (char c : sBuffer) sum += c;
  return sSeed + sum;  // 42 when the buffer started zero-filled
}

struct SPluginLoad {
  SPluginLoad() { ROrbFile::StaticGetClass()->RegisterCommand(&TlsAnswer, "int", "TlsAnswer", "()"); }
  ~SPluginLoad() { ROrbFile::StaticGetClass()->UnregisterCommand("TlsAnswer", &TlsAnswer); }
} sPluginLoad;

}  // namespace tlsplugin
