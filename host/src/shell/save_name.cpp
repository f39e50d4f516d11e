/*
 * Compares the end of a chosen path with each extension written twice and cuts one copy off at the
 * first match.
 */
#include "shell/save_name.hpp"

#include <algorithm>
#include <cctype>

namespace folioray {

namespace {

bool endsWithNoCase(const std::string& s, const std::string& suffix) {
    if (suffix.size() > s.size()) return false;
    // Compares backwards from both ends; the size check above keeps this from running past the
    // start of s.
    return std::equal(suffix.rbegin(), suffix.rend(), s.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

std::string withoutDoubledExtension(const std::string& path, const std::vector<std::string>& extensions) {
    const auto slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    for (const auto& ext : extensions) {
        if (ext.empty() || ext == "*") continue;
        const std::string dotted = "." + ext;
        // Only a doubled extension with a name before it: ".html.html" alone stays.
        if (path.size() - nameStart <= 2 * dotted.size()) continue;
        // "Piano.HTML.html" loses its last five characters and keeps the typed capitals:
        // "Piano.HTML".
        if (endsWithNoCase(path, dotted + dotted)) return path.substr(0, path.size() - dotted.size());
    }
    return path;
}

}  // namespace folioray
