/*
 * Replaces a file's content through a temporary sibling that is renamed over it. The target is
 * settled first, with symlinks followed and directories refused; then the bytes are written, the
 * mode set and the data synced, all before the rename. Once the temporary exists, a failure that
 * is reported goes through one helper that unlinks it.
 */
#include "core/atomic_write.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/system_error_text.hpp"
#include "core/unique_fd.hpp"

namespace folioray {

namespace fs = std::filesystem;

namespace {

Error lastError() { return Error{lastSystemErrorText()}; }

// umask() tells the old mask only by setting a new one, hence the second call to put it back. With
// 022 the result is 0666 & ~022 = 0644.
mode_t defaultMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

Result<void> writeFileAtomically(const fs::path& requested, std::string_view data) {
    fs::path path = requested;
    // Write through a symlink (even a chain of them) to the file it names.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        fs::path target = fs::weakly_canonical(path, ec);
        if (ec) return Error{systemErrorText(ec)};
        path = target;
    }

    struct stat existing {};
    bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return Error{systemErrorText(std::make_error_code(std::errc::is_a_directory))};
    // A missing parent folder also gives ENOENT and passes here; mkstemp then fails and reports
    // it.
    if (!exists && errno != ENOENT) return lastError();

    fs::path dir = path.parent_path();
    std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkstemp(tmpl.data()));
    if (fd.get() < 0) return lastError();
    fs::path tmp = tmpl;
    auto fail = [&](Error e) -> Result<void> {
        ::unlink(tmp.c_str());
        return e;
    };

    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(lastError());
        }
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // mkstemp creates the file as 0600, so the mode has to be set in either case.
    mode_t mode = exists ? (existing.st_mode & 07777) : defaultMode();
    if (::fchmod(fd.get(), mode) != 0) return fail(lastError());
    if (exists) {
        // Keep the group where we may (a shared folder); not being allowed to is fine.
        [[maybe_unused]] int ignored = ::fchown(fd.get(), static_cast<uid_t>(-1), existing.st_gid);
    }
    if (::fsync(fd.get()) != 0) return fail(lastError());
    if (::close(fd.release()) != 0) return fail(lastError());
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(lastError());

    UniqueFd dirFd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new content is already in place, so a failure here is not reported.
    if (dirFd.get() >= 0) ::fsync(dirFd.get());
    return {};
}

}  // namespace folioray
