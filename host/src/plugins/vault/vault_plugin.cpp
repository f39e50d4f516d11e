/*
 * Connects the page's vault commands to the disk through one shared state. Listing, renaming and
 * trashing go through onDisk to a task queue that keeps work on related paths in order, while
 * searches and link scans go through startWalk to a separate thread and report by events. Handlers
 * hold the state weakly and refuse once the plugin is gone; queued work holds it as a raw pointer,
 * which the plugin's destructor keeps valid by finishing both kinds of work before it lets the
 * state go. Paths from the page are resolved against the scope when the work runs, not when it is
 * queued.
 */
#include "plugins/vault/vault_plugin.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <stop_token>

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/background_thread.hpp"
#include "core/closing_refusal.hpp"
#include "core/glib_ptr.hpp"
#include "core/system_error_text.hpp"
#include "core/task_queue.hpp"
#include "plugins/vault/note_search.hpp"
#include "plugins/vault/vault_search.hpp"
#include "plugins/vault/vault_walk.hpp"

namespace folioray {

namespace fs = std::filesystem;

struct OpenNote {
    std::string path;
    std::string text;
};

// Found by argument-dependent lookup when the JSON is converted, so it has to stay in the
// namespace of OpenNote and outside the unnamed one below.
template <class J>
void from_json(const J& json, OpenNote& note) {
    requireObject(json);
    note.path = requiredMember<std::string>(json, "path");
    note.text = requiredMember<std::string>(json, "text");
}

namespace {

// Resolves first and looks for the reason afterwards: an empty or relative path is called invalid,
// and an absolute one that the scope refuses is reported as outside the accessible folders.
Result<fs::path> scopedPath(const FsScope& scope, const std::string& raw, bool followLast = true) {
    if (auto resolved = scope.resolve(raw, followLast)) return *resolved;
    if (raw.empty() || raw.front() != '/') return Error{"Percorso non valido (deve essere assoluto): " + raw};
    return Error{"Percorso non consentito, fuori dalle cartelle accessibili: " + raw};
}

// The queue's test for work that must not overlap: "/v" and "/v/a.md" are related in either order,
// so a listing of the vault and a rename inside it run in turn, while "/v/a.md" and "/v/b.md" are
// independent.
bool relatedPaths(std::string_view a, std::string_view b) {
    const fs::path pa(a), pb(b);
    return isWithin(pa, pb) || isWithin(pb, pa);
}

// Shared by the command handlers, the worker pool and the search thread. The mutex guards the ids
// and the two stop sources that get replaced; `closing` is never replaced, so walks read it
// without the lock.
struct VaultState {
    VaultState(FsScope& scope, EventSink& events, Executor& executor)
        : scope(scope), events(events), disk(executor, relatedPaths) {}

    FsScope& scope;
    EventSink& events;
    TaskQueue disk;
    // Searches read the whole vault: they run apart from the pool, at a
    // priority that leaves the processor to the interface and to saves.
    BackgroundThread searches;

    std::mutex mutex;
    std::string searchId;         // the running search, if any
    std::stop_source searchStop;  // stops it
    std::stop_source closing;     // the plugin is going
    std::string scanId;           // the running link scan, if any
    std::stop_source scanStop;

