#include "plugins/vault/text_fold.hpp"

#include <random>

#include <gtest/gtest.h>

namespace folioray {
namespace {

// Long ASCII runs are folded in bulk: the result must be the same as folding
// one character at a time, at every run length and boundary.
TEST(TextFold, FoldingAWholeTextEqualsFoldingEachCharacterAlone) {
    const std::vector<std::string> pieces = {"a", "Z", "q", "M", " ", "\n", "0", "\xC3\xA9", "\xC3\x89", "\xC3\x80", "\xE2\x82\xAC",
                                             "\xF0\x9F\x98\x80", "\xFF", "e\xCC\x81", "\xC3"};
    std::mt19937 random(7);
    for (const FoldOptions options : {FoldOptions{true, true}, FoldOptions{false, true}, FoldOptions{true, false}}) {
        for (int round = 0; round < 300; ++round) {
            std::string text;
            std::string expected;
            std::vector<std::uint32_t> origin;
            const int length = static_cast<int>(random() % 60);
            for (int i = 0; i < length; ++i) {
                // Mostly ASCII, as notes are, so runs of every length occur.
                const std::string& piece = pieces[random() % 4 == 0 ? random() % pieces.size() : random() % 7];
                const std::string folded = foldedString(piece, options);
                expected += folded;
                for (const auto& one : foldText(piece, options).origin)
                    if (origin.size() < expected.size()) origin.push_back(static_cast<std::uint32_t>(text.size()) + one);
                text += piece;
            }
            origin.push_back(static_cast<std::uint32_t>(text.size()));
            const FoldedText whole = foldText(text, options);
            ASSERT_EQ(whole.text, expected) << text;
            ASSERT_EQ(foldedString(text, options), expected) << text;
            ASSERT_EQ(whole.origin, origin) << text;
        }
    }
}

}  // namespace
}  // namespace folioray
