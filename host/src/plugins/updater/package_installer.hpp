#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "core/result.hpp"

namespace folioray {

// Hands a verified package to the system's installer. One implementation per
// platform, each in its own file, chosen by makePlatformPackageInstaller().
class PackageInstaller {
public:
    virtual ~PackageInstaller() = default;
    // Worker thread: blocks until the installer has finished. A failure
    // carries the installer's own complaint.
    virtual Result<void> install(const std::filesystem::path& package) = 0;
    // The file name ending of the packages this installer takes, e.g. ".deb".
    virtual std::string_view packageExtension() const = 0;
};

std::unique_ptr<PackageInstaller> makePlatformPackageInstaller();

}  // namespace folioray
