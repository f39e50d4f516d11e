/*
 * Computes SHA-256 digests with libsodium as hex text. A file is streamed through an incremental
 * state in 64 KiB blocks, so its size does not matter for memory, while text is hashed in one
 * call. Both end in the same hex conversion, so equal bytes give equal strings.
 */
#include "core/file_digest.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/system_error_text.hpp"
#include "core/unique_fd.hpp"

namespace folioray {

namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // High half first: 0x3f gives "3", then "f".
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xf];
    }
    return out;
}

}  // namespace

Result<std::optional<std::string>> fileSha256(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the regular-file check
    // below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>{};
        return Error{lastSystemErrorText()};
    }
    const UniqueFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error{lastSystemErrorText()};
    if (!S_ISREG(st.st_mode)) return Error{systemErrorText(std::make_error_code(std::errc::invalid_argument))};
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    unsigned char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{lastSystemErrorText()};
        }
        // End of file. An empty file gets here at once and yields the digest of zero bytes, not
        // nullopt.
        if (n == 0) break;
        crypto_hash_sha256_update(&state, buffer, static_cast<unsigned long long>(n));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return std::optional<std::string>(hex(digest, sizeof digest));
}

std::string textSha256(std::string_view text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return hex(digest, sizeof digest);
}

}  // namespace folioray
