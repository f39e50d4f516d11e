#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugins/updater/package_installer.hpp"

namespace folioray {

// Debian and Ubuntu: dpkg installs the .deb, directly when we run as root,
// through pkexec (which asks for the administrator's password) otherwise.
// The running program is left alone: the new version starts next time.
class DebPackageInstaller : public PackageInstaller {
public:
    Result<void> install(const std::filesystem::path& package) override;
    std::string_view packageExtension() const override { return ".deb"; }

    // The command line that installs `package`, or nothing with the reason
    // in `why` when the tools are missing.
    static std::optional<std::vector<std::string>> commandLine(const std::filesystem::path& package, bool asRoot,
                                                              std::string& why);
};

}  // namespace folioray
