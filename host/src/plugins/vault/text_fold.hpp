#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace folioray {

// Text made comparable the way the vault search compares it: accents
// dropped ("perché" → "perche") and, on request, lower case. `origin[i]` is
// the byte of the source that byte i of `text` came from, with one more
// entry for the end, so a match in the folded text maps back to the source.
struct FoldedText {
    std::string text;
    std::vector<std::uint32_t> origin;
};

struct FoldOptions {
    bool lowerCase = true;
    bool dropAccents = true;
};

// Invalid UTF-8 bytes are kept as they are, one byte each.
FoldedText foldText(std::string_view source, FoldOptions options);

// Only the folded text, for patterns and queries.
std::string foldedString(std::string_view source, FoldOptions options);

// How many UTF-16 code units the page counts in `utf8` (an invalid byte
// counts as one, like the replacement character it becomes).
std::size_t utf16Length(std::string_view utf8);

}  // namespace folioray
