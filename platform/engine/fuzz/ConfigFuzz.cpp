// Any bytes as a configuration file: parsing never crashes, and every key found
// respects the line rules (no line break in a key or value, no '=' in a key).
#include <cstdlib>
#include <cstring>

#include "engine/Core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FConfigFile file;
  file.Parse(reinterpret_cast<const char*>(Data), Size);
  for (const FString& name : file.SectionNames()) {
    if (name.Std().find('\n') != std::string::npos) std::abort();
    FConfigSection* section = file.FindSection(name);
    if (!section) std::abort();
    for (auto& pair : *section) {
      if (pair.first.Std().find_first_of("=\n") != std::string::npos) std::abort();
      if (pair.second.Std().find('\n') != std::string::npos) std::abort();
      if (!section->Find(pair.first)) std::abort();
    }
  }
  return 0;
}
