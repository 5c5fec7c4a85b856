// Command lines and command signatures come from menu files and plug-ins. The first
// byte picks what to do with the rest: split it, run it on an object whose class
// carries commands of every call shape, or register it as a signature.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Core/Class.h"
#include "Core/Command.h"
#include "Core/Log.h"
#include "Core/Object.h"

namespace fuzzcmd {

class FuzzTarget : public TRV::RObject {
  TRV_DECLARE_CLASS(FuzzTarget, TRV::RClass)
};
TRV_IMPLEMENT_CLASS(FuzzTarget, TRV::RObject, TRV::RClass)

int32_t Count(TRV::RObject*) { return 1; }
void Take(TRV::RObject*, const char* text) { (void)std::strlen(text); }
float Mix(TRV::RObject*, int32_t a, float b) { return float(a) * b; }
const char* Echo(TRV::RObject*, const char* text) { return text; }
int32_t Sum(TRV::RObject*, int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

void Register() {
  TRV::RClass* c = FuzzTarget::StaticGetClass();
  c->RegisterCommand(&Count, "int", "Count", "()");
  c->RegisterCommand(&Take, "void", "Take", "(char* text)");
  c->RegisterCommand(&Mix, "float", "Mix", "(int a, float b)");
  c->RegisterCommand(&Echo, "char *", "Echo", "(char* text)");
  c->RegisterCommand(&Sum, "int", "Sum", "(int a, int b)");
}

int32_t Never(TRV::RObject*) { __builtin_trap(); }

}  // namespace fuzzcmd

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzcmd::Register();
    TRV::LOG_SetLevel(TRV::LOG_LEVEL_ERROR, 0);
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 3;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  if (mode == 0) {
    TRV::SRefCommandWords words;
    uint32_t count = TRV::REF_SplitCommandLine(text.c_str(), words);
    if (count > TRV::REF_COMMAND_MAX_WORDS) __builtin_trap();
    if (words.refusal && count != 0) __builtin_trap();
    for (uint32_t i = 0; i < count; ++i) {
      const char* word = words.words[i];
      if (word < words.buffer || word >= words.buffer + sizeof(words.buffer)) __builtin_trap();
      if (std::strlen(word) >= sizeof(words.buffer)) __builtin_trap();
    }
  } else if (mode == 1) {
    fuzzcmd::FuzzTarget object;
    TRV::CDatString result;
    object.ExecuteCommand(result, text.c_str());
  } else {
    // "return|parameters": a signature that must never register a command that
    // would be called with the wrong shape.
    size_t bar = text.find('|');
    std::string returnType = text.substr(0, bar);
    std::string parameters = bar == std::string::npos ? "" : text.substr(bar + 1);
    TRV::RClass* record = static_cast<TRV::RClass*>(TRV::RClass::StaticNew());
    if (record->RegisterCommand(&fuzzcmd::Never, returnType.c_str(), "Never", parameters.c_str())) {
      const TRV::RClass::SRefCmd* command = record->GetCommandIndexed(0);
      if (command->returnType.kind != 1 || command->parameters.GetCount() != 0) __builtin_trap();
    }
    delete record;
  }
  return 0;
}
