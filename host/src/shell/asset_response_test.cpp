/*
 * Builds a brotli-packed catalog in memory, requests files from it by URI and path, and compares
 * status, body and headers with a table. A second test takes the policy text apart, because its
 * script part must stay strict while its style part is looser.
 */
#include "shell/asset_response.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>

namespace folioray {
namespace {

// A small catalog the way gen_assets lays one out: sorted paths, brotli data.
class Catalog {
public:
    Catalog(std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
        for (const auto& [path, text] : files) {
            std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(text.size()));
            // In and out: the encoder reads the buffer's capacity here and leaves the packed
            // length, which is what the entry and the blob use.
            std::size_t size = packed.size();
            BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                  reinterpret_cast<const std::uint8_t*>(text.data()), &size, packed.data());
            // The offset is the blob's length before this file is added, so the entry must be
            // recorded before the insert. The first file starts at 0, the second at the first
            // one's packed size.
            assets_.push_back({path, blob_.size(), size, text.size()});
            blob_.insert(blob_.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
        }
        assets_.push_back({"/damaged.js", blob_.size(), 3, 10});
        blob_.insert(blob_.end(), {1, 2, 3});
    }
    AssetCatalog catalog() const { return {assets_, blob_, {}}; }

private:
    std::vector<EmbeddedAsset> assets_;
    std::vector<unsigned char> blob_;
};

TEST(AssetResponse, ServesTheInterfaceOnlyFromItsOwnOrigin) {
    const Catalog files{{"/assets/app.js", "run()"}, {"/damaged.css", ""}, {"/index.html", "<!doctype html>"}};
    const AssetOrigin origin{"folioray://localhost", "/index.html", "default-src 'self'"};
    // localhostile begins with the whole origin text, so a plain prefix comparison would let it
    // through. A null contentType marks the 404 rows, whose answers carry no headers.
    struct Case {
        const char* uri;
        const char* path;
        int status;
        const char* body;
        const char* contentType;
        bool csp;
    } cases[] = {
        {"folioray://localhost/", "/", 200, "<!doctype html>", "text/html; charset=utf-8", true},
        {"folioray://localhost/index.html", "/index.html", 200, "<!doctype html>", "text/html; charset=utf-8", true},
        {"folioray://localhost/assets/app.js", "/assets/app.js", 200, "run()", "text/javascript; charset=utf-8", false},
        {"folioray://localhost/missing.js", "/missing.js", 404, "Not Found", nullptr, false},
        {"folioray://localhost/damaged.js", "/damaged.js", 404, "Not Found", nullptr, false},
        {"folioray://localhostile/index.html", "/index.html", 404, "Not Found", nullptr, false},
        {"folioray://other/index.html", "/index.html", 404, "Not Found", nullptr, false},
    };
    for (const auto& c : cases) {
        const AssetResponse r = respondWithAsset(files.catalog(), origin, c.uri, c.path);
        EXPECT_EQ(r.status, c.status) << c.uri;
        EXPECT_EQ(std::string(r.body.begin(), r.body.end()), c.body) << c.uri;
        std::map<std::string, std::string> headers(r.headers.begin(), r.headers.end());
        if (c.contentType) {
            EXPECT_EQ(headers["Content-Type"], c.contentType) << c.uri;
            EXPECT_EQ(headers["X-Content-Type-Options"], "nosniff") << c.uri;
        }
        // Checked before the lookup below, because operator[] on a map inserts a missing key and
        // contains() would then find it.
        EXPECT_EQ(headers.contains("Content-Security-Policy"), c.csp) << c.uri;
        if (c.csp) EXPECT_EQ(headers["Content-Security-Policy"], "default-src 'self'");
    }
}

TEST(ContentSecurityPolicy, AllowsOnlyOwnScriptsAndListsEachDigestOnce) {
    // The repeated AAA must appear once, at its first position.
    std::string_view digests[] = {"'sha256-AAA='", "'sha256-BBB='", "'sha256-AAA='"};
    std::string csp = contentSecurityPolicy(digests);
    // Cuts from the directive's name up to its closing semicolon. The style directives do contain
    // 'unsafe-inline', so searching the whole policy for "unsafe" would find theirs.
    auto scriptSrc = csp.substr(csp.find("script-src"), csp.find(';', csp.find("script-src")) - csp.find("script-src"));
    EXPECT_EQ(scriptSrc, "script-src 'self' 'sha256-AAA=' 'sha256-BBB='");
    EXPECT_EQ(scriptSrc.find("unsafe"), std::string::npos);
    EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
    EXPECT_NE(csp.find("base-uri 'none'"), std::string::npos);
    EXPECT_NE(csp.find("worker-src 'self'"), std::string::npos);  // the preview's worker
    EXPECT_NE(csp.find("form-action 'none'"), std::string::npos);
    // "https:" does not match, since an s stands between "http" and the colon.
    EXPECT_EQ(csp.find("http:"), std::string::npos);  // remote images only over HTTPS
}

}  // namespace
}  // namespace folioray
