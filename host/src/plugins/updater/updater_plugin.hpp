#pragma once

#include <memory>

#include "plugins/updater/update_service.hpp"
#include "shell/bridge.hpp"
#include "shell/command_registry.hpp"

namespace folioray {

// Owns the updater's worker threads while the app runs. Destroying it stops
// running downloads and joins them; their calls are then never answered.
class UpdaterPlugin {
public:
    virtual ~UpdaterPlugin() = default;
};

// Registers updater_check, updater_download, updater_install and
// updater_download_and_install. Updates and downloaded packages are
// resources in the bridge's table (`rid`), released by resource_close.
// `bridge` must outlive the returned object.
std::unique_ptr<UpdaterPlugin> registerUpdaterPlugin(CommandRegistry& registry, Bridge& bridge,
                                                     std::unique_ptr<UpdateService> service);

}  // namespace folioray
