// Bind maps and key names: bindings and names come from preference files and menu
// texts that others write. The input is a program of operations (make a map, bind,
// translate an event, find a command's key, name a key, find a key by name, free the
// maps) run against a model of what the maps hold; every answer must agree with it.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Core/fuzz/CorpusSeeds.h"
#include "Core/Command.h"
#include "View/InBindMap.h"

using namespace TRV;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

class CReader {
 public:
  CReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool More() const { return mAt < mSize; }
  uint8_t U8() { return mAt < mSize ? mData[mAt++] : 0; }
  uint16_t U16() { return uint16_t(U8() | U8() << 8); }
  int32_t I32() { return int32_t(uint32_t(U16()) | uint32_t(U16()) << 16); }
  // A key: mostly one of the named or printable codes, now and then any word.
  int32_t Key() {
    const uint8_t pick = U8();
    return pick == 0xFF ? I32() : pick == 0xFE ? int32_t(256 + U8() % 8) : int32_t(pick);
  }
  std::string Text(size_t most) {
    size_t n = U16();
    if (n > most) n = most;
    std::string text;
    for (size_t i = 0; i < n && mAt < mSize; ++i) {
      const uint8_t c = mData[mAt++];
      text.push_back(c ? char(c) : 'x');  // the texts end at a NUL
    }
    return text;
  }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mAt = 0;
};

struct SMap {
  std::string name;
  std::map<std::pair<int32_t, uint32_t>, std::string> texts;  // (key, modifiers & 7)
};

// What the maps hold: one entry per position ever taken, empty once freed.
std::vector<std::optional<SMap>>& Model() {
  static std::vector<std::optional<SMap>> model;
  return model;
}

SMap* ModelMap(uint32_t index) {
  auto& model = Model();
  return index >= 1 && index <= model.size() && model[index - 1] ? &*model[index - 1] : nullptr;
}

void MakeMap(CReader& in) {
  const bool none = in.U8() == 0;
  const std::string name = in.Text(40);
  const uint32_t got = IN_MakeBindMap(none ? nullptr : name.c_str());
  if (none) return Check(got == 0);
  auto& model = Model();
  uint32_t i = 0;
  for (; i < model.size() && model[i]; ++i)
    if (strcasecmp(model[i]->name.c_str(), name.c_str()) == 0) return Check(got == i + 1);
  if (i >= 128) return Check(got == 0);
  Check(got == i + 1);
  if (i == model.size()) model.emplace_back();
  model[i] = SMap{name, {}};
}

void Bind(CReader& in) {
  const uint32_t map = in.U8() % 130;
  const int32_t key = in.Key();
  const uint32_t modifiers = in.U8();
  const bool unbind = in.U8() == 0;
  // Now and then a text past the longest binding.
  std::string command = in.Text(4200);
  if (in.U8() == 0xFF) command.resize(248, 'y');
  const bool bound = IN_BindKey(map, EInKey(key), modifiers, unbind ? nullptr : command.c_str());
  SMap* m = ModelMap(map);
  const bool valid = m && key >= 0 && key <= IN_KEY_LAST &&
                     (unbind || !TRV::REF_CommandLineRefusal((std::string(command.c_str()) + "_release").c_str()));
  Check(bound == valid);
  if (!valid) return;
  if (unbind)
    m->texts.erase({key, modifiers & 7});
  else
    m->texts[{key, modifiers & 7}] = command;
}

