// Agent texts come from .tal files and object data that others write. Arbitrary text
// of any length is compiled (no cap: however long a text the input allows, it must
// not exhaust the stack); an accepted one is listed action by action to a counting
// log target, and the body of its first action is compiled again on its own, as an
// immediate action would be.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/File.h"
#include "Core/fuzz/CorpusSeeds.h"
#include "Core/fuzz/FuzzLogTarget.h"
#include "Core/Mem.h"
#include "Ent/OrbAgentScript.h"
#include "Ent/TalGrammar.h"
#include "PlumeParser.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A text past 16 KB: many actions, an input with many values and its transitions.
  std::string text = "channels { body; face; }\ninputs { mood = ";
  for (int k = 0; k < 200; ++k) text += (k ? ", v" : "v") + std::to_string(k);
  text += "; }\n";
  for (int k = 0; k < 1500; ++k) text += "action a" + std::to_string(k) + " return;\n";
  text += "transition mood { from v0 to v1 = a1; to v2 = a2; }\n";
  // A condition of 40,000 terms joined by `and` and `or`: a chain as deep as it is
  // long, which the compiler must walk without a call per term.
  std::string chain = "channels { c; } inputs { m = x, y; } action a if (m = x";
  for (int k = 1; k < 40000; ++k) chain += k % 3 ? " and m = x" : " or m != y";
  chain += ") set c script \"s\";\n";
  fuzzseeds::SeedCorpusFolders(*argc, *argv,
                               {{"seed_long_text", std::vector<uint8_t>(text.begin(), text.end())},
                                {"seed_long_condition", std::vector<uint8_t>(chain.begin(), chain.end())}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  std::string text(reinterpret_cast<const char*>(data), size);

  TRV::COrbAgentScript script;
  if (!script.Compile(text.c_str(), "fuzz")) return 0;
  for (const TRV::COrbAgentAction& action : script.GetActions()) script.Dump(&action);

  PLUME::IPrsNode* root = TRV::COrbAgentScript::StaticParse(text.c_str(), nullptr, nullptr, nullptr);
  if (!root) __builtin_trap();  // it compiled, so it parses
  TRV::TDatArray<PLUME::IPrsNode*> items;
  TRV::TAL_FlattenList(root, items);
  for (PLUME::IPrsNode* item : items) {
    if (item->GetType() != TRV::TAL_NODE_Action) continue;
    TRV::COrbAgentAction action(TRV::COrbRefString("!Immediate"), &script);
    TRV::IFileReadWrite* code = TRV::MEM_CreateMemoryFile(nullptr, 0);
    // Random blocks of the body number on from the script's own, as they do at run time.
    const uint32_t before = script.GetRandomBlockCount();
    script.CompileAction(&action, item->GetChild(1), code, false);
    if (script.GetRandomBlockCount() < before) __builtin_trap();
    code->FileClose();
    break;
  }
  root->Release();
  return 0;
}
