#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace folioray {

// One kept version of a note.
struct HistoryVersion {
    std::int64_t n = 0;          // numbers a note's versions, never reused
    std::int64_t at = 0;         // milliseconds since the epoch
    std::string hash;            // SHA-256 of the text: its object's name
    std::int64_t chars = 0;      // code points
    std::int64_t bytes = 0;      // UTF-8 bytes
    std::uint64_t stored = 0;    // compressed, on disk
    std::string reason;          // why it was taken ("save", "replace", …)
};

// A note's history. The id stays when the note is renamed or moved; the
// history outlives the note when it is deleted.
struct HistoryNote {
    std::string id;
    std::string path;                      // as the page names it
    std::optional<std::int64_t> deletedAt;
    std::int64_t next = 1;
    std::vector<HistoryVersion> versions;  // oldest first
};

// The versions of every note, kept apart from the notes: under `root`,
// objects/<2 hex>/<sha256> holds each distinct text once, brotli-compressed,
// and notes/<id>.json each note's index. An object is written whole and
// renamed into place before an index names it, and an index is replaced
// atomically, so a process killed at any moment leaves every index readable
// and naming only whole objects (at worst an unnamed object or a temporary
// file, swept by prune()).
//
// Not thread-safe and blocking on the disk: one worker task at a time.
class HistoryStore {
public:
    // Told at each step of a write, for tests that kill the process there.
    using Phase = std::function<void(std::string_view)>;

    struct Options {
        int quality = 4;  // brotli: a 1 MB note in a few milliseconds
        Phase phase;
    };

    explicit HistoryStore(std::filesystem::path root) : HistoryStore(std::move(root), Options{}) {}
    HistoryStore(std::filesystem::path root, Options options);

    const std::filesystem::path& root() const { return root_; }

    // Reads the indexes, once; an index that cannot be parsed is left out
    // (and left alone) rather than stopping the rest.
    Result<void> load();

    // The history of the note at `path` that still exists, if any.
    const HistoryNote* liveNote(const std::string& path) const;
    const HistoryNote* note(const std::string& id) const;
    // Deleted notes that were at or below `folder`, newest deletion first.
    std::vector<const HistoryNote*> deletedUnder(const std::string& folder) const;

    struct Recorded {
        std::string noteId;
        bool added = false;  // false: the newest version already holds this text
        HistoryVersion version;
    };
    // Keeps `text` as the newest version of the note at `path`, starting
    // its history when it has none.
    Result<Recorded> record(const std::string& path, std::string_view text, const std::string& reason, std::int64_t now);

    // The text of version `n` of note `id`, checked against its hash.
    Result<std::string> readVersion(const std::string& id, std::int64_t n) const;

    // A note or folder renamed or moved: the histories below it follow.
    Result<int> moved(const std::string& from, const std::string& to);
    // A note, or every note of a folder, deleted: their histories stay.
    Result<int> deleted(const std::string& path, std::int64_t now);
    // A deleted note back at `path`.
    Result<void> revive(const std::string& id, const std::string& path);

    struct Pruned {
        int versions = 0;
        int objects = 0;
    };
    // Applies retention (retention.hpp) and removes what nothing names.
    Result<Pruned> prune(std::int64_t now, std::uint64_t maxBytes);

    // Bytes of the objects the indexes name.
    std::uint64_t storedBytes() const;

private:
    std::filesystem::path objectPath(const std::string& hash) const;
    std::filesystem::path indexPath(const std::string& id) const;
    Result<std::uint64_t> writeObject(const std::string& hash, std::string_view text);
    Result<void> writeIndex(const HistoryNote& note);
    void phase(std::string_view name) const {
        if (options_.phase) options_.phase(name);
    }

    std::filesystem::path root_;
    Options options_;
    bool loaded_ = false;
    std::map<std::string, HistoryNote> notes_;  // by id
};

// Brotli at `quality`, and back; decompress fails on anything else.
std::string compressText(std::string_view text, int quality);
Result<std::string> decompressText(std::string_view data);

// Code points of UTF-8 text.
std::int64_t countCodePoints(std::string_view text);

}  // namespace folioray
