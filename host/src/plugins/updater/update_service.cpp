/*
 * Takes an update through three steps: check() turns the feed's manifest into an offer, download()
 * fetches and verifies the offered package, and install() hands the file to the platform's
 * installer. Each step ends at its first error and passes that text on. The service keeps no state
 * between steps, so the offer and the package travel through the caller. The package object owns
 * its file and must stay alive until install() has returned.
 */
#include "plugins/updater/update_service.hpp"

#include "plugins/updater/package_file.hpp"
#include "plugins/updater/signed_release.hpp"

namespace folioray {

namespace fs = std::filesystem;

VerifiedPackage::~VerifiedPackage() {
    std::error_code ignored;
    // The overload with an error code does not throw on a file system error, as suits a
    // destructor, and a file already gone is no error.
    fs::remove(path_, ignored);
}

UpdateService::UpdateService(UpdaterConfig config, std::unique_ptr<PackageInstaller> installer)
    : config_(std::move(config)), installer_(std::move(installer)) {
    auto current = SemanticVersion::parse(config_.currentVersion);
    if (!current) throw std::invalid_argument("not a semantic version: " + config_.currentVersion);
    current_ = std::move(*current);
}

Result<MinisignPublicKey> UpdateService::publicKey() const { return parseMinisignPublicKey(config_.publicKey); }

Result<std::optional<UpdateOffer>> UpdateService::check(std::stop_token stop) const {
    // Without a usable key no update could ever be installed: do not ask.
    if (auto key = publicKey(); !key) return Error{key.error()};
    auto text = fetchUpdateManifest(config_.endpoint, stop);
    if (!text) return Error{text.error()};
    auto manifest = parseUpdateManifest(text.value());
    if (!manifest) return Error{manifest.error()};
    // Being up to date is a success without an offer, not an error. Build metadata does not count,
    // so 0.2.0+rebuild is not newer than 0.2.0. The platform is looked up only afterwards, so a
    // release lacking it is an error only when it is newer.
    if (manifest.value().version <= current_) return std::nullopt;
    auto package = packageFor(manifest.value(), config_.platform);
    if (!package) return Error{package.error()};
    return UpdateOffer{std::move(manifest).value(), std::move(package).value()};
}

Result<std::unique_ptr<VerifiedPackage>> UpdateService::download(const UpdateOffer& offer,
                                                                 const DownloadObserver& observer,
                                                                 std::stop_token stop) const {
    const auto key = publicKey();
    if (!key) return Error{key.error()};
    const auto signature = parseMinisignSignature(offer.package.signature);
    if (!signature) return Error{signature.error()};
    // What the signature vouches for is settled before a byte is fetched.
    if (auto comment = verifyTrustedComment(key.value(), signature.value()); !comment) return Error{comment.error()};
    // The comment's fields are worth reading only now that the check above has tied them to the
    // key.
    if (auto release = requireSignedRelease(signature.value().trustedComment, offer.manifest.version, current_,
                                            config_.platform);
        !release)
        return Error{release.error()};

    const std::string version = offer.manifest.version.toString();
    auto created =
        PackageFile::create(config_.downloadDir / ("folioray-" + version + std::string(installer_->packageExtension())));
    if (!created) return Error{created.error()};
    PackageFile file = std::move(created).value();
    auto received = downloadPackage(
        offer.package.url, [&file](std::string_view bytes) { return file.write(bytes); }, observer, config_.stallLimit,
        stop);
    if (!received) return Error{received.error()};
    if (auto finished = file.finish(); !finished) return Error{finished.error()};
    // Reported before verification: an observer may hear that the download finished and the call
    // can still return an error.
    if (observer.finished) observer.finished();
    // The digest is taken from the file written to disk, not from the bytes as they arrived, so a
    // fault in writing is caught too.
    const auto digest = blake2b512OfFile(file.temporaryPath());
    if (!digest) return Error{digest.error()};
    if (auto verified = verifyFileDigest(key.value(), signature.value(), digest.value()); !verified)
        return Error{verified.error()};
    // The final name is given only after the digest has verified, so an unverified package is
    // never found under it.
    auto path = file.commit();
    if (!path) return Error{path.error()};
    return std::make_unique<VerifiedPackage>(offer.manifest.version, std::move(path).value());
}

Result<void> UpdateService::install(const VerifiedPackage& package) const {
    return installer_->install(package.path());
}

}  // namespace folioray
