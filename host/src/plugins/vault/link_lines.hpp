#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace folioray {

// One line of a note that may hold a link to another note.
struct LinkLine {
    int line = 0;  // 1-based
    std::string text;
};

// The lines of `text` that hold "[[" or "](" outside fenced code, which is
// all the page needs to read a note's links: a vault of thousands of notes
// then crosses the bridge as a few lines each. Lines longer than
// kMaxLinkLineBytes are cut at a character boundary.
std::vector<LinkLine> linkLines(std::string_view text);

inline constexpr std::size_t kMaxLinkLineBytes = 4000;

}  // namespace folioray
