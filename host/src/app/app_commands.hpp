#pragma once

#include "core/command_registry.hpp"
#include "shell/shell.hpp"

namespace folioray {

// The shell's read-only application and window queries.
void registerAppCommands(CommandRegistry& registry, const Shell& shell);

}  // namespace folioray
