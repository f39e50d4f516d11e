#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace folioray {

// Ed25519 signatures in minisign's format, so that releases can be signed
// with minisign itself or with our release script. Only the prehashed form
// ("ED": the signature covers the BLAKE2b-512 of the file) is accepted; it
// lets a package be checked without holding it in memory.
// Every failure is an Error with an Italian text.

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    MinisignKeyId keyId{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    MinisignKeyId keyId{};
    std::array<std::uint8_t, 64> signature{};        // over the file's BLAKE2b-512
    std::string trustedComment;                      // signed too, by the global signature
    std::array<std::uint8_t, 64> globalSignature{};  // over signature || trustedComment
};

using FileDigest = std::array<std::uint8_t, 64>;

// The key as `minisign -G` writes it: the whole .pub file or its base64 line.
Result<MinisignPublicKey> parseMinisignPublicKey(std::string_view text);

// The text of a .minisig file.
Result<MinisignSignature> parseMinisignSignature(std::string_view text);

// BLAKE2b-512 of a file's content, read in pieces.
Result<FileDigest> blake2b512OfFile(const std::filesystem::path& file);

// Succeeds only when `signature` was made by `key` and its trusted comment is
// the one signed. Needs no file, so a package can be judged by what its
// signature vouches for before it is downloaded.
Result<void> verifyTrustedComment(const MinisignPublicKey& key, const MinisignSignature& signature);

// Succeeds only when `signature` was made by `key` over a file with this digest.
Result<void> verifyFileDigest(const MinisignPublicKey& key, const MinisignSignature& signature,
                              const FileDigest& digest);

// Both checks above.
Result<void> verifyMinisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                            const FileDigest& digest);

// How minisign shows a key id: 16 upper-case hex digits.
std::string formatKeyId(const MinisignKeyId& id);

}  // namespace folioray
