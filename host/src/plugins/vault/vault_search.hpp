#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/event_sink.hpp"
#include "core/fs_scope.hpp"
#include "plugins/vault/note_search.hpp"

namespace folioray {

struct SearchJob {
    std::string id;
    std::string root;  // as the page names it
    std::shared_ptr<const NoteMatcher> matcher;
    std::map<std::string, std::string> openNotes;  // page path → unsaved text
};

// Searches the notes under `root` (`job.root` resolved) in the order the
// tree lists them and sends "vault_search:<id>" events: {kind:"note"} for
// each note that matches, as soon as it is read (the walk goes on after
// it), then {kind:"done"}, or {kind:"error"} when the vault cannot be
// walked. Nothing is sent once `stopped` answers true; it is asked before
// each folder and each note, and while a large note is read. Runs on a
// background thread.
void runSearch(const FsScope& scope, EventSink& events, const SearchJob& job, const std::filesystem::path& root,
               const std::function<bool()>& stopped);

struct LinkScanJob {
    std::string id;
    std::string root;                              // as the page names it
    std::map<std::string, std::string> openNotes;  // page path → unsaved text
};

// Reads every note under `root` (`job.root` resolved), as a search does, and
// sends "vault_links:<id>" events: {kind:"notes", notes:[{path, lines:[{line,
// text}]}]} with the lines that may hold links (see linkLines) of each note
// that has some, a batch at a time, then {kind:"done", notes} with the count
// of notes read, or {kind:"error"}. Nothing is sent once `stopped` answers
// true. Runs on a background thread.
void runLinkScan(const FsScope& scope, EventSink& events, const LinkScanJob& job, const std::filesystem::path& root,
                 const std::function<bool()>& stopped);

}  // namespace folioray
