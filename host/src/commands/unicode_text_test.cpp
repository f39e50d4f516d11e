/*
 * Tables of byte strings for decoding and trimming, plus a few direct checks of the character cut.
 * Inputs are mostly written as hex escapes, so the exact bytes under test don't depend on the
 * encoding of the source.
 */
#include "commands/unicode_text.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

// Shows the case name on failure, as the raw bytes may not be printable.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeUtf8Lossy : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8Lossy, ReplacesEachMaximalInvalidSubsequenceOnce) {
    EXPECT_EQ(decodeUtf8Lossy(GetParam().bytes), GetParam().text);
}

// A std::string, not a literal, so that the rows can join it to others with +.
const std::string R = "\xEF\xBF\xBD";

// The number of R's shows how far a bad prefix reaches. E2 82 at the end is a valid beginning, so
// it gives one. F4 90 80 80 gives four: F4 allows at most 8F next, so it fails alone, and each
// remaining byte is a stray continuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8Lossy,
    testing::Values(DecodeCase{"Ascii", "abc", "abc"},
                    DecodeCase{"ValidMultiByte", "\xC3\xA8\xE2\x82\xAC\xF0\x9F\x99\x82", "\xC3\xA8\xE2\x82\xAC\xF0\x9F\x99\x82"},
                    DecodeCase{"LoneContinuation", "a\x80z", "a" + R + "z"},
                    DecodeCase{"TruncatedThreeByteAtEnd", "a\xE2\x82", "a" + R},
                    DecodeCase{"TruncatedFourByteBeforeAscii", "\xF0\x9F\x99z", R + "z"},
                    DecodeCase{"OverlongTwoByte", "\xC0\xAF", R + R},
                    DecodeCase{"OverlongThreeByte", "\xE0\x80\xAF", R + R + R},
                    DecodeCase{"Surrogate", "\xED\xA0\x80", R + R + R},
                    DecodeCase{"AboveUnicodeRange", "\xF4\x90\x80\x80", R + R + R + R},
                    DecodeCase{"InvalidLeadBytes", "\xFE\xFF", R + R},
                    DecodeCase{"BadSecondContinuation", "\xE2\x82z\xE2\x82\xAC", R + "z\xE2\x82\xAC"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TrimCase {
    const char* name;
    std::string input;
    std::string trimmed;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class TrimUnicodeWhitespace : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimUnicodeWhitespace, RemovesWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(trimUnicodeWhitespace(GetParam().input), GetParam().trimmed);
}

// U+200B stays because it lacks the White_Space property, although it is invisible; U+00A0,
// U+0085, U+2003, U+2028 and U+3000 have it and go.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimUnicodeWhitespace,
    testing::Values(TrimCase{"AsciiSpacesTabsBreaks", " \t\r\n sk-ant \n", "sk-ant"},
                    TrimCase{"NoBreakAndIdeographicSpace", "\xC2\xA0\xE3\x80\x80key\xE2\x80\xA8", "key"},
                    TrimCase{"NextLineAndEmSpace", "\xC2\x85\xE2\x80\x83key\xE2\x80\x83", "key"},
                    TrimCase{"InnerSpaceKept", "  a b  ", "a b"},
                    TrimCase{"OnlyWhiteSpace", " \t\n\xC2\xA0 ", ""},
                    TrimCase{"ZeroWidthSpaceIsNotWhiteSpace", "\xE2\x80\x8Bk\xE2\x80\x8B", "\xE2\x80\x8Bk\xE2\x80\x8B"},
                    TrimCase{"MultiByteTextAtEdges", " \xC3\xA8 ", "\xC3\xA8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirstScalars, CountsCharactersNotBytes) {
    // Three characters of 2, 2 and 4 bytes: 8 of the 9 bytes remain.
    EXPECT_EQ(firstScalars("\xC3\xA8\xC3\xA8\xF0\x9F\x99\x82x", 3), "\xC3\xA8\xC3\xA8\xF0\x9F\x99\x82");
    EXPECT_EQ(firstScalars("ab", 5), "ab");
    EXPECT_EQ(firstScalars("", 5), "");
}

}  // namespace
}  // namespace folioray
