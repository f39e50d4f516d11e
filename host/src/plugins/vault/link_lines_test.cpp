/*
 * Checks linkLines against a table of texts, each with the line numbers and contents it should
 * give, plus one test for the length cut.
 */
#include "plugins/vault/link_lines.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

struct Case {
    const char* why;
    std::string text;
    std::vector<std::pair<int, std::string>> expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.why; }

class LinkLinesTest : public ::testing::TestWithParam<Case> {};

TEST_P(LinkLinesTest, KeepsTheLinesThatMayHoldALink) {
    const auto& c = GetParam();
    // Pairs, because LinkLine has no equality operator to compare with.
    std::vector<std::pair<int, std::string>> got;
    for (const auto& l : linkLines(c.text)) got.emplace_back(l.line, l.text);
    EXPECT_EQ(got, c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Notes, LinkLinesTest,
    ::testing::Values(
        Case{"wiki and Markdown links, numbered from 1", "# T\nvedi [[Nota]]\nniente\n[x](a.md)\n", {{2, "vedi [[Nota]]"}, {4, "[x](a.md)"}}},
        Case{"no line break at the end", "a\n[[b]]", {{2, "[[b]]"}}},
        Case{"a CR before the line break goes", "[[a]]\r\nb\r\n", {{1, "[[a]]"}}},
        Case{"nothing inside fences", "```\n[[no]]\n```\n[[si]]\n~~~~\n[[no]]\n~~~\n[[no]]\n~~~~  \n[[si]]", {{4, "[[si]]"}, {10, "[[si]]"}}},
        Case{"a longer run of the other mark does not close", "```\n~~~\n[[no]]\n```\n[[si]]", {{5, "[[si]]"}}},
        Case{"an open fence runs to the end", "```js\n[[no]]\n", {}},
        Case{"single brackets are no link", "[a] e (b) ma ] (c\n", {}}));

TEST(LinkLines, ALongLineIsCutAtACharacterBoundary) {
    std::string line = "[[a]] ";
    while (line.size() < kMaxLinkLineBytes + 10) line += "\xC3\xA0";  // à
    auto got = linkLines(line);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_LE(got[0].text.size(), kMaxLinkLineBytes);
    // 0xC3 is the first byte of à; ending on it would mean half a character was kept.
    EXPECT_NE(static_cast<unsigned char>(got[0].text.back()), 0xC3);
}

}  // namespace
}  // namespace folioray
