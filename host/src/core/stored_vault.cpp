#include "core/stored_vault.hpp"

#include <array>
#include <string_view>

#include "core/fs_scope.hpp"

namespace folioray {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 16> kSystemFolders = {
    "/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32",
    "/proc", "/root", "/run", "/sbin", "/snap", "/sys", "/usr", "/var",
};

// Everyone's temporary files (credential caches among them) lie directly
// in these; a folder made inside one is the user's own.
constexpr std::array<std::string_view, 3> kSharedTemporaryFolders = {"/tmp", "/var/tmp", "/dev/shm"};

bool hasHiddenPart(const fs::path& folder, const fs::path& from) {
    auto part = folder.begin();
    for (auto f = from.begin(); f != from.end() && part != folder.end(); ++f) ++part;
    for (; part != folder.end(); ++part) {
        const std::string name = part->string();
        if (!name.empty() && name.front() == '.') return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> storedVaultRefusal(const fs::path& folder, const StoredVaultRules& rules) {
    const auto refuse = [&](std::string_view why) {
        return "Cartella non consentita come vault: " + folder.string() + " (" + std::string(why) +
               "). Sceglila di nuovo con «Scegli vault».";
    };
    const bool inHome = !rules.home.empty() && isWithin(folder, rules.home);
    if (folder == folder.root_path() || (!rules.home.empty() && isWithin(rules.home, folder)))
        return refuse("è la cartella home o la contiene");
    for (auto shared : kSharedTemporaryFolders)
        if (folder == fs::path(shared)) return refuse("è una cartella temporanea condivisa");
    // A home kept below a system folder (/root, /var/home/…) stays the user's.
    if (!inHome)
        for (auto system : kSystemFolders)
            if (isWithin(folder, fs::path(system))) return refuse("è una cartella di sistema");
    for (const auto& guarded : rules.protectedFolders)
        if (!guarded.empty() && (isWithin(folder, guarded) || isWithin(guarded, folder)))
            return refuse("è o contiene una cartella di impostazioni e dati dei programmi");
    if (hasHiddenPart(folder, inHome ? rules.home : folder.root_path()))
        return refuse("è una cartella nascosta o si trova in una");
    return std::nullopt;
}

}  // namespace folioray
