// Any text through appAtoi and appAtof: no undefined arithmetic (the sanitizers
// watch), appAtoi agrees with a 64-bit reading clamped to int32, and appAtof
// (which reads short decimals its own way) with the library bit for bit.
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string text(reinterpret_cast<const char*>(Data), Size);
  int32_t v = appAtoi(text.c_str());
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  double d = appAtof(text.c_str()), want = strtod_l(text.c_str(), nullptr, c);
  if (std::memcmp(&d, &want, sizeof d) != 0 && !(d != d && want != want)) std::abort();  // NaNs may differ in payload
  // Reference: strtoll saturates at the int64 range, which clamps the same way.
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  long long ref = 0;
  if ((*p >= '0' && *p <= '9') || ((*p == '+' || *p == '-') && p[1] >= '0' && p[1] <= '9')) ref = std::strtoll(p, nullptr, 10);
  if (ref > INT32_MAX) ref = INT32_MAX;
  if (ref < INT32_MIN) ref = INT32_MIN;
  if (v != ref) std::abort();
  return 0;
}
