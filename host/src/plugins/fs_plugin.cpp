/*
 * Registers the fs_* command handlers, which turn a call's arguments into file operations and
 * answer through the call's Reply. A handler that takes a path first passes it to scopedPath,
 * which throws when the scope refuses it, so the file work after it uses the resolved path.
 * Failures from the system travel as std::error_code and become Italian text in failure and
 * describeSystemError. Reading by lines spans several calls: one opens a LineReader and hands out
 * its id from the resource table, and the next ones fetch a line each by that id until the end
 * closes it.
 */
#include "plugins/fs_plugin.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plugins/atomic_write.hpp"

namespace folioray {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Looks at the number only for the generic and system categories, where it is an errno value; in
// another category the same number could mean something else. Errors not listed keep the library's
// own message.
std::string describeSystemError(const std::error_code& ec) {
    if (ec.category() == std::generic_category() || ec.category() == std::system_category()) {
        switch (ec.value()) {
        case ENOENT: return "file o cartella inesistente";
        case EACCES:
        case EPERM: return "permesso negato";
        case EISDIR: return "è una cartella";
        case ENOTDIR: return "non è una cartella";
        case EEXIST: return "esiste già";
        case ENOTEMPTY: return "la cartella non è vuota";
        case ENOSPC: return "spazio su disco esaurito";
        case EDQUOT: return "quota disco superata";
        case EROFS: return "file system in sola lettura";
        case ELOOP: return "troppi collegamenti simbolici";
        case ENAMETOOLONG: return "nome troppo lungo";
        case EXDEV: return "non si può spostare su un altro disco";
        case EIO: return "errore di input/output";
        case EBUSY: return "risorsa occupata";
        // readAll and fs_read_text_file_lines report a pipe, device or socket as invalid_argument,
        // hence this wording.
        case EINVAL: return "non è un file normale";
        default: break;
        }
    }
    return ec.message();
}

namespace {

// Joins action, path and reason: "Impossibile leggere il file", /tmp/a.txt and ENOENT give
// "Impossibile leggere il file /tmp/a.txt: file o cartella inesistente".
std::string failure(std::string_view what, const std::string& path, const std::error_code& ec) {
    return std::string(what) + " " + path + ": " + describeSystemError(ec);
}

// Resolves the path argument or rejects the call with the plugin's text.
fs::path scopedPath(const FsScope& scope, const CommandArgs& args, std::string_view key = "path",
                    bool followLast = true) {
    std::string raw = args.string(key);
    auto resolved = scope.resolve(raw, followLast);
    // An empty result doesn't say why the path was refused, so the raw text picks the message:
    // "note/a.txt" is reported as not absolute, "/etc/a" as outside the accessible folders.
    if (!resolved) {
        if (raw.empty() || raw.front() != '/')
            throw std::runtime_error("Percorso non valido (deve essere assoluto): " + raw);
        throw std::runtime_error("Percorso non consentito, fuori dalle cartelle accessibili: " + raw);
    }
    return *resolved;
}

// Reads a regular file whole. Anything else (a pipe, a device, a socket)
// is refused without opening it for a blocking read: a pipe with no writer
// would hold the main thread, and the window with it, forever.
bool readAll(const fs::path& path, std::string& out, std::error_code& ec) {
    // O_NONBLOCK lets the open of a pipe return at once even with no writer; it has no effect on
    // reading a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // The type is taken from the open descriptor, not from the path, so what is checked is what
    // gets read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        ec = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    out.clear();
    // The size is just a hint to avoid regrowth. The loop reads until read() returns 0, so a file
    // that grows, shrinks or reports size 0 is still read to its end.
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal can interrupt the read before any byte arrives; nothing is lost, so it is
            // tried again.
            if (errno == EINTR) continue;
            ec = std::error_code(errno, std::generic_category());
            return false;
        }
        if (n == 0) return true;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// Reads a text file line by line for fs_read_text_file_lines(_next).
struct LineReader : Resource {
    std::ifstream in;
};

}  // namespace

// The handlers keep references to `scope` and `resources`, so both must outlive the handlers held
// by the registry.
void registerFsPlugin(CommandRegistry& registry, FsScope& scope, ResourceTable& resources) {
    registry.add("fs_exists", [&scope](const CommandArgs& args, Reply reply) {
        auto path = scopedPath(scope, args);
        std::error_code ec;
        // symlink_status doesn't follow a link at the end of the path, so a dangling link counts
        // as existing. An error other than "not found" gives an unknown status, which is answered
        // as false.
        bool exists = fs::exists(fs::symlink_status(path, ec));
        reply(CommandResult::ok(exists));
    });

    registry.add("fs_mkdir", [&scope](const CommandArgs& args, Reply reply) {
        auto path = scopedPath(scope, args);
        bool recursive = args.optionalObject("options").value("recursive", false);
        std::error_code ec;
        if (recursive) {
            fs::create_directories(path, ec);
            // A folder that is already there is a success, with or without `recursive`. Something
            // else under that name must not be, so the result is checked even when no error was
            // set.
            if (!ec && !fs::is_directory(path)) ec = std::make_error_code(std::errc::file_exists);
        } else {
            fs::create_directory(path, ec);
            if (!ec && !fs::is_directory(path)) ec = std::make_error_code(std::errc::file_exists);
        }
        if (ec) return reply(CommandResult::error(failure("Impossibile creare la cartella", path, ec)));
        reply(CommandResult::ok());
    });

    registry.add("fs_read_dir", [&scope](const CommandArgs& args, Reply reply) {
        auto path = scopedPath(scope, args);
        std::error_code ec;
        fs::directory_iterator it(path, ec);
        if (ec) return reply(CommandResult::error(failure("Impossibile leggere la cartella", path, ec)));
        nlohmann::ordered_json entries = nlohmann::ordered_json::array();
        // A failed increment turns the iterator into the end iterator, so the loop stops by
        // itself; the check after it keeps a partial listing from being sent as complete.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            // Types as the entry itself is, without following symlinks, so a
            // link to a folder is never walked into (no loops).
            std::error_code typeEc;
            auto status = it->symlink_status(typeEc);
            entries.push_back(nlohmann::ordered_json{{"name", it->path().filename().string()},
                                   {"isDirectory", fs::is_directory(status)},
                                   {"isFile", fs::is_regular_file(status)},
                                   {"isSymlink", fs::is_symlink(status)}});
        }
        if (ec) return reply(CommandResult::error(failure("Impossibile leggere la cartella", path, ec)));
        reply(CommandResult::ok(std::move(entries)));
    });

