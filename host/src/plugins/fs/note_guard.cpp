/*
 * Decides whether a note may be overwritten, from its permissions and the digest of its content.
 * The permission check comes first and applies even when the caller expects no digest. The digest
 * is then compared with the bytes on disk at that moment, and a missing file is refused with a
 * message of its own.
 */
#include "plugins/fs/note_guard.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_digest.hpp"
#include "core/system_error_text.hpp"
#include "core/unique_fd.hpp"

namespace folioray {

bool isReadOnly(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return false;
    // Root passes every permission check, yet a note without write bits was
    // made read-only on purpose.
    if ((st.st_mode & 0222) == 0) return true;
    // ENOENT here means the file vanished after the stat above, and a missing file does not count
    // as read-only.
    return ::access(path.c_str(), W_OK) != 0 && errno != ENOENT;
}

Result<void> checkBeforeWrite(const std::filesystem::path& path, const std::optional<std::string>& expectedSha256) {
    if (isReadOnly(path)) return Error{"la nota è di sola lettura (permessi, file immutabile o disco in sola lettura)"};
    if (!expectedSha256) return {};
    auto current = fileSha256(path);
    if (!current) return Error{current.error()};
    if (!current.value())
        return Error{"la nota non esiste più sul disco (eliminata, spostata o rinominata da un altro programma)"};
    if (*current.value() != *expectedSha256)
        return Error{"la nota è stata modificata da un altro programma dopo l'ultima lettura"};
    return {};
}

}  // namespace folioray
