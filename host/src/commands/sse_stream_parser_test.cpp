/*
 * Checks the parser by feeding it recorded-style event streams and comparing what comes out with
 * expected fragments, counts and failures. Most tests go through feedChunks, which gives one new
 * parser a list of chunks in order and gathers its callbacks, statistics and first failure into an
 * Outcome. The two long streams are replayed with cuts at different bytes, because the result must
 * depend on the bytes and not on how they were divided. A table of short streams covers malformed
 * and unusual lines, one stream per case. The last tests drive a parser or line buffer directly,
 * since they look at state that Outcome does not carry.
 */
#include "commands/sse_stream_parser.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace folioray {
namespace {

// A stream as the Messages API sends it, with text that has two-, three- and
// four-byte characters so that chunk boundaries fall inside them.
const std::string kRealStream =
    "event: message_start\n"
    "data: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_1\",\"type\":\"message\",\"role\":\"assistant\","
    "\"content\":[],\"model\":\"claude-x\",\"stop_reason\":null,\"usage\":{\"input_tokens\":25,\"output_tokens\":1}}}\n"
    "\n"
    "event: content_block_start\n"
    "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n"
    "\n"
    "event: ping\n"
    "data: {\"type\": \"ping\"}\n"
    "\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Ciao, è \"}}\n"
    "\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"così € 🙂\\n\"}}\n"
    "\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"fine\"}}\n"
    "\n"
    "event: content_block_stop\n"
    "data: {\"type\":\"content_block_stop\",\"index\":0}\n"
    "\n"
    "event: message_delta\n"
    "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\",\"stop_sequence\":null},"
    "\"usage\":{\"output_tokens\":15}}\n"
    "\n"
    "event: message_stop\n"
    "data: {\"type\":\"message_stop\"}\n"
    "\n";

// One entry per text_delta event, whatever the chunking: a fragment is neither merged with its
// neighbour nor split. The escaped \\n in the stream's JSON comes out here as a real line feed.
const std::vector<std::string> kRealDeltas = {"Ciao, è ", "così € 🙂\n", "fine"};

// Gathers what a parser handed out over a whole stream, with thinking kept in its own list. The
// order between text and thinking is therefore not recorded, only the order within each list.
struct Outcome {
    std::vector<std::string> deltas;
    std::vector<std::string> thinking;
    StreamStats stats;
    std::optional<std::string> failure;
};

// Uses one parser for all the chunks, so an unfinished line carries over from one to the next.
// Feeding goes on after a failure, which lets a test see that later input adds nothing. The
// statistics are read once, after the last chunk.
Outcome feedChunks(const std::vector<std::string>& chunks) {
    SseStreamParser parser;
    Outcome out;
    // Taking two parameters makes this lambda match the FragmentHandler overload of feed(). Both
    // branches of the conditional are lvalues of the same type, so push_back acts on the chosen
    // vector itself and not on a copy.
    auto onFragment = [&](FragmentKind kind, std::string text) {
        (kind == FragmentKind::text ? out.deltas : out.thinking).push_back(std::move(text));
    };
    for (const auto& chunk : chunks) {
        auto failure = parser.feed(chunk, onFragment);
        // Keeps the first failure, so a later chunk that returns nothing, or another text, cannot
        // replace it.
        if (failure && !out.failure) out.failure = failure;
    }
    out.stats = parser.stats();
    return out;
}

Outcome feedWhole(const std::string& bytes) { return feedChunks({bytes}); }

TEST(SseStreamParser, RealStreamGivesDeltasAndStats) {
    const Outcome out = feedWhole(kRealStream);
    EXPECT_EQ(out.deltas, kRealDeltas);
    EXPECT_EQ(out.stats.inputTokens, 25u);
    EXPECT_EQ(out.stats.outputTokens, 15u);
    EXPECT_EQ(out.stats.stopReason, "end_turn");
    EXPECT_FALSE(out.failure);
}

// The bound is inclusive, so at cut 0 the first chunk is empty and at the last cut the second one
// is. In between, the cut falls inside è (two bytes), € (three) and 🙂 (four), as well as inside
// field names and between a line and its line feed. ASSERT ends the test at the first bad cut, and
// the message names that byte.
TEST(SseStreamParser, EverySplitPointGivesTheSameResult) {
    for (std::size_t cut = 0; cut <= kRealStream.size(); ++cut) {
        const Outcome out = feedChunks({kRealStream.substr(0, cut), kRealStream.substr(cut)});
        ASSERT_EQ(out.deltas, kRealDeltas) << "cut at byte " << cut;
        ASSERT_EQ(out.stats.outputTokens, 15u) << "cut at byte " << cut;
        ASSERT_EQ(out.stats.stopReason, "end_turn") << "cut at byte " << cut;
    }
}

TEST(SseStreamParser, EveryThreeWaySplitGivesTheSameResult) {
    // Two cuts within the delta lines, where the multi-byte characters are.
    const std::size_t from = kRealStream.find("Ciao") - 40, to = kRealStream.find("fine") + 10;
    // b starts at a, so the middle chunk has 0, 3, 6 or more bytes. Stepping b by 3 cuts the
    // number of pairs to a third, while a still visits each byte of the range. Two cuts inside one
    // character would be only 1 or 2 bytes apart, so that case is left to the byte-by-byte test.
    for (std::size_t a = from; a < to; ++a)
        for (std::size_t b = a; b < to; b += 3) {
            const Outcome out = feedChunks({kRealStream.substr(0, a), kRealStream.substr(a, b - a), kRealStream.substr(b)});
            ASSERT_EQ(out.deltas, kRealDeltas) << "cuts at " << a << " and " << b;
        }
}

TEST(SseStreamParser, ByteByByteGivesTheSameResult) {
    std::vector<std::string> bytes;
    // Builds a string of one copy of c. Each multi-byte character thus arrives one byte at a time,
    // and no chunk but a line feed can complete a line.
    for (char c : kRealStream) bytes.emplace_back(1, c);
    const Outcome out = feedChunks(bytes);
    EXPECT_EQ(out.deltas, kRealDeltas);
    EXPECT_EQ(out.stats.inputTokens, 25u);
}

// A thinking answer as the provider streams it: the thinking block with its
// signature first, then the text block; cache counts in both usages.
const std::string kThinkingStream =
    "event: message_start\n"
    "data: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_2\",\"type\":\"message\",\"role\":\"assistant\","
    "\"content\":[],\"usage\":{\"input_tokens\":12,\"cache_creation_input_tokens\":2048,"
    "\"cache_read_input_tokens\":0,\"output_tokens\":1}}}\n\n"
    "event: content_block_start\n"
    "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"thinking\",\"thinking\":\"\",\"signature\":\"\"}}\n\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"Vediamo: è \"}}\n\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"semplice 🙂\"}}\n\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"signature_delta\",\"signature\":\"EqQBCgIYAhIM\"}}\n\n"
    "event: content_block_stop\n"
    "data: {\"type\":\"content_block_stop\",\"index\":0}\n\n"
    "event: content_block_start\n"
    "data: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"text_delta\",\"text\":\"Fatto.\"}}\n\n"
    "event: content_block_stop\n"
    "data: {\"type\":\"content_block_stop\",\"index\":1}\n\n"
    "event: message_delta\n"
    "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\",\"stop_sequence\":null},"
    "\"usage\":{\"output_tokens\":30,\"cache_creation_input_tokens\":2048,\"cache_read_input_tokens\":512}}\n\n"
    "event: message_stop\n"
    "data: {\"type\":\"message_stop\"}\n\n";

// The signature_delta between the two blocks must add to neither list. The cache read count shows
// which usage wins: message_start says 0 and message_delta says 512, so 512 stays. The creation
// count is 2048 in both. The output count likewise goes from 1 to 30, while the input count of 12
// is given only at the start.
TEST(SseStreamParser, ThinkingStreamKeepsThinkingApartFromTextAtEverySplitPoint) {
    for (std::size_t cut = 0; cut <= kThinkingStream.size(); ++cut) {
        const Outcome out = feedChunks({kThinkingStream.substr(0, cut), kThinkingStream.substr(cut)});
        // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the comma between the two strings would otherwise split the macro's arguments.
        ASSERT_EQ(out.thinking, (std::vector<std::string>{"Vediamo: è ", "semplice 🙂"})) << "cut at byte " << cut;
        ASSERT_EQ(out.deltas, std::vector<std::string>{"Fatto."}) << "cut at byte " << cut;
        ASSERT_EQ(out.stats.cacheCreationInputTokens, 2048u) << "cut at byte " << cut;
        ASSERT_EQ(out.stats.cacheReadInputTokens, 512u) << "cut at byte " << cut;
    }
    const Outcome out = feedWhole(kThinkingStream);
    EXPECT_EQ(out.stats.inputTokens, 12u);
    EXPECT_EQ(out.stats.outputTokens, 30u);
    EXPECT_EQ(out.stats.stopReason, "end_turn");
    EXPECT_EQ(out.stats.stopExplanation, std::nullopt);
}

// A lambda with one string parameter selects the DeltaHandler overload. Dropping the thinking must
// not drop the rest of the stream, so the cache count from the closing message_delta is checked
// too.
TEST(SseStreamParser, AReaderOfTheTextAloneGetsNoThinking) {
    SseStreamParser parser;
    std::vector<std::string> deltas;
    EXPECT_FALSE(parser.feed(kThinkingStream, [&](std::string text) { deltas.push_back(std::move(text)); }));
    EXPECT_EQ(deltas, std::vector<std::string>{"Fatto."});
    EXPECT_EQ(parser.stats().cacheReadInputTokens, 512u);
}

// Puts a carriage return before each real line feed. The \\n inside the JSON text is a backslash
// and a letter at this point, so it is untouched and the expected deltas stay the same as for the
// LF stream.
std::string crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

TEST(SseStreamParser, CrLfLinesAreHandledLikeLf) {
    const std::string stream = crlf(kRealStream);
    // A step of 7 samples the cuts instead of trying each one; cut 0 gives an empty first chunk. A
    // carriage return is removed only once its line is complete, so it may wait at the end of the
    // first chunk.
    for (std::size_t cut = 0; cut <= stream.size(); cut += 7) {
        const Outcome out = feedChunks({stream.substr(0, cut), stream.substr(cut)});
        ASSERT_EQ(out.deltas, kRealDeltas) << "cut at byte " << cut;
        ASSERT_EQ(out.stats.stopReason, "end_turn");
    }
}

// Inserts jsonText as it stands, so the caller supplies the quotes and can pass raw invalid bytes
// or an empty string. The line has no event field before it and no blank line after it: the parser
// acts on the data line alone.
std::string delta(const std::string& jsonText) {
    return "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":" + jsonText +
           "}}\n";
}

// One stream and what it must yield. The last four members have defaults, so a case that leaves
// them out still asserts something: no thinking, no cache counts and no explanation. The
// initialisers are positional, so a new member belongs at the end, with a default.
struct LineCase {
    const char* name;
    std::string stream;
    std::vector<std::string> deltas;
    std::uint32_t inputTokens;
    std::uint32_t outputTokens;
    std::optional<std::string> stopReason;
    std::optional<std::string> failure;
    std::vector<std::string> thinking = {};
    std::optional<std::uint32_t> cacheCreation = {};
    std::optional<std::uint32_t> cacheRead = {};
    std::optional<std::string> explanation = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class SseLines : public testing::TestWithParam<LineCase> {};

// Uses EXPECT and not ASSERT, so one run of a case shows each field that differs. An absent
// optional and a present 0 are different here, which is how a cache count of 0 is told from one
// never sent.
TEST_P(SseLines, AreReadAsTheProviderMeansThem) {
    const auto& c = GetParam();
    const Outcome out = feedWhole(c.stream);
    EXPECT_EQ(out.deltas, c.deltas);
    EXPECT_EQ(out.stats.inputTokens, c.inputTokens);
    EXPECT_EQ(out.stats.outputTokens, c.outputTokens);
    EXPECT_EQ(out.stats.stopReason, c.stopReason);
    EXPECT_EQ(out.failure, c.failure);
    EXPECT_EQ(out.thinking, c.thinking);
    EXPECT_EQ(out.stats.cacheCreationInputTokens, c.cacheCreation);
    EXPECT_EQ(out.stats.cacheReadInputTokens, c.cacheRead);
    EXPECT_EQ(out.stats.stopExplanation, c.explanation);
}

// Sets the input count to 7, a value other than the default, so that a following message_start
// shows whether it resets the count or leaves it.
const std::string kStart = "data: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":7}}}\n";

