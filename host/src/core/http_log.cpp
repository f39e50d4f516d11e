#include "core/http_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

namespace folioray {

namespace fs = std::filesystem;

void HttpLog::append(std::string_view text) {
    std::string line(text);
    if (!line.ends_with('\n')) line += '\n';
    std::lock_guard lock(mutex_);
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const fs::path path = file();
    const auto size = fs::file_size(path, ec);
    if (!ec && size > 0 && size + line.size() > cap_) {
        fs::rename(path, folder_ / "http.log.1", ec);
    }
    // A line longer than the cap alone is cut to it.
    if (line.size() > cap_) line.resize(static_cast<std::size_t>(cap_));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

fs::path defaultLogFolder() { return fs::path(g_get_user_state_dir()) / "folioray" / "logs"; }

}  // namespace folioray
