#include "plugins/fs/fs_plugin.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/atomic_write.hpp"
#include "core/closing_refusal.hpp"
#include "core/file_digest.hpp"
#include "core/system_error_text.hpp"
#include "core/task_queue.hpp"
#include "core/unique_fd.hpp"
#include "plugins/fs/note_guard.hpp"
#include "plugins/fs/note_watcher.hpp"

namespace folioray {

namespace fs = std::filesystem;

// The options object of fs_mkdir and fs_remove.
struct FsOptions {
    bool recursive = false;
};

template <class J>
void from_json(const J& json, FsOptions& options) {
    requireObject(json);
    options.recursive = optionalMember<bool>(json, "recursive").value_or(false);
}

// The options object of fs_write_text_file.
struct WriteOptions {
    // Digest of what the page last read or wrote at the path: the file must
    // still hold exactly that, or the write is refused.
    std::optional<std::string> expectedSha256;
};

template <class J>
void from_json(const J& json, WriteOptions& options) {
    requireObject(json);
    options.expectedSha256 = optionalMember<std::string>(json, "expectedSha256");
}

namespace {

Error failure(std::string_view what, const fs::path& path, std::string_view why) {
    return Error{std::string(what) + " " + path.string() + ": " + std::string(why)};
}

Error failure(std::string_view what, const fs::path& path, std::errc why) {
    return failure(what, path, systemErrorText(std::make_error_code(why)));
}

Error failure(std::string_view what, const fs::path& path, const std::error_code& ec) {
    return failure(what, path, systemErrorText(ec));
}

Error refusal(const std::string& raw) {
    if (raw.empty() || raw.front() != '/') return Error{"Percorso non valido (deve essere assoluto): " + raw};
    return Error{"Percorso non consentito, fuori dalle cartelle accessibili: " + raw};
}

// The resolved path, or the plugin's refusal.
Result<fs::path> scopedPath(const FsScope& scope, const std::string& raw, bool followLast = true) {
    if (auto resolved = scope.resolve(raw, followLast)) return *resolved;
    return refusal(raw);
}

// The same for a write, which may also be the one a save dialog allowed.
Result<fs::path> scopedWritePath(FsScope& scope, const std::string& raw) {
    if (auto resolved = scope.resolveForWrite(raw)) return *resolved;
    return refusal(raw);
}

// Reads a regular file whole. Anything else (a pipe, a device, a socket)
// is refused without opening it for a blocking read: a pipe with no writer
// would hold the thread forever.
Result<Bytes> readAll(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Error{lastSystemErrorText()};
    const UniqueFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error{lastSystemErrorText()};
    if (S_ISDIR(st.st_mode)) return Error{systemErrorText(std::make_error_code(std::errc::is_a_directory))};
    if (!S_ISREG(st.st_mode)) return Error{systemErrorText(std::make_error_code(std::errc::invalid_argument))};
    Bytes out;
    out.data.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{lastSystemErrorText()};
        }
        if (n == 0) return out;
        out.data.insert(out.data.end(), buffer, buffer + n);
    }
}

// Reads a text file line by line for fs_read_text_file_lines(_next).
struct LineReader : Resource {
    std::ifstream in;
};

CommandResult exists(const FsScope& scope, const std::string& raw) {
    auto path = scopedPath(scope, raw);
    if (!path) return Error{path.error()};
    std::error_code ec;
    return fs::exists(fs::symlink_status(path.value(), ec));
}

CommandResult makeDirectory(const FsScope& scope, const std::string& raw, const FsOptions& options) {
    auto path = scopedPath(scope, raw);
    if (!path) return Error{path.error()};
    std::error_code ec;
    if (options.recursive) fs::create_directories(path.value(), ec);
    else fs::create_directory(path.value(), ec);
    if (!ec && !fs::is_directory(path.value())) ec = std::make_error_code(std::errc::file_exists);
    if (ec) return failure("Impossibile creare la cartella", path.value(), ec);
    return nullptr;
}

