#include "plugins/updater/update_service.hpp"

#include "plugins/updater/package_file.hpp"
#include "plugins/updater/signed_release.hpp"
#include "plugins/updater/update_error.hpp"

namespace folioray {

namespace fs = std::filesystem;

VerifiedPackage::~VerifiedPackage() {
    std::error_code ignored;
    fs::remove(path_, ignored);
}

UpdateService::UpdateService(UpdaterConfig config, std::unique_ptr<PackageInstaller> installer)
    : config_(std::move(config)), installer_(std::move(installer)) {
    auto current = SemanticVersion::parse(config_.currentVersion);
    if (!current) throw std::invalid_argument("not a semantic version: " + config_.currentVersion);
    current_ = std::move(*current);
}

MinisignPublicKey UpdateService::publicKey() const { return parseMinisignPublicKey(config_.publicKey); }

std::optional<UpdateOffer> UpdateService::check(std::stop_token stop) const {
    // Without a usable key no update could ever be installed: do not ask.
    publicKey();
    UpdateManifest manifest = parseUpdateManifest(fetchUpdateManifest(config_.endpoint, stop));
    if (manifest.version <= current_) return std::nullopt;
    UpdatePackageEntry package = packageFor(manifest, config_.platform);
    return UpdateOffer{std::move(manifest), std::move(package)};
}

std::unique_ptr<VerifiedPackage> UpdateService::download(const UpdateOffer& offer, const DownloadObserver& observer,
                                                         std::stop_token stop) const {
    const MinisignPublicKey key = publicKey();
    const MinisignSignature signature = parseMinisignSignature(offer.package.signature);
    // What the signature vouches for is settled before a byte is fetched.
    verifyTrustedComment(key, signature);
    requireSignedRelease(signature.trustedComment, offer.manifest.version, current_, config_.platform);

    const std::string version = offer.manifest.version.toString();
    PackageFile file(config_.downloadDir / ("folioray-" + version + std::string(installer_->packageExtension())));
    downloadPackage(offer.package.url, [&file](std::string_view bytes) { file.write(bytes); }, observer, stop);
    file.finish();
    if (observer.finished) observer.finished();
    verifyFileDigest(key, signature, blake2b512OfFile(file.temporaryPath()));
    return std::make_unique<VerifiedPackage>(offer.manifest.version, file.commit());
}

void UpdateService::install(const VerifiedPackage& package) const { installer_->install(package.path()); }

}  // namespace folioray
