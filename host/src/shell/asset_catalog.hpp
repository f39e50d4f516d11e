#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace folioray {

// One file of the interface build inside the blob, brotli-compressed; the
// files the entry page loads at start are stored as they are, so serving
// them costs no decompression while the window waits.
struct EmbeddedAsset {
    std::string_view path;  // absolute, e.g. "/assets/index-abc.js"
    std::size_t offset;
    std::size_t compressedSize;  // the stored size: equal to size when stored as is
    std::size_t size;
    bool stored = false;  // as is, not compressed
};

// The generated table: assets sorted by path, their compressed bytes, and
// the CSP source form ('sha256-…') of every script asset's digest.
struct AssetCatalog {
    std::span<const EmbeddedAsset> assets;
    std::span<const unsigned char> blob;
    std::span<const std::string_view> scriptDigests;
};

const EmbeddedAsset* findAsset(const AssetCatalog& catalog, std::string_view path);

// The file's original bytes, or nothing when the stored data is damaged.
std::optional<std::vector<std::uint8_t>> decompressAsset(const AssetCatalog& catalog, const EmbeddedAsset& asset);

std::string_view mimeTypeForPath(std::string_view path);

}  // namespace folioray
