/*
 * Keeps up to 128 named bind maps, plus the key-name table and the shifted-character table that
 * the input layer reads. Each map holds one heap-copied command text, or null, for every key code
 * 0–260 under each value of the low three modifier bits. IN_MakeBindMap hands out 1-based indices,
 * and every other map function takes one and checks it through MapAt. Translation turns an event
 * into "MouseMove" or the bound text plus a suffix, and de-translation finds the key and modifiers
 * bound to a text. Returned texts live in static buffers that the next call of the same function
 * overwrites.
 */
#include "View/InBindMap.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Core/Command.h"
#include "Core/Log.h"
#include "Core/Mem.h"
#include "View/InTracker.h"

namespace TRV {

namespace {

struct SKeyName {
  const char* name;
  int32_t code;
};

// The key table; the first row with a code names it.
const SKeyName kKeyNames[] = {
    {"BACKSPACE", 8},    {"TAB", 9},          {"ENTER", 13},        {"ESCAPE", 27},      {"SPACE", 32},
    {"LEFTSHIFT", 128},  {"RIGHTSHIFT", 129}, {"LEFTCTRL", 130},    {"RIGHTCTRL", 131},  {"LEFTALT", 132},
    {"RIGHTALT", 133},   {"LEFTARROW", 134},  {"RIGHTARROW", 135},  {"UPARROW", 136},    {"DOWNARROW", 137},
    {"F1", 138},         {"F2", 139},         {"F3", 140},          {"F4", 141},         {"F5", 142},
    {"F6", 143},         {"F7", 144},         {"F8", 145},          {"F9", 146},         {"F10", 147},
    {"F11", 148},        {"F12", 149},        {"INS", 150},         {"DEL", 151},        {"HOME", 152},
    {"END", 153},        {"PGUP", 154},       {"PGDN", 155},        {"NUMSLASH", 156},   {"NUMSTAR", 157},
    {"NUMMINUS", 158},   {"NUMPLUS", 159},    {"NUMENTER", 160},    {"NUMPERIOD", 161},  {"NUM0", 162},
    {"NUM1", 163},       {"NUM2", 164},       {"NUM3", 165},        {"NUM4", 166},       {"NUM5", 167},
    {"NUM6", 168},       {"NUM7", 169},       {"NUM8", 170},        {"NUM9", 171},       {"NUMLOCK", 172},
    {"CAPSLOCK", 173},   {"SCROLLLOCK", 174}, {"PRINTSCREEN", 175}, {"PAUSE", 176},      {"MOUSE1", 256},
    {"MOUSE2", 257},     {"MOUSE3", 258},     {"MWHEELUP", 259},    {"MWHEELDOWN", 260}, {"SEMICOLON", 59},
    {"QUOTE", 39},       {"TILDE", 96},
};
// Keeps the table at its 62 rows, so a row dropped or added by mistake fails to compile.
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 62);

// Positions in sMaps, so indices run from 1 to 128.
constexpr uint32_t kMaxMaps = 128;
// One entry for every value of modifiers & 7 (Shift 1, Alt 2, Ctrl 4); Ctrl+Shift is entry 5.
constexpr uint32_t kCombinations = 8;
// The translation buffer: far more than a binding holds, text + "_release" + NUL.
constexpr size_t kTranslateSize = 4096;

// The name and every non-null text are separate copies made by CopyText and released by FreeText.
// A null text means the combination is unbound.
struct SInBindMap {
  char* name;
  char* texts[IN_KEY_COUNT][kCombinations];
};

// sMapCount counts the positions ever filled, and IN_FreeBindMaps leaves it unchanged, so freed
// positions stay in the count as nulls.
SInBindMap* sMaps[kMaxMaps];
uint32_t sMapCount = 0;
EInKey sShifted[IN_KEY_COUNT];
bool sShiftedFilled = false;

// Copies the text with its NUL through the MEM allocator; FreeText releases it.
char* CopyText(const char* text) {
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MEM_GetAlloc()->MemMalloc(uint32_t(n)));
  std::memcpy(copy, text, n);
  return copy;
}

