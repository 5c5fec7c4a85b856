// Feeds arbitrary text to the string, path, wildcard and digest helpers, which
// take names and paths from files and command lines.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Core/Hash.h"
#include "Core/Str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  const char* text = input.c_str();  // cut at the first NUL, as C callers see it

  TRV::STR_Hash(text);
  TRV::STR_Hashi(text);
  TRV::STR_TrimWhitespace(text);
  TRV::STR_Xtoi(text);
  TRV::STR_Ctoi(text);
  for (const char* p = text; *p;) {
    uint32_t length = 0;
    TRV::STR_Literal(p, &length);
    p += length ? length : 1;
  }
  for (bool flag : {false, true}) {
    TRV::STR_FilePath(text, flag);
    TRV::STR_FileRoot(text, flag);
  }
  TRV::STR_FileExt(text);
  TRV::STR_FileSuggestedExt(text, "orb");
  TRV::STR_FileForcedExt(text, "orb");
  TRV::STR_FileForcedExt(TRV::STR_FileRoot(text, false), nullptr);
  TRV::STR_AnsiToWide(text);
  TRV::STR_WideToAnsi(TRV::STR_AnsiToWide(text));

  // The first line is a pattern, the rest a name.
  const size_t split = input.find('\n');
  if (split != std::string::npos) {
    std::string pattern = input.substr(0, split);
    TRV::STR_FileWild(pattern.c_str(), input.c_str() + split + 1);
  }

  TRV::TDatArray<uint8_t> digest;
  TRV::MEM_OneWayHash(TRV::MEM_ONEWAYHASH_MD5, data, uint32_t(size), digest);
  TRV::MEM_OneWayHash(TRV::MEM_ONEWAYHASH_BYTESUM, data, uint32_t(size), digest);
  return 0;
}
