#include "shell/asset_response.hpp"

#include <set>

#include "shell/navigation_policy.hpp"

namespace folioray {

namespace {

AssetResponse notFound() {
    AssetResponse r;
    const std::string_view body = "Not Found";
    r.body.assign(body.begin(), body.end());
    return r;
}

}  // namespace

AssetResponse respondWithAsset(const AssetCatalog& catalog, const AssetOrigin& origin, std::string_view uri,
                               std::string_view path) {
    if (!isAppPage(uri, origin.origin)) return notFound();
    const std::string_view served = path.empty() || path == "/" ? std::string_view(origin.entryPage) : path;
    const EmbeddedAsset* asset = findAsset(catalog, served);
    if (!asset) return notFound();
    auto bytes = decompressAsset(catalog, *asset);
    if (!bytes) return notFound();

    AssetResponse r;
    r.status = 200;
    r.reason = "OK";
    r.contentType = std::string(mimeTypeForPath(served));
    r.headers.emplace_back("Content-Type", r.contentType.starts_with("text/") ? r.contentType + "; charset=utf-8"
                                                                              : r.contentType);
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    if (served == origin.entryPage) r.headers.emplace_back("Content-Security-Policy", origin.csp);
    r.body = std::move(*bytes);
    return r;
}

std::string contentSecurityPolicy(std::span<const std::string_view> scriptDigests) {
    std::string scripts = "script-src 'self'";
    std::set<std::string_view> seen;
    for (auto d : scriptDigests)
        if (seen.insert(d).second) scripts += " " + std::string(d);
    // Inline style elements stay allowed: the editor and the diagram library
    // create their own at run time. A note's own <style> never gets that far
    // (the preview drops it), and no secret is ever in an attribute a rule
    // could match. Remote images and media only over HTTPS.
    return "default-src 'self'; " + scripts +
           "; style-src 'self' 'unsafe-inline'; style-src-elem 'self' 'unsafe-inline'; style-src-attr 'unsafe-inline'; "
           "img-src 'self' data: blob: https:; font-src 'self' data:; connect-src 'self'; "
           "media-src 'self' data: blob: https:; object-src 'none'; frame-src 'none'; child-src 'none'; "
           "worker-src 'self'; manifest-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace folioray
