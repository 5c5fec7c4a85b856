// The bridge: turns the collision space's pairs into contacts in a dynamics world,
// with contact parameters per pair of materials.
#pragma once

#include "karma/Collision.h"
#include "karma/Dynamics.h"

#include <cstdint>

typedef struct MstBridge* MstBridgeID;

// A new bridge with materials 0 .. materialCapacity - 1 (at least material 0, at
// most 256).
MstBridgeID MstBridgeCreate(McdFrameworkID fw, uint32_t materialCapacity);
void MstBridgeDestroy(MstBridgeID bridge);
// The parameters used between two materials (the same for (a, b) and (b, a)), owned
// by the bridge. Null for a material past the capacity.
MdtContactParamsID MstBridgeGetContactParams(MstBridgeID bridge, uint32_t a, uint32_t b);
// From now on, disabling a body freezes its collision models and enabling it
// unfreezes them.
void MstSetWorldHandlers(MdtWorldID world);
// Contacts for the pairs the space's last update found, at most four a pair, in the
// world's contact group (emptied first, so contacts live for one step). Pairs of
// two frozen models, of two models without a body, and of bodies already joined by
// a constraint make none: limb solids overlap at their joints by design. A model
// whose material is past the bridge's capacity uses material 0.
void MstBridgeUpdateContacts(MstBridgeID bridge, McdSpaceID space, MdtWorldID world);
// Drops contacts of pairs that ended. Contacts are rebuilt at every update, so
// there is nothing to do.
void MstBridgeUpdateTransitions(MstBridgeID bridge, McdSpaceID space, MdtWorldID world);
