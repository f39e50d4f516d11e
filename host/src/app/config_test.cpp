/*
 * Checks the stall setting in two steps: the parser alone over boundary and malformed texts, then
 * the way from the environment variable to the loaded settings.
 */
#include "app/config.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace folioray {
namespace {

TEST(UpdateStallSetting, OnlyWholeSecondsFromOneToADayAreTaken) {
    const struct {
        const char* text;
        // An empty optional marks a text that must be refused.
        std::optional<long long> seconds;
    } cases[] = {
        {"30", 30}, {"1", 1}, {"86400", 86400}, {"0", std::nullopt}, {"-5", std::nullopt}, {"86401", std::nullopt},
        {"2.5", std::nullopt}, {"5s", std::nullopt}, {" 5", std::nullopt}, {"", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = parseStallSeconds(c.text);
        // Presence is asserted first, so both optionals hold a value when they are compared below.
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << '"' << c.text << '"';
        if (parsed) EXPECT_EQ(parsed->count(), *c.seconds) << c.text;
    }
}

TEST(UpdateStallSetting, TheEnvironmentSetsItAtStartAndABadValueLeavesTheDefault) {
    ::setenv("FOLIORAY_UPDATE_STALL_SECONDS", "4", 1);
    EXPECT_EQ(loadSettings().updateStall, std::chrono::seconds(4));
    ::setenv("FOLIORAY_UPDATE_STALL_SECONDS", "quattro", 1);
    EXPECT_EQ(loadSettings().updateStall, std::nullopt);
    ::unsetenv("FOLIORAY_UPDATE_STALL_SECONDS");
    // With the variable removed, the unset case is checked, and the process environment no longer
    // carries the test's value.
    EXPECT_EQ(loadSettings().updateStall, std::nullopt);
}

}  // namespace
}  // namespace folioray
