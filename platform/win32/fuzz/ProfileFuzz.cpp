// A profile file is outside input: any bytes must read without harm, and a key
// written into them must read back, whatever the file held before. The same
// lines ended by carriage returns alone read the same, and the index that splits
// the file once answers every key as the one-key reader does.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "textline/LineEnd.h"
#include "win32/Profile.h"

namespace {

// The names of a NUL-separated list as the profile functions return it.
std::vector<std::string> Names(const char* list, DWORD length) {
  std::vector<std::string> names;
  for (DWORD at = 0; at < length;) {
    size_t n = strnlen(list + at, length - at);
    names.emplace_back(list + at, n);
    at += DWORD(n) + 1;
  }
  return names;
}

// The lines of bytes, each ended by a carriage return alone, whatever ended it.
std::string WithCrLineEnds(const uint8_t* data, size_t size) {
  std::string out;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  while (p < end) {
    const char* next;
    const char* eol = textline::LineEnd(p, end, &next);
    out.append(p, eol).push_back('\r');
    p = next;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char buffer[4096];
  DWORD n = ProfileImageGetString(data, size, nullptr, nullptr, "", buffer, sizeof buffer);
  std::vector<std::string> sections = Names(buffer, n);
  std::string app = "Fuzz", key = "Key";
  const ProfileImageIndex index(data, size);
  for (size_t s = 0; s < sections.size() && s < 8; ++s) {
    n = ProfileImageGetString(data, size, sections[s].c_str(), nullptr, "", buffer, sizeof buffer);
    std::vector<std::string> keys = Names(buffer, n);
    if (index.HasKeys(sections[s]) != !keys.empty()) abort();
    for (size_t k = 0; k < keys.size() && k < 8; ++k) {
      // A value that fits the buffer, looked up by the names as listed (a name
      // cut at a NUL byte may name no key: then the default comes back).
      static const char kDefault[] = "\x7f?";
      std::string value;
      n = ProfileImageGetString(data, size, sections[s].c_str(), keys[k].c_str(), kDefault, buffer, sizeof buffer);
      const std::string got(buffer, n);
      if (n < sizeof buffer - 1 &&
          (index.Get(sections[s], keys[k], value) ? value != got : got != kDefault))
        abort();
      ProfileImageGetString(data, size, sections[s].c_str(), keys[k].c_str(), "d", buffer, 7);
      if (s == 0 && k == 0) {
        app = sections[s];
        key = keys[k];
      }
    }
  }
  // Short buffers for the lists as well.
  ProfileImageGetString(data, size, nullptr, nullptr, "", buffer, 3);
  ProfileImageGetString(data, size, app.c_str(), nullptr, "", buffer, 2);

  // The same lines ended by carriage returns alone hold the same sections, and
  // the first one the same keys and values; a key written into them is written
  // with the file's own line end.
  {
    const std::string cr = WithCrLineEnds(data, size);
    static char other[4096];
    DWORD a = ProfileImageGetString(data, size, nullptr, nullptr, "", buffer, sizeof buffer);
    DWORD b = ProfileImageGetString(cr.data(), cr.size(), nullptr, nullptr, "", other, sizeof other);
    if (a != b || memcmp(buffer, other, a) != 0) abort();
    if (!sections.empty()) {
      a = ProfileImageGetString(data, size, app.c_str(), nullptr, "", buffer, sizeof buffer);
      b = ProfileImageGetString(cr.data(), cr.size(), app.c_str(), nullptr, "", other, sizeof other);
      if (a != b || memcmp(buffer, other, a) != 0) abort();
      a = ProfileImageGetString(data, size, app.c_str(), key.c_str(), "", buffer, sizeof buffer);
      b = ProfileImageGetString(cr.data(), cr.size(), app.c_str(), key.c_str(), "", other, sizeof other);
      if (a != b || memcmp(buffer, other, a) != 0) abort();
    }
    std::vector<uint8_t> crWritten;
    if (!cr.empty() && ProfileImageWriteString(cr.data(), cr.size(), app.c_str(), key.c_str(), "fuzz value", crWritten))
      for (uint8_t c : crWritten)
        if (c == '\n') abort();
  }

  std::vector<uint8_t> written;
  if (!ProfileImageWriteString(data, size, app.c_str(), key.c_str(), "fuzz value", written)) return 0;
  ProfileImageGetString(written.data(), written.size(), app.c_str(), key.c_str(), "", buffer, sizeof buffer);
  if (strcmp(buffer, "fuzz value") != 0) abort();
  // Writing the same value again changes nothing.
  std::vector<uint8_t> again;
  if (!ProfileImageWriteString(written.data(), written.size(), app.c_str(), key.c_str(), "fuzz value", again) ||
      again != written)
    abort();
  // Deleting it takes its line out.
  if (!ProfileImageWriteString(written.data(), written.size(), app.c_str(), key.c_str(), nullptr, again) ||
      again.size() >= written.size())
    abort();
  return 0;
}
