/*
 * Runs whole response bodies through the parser and compares everything observable: fragments in
 * order, statistics, failure text and the finished flag. Each case is fed twice, in one piece and
 * byte by byte, to a fresh parser, so line buffering is covered by the same expectations as the
 * parsing. Small helpers build the server's lines, and the mapping of finish reasons has a test of
 * its own.
 */
#include "commands/openai_stream_parser.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace folioray {
namespace {

using Fragments = std::vector<std::pair<FragmentKind, std::string>>;

constexpr auto T = FragmentKind::text;
constexpr auto R = FragmentKind::thinking;

struct StreamCase {
    const char* name;
    std::string body;
    Fragments fragments;
    StreamStats stats;
    std::optional<std::string> failure;
    bool finished;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw
// contents.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// The arguments are raw JSON pasted into the line, so a finish reason must bring its own quotes:
// "\"stop\"", not "stop". The blank line at the end closes the event.
std::string chunk(std::string_view delta, std::string_view finish = "null", std::string_view usage = "null") {
    return "data: {\"id\":\"c1\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,\"delta\":" +
           std::string(delta) + ",\"finish_reason\":" + std::string(finish) + "}],\"usage\":" + std::string(usage) +
           "}\n\n";
}

// Usage arrives with an empty choices array, so the pointers into choices/0 find nothing here and
// the stop reason read earlier must survive.
const std::string kUsage = "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":21,\"completion_tokens\":9,\"total_tokens\":30}}\n\n";

StreamStats stats(std::uint32_t in, std::uint32_t out, std::optional<std::string> reason) {
    StreamStats s;
    s.inputTokens = in;
    s.outputTokens = out;
    s.stopReason = std::move(reason);
    return s;
}

class OpenAiStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(OpenAiStreams, ReadWhatTheServerSent) {
    const auto& c = GetParam();
    // Whole, then a byte at a time: the cuts must not change what is read.
    for (std::size_t size : {c.body.size(), std::size_t{1}}) {
        OpenAiStreamParser parser;
        Fragments got;
        std::optional<std::string> failure;
        for (std::size_t i = 0; i < c.body.size(); i += size) {
            // At size 1 the cuts also fall inside multi-byte characters such as è and 🙂. They must
            // still come out whole, since a line is decoded only once it is complete.
            auto f = parser.feed(std::string_view(c.body).substr(i, size),
                                 [&](FragmentKind kind, std::string text) { got.emplace_back(kind, std::move(text)); });
            // Feeding goes on after a failure, which checks that the rest of the body adds no
            // fragments. Only the first failure is kept.
            if (f && !failure) failure = f;
        }
        EXPECT_EQ(got, c.fragments) << size;
        EXPECT_EQ(parser.stats(), c.stats) << size;
        EXPECT_EQ(failure, c.failure) << size;
        EXPECT_EQ(parser.finished(), c.finished) << size;
    }
}

// Counts that are negative or strings stay 0, while 99999999999 exceeds 32 bits and becomes
// 4294967295. In AnUnfinishedLineIsNotRead the last line has no newline, so "b" remains in the
// buffer and is never reported. The lambda at the end makes each case's name part of the test's
// name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenAiStreams,
    testing::Values(
        StreamCase{"TextThenUsageThenDone",
                   chunk(R"({"role":"assistant","content":""})") + chunk(R"({"content":"Ciao, "})") +
                       chunk(R"({"content":"è così 🙂"})") + chunk("{}", "\"stop\"") + kUsage + "data: [DONE]\n\n",
                   {{T, "Ciao, "}, {T, "è così 🙂"}}, stats(21, 9, "end_turn"), std::nullopt, true},
        StreamCase{"ReasoningBeforeTheAnswer",
                   chunk(R"({"reasoning_content":"Penso"})") + chunk(R"({"reasoning_content":"...","content":null})") +
                       chunk(R"({"content":"42"})", "\"length\"") + "data: [DONE]\n\n",
                   {{R, "Penso"}, {R, "..."}, {T, "42"}}, stats(0, 0, "max_tokens"), std::nullopt, true},
        StreamCase{"OtherFinishReasonsStayAsTheyAre", chunk(R"({"content":"x"})", "\"content_filter\""),
                   {{T, "x"}}, stats(0, 0, "content_filter"), std::nullopt, false},
        StreamCase{"NothingIsReadAfterDone", chunk(R"({"content":"a"})") + "data: [DONE]\n\n" + chunk(R"({"content":"b"})"),
                   {{T, "a"}}, stats(0, 0, std::nullopt), std::nullopt, true},
        StreamCase{"AnErrorObjectEndsTheStream",
                   chunk(R"({"content":"a"})") + "data: {\"error\":{\"message\":\"Modello sovraccarico\",\"type\":\"server_error\"}}\n\n" +
                       chunk(R"({"content":"b"})"),
                   {{T, "a"}}, stats(0, 0, std::nullopt), "Modello sovraccarico", false},
        StreamCase{"AStringErrorIsItsMessage", "data: {\"error\":\"model not loaded\"}\n\n", {}, stats(0, 0, std::nullopt),
                   "model not loaded", false},
        StreamCase{"AnErrorWithoutMessage", "data: {\"error\":{}}\n\n", {}, stats(0, 0, std::nullopt),
                   "Errore sconosciuto dal provider", false},
        StreamCase{"NoSpaceAfterDataAndCrLf", "data:{\"choices\":[{\"delta\":{\"content\":\"z\"}}]}\r\n\r\ndata:[DONE]\r\n",
                   {{T, "z"}}, stats(0, 0, std::nullopt), std::nullopt, true},
        StreamCase{"CommentsJunkAndWrongTypesAreSkipped",
                   ": keep-alive\n\nevent: x\ndata: not json\n\ndata: [1,2]\n\n" + chunk(R"({"content":5})") +
                       "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":-1,\"completion_tokens\":\"7\"}}\n\n",
                   {}, stats(0, 0, std::nullopt), std::nullopt, false},
        StreamCase{"HugeCountsSaturate", "data: {\"usage\":{\"prompt_tokens\":99999999999,\"completion_tokens\":3}}\n\n",
                   {}, stats(4294967295u, 3, std::nullopt), std::nullopt, false},
        StreamCase{"AnUnfinishedLineIsNotRead", chunk(R"({"content":"a"})") + "data: {\"choices\":[{\"delta\":{\"content\":\"b\"}}]}",
                   {{T, "a"}}, stats(0, 0, std::nullopt), std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FinishReasons, MapToTheMessagesApiNames) {
    EXPECT_EQ(stopReasonFromFinishReason("stop"), "end_turn");
    EXPECT_EQ(stopReasonFromFinishReason("length"), "max_tokens");
    // A reason with no counterpart in the mapping passes through unchanged.
    EXPECT_EQ(stopReasonFromFinishReason("tool_calls"), "tool_calls");
}

}  // namespace
}  // namespace folioray
