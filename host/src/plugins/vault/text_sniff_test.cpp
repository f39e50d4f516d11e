/*
 * Feeds a table of byte strings to looksLikeText and compares each answer with the one its row
 * expects, printing the row's label on a mismatch.
 */
#include "plugins/vault/text_sniff.hpp"

#include <gtest/gtest.h>

#include <string>

namespace folioray {
namespace {

struct SniffCase {
    const char* behaviour;
    // A std::string rather than a literal pointer, so that a row can carry a NUL byte by giving
    // its length.
    std::string head;
    bool wholeFile;
    bool text;
};

class TextSniff : public testing::TestWithParam<SniffCase> {};

TEST_P(TextSniff, TellsTextFromBinary) {
    const auto& c = GetParam();
    EXPECT_EQ(looksLikeText(c.head, c.wholeFile), c.text) << c.behaviour;
}

// The last rows pin the cut-off rule: E2 82 at the end passes or fails by wholeFile alone, while
// E2 28 fails even in a partial block, because 0x28 is out of range before the end is reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextSniff,
    testing::Values(
        SniffCase{"empty", "", true, true},
        SniffCase{"plain ASCII with line breaks and tabs", "# Titolo\r\n\tuno\n", true, true},
        SniffCase{"accents, a CJK character and an emoji", "citt\xC3\xA0 \xE4\xB8\xAD \xF0\x9F\x8C\xB1", true, true},
        SniffCase{"a NUL byte", std::string("ab\0cd", 5), true, false},
        SniffCase{"a PNG header", "\x89PNG\r\n\x1A\n", true, false},
        SniffCase{"a lone continuation byte", "a\x80", true, false},
        SniffCase{"an overlong slash", "\xC0\xAF", true, false},
        SniffCase{"an overlong three-byte form", "\xE0\x80\xAF", true, false},
        SniffCase{"a surrogate", "\xED\xA0\x80", true, false},
        SniffCase{"past U+10FFFF", "\xF4\x90\x80\x80", true, false},
        SniffCase{"a Latin-1 accent", "citt\xE0 vecchia", true, false},
        SniffCase{"a sequence cut where the block ends", "ok \xE2\x82", false, true},
        SniffCase{"the same cut at the end of the file", "ok \xE2\x82", true, false},
        SniffCase{"a bad byte inside a sequence cut short", "ok \xE2\x28", false, false}));

}  // namespace
}  // namespace folioray
