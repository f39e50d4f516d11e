#include "shell/asset_catalog.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace folioray {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssets, EveryBuiltFileComesBackByteForByte) {
    const fs::path dist = FOLIORAY_DIST_DIR;
    const auto& catalog = embeddedAssets();
    std::size_t files = 0, scripts = 0;
    for (const auto& e : fs::recursive_directory_iterator(dist)) {
        if (!e.is_regular_file()) continue;
        ++files;
        if (e.path().extension() == ".js") ++scripts;
        std::string path = "/" + fs::relative(e.path(), dist).generic_string();
        const EmbeddedAsset* asset = findAsset(catalog, path);
        ASSERT_NE(asset, nullptr) << path;
        auto bytes = decompressAsset(catalog, *asset);
        ASSERT_TRUE(bytes.has_value()) << path;
        EXPECT_EQ(*bytes, readBytes(e.path())) << path;
    }
    EXPECT_EQ(catalog.assets.size(), files);
    EXPECT_EQ(catalog.scriptDigests.size(), scripts);
    EXPECT_NE(findAsset(catalog, "/index.html"), nullptr);
}

TEST(EmbeddedAssets, LookupIsByExactAbsolutePath) {
    const auto& catalog = embeddedAssets();
    for (const char* path : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/assets",
                             "/../index.html", "/nope.js"})
        EXPECT_EQ(findAsset(catalog, path), nullptr) << path;
}

TEST(EmbeddedAssets, DamagedDataIsNotServed) {
    static const unsigned char junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EmbeddedAsset assets[] = {{"/a.js", 0, sizeof junk, 100}, {"/b.js", 4, 100, 10}};
    AssetCatalog catalog{assets, junk, {}};
    EXPECT_FALSE(decompressAsset(catalog, assets[0]).has_value());
    EXPECT_FALSE(decompressAsset(catalog, assets[1]).has_value());  // runs past the blob
}

TEST(MimeTypes, FollowTheExtension) {
    struct Case {
        const char* path;
        const char* mime;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-Ab12.js", "text/javascript"},
        {"/assets/index-Ab12.css", "text/css"},
        {"/assets/KaTeX_Main-Regular-x1.woff2", "font/woff2"},
        {"/assets/KaTeX_Main-Regular-x1.woff", "font/woff"},
        {"/assets/KaTeX_Main-Regular-x1.ttf", "font/ttf"},
        {"/icons/32x32.PNG", "image/png"},
        {"/data.bin", "application/octet-stream"},
        {"/no-extension", "application/octet-stream"},
        {"/dir.js/file", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(mimeTypeForPath(c.path), c.mime) << c.path;
}

TEST(ContentSecurityPolicy, AllowsOnlyOwnScriptsAndListsEachDigestOnce) {
    std::string_view digests[] = {"'sha256-AAA='", "'sha256-BBB='", "'sha256-AAA='"};
    std::string csp = contentSecurityPolicy(digests);
    auto scriptSrc = csp.substr(csp.find("script-src"), csp.find(';', csp.find("script-src")) - csp.find("script-src"));
    EXPECT_EQ(scriptSrc, "script-src 'self' 'sha256-AAA=' 'sha256-BBB='");
    EXPECT_EQ(scriptSrc.find("unsafe"), std::string::npos);
    EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
    EXPECT_NE(csp.find("base-uri 'none'"), std::string::npos);
}

}  // namespace
}  // namespace folioray
