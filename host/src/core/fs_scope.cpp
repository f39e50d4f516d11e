/*
 * Decides which paths the page may reach and which folder may become the vault. A path is first
 * made absolute and its symlinks resolved, then compared by elements with the denied folders, the
 * open vault and the fixed roots. openVault takes a folder offered beforehand, or a single stored
 * path that passes further checks, and replaces the vault only at the end. mutex_ guards the state
 * that changes and is not held during disk access.
 */
#include "core/fs_scope.hpp"

#include <fstream>

#include <glib.h>

#include "core/system_error_text.hpp"

namespace folioray {

namespace fs = std::filesystem;

// Dots are removed as text before symlinks are followed, so "/a/link/../b" means "/a/b" wherever
// the link points. weakly_canonical resolves the part that exists and appends the rest, so a file
// yet to be created works too; on an error the textual form is returned.
fs::path resolvePath(const fs::path& absolute) {
    fs::path normal = absolute.lexically_normal();
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(normal, ec);
    if (ec) return normal;
    // weakly_canonical keeps a trailing separator as an empty last element.
    if (!resolved.empty() && resolved.filename().empty() && resolved != resolved.root_path())
        resolved = resolved.parent_path();
    return resolved;
}

// Compares whole elements, not characters: "/v/notes2" is not within "/v/notes". A root is within
// itself. Both paths must already be resolved, since nothing is looked up here.
bool isWithin(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // trailing separator of the root
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

namespace {

std::vector<fs::path> resolvedAll(const std::vector<fs::path>& paths) {
    std::vector<fs::path> out;
    for (const auto& p : paths)
        if (p.is_absolute()) out.push_back(resolvePath(p));
    return out;
}

// The page's path without "." and "..", a trailing separator or, unless
// `followLast` is false, symlinks; nullopt when it is not absolute.
std::optional<fs::path> resolvedArgument(const std::string& path, bool followLast) {
    // System calls stop at a NUL, so a path containing one would be checked as one name and opened
    // as another.
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    fs::path p(path);
    if (!p.is_absolute()) return std::nullopt;
    fs::path normal = p.lexically_normal();
    if (!normal.filename().empty()) normal = normal.parent_path() / normal.filename();
    else if (normal != normal.root_path()) normal = normal.parent_path();
    if (followLast || normal == normal.root_path()) return resolvePath(normal);
    // Only the parent is resolved, so a link "/v/l" stays "/v/l" and is judged by where it lies,
    // not by where it points.
    return resolvePath(normal.parent_path()) / normal.filename();
}

}  // namespace

FsScope::FsScope(std::vector<fs::path> fixed, std::vector<fs::path> denied, StoredVaultRules storedVaultRules)
    : fixed_(resolvedAll(fixed)), denied_(resolvedAll(denied)), storedVaultRules_(std::move(storedVaultRules)) {}

bool FsScope::denied(const fs::path& resolved) const {
    for (const auto& d : denied_)
        if (isWithin(resolved, d)) return true;
    return false;
}

// Denied folders come first, so one inside the vault stays closed. The caller holds mutex_,
// because vault_ is read here.
bool FsScope::reachable(const fs::path& resolved) const {
    if (denied(resolved)) return false;
    if (vault_ && isWithin(resolved, *vault_)) return true;
    for (const auto& root : fixed_)
        if (isWithin(resolved, root)) return true;
    return false;
}

std::optional<fs::path> FsScope::resolve(const std::string& path, bool followLast) const {
    auto resolved = resolvedArgument(path, followLast);
    if (!resolved) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (reachable(*resolved)) return resolved;
    return std::nullopt;
}

std::optional<fs::path> FsScope::resolveForWrite(const std::string& path) {
    auto resolved = resolvedArgument(path, true);
    if (!resolved) return std::nullopt;
    std::lock_guard lock(mutex_);
    // The permission is used up by this call even when the path is reachable anyway. It lets one
    // write outside the roots through, but not into a denied folder.
    const bool chosen = oneWrite_.erase(*resolved) > 0;
    if (reachable(*resolved) || (chosen && !denied(*resolved))) return resolved;
    return std::nullopt;
}

void FsScope::offerVault(const fs::path& folder) {
    if (!folder.is_absolute()) return;
    auto resolved = resolvePath(folder);
    std::lock_guard lock(mutex_);
    offered_.insert(std::move(resolved));
}

void FsScope::allowOneWrite(const fs::path& file) {
    if (!file.is_absolute()) return;
    auto resolved = resolvePath(file);
    std::lock_guard lock(mutex_);
    oneWrite_.insert(std::move(resolved));
}

// An absent path opens nothing, yet it uses up the chance to name a stored vault: afterwards only
// offered folders, or the vault already open, are accepted.
Result<std::optional<fs::path>> FsScope::openVault(const std::optional<std::string>& path) {
    if (!path) {
        std::lock_guard lock(mutex_);
        storedAsked_ = true;
        return std::optional<fs::path>{};
    }
    auto folder = resolvedArgument(*path, true);
    if (!folder) return Error{"Percorso non valido (deve essere assoluto): " + *path};
    bool wasStored = false;
    {
        std::lock_guard lock(mutex_);
        if (vault_ == *folder) return std::optional<fs::path>(*folder);
        if (!offered_.contains(*folder)) {
            // The first path that was not offered becomes the stored one. After "/a", "/b" is
            // refused, while "/a" may be tried again if opening it failed, until a vault opens and
            // clears it.
            if (!storedAsked_) stored_ = *folder;
            storedAsked_ = true;
            if (stored_ != *folder)
                return Error{"Vault non consentito: " + *path +
                             ". Un vault si apre scegliendolo con «Scegli vault» o aprendo un suo file con Folioray."};
            wasStored = true;
        }
    }
    std::error_code ec;
    const auto status = fs::status(*folder, ec);
    // A status that could not be read also counts as not existing, so ec is preferred for the text
    // when it holds another reason, such as denied permission.
    if (!fs::exists(status))
        return Error{"Impossibile leggere la cartella " + folder->string() + ": " +
                     systemErrorText(ec && ec != std::errc::no_such_file_or_directory
                                         ? ec
                                         : std::make_error_code(std::errc::no_such_file_or_directory))};
    if (!fs::is_directory(status))
        return Error{"Impossibile leggere la cartella " + folder->string() + ": " +
                     systemErrorText(std::make_error_code(std::errc::not_a_directory))};
    // Offered folders skip these checks. For a stored one, a missing or empty record does not
    // refuse; only a record naming another folder does.
    if (wasStored) {
        if (auto refused = storedVaultRefusal(*folder, storedVaultRules_)) return Error{*refused};
        if (auto recorded = readVaultRecord(); recorded && *recorded != *folder)
            return Error{"Vault non consentito: " + *path + " non è l'ultimo vault aperto. Sceglilo con «Scegli vault»."};
    }
    std::optional<fs::path> record;
    {
        // The state changes only after the checks have passed, so a failed open leaves the current
        // vault in place. Opening one also cancels the other offers.
        std::lock_guard lock(mutex_);
        storedAsked_ = true;
        vault_ = *folder;
        offered_.clear();
        stored_.reset();
        record = recordFile_;
    }
    if (record) writeVaultRecord(*record, *folder);
    return std::optional<fs::path>(*folder);
}

void FsScope::setVaultRecord(fs::path file) {
    std::lock_guard lock(mutex_);
    recordFile_ = std::move(file);
}

std::optional<fs::path> FsScope::readVaultRecord() const {
    std::optional<fs::path> file;
    {
        std::lock_guard lock(mutex_);
        file = recordFile_;
    }
    if (!file) return std::nullopt;
    std::ifstream in(*file);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty()) return std::nullopt;
    // Resolved again on reading, so that it compares equal to a resolved folder even if a symlink
    // on the way has changed.
    return resolvePath(fs::path(line));
}

// A few bytes, written beside and renamed over: a crash leaves the old record or the new one.
void FsScope::writeVaultRecord(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << folder.string() << '\n';
        // Leaving before the rename keeps the old record when the write fails. No error is
        // reported: the vault is open regardless.
        if (!out.flush()) return;
    }
    fs::rename(temporary, file, ec);
}

std::vector<fs::path> FsScope::appFolders(const std::string& name) {
    return {fs::path(g_get_user_data_dir()) / name, fs::path(g_get_user_cache_dir()) / name,
            fs::path(g_get_user_state_dir()) / name};
}

StoredVaultRules FsScope::userStoredVaultRules() {
    StoredVaultRules rules{resolvePath(g_get_home_dir()), {}};
    // Resolved like the vault paths, so that the comparison also holds when these folders are
    // reached through symlinks; unset or relative ones are left out.
    for (const char* dir : {g_get_user_config_dir(), g_get_user_data_dir(), g_get_user_cache_dir(),
                            g_get_user_state_dir(), g_get_user_runtime_dir()})
        if (dir && fs::path(dir).is_absolute()) rules.protectedFolders.push_back(resolvePath(dir));
    return rules;
}

}  // namespace folioray
