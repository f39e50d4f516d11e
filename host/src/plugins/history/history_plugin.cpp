/*
 * Answers the history_* commands, which keep, list and give back older versions of notes. A
 * command reads its arguments at once, then onQueue puts the work on a single task queue, so the
 * store and the fields beside it need no lock. Recording goes through HistoryStore, and an added
 * version may lead afterRecord to schedule a prune as a later task. The commands hold only a weak
 * pointer to the state, which HistoryPlugin owns; after the plugin is gone they answer with a
 * refusal.
 */
#include "plugins/history/history_plugin.hpp"

#include <cctype>
#include <fstream>
#include <set>

#include <glib.h>

#include "core/closing_refusal.hpp"
#include "core/system_error_text.hpp"
#include "core/task_queue.hpp"
#include "plugins/history/history_store.hpp"

namespace folioray {

namespace {

// Notes above this are not kept: a version that big is not a note's.
constexpr std::uintmax_t kMaxNoteBytes = 64u << 20;
// A folder deleted at once: its notes are kept up to this many.
constexpr std::size_t kMaxNotesKeptAtOnce = 10000;
// Pruning reads every index: at most this often, unless over the size cap.
constexpr std::int64_t kPruneEveryMs = 10 * 60 * 1000;

// The reasons the page may give. "session", "save" and "delete" are not among them: recordSaved
// and keepBeforeDelete set those themselves.
const std::set<std::string, std::less<>> kSnapshotReasons = {"replace", "reload", "restore"};

struct HistoryState {
    // The store has to take its root from this->config: the parameter of the same name has already
    // been moved from. That also requires `config` to be declared before `store`.
    HistoryState(FsScope& scope, Executor& executor, HistoryConfig config)
        : scope(scope), config(std::move(config)), store(this->config.root), queue(executor, TaskQueue::always) {}

