/*
 * Compares the compiled-in catalog with the build folder it came from, then checks that lookup
 * does no path clean-up. Walking the folder proves that its files are embedded intact; the final
 * counts catch assets that have no file.
 */
#include "app/embedded_assets.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace folioray {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes untranslated, as the comparison needs.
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
        // Catalog paths start with a slash and use forward slashes: assets/a.js under dist is
        // looked up as /assets/a.js.
        std::string path = "/" + fs::relative(e.path(), dist).generic_string();
        const EmbeddedAsset* asset = findAsset(catalog, path);
        ASSERT_NE(asset, nullptr) << path;
        auto bytes = decompressAsset(catalog, *asset);
        ASSERT_TRUE(bytes.has_value()) << path;
        EXPECT_EQ(*bytes, readBytes(e.path())) << path;
    }
    EXPECT_EQ(catalog.assets.size(), files);
    // The catalog is expected to hold one digest for each .js file.
    EXPECT_EQ(catalog.scriptDigests.size(), scripts);
    EXPECT_NE(findAsset(catalog, "/index.html"), nullptr);
}

TEST(EmbeddedAssets, LookupIsByExactAbsolutePath) {
    const auto& catalog = embeddedAssets();
    // Near misses of a real path: no default page, case folding, trailing slash or dot-dot
    // resolution may turn them into a hit.
    for (const char* path : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "/assets",
                             "/../index.html", "/nope.js"})
        EXPECT_EQ(findAsset(catalog, path), nullptr) << path;
}

}  // namespace
}  // namespace folioray
