#include "plugins/fs/fs_plugin.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plugins/fs/atomic_write.hpp"
#include "plugins/fs/system_error_text.hpp"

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

// The resolved path, or the plugin's refusal.
Result<fs::path> scopedPath(const FsScope& scope, const std::string& raw, bool followLast = true) {
    if (auto resolved = scope.resolve(raw, followLast)) return *resolved;
    if (raw.empty() || raw.front() != '/') return Error{"Percorso non valido (deve essere assoluto): " + raw};
    return Error{"Percorso non consentito, fuori dalle cartelle accessibili: " + raw};
}

// Reads a regular file whole. Anything else (a pipe, a device, a socket)
// is refused without opening it for a blocking read: a pipe with no writer
// would hold the thread forever.
Result<Bytes> readAll(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Error{lastSystemErrorText()};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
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
CommandResult readFile(const FsScope& scope, const std::string& raw) {
    auto path = scopedPath(scope, raw);
    if (!path) return Error{path.error()};
    auto bytes = readAll(path.value());
    if (!bytes) return failure("Impossibile leggere il file", path.value(), bytes.error());
    return std::move(bytes).value();
}

CommandResult writeTextFile(const FsScope& scope, const std::string& raw, const std::string& data) {
    auto path = scopedPath(scope, raw);
    if (!path) return Error{path.error()};
    if (auto written = writeFileAtomically(path.value(), data); !written)
        return failure("Impossibile scrivere il file", path.value(), written.error());
    return nullptr;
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

class FsPlugin final : public Plugin {};

}  // namespace

std::unique_ptr<Plugin> registerFsPlugin(PluginHost& host, FsScope& scope) {
    CommandRegistry& commands = host.commands;
    ResourceTable& resources = host.resources;
    commands.add("fs_exists", [&scope](const CommandArgs& args, Reply reply) {
        reply(exists(scope, args.get<std::string>("path")));
    });
    commands.add("fs_mkdir", [&scope](const CommandArgs& args, Reply reply) {
        reply(makeDirectory(scope, args.get<std::string>("path"), args.value("options", FsOptions{})));
    });
    commands.add("fs_read_dir", [&scope](const CommandArgs& args, Reply reply) {
        reply(readDirectory(scope, args.get<std::string>("path")));
    });
    auto read = [&scope](const CommandArgs& args, Reply reply) { reply(readFile(scope, args.get<std::string>("path"))); };
    commands.add("fs_read_file", read);
    commands.add("fs_read_text_file", read);
    commands.add("fs_write_text_file", [&scope](const CommandArgs& args, Reply reply) {
        reply(writeTextFile(scope, args.get<std::string>("path"), args.get<std::string>("data")));
    });
    commands.add("fs_remove", [&scope](const CommandArgs& args, Reply reply) {
        reply(remove(scope, args.get<std::string>("path"), args.value("options", FsOptions{})));
    });
    commands.add("fs_rename", [&scope](const CommandArgs& args, Reply reply) {
        reply(rename(scope, args.get<std::string>("oldPath"), args.get<std::string>("newPath")));
    });
    commands.add("fs_read_text_file_lines", [&scope, &resources](const CommandArgs& args, Reply reply) {
        reply(openLines(scope, resources, args.get<std::string>("path")));
    });
    commands.add("fs_read_text_file_lines_next", [&resources](const CommandArgs& args, Reply reply) {
        reply(nextLine(resources, args.get<std::uint32_t>("rid")));
    });
    return std::make_unique<FsPlugin>();
}

}  // namespace folioray
