// What the program knows about its own build: the source revision and whether it is a debug build.
#pragma once

#include "app/ipc_records.h"

namespace vemra::app {

// Fixed when the program is built (the revision and whether the sources had uncommitted changes).
BuildInfo build_info();

// True for a build without NDEBUG (the dev preset); release builds answer false.
bool is_debug_build();

} // namespace vemra::app
