/*
 * Checks SemanticVersion from three sides: pairs of versions in known order, spellings that must
 * count as the same version, and texts that must be refused. The ordering cases are table rows run
 * through one parameterized test, so a new precedence rule needs only a new row.
 */
#include "plugins/updater/semantic_version.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

struct Ordered {
    const char* lower;
    const char* higher;
};

// Each row: the first is strictly older than the second.
class VersionOrderTest : public testing::TestWithParam<Ordered> {};

TEST_P(VersionOrderTest, OlderComesFirst) {
    const auto a = SemanticVersion::parse(GetParam().lower);
    const auto b = SemanticVersion::parse(GetParam().higher);
    // Stops here if either text fails to parse, because the lines below dereference both.
    ASSERT_TRUE(a && b);
    EXPECT_LT(*a, *b);
    // Both directions and inequality are checked, so a comparison that is right one way round only
    // would still fail.
    EXPECT_GT(*b, *a);
    EXPECT_NE(*a, *b);
}

// Several rows would come out reversed under plain text comparison, such as "1.9.0" with "1.10.0".
// 4294967296 is one more than 32 bits can hold, and 18446744073709551615 is the largest 64-bit
// value.
INSTANTIATE_TEST_SUITE_P(
    Precedence, VersionOrderTest,
    testing::Values(Ordered{"0.1.0", "0.2.0"}, Ordered{"0.9.9", "1.0.0"}, Ordered{"1.9.0", "1.10.0"},
                    Ordered{"1.0.9", "1.0.10"}, Ordered{"2.0.0", "10.0.0"},
                    // the chain from the Semantic Versioning document
                    Ordered{"1.0.0-alpha", "1.0.0-alpha.1"}, Ordered{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                    Ordered{"1.0.0-alpha.beta", "1.0.0-beta"}, Ordered{"1.0.0-beta", "1.0.0-beta.2"},
                    Ordered{"1.0.0-beta.2", "1.0.0-beta.11"}, Ordered{"1.0.0-beta.11", "1.0.0-rc.1"},
                    Ordered{"1.0.0-rc.1", "1.0.0"},
                    // numbers are compared as numbers, not text, and fit 64 bits
                    Ordered{"1.0.0-rc.9", "1.0.0-rc.10"}, Ordered{"4294967296.0.0", "18446744073709551615.0.0"},
                    Ordered{"1.0.0-9", "1.0.0-a"}, Ordered{"0.1.0", "v0.1.1"}));

TEST(SemanticVersion, BuildMetadataAndPrefixDoNotChangeTheVersion) {
    for (const char* same : {"1.2.3+build.5", "v1.2.3", "V1.2.3+x", "1.2.3"}) {
        auto v = SemanticVersion::parse(same);
        ASSERT_TRUE(v) << same;
        // Equality ignores the build text, so "1.2.3+build.5" equals "1.2.3" although their build
        // fields differ.
        EXPECT_EQ(*v, *SemanticVersion::parse("1.2.3")) << same;
        EXPECT_EQ(v->toString(), "1.2.3");
    }
    EXPECT_EQ(SemanticVersion::parse("2.0.0-rc.1+sha.abc")->toString(), "2.0.0-rc.1");
}

TEST(SemanticVersion, RefusesWhatIsNotAVersion) {
    // Each text breaks a rule of its own or a variant of one: "vv1.2.3" keeps a "v" after one is
    // stripped, "1.-2.3" is cut at the dash to "1.", and 18446744073709551616 is one above the
    // 64-bit maximum.
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+", "1.2.3-01",
                            "1.2.3-a..b", "1.2.3-é", "a.b.c", "1.2.3 ", " 1.2.3", "-1.2.3", "1.-2.3", "vv1.2.3",
                            "18446744073709551616.0.0", "1.2.3-beta+", "latest"}) {
        EXPECT_FALSE(SemanticVersion::parse(bad)) << '"' << bad << '"';
    }
}

}  // namespace
}  // namespace folioray
