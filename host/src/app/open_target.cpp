/*
 * Decides from the file system whether a path opens as a vault or as a note within its folder, and
 * gives the result its JSON form.
 */
#include "app/open_target.hpp"

#include <system_error>

#include "core/system_error_text.hpp"

namespace folioray {

namespace fs = std::filesystem;

Result<OpenTarget> resolveOpenTarget(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing path can show up as an error code or as a not-found status without one; both get
    // the same message.
    if (ec || !fs::exists(status)) {
        if (!ec || ec == std::errc::no_such_file_or_directory) return Error{path.string() + " non esiste"};
        return Error{path.string() + ": " + systemErrorText(ec)};
    }
    if (fs::is_directory(status)) return OpenTarget{path.string(), std::nullopt};
    // status follows symbolic links, so what is refused here is the likes of pipes, sockets and
    // devices.
    if (!fs::is_regular_file(status)) return Error{path.string() + " non è un file né una cartella"};
    return OpenTarget{path.parent_path().string(), path.string()};
}

PageJson openTargetJson(const OpenTarget& target) {
    PageJson json{{"vault", target.vault}};
    json["note"] = target.note ? PageJson(*target.note) : PageJson(nullptr);
    return json;
}

}  // namespace folioray