    // Milliseconds since the epoch, or whatever config.now returns when it is set.
    std::int64_t now() const {
        if (config.now) return config.now();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

    FsScope& scope;
    HistoryConfig config;
    // Touched only by the queue's tasks, one at a time.
    HistoryStore store;
    // Kept in memory only, so the first save of a note in each run is offered to the store without
    // waiting for the interval.
    std::set<std::string> versionedThisRun;  // note ids
    // Empty until a prune has run, which makes the first version added in a run schedule one.
    std::optional<std::int64_t> lastPrune;
    bool prunePending = false;
    TaskQueue queue;  // last: drained before the rest goes
};

class HistoryPlugin final : public Plugin {
public:
    HistoryPlugin(FsScope& scope, Executor& executor, HistoryConfig config)
        : state_(std::make_shared<HistoryState>(scope, executor, std::move(config))) {}
    // Waits for the queue while the state is still whole, since the tasks use it through raw
    // pointers.
    ~HistoryPlugin() override { state_->queue.drain(); }
    std::weak_ptr<HistoryState> state() const { return state_; }

private:
    std::shared_ptr<HistoryState> state_;
};

Result<void> inScope(const FsScope& scope, const std::string& path) {
    // A link is judged by the folder it lies in, not by its target.
    if (scope.resolve(path, /*followLast=*/false)) return {};
    return Error{"Percorso non consentito, fuori dalle cartelle accessibili: " + path};
}

Result<std::string> readNoteFile(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return Error{systemErrorText(ec)};
    // Checked before reading, so an oversized file is never loaded into memory. A file of exactly
    // 64 MiB still passes.
    if (size > kMaxNoteBytes) return Error{"nota troppo grande per la cronologia"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error{lastSystemErrorText()};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The _len variant also rejects NUL bytes, so a binary file that happens to be ASCII otherwise
    // is refused too.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return Error{"la nota non è testo UTF-8"};
    return text;
}

PageJson versionJson(const HistoryVersion& v) {
    return PageJson{{"n", v.n}, {"at", v.at}, {"chars", v.chars}, {"bytes", v.bytes}, {"reason", v.reason}};
}

PageJson noteJson(const HistoryNote* note) {
    // An unknown note gives the same keys with nulls and an empty list: having no history is not
    // an error.
    if (!note) return PageJson{{"noteId", nullptr}, {"path", nullptr}, {"deletedAt", nullptr}, {"versions", PageJson::array()}};
    PageJson versions = PageJson::array();
    // The store keeps the newest version at the back; the page gets it first.
    for (auto it = note->versions.rbegin(); it != note->versions.rend(); ++it) versions.push_back(versionJson(*it));
    return PageJson{{"noteId", note->id}, {"path", note->path},
                    {"deletedAt", note->deletedAt ? PageJson(*note->deletedAt) : PageJson(nullptr)},
                    {"versions", std::move(versions)}};
}

PageJson recordedJson(const HistoryStore::Recorded& r) {
    return PageJson{{"recorded", r.added}, {"noteId", r.noteId}, {"n", r.version.n}};
}

void schedulePrune(HistoryState& s);

// On the queue, after a version was added.
void afterRecord(HistoryState& s) {
    // With a last prune at 12:00, a version added at 12:05 schedules nothing while the store is
    // within maxBytes, and one added at 12:10 does. Above maxBytes the wait does not apply.
    const bool due = !s.lastPrune || s.now() - *s.lastPrune >= kPruneEveryMs || s.store.storedBytes() > s.config.maxBytes;
    if (due) schedulePrune(s);
}

void schedulePrune(HistoryState& s) {
    // Many versions may be added before the prune gets its turn; one waiting task serves them all.
    if (s.prunePending) return;
    s.prunePending = true;
    HistoryState* raw = &s;  // the queue drains before the state goes
    // A task of its own, so the command that added the version does not have to wait for the
    // pruning.
    s.queue.submit({"history"}, [raw](std::stop_token stop) {
        raw->prunePending = false;
        if (stop.stop_requested()) return;
        // Set before the result is known: a prune that fails is also not tried again for ten
        // minutes, unless the store is over its cap.
        raw->lastPrune = raw->now();
        if (auto pruned = raw->store.prune(raw->now(), raw->config.maxBytes); !pruned)
            std::fprintf(stderr, "folioray: %s\n", pruned.error().c_str());
    });
}

// Runs `work` on the queue, after everything asked before it.
void onQueue(const std::weak_ptr<HistoryState>& weak, Reply reply, std::function<CommandResult(HistoryState&)> work) {
    auto state = weak.lock();
    if (!state) return reply(closingRefusal());
    // The task gets the raw pointer on purpose. If it held the shared one, it could be the last
    // owner and destroy the queue from inside one of that queue's own tasks.
    HistoryState* raw = state.get();
    // `reply` is copied into the task, so it is still at hand here when the queue takes no more
    // work. The task ignores its stop token, unlike the prune, which can wait for the next run.
    if (!state->queue.submit({"history"}, [raw, work = std::move(work), reply](std::stop_token) {
            replyWith(reply, [&] { return work(*raw); });
        }))
        reply(closingRefusal());
}

CommandResult recordSaved(HistoryState& s, const std::string& path) {
    if (auto ok = inScope(s.scope, path); !ok) return Error{ok.error()};
    if (auto ready = s.store.load(); !ready) return Error{ready.error()};
    const std::int64_t now = s.now();
    const HistoryNote* note = s.store.liveNote(path);
    // True for a note without history as well as for one not yet versioned in this run.
    const bool firstThisRun = !note || !s.versionedThisRun.contains(note->id);
    // With intervalMs 60000 and the newest version at 1000000, a save at 1059999 is passed over
    // and one at 1060000 is recorded.
    const bool intervalPassed = note && (note->versions.empty() || now - note->versions.back().at >= s.config.intervalMs);
    // Decided before the file is read, so frequent saves cost no more than a lookup.
    if (!firstThisRun && !intervalPassed) return PageJson{{"recorded", false}};
    auto text = readNoteFile(path);
    // The save itself has already happened, so a note that cannot be kept is reported as skipped
    // and not as a failed command.
    if (!text) return PageJson{{"recorded", false}, {"skipped", text.error()}};
    auto recorded = s.store.record(path, text.value(), firstThisRun ? "session" : "save", now);
    if (!recorded) return Error{recorded.error()};
    // Done even when nothing was added because the text was already stored: from here on the
    // interval applies to this note.
    s.versionedThisRun.insert(recorded.value().noteId);
    if (recorded.value().added) afterRecord(s);
    return recordedJson(recorded.value());
}

bool isNoteName(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // tolower is undefined for negative values, which a plain char can hold in a UTF-8 name.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".md" || ext == ".markdown" || ext == ".txt";
}

// The notes at or below `path` as they are on disk, each kept as a version
// (nothing new when its newest version holds that text already).
CommandResult keepBeforeDelete(HistoryState& s, const std::string& path) {
    if (auto ok = inScope(s.scope, path); !ok) return Error{ok.error()};
    namespace fs = std::filesystem;
    std::vector<std::string> notes;
    std::error_code ec;
    // symlink_status does not follow a link, so a linked folder is not walked: deleting the link
    // leaves its content in place. Such a path yields no notes and the answer is kept 0.
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        // An error while opening or advancing turns the iterator into the end one, so the walk
        // stops and the notes found so far are still kept.
        for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator() && notes.size() < kMaxNotesKeptAtOnce; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.starts_with(".")) {
                // `continue` alone would only skip the entry itself; the walk would still go down
                // into the hidden folder.
                if (it->is_directory(ec)) it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file(ec) && isNoteName(it->path())) notes.push_back(it->path().string());
        }
    } else if (fs::is_regular_file(fs::symlink_status(path, ec))) {
        // A file named directly is taken whatever its extension; the name filter is for folders
        // only.
        notes.push_back(path);
    }
    int kept = 0;
    for (const auto& note : notes) {
        auto text = readNoteFile(note);
        // One unreadable note does not stop the others, while a failure of the store below ends
        // the command with an error.
        if (!text) continue;
        auto recorded = s.store.record(note, text.value(), "delete", s.now());
        if (!recorded) return Error{recorded.error()};
        // Only new versions count. Of three notes, one already stored with the same text and one
        // not UTF-8, the answer is kept 1.
        if (recorded.value().added) ++kept;
    }
    if (kept > 0) afterRecord(s);
    return PageJson{{"kept", kept}};
}

}  // namespace

