#pragma once

#include <memory>

#include "core/plugin.hpp"
#include "plugins/updater/package_installer.hpp"
#include "plugins/updater/update_service.hpp"
#include "shell/bridge.hpp"

namespace folioray {

// updater_check, updater_download, updater_install,
// updater_download_and_install and updater_cancel (ends a download of an
// update before its package is taken, removing the partial file). Updates and downloaded packages are
// resources in the host's table (`rid`), released by resource_close. Checks,
// downloads and installs run on the worker pool; download progress goes to
// the callback channel the page passes, which `channels` (the bridge, alive
// longer than the plugin) opens. Destroying the plugin stops running
// downloads and waits for them; their calls are then never answered.
std::unique_ptr<Plugin> registerUpdaterPlugin(PluginHost& host, Bridge& channels, UpdaterConfig config,
                                              std::unique_ptr<PackageInstaller> installer =
                                                  makePlatformPackageInstaller());

}  // namespace folioray
