// The multiply-accumulate row of the limb layer with two independent carry chains
// (mulx, adcx, adox), for processors that have them. Internal to the Crypto
// component; the portable MulAdd1 in LimbMath.h gives the same results everywhere.
#pragma once

#include <cstdint>

namespace TRV::limb {

// True when the processor has the instructions of MulAdd1Adx (BMI2 and ADX).
bool HaveAdx();

// r[0..n) += a[0..n) x b; returns the carry limb. The same as MulAdd1; only call it
// when HaveAdx() is true.
uint64_t MulAdd1Adx(uint64_t* r, const uint64_t* a, uint32_t n, uint64_t b);

}  // namespace TRV::limb
