/*
 * Finds embedded assets by path, unpacks their bytes from one shared blob and gives the MIME type
 * for a path. The lookup is a binary search, so the catalog's entries must be sorted by path in
 * byte order. An entry that was found is then passed to decompressAsset with the same catalog, as
 * its offset counts from the start of that blob. An unknown path gives a null pointer, and data
 * that does not match its entry gives nullopt.
 */
#include "shell/asset_catalog.hpp"

#include <algorithm>

#include <brotli/decode.h>

namespace folioray {

const EmbeddedAsset* findAsset(const AssetCatalog& catalog, std::string_view path) {
    auto it = std::lower_bound(catalog.assets.begin(), catalog.assets.end(), path,
                               [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
    // The search stops at the first path not less than the one asked for, so a miss lands on a
    // neighbour or on the end; the end is tested before `it` is read.
    if (it == catalog.assets.end() || it->path != path) return nullptr;
    return &*it;
}

std::optional<std::vector<std::uint8_t>> decompressAsset(const AssetCatalog& catalog, const EmbeddedAsset& asset) {
    if (asset.offset + asset.compressedSize > catalog.blob.size()) return std::nullopt;
    if (asset.stored) {
        // Stored bytes are copied as they are, so both sizes must agree.
        if (asset.compressedSize != asset.size) return std::nullopt;
        const auto* begin = catalog.blob.data() + asset.offset;
        return std::vector<std::uint8_t>(begin, begin + asset.size);
    }
    std::vector<std::uint8_t> out(asset.size);
    // Goes in as the room in `out` and comes back as the bytes written, which shows a stream
    // shorter than the entry says.
    std::size_t outSize = out.size();
    auto result = BrotliDecoderDecompress(asset.compressedSize, catalog.blob.data() + asset.offset, &outSize, out.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS || outSize != asset.size) return std::nullopt;
    return out;
}

std::string_view mimeTypeForPath(std::string_view path) {
    struct Entry {
        std::string_view extension;
        std::string_view mime;
    };
    static constexpr Entry kTypes[] = {
        {".html", "text/html"},          {".js", "text/javascript"},   {".mjs", "text/javascript"},
        {".css", "text/css"},            {".json", "application/json"}, {".map", "application/json"},
        {".svg", "image/svg+xml"},       {".png", "image/png"},        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},         {".gif", "image/gif"},        {".webp", "image/webp"},
        {".ico", "image/x-icon"},        {".woff2", "font/woff2"},     {".woff", "font/woff"},
        {".ttf", "font/ttf"},            {".otf", "font/otf"},         {".wasm", "application/wasm"},
        {".txt", "text/plain"},
    };
    auto slash = path.rfind('/');
    // Only the last segment counts: `v1.2/LICENSE` has no extension, and `app.min.js` gives `.js`.
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        auto ext = name.substr(dot);
        for (const auto& e : kTypes) {
            // Equal sizes keep the comparison inside both strings. Setting bit 0x20 lowers an
            // ASCII capital, 'J' (0x4A) to 'j' (0x6A), so `.JS` matches; the table itself must
            // stay in lower case.
            if (e.extension.size() == ext.size() &&
                std::equal(ext.begin(), ext.end(), e.extension.begin(),
                           [](char a, char b) { return (a | 0x20) == b || a == b; }))
                return e.mime;
        }
    }
    return "application/octet-stream";
}

}  // namespace folioray
