#pragma once

#include <string>
#include <vector>

namespace folioray {

// The save dialog selects the offered name without its extension, so a user
// who types "piano.html" over it saves "piano.html.html". This drops the
// doubled extension (one of `extensions`, any case) and changes nothing else.
std::string withoutDoubledExtension(const std::string& path, const std::vector<std::string>& extensions);

}  // namespace folioray
