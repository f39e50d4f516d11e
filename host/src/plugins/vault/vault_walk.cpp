#include "plugins/vault/vault_walk.hpp"

#include <algorithm>
#include <cctype>

#include <glib.h>

#include "core/glib_ptr.hpp"
#include "core/system_error_text.hpp"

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
    const GCharPtr valid(g_utf8_make_valid(name.data(), static_cast<gssize>(name.size())));
    return valid.get();
}

struct Entry {
    std::string name;
    bool isDirectory = false;
    bool isSymlink = false;
};

// The folders and notes of `folder`, in walking order.
Result<std::vector<Entry>> listFolder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    const auto failed = [&](const std::error_code& why) {
        return Error{"Impossibile leggere la cartella " + folder.string() + ": " + systemErrorText(why)};
    };
    if (ec) return failed(ec);
    std::vector<Entry> kept;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (isSkippedName(name)) continue;
        // The entry's type as the folder listing gave it, without a call per
        // entry; a link is never followed.
        std::error_code typeEc;
        const bool isLink = it->is_symlink(typeEc);
        const bool isDirectory = !typeEc && !isLink && it->is_directory(typeEc);
        const bool isFile = !typeEc && !isLink && !isDirectory && it->is_regular_file(typeEc);
        // An entry whose type cannot be learnt (where the listing does not
        // give it, past the longest path the system takes) fails the listing
        // rather than let the notes below it vanish; one removed meanwhile is
        // simply gone.
        if (typeEc == std::errc::no_such_file_or_directory) continue;
        if (typeEc) return Error{"Impossibile leggere " + (folder / pageName(name)).string() + ": " + systemErrorText(typeEc)};
        if (isDirectory) {
            // The page names paths in UTF-8: a folder whose name is not
            // cannot be reached from it, nor anything inside, so the listing
            // fails and names it rather than show notes that cannot open.
            if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
                return Error{"Impossibile leggere la cartella " + folder.string() + "/" + pageName(name) + ": " +
                             systemErrorText(std::make_error_code(std::errc::no_such_file_or_directory))};
            kept.push_back(Entry{std::move(name), true, false});
        } else if ((isLink || isFile) && isNoteName(name)) {
            kept.push_back(Entry{std::move(name), false, isLink});
        }
    }
    if (ec) return failed(ec);
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        if (a.isDirectory != b.isDirectory) return a.isDirectory;
        return a.name < b.name;
    });
    return kept;
}

// False when the visitor ended the walk.
Result<bool> visitFolder(const fs::path& folder, VaultVisitor& visitor) {
    if (visitor.stopped()) return false;
    auto entries = listFolder(folder);
    if (!entries) return Error{entries.error()};
    for (const Entry& e : entries.value()) {
        if (e.isDirectory) {
            visitor.enterFolder(e.name);
            auto goOn = visitFolder(folder / e.name, visitor);
            if (!goOn || !goOn.value()) return goOn;
            visitor.leaveFolder();
        } else if (!visitor.note(folder / e.name, e.name, e.isSymlink)) {
            return false;
        }
    }
    return true;
}

// Builds the tree, leaving out folders that hold no note at any depth.
class TreeBuilder final : public VaultVisitor {
public:
    explicit TreeBuilder(const std::function<bool()>& stopped) : stopped_(stopped) {}

    bool stopped() override {
        wasStopped_ = stopped_ && stopped_();
        return wasStopped_;
    }
    void enterFolder(const std::string& name) override { levels_.push_back(Level{name, {}}); }
    void leaveFolder() override {
        Level done = std::move(levels_.back());
        levels_.pop_back();
        if (!done.children.empty()) levels_.back().children.push_back(VaultNode{std::move(done.name), true, false, std::move(done.children)});
    }
    bool note(const fs::path&, const std::string& name, bool isSymlink) override {
        levels_.back().children.push_back(VaultNode{name, false, isSymlink, {}});
        return true;
    }

    bool wasStopped() const { return wasStopped_; }
    std::vector<VaultNode> take() { return std::move(levels_.front().children); }

private:
    struct Level {
        std::string name;
        std::vector<VaultNode> children;
    };
    const std::function<bool()>& stopped_;
    bool wasStopped_ = false;
    std::vector<Level> levels_{Level{}};
};

}  // namespace

Result<void> visitVault(const fs::path& root, VaultVisitor& visitor) {
    auto walked = visitFolder(root, visitor);
    if (!walked) return Error{walked.error()};
    return {};
}

Result<std::vector<VaultNode>> walkVault(const fs::path& root, const std::function<bool()>& stopped) {
    TreeBuilder tree(stopped);
    auto walked = visitVault(root, tree);
    if (!walked) return Error{walked.error()};
    if (tree.wasStopped()) return Error{"Elenco delle note interrotto"};
    return tree.take();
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

std::string joinPagePath(const std::string& folder, const std::string& name) {
    const char sep = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? '\\' : '/';
    return !folder.empty() && folder.back() == sep ? folder + name : folder + sep + name;
}

}  // namespace folioray
