// Out-of-line parts of the containers.
#include "Core/DatArray.h"

#include <cstdlib>

#include "Core/Lib.h"

namespace TRV {

void DAT_ArrayTooLarge() {
  LIB_Errorf("%s", "TDatArray: Too many elements");
  std::abort();
}

}  // namespace TRV