CommandResult readDirectory(const FsScope& scope, const std::string& raw) {
    auto path = scopedPath(scope, raw);
    if (!path) return Error{path.error()};
    std::error_code ec;
    fs::directory_iterator it(path.value(), ec);
    if (ec) return failure("Impossibile leggere la cartella", path.value(), ec);
    PageJson entries = PageJson::array();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // Types as the entry itself is, without following symlinks, so a
        // link to a folder is never walked into (no loops).
        std::error_code typeEc;
        const auto status = it->symlink_status(typeEc);
        entries.push_back(PageJson{{"name", it->path().filename().string()},
                                   {"isDirectory", fs::is_directory(status)},
                                   {"isFile", fs::is_regular_file(status)},
                                   {"isSymlink", fs::is_symlink(status)}});
    }
    if (ec) return failure("Impossibile leggere la cartella", path.value(), ec);
    return entries;
}

// Text files come back as raw bytes too: the page decodes them, so a file
// that is not valid UTF-8 still opens.
Result<Bytes> readScoped(const FsScope& scope, const std::string& raw) {
    auto path = scopedPath(scope, raw);
    if (!path) return Error{path.error()};
    auto bytes = readAll(path.value());
    if (!bytes) return failure("Impossibile leggere il file", path.value(), bytes.error());
    return bytes;
}

CommandResult readFile(const FsScope& scope, const std::string& raw) {
    auto bytes = readScoped(scope, raw);
    if (!bytes) return Error{bytes.error()};
    return std::move(bytes).value();
}

// A note as the editor opens it: its bytes, and the digest its first save
// must find on disk, hashed here rather than on the page's thread.
CommandResult readNote(const FsScope& scope, const std::string& raw) {
    auto bytes = readScoped(scope, raw);
    if (!bytes) return Error{bytes.error()};
    const auto& data = bytes.value().data;
    PageJson about{{"sha256", textSha256(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))}};
    return CommandValue(std::move(bytes).value(), std::move(about));
}

CommandResult writeTextFile(FsScope& scope, const std::string& raw, const std::string& data,
                            const WriteOptions& options) {
    auto path = scopedWritePath(scope, raw);
    if (!path) return Error{path.error()};
    if (auto allowed = checkBeforeWrite(path.value(), options.expectedSha256); !allowed)
        return failure("Impossibile scrivere il file", path.value(), allowed.error());
    if (auto written = writeFileAtomically(path.value(), data); !written)
        return failure("Impossibile scrivere il file", path.value(), written.error());
    // What the next write of this note must find there: hashed here, beside
    // the write, rather than by the page after each keystroke's save.
    return PageJson{{"sha256", textSha256(data)}};
}

// What the editor shows next to the note: whether it is there, and whether
// the user may change it.
CommandResult noteInfo(const FsScope& scope, const std::string& raw) {
    auto path = scopedPath(scope, raw);
    if (!path) return Error{path.error()};
    std::error_code ec;
    const bool exists = fs::is_regular_file(path.value(), ec);
    return PageJson{{"exists", exists}, {"readOnly", exists && isReadOnly(path.value())}};
}

CommandResult remove(const FsScope& scope, const std::string& raw, const FsOptions& options) {
    auto path = scopedPath(scope, raw, /*followLast=*/false);
    if (!path) return Error{path.error()};
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path.value(), ec)))
        return failure("Impossibile eliminare", path.value(), std::errc::no_such_file_or_directory);
    if (options.recursive) fs::remove_all(path.value(), ec);
    else fs::remove(path.value(), ec);
    if (ec) return failure("Impossibile eliminare", path.value(), ec);
    return nullptr;
}

CommandResult rename(const FsScope& scope, const std::string& rawFrom, const std::string& rawTo) {
    auto from = scopedPath(scope, rawFrom, /*followLast=*/false);
    if (!from) return Error{from.error()};
    auto to = scopedPath(scope, rawTo, /*followLast=*/false);
    if (!to) return Error{to.error()};
    std::error_code ec;
    fs::rename(from.value(), to.value(), ec);
    if (ec) return failure("Impossibile rinominare", from.value(), ec);
    return nullptr;
}

