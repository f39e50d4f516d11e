#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace folioray {

// Lower-case hex SHA-256 of the file's bytes (reads the disk: call it from
// a worker); nullopt when it does not exist.
Result<std::optional<std::string>> fileSha256(const std::filesystem::path& path);

// The same digest of bytes held in memory.
std::string textSha256(std::string_view text);

}  // namespace folioray
