// RIFF WAVE files for the sound tests, written field by field in little-endian
// order.
#pragma once

#include <cstdint>
#include <string>

namespace wavebytes {

inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}
inline void Put16(std::string& s, uint16_t v) {
  s += char(v);
  s += char(v >> 8);
}

struct Format {
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  bool extensible = false;  // written as WAVE_FORMAT_EXTENSIBLE with `tag` as its sub-format
};

// The header of a RIFF WAVE file in `format` whose data chunk claims `claim` bytes,
// with an odd-sized chunk (padded to an even size) before the format when `extra`.
inline std::string WaveHead(const Format& f, uint32_t claim, bool extra = false) {
  std::string body = "WAVE";
  if (extra) {
    body += "LIST";
    Put32(body, 3);
    body += std::string("abc") + '\0';
  }
  const uint16_t align = uint16_t(f.channels * f.bits / 8);
  body += "fmt ";
  Put32(body, f.extensible ? 40 : 16);
  Put16(body, f.extensible ? 0xFFFE : f.tag);
  Put16(body, f.channels);
  Put32(body, f.rate);
  Put32(body, f.rate * align);
  Put16(body, align);
  Put16(body, f.bits);
  if (f.extensible) {
    Put16(body, 22);
    Put16(body, f.bits);
    Put32(body, 0);
    Put16(body, f.tag);
    body += std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14);
  }
  body += "data";
  Put32(body, claim);
  std::string file = "RIFF";
  Put32(file, uint32_t(body.size() + claim));
  return file + body;
}

// A whole RIFF WAVE file in `format` holding `samples`.
inline std::string Wave(const Format& f, const std::string& samples, bool extra = false) {
  return WaveHead(f, uint32_t(samples.size()), extra) + samples;
}

// ALSA configurations under which no device can be opened as "default".
struct NoDeviceConfig {
  const char* what;
  const char* config;
};
inline constexpr NoDeviceConfig kNoDeviceConfigs[] = {
    {"no default device", "pcm.sink {\n  type null\n}\n"},
    {"a card that is not there", "pcm.!default {\n  type hw\n  card 31\n}\n"},
};

}  // namespace wavebytes
