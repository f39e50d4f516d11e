/*
 * Runs compiled queries over short notes and compares lines, texts and UTF-16 ranges. The `find`
 * helper compiles and searches; two tables, one of plain queries and one of regular expressions,
 * go through it in one parameterised test. Separate tests cover long lines, the cap on lines,
 * refused queries and their messages, runaway backtracking and invalid UTF-8.
 */
#include "plugins/vault/note_search.hpp"

#include <gtest/gtest.h>

#include "plugins/vault/text_fold.hpp"

namespace folioray {
namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Holds the parts of LineMatch that the tables compare. Column and length are left out; the column
// has its own check in the long-line test.
struct Found {
    std::size_t line;
    std::string text;
    Ranges ranges;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
    os << f.line << ":" << f.text << " [";
    for (auto [a, b] : f.ranges) os << a << "-" << b << " ";
    return os << "]";
}

std::vector<Found> find(const SearchQuery& query, std::string_view note) {
    auto matcher = NoteMatcher::compile(query);
    // The message is streamed only when the check fails, so error() is not called on a good
    // result.
    EXPECT_TRUE(matcher.ok()) << matcher.error();
    std::vector<Found> out;
    for (const auto& l : matcher.value()->search(note).lines) out.push_back({l.line, l.text, l.ranges});
    return out;
}

struct Case {
    const char* behaviour;
    SearchQuery query;
    std::string note;
    std::vector<Found> expected;
};

class NoteSearchCases : public testing::TestWithParam<Case> {};

TEST_P(NoteSearchCases, FindsTheLinesAndTheMatchesInThem) {
    const Case& c = GetParam();
    EXPECT_EQ(find(c.query, c.note), c.expected) << c.behaviour;
}

// Ranges are units, not bytes: in "😀é x" the emoji takes two units, é and the space one each, so x
// is at 4-5 although its byte offset is 7. In the combining accent row the range ends at 7, before
// the mark.
INSTANTIATE_TEST_SUITE_P(
    Plain, NoteSearchCases,
    testing::Values(
        Case{"case and accents are ignored by default", {"PERCHE"}, "uno\nMa perché no?\nperche\n",
             {{2, "Ma perché no?", {{3, 9}}}, {3, "perche", {{0, 6}}}}},
        Case{"the query's own accents are ignored too", {"città"}, "Citta vecchia", {{1, "Citta vecchia", {{0, 5}}}}},
        Case{"match case respects case and accents", {"Perché", true}, "perché\nPerche\nPerché", {{3, "Perché", {{0, 6}}}}},
        Case{"every match of a line, none overlapping", {"aa"}, "aaaaa b aa", {{1, "aaaaa b aa", {{0, 2}, {2, 4}, {8, 10}}}}},
        Case{"CRLF line breaks are not part of the line", {"fine"}, "a\r\nla fine\r\nz", {{2, "la fine", {{3, 7}}}}},
        Case{"ranges count UTF-16 units, as the editor does", {"x"}, "😀é x", {{1, "😀é x", {{4, 5}}}}},
        Case{"combining accents written apart are ignored", {"cafe"}, "un cafe\xcc\x81 qui", {{1, "un cafe\xcc\x81 qui", {{3, 7}}}}},
        Case{"nothing found, nothing reported", {"assente"}, "niente qui\n", {}},
        Case{"a match on the last line without a line break", {"z"}, "a\nb\nz", {{3, "z", {{0, 1}}}}}));

// The two flags after the text are matchCase and regex, in that order. "x*" can match nothing at
// each place in "abc"; such empty matches are refused, so only "xx" is reported.
INSTANTIATE_TEST_SUITE_P(
    Regex, NoteSearchCases,
    testing::Values(
        Case{"a regular expression, case ignored", {"^ta\\w+", false, true}, "Tavolo\nla tazza\ntana",
             {{1, "Tavolo", {{0, 6}}}, {3, "tana", {{0, 4}}}}},
        Case{"accents ignored in regular expressions too", {"perch.\\b", false, true}, "PERCHÉ sì", {{1, "PERCHÉ sì", {{0, 6}}}}},
        Case{"match case in regular expressions", {"[A-Z]\\d", true, true}, "a1 B2 c3", {{1, "a1 B2 c3", {{3, 5}}}}},
        Case{"empty matches are not results", {"x*", false, true}, "abc\nxx", {{2, "xx", {{0, 2}}}}}));

TEST(NoteSearch, ALongLineIsCutAroundItsFirstMatch) {
    const std::string line = std::string(1000, 'a') + " trovato " + std::string(1000, 'b');
    auto found = find({"trovato"}, line);
    ASSERT_EQ(found.size(), 1u);
    // The cut text is 240 bytes plus two ellipses of three bytes each, 246 in all.
    EXPECT_LT(found[0].text.size(), 400u);
    EXPECT_EQ(found[0].text.rfind("…", 0), 0u);
    ASSERT_EQ(found[0].ranges.size(), 1u);
    const auto [a, b] = found[0].ranges[0];
    // The range points at the word inside the cut text (one unit for "…").
    EXPECT_EQ(found[0].text.substr(found[0].text.find("trovato"), 7), "trovato");
    EXPECT_EQ(b - a, 7u);
    // Compares units with units: the byte offset from find() counts the ellipsis as three instead
    // of one.
    EXPECT_EQ(utf16Length(found[0].text.substr(0, found[0].text.find("trovato"))), a);

    auto matcher = NoteMatcher::compile({"trovato"});
    // The column is that in the full line, not in the cut text, where the word starts at 61.
    EXPECT_EQ(matcher.value()->search(line).lines[0].column, 1001u);
}

TEST(NoteSearch, ReportsAtMostAFixedNumberOfLinesPerNote) {
    std::string note;
    for (int i = 0; i < 500; ++i) note += "riga\n";
    auto matcher = NoteMatcher::compile({"riga"});
    auto found = matcher.value()->search(note);
    EXPECT_EQ(found.lines.size(), NoteMatcher::kMaxLinesPerNote);
    EXPECT_TRUE(found.truncated);
}

TEST(NoteSearch, RefusesQueriesItCannotUse) {
    // In turn: empty text, a broken regular expression, one byte over the length limit, and bytes
    // that are not UTF-8.
    for (const SearchQuery& q : {SearchQuery{""}, SearchQuery{"(non chiusa", false, true},
                                 SearchQuery{std::string(NoteMatcher::kMaxPatternLength + 1, 'a')},
                                 SearchQuery{"\xff\xfe"}}) {
        auto compiled = NoteMatcher::compile(q);
        ASSERT_FALSE(compiled.ok()) << q.text;
        EXPECT_FALSE(compiled.error().empty());
    }
    EXPECT_EQ(NoteMatcher::compile({"(x", false, true}).error().rfind("Espressione regolare non valida", 0), 0u);
}

struct BadPattern {
    const char* pattern;
    const char* message;
};

class NoteSearchBadPatterns : public testing::TestWithParam<BadPattern> {};

// Compares the whole message, so each row fixes which Italian text a kind of mistake leads to.
TEST_P(NoteSearchBadPatterns, SayWhatIsWrongInItalian) {
    auto compiled = NoteMatcher::compile({GetParam().pattern, false, true});
    ASSERT_FALSE(compiled.ok());
    EXPECT_EQ(compiled.error(), std::string("Espressione regolare non valida: ") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoteSearchBadPatterns,
    testing::Values(BadPattern{"(non chiusa", "le parentesi tonde non sono bilanciate"},
                    BadPattern{"chiusa)", "le parentesi tonde non sono bilanciate"},
                    BadPattern{"[abc", "una parentesi quadra [ non è chiusa"},
                    BadPattern{"*stella", "un *, +, ? o {…} non ha nulla prima da ripetere"},
                    BadPattern{"a{3,1}", "in {min,max} il primo numero supera il secondo"},
                    BadPattern{"fine\\", "la barra rovesciata \\ alla fine non precede nulla"},
                    BadPattern{"[z-a]", "un intervallo tra parentesi quadre va dal carattere più alto al più basso"},
                    BadPattern{"(a)\\2", "un riferimento rimanda a un gruppo che non esiste"},
                    BadPattern{"(?<=a+)b", "un controllo all'indietro (?<=…) o (?<!…) deve avere una lunghezza fissa"},
                    BadPattern{"(?<n>a)(?<n>b)", "due gruppi hanno lo stesso nome"}));

TEST(NoteSearch, ACatastrophicPatternEndsAndSkipsTheLineInsteadOfHanging) {
    // Nested quantifiers against a line that almost matches backtrack
    // exponentially in a naive engine; here the engine's limit stops it.
    auto matcher = NoteMatcher::compile({"^(a+)+$", false, true});
    ASSERT_TRUE(matcher.ok());
    // The "!" makes every way of splitting the first line fail; at 5001 bytes it is under the
    // length limit, so the one skip comes from the engine. The second line fails at ^, and only
    // the third matches.
    const std::string note = std::string(5000, 'a') + "!\nok aaaa\naaa";
    auto found = matcher.value()->search(note);
    ASSERT_EQ(found.lines.size(), 1u);
    EXPECT_EQ(found.lines[0].line, 3u);
    EXPECT_EQ(found.skippedLines, 1u);
}

TEST(NoteSearch, InvalidUtf8NeitherBreaksTheSearchNorItsOffsets) {
    // The literal is split because "\xffcd" would be read as one longer hex escape.
    const std::string note = std::string("ab\xff") + "cd chiave";
    for (bool regex : {false, true}) {
        auto found = find({"chiave", false, regex}, note);
        ASSERT_EQ(found.size(), 1u) << regex;
        // The stray byte counts as one unit, so "chiave" starts at 6 with either matcher.
        EXPECT_EQ(found[0].ranges, (Ranges{{6, 12}})) << regex;
    }
}

}  // namespace
}  // namespace folioray
