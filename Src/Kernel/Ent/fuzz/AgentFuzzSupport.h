// Shared by the agent fuzzers: one compiled script per fuzzer, and an agent of it
// with one extra channel, as the entity factory makes them.
#pragma once

#include "Ent/OrbEntAgent.h"

namespace agentfuzz {

// `text` compiled on the first call and kept for the life of the process.
inline TRV::COrbAgentScript* ScriptOnce(const char* text) {
  static TRV::COrbAgentScript* script = [text] {
    auto* made = new TRV::COrbAgentScript;
    made->Compile(text, "fuzz");
    return made;
  }();
  return script;
}

// A new agent of `script` without an entity, with the extra channel "extra".
inline TRV::COrbEntAgent* NewAgent(TRV::COrbAgentScript* script) {
  TRV::TDatArray<TRV::COrbRefString> extras;
  extras.AddItem(TRV::COrbRefString("extra"));
  return TRV::COrbEntAgent::Create(script, nullptr, extras);
}

}  // namespace agentfuzz
