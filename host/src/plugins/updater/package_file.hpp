#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace folioray {

// A download in progress: a temporary file beside its final name, so that a
// half-written or unverified package never carries that name. Removed on
// destruction unless it was committed.
class PackageFile {
public:
    // Creates "<target>.part-XXXXXX" in the target's folder (made if missing).
    // Throws UpdateError.
    explicit PackageFile(std::filesystem::path target);
    ~PackageFile();
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    const std::filesystem::path& temporaryPath() const { return temporary_; }
    // Appends bytes; throws UpdateError (disk full, …).
    void write(std::string_view bytes);
    // Flushes to disk and closes; call before reading the file back.
    void finish();
    // Gives the file its final name and returns it. Call after `finish`.
    std::filesystem::path commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace folioray
