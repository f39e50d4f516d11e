/*
 * Writes a download to a temporary file beside its target and renames it into place on commit. The
 * order is create(), write() as bytes arrive, finish() to flush and close, then commit(). The
 * object owns both the descriptor and the temporary file, and the destructor releases whatever is
 * still held.
 */
#include "plugins/updater/package_file.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "core/system_error_text.hpp"

namespace folioray {

namespace fs = std::filesystem;

namespace {

Error failure(std::string_view what, int error) {
    return Error{std::string(what) + ": " + systemErrorText({error, std::generic_category()})};
}

constexpr std::string_view kNotSaved = "Impossibile salvare l'aggiornamento scaricato";

}  // namespace

Result<PackageFile> PackageFile::create(fs::path target) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec)
        return Error{"Impossibile creare la cartella degli aggiornamenti " + target.parent_path().string() + ": " +
                     systemErrorText(ec)};
    // Same folder as the target, so the later rename stays on one filesystem. mkostemp replaces
    // the X's in place, which leaves the real name in `pattern`.
    std::string pattern = target.string() + ".part-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        // Saved before the message is built, since those calls may change errno.
        const int error = errno;
        return failure("Impossibile creare il file dell'aggiornamento in " + target.parent_path().string(), error);
    }
    return PackageFile(std::move(target), std::move(pattern), fd);
}

PackageFile::PackageFile(fs::path target, fs::path temporary, int fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}

// The source is left with no descriptor and marked committed, so its destructor neither closes the
// file nor deletes it under the new owner.
PackageFile::PackageFile(PackageFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), fd_(std::exchange(other.fd_, -1)),
      committed_(std::exchange(other.committed_, true)) {}

PackageFile::~PackageFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
}

Result<void> PackageFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(kNotSaved, errno);
        }
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> PackageFile::finish() {
    if (fd_ < 0) return {};
    // Given up before anything can fail, so the destructor cannot close the same descriptor twice.
    const int fd = std::exchange(fd_, -1);
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(kNotSaved, error);
    }
    if (::close(fd) != 0) return failure(kNotSaved, errno);
    return {};
}

Result<fs::path> PackageFile::commit() {
    if (auto finished = finish(); !finished) return Error{finished.error()};
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return failure(kNotSaved, errno);
    // Set only after the rename, so when that fails the destructor still removes the temporary.
    committed_ = true;
    return target_;
}

}  // namespace folioray
