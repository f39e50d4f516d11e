#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace folioray {

struct SearchQuery {
    std::string text;
    // Off (the default): case and accents are ignored.
    bool matchCase = false;
    bool regex = false;
};

// One line of a note that holds the query. `text` is the line, or the part
// of a long line around its first match; `ranges` are the matches in it as
// [start, end) in UTF-16 code units of `text`, as the page counts them.
struct LineMatch {
    std::size_t line = 0;    // 1-based
    std::size_t column = 0;  // UTF-16 offset of the first match in the whole line
    std::size_t length = 0;  // its length in UTF-16 units
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
};

struct NoteMatches {
    std::vector<LineMatch> lines;
    bool truncated = false;       // more lines matched than are reported
    std::size_t skippedLines = 0; // lines a regular expression gave up on
};

// A compiled query, shared by the threads of one search. Regular
// expressions run on GLib's PCRE2 engine: it never recurses on the stack and
// stops a match that backtracks past its limit, so a hostile pattern costs
// a bounded time per line instead of hanging or crashing the host. Patterns
// and searched lines are bounded in length too.
class NoteMatcher {
public:
    static constexpr std::size_t kMaxPatternLength = 1000;
    static constexpr std::size_t kMaxRegexLineBytes = 20000;
    static constexpr std::size_t kMaxLinesPerNote = 200;

    // The Italian reason when the query cannot be used (empty, too long, an
    // invalid regular expression).
    static Result<std::shared_ptr<const NoteMatcher>> compile(const SearchQuery& query);

    virtual ~NoteMatcher() = default;

    // Every line of `note` (LF or CRLF line breaks) that matches.
    virtual NoteMatches search(std::string_view note) const = 0;
};

}  // namespace folioray
