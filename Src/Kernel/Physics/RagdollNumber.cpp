/*
 * Parses a leading number with strtod, keeping it only when its float conversion is finite.
 */
#include "Physics/RagdollNumber.h"

#include <cmath>
#include <cstdlib>

namespace TRV {

bool RagdollReadFinite(const char* text, float& value) {
  if (!text) return false;
  char* end = nullptr;
  const float read = float(std::strtod(text, &end));
  if (end == text || !std::isfinite(read)) return false;
  value = read;
  return true;
}

}  // namespace TRV
