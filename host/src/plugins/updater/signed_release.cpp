/*
 * Decides whether a signed package may be installed, judging by the fields in its trusted comment.
 * The comment is split into a map, from which the version and then the platform are checked
 * against what the caller expects. The first failed check returns its own message, and success
 * carries no value. The signature itself is not verified here, so the caller must have done that
 * before relying on the result.
 */
#include "plugins/updater/signed_release.hpp"

namespace folioray {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::map<std::string, std::string, std::less<>> trustedCommentFields(std::string_view comment) {
    std::map<std::string, std::string, std::less<>> fields;
    std::size_t i = 0;
    while (i < comment.size()) {
        while (i < comment.size() && isSpace(comment[i])) ++i;
        std::size_t end = i;
        while (end < comment.size() && !isSpace(comment[end])) ++end;
        const std::string_view token = comment.substr(i, end - i);
        // Only the first colon separates key from value, so "file:a:b.deb" gives "a:b.deb". Tokens
        // with no colon or an empty key are skipped, and emplace keeps the first value when a key
        // is repeated.
        if (const auto colon = token.find(':'); colon != std::string_view::npos && colon > 0)
            fields.emplace(std::string(token.substr(0, colon)), std::string(token.substr(colon + 1)));
        i = end;
    }
    return fields;
}

Result<void> requireSignedRelease(std::string_view trustedComment, const SemanticVersion& offered,
                                  const SemanticVersion& current, std::string_view platform) {
    const auto fields = trustedCommentFields(trustedComment);
    const auto versionField = fields.find("version");
    if (versionField == fields.end())
        return Error{"Aggiornamento rifiutato: la firma non indica la versione del pacchetto"};
    const auto signedVersion = SemanticVersion::parse(versionField->second);
    if (!signedVersion)
        return Error{"Aggiornamento rifiutato: la versione firmata \"" + versionField->second + "\" non è valida"};
    // Runs before the comparison with the offer, so an old package is reported as not newer even
    // when it also differs from the manifest. An equal version is refused too.
    if (*signedVersion <= current)
        return Error{"Aggiornamento rifiutato: il pacchetto firmato è la versione " + signedVersion->toString() +
                     ", non più recente di quella installata (" + current.toString() + ")"};
    // Build metadata is ignored here: a signed "v0.3.0+build.7" matches an offered "0.3.0".
    if (*signedVersion != offered)
        return Error{"Aggiornamento rifiutato: il pacchetto firmato è la versione " + signedVersion->toString() +
                     ", ma il manifesto annuncia la " + offered.toString()};
    const auto platformField = fields.find("platform");
    if (platformField == fields.end())
        return Error{"Aggiornamento rifiutato: la firma non indica la piattaforma del pacchetto"};
    // The match is exact, so a longer name that merely begins with this platform's name is
    // refused.
    if (platformField->second != platform)
        return Error{"Aggiornamento rifiutato: il pacchetto firmato è per " + platformField->second +
                     ", non per questa piattaforma (" + std::string(platform) + ")"};
    return {};
}

}  // namespace folioray
