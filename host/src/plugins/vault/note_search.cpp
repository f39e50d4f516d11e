/*
 * Compiles a query into a matcher and runs it over a note, giving the matching lines as snippets
 * with ranges in UTF-16 units. compile checks the query and picks one of two matchers. The plain
 * one searches the whole note and then sorts the hits into lines; the regular expression one takes
 * each line alone. Both work in source byte offsets, going through the fold's origin map when text
 * was folded, and leave the change to UTF-16 to reportLine. search is const and keeps its working
 * state in locals.
 */
#include "plugins/vault/note_search.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

#include <glib.h>

#include "plugins/vault/text_fold.hpp"

namespace folioray {

namespace {

using ByteRanges = std::vector<std::pair<std::size_t, std::size_t>>;

constexpr std::size_t kSnippetBytes = 240;
constexpr std::size_t kSnippetLead = 60;
constexpr std::size_t kMaxMatchesPerLine = 100;

// glibc's memmem beats a scan for the first byte then a compare, in text
// where that byte is common.
std::size_t findFrom(std::string_view text, std::string_view needle, std::size_t from) {
    // Without this check the unsigned size minus `from` would wrap to a huge length.
    if (from > text.size()) return std::string_view::npos;
    const void* at = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Moves `at` back to the start of the character it falls in.
std::size_t charStart(std::string_view s, std::size_t at) {
    while (at > 0 && at < s.size() && isContinuation(s[at])) --at;
    return at;
}

// One reported line, from the byte ranges of its matches (sorted, within
// the line). A long line is cut to a window that opens a little before its
// first match.
LineMatch reportLine(std::string_view line, std::size_t lineNumber, const ByteRanges& ranges) {
    LineMatch out;
    out.line = lineNumber;
    // The column counts from the start of the whole line, while the ranges below count within the
    // cut text, so the two differ once the start is cut off.
    out.column = utf16Length(line.substr(0, ranges.front().first));
    out.length = utf16Length(line.substr(ranges.front().first, ranges.front().second - ranges.front().first));
    std::size_t from = 0, to = line.size();
    if (line.size() > kSnippetBytes) {
        // With the first match at byte 1001 of a 2009-byte ASCII line, the window is bytes 941 to
        // 1181. Both ends move back to a character start so that no character is halved.
        from = charStart(line, ranges.front().first > kSnippetLead ? ranges.front().first - kSnippetLead : 0);
        to = charStart(line, std::min(line.size(), from + kSnippetBytes));
        if (to <= ranges.front().first) to = charStart(line, std::min(line.size(), ranges.front().second + kSnippetLead));
    }
    std::string prefix = from > 0 ? "…" : "";
    // The ellipsis takes three bytes in UTF-8 but one UTF-16 unit, and each range shifts by it:
    // the match above starts at 1 + 60 = 61.
    const std::size_t prefixUnits = from > 0 ? 1 : 0;
    out.text = prefix + std::string(line.substr(from, to - from)) + (to < line.size() ? "…" : "");
    for (const auto& [start, end] : ranges) {
        if (start < from || start >= to) continue;
        const std::size_t clippedEnd = std::min(end, to);
        const std::size_t a = prefixUnits + utf16Length(line.substr(from, start - from));
        out.ranges.emplace_back(a, a + utf16Length(line.substr(start, clippedEnd - start)));
    }
    return out;
}

// Calls `visit(line, number, start)` for each line of `note` (without its
// line break and a CR before it); stops when `visit` returns false.
void forEachLine(std::string_view note, const std::function<bool(std::string_view, std::size_t, std::size_t)>& visit) {
    std::size_t start = 0, number = 1;
    while (start <= note.size()) {
        std::size_t end = note.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = note.size();
        std::string_view line = note.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // After a final line break there is no further line: "a\n" gives only "a". An empty note
        // still gives one empty line, since `start` is 0.
        if (!(last && line.empty() && start > 0) && !visit(line, number, start)) return;
        if (last) return;
        start = end + 1;
        ++number;
    }
}

// Byte length of the character that starts at `at`.
std::size_t charLength(std::string_view s, std::size_t at) {
    std::size_t end = at + 1;
    while (end < s.size() && isContinuation(s[end])) ++end;
    return end - at;
}

class PlainMatcher final : public NoteMatcher {
public:
    explicit PlainMatcher(const SearchQuery& q)
        : fold_{.lowerCase = !q.matchCase, .dropAccents = !q.matchCase},
          needle_(q.matchCase ? q.text : foldedString(q.text, fold_)) {}

    NoteMatches search(std::string_view note) const override {
        // All matches in source bytes first, then grouped by line.
        ByteRanges found;
        if (!fold_.lowerCase && !fold_.dropAccents) {
            // Going on from the end of each hit keeps matches from overlapping: "aa" in "aaaaa"
            // gives 0-2 and 2-4.
            for (std::size_t at = findFrom(note, needle_, 0); at != std::string_view::npos; at = findFrom(note, needle_, at + needle_.size()))
                found.emplace_back(at, at + needle_.size());
        } else {
            // Most notes do not match: the folded text alone tells, without
            // the map back to the source.
            if (findFrom(foldedString(note, fold_), needle_, 0) == std::string_view::npos) return {};
            const FoldedText folded = foldText(note, fold_);
            const std::string_view text(folded.text);
            for (std::size_t at = findFrom(text, needle_, 0); at != std::string_view::npos; at = findFrom(text, needle_, at + needle_.size())) {
                // `origin` gives the source byte where the character behind a folded byte starts.
                // The end is the start of the last character plus its full length: "perche" found
                // in "perché" ends at 5 + 2 = 7, so both bytes of é are in.
                const std::size_t last = folded.origin[at + needle_.size() - 1];
                found.emplace_back(folded.origin[at], last + charLength(note, last));
            }
        }
        NoteMatches out;
        if (found.empty()) return out;
        auto next = found.begin();
        // `found` is in ascending order, so one cursor serves the whole walk and no match is
        // looked at twice.
        forEachLine(note, [&](std::string_view line, std::size_t number, std::size_t lineStart) {
            const std::size_t lineEnd = lineStart + line.size();
            ByteRanges inLine;
            while (next != found.end() && next->first < lineEnd + 1) {
                // The end is clipped to the line, so a match that runs over the line break is
                // reported on the line where it starts.
                if (next->first >= lineStart && next->first < std::max(lineEnd, lineStart + 1))
                    inLine.emplace_back(next->first - lineStart, std::min(next->second, lineEnd) - lineStart);
                ++next;
            }
            if (!inLine.empty()) {
                // Tested before the push, so exactly 200 matching lines leave `truncated` false
                // and the 201st sets it.
                if (out.lines.size() == kMaxLinesPerNote) {
                    out.truncated = true;
                    return false;
                }
                out.lines.push_back(reportLine(line, number, inLine));
            }
            return next != found.end();
        });
        return out;
    }

private:
    // Must stay declared before needle_: members are initialised in this order, and needle_ is
    // folded with fold_.
    FoldOptions fold_;
    std::string needle_;
};

struct RegexUnref {
    void operator()(GRegex* r) const { g_regex_unref(r); }
};
struct MatchInfoFree {
    void operator()(GMatchInfo* m) const { g_match_info_free(m); }
};
struct ErrorFree {
    void operator()(GError* e) const {
        if (e) g_error_free(e);
    }
};

// Matches one line at a time, so ^ and $ stand for the ends of a line and no match can cross a
// line feed.
class RegexMatcher final : public NoteMatcher {
public:
    // Takes over the caller's reference to `regex` and drops it on destruction.
    RegexMatcher(GRegex* regex, bool dropAccents) : regex_(regex), dropAccents_(dropAccents) {}

    NoteMatches search(std::string_view note) const override {
        NoteMatches out;
        forEachLine(note, [&](std::string_view line, std::size_t number, std::size_t) {
            std::string_view searched = line;
            // Only the start of an overlong line is searched. The line counts as skipped even if
            // that start matches and is reported.
            if (searched.size() > kMaxRegexLineBytes) {
                searched = searched.substr(0, charStart(searched, kMaxRegexLineBytes));
                ++out.skippedLines;
            }
            ByteRanges ranges = matchLine(searched, out.skippedLines);
            if (ranges.empty()) return true;
            if (out.lines.size() == kMaxLinesPerNote) {
                out.truncated = true;
                return false;
            }
            out.lines.push_back(reportLine(line, number, ranges));
            return true;
        });
        return out;
    }

private:
    ByteRanges matchLine(std::string_view line, std::size_t& skipped) const {
        // PCRE2 must be given valid UTF-8: a stray byte becomes "?", which
        // keeps every offset where it was.
        std::string safe(line);
        const char* bad = nullptr;
        // `bad` points at the first byte that fails, so each pass replaces one and the loop ends.
        // Given an explicit length, GLib rejects a NUL as well, which becomes "?" too.
        while (!g_utf8_validate(safe.data(), static_cast<gssize>(safe.size()), &bad))
            safe[static_cast<std::size_t>(bad - safe.data())] = '?';
        FoldedText folded;
        if (dropAccents_) folded = foldText(safe, FoldOptions{.lowerCase = false, .dropAccents = true});
        // GLib does not copy the subject, so `safe` and `folded` must outlive the match info.
        // Being declared earlier, they are destroyed after it.
        const std::string& subject = dropAccents_ ? folded.text : safe;

        ByteRanges ranges;
        // Made anew in each call: a GRegex can be used by several threads at once, a GMatchInfo
        // cannot.
        GMatchInfo* rawInfo = nullptr;
        GError* rawError = nullptr;
        g_regex_match_full(regex_.get(), subject.data(), static_cast<gssize>(subject.size()), 0,
                           G_REGEX_MATCH_NOTEMPTY, &rawInfo, &rawError);
        std::unique_ptr<GMatchInfo, MatchInfoFree> info(rawInfo);
        std::unique_ptr<GError, ErrorFree> error(rawError);
        while (!error && info && g_match_info_matches(info.get()) && ranges.size() < kMaxMatchesPerLine) {
            gint start = 0, end = 0;
            // An empty range has no last byte, and `e - 1` below would then point before it.
            if (g_match_info_fetch_pos(info.get(), 0, &start, &end) && end > start) {
                auto s = static_cast<std::size_t>(start), e = static_cast<std::size_t>(end);
                if (dropAccents_) {
                    const std::size_t last = folded.origin[e - 1];
                    s = folded.origin[s];
                    e = last + charLength(safe, last);
                }
                ranges.emplace_back(s, e);
            }
            GError* nextError = nullptr;
            g_match_info_next(info.get(), &nextError);
            // An error ends the loop, but the ranges collected so far are still returned, so such
            // a line can be both reported and counted as skipped.
            error.reset(nextError);
        }
        // A match that hit the backtracking limit: the line is left out.
        if (error) ++skipped;
        return ranges;
    }

    std::unique_ptr<GRegex, RegexUnref> regex_;
    bool dropAccents_;
};

// What is wrong with a pattern, in the user's words: GLib's own message is
// English (and names PCRE2's terms).
const char* regexProblem(int code) {
    // Codes not named here, and the -1 that compile passes when there is no error object, get the
    // default message.
    switch (code) {
        case G_REGEX_ERROR_UNMATCHED_PARENTHESIS:
            return "le parentesi tonde non sono bilanciate";
        case G_REGEX_ERROR_UNTERMINATED_CHARACTER_CLASS:
            return "una parentesi quadra [ non è chiusa";
        case G_REGEX_ERROR_NOTHING_TO_REPEAT:
            return "un *, +, ? o {…} non ha nulla prima da ripetere";
        case G_REGEX_ERROR_QUANTIFIERS_OUT_OF_ORDER:
            return "in {min,max} il primo numero supera il secondo";
        case G_REGEX_ERROR_QUANTIFIER_TOO_BIG:
            return "un numero di ripetizioni {…} è troppo grande";
        case G_REGEX_ERROR_STRAY_BACKSLASH:
            return "la barra rovesciata \\ alla fine non precede nulla";
        case G_REGEX_ERROR_UNRECOGNIZED_ESCAPE:
        case G_REGEX_ERROR_INVALID_ESCAPE_IN_CHARACTER_CLASS:
        case G_REGEX_ERROR_MISSING_CONTROL_CHAR:
        case G_REGEX_ERROR_INVALID_CONTROL_CHAR:
            return "una sequenza con la barra rovesciata \\ non è riconosciuta";
        case G_REGEX_ERROR_RANGE_OUT_OF_ORDER:
            return "un intervallo tra parentesi quadre va dal carattere più alto al più basso";
        case G_REGEX_ERROR_INEXISTENT_SUBPATTERN_REFERENCE:
        case G_REGEX_ERROR_MISSING_BACK_REFERENCE:
        case G_REGEX_ERROR_INVALID_RELATIVE_REFERENCE:
            return "un riferimento rimanda a un gruppo che non esiste";
        case G_REGEX_ERROR_VARIABLE_LENGTH_LOOKBEHIND:
            return "un controllo all'indietro (?<=…) o (?<!…) deve avere una lunghezza fissa";
        case G_REGEX_ERROR_POSIX_NAMED_CLASS_OUTSIDE_CLASS:
        case G_REGEX_ERROR_UNKNOWN_POSIX_CLASS_NAME:
            return "una classe [:nome:] non è valida";
        case G_REGEX_ERROR_MALFORMED_PROPERTY:
        case G_REGEX_ERROR_UNKNOWN_PROPERTY:
            return "una proprietà \\p{…} non è valida";
        case G_REGEX_ERROR_UNTERMINATED_COMMENT:
            return "un commento (?#… non è chiuso";
        case G_REGEX_ERROR_DUPLICATE_SUBPATTERN_NAME:
            return "due gruppi hanno lo stesso nome";
        case G_REGEX_ERROR_MISSING_SUBPATTERN_NAME_TERMINATOR:
        case G_REGEX_ERROR_MISSING_SUBPATTERN_NAME:
        case G_REGEX_ERROR_MISSING_NAME:
            return "il nome di un gruppo è incompleto";
        case G_REGEX_ERROR_EXPRESSION_TOO_LARGE:
        case G_REGEX_ERROR_MEMORY_ERROR:
        case G_REGEX_ERROR_TOO_MANY_SUBPATTERNS:
            return "è troppo complessa";
        default:
            return "la sintassi non è valida";
    }
}

}  // namespace

Result<std::shared_ptr<const NoteMatcher>> NoteMatcher::compile(const SearchQuery& query) {
    if (query.text.empty()) return Error{"Scrivi qualcosa da cercare"};
    if (query.text.size() > kMaxPatternLength)
        return Error{"Ricerca troppo lunga: al massimo " + std::to_string(kMaxPatternLength) + " caratteri"};
    // Must come before the folding and g_regex_new, which expects valid UTF-8. Given an explicit
    // length, GLib refuses a NUL too, so c_str() below cannot end the pattern early.
    if (!g_utf8_validate(query.text.data(), static_cast<gssize>(query.text.size()), nullptr))
        return Error{"Ricerca non valida: il testo non è UTF-8"};
    if (!query.regex) return std::shared_ptr<const NoteMatcher>(std::make_shared<PlainMatcher>(query));

    const bool dropAccents = !query.matchCase;
    // The text is stripped of accents before matching, so a pattern that kept its own could not
    // match it. Case is left alone because lower-casing would change the syntax, turning \W into
    // \w; the caseless flag deals with case instead.
    const std::string pattern = dropAccents ? foldedString(query.text, {.lowerCase = false, .dropAccents = true}) : query.text;
    auto flags = static_cast<GRegexCompileFlags>(G_REGEX_OPTIMIZE | (query.matchCase ? 0 : G_REGEX_CASELESS));
    GError* rawError = nullptr;
    GRegex* regex = g_regex_new(pattern.c_str(), flags, static_cast<GRegexMatchFlags>(0), &rawError);
    std::unique_ptr<GError, ErrorFree> error(rawError);
    if (!regex) return Error{std::string("Espressione regolare non valida: ") + regexProblem(error ? error->code : -1)};
    return std::shared_ptr<const NoteMatcher>(std::make_shared<RegexMatcher>(regex, dropAccents));
}

}  // namespace folioray
