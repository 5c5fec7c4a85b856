// The engine core: names, strings, containers, log and guards, allocator,
// configuration cache, files and archives.
#pragma once

#include "engine/Archive.h"
#include "engine/Config.h"
#include "engine/Containers.h"
#include "engine/FileManager.h"
#include "engine/Log.h"
#include "engine/Malloc.h"
#include "engine/Name.h"
#include "engine/String.h"
#include "engine/Types.h"
