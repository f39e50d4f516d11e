#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/page_json.hpp"
#include "core/result.hpp"

namespace folioray {

// Where a file or folder given at launch leads: a file opens its folder as
// the vault and itself as the note; a folder opens as the vault.
struct OpenTarget {
    std::string vault;
    std::optional<std::string> note;
};

// Looks at the disk (call it off the main thread). `path` is absolute.
Result<OpenTarget> resolveOpenTarget(const std::filesystem::path& path);

// The page's form: {"vault", "note"} with note null for a folder.
PageJson openTargetJson(const OpenTarget& target);

}  // namespace folioray
