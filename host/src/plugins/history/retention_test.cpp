/*
 * Checks retainVersions() against a table of cases, each a list of versions, a size cap and the
 * flags expected back in input order. Versions are written as ages before a fixed kNow, so the
 * results depend on no real clock. Cases about age use a cap too large to matter; cases about the
 * cap use versions under a day old, which age alone would keep.
 */
#include "plugins/history/retention.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

constexpr std::int64_t kMinute = 60LL * 1000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
// A "now" on an hour and day boundary, so ages map to buckets plainly.
constexpr std::int64_t kNow = 20000 * kDay;

struct RetentionCase {
    const char* name;
    std::vector<RetainedVersion> versions;
    std::uint64_t maxBytes;
    std::vector<bool> kept;
};

// Without a `hash` the counter makes a new one, so two versions share an object only when a case
// names it. At the default size of 100, a cap of 200 holds two objects.
RetainedVersion v(const char* note, std::int64_t age, const char* hash = nullptr, std::uint64_t stored = 100) {
    static int unique = 0;
    return {note, kNow - age, hash ? hash : "h" + std::to_string(++unique), stored};
}

class RetentionTest : public ::testing::TestWithParam<RetentionCase> {};

TEST_P(RetentionTest, KeepsWhatTheRulesKeep) {
    const auto& c = GetParam();
    EXPECT_EQ(retainVersions(c.versions, {kNow, c.maxBytes}), c.kept);
}

constexpr std::uint64_t kLarge = 1ull << 40;

// In the hourly case, ages of 2 days plus 50 and plus 10 minutes both fall in hour 479951 since
// the epoch, so the newer, second one stays; plus 70 minutes falls in hour 479950 and stays too.
// In the case of the freed object, three objects make 300: dropping the 4-hour version frees
// nothing, dropping the 3-hour one brings the total to 200, and pruning stops because the cap
// itself is allowed.
INSTANTIATE_TEST_SUITE_P(
    Rules, RetentionTest,
    ::testing::Values(
        RetentionCase{"every version of the last day",
                      {v("a", kMinute), v("a", kMinute + 1), v("a", 23 * kHour), v("a", kDay - 1)}, kLarge,
                      {true, true, true, true}},
        RetentionCase{"the newest of each hour in the week before",
                      {v("a", 2 * kDay + 50 * kMinute), v("a", 2 * kDay + 10 * kMinute), v("a", 2 * kDay + 70 * kMinute),
                       v("a", 6 * kDay + 5 * kMinute)},
                      kLarge, {false, true, true, true}},
        RetentionCase{"the newest of each day in the 30 days before",
                      {v("a", 10 * kDay + 5 * kHour), v("a", 10 * kDay + 1 * kHour), v("a", 11 * kDay + kHour),
                       v("a", 29 * kDay + kHour)},
                      kLarge, {false, true, true, true}},
        RetentionCase{"nothing older than 30 days", {v("a", 30 * kDay), v("a", 400 * kDay)}, kLarge, {false, false}},
        RetentionCase{"buckets are per note",
                      {v("a", 2 * kDay + 10 * kMinute), v("b", 2 * kDay + 20 * kMinute)}, kLarge, {true, true}},
        RetentionCase{"over the cap the oldest go first",
                      {v("a", 3 * kHour), v("b", 1 * kHour), v("a", 2 * kHour)}, 200, {false, true, true}},
        RetentionCase{"a shared object counts once",
                      {v("a", 3 * kHour, "same"), v("b", 2 * kHour, "same"), v("a", 1 * kHour)}, 200,
                      {true, true, true}},
        RetentionCase{"a shared object is freed with its last version",
                      {v("a", 4 * kHour, "same"), v("b", 3 * kHour, "same"), v("a", 2 * kHour), v("b", 1 * kHour)}, 200,
                      {false, false, true, true}},
        RetentionCase{"one version larger than the cap goes too", {v("a", kHour, nullptr, 500)}, 200, {false}}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in these names, so the spaces of the
        // case titles are replaced. Titles must still differ after that.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace folioray
