#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace folioray {

// What the page knows of a note on disk, and the checks a write of it must
// pass. All of these read the disk: call them from a worker.

// Whether the user may not change this file: no write bit at all (a note
// made read-only, even for root), no write access (another owner, an
// immutable file, a read-only mount). A missing file is not read-only.
bool isReadOnly(const std::filesystem::path& path);

// Refuses a write that would replace something the page has not seen:
// `expectedSha256` is the digest of what the page last read or wrote there
// (nullopt: the page writes without having read, such as a new file or an
// export). Also refuses read-only files. The message is Italian and whole.
Result<void> checkBeforeWrite(const std::filesystem::path& path, const std::optional<std::string>& expectedSha256);

}  // namespace folioray
