#include "plugins/updater/package_file.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "plugins/fs_plugin.hpp"
#include "plugins/updater/update_error.hpp"

namespace folioray {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(std::string_view what, int error) {
    throw UpdateError(std::string(what) + ": " + describeSystemError({error, std::generic_category()}));
}

}  // namespace

PackageFile::PackageFile(fs::path target) : target_(std::move(target)) {
    std::error_code ec;
    fs::create_directories(target_.parent_path(), ec);
    if (ec) throw UpdateError("Impossibile creare la cartella degli aggiornamenti " + target_.parent_path().string() +
                              ": " + describeSystemError(ec));
    std::string pattern = target_.string() + ".part-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) fail("Impossibile creare il file dell'aggiornamento in " + target_.parent_path().string(), errno);
    temporary_ = pattern;
}

PackageFile::~PackageFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
}

void PackageFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Impossibile salvare l'aggiornamento scaricato", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PackageFile::finish() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail("Impossibile salvare l'aggiornamento scaricato", error);
    }
    if (::close(fd) != 0) fail("Impossibile salvare l'aggiornamento scaricato", errno);
}

fs::path PackageFile::commit() {
    finish();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("Impossibile salvare l'aggiornamento scaricato", errno);
    committed_ = true;
    return target_;
}

}  // namespace folioray