    // Stops the running search; a new one gets a fresh token.
    std::stop_token beginSearch(const std::string& id) {
        // A stop source cannot be reset once it has fired, hence the new one. The earlier walk's
        // token still refers to the old stop state, so it sees the request even though the member
        // now holds another source.
        std::lock_guard lock(mutex);
        searchStop.request_stop();
        searchStop = std::stop_source();
        searchId = id;
        return searchStop.get_token();
    }
    // The id is compared under the lock so that a late cancel for a search already replaced does
    // not stop its successor. The id stays set after a search ends; cancelling it then has no
    // effect.
    void cancelSearch(const std::string& id) {
        std::lock_guard lock(mutex);
        if (id == searchId) searchStop.request_stop();
    }
    // Link scans stop each other, never a search.
    std::stop_token beginScan(const std::string& id) {
        std::lock_guard lock(mutex);
        scanStop.request_stop();
        scanStop = std::stop_source();
        scanId = id;
        return scanStop.get_token();
    }
};

// Holds the lasting reference to the state. Handlers get weak ones, so destroying the plugin is
// what turns later commands into refusals.
class VaultPlugin final : public Plugin {
public:
    VaultPlugin(FsScope& scope, EventSink& events, Executor& executor)
        : state_(std::make_shared<VaultState>(scope, events, executor)) {}
    ~VaultPlugin() override {
        // The order matters: the stop requests come first so that the walks end early, and then
        // shutdown and drain wait for work that still uses the raw state pointer. Both must finish
        // before state_ is released.
        state_->closing.request_stop();
        state_->cancelSearch(state_->searchId);
        // Starting a scan with no id is used for its side effect, stopping the current one.
        state_->beginScan("");
        state_->searches.shutdown();
        state_->disk.drain();
    }
    std::weak_ptr<VaultState> state() const { return state_; }

private:
    std::shared_ptr<VaultState> state_;
};

CommandResult listTree(const FsScope& scope, const std::string& raw) {
    auto root = scopedPath(scope, raw);
    if (!root) return Error{root.error()};
    auto tree = walkVault(root.value());
    if (!tree) return Error{tree.error()};
    return vaultTreeJson(tree.value());
}

// Renames or moves one entry without replacing another. Neither path follows its last component,
// so renaming a symbolic link acts on the link and leaves its target alone.
CommandResult renameEntry(const FsScope& scope, const std::string& rawFrom, const std::string& rawTo) {
    auto from = scopedPath(scope, rawFrom, /*followLast=*/false);
    if (!from) return Error{from.error()};
    auto to = scopedPath(scope, rawTo, /*followLast=*/false);
    if (!to) return Error{to.error()};
    const std::string name = to.value().filename().string();
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // existing and can be renamed.
    if (!fs::exists(fs::symlink_status(from.value(), ec)))
        return Error{"Impossibile rinominare " + from.value().string() + ": " +
                     systemErrorText(std::make_error_code(std::errc::no_such_file_or_directory))};
    // Comes after the existence check, so renaming a missing entry to its own name still fails,
    // and before the containment test, so an unchanged name is a success.
    if (from.value() == to.value()) return nullptr;
    // Moving "/v/a" to "/v/a/b" is caught here to give a clear message; the system would answer
    // EINVAL, which below is read as a missing RENAME_NOREPLACE.
    if (isWithin(to.value(), from.value()))
        return Error{"Impossibile spostare la cartella «" + from.value().filename().string() + "» dentro sé stessa"};
    const auto taken = [&] { return Error{"Esiste già un elemento chiamato «" + name + "» in questa cartella"}; };
    // RENAME_NOREPLACE decides atomically; a file system without it gets a
    // check first, which only a race with another program can get wrong.
    if (::renameat2(AT_FDCWD, from.value().c_str(), AT_FDCWD, to.value().c_str(), RENAME_NOREPLACE) == 0) return nullptr;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // Plain rename would silently replace an existing file, so the target is looked up first;
        // a dangling link there also counts as taken.
        if (fs::exists(fs::symlink_status(to.value(), ec))) return taken();
        err = std::rename(from.value().c_str(), to.value().c_str()) == 0 ? 0 : errno;
        if (err == 0) return nullptr;
    }
    // EEXIST comes from the no-replace call; ENOTEMPTY can come from the fallback, when a
    // non-empty folder appeared at the target after the check.
    if (err == EEXIST || err == ENOTEMPTY) return taken();
    return Error{"Impossibile rinominare " + from.value().string() + ": " +
                 systemErrorText(std::error_code(err, std::generic_category()))};
}

CommandResult trashEntry(const FsScope& scope, const std::string& raw) {
    auto path = scopedPath(scope, raw, /*followLast=*/false);
    if (!path) return Error{path.error()};
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path.value(), ec)))
        return Error{"Impossibile spostare nel cestino " + path.value().string() + ": " +
                     systemErrorText(std::make_error_code(std::errc::no_such_file_or_directory))};
    // g_file_new_for_path returns a reference the caller owns; adopt takes it over, so each return
    // below releases it.
    auto file = adopt(g_file_new_for_path(path.value().c_str()));
    GErrorPtr error;
    if (!g_file_trash(file.get(), nullptr, out(error)))
        return Error{"Impossibile spostare nel cestino " + path.value().string() + ": " +
                     (error ? std::string(error->message) : std::string("errore sconosciuto"))};
    return nullptr;
}

