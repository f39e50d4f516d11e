#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/result.hpp"
#include "plugins/updater/minisign.hpp"
#include "plugins/updater/package_installer.hpp"
#include "plugins/updater/semantic_version.hpp"
#include "plugins/updater/update_manifest.hpp"
#include "plugins/updater/update_transfer.hpp"

namespace folioray {

// The updater's configuration, handed down by the app.
struct UpdaterConfig {
    std::string endpoint;        // URL of latest.json
    std::string publicKey;       // minisign public key (file text or its base64 line)
    std::string currentVersion;  // the running program's version
    std::string platform;        // manifest key of this build, see currentUpdatePlatform()
    std::filesystem::path downloadDir;  // where packages are downloaded, verified and installed from
    std::chrono::seconds stallLimit = kDefaultUpdateStallLimit;  // a download this long without a byte ends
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
// Every refusal or failure is an Error with an Italian text.
class UpdateService {
public:
    // `config.currentVersion` must be a semantic version (std::invalid_argument).
    UpdateService(UpdaterConfig config, std::unique_ptr<PackageInstaller> installer);

    const UpdaterConfig& config() const { return config_; }

    // Nothing when the feed offers nothing newer than the running version.
    Result<std::optional<UpdateOffer>> check(std::stop_token stop) const;

    // Downloads the offer's package into a temporary file in the download
    // folder and verifies it; only a verified package gets its final name
    // "folioray-<version><extension>" there.
    Result<std::unique_ptr<VerifiedPackage>> download(const UpdateOffer& offer, const DownloadObserver& observer,
                                                      std::stop_token stop) const;

    Result<void> install(const VerifiedPackage& package) const;

private:
    Result<MinisignPublicKey> publicKey() const;

    UpdaterConfig config_;
    SemanticVersion current_;
    std::unique_ptr<PackageInstaller> installer_;
};

}  // namespace folioray
