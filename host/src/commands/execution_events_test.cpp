#include "commands/execution_events.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

TEST(ExecutionStatsPayload, KeepsTheDocumentedKeyOrder) {
    StreamStats stats;
    stats.inputTokens = 3;
    stats.outputTokens = 9;
    stats.stopReason = "end_turn";
    EXPECT_EQ(executionStatsJson(stats, 1234).dump(),
              R"({"inputTokens":3,"outputTokens":9,"durationMs":1234,"stopReason":"end_turn"})");
    EXPECT_EQ(executionStatsJson({}, 0).dump(), R"({"inputTokens":0,"outputTokens":0,"durationMs":0,"stopReason":null})");
}

}  // namespace
}  // namespace folioray