// Nulls the caller's pointer, so a rebind or a second free finds no text.
void FreeText(char*& text) {
  if (text) MEM_GetAlloc()->MemFree(text);
  text = nullptr;
}

// The map at a 1-based index; null for 0, past the count or a freed position.
SInBindMap* MapAt(uint32_t map) { return map >= 1 && map <= sMapCount ? sMaps[map - 1] : nullptr; }

// Accepts code 0 too, unlike IN_NameForKey; the per-key tables have a row for it.
bool ValidKey(int32_t key) { return key >= 0 && key <= IN_KEY_LAST; }

// Starts from the identity, then maps a–z to A–Z, the digits to the symbols above them on a US
// keyboard ('1' gives '!'), and 11 punctuation keys to their pairs (';' gives ':', '`' gives '~').
void FillShifted() {
  for (int32_t k = 0; k < IN_KEY_COUNT; ++k) sShifted[k] = EInKey(k);
  for (int32_t c = 'a'; c <= 'z'; ++c) sShifted[c] = EInKey(c - 'a' + 'A');
  const char* digits = "1234567890";
  const char* shiftedDigits = "!@#$%^&*()";
  for (int i = 0; i < 10; ++i) sShifted[uint8_t(digits[i])] = EInKey(shiftedDigits[i]);
  const char* plain = "-=[]\\;',./`";
  const char* shifted = "_+{}|:\"<>?~";
  for (int i = 0; plain[i]; ++i) sShifted[uint8_t(plain[i])] = EInKey(shifted[i]);
  sShiftedFilled = true;
}

}  // namespace

bool IN_Init() {
  FillShifted();
  return true;
}

// Fills the table on first use, so calls made before IN_Init still work. Codes outside 0–260 are
// returned unchanged.
EInKey IN_GetShiftedKey(EInKey key) {
  if (!sShiftedFilled) FillShifted();
  return ValidKey(key) ? sShifted[key] : key;
}

// The table is searched first, so 32 gives "SPACE" and not " ". Other codes 32–96 and 123–127 name
// themselves, and 97–122 give their capital. Modifiers always come in the order Ctrl, Alt, Shift:
// 'a' with Ctrl and Shift (5) gives "Ctrl Shift A".
char* IN_NameForKey(EInKey key, uint32_t modifiers) {
  static char buffer[64];
  if (key <= 0 || key > IN_KEY_LAST) return nullptr;
  const char* name = nullptr;
  for (const SKeyName& row : kKeyNames)
    if (row.code == key) {
      name = row.name;
      break;
    }
  // `name` may point here; snprintf copies it into the static buffer before the function returns.
  char single[2] = {0, 0};
  if (!name) {
    if ((key >= 32 && key <= 96) || (key >= 123 && key <= 127))
      single[0] = char(key);
    else if (key >= 97 && key <= 122)
      single[0] = char(key - 'a' + 'A');
    else
      return nullptr;
    name = single;
  }
  std::snprintf(buffer, sizeof buffer, "%s%s%s%s", (modifiers & IN_MOD_CTRL) ? "Ctrl " : "",
                (modifiers & IN_MOD_ALT) ? "Alt " : "", (modifiers & IN_MOD_SHIFT) ? "Shift " : "", name);
  return buffer;
}

// Checks every code's plain name from 260 downwards, without regard to case. Both 97 and 65 are
// named "A", and 97 is met first, so "a" and "A" both give 97.
EInKey IN_KeyForName(const char* name) {
  if (!name) return IN_KEY_NONE;
  for (int32_t key = IN_KEY_LAST; key >= 0; --key) {
    const char* n = IN_NameForKey(EInKey(key), 0);
    if (n && strcasecmp(n, name) == 0) return EInKey(key);
  }
  return IN_KEY_NONE;
}