// The caller has to hold on to the returned plugin: it owns the state, and once it is destroyed
// the commands registered here can only refuse.
std::unique_ptr<Plugin> registerHistoryPlugin(PluginHost& host, FsScope& scope, HistoryConfig config) {
    auto plugin = std::make_unique<HistoryPlugin>(scope, host.executor, std::move(config));
    const auto weak = plugin->state();
    CommandRegistry& commands = host.commands;

    // The handlers copy what they need out of `args` before queueing, because it is only a
    // reference and the work runs later.
    commands.add("history_saved", [weak](const CommandArgs& args, Reply reply) {
        auto path = args.get<std::string>("path");
        onQueue(weak, std::move(reply), [path](HistoryState& s) { return recordSaved(s, path); });
    });

    commands.add("history_snapshot", [weak](const CommandArgs& args, Reply reply) {
        auto path = args.get<std::string>("path");
        // Shared because std::function copies its captures whenever it is copied, and this may be
        // the text of a whole note.
        auto text = std::make_shared<std::string>(args.get<std::string>("text"));
        auto reason = args.get<std::string>("reason");
        if (!kSnapshotReasons.contains(reason)) args.fail("reason", "atteso replace, reload o restore");
        // The text comes from the page and not from the disk, and it is offered to the store
        // without regard to the interval.
        onQueue(weak, std::move(reply), [path, text, reason](HistoryState& s) -> CommandResult {
            if (auto ok = inScope(s.scope, path); !ok) return Error{ok.error()};
            auto recorded = s.store.record(path, *text, reason, s.now());
            if (!recorded) return Error{recorded.error()};
            if (recorded.value().added) afterRecord(s);
            return recordedJson(recorded.value());
        });
    });

    commands.add("history_list", [weak](const CommandArgs& args, Reply reply) {
        auto path = args.optional<std::string>("path");
        auto id = args.optional<std::string>("noteId");
        if (!path && !id) args.fail("path", "serve `path` o `noteId`");
        onQueue(weak, std::move(reply), [path, id](HistoryState& s) -> CommandResult {
            if (auto ready = s.store.load(); !ready) return Error{ready.error()};
            // The id wins when both are given. A path finds only a live note.
            return noteJson(id ? s.store.note(*id) : s.store.liveNote(*path));
        });
    });

    commands.add("history_read", [weak](const CommandArgs& args, Reply reply) {
        auto id = args.get<std::string>("noteId");
        auto n = args.get<std::int64_t>("n");
        onQueue(weak, std::move(reply), [id, n](HistoryState& s) -> CommandResult {
            if (auto ready = s.store.load(); !ready) return Error{ready.error()};
            auto text = s.store.readVersion(id, n);
            if (!text) return Error{text.error()};
            return PageJson{{"text", std::move(text).value()}};
        });
    });

    commands.add("history_moved", [weak](const CommandArgs& args, Reply reply) {
        auto from = args.get<std::string>("from");
        auto to = args.get<std::string>("to");
        onQueue(weak, std::move(reply), [from, to](HistoryState& s) -> CommandResult {
            if (auto ok = inScope(s.scope, to); !ok) return Error{ok.error()};
            auto moved = s.store.moved(from, to);
            if (!moved) return Error{moved.error()};
            return PageJson{{"notes", moved.value()}};
        });
    });

    // Has to be called while the files still exist, since it reads them; history_deleted then
    // marks their notes as deleted in the store.
    commands.add("history_keep", [weak](const CommandArgs& args, Reply reply) {
        auto path = args.get<std::string>("path");
        onQueue(weak, std::move(reply), [path](HistoryState& s) { return keepBeforeDelete(s, path); });
    });

    commands.add("history_deleted", [weak](const CommandArgs& args, Reply reply) {
        auto path = args.get<std::string>("path");
        onQueue(weak, std::move(reply), [path](HistoryState& s) -> CommandResult {
            auto deleted = s.store.deleted(path, s.now());
            if (!deleted) return Error{deleted.error()};
            return PageJson{{"notes", deleted.value()}};
        });
    });

    commands.add("history_deleted_list", [weak](const CommandArgs& args, Reply reply) {
        auto folder = args.get<std::string>("folder");
        onQueue(weak, std::move(reply), [folder](HistoryState& s) -> CommandResult {
            if (auto ready = s.store.load(); !ready) return Error{ready.error()};
            PageJson notes = PageJson::array();
            // Relies on deletedUnder returning only notes that have a deletion time and at least
            // one version. Here "versions" is a count, not the list that history_list gives.
            for (const HistoryNote* note : s.store.deletedUnder(folder))
                notes.push_back(PageJson{{"noteId", note->id}, {"path", note->path}, {"deletedAt", *note->deletedAt},
                                         {"versions", note->versions.size()}, {"lastAt", note->versions.back().at}});
            return notes;
        });
    });

    commands.add("history_revive", [weak](const CommandArgs& args, Reply reply) {
        auto id = args.get<std::string>("noteId");
        auto path = args.get<std::string>("path");
        onQueue(weak, std::move(reply), [id, path](HistoryState& s) -> CommandResult {
            // The check is on the path where the note is to live again, which need not be the one
            // it was deleted from.
            if (auto ok = inScope(s.scope, path); !ok) return Error{ok.error()};
            auto revived = s.store.revive(id, path);
            if (!revived) return Error{revived.error()};
            return nullptr;
        });
    });
    return plugin;
}

}  // namespace folioray