void Translate(CReader& in) {
  const uint32_t map = in.U8() % 130;
  SInEvent event{};
  event.type = in.U8() % 6;
  event.key = EInKey(in.Key());
  event.modifiers = in.U8();
  const bool noEvent = in.U8() == 0;
  const char* got = IN_TranslateBindMap(map, noEvent ? nullptr : &event);
  if (noEvent) return Check(got == nullptr);
  SMap* m = ModelMap(map);
  if (!m || got == nullptr) {
    // Nothing is answered without a map; with one, only where nothing applies.
    if (!m) return Check(got == nullptr);
    if (event.type == IN_EVENT_MOVE) return Check(false);
    const auto it = m->texts.find({event.key, event.modifiers & 7});
    return Check(it == m->texts.end() || event.type < IN_EVENT_PRESS || event.type > IN_EVENT_RELEASE);
  }
  if (event.type == IN_EVENT_MOVE) return Check(std::strcmp(got, "MouseMove") == 0);
  const auto it = m->texts.find({event.key, event.modifiers & 7});
  Check(it != m->texts.end());
  const char* suffix = event.type == IN_EVENT_DRAG ? "_drag" : event.type == IN_EVENT_RELEASE ? "_release" : "";
  Check(std::string(got) == it->second + suffix);
}

void DeTranslate(CReader& in) {
  const uint32_t map = in.U8() % 130;
  const std::string command = in.Text(64);
  EInKey key = IN_KEY_NONE;
  uint32_t modifiers = 99;
  const bool found = IN_DeTranslateBindMap(map, command.c_str(), &key, &modifiers);
  SMap* m = ModelMap(map);
  // The first binding in key, then modifier order whose text matches.
  const std::pair<int32_t, uint32_t>* first = nullptr;
  if (m)
    for (const auto& [at, text] : m->texts)
      if (strcasecmp(text.c_str(), command.c_str()) == 0) {
        first = &at;
        break;
      }
  Check(found == (first != nullptr));
  if (found) Check(key == first->first && modifiers == first->second);
}

void Names(CReader& in) {
  const int32_t key = in.Key();
  const uint32_t modifiers = in.U8();
  const char* name = IN_NameForKey(EInKey(key), modifiers);
  if (key <= 0 || key > IN_KEY_LAST) Check(name == nullptr);
  if (name) {
    // The key's own name is the text after the modifiers, and it finds a key of
    // that name.
    // (Copied first: the name lives in a buffer that the look-up reuses.)
    const char* space = std::strrchr(name, ' ');
    const std::string own = space && space[1] ? space + 1 : name;
    const EInKey back = IN_KeyForName(own.c_str());
    Check(back != IN_KEY_NONE && strcasecmp(IN_NameForKey(back, 0), own.c_str()) == 0);
  }
  const std::string text = in.Text(24);
  const EInKey found = IN_KeyForName(in.U8() == 0 ? nullptr : text.c_str());
  if (found != IN_KEY_NONE) Check(strcasecmp(IN_NameForKey(found, 0), text.c_str()) == 0);
  Check(IN_GetShiftedKey(EInKey(key)) == EInKey(key) || (key >= 0 && key <= IN_KEY_LAST));
}

void FreeMaps() {
  IN_FreeBindMaps();
  for (auto& map : Model()) map.reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A map with a binding translated and found again, and a text one byte past the
  // longest binding.
  std::vector<uint8_t> bound{0, 1, 4, 0, 'M', 'a', 'i', 'n',           // make "Main"
                             1, 1, 'a', 4, 1, 3, 0, 'R', 'u', 'n', 0,   // bind Ctrl A to "Run"
                             2, 1, 2, 'a', 4, 1,                        // press Ctrl A
                             3, 1, 3, 0, 'r', 'U', 'N'};                // find "rUN"
  std::vector<uint8_t> longest{0, 1, 1, 0, 'M', 1, 1, 'b', 0, 1, 0, 0, 0xFF};
  fuzzseeds::SeedCorpusFolders(*argc, *argv, {{"seed_bind_and_translate", bound}, {"seed_binding_too_long", longest}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FreeMaps();
  CReader in(data, size);
  while (in.More()) {
    switch (in.U8() % 7) {
      case 0: MakeMap(in); break;
      case 1: Bind(in); break;
      case 2: Translate(in); break;
      case 3: DeTranslate(in); break;
      case 4: Names(in); break;
      case 5: FreeMaps(); break;
      default: Names(in); break;
    }
  }
  return 0;
}
