#pragma once

#include "plugins/fs_scope.hpp"
#include "shell/command_registry.hpp"
#include "shell/resource_table.hpp"

namespace folioray {

// The file-system commands (fs_*), each limited to `scope`.
void registerFsPlugin(CommandRegistry& registry, FsScope& scope, ResourceTable& resources);

// Italian text for a system error, e.g. "file o cartella inesistente".
std::string describeSystemError(const std::error_code& ec);

}  // namespace folioray
