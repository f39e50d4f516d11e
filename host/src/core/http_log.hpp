#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace folioray {

// The network debug log: one line per request, appended to http.log in its
// folder. Past `cap` bytes the file becomes http.log.1 (replacing the one
// before) and a new http.log begins, so the two never hold more than twice
// the cap. Any thread; a line that cannot be written is dropped.
class HttpLog {
public:
    static constexpr std::uintmax_t kDefaultCap = 1 << 20;

    explicit HttpLog(std::filesystem::path folder, std::uintmax_t cap = kDefaultCap)
        : folder_(std::move(folder)), cap_(cap) {}

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path file() const { return folder_ / "http.log"; }

    void append(std::string_view line);

private:
    std::filesystem::path folder_;
    std::uintmax_t cap_;
    std::mutex mutex_;
};

// $XDG_STATE_HOME/folioray/logs (by default ~/.local/state/folioray/logs).
std::filesystem::path defaultLogFolder();

}  // namespace folioray
