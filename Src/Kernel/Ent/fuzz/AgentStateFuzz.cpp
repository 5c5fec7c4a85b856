// Agent state records arrive inside saved entity states that others write. Arbitrary
// bytes are loaded into an agent of a small script; a record it accepts is saved and
// must load again, and the agent must still tick.
#include <cstddef>
#include <cstdint>

#include "Core/File.h"
#include "Core/fuzz/FuzzLogTarget.h"
#include "Core/Mem.h"
#include "Ent/fuzz/AgentFuzzSupport.h"

namespace {

const char* const kScript =
    "channels { a; b; c; }\n"
    "inputs { mood = calm, angry \"Grr\"; .state = idle, busy; }\n"
    "action Up force (3) a { script \"up\"; keepset 1 2; set b script \"x\"; }\n"
    "action Down { localbind state busy; timer 0.5 Up; }\n"
    "transition mood { from calm to angry = Up; to calm = Down; }\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  TRV::IFileReadWrite* in = TRV::MEM_CreateMemoryFile(const_cast<uint8_t*>(data), size);
  if (!in) return 0;
  TRV::COrbEntAgent* agent = agentfuzz::NewAgent(agentfuzz::ScriptOnce(kScript));
  const bool loaded = agent->EntAgentLoadState(in);
  in->FileClose();
  if (loaded) {
    TRV::IFileReadWrite* saved = TRV::MEM_CreateMemoryFile(nullptr, 0);
    if (!agent->EntAgentSaveState(saved)) __builtin_trap();
    saved->FileSeek(0);
    if (!agent->EntAgentLoadState(saved)) __builtin_trap();
    saved->FileClose();
  }
  agent->EntAgentTick(0.25f);
  agent->EntAgentRelease();
  return 0;
}
