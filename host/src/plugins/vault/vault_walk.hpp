#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/page_json.hpp"
#include "core/result.hpp"

namespace folioray {

// One kept node of a vault: a folder that holds notes at some depth, or a
// note file. Folders list their children; nothing is sorted here, the page
// orders the tree with its own collation.
struct VaultNode {
    std::string name;
    bool isDirectory = false;
    bool isSymlink = false;
    std::vector<VaultNode> children;
};

// The names the tree never shows, at any depth: hidden ones, node_modules
// and dist (exact, case-sensitive).
bool isSkippedName(const std::string& name);

// Notes end in .md, .markdown or .txt, in any case.
bool isNoteName(const std::string& name);

// What a walk of a vault meets, in the order the search reports notes: at
// each level the folders first, then the notes, names in byte order. Runs on
// the walking thread.
class VaultVisitor {
public:
    virtual ~VaultVisitor() = default;
    // Asked before each folder is listed, the root included: true ends the
    // walk there.
    virtual bool stopped() { return false; }
    // A folder below the root, before its entries; leaveFolder() follows its
    // last one. Folders without notes are entered too.
    virtual void enterFolder(const std::string& name) { (void)name; }
    virtual void leaveFolder() {}
    // A note at `disk`; false ends the walk there.
    virtual bool note(const std::filesystem::path& disk, const std::string& name, bool isSymlink) = 0;
};

// Walks `root` (already resolved) depth-first, each folder listed whole
// before anything in it is visited. Symlinks are never walked into, so the
// walk ends; a symlink with a note's name is kept as a note. Pipes, sockets
// and devices are left out. A folder that cannot be read fails the walk with
// a text naming it: a partial tree would look as if notes had vanished.
// Succeeds too when the visitor ended it. Runs on a worker.
Result<void> visitVault(const std::filesystem::path& root, VaultVisitor& visitor);

// The whole tree of `root` (see visitVault). `stopped` is asked between
// folders: a walk nobody waits for any more ends early, with an error.
Result<std::vector<VaultNode>> walkVault(const std::filesystem::path& root, const std::function<bool()>& stopped = {});

// The tree as the page reads it: [{name, isDirectory, isSymlink, children?}].
PageJson vaultTreeJson(const std::vector<VaultNode>& nodes);

// The page's joinPath: the separator of `folder` (a backslash only when it
// has backslashes and no slash), never doubled.
std::string joinPagePath(const std::string& folder, const std::string& name);

}  // namespace folioray
