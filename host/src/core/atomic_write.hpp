#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace folioray {

// Replaces the file's whole content so that a crash or a full disk leaves
// either the old or the new content, never a mix: a temporary file in the
// same folder, fsync, rename over the target, fsync of the folder. An
// existing file keeps its permissions; a symlink is written through to its
// target rather than replaced by a file. The error says why in Italian
// ("è una cartella").
//
// Blocks on the disk: call it from a worker.
Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view data);

}  // namespace folioray
