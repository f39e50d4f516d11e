#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace folioray {

// Which paths the file-system commands may touch: the user's home, the
// Documents, Desktop and Downloads folders, everything below them, and any
// folder the user picked in a dialog during this run. Decisions are made on
// the resolved path, with ".." and symlinks followed, so a link inside the
// home folder that points at /etc is outside.
class FsScope {
public:
    explicit FsScope(std::vector<std::filesystem::path> roots);

    // The resolved form of `path` when it is absolute and inside the scope.
    // The last component need not exist. With `followLast` false a symlink
    // in the last component is kept as it is (to remove or rename the link
    // itself rather than its target).
    std::optional<std::filesystem::path> resolve(const std::string& path, bool followLast = true) const;

    // Widens the scope for the rest of the run.
    void allow(const std::filesystem::path& root);

    // The standard roots of the current user.
    static std::vector<std::filesystem::path> userRoots();

private:
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> roots_;  // resolved
};

// Removes "." and ".." first, then resolves symlinks in the part that exists,
// like realpath. What is left has no ".." that could step out through a
// symlink resolved later by the system.
std::filesystem::path resolvePath(const std::filesystem::path& absolute);

// True when `path` is `root` or lies below it (both already resolved).
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace folioray
