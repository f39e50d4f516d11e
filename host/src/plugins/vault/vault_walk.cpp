#include "plugins/vault/vault_walk.hpp"

#include <algorithm>
#include <cctype>

#include <glib.h>

#include "plugins/fs/system_error_text.hpp"

namespace folioray {

namespace fs = std::filesystem;

bool isSkippedName(const std::string& name) {
    return name.empty() || name.front() == '.' || name == "node_modules" || name == "dist";
}

bool isNoteName(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "md" || ext == "markdown" || ext == "txt";
}

namespace {

// The name as the page receives it: each byte that is not UTF-8 becomes U+FFFD.
std::string pageName(const std::string& name) {
    std::string out;
    const char* p = name.data();
    const char* end = p + name.size();
    while (p < end) {
        const char* bad = nullptr;
        if (g_utf8_validate(p, end - p, &bad)) bad = end;
        out.append(p, bad);
        if (bad == end) break;
        out += "\xEF\xBF\xBD";
        p = bad + 1;
    }
    return out;
}

Result<std::vector<VaultNode>> walkFolder(const fs::path& folder, const std::function<bool()>& stopped) {
    if (stopped && stopped()) return Error{"Elenco delle note interrotto"};
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    const auto failed = [&](const std::error_code& why) {
        return Error{"Impossibile leggere la cartella " + folder.string() + ": " + systemErrorText(why)};
    };
    if (ec) return failed(ec);
    std::vector<VaultNode> kept;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (isSkippedName(name)) continue;
        std::error_code typeEc;
        const auto status = it->symlink_status(typeEc);
        if (fs::is_directory(status)) {
            // The page names paths in UTF-8: a folder whose name is not
            // cannot be reached from it, nor anything inside, so the listing
            // fails and names it rather than show notes that cannot open.
            if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
                return Error{"Impossibile leggere la cartella " + folder.string() + "/" + pageName(name) + ": " +
                             systemErrorText(std::make_error_code(std::errc::no_such_file_or_directory))};
            auto children = walkFolder(it->path(), stopped);
            if (!children) return Error{children.error()};
            if (!children.value().empty())
                kept.push_back(VaultNode{std::move(name), true, false, std::move(children).value()});
        } else if ((fs::is_regular_file(status) || fs::is_symlink(status)) && isNoteName(name)) {
            kept.push_back(VaultNode{std::move(name), false, fs::is_symlink(status), {}});
        }
    }
    if (ec) return failed(ec);
    return kept;
}

void collect(const std::vector<VaultNode>& nodes, const fs::path& disk, const std::string& page, std::vector<NoteFile>& out) {
    std::vector<const VaultNode*> ordered;
    for (const auto& n : nodes) ordered.push_back(&n);
    std::sort(ordered.begin(), ordered.end(), [](const VaultNode* a, const VaultNode* b) {
        if (a->isDirectory != b->isDirectory) return a->isDirectory;
        return a->name < b->name;
    });
    for (const VaultNode* n : ordered) {
        if (n->isDirectory) collect(n->children, disk / n->name, joinPagePath(page, n->name), out);
        else out.push_back(NoteFile{disk / n->name, joinPagePath(page, n->name), n->isSymlink});
    }
}

}  // namespace

Result<std::vector<VaultNode>> walkVault(const fs::path& root, const std::function<bool()>& stopped) {
    return walkFolder(root, stopped);
}

PageJson vaultTreeJson(const std::vector<VaultNode>& nodes) {
    PageJson out = PageJson::array();
    for (const auto& n : nodes) {
        PageJson item{{"name", n.name}, {"isDirectory", n.isDirectory}, {"isSymlink", n.isSymlink}};
        if (n.isDirectory) item["children"] = vaultTreeJson(n.children);
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<NoteFile> noteFiles(const std::vector<VaultNode>& nodes, const fs::path& diskRoot, const std::string& pageRoot) {
    std::vector<NoteFile> out;
    collect(nodes, diskRoot, pageRoot, out);
    return out;
}

std::string joinPagePath(const std::string& folder, const std::string& name) {
    const char sep = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? '\\' : '/';
    return !folder.empty() && folder.back() == sep ? folder + name : folder + sep + name;
}

}  // namespace folioray
