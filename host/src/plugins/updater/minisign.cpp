/*
 * Reads minisign keys and signatures and checks them with libsodium. The parse functions turn text
 * into fixed-size fields, blake2b512OfFile reduces the package to a 64-byte digest, and the verify
 * functions combine the three. The two checks complement each other: the global signature covers
 * the file signature plus the trusted comment, while the file signature covers the digest. The
 * functions that call libsodium from outside go through ensureSodium first, so callers need no
 * setup.
 */
#include "plugins/updater/minisign.hpp"

#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include <sodium.h>

namespace folioray {

namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";

Result<void> ensureSodium() {
    static std::once_flag once;
    static bool ready = false;
    // sodium_init returns 1 when the library was already initialised, so only a negative value is
    // a failure. The outcome is remembered, and a failed start is not retried.
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    if (!ready) return Error{"Verifica delle firme non disponibile: libsodium non si è inizializzata"};
    return {};
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Splits at '\n', drops one '\r' before it and removes blank lines at the end. Blank lines
// elsewhere are kept and so count towards the four of a signature. The views point into `text`,
// which must outlive them.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    while (!out.empty() && trim(out.back()).empty()) out.pop_back();
    return out;
}

// Exactly `size` bytes from strict base64, else nothing.
bool decodeBase64(std::string_view text, std::uint8_t* out, std::size_t size) {
    text = trim(text);
    std::size_t written = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &written, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    // libsodium itself refuses more than `size` bytes, but not fewer, and it may stop early at a
    // foreign character. Comparing the count and the end position catches both.
    return written == size && end == text.data() + text.size();
}

Error malformedSignature(std::string_view detail) {
    return Error{"Firma dell'aggiornamento illeggibile: " + std::string(detail)};
}

}  // namespace

std::string formatKeyId(const MinisignKeyId& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The id is stored with its lowest byte first, so it is printed backwards: bytes 01 02 03 04
    // 05 06 07 08 give "0807060504030201".
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        out += kHex[*it >> 4];
        out += kHex[*it & 0xF];
    }
    return out;
}

Result<MinisignPublicKey> parseMinisignPublicKey(std::string_view text) {
    if (auto ready = ensureSodium(); !ready) return Error{ready.error()};
    const auto all = lines(text);
    // The key is on the last line, which covers both a whole .pub file and a lone base64 line.
    // Empty text leaves an empty line that fails to decode.
    const std::string_view line = all.empty() ? std::string_view() : all.back();
    // 42 bytes: the algorithm "Ed", the key id from offset 2 and the Ed25519 key from offset 10.
    std::uint8_t raw[2 + 8 + 32];
    if (!decodeBase64(line, raw, sizeof raw) || std::memcmp(raw, "Ed", 2) != 0)
        return Error{"Chiave pubblica degli aggiornamenti non valida: serve una chiave minisign Ed25519"};
    MinisignPublicKey key;
    std::memcpy(key.keyId.data(), raw + 2, 8);
    std::memcpy(key.key.data(), raw + 10, 32);
    return key;
}

Result<MinisignSignature> parseMinisignSignature(std::string_view text) {
    if (auto ready = ensureSodium(); !ready) return Error{ready.error()};
    const auto all = lines(text);
    if (all.size() != 4) return malformedSignature("servono quattro righe in formato minisign");
    if (all[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix)
        return malformedSignature("manca il commento non fidato");
    if (all[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix)
        return malformedSignature("manca il commento fidato");

    std::uint8_t raw[2 + 8 + 64];
    if (!decodeBase64(all[1], raw, sizeof raw))
        return malformedSignature("la firma non è base64 della lunghezza attesa");
    // Here case matters: in a signature "Ed" means made over the file itself and "ED" over its
    // hash, while a public key carries "Ed" in both cases.
    if (std::memcmp(raw, "Ed", 2) == 0)
        return malformedSignature("firma minisign nel formato legacy, serve quella con hash (minisign -S senza -l)");
    if (std::memcmp(raw, "ED", 2) != 0) return malformedSignature("algoritmo di firma sconosciuto");

    MinisignSignature sig;
    std::memcpy(sig.keyId.data(), raw + 2, 8);
    std::memcpy(sig.signature.data(), raw + 10, 64);
    // Stored without prefix and line end, because the global signature covers exactly these bytes.
    sig.trustedComment = std::string(all[2].substr(kTrustedPrefix.size()));
    if (!decodeBase64(all[3], sig.globalSignature.data(), sig.globalSignature.size()))
        return malformedSignature("la firma globale non è base64 della lunghezza attesa");
    return sig;
}

Result<FileDigest> blake2b512OfFile(const std::filesystem::path& file) {
    if (auto ready = ensureSodium(); !ready) return Error{ready.error()};
    const Error unreadable{"Impossibile leggere il pacchetto scaricato: " + file.string()};
    std::ifstream in(file, std::ios::binary);
    if (!in) return unreadable;
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buffer(1 << 16);
    // The last read usually comes up short and sets the fail bit, yet its bytes are counted and
    // hashed before the loop ends. A file of 100000 bytes is hashed as 65536 and then 34464.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = in.gcount();
        if (got > 0)
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      static_cast<unsigned long long>(got));
    }
    // Reaching the end also sets the fail bit, so only bad() tells a real read error.
    if (in.bad()) return unreadable;
    FileDigest digest;
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

namespace {

// Compares ids to give a clear message for the wrong key. A match proves nothing by itself; the
// callers go on to check the signature.
Result<void> requireSameKey(const MinisignPublicKey& key, const MinisignSignature& sig) {
    if (sig.keyId != key.keyId)
        return Error{"Firma dell'aggiornamento non valida: fatta con la chiave " + formatKeyId(sig.keyId) +
                     ", non con quella di Folioray (" + formatKeyId(key.keyId) + ")"};
    return {};
}

}  // namespace

Result<void> verifyTrustedComment(const MinisignPublicKey& key, const MinisignSignature& sig) {
    if (auto ready = ensureSodium(); !ready) return ready;
    if (auto same = requireSameKey(key, sig); !same) return same;
    // Rebuilds the signed message: the 64 signature bytes, then the comment. Including the
    // signature ties the comment to this one package.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trustedComment.begin(), sig.trustedComment.end());
    if (crypto_sign_verify_detached(sig.globalSignature.data(), global.data(), global.size(), key.key.data()) != 0)
        return Error{"Firma dell'aggiornamento non valida: il commento fidato è stato alterato"};
    return {};
}

Result<void> verifyFileDigest(const MinisignPublicKey& key, const MinisignSignature& sig, const FileDigest& digest) {
    if (auto ready = ensureSodium(); !ready) return ready;
    if (auto same = requireSameKey(key, sig); !same) return same;
    if (crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
        return Error{"Firma dell'aggiornamento non valida: il pacchetto scaricato non corrisponde alla firma"};
    return {};
}

Result<void> verifyMinisign(const MinisignPublicKey& key, const MinisignSignature& sig, const FileDigest& digest) {
    // When both checks would fail, the comment's error is the one returned.
    if (auto comment = verifyTrustedComment(key, sig); !comment) return comment;
    return verifyFileDigest(key, sig, digest);
}

}  // namespace folioray
