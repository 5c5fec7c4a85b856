// The whole physics layer: dynamics (Mdt...), collision (Mcd...), the bridge
// (Mst...) and the memory tables.
#pragma once

#include "karma/Bridge.h"
#include "karma/CallLog.h"
#include "karma/Collision.h"
#include "karma/Dynamics.h"
#include "karma/Memory.h"
