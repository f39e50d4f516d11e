#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/asset_catalog.hpp"

namespace folioray {

// Where and how the embedded interface is served.
struct AssetOrigin {
    std::string origin;     // e.g. "folioray://localhost"
    std::string entryPage;  // served for "/" too, e.g. "/index.html"
    std::string csp;        // sent with the entry page
};

// An answer to one request for the app's own scheme.
struct AssetResponse {
    int status = 404;
    std::string reason = "Not Found";
    std::string contentType = "text/plain";
    // Sent in this order; WebKit takes them all at once, so the content type
    // is among them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// The file at `path` of the request for `uri`, decompressed, with its type
// and headers; the entry page carries the CSP. Anything the catalog does not
// hold, or holds damaged, and any URI off the origin is "Not Found".
AssetResponse respondWithAsset(const AssetCatalog& catalog, const AssetOrigin& origin, std::string_view uri,
                               std::string_view path);

// Content-Security-Policy for the entry page: scripts only from the app's
// own origin and the listed digests, so markup inside a note cannot run code.
std::string contentSecurityPolicy(std::span<const std::string_view> scriptDigests);

}  // namespace folioray
