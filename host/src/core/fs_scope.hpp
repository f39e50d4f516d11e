#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/stored_vault.hpp"

namespace folioray {

// Which paths the file-system commands may touch: the open vault, the file a
// save dialog chose (for one write), and fixed folders (the app's own data,
// cache and state), never a denied one inside any of these. Decisions are
// made on the resolved path, with ".." and symlinks followed, so a link in the
// vault that points at /etc is outside. Safe to use from any thread.
class FsScope {
public:
    explicit FsScope(std::vector<std::filesystem::path> fixed = {}, std::vector<std::filesystem::path> denied = {},
                     StoredVaultRules storedVaultRules = {});

    // The resolved form of `path` when it is absolute and inside the scope.
    // The last component need not exist. With `followLast` false a symlink
    // in the last component is kept as it is (to remove or rename the link
    // itself rather than its target).
    std::optional<std::filesystem::path> resolve(const std::string& path, bool followLast = true) const;

    // As `resolve`, for a write: the file a save dialog chose is reachable
    // too, and this write uses that up.
    std::optional<std::filesystem::path> resolveForWrite(const std::string& path);

    // A folder the user chose in this run (in the folder dialog, or given at
    // launch): `openVault` may make it the vault.
    void offerVault(const std::filesystem::path& folder);

    // The file the user chose in a save dialog, for the one write that follows.
    void allowOneWrite(const std::filesystem::path& file);

    // Makes `path` the vault, in place of the one before, when it is the
    // vault already, a folder offered in this run, or the vault stored from
    // an earlier run: the folder the first call of the run names (nullopt:
    // none is stored), which must be one the user could have picked. Returns
    // the resolved vault. Looks at the disk.
    Result<std::optional<std::filesystem::path>> openVault(const std::optional<std::string>& path);

    // The host's own record of the last vault opened, in a file the page cannot
    // reach: a stored vault that is not the recorded one does not open, so a
    // script that rewrites the page's storage cannot choose the next vault.
    // Without a record (the first run, or a lost file) the stored vault's rules
    // alone decide.
    void setVaultRecord(std::filesystem::path file);

    // The app's own folders named `name` under the user's data, cache and state folders.
    static std::vector<std::filesystem::path> appFolders(const std::string& name);

    // The current user's home and XDG base folders.
    static StoredVaultRules userStoredVaultRules();

private:
    bool reachable(const std::filesystem::path& resolved) const;  // mutex held
    bool denied(const std::filesystem::path& resolved) const;     // mutex held
    std::optional<std::filesystem::path> readVaultRecord() const;
    static void writeVaultRecord(const std::filesystem::path& file, const std::filesystem::path& folder);

    const std::vector<std::filesystem::path> fixed_;   // resolved
    const std::vector<std::filesystem::path> denied_;  // resolved
    const StoredVaultRules storedVaultRules_;
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> vault_;
    std::set<std::filesystem::path> offered_;
    std::set<std::filesystem::path> oneWrite_;
    bool storedAsked_ = false;
    std::optional<std::filesystem::path> stored_;  // until a vault is opened
    std::optional<std::filesystem::path> recordFile_;
};

// Removes "." and ".." first, then resolves symlinks in the part that exists,
// like realpath. What is left has no ".." that could step out through a
// symlink resolved later by the system.
std::filesystem::path resolvePath(const std::filesystem::path& absolute);

// True when `path` is `root` or lies below it (both already resolved).
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace folioray
