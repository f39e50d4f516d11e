#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace folioray {

// A download in progress: a temporary file beside its final name, so that a
// half-written or unverified package never carries that name. Removed on
// destruction unless it was committed.
class PackageFile {
public:
    // Creates "<target>.part-XXXXXX" in the target's folder (made if missing).
    static Result<PackageFile> create(std::filesystem::path target);
    PackageFile(PackageFile&& other) noexcept;
    PackageFile& operator=(PackageFile&&) = delete;
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;
    ~PackageFile();

    const std::filesystem::path& temporaryPath() const { return temporary_; }
    // Appends bytes; fails when the disk does (full, …).
    Result<void> write(std::string_view bytes);
    // Flushes to disk and closes; call before reading the file back.
    Result<void> finish();
    // Gives the file its final name and returns it. Call after `finish`.
    Result<std::filesystem::path> commit();

private:
    PackageFile(std::filesystem::path target, std::filesystem::path temporary, int fd);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace folioray
