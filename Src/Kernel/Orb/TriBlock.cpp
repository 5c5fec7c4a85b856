#include "Orb/TriBlock.h"

#include "Orb/ModelBlock.h"

namespace TRV {

bool ORB_ReadRestOfBlock(IFileRead* file, TDatArray<uint8_t>& bytes, const char* owner) {
  bytes.Clear();
  if (!file) {
    ORB_LogBlockRefused(owner, "no stream");
    return false;
  }
  uint32_t position = file->FileTell();
  uint32_t total = file->FileSize();
  return ORB_ReadBlockBytes(file, total > position ? total - position : 0, bytes, owner);
}

}  // namespace TRV
