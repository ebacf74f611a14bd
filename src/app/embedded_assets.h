// The front-end files built into the executable (a source generated from ui/ at build time).
#pragma once

#include <span>

#include "shell/context.h"

namespace vemra::app {

std::span<const shell::Asset> embedded_assets();

} // namespace vemra::app
