// One editor pass over an entity: the caller's side of the script process and agent
// protocols, as the entity window drives an entity.
#pragma once

#include <cstdint>

namespace TRV {

class REntEntity;

// Drives `entity` for `dt` seconds, in this order: node blends back to 1.0; with
// `agentMode` and an agent, the agent's tick, its "Default" action and, per agent
// channel i, the change of process channel i's script (a different name, or the
// restart flag), blending in and out; then each process advances (unless bit i of
// `heldChannels` holds channel i still, for i below 64) and is evaluated; then the
// same pass, agent mode off, on every attached entity whose attachment is not a
// proxy (flag 4). A null entity does nothing.
void ENT_DriveScripts(REntEntity* entity, float dt, bool agentMode, uint64_t heldChannels);

}  // namespace TRV
