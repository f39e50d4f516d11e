#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace folioray {

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with
// U+FFFD, the way browsers and most runtimes do.
std::string decodeUtf8Lossy(std::string_view bytes);

// Whether `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

// The first `count` Unicode scalar values of well-formed UTF-8 text.
std::string_view firstScalars(std::string_view text, std::size_t count);

// Removes characters with the Unicode White_Space property from both ends
// of well-formed UTF-8 text.
std::string_view trimUnicodeWhitespace(std::string_view text);

inline bool isBlank(std::string_view text) { return trimUnicodeWhitespace(text).empty(); }

}  // namespace folioray
