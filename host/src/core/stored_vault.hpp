#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace folioray {

// A vault stored by the page from an earlier run is opened again without the
// user choosing it now. The page can rewrite that setting itself, so only a
// folder the user might plausibly have picked is accepted.
struct StoredVaultRules {
    std::filesystem::path home;
    // Other programs' settings, data, keys and sockets (the XDG base folders):
    // a vault may neither lie inside one nor hold one.
    std::vector<std::filesystem::path> protectedFolders;
};

// Why `folder` (absolute, resolved) may not be opened again as the vault, in
// Italian; nullopt when it may. Looks only at the path.
std::optional<std::string> storedVaultRefusal(const std::filesystem::path& folder, const StoredVaultRules& rules);

}  // namespace folioray
