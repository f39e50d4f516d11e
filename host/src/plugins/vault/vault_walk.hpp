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

// Walks `root` (already resolved) depth-first. Symlinks are never walked
// into, so the walk ends; a symlink with a note's name is kept as a note.
// Pipes, sockets and devices are left out. A folder that cannot be read
// fails the whole walk with a text naming it: a partial tree would look as
// if notes had vanished. Runs on a worker.
// `stopped` is asked between folders: a walk nobody waits for any more ends
// early, with an error.
Result<std::vector<VaultNode>> walkVault(const std::filesystem::path& root, const std::function<bool()>& stopped = {});

// The tree as the page reads it: [{name, isDirectory, isSymlink, children?}].
PageJson vaultTreeJson(const std::vector<VaultNode>& nodes);

// A note found by the walk: its path on disk and as the page names it (the
// page's vault path joined with the names below it).
struct NoteFile {
    std::filesystem::path disk;
    std::string pagePath;
    bool isSymlink = false;
};

// Every note of the tree, folders before notes and names in byte order at
// each level.
std::vector<NoteFile> noteFiles(const std::vector<VaultNode>& nodes, const std::filesystem::path& diskRoot,
                                const std::string& pageRoot);

// The page's joinPath: the separator of `folder` (a backslash only when it
// has backslashes and no slash), never doubled.
std::string joinPagePath(const std::string& folder, const std::string& name);

}  // namespace folioray