// Turns a raw path into a queue key by text alone, without touching the disk. The trailing slash
// goes, so "/v/a/../sub/" and "/v/sub" both give "/v/sub"; the root "/" also has an empty filename
// and is kept as it is.
std::string pathKey(const std::string& raw) {
    fs::path normal = fs::path(raw).lexically_normal();
    if (normal.filename().empty() && normal != normal.root_path()) normal = normal.parent_path();
    return normal.string();
}

// A search id names an event: letters, digits and "-" only.
std::string searchIdArg(const CommandArgs& args) {
    auto id = args.get<std::string>("searchId");
    if (id.empty() || id.size() > 64 ||
        id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") != std::string::npos)
        args.fail("searchId", "solo lettere, cifre e \"-\", al massimo 64");
    return id;
}

// Runs `work` on the worker pool after queued work on related paths.
void onDisk(const std::weak_ptr<VaultState>& weak, std::vector<std::string> keys, Reply reply,
            std::function<CommandResult(VaultState&)> work) {
    // The lock covers the submission only. The task captures a raw pointer because a shared one
    // could become the last reference, and the state would then destroy its queue from inside one
    // of that queue's own tasks.
    auto state = weak.lock();
    if (!state) return reply(closingRefusal());
    VaultState* raw = state.get();  // alive until the queue has drained
    state->disk.submit(std::move(keys), [raw, work = std::move(work), reply](std::stop_token) {
        replyWith(reply, [&] { return work(*raw); });
    });
}

// Maps each open note's path to its unsaved text. A missing argument gives an empty map, and if a
// path is listed twice the later text wins.
std::map<std::string, std::string> openNotesArg(const CommandArgs& args) {
    std::map<std::string, std::string> notes;
    for (auto& note : args.value("openNotes", std::vector<OpenNote>{})) notes[note.path] = std::move(note.text);
    return notes;
}

using VaultWalk = std::function<void(VaultState&, const fs::path& root, const std::function<bool()>& stopped)>;

// Runs `walk` over the vault at `root` on the search thread, until `stop`,
// the host or closing ends it. Failures before or during it reach the page
// as an {kind:"error"} of `event`.
void startWalk(VaultState& state, std::string event, std::string root, std::stop_token stop, VaultWalk walk) {
    VaultState* raw = &state;  // alive until the search thread has been joined
    state.searches.submit([raw, event = std::move(event), root = std::move(root), stop, walk = std::move(walk)](std::stop_token hostStop) {
        // Captures locals by reference, which holds because `walk` is called within this task; a
        // walk must not keep `stopped` after it returns.
        const std::function<bool()> stopped = [&] {
            return stop.stop_requested() || hostStop.stop_requested() || raw->closing.stop_requested();
        };
        const auto fail = [&](const std::string& message) { raw->events.emit(event, PageJson{{"kind", "error"}, {"message", message}}); };
        try {
            // A walk replaced while it was still waiting ends here without sending any event.
            if (stopped()) return;
            // Checked when the walk starts, so a vault_open made while it waited is taken into
            // account.
            auto resolved = scopedPath(raw->scope, root);
            if (!resolved) return fail(resolved.error());
            walk(*raw, resolved.value(), stopped);
        } catch (const std::exception& e) {
            fail(std::string("Errore interno: ") + e.what());
        }
    });
}

}  // namespace

