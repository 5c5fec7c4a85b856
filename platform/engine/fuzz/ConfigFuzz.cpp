// Any bytes as a configuration file: parsing never crashes, and every key found
// respects the line rules (no line feed or carriage return, the line ends, in a
// section name, key or value, no '=' in a key), and
// the views of each section hold what its map holds. The same lines ended by
// carriage returns alone parse to the same sections, keys and values.
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "engine/Core.h"
#include "textline/LineEnd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FConfigFile file;
  file.Parse(reinterpret_cast<const char*>(Data), Size);
  {
    std::string cr;
    const char* p = reinterpret_cast<const char*>(Data);
    const char* end = p + Size;
    while (p < end) {
      const char* next;
      const char* eol = textline::LineEnd(p, end, &next);
      cr.append(p, eol).push_back('\r');
      p = next;
    }
    FConfigFile other;
    other.Parse(cr.data(), cr.size());
    if (other.SectionNames().Num() != file.SectionNames().Num()) std::abort();
    for (const FString& name : file.SectionNames()) {
      FConfigSection* a = file.FindSection(name);
      FConfigSection* b = other.FindSection(name);
      if (!a || !b || a->Num() != b->Num()) std::abort();
      std::vector<std::string> pairs;
      for (auto& pair : *a) pairs.push_back(pair.first.Std() + '=' + pair.second.Std());
      size_t at = 0;
      for (auto& pair : *b)
        if (pairs[at++] != pair.first.Std() + '=' + pair.second.Std()) std::abort();
    }
  }
  for (const FString& name : file.SectionNames()) {
    if (name.Std().find_first_of("\r\n") != std::string::npos) std::abort();
    FConfigSection* section = file.FindSection(name);
    if (!section) std::abort();
    for (auto& pair : *section) {
      if (pair.first.Std().find_first_of("=\r\n") != std::string::npos) std::abort();
      if (pair.second.Std().find_first_of("\r\n") != std::string::npos) std::abort();
      if (!section->Find(pair.first)) std::abort();
    }
    // The views of the section hold the same pairs, in the same order.
    const FConfigSectionView* view = file.FindSectionView(name);
    if (!view || view->Num() != static_cast<size_t>(section->Num())) std::abort();
    const FConfigSectionView::Pair* p = view->Begin;
    for (auto& pair : *section) {
      if (p->Key != pair.first.Std() || p->Value != pair.second.Std()) std::abort();
      ++p;
    }
  }
  return 0;
}
