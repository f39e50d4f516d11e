/*
 * Keeps a list of resolved root folders and answers whether a path lies in one of them. Roots go
 * through resolvePath when they are added and paths when they are asked about, so isWithin can
 * compare the two element by element. The mutex guards the root list, which allow may extend while
 * another thread is in resolve.
 */
#include "plugins/fs/fs_scope.hpp"

#include <algorithm>
#include <cstdlib>

#include <glib.h>

namespace folioray {

namespace fs = std::filesystem;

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

bool isWithin(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // trailing separator of the root
        // Whole elements are compared, not characters: /h/homework is outside /h/home because
        // "homework" differs from "home".
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

FsScope::FsScope(std::vector<fs::path> roots) {
    for (auto& r : roots)
        if (r.is_absolute()) roots_.push_back(resolvePath(r));
}

std::optional<fs::path> FsScope::resolve(const std::string& path, bool followLast) const {
    // An embedded NUL would end the name early in a system call, so the path used would not be the
    // one checked.
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    fs::path p(path);
    if (!p.is_absolute()) return std::nullopt;
    fs::path resolved;
    fs::path normal = p.lexically_normal();
    if (!normal.filename().empty()) normal = normal.parent_path() / normal.filename();
    else if (normal != normal.root_path()) normal = normal.parent_path();
    // With `followLast` false only the parent is resolved, so a link keeps its own name; the root
    // directory has no last component to keep.
    if (followLast || normal == normal.root_path()) resolved = resolvePath(normal);
    else resolved = resolvePath(normal.parent_path()) / normal.filename();
    std::lock_guard lock(mutex_);
    for (const auto& root : roots_)
        if (isWithin(resolved, root)) return resolved;
    return std::nullopt;
}

void FsScope::allow(const fs::path& root) {
    if (!root.is_absolute()) return;
    auto resolved = resolvePath(root);
    std::lock_guard lock(mutex_);
    if (std::find(roots_.begin(), roots_.end(), resolved) == roots_.end()) roots_.push_back(resolved);
}

std::vector<fs::path> FsScope::userRoots() {
    std::vector<fs::path> roots{g_get_home_dir()};
    for (auto dir : {G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DESKTOP, G_USER_DIRECTORY_DOWNLOAD})
        if (const char* d = g_get_user_special_dir(dir)) roots.emplace_back(d);
    return roots;
}

}  // namespace folioray
