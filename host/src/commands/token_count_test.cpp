/*
 * Checks how a token count is read from an answer body and how the counting address is derived
 * from the run endpoint's.
 */
#include "commands/token_count.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

TEST(TokenCountAnswer, TakesOnlyAWholeNonNegativeCount) {
    // The third value is 2^53 + 1, which a double cannot hold, so that row fails if the count ever
    // passes through floating point. The nested, truncated and empty bodies must give nullopt
    // rather than throw.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {R"({"input_tokens": 17})", 17},
        {R"({"input_tokens":0,"other":"x"})", 0},
        {R"({"input_tokens": 9007199254740993})", 9007199254740993ULL},
        {R"({"input_tokens": -3})", std::nullopt},
        {R"({"input_tokens": 4.5})", std::nullopt},
        {R"({"input_tokens": "17"})", std::nullopt},
        {R"({"input_tokens": null})", std::nullopt},
        {R"({"usage": {"input_tokens": 17}})", std::nullopt},
        {R"([17])", std::nullopt},
        {R"({"input_tokens": 17)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [body, tokens] : cases) EXPECT_EQ(inputTokensFromAnswer(body), tokens) << body;
}

TEST(TokenCountUrl, IsTheRunEndpointsCountTokensPath) {
    EXPECT_EQ(countTokensUrl("https://api.anthropic.com/v1/messages"), "https://api.anthropic.com/v1/messages/count_tokens");
    EXPECT_EQ(countTokensUrl("http://127.0.0.1:8080/v1/messages/"), "http://127.0.0.1:8080/v1/messages/count_tokens");
}

}  // namespace
}  // namespace folioray
