/*
 * Checks the extension clean-up with a table of chosen paths and expected results, run as separate
 * parameterized tests against the single extension html, plus one test for the wildcard filter.
 */
#include "shell/save_name.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

struct SaveNameCase {
    const char* behaviour;
    std::string chosen;
    std::string saved;
};

class SaveName : public testing::TestWithParam<SaveNameCase> {};

TEST_P(SaveName, DropsOnlyADoubledExtension) {
    EXPECT_EQ(withoutDoubledExtension(GetParam().chosen, {"html"}), GetParam().saved) << GetParam().behaviour;
}

// The length rule decides the bare name: ".html.html" has 10 characters, not more than twice the 5
// of ".html", so it stays, while "piano.html.html" has 15 and is cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveName,
    testing::Values(SaveNameCase{"the offered name", "/home/u/note/piano.html", "/home/u/note/piano.html"},
                    SaveNameCase{"the extension typed over the selected base", "/home/u/piano.html.html", "/home/u/piano.html"},
                    SaveNameCase{"in capitals", "/home/u/Piano.HTML.html", "/home/u/Piano.HTML"},
                    SaveNameCase{"a name that is only the doubled extension", "/home/u/.html.html", "/home/u/.html.html"},
                    SaveNameCase{"a folder named like it is not the name", "/home/u/x.html.html/piano.html", "/home/u/x.html.html/piano.html"},
                    SaveNameCase{"another extension before it", "/home/u/piano.txt.html", "/home/u/piano.txt.html"},
                    SaveNameCase{"no extension at all", "/home/u/piano", "/home/u/piano"}));

// This path would lose an extension under html; the star entry is skipped.
TEST(SaveName, AWildcardFilterChangesNothing) {
    EXPECT_EQ(withoutDoubledExtension("/home/u/a.html.html", {"*"}), "/home/u/a.html.html");
}

}  // namespace
}  // namespace folioray
