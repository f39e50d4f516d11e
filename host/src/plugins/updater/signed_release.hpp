#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "plugins/updater/semantic_version.hpp"

namespace folioray {

// The fields of a signature's trusted comment: whitespace-separated
// "key:value" pairs, as minisign writes them ("timestamp:… file:…") plus the
// "version:" and "platform:" that release signatures carry.
std::map<std::string, std::string, std::less<>> trustedCommentFields(std::string_view comment);

// The trusted comment is signed, the manifest is not: a package is accepted
// only when its signature names the offered version, that version is newer
// than the running one, and the platform is this one. Otherwise a feed could
// pass an old, validly signed package off as new.
Result<void> requireSignedRelease(std::string_view trustedComment, const SemanticVersion& offered,
                                  const SemanticVersion& current, std::string_view platform);

}  // namespace folioray
