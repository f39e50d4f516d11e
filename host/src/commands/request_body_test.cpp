#include "commands/request_body.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

using nlohmann::json;

struct BodyCase {
    const char* name;
    json options;
    std::string body;
    std::string countBody;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class RequestBody : public testing::TestWithParam<BodyCase> {};

TEST_P(RequestBody, IsCompactSortedJsonWithDefaults) {
    const auto options = GetParam().options.get<PromptOptions>();
    EXPECT_EQ(buildRequestBody("claude-x", "Ciao è", options), GetParam().body);
}

// The count must price exactly what the run will send.
TEST_P(RequestBody, CountIsTheRunLessWhatShapesTheAnswer) {
    const auto options = GetParam().options.get<PromptOptions>();
    const std::string count = buildCountTokensBody("claude-x", "Ciao è", options);
    EXPECT_EQ(count, GetParam().countBody);
    json run = json::parse(buildRequestBody("claude-x", "Ciao è", options));
    for (const char* key : {"max_tokens", "stream", "temperature"}) run.erase(key);
    EXPECT_EQ(count, run.dump());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestBody,
    testing::Values(
        BodyCase{"EmptyOptions", json::object(),
                 R"({"max_tokens":4096,"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","stream":true,"temperature":1.0})",
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x"})"},
        BodyCase{"AllSet", {{"maxTokens", 512}, {"temperature", 0.7}, {"system", "Sei conciso."}},
                 R"({"max_tokens":512,"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","stream":true,"system":"Sei conciso.","temperature":0.7})",
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","system":"Sei conciso."})"},
        BodyCase{"BlankSystemLeftOut", {{"system", " \t\n\u00a0"}},
                 R"({"max_tokens":4096,"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","stream":true,"temperature":1.0})",
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x"})"},
        BodyCase{"PaddedSystemSentUntrimmed", {{"system", "  Tono formale.\n"}},
                 R"({"max_tokens":4096,"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","stream":true,"system":"  Tono formale.\n","temperature":1.0})",
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","system":"  Tono formale.\n"})"},
        BodyCase{"NullsCountAsAbsentOtherKeysIgnored",
                 {{"maxTokens", nullptr}, {"temperature", nullptr}, {"system", nullptr}, {"topK", 3}},
                 R"({"max_tokens":4096,"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","stream":true,"temperature":1.0})",
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x"})"},
        BodyCase{"IntegerTemperatureAndZeroTokens", {{"temperature", 0}, {"maxTokens", 0}},
                 R"({"max_tokens":0,"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","stream":true,"temperature":0.0})",
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestBodyText, EscapesControlCharactersAndKeepsUnicode) {
    const std::string body = buildRequestBody("m", "riga\n\"citata\"\t🙂", {});
    EXPECT_NE(body.find(R"("content":"riga\n\"citata\"\t🙂")"), std::string::npos) << body;
}

struct BadOptionCase {
    const char* name;
    json options;
    const char* key;
};

void PrintTo(const BadOptionCase& c, std::ostream* os) { *os << c.name; }

class PromptOptionsRejected : public testing::TestWithParam<BadOptionCase> {};

TEST_P(PromptOptionsRejected, NamesTheKey) {
    try {
        (void)GetParam().options.get<PromptOptions>();
        FAIL() << "accepted";
    } catch (const JsonShapeError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().key), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PromptOptionsRejected,
    testing::Values(BadOptionCase{"NegativeTokens", {{"maxTokens", -1}}, "maxTokens"},
                    BadOptionCase{"TokensAbove32Bits", {{"maxTokens", 4294967296ULL}}, "maxTokens"},
                    BadOptionCase{"FractionalTokens", {{"maxTokens", 10.5}}, "maxTokens"},
                    BadOptionCase{"TokensAsText", {{"maxTokens", "100"}}, "maxTokens"},
                    BadOptionCase{"TemperatureAsText", {{"temperature", "0.5"}}, "temperature"},
                    BadOptionCase{"TemperatureBeyondFloat", {{"temperature", 1e300}}, "temperature"},
                    BadOptionCase{"SystemAsNumber", {{"system", 3}}, "system"},
                    BadOptionCase{"NotAnObject", json::array({1}), "oggetto"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace folioray
