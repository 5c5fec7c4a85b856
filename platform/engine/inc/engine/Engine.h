// The engine's object, script-call, actor and game-loop services.
#pragma once

#include "engine/Actor.h"
#include "engine/Core.h"
#include "engine/Object.h"
#include "engine/Script.h"
