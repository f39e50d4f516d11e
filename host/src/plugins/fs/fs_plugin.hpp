#pragma once

#include <memory>

#include "core/fs_scope.hpp"
#include "core/plugin.hpp"

namespace folioray {

// The file-system commands (fs_*), each limited to `scope`, which must
// outlive the plugin.
std::unique_ptr<Plugin> registerFsPlugin(PluginHost& host, FsScope& scope);

}  // namespace folioray