    // One handler serves both read commands; it captures just a reference, so registering it twice
    // copies nothing of weight.
    auto readFile = [&scope](const CommandArgs& args, Reply reply) {
        auto path = scopedPath(scope, args);
        std::string data;
        std::error_code ec;
        if (!readAll(path, data, ec)) return reply(CommandResult::error(failure("Impossibile leggere il file", path, ec)));
        reply(CommandResult::bytes(std::vector<std::uint8_t>(data.begin(), data.end())));
    };
    // Text files come back as raw bytes too: the page decodes them, so a file
    // that is not valid UTF-8 still opens.
    registry.add("fs_read_file", readFile);
    registry.add("fs_read_text_file", readFile);

    registry.add("fs_write_text_file", [&scope](const CommandArgs& args, Reply reply) {
        auto path = scopedPath(scope, args);
        std::string data = args.string("data");
        // An error_code is true when it holds an error, so this branch is the failure one.
        if (auto ec = writeFileAtomically(path, data))
            return reply(CommandResult::error(failure("Impossibile scrivere il file", path, ec)));
        reply(CommandResult::ok());
    });

    registry.add("fs_remove", [&scope](const CommandArgs& args, Reply reply) {
        // followLast is false so that a symbolic link can be removed itself, leaving its target in
        // place.
        auto path = scopedPath(scope, args, "path", false);
        bool recursive = args.optionalObject("options").value("recursive", false);
        std::error_code ec;
        // fs::remove and fs::remove_all treat a missing path as success, so it has to be reported
        // here. Looking at the link itself keeps a dangling link removable.
        if (!fs::exists(fs::symlink_status(path, ec)))
            return reply(CommandResult::error(
                failure("Impossibile eliminare", path, std::make_error_code(std::errc::no_such_file_or_directory))));
        // Without `recursive` a folder must be empty, otherwise the call fails with "la cartella
        // non è vuota".
        if (recursive) fs::remove_all(path, ec);
        else fs::remove(path, ec);
        if (ec) return reply(CommandResult::error(failure("Impossibile eliminare", path, ec)));
        reply(CommandResult::ok());
    });

    registry.add("fs_rename", [&scope](const CommandArgs& args, Reply reply) {
        // Both ends must pass the scope, or a rename could carry a file into or out of the
        // accessible folders. Links are renamed themselves, not their targets.
        auto from = scopedPath(scope, args, "oldPath", false);
        auto to = scopedPath(scope, args, "newPath", false);
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec) return reply(CommandResult::error(failure("Impossibile rinominare", from, ec)));
        reply(CommandResult::ok());
    });

    registry.add("fs_read_text_file_lines", [&scope, &resources](const CommandArgs& args, Reply reply) {
        auto path = scopedPath(scope, args);
        auto reader = std::make_shared<LineReader>();
        std::error_code typeEc;
        // Checked before opening, because opening a pipe with no writer would block. A missing
        // file passes this test and fails at the open below.
        if (fs::exists(path, typeEc) && !fs::is_regular_file(path, typeEc))
            return reply(CommandResult::error(failure("Impossibile leggere il file", path,
                                                      fs::is_directory(path, typeEc)
                                                          ? std::make_error_code(std::errc::is_a_directory)
                                                          : std::make_error_code(std::errc::invalid_argument))));
        reader->in.open(path, std::ios::binary);
        if (!reader->in)
            return reply(CommandResult::error(failure("Impossibile leggere il file", path,
                                                      std::error_code(errno ? errno : EISDIR, std::generic_category()))));
        // The reader stays open in the table between calls; the page gets its id.
        reply(CommandResult::ok(resources.add(reader)));
    });

    registry.add("fs_read_text_file_lines_next", [&resources](const CommandArgs& args, Reply reply) {
        auto rid = static_cast<std::uint32_t>(args.unsignedInteger("rid"));
        auto reader = resources.get<LineReader>(rid);
        if (!reader) return reply(CommandResult::error("Risorsa inesistente: " + std::to_string(rid)));
        std::string line;
        // A last line without a newline is still delivered, and "a\n" gives "a" and then the end,
        // with no extra empty line. The end is answered with null, which the page can tell from
        // the empty string of a blank line.
        if (!std::getline(reader->in, line)) {
            resources.close(rid);
            return reply(CommandResult::ok(nullptr));
        }
        // getline removes the '\n' alone, so "a\r\n" arrives as "a\r" and loses its last character
        // here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        reply(CommandResult::ok(line));
    });
}

}  // namespace folioray
