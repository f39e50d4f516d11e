#pragma once

#include "core/command_registry.hpp"

namespace folioray {

// set_network_settings {proxy: {mode, url?}, connectTimeoutSeconds,
// idleTimeoutSeconds, debugLog}: stores them in the shared HTTP client for
// every transfer that starts later. log_folder {}: the folder of the debug
// log. open_log_folder {}: shows that folder in the file manager. All answer
// on the main thread.
void registerNetworkCommands(CommandRegistry& registry);

}  // namespace folioray
