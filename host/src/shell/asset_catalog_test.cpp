/*
 * Checks that decompressAsset returns stored bytes exactly and refuses entries whose data, range
 * or sizes do not hold, and that mimeTypeForPath goes by the extension. The asset tests build a
 * small catalog by hand over a static byte array.
 */
#include "shell/asset_catalog.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

TEST(EmbeddedAssets, DamagedDataIsNotServed) {
    static const unsigned char junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EmbeddedAsset assets[] = {{"/a.js", 0, sizeof junk, 100}, {"/b.js", 4, 100, 10}};
    AssetCatalog catalog{assets, junk, {}};
    EXPECT_FALSE(decompressAsset(catalog, assets[0]).has_value());
    EXPECT_FALSE(decompressAsset(catalog, assets[1]).has_value());  // runs past the blob
}

TEST(EmbeddedAssets, StoredFilesComeBackAsTheyAre) {
    static const unsigned char blob[] = {'x', 'h', 'i', '!', 'y'};
    // Offset 1 and length 3 pick 'h', 'i', '!' out of the five bytes. /torn.js would need bytes 3
    // to 6, and /odd.js claims 2 stored bytes for a size of 3.
    EmbeddedAsset assets[] = {{"/index.html", 1, 3, 3, true}, {"/torn.js", 3, 4, 4, true}, {"/odd.js", 0, 2, 3, true}};
    AssetCatalog catalog{assets, blob, {}};
    EXPECT_EQ(decompressAsset(catalog, assets[0]), (std::vector<std::uint8_t>{'h', 'i', '!'}));
    EXPECT_FALSE(decompressAsset(catalog, assets[1]).has_value());  // runs past the blob
    EXPECT_FALSE(decompressAsset(catalog, assets[2]).has_value());  // sizes that disagree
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
    // The upper-case .PNG must match too, and the dot in /dir.js/file belongs to a directory, so
    // it decides nothing.
    for (const auto& c : cases) EXPECT_EQ(mimeTypeForPath(c.path), c.mime) << c.path;
}

}  // namespace
}  // namespace folioray
