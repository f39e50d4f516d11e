/*
 * Produces key and signature texts in minisign's format from a fresh random key pair. The
 * constructor fills the keys and key id, which every later call reads unchanged, so a public key
 * line and the signatures from one object belong together. A signature text holds two signatures:
 * one over the hash of the data, and one that binds the trusted comment to the first.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <sodium.h>

namespace folioray::testkit {

// Makes minisign keys and signatures with libsodium, for tests that need a
// release signed by a key of their own.
class TestSigner {
public:
    TestSigner() {
        // sodium_init returns 1 when the library is already initialized, so only a negative result
        // is a failure and several signers can exist in one process.
        if (sodium_init() < 0) throw std::runtime_error("sodium_init");
        crypto_sign_keypair(publicKey_.data(), secretKey_.data());
        randombytes_buf(keyId_.data(), keyId_.size());
    }

    // The base64 line of the public key, as FOLIORAY_UPDATE_PUBKEY takes it.
    std::string publicKeyLine() const {
        // The line encodes 42 bytes: a 2-byte algorithm mark, the 8-byte key id and the 32-byte
        // public key.
        std::string raw = "Ed";
        raw.append(reinterpret_cast<const char*>(keyId_.data()), keyId_.size());
        raw.append(reinterpret_cast<const char*>(publicKey_.data()), publicKey_.size());
        return base64(raw);
    }
    std::string publicKeyFile() const { return "untrusted comment: minisign public key\n" + publicKeyLine() + "\n"; }

    // A .minisig text over `data` (prehashed) with this trusted comment.
    std::string sign(std::string_view data, std::string_view trustedComment) const {
        // The data is hashed with unkeyed BLAKE2b to 64 bytes, and only this digest is signed.
        std::array<unsigned char, 64> digest;
        crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), nullptr, 0);
        std::array<unsigned char, 64> signature;
        crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secretKey_.data());
        // The second signature covers the 64 raw bytes of the first followed by the comment,
        // without its "trusted comment: " label. Changing either one makes it invalid.
        std::string global(reinterpret_cast<const char*>(signature.data()), signature.size());
        global.append(trustedComment);
        std::array<unsigned char, 64> globalSignature;
        crypto_sign_detached(globalSignature.data(), nullptr, reinterpret_cast<const unsigned char*>(global.data()),
                             global.size(), secretKey_.data());
        // "ED" marks a signature over prehashed data, unlike the "Ed" in the public key. With the
        // key id and signature this makes 74 bytes before encoding.
        std::string line = "ED";
        line.append(reinterpret_cast<const char*>(keyId_.data()), keyId_.size());
        line.append(reinterpret_cast<const char*>(signature.data()), signature.size());
        return "untrusted comment: signature from a test key\n" + base64(line) + "\ntrusted comment: " +
               std::string(trustedComment) + "\n" +
               base64(std::string(reinterpret_cast<const char*>(globalSignature.data()), globalSignature.size())) +
               "\n";
    }

    static std::string base64(std::string_view bytes) {
        // The encoded length from libsodium includes the terminating NUL: 42 bytes need 57, of
        // which 56 are text.
        std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        out.resize(out.size() - 1);  // the terminating NUL
        return out;
    }

private:
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey_;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey_;
    // Random, and written into both the public key and the signatures, so that a verifier can tell
    // which key a signature belongs to.
    std::array<unsigned char, 8> keyId_;
};

}  // namespace folioray::testkit
