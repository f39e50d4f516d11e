#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/fs_scope.hpp"
#include "core/plugin.hpp"

namespace folioray {

struct HistoryConfig {
    std::filesystem::path root;             // the store, outside every vault
    std::int64_t intervalMs = 5 * 60 * 1000;  // FOLIORAY_HISTORY_INTERVAL_MS
    std::uint64_t maxBytes = 100ull * 1024 * 1024;  // FOLIORAY_HISTORY_MAX_BYTES
    std::function<std::int64_t()> now;      // milliseconds since the epoch; the system clock when empty
};

// The notes' local history (history_store.hpp), every command's disk work
// on the worker pool, one at a time, in the order asked:
//   history_saved {path}: the note was just saved; when its first save of
//     this run or `intervalMs` after its last version, the file is kept as
//     a version. Answers {recorded, noteId?, n?};
//   history_snapshot {path, text, reason}: keeps `text`, what is about to be
//     replaced in the editor (reason "replace", "reload", "restore"…);
//   history_list {path} or {noteId}: {noteId, path, deletedAt, versions},
//     newest first; noteId null when the note has no history;
//   history_read {noteId, n}: {text};
//   history_moved {from, to}, history_deleted {path}: a note or folder
//     renamed, moved or deleted in the app;
//   history_keep {path}: before a deletion, every note at or below `path`
//     is kept as it is on disk;
//   history_deleted_list {folder}: the deleted notes once below it;
//   history_revive {noteId, path}: a deleted note written back at `path`.
// Pruning (retention.hpp) follows the versions in the background.
std::unique_ptr<Plugin> registerHistoryPlugin(PluginHost& host, FsScope& scope, HistoryConfig config);

}  // namespace folioray