// The handlers capture the weak state and not the plugin, so they may stay registered after the
// returned object is destroyed.
std::unique_ptr<Plugin> registerVaultPlugin(PluginHost& host, FsScope& scope) {
    auto plugin = std::make_unique<VaultPlugin>(scope, host.events, host.executor);
    const auto weak = plugin->state();
    CommandRegistry& commands = host.commands;

    // At once on the main thread, like a read: the page's calls after it see the new vault.
    commands.add("vault_open", [weak](const CommandArgs& args, Reply reply) {
        auto state = weak.lock();
        if (!state) return reply(closingRefusal());
        auto opened = state->scope.openVault(args.optional<std::string>("path"));
        if (!opened) return reply(Error{opened.error()});
        // A success without a folder, the result of closing the vault, reaches the page as null.
        reply(opened.value() ? PageJson(opened.value()->string()) : PageJson(nullptr));
    });

    commands.add("vault_list", [weak](const CommandArgs& args, Reply reply) {
        auto path = args.get<std::string>("path");
        onDisk(weak, {pathKey(path)}, std::move(reply), [path](VaultState& s) { return listTree(s.scope, path); });
    });

    commands.add("vault_search", [weak](const CommandArgs& args, Reply reply) {
        auto state = weak.lock();
        if (!state) return reply(closingRefusal());
        auto job = std::make_shared<SearchJob>();
        job->id = searchIdArg(args);
        job->root = args.get<std::string>("root");
        SearchQuery query{args.get<std::string>("query"), args.value("matchCase", false), args.value("regex", false)};
        job->openNotes = openNotesArg(args);
        auto matcher = NoteMatcher::compile(query);
        if (!matcher) {
            // The pattern is compiled before beginSearch, so a bad one starts nothing. The search
            // already running is stopped all the same, since its results belong to a query the
            // page has replaced.
            state->cancelSearch(state->searchId);
            return reply(Error{matcher.error()});
        }
        job->matcher = std::move(matcher).value();
        // A replaced search still running ends at its next folder or note,
        // then this one starts.
        startWalk(*state, "vault_search:" + job->id, job->root, state->beginSearch(job->id),
                  [job](VaultState& s, const fs::path& root, const std::function<bool()>& stopped) {
                      runSearch(s.scope, s.events, *job, root, stopped);
                  });
        // Answers once the walk is queued. A refused root or a later failure arrives as an "error"
        // event, not through this reply.
        reply(nullptr);
    });

    commands.add("vault_search_cancel", [weak](const CommandArgs& args, Reply reply) {
        auto id = searchIdArg(args);
        if (auto state = weak.lock()) state->cancelSearch(id);
        reply(nullptr);
    });

    commands.add("vault_links", [weak](const CommandArgs& args, Reply reply) {
        auto state = weak.lock();
        if (!state) return reply(closingRefusal());
        auto job = std::make_shared<LinkScanJob>();
        job->id = searchIdArg(args);
        job->root = args.get<std::string>("root");
        job->openNotes = openNotesArg(args);
        // beginScan is evaluated as an argument, so the previous scan is told to stop before this
        // one is submitted.
        startWalk(*state, "vault_links:" + job->id, job->root, state->beginScan(job->id),
                  [job](VaultState& s, const fs::path& root, const std::function<bool()>& stopped) {
                      runLinkScan(s.scope, s.events, *job, root, stopped);
                  });
        reply(nullptr);
    });

    commands.add("vault_rename", [weak](const CommandArgs& args, Reply reply) {
        auto from = args.get<std::string>("from");
        auto to = args.get<std::string>("to");
        // Both ends are keys, so the move waits for earlier work related to the source or to the
        // destination.
        onDisk(weak, {pathKey(from), pathKey(to)}, std::move(reply),
               [from, to](VaultState& s) { return renameEntry(s.scope, from, to); });
    });

    commands.add("vault_trash", [weak](const CommandArgs& args, Reply reply) {
        auto path = args.get<std::string>("path");
        onDisk(weak, {pathKey(path)}, std::move(reply), [path](VaultState& s) { return trashEntry(s.scope, path); });
    });
    return plugin;
}

}  // namespace folioray
