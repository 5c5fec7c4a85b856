#include "Crypto/LimbMathAdx.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace TRV::limb {

bool HaveAdx() {
#if defined(__x86_64__)
  // Leaf 7 of cpuid: BMI2 is bit 8 and ADX bit 19 of EBX (asked directly, since not
  // every compiler's feature test knows ADX).
  static const bool have = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return (ebx & (1u << 8)) != 0 && (ebx & (1u << 19)) != 0;
  }();
  return have;
#else
  return false;
#endif
}

}  // namespace TRV::limb
