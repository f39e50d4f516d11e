#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "plugins/updater/minisign.hpp"
#include "plugins/updater/package_installer.hpp"
#include "plugins/updater/semantic_version.hpp"
#include "plugins/updater/update_manifest.hpp"
#include "plugins/updater/update_transfer.hpp"

namespace folioray {

struct UpdaterConfig {
    std::string endpoint;        // URL of latest.json
    std::string publicKey;       // minisign public key (file text or its base64 line)
    std::string currentVersion;  // the running program's version
    std::string platform;        // manifest key of this build, see currentUpdatePlatform()
    std::filesystem::path downloadDir;
};

// A newer release the feed offers for this platform.
struct UpdateOffer {
    UpdateManifest manifest;
    UpdatePackageEntry package;
};

// A downloaded package whose signature verified. The file goes when this does.
class VerifiedPackage {
public:
    VerifiedPackage(SemanticVersion version, std::filesystem::path path)
        : version_(std::move(version)), path_(std::move(path)) {}
    ~VerifiedPackage();
    VerifiedPackage(const VerifiedPackage&) = delete;
    VerifiedPackage& operator=(const VerifiedPackage&) = delete;

    const SemanticVersion& version() const { return version_; }
    const std::filesystem::path& path() const { return path_; }

private:
    SemanticVersion version_;
    std::filesystem::path path_;
};

// The update steps, each run to completion on the calling (worker) thread.
// Every refusal or failure throws UpdateError with an Italian text.
class UpdateService {
public:
    UpdateService(UpdaterConfig config, std::unique_ptr<PackageInstaller> installer);

    const UpdaterConfig& config() const { return config_; }

    // Null when the feed offers nothing newer than the running version.
    std::optional<UpdateOffer> check(std::stop_token stop) const;

    // Downloads the offer's package into a temporary file in the download
    // folder and verifies it; only a verified package gets its final name
    // "folioray-<version><extension>" there.
    std::unique_ptr<VerifiedPackage> download(const UpdateOffer& offer, const DownloadObserver& observer,
                                              std::stop_token stop) const;

    void install(const VerifiedPackage& package) const;

private:
    MinisignPublicKey publicKey() const;

    UpdaterConfig config_;
    SemanticVersion current_;
    std::unique_ptr<PackageInstaller> installer_;
};

}  // namespace folioray