// The scan stops at the first freed position. A new map takes that position, so names in maps
// after it are not compared.
uint32_t IN_MakeBindMap(const char* name) {
  if (!name) return 0;
  uint32_t i = 0;
  for (; i < sMapCount && sMaps[i]; ++i)
    if (strcasecmp(sMaps[i]->name, name) == 0) return i + 1;
  // The table holds 128 maps: past that there is no position to take.
  if (i >= kMaxMaps) return 0;
  auto* map = static_cast<SInBindMap*>(MEM_GetAlloc()->MemMalloc(sizeof(SInBindMap)));
  std::memset(map, 0, sizeof *map);
  map->name = CopyText(name);
  sMaps[i] = map;
  // The count grows only when the map is added at the end, not when it reuses a freed position.
  if (i == sMapCount) ++sMapCount;
  return i + 1;
}

// A null command skips the length check and just clears the entry. "_release" is tested because it
// is longer than "_drag", so a text that passes runs whole with either suffix.
bool IN_BindKey(uint32_t mapIndex, EInKey key, uint32_t modifiers, const char* command) {
  SInBindMap* map = MapAt(mapIndex);
  if (!map || !ValidKey(key)) return false;
  // A binding runs as a command line, with "_drag" or "_release" added for those
  // events: one that could not run whole is refused now, not cut when it runs.
  if (command) {
    const std::string released = std::string(command) + "_release";
    if (const char* refusal = REF_CommandLineRefusal(released.c_str())) {
      LOG_Logf("Unable to bind \"%s\": %s", command, refusal);
      return false;
    }
  }
  // Only the event's exact modifier combination reaches this entry. F6 bound with 0 does not
  // answer Ctrl+F6, which reads entry [143][4].
  char*& entry = map->texts[key][modifiers & 7];
  FreeText(entry);
  if (command) entry = CopyText(command);
  return true;
}

// Moves give "MouseMove" in every valid map, whether or not anything is bound. Other events need a
// text bound for their exact modifiers.
char* IN_TranslateBindMap(uint32_t mapIndex, const SInEvent* event) {
  static char buffer[kTranslateSize];
  SInBindMap* map = MapAt(mapIndex);
  if (!map || !event) return nullptr;
  if (event->type == IN_EVENT_MOVE) {
    std::snprintf(buffer, sizeof buffer, "MouseMove");
    return buffer;
  }
  if (!ValidKey(event->key)) return nullptr;
  const char* text = map->texts[event->key][event->modifiers & 7];
  if (!text) return nullptr;
  switch (event->type) {
    case IN_EVENT_PRESS: std::snprintf(buffer, sizeof buffer, "%s", text); break;
    case IN_EVENT_DRAG: std::snprintf(buffer, sizeof buffer, "%s_drag", text); break;
    case IN_EVENT_RELEASE: std::snprintf(buffer, sizeof buffer, "%s_release", text); break;
    default: return nullptr;
  }
  return buffer;
}

// Compares whole texts, so a suffixed line such as "X_release" matches only a binding whose text
// is exactly that.
bool IN_DeTranslateBindMap(uint32_t mapIndex, const char* command, EInKey* key, uint32_t* modifiers) {
  SInBindMap* map = MapAt(mapIndex);
  if (!map || !command) return false;
  for (int32_t k = 0; k < IN_KEY_COUNT; ++k)
    for (uint32_t m = 0; m < kCombinations; ++m) {
      const char* text = map->texts[k][m];
      if (!text || strcasecmp(text, command) != 0) continue;
      if (key) *key = EInKey(k);
      if (modifiers) *modifiers = m;
      return true;
    }
  return false;
}

// Positions stay counted and become null, so MapAt returns null for old indices until
// IN_MakeBindMap refills a position.
void IN_FreeBindMaps() {
  for (uint32_t i = 0; i < sMapCount; ++i) {
    SInBindMap* map = sMaps[i];
    if (!map) continue;
    for (auto& key : map->texts)
      for (char*& text : key) FreeText(text);
    FreeText(map->name);
    MEM_GetAlloc()->MemFree(map);
    sMaps[i] = nullptr;
  }
}

}  // namespace TRV
