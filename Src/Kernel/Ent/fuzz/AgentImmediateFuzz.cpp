// Immediate actions are texts that scripts groups and clients hand the agent. Any
// text is run as one; whatever happens, the shared script's tables are left as they
// were, and the agent's random states match the script's blocks again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Core/fuzz/FuzzLogTarget.h"
#include "Ent/fuzz/AgentFuzzSupport.h"

namespace {

const char* const kScript =
    "channels { a; b; }\n"
    "inputs { mood = calm, angry \"Grr\"; .state = idle, busy; }\n"
    "action Up force (3) a { script str(\"up_\", mood); keepset 1 2; }\n"
    "action Pick random { chance 2 call Up; chance 1 { set b script \"x\"; keepchance 1 1; } }\n"
    "transition mood { from calm to angry = Up; }\n"
    "test { onpress \"k\" call Pick; }\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  const std::string text(reinterpret_cast<const char*>(data), size);
  TRV::COrbAgentScript* script = agentfuzz::ScriptOnce(kScript);
  TRV::COrbEntAgent* agent = agentfuzz::NewAgent(script);
  const uint32_t channels = script->GetChannels().GetCount(), actions = script->GetActions().GetCount();
  const uint32_t randoms = script->GetRandomBlockCount();
  for (int run = 0; run < 2; ++run) {  // the second run comes from the cache
    agent->EntAgentExecuteImmediateAction(text.c_str());
    if (script->GetChannels().GetCount() != channels || script->GetActions().GetCount() != actions ||
        script->GetRandomBlockCount() != randoms || agent->GetRandoms().GetCount() != randoms)
      __builtin_trap();
    for (uint32_t i = 0; i < agent->EntAgentGetChannelCount(); ++i)
      if (agent->EntAgentGetChannel(i)->EntAgentChannelGetAction() &&
          agent->GetChannels()[i].action >= int32_t(actions))
        __builtin_trap();
    agent->EntAgentTick(0.5f);
  }
  agent->EntAgentRelease();
  return 0;
}
