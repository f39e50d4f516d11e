#pragma once

#include <memory>

#include "core/fs_scope.hpp"
#include "core/plugin.hpp"

namespace folioray {

// The commands of a large vault, each path limited to `scope` (which must
// outlive the plugin), the disk work on the worker pool and searches on a
// thread of their own at a low priority:
//   vault_open {path}: makes `path` (or, null, no folder) the one vault the
//     file-system commands reach, on the rules of `FsScope::openVault`;
//     answers the resolved folder, or null;
//   vault_list {path}: the whole tree of notes in one answer;
//   vault_search {searchId, root, query, matchCase, regex, openNotes}:
//     answers once the search has started, then sends "vault_search:<id>"
//     events: one {kind:"note"} per note that matches, then {kind:"done"}.
//     A new search stops the one before; vault_search_cancel {searchId}
//     stops it too;
//   vault_links {searchId, root, openNotes}: answers once started, then
//     sends "vault_links:<id>" events with the lines of each note that may
//     hold links, in batches, then {kind:"done"}; a new scan stops the last;
//   vault_rename {from, to}: renames or moves, never over an existing name;
//   vault_trash {path}: moves to the desktop's trash.
std::unique_ptr<Plugin> registerVaultPlugin(PluginHost& host, FsScope& scope);

}  // namespace folioray
