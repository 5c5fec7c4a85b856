#include "Crypto/LimbMathAdx.h"


namespace TRV::limb {

bool HaveAdx() {
#if defined(__x86_64__)
  static const bool have = __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("adx");
  return have;
#else
  return false;
#endif
}

}  // namespace TRV::limb