CommandResult openLines(const FsScope& scope, ResourceTable& resources, const std::string& raw) {
    auto path = scopedPath(scope, raw);
    if (!path) return Error{path.error()};
    std::error_code typeEc;
    if (fs::exists(path.value(), typeEc) && !fs::is_regular_file(path.value(), typeEc))
        return failure("Impossibile leggere il file", path.value(),
                       fs::is_directory(path.value(), typeEc) ? std::errc::is_a_directory : std::errc::invalid_argument);
    auto reader = std::make_shared<LineReader>();
    reader->in.open(path.value(), std::ios::binary);
    if (!reader->in)
        return failure("Impossibile leggere il file", path.value(),
                       std::error_code(errno ? errno : EISDIR, std::generic_category()));
    return resources.add(reader);
}

CommandResult nextLine(ResourceTable& resources, std::uint32_t rid) {
    auto reader = resources.get<LineReader>(rid);
    if (!reader) return Error{"Risorsa inesistente: " + std::to_string(rid)};
    std::string line;
    if (!std::getline(reader->in, line)) {
        resources.close(rid);
        return nullptr;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Paths as the page names them, without "." and ".." or a trailing slash:
// the keys that order disk work.
std::string pathKey(const std::string& raw) {
    fs::path normal = fs::path(raw).lexically_normal();
    if (normal.filename().empty() && normal != normal.root_path()) normal = normal.parent_path();
    return normal.string();
}

// Work on one path must wait for work on the same path and on any folder
// or file inside the other: a save before a rename of its folder, a listing
// after a new note.
bool relatedPaths(std::string_view a, std::string_view b) {
    const fs::path pa(a), pb(b);
    return isWithin(pa, pb) || isWithin(pb, pa);
}

struct FsState {
    FsState(FsScope& scope, ResourceTable& resources, Executor& executor, EventSink& events)
        : scope(scope), resources(resources),
          watcher([&events](const std::string& path) { events.emit(std::string(kNoteChangedEvent), PageJson{{"path", path}}); }),
          disk(executor, relatedPaths) {}

    static constexpr std::string_view kNoteChangedEvent = "fs:note-changed";

    FsScope& scope;
    ResourceTable& resources;
    NoteWatcher watcher;  // main thread only
    TaskQueue disk;  // writes, and reads that must see them
};

// Writes (with their fsyncs), folder changes, removals and renames wait on
// the disk, so they run on the worker pool, in order per path. A read runs
// at once when nothing queued touches its path (the common case, and cheap);
// otherwise it queues behind that work so that it sees it.
class FsPlugin final : public Plugin {
public:
    FsPlugin(FsScope& scope, ResourceTable& resources, Executor& executor, EventSink& events)
        : state_(std::make_shared<FsState>(scope, resources, executor, events)) {}
    // The window has closed: what the page saved last still reaches the disk.
    ~FsPlugin() override { state_->disk.drain(); }

    std::weak_ptr<FsState> state() const { return state_; }

private:
    std::shared_ptr<FsState> state_;
};

using Operation = std::function<CommandResult(FsState&)>;
struct Prepared {
    std::vector<std::string> keys;  // the paths the operation touches
    Operation operation;
};
enum class Access { read, write };

// Registers a command whose operation `prepare` reads from the arguments
// (on the main thread, so a bad argument is refused at once).
void addCommand(CommandRegistry& commands, const std::weak_ptr<FsState>& weak, std::string name, Access access,
                std::function<Prepared(const CommandArgs&)> prepare) {
    commands.add(std::move(name), [weak, access, prepare = std::move(prepare)](const CommandArgs& args, Reply reply) {
        auto state = weak.lock();
        if (!state) return reply(closingRefusal());
        auto [keys, operation] = prepare(args);
        if (access == Access::read && state->disk.idleFor(keys)) return reply(operation(*state));
        FsState* raw = state.get();  // alive until the queue has drained
        state->disk.submit(std::move(keys), [raw, operation = std::move(operation), reply](std::stop_token) {
            replyWith(reply, [&] { return operation(*raw); });
        });
    });
}

// The path argument and the key that orders work on it.
std::pair<std::string, std::vector<std::string>> pathArg(const CommandArgs& args, std::string_view key = "path") {
    auto path = args.get<std::string>(key);
    return {path, {pathKey(path)}};
}

}  // namespace

std::unique_ptr<Plugin> registerFsPlugin(PluginHost& host, FsScope& scope) {
    auto plugin = std::make_unique<FsPlugin>(scope, host.resources, host.executor, host.events);
    CommandRegistry& commands = host.commands;
    const auto state = plugin->state();

    addCommand(commands, state, "fs_exists", Access::read, [](const CommandArgs& args) -> Prepared {
        auto [path, keys] = pathArg(args);
        return {keys, [path](FsState& s) { return exists(s.scope, path); }};
    });
    addCommand(commands, state, "fs_read_dir", Access::read, [](const CommandArgs& args) -> Prepared {
        auto [path, keys] = pathArg(args);
        return {keys, [path](FsState& s) { return readDirectory(s.scope, path); }};
    });
    auto read = [](const CommandArgs& args) -> Prepared {
        auto [path, keys] = pathArg(args);
        return {keys, [path](FsState& s) { return readFile(s.scope, path); }};
    };
    addCommand(commands, state, "fs_read_file", Access::read, read);
    addCommand(commands, state, "fs_read_text_file", Access::read, read);
    addCommand(commands, state, "fs_read_note", Access::read, [](const CommandArgs& args) -> Prepared {
        auto [path, keys] = pathArg(args);
        return {keys, [path](FsState& s) { return readNote(s.scope, path); }};
    });
    addCommand(commands, state, "fs_read_text_file_lines", Access::read, [](const CommandArgs& args) -> Prepared {
        auto [path, keys] = pathArg(args);
        return {keys, [path](FsState& s) { return openLines(s.scope, s.resources, path); }};
    });
    // A reader holds its file open already: nothing queued changes what it reads.
    addCommand(commands, state, "fs_read_text_file_lines_next", Access::read, [](const CommandArgs& args) -> Prepared {
        auto rid = args.get<std::uint32_t>("rid");
        return {{}, [rid](FsState& s) { return nextLine(s.resources, rid); }};
    });

    addCommand(commands, state, "fs_write_text_file", Access::write, [](const CommandArgs& args) -> Prepared {
        auto [path, keys] = pathArg(args);
        auto data = std::make_shared<const std::string>(args.get<std::string>("data"));
        auto options = args.value("options", WriteOptions{});
        return {keys, [path, data, options](FsState& s) { return writeTextFile(s.scope, path, *data, options); }};
    });
    addCommand(commands, state, "fs_note_info", Access::read, [](const CommandArgs& args) -> Prepared {
        auto [path, keys] = pathArg(args);
        return {keys, [path](FsState& s) { return noteInfo(s.scope, path); }};
    });
    // The open note is watched from the main thread; "fs:note-changed" with
    // the path as the page gave it reports any change.
    commands.add("fs_watch", [state](const CommandArgs& args, Reply reply) {
        auto s = state.lock();
        if (!s) return reply(closingRefusal());
        auto raw = args.get<std::string>("path");
        auto path = scopedPath(s->scope, raw);
        if (!path) return reply(Error{path.error()});
        if (!s->watcher.watch(path.value().string(), raw)) return reply(Error{"Impossibile osservare la nota " + raw});
        reply(nullptr);
    });
    commands.add("fs_unwatch", [state](const CommandArgs&, Reply reply) {
        if (auto s = state.lock()) s->watcher.stop();
        reply(nullptr);
    });
    addCommand(commands, state, "fs_mkdir", Access::write, [](const CommandArgs& args) -> Prepared {
        auto [path, keys] = pathArg(args);
        auto options = args.value("options", FsOptions{});
        return {keys, [path, options](FsState& s) { return makeDirectory(s.scope, path, options); }};
    });
    addCommand(commands, state, "fs_remove", Access::write, [](const CommandArgs& args) -> Prepared {
        auto [path, keys] = pathArg(args);
        auto options = args.value("options", FsOptions{});
        return {keys, [path, options](FsState& s) { return remove(s.scope, path, options); }};
    });
    addCommand(commands, state, "fs_rename", Access::write, [](const CommandArgs& args) -> Prepared {
        auto [from, fromKeys] = pathArg(args, "oldPath");
        auto [to, toKeys] = pathArg(args, "newPath");
        return {{fromKeys[0], toKeys[0]}, [from, to](FsState& s) { return rename(s.scope, from, to); }};
    });
    return plugin;
}

}  // namespace folioray