// After kStart, a usage object without a valid input count gives 0, while a message with no usage
// keeps 7. Bad output counts keep the earlier value: 5 survives both -1 and 2.5. Cache counts
// change one by one: 100 and 3, then a delta with only a read count of 50, give 100 and 50. In
// CutJsonLineIgnored, 80 bytes end just before the closing quote of the "text" key, so the JSON
// cannot parse. The literal after \\xFF is split because a hex escape would also swallow the b.
// Case names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, SseLines,
    testing::Values(
        LineCase{"DataWithoutSpaceIgnored", "data:{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"x\"}}\n",
                 {}, 0, 0, std::nullopt, std::nullopt},
        LineCase{"NonJsonPayloadIgnored", "data: [DONE]\ndata: {broken\n" + delta("\"ok\""), {"ok"}, 0, 0, std::nullopt,
                 std::nullopt},
        LineCase{"EmptyAndBlankPayloadsIgnored", "data: \ndata:    \t\n" + delta("\"ok\""), {"ok"}, 0, 0, std::nullopt,
                 std::nullopt},
        LineCase{"PayloadTrimmed", "data:   {\"type\":\"message_delta\",\"usage\":{\"output_tokens\":3}}  \t\r\n", {}, 0, 3,
                 std::nullopt, std::nullopt},
        LineCase{"SeveralCarriageReturnsStripped", "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"max_tokens\"}}\r\r\n",
                 {}, 0, 0, "max_tokens", std::nullopt},
        LineCase{"JsonThatIsNotAnEventIgnored", "data: 42\ndata: [1,2]\ndata: {\"type\":7}\ndata: {\"x\":1}\n", {}, 0, 0,
                 std::nullopt, std::nullopt},
        LineCase{"EmptyTextDeltaStillSent", delta("\"\""), {""}, 0, 0, std::nullopt, std::nullopt},
        LineCase{"OtherDeltaTypesIgnored",
                 "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{\"}}\n"
                 "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":5}}\n",
                 {}, 0, 0, std::nullopt, std::nullopt},
        LineCase{"InvalidUtf8InsideALineReplaced", delta("\"a\xFF" "b\""), {"a\xEF\xBF\xBD" "b"}, 0, 0, std::nullopt,
                 std::nullopt},
        LineCase{"StartWithoutInputTokensResetsToZero",
                 kStart + "data: {\"type\":\"message_start\",\"message\":{\"usage\":{}}}\n", {}, 0, 0, std::nullopt,
                 std::nullopt},
        LineCase{"StartWithNegativeInputTokensGivesZero",
                 kStart + "data: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":-4}}}\n", {}, 0, 0,
                 std::nullopt, std::nullopt},
        LineCase{"StartWithoutUsageKeepsCount", kStart + "data: {\"type\":\"message_start\",\"message\":{}}\n", {}, 7, 0,
                 std::nullopt, std::nullopt},
        LineCase{"LaterMessageDeltaOverwrites",
                 "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"tool_use\"},\"usage\":{\"output_tokens\":5}}\n"
                 "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_tokens\":9}}\n",
                 {}, 0, 9, "end_turn", std::nullopt},
        LineCase{"BadCountsAndReasonKeepEarlierValues",
                 "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_tokens\":5}}\n"
                 "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":null},\"usage\":{\"output_tokens\":-1}}\n"
                 "data: {\"type\":\"message_delta\",\"usage\":{\"output_tokens\":2.5}}\n",
                 {}, 0, 5, "end_turn", std::nullopt},
        LineCase{"ErrorMidStreamStopsEverything",
                 delta("\"prima\"") +
                     "data: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}\n" +
                     delta("\"dopo\"") + "data: {\"type\":\"message_delta\",\"usage\":{\"output_tokens\":5}}\n",
                 {"prima"}, 0, 0, std::nullopt, "Overloaded"},
        LineCase{"ErrorWithoutMessage", "data: {\"type\":\"error\",\"error\":{}}\n", {}, 0, 0, std::nullopt,
                 "Errore sconosciuto dal provider"},
        LineCase{"CutJsonLineIgnored", delta("\"uno\"") + delta("\"due\"").substr(0, 80) + "\n", {"uno"}, 0, 0,
                 std::nullopt, std::nullopt},
        LineCase{"UnfinishedLastLineNotSent", delta("\"uno\"") + delta("\"due\"").substr(0, delta("\"due\"").size() - 1),
                 {"uno"}, 0, 0, std::nullopt, std::nullopt},
        LineCase{"EventFieldsAndCommentsIgnored", ": keep-alive\nevent: content_block_delta\nid: 3\nretry: 10\n", {}, 0, 0,
                 std::nullopt, std::nullopt},
        LineCase{"ThinkingDeltaReportedApartFromText",
                 "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"penso\"}}\n" +
                     delta("\"dico\"") +
                     "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"\"}}\n",
                 {"dico"}, 0, 0, std::nullopt, std::nullopt, {"penso", ""}},
        LineCase{"ThinkingDeltaWithoutThinkingTextIgnored",
                 "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"thinking_delta\",\"thinking\":5}}\n"
                 "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"thinking_delta\",\"text\":\"non è testo\"}}\n",
                 {}, 0, 0, std::nullopt, std::nullopt},
        LineCase{"ThinkingBlockStartsAndSignaturesIgnored",
                 "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"thinking\",\"thinking\":\"x\"}}\n"
                 "data: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"redacted_thinking\",\"data\":\"EmwKAhgB\"}}\n"
                 "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"signature_delta\",\"signature\":\"abc\"}}\n"
                 "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"signature_delta\"}}\n",
                 {}, 0, 0, std::nullopt, std::nullopt},
        LineCase{"CacheCountsFromTheStart",
                 "data: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":7,"
                 "\"cache_creation_input_tokens\":100,\"cache_read_input_tokens\":0}}}\n",
                 {}, 7, 0, std::nullopt, std::nullopt, {}, 100, 0},
        LineCase{"CacheCountsOfTheDeltaReplaceTheStarts",
                 "data: {\"type\":\"message_start\",\"message\":{\"usage\":{\"cache_creation_input_tokens\":100,"
                 "\"cache_read_input_tokens\":3}}}\n"
                 "data: {\"type\":\"message_delta\",\"usage\":{\"output_tokens\":4,\"cache_read_input_tokens\":50}}\n",
                 {}, 0, 4, std::nullopt, std::nullopt, {}, 100, 50},
        LineCase{"BadCacheCountsAreNotSent",
                 "data: {\"type\":\"message_start\",\"message\":{\"usage\":{\"cache_creation_input_tokens\":null,"
                 "\"cache_read_input_tokens\":-2}}}\n"
                 "data: {\"type\":\"message_delta\",\"usage\":{\"cache_creation_input_tokens\":\"9\",\"cache_read_input_tokens\":1.5}}\n",
                 {}, 0, 0, std::nullopt, std::nullopt},
        LineCase{"RefusalKeepsItsExplanation",
                 delta("\"Ecco\"") +
                     "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"refusal\",\"stop_sequence\":null,"
                     "\"stop_details\":{\"type\":\"refusal\",\"category\":\"cyber\",\"explanation\":\"Richiesta rifiutata: è rischiosa.\"}},"
                     "\"usage\":{\"output_tokens\":2}}\n",
                 {"Ecco"}, 0, 2, "refusal", std::nullopt, {}, std::nullopt, std::nullopt, "Richiesta rifiutata: è rischiosa."},
        LineCase{"RefusalWithoutANamedCategoryHasNoExplanation",
                 "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"refusal\","
                 "\"stop_details\":{\"type\":\"refusal\",\"category\":null,\"explanation\":null}}}\n"
                 "data: {\"type\":\"message_delta\",\"delta\":{\"stop_details\":{\"explanation\":\" \\n\"}}}\n"
                 "data: {\"type\":\"message_delta\",\"delta\":{\"stop_details\":\"rifiuto\"}}\n",
                 {}, 0, 0, "refusal", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The failure text is returned once, by the call that completes the error line; the next call
// returns nothing, so a caller that needs the state later must ask failed(). The late line is
// complete and valid, so only the failed state can keep it from the handler.
TEST(SseStreamParser, InputAfterAnErrorIsIgnored) {
    SseStreamParser parser;
    std::vector<std::string> deltas;
    auto onDelta = [&](std::string t) { deltas.push_back(t); };
    EXPECT_EQ(parser.feed("data: {\"type\":\"error\",\"error\":{\"message\":\"x\"}}\n", onDelta), "x");
    EXPECT_EQ(parser.feed(delta("\"late\""), onDelta), std::nullopt);
    EXPECT_TRUE(deltas.empty());
    EXPECT_TRUE(parser.failed());
}

// Each line is 187 bytes: 82 before the text, 102 for the quoted x's and 3 to close. A turn feeds
// one whole line plus 10 bytes of the next, then the other 177, so it delivers two fragments and
// must end with nothing held. Over 10000 turns that makes 20000 fragments, and any byte kept back
// would show at once.
TEST(SseStreamParser, HoldsOnlyTheUnfinishedTail) {
    SseStreamParser parser;
    std::size_t count = 0;
    const std::string line = delta("\"" + std::string(100, 'x') + "\"");
    for (int i = 0; i < 10000; ++i) {
        parser.feed(line + line.substr(0, 10), [&](std::string) { ++count; });
        parser.feed(line.substr(10), [&](std::string) { ++count; });
        ASSERT_EQ(parser.bufferedBytes(), 0u);
    }
    EXPECT_EQ(count, 20000u);
    // Without a line feed these 50 bytes are an unfinished tail, so they are counted as held and
    // the handler is not called.
    parser.feed(line.substr(0, 50), [](std::string) {});
    EXPECT_EQ(parser.bufferedBytes(), 50u);
}

// Asking for a line after each append makes the buffer search again and again without success,
// which moves its scan position along. If that position ever passed unread bytes, the line feed
// that comes last would be missed. The line has 1000 × 8 = 8000 bytes because the carriage return
// is stripped, and the z after the line feed is the one byte left.
TEST(SseLineBuffer, FindsALineFeedAfterManyChunksWithout) {
    SseLineBuffer buffer;
    for (int i = 0; i < 1000; ++i) {
        buffer.append("abcdefgh");
        ASSERT_FALSE(buffer.nextLine());
    }
    buffer.append("\r\nz");
    auto line = buffer.nextLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), 8000u);
    EXPECT_FALSE(buffer.nextLine());
    EXPECT_EQ(buffer.bufferedBytes(), 1u);
}

}  // namespace
}  // namespace folioray
