// Entity parameter strings come from what a user types and from blueprints others
// write. Arbitrary text is parsed; every pair kept has a name and a value, and the
// condition test runs on the same text against the list. No crash, no hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Ent/EntityParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TRV::CEntityParams params;
  params.Parse(text.c_str());
  for (uint32_t i = 0; i < params.GetCount(); ++i)
    if (!params.GetName(i).GetHandle() || !params.GetValue(i).GetHandle()) __builtin_trap();
  params.Matches(text.c_str());
  TRV::ENT_AttachAxes(text.c_str());
  return 0;
}
