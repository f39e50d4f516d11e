#include "commands/execution_events.hpp"

#include <gtest/gtest.h>

#include <utility>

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

TEST(ExecutionStatsPayload, CarriesCacheCountsAndExplanationOnlyWhenSent) {
    StreamStats stats;
    stats.stopReason = "refusal";
    stats.cacheReadInputTokens = 0;
    stats.stopExplanation = "Rifiutata.";
    EXPECT_EQ(executionStatsJson(stats, 5).dump(),
              R"({"inputTokens":0,"outputTokens":0,"durationMs":5,"stopReason":"refusal","cacheReadInputTokens":0,"stopExplanation":"Rifiutata."})");
    stats = {};
    stats.cacheCreationInputTokens = 2048;
    stats.cacheReadInputTokens = 512;
    EXPECT_EQ(executionStatsJson(stats, 5).dump(),
              R"({"inputTokens":0,"outputTokens":0,"durationMs":5,"stopReason":null,"cacheCreationInputTokens":2048,"cacheReadInputTokens":512})");
}

TEST(ExecutionChannelMessages, CarryTheirKindFirstAndTheEventPayload) {
    StreamStats stats;
    stats.inputTokens = 3;
    stats.outputTokens = 9;
    const std::pair<PageJson, const char*> cases[] = {
        {deltaMessage("è 🙂"), R"({"kind":"delta","text":"è 🙂"})"},
        {thinkingMessage("penso…"), R"({"kind":"thinking","text":"penso…"})"},
        {doneMessage(executionStatsJson(stats, 7)),
         R"({"kind":"done","stats":{"inputTokens":3,"outputTokens":9,"durationMs":7,"stopReason":null}})"},
        {errorMessage("Connessione fallita: x"), R"({"kind":"error","error":"Connessione fallita: x"})"},
    };
    for (const auto& [message, text] : cases) EXPECT_EQ(message.dump(), text);
}

}  // namespace
}  // namespace folioray
