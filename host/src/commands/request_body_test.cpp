/*
 * Checks the JSON request bodies built for a prompt run and for a token count, and the errors
 * raised when options or messages have the wrong shape. The body suites turn JSON literals into
 * PromptOptions or Conversation through get<>(), hand them to the builders and compare the result
 * byte for byte with a raw string. The rejection suites stop at get<>() and search the
 * JsonShapeError text for a fragment. The last suite covers the chat completions format, whose
 * builder takes a whole PromptInput. No case depends on another, so cases can be added or
 * reordered freely.
 */
#include "commands/request_body.hpp"

#include <gtest/gtest.h>

namespace folioray {
namespace {

using nlohmann::json;

struct BodyCase {
    const char* name;
    // Read through get<PromptOptions>(), so one case covers both parsing the options and writing
    // the body. Nested braces make a JSON object here because each inner pair starts with a
    // string. EmptyOptions needs json::object(), since empty braces would give null.
    json options;
    std::string body;
    // Equals `body` without max_tokens, stream and temperature. It is spelled out in full because
    // comparing the two builders only with each other would miss a key lost from both.
    std::string countBody;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BodyCase. It makes a failure show the name of the case instead of a dump of the struct.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

// Several options change shape on the way out. A thinking option of type "budget" with
// budgetTokens 2048 is sent as type "enabled" with budget_tokens 2048. The effort of adaptive
// thinking leaves the thinking object and goes to output_config, which is absent when the effort
// is null. With cacheSystem true the system string becomes an array of one text block carrying
// cache_control; with false it stays a string.
class RequestBody : public testing::TestWithParam<BodyCase> {};

TEST_P(RequestBody, IsCompactSortedJsonWithDefaults) {
    const auto options = GetParam().options.get<PromptOptions>();
    // The comparison is on raw text, so key order and spacing count. nlohmann::json keeps object
    // keys sorted and dump() without an indent adds no spaces, which is the form of the expected
    // strings; a new key must be placed in alphabetical order there.
    EXPECT_EQ(buildRequestBody("claude-x", "Ciao è", options), GetParam().body);
}

// The count must price exactly what the run will send.
TEST_P(RequestBody, CountIsTheRunLessWhatShapesTheAnswer) {
    const auto options = GetParam().options.get<PromptOptions>();
    const std::string count = buildCountTokensBody("claude-x", "Ciao è", options);
    EXPECT_EQ(count, GetParam().countBody);
    json run = json::parse(buildRequestBody("claude-x", "Ciao è", options));
    // These three keys are all that may differ between the two bodies. Erasing a key that is
    // absent does nothing, and the parsed copy is dumped with sorted keys, so the order of the
    // run's own text is checked by the test above, not here.
    for (const char* key : {"max_tokens", "stream", "temperature"}) run.erase(key);
    EXPECT_EQ(count, run.dump());
}

// Without options a run sends 4096 tokens and temperature 1.0. Zero is a value, not an absence:
// maxTokens 0 is sent as 0, and the integer temperature 0 as 0.0. The expected 0.7 also guards
// precision, since a single-precision 0.7 widened to double would print as 0.699999988079071. A
// system made only of whitespace, the no-break space U+00A0 included, is dropped, while one with
// text keeps its padding. The lambda supplies test names, which GoogleTest requires to be unique
// and made of letters, digits or underscores.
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
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x"})"},
        BodyCase{"AdaptiveThinkingPutsTheEffortInOutputConfig", {{"thinking", {{"type", "adaptive"}, {"effort", "low"}}}},
                 R"({"max_tokens":4096,"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","output_config":{"effort":"low"},"stream":true,"temperature":1.0,"thinking":{"type":"adaptive"}})",
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","output_config":{"effort":"low"},"thinking":{"type":"adaptive"}})"},
        BodyCase{"AdaptiveThinkingWithoutEffort", {{"thinking", {{"type", "adaptive"}, {"effort", nullptr}}}},
                 R"({"max_tokens":4096,"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","stream":true,"temperature":1.0,"thinking":{"type":"adaptive"}})",
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","thinking":{"type":"adaptive"}})"},
        BodyCase{"BudgetThinkingIsTheEnabledType", {{"thinking", {{"type", "budget"}, {"budgetTokens", 2048}}}, {"maxTokens", 8000}},
                 R"({"max_tokens":8000,"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","stream":true,"temperature":1.0,"thinking":{"budget_tokens":2048,"type":"enabled"}})",
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","thinking":{"budget_tokens":2048,"type":"enabled"}})"},
        BodyCase{"CachedSystemIsOneMarkedTextBlock", {{"system", "Sei conciso."}, {"cacheSystem", true}},
                 R"({"max_tokens":4096,"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","stream":true,"system":[{"cache_control":{"type":"ephemeral"},"text":"Sei conciso.","type":"text"}],"temperature":1.0})",
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","system":[{"cache_control":{"type":"ephemeral"},"text":"Sei conciso.","type":"text"}]})"},
        BodyCase{"CacheSystemWithoutSystemSendsNone", {{"system", " "}, {"cacheSystem", true}},
                 R"({"max_tokens":4096,"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","stream":true,"temperature":1.0})",
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x"})"},
        BodyCase{"CacheSystemFalseKeepsTheString", {{"system", "Sei conciso."}, {"cacheSystem", false}},
                 R"({"max_tokens":4096,"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","stream":true,"system":"Sei conciso.","temperature":1.0})",
                 R"({"messages":[{"content":"Ciao è","role":"user"}],"model":"claude-x","system":"Sei conciso."})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestBodyText, EscapesControlCharactersAndKeepsUnicode) {
    const std::string body = buildRequestBody("m", "riga\n\"citata\"\t🙂", {});
    EXPECT_NE(body.find(R"("content":"riga\n\"citata\"\t🙂")"), std::string::npos) << body;
}

struct BadOptionCase {
    const char* name;
    json options;
    // A fragment that the error text must contain. It is usually the option's name; for thinking
    // it is the start of the message, so that the nested member is named as well.
    const char* key;
};

void PrintTo(const BadOptionCase& c, std::ostream* os) { *os << c.name; }

class PromptOptionsRejected : public testing::TestWithParam<BadOptionCase> {};

TEST_P(PromptOptionsRejected, NamesTheKey) {
    // Only JsonShapeError is caught. An exception of another type leaves the test body and
    // GoogleTest reports it as a failure, so a bare nlohmann type error would not pass for a
    // proper rejection.
    try {
        (void)GetParam().options.get<PromptOptions>();
        // Reached only if the conversion accepted the bad value; FAIL() records the failure and
        // returns from the test.
        FAIL() << "accepted";
    } catch (const JsonShapeError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().key), std::string::npos) << e.what();
    }
}

// The numeric cases sit at or beyond the limits of the target types: 4294967296 is 2^32, one more
// than 32 unsigned bits can hold, and 1e300 is far above the largest float, about 3.4e38. Numbers
// written as text are refused, not converted. "enabled" is refused as a thinking type although it
// is the word sent to the provider: the options must say "budget".
INSTANTIATE_TEST_SUITE_P(
    Cases, PromptOptionsRejected,
    testing::Values(BadOptionCase{"NegativeTokens", {{"maxTokens", -1}}, "maxTokens"},
                    BadOptionCase{"TokensAbove32Bits", {{"maxTokens", 4294967296ULL}}, "maxTokens"},
                    BadOptionCase{"FractionalTokens", {{"maxTokens", 10.5}}, "maxTokens"},
                    BadOptionCase{"TokensAsText", {{"maxTokens", "100"}}, "maxTokens"},
                    BadOptionCase{"TemperatureAsText", {{"temperature", "0.5"}}, "temperature"},
                    BadOptionCase{"TemperatureBeyondFloat", {{"temperature", 1e300}}, "temperature"},
                    BadOptionCase{"SystemAsNumber", {{"system", 3}}, "system"},
                    BadOptionCase{"NotAnObject", json::array({1}), "oggetto"},
                    BadOptionCase{"ThinkingAsText", {{"thinking", "adaptive"}}, "`thinking`: tipo non valido"},
                    BadOptionCase{"ThinkingWithoutType", {{"thinking", json::object()}}, "`thinking`: manca la chiave obbligatoria `type`"},
                    BadOptionCase{"ThinkingOfAnUnknownType", {{"thinking", {{"type", "enabled"}}}}, "`thinking`: `type`"},
                    BadOptionCase{"EffortOutsideTheThree", {{"thinking", {{"type", "adaptive"}, {"effort", "max"}}}}, "`thinking`: `effort`"},
                    BadOptionCase{"BudgetMissing", {{"thinking", {{"type", "budget"}}}}, "`thinking`: manca la chiave obbligatoria `budgetTokens`"},
                    BadOptionCase{"BudgetNegative", {{"thinking", {{"type", "budget"}, {"budgetTokens", -1}}}}, "`thinking`: `budgetTokens`"},
                    BadOptionCase{"CacheSystemAsText", {{"cacheSystem", "si"}}, "`cacheSystem`"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConversationCase {
    const char* name;
    json messages;
    // Serves both builders: it is the whole count body, and also what remains of the run body once
    // its three extra keys are erased.
    std::string countBody;
};

void PrintTo(const ConversationCase& c, std::ostream* os) { *os << c.name; }

class ConversationBody : public testing::TestWithParam<ConversationCase> {};

TEST_P(ConversationBody, SendsEveryTurnAsTheProviderReadsIt) {
    const auto conversation = GetParam().messages.get<Conversation>();
    // Default options add nothing to the count body, so the expected strings show the messages and
    // the model alone.
    const PromptOptions options;
    EXPECT_EQ(buildCountTokensBody("claude-x", conversation, options), GetParam().countBody);
    json run = json::parse(buildRequestBody("claude-x", conversation, options));
    for (const char* key : {"max_tokens", "stream", "temperature"}) run.erase(key);
    EXPECT_EQ(run.dump(), GetParam().countBody);
}

// A string turn stays a string and an array of parts becomes an array of text blocks, even when
// both kinds meet in one conversation. Only `cache` true adds cache_control; false, null and a
// missing key all leave it out. A part with empty text is still sent as a block, and unknown keys
// such as `extra` and `name` are dropped. The json::array calls state the array type outright,
// because nested braces alone can be read as an object.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConversationBody,
    testing::Values(
        ConversationCase{"StringTurns",
                         json::array({{{"role", "user"}, {"content", "Ciao"}},
                                      {{"role", "assistant"}, {"content", "Salve è"}},
                                      {{"role", "user"}, {"content", "E poi?"}}}),
                         R"({"messages":[{"content":"Ciao","role":"user"},{"content":"Salve è","role":"assistant"},{"content":"E poi?","role":"user"}],"model":"claude-x"})"},
        ConversationCase{"PartsBecomeTextBlocksAndCachedOnesAreMarked",
                         json::array({{{"role", "user"},
                                       {"content", json::array({{{"text", "Documento lungo"}, {"cache", true}},
                                                                {{"text", "Domanda"}, {"cache", false}},
                                                                {{"text", "Coda"}, {"cache", nullptr}, {"extra", 1}}})}}}),
                         R"({"messages":[{"content":[{"cache_control":{"type":"ephemeral"},"text":"Documento lungo","type":"text"},{"text":"Domanda","type":"text"},{"text":"Coda","type":"text"}],"role":"user"}],"model":"claude-x"})"},
        ConversationCase{"StringAndPartsMixedAcrossTurns",
                         json::array({{{"role", "user"}, {"content", json::array({{{"text", "a"}, {"cache", true}}})}},
                                      {{"role", "assistant"}, {"content", "b"}, {"name", "ignorato"}},
                                      {{"role", "user"}, {"content", json::array({{{"text", ""}}})}}}),
                         R"({"messages":[{"content":[{"cache_control":{"type":"ephemeral"},"text":"a","type":"text"}],"role":"user"},{"content":"b","role":"assistant"},{"content":[{"text":"","type":"text"}],"role":"user"}],"model":"claude-x"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// A conversation of one user turn is the single prompt, byte for byte.
TEST(ConversationBodyText, OneUserTurnIsTheSinglePromptsBody) {
    PromptOptions options = json{{"system", "Sii breve."}, {"thinking", {{"type", "adaptive"}, {"effort", "high"}}}}.get<PromptOptions>();
    const auto conversation = json::array({{{"role", "user"}, {"content", "Ciao è"}}}).get<Conversation>();
    // The options carry a system and an adaptive effort so that the two overloads are compared on
    // the optional keys too, not just on the messages.
    EXPECT_EQ(buildRequestBody("m", conversation, options), buildRequestBody("m", "Ciao è", options));
    EXPECT_EQ(buildCountTokensBody("m", conversation, options), buildCountTokensBody("m", "Ciao è", options));
    // The prompt differs from the conversation on purpose: when a PromptInput has messages, they
    // are sent and the prompt is ignored. If the builder used the prompt, "mai inviato" would
    // appear in the body and the comparison would fail.
    const PromptInput input{.provider = "anthropic", .model = "m", .prompt = "mai inviato", .options = options, .messages = conversation};
    EXPECT_EQ(buildRequestBody(input), buildRequestBody("m", "Ciao è", options));
}

struct BadConversationCase {
    const char* name;
    json messages;
    // A fragment of the error text that includes the path to the fault, so the test fails if the
    // right error is reported for the wrong turn or part.
    const char* detail;
};

void PrintTo(const BadConversationCase& c, std::ostream* os) { *os << c.name; }

class ConversationRejected : public testing::TestWithParam<BadConversationCase> {};

TEST_P(ConversationRejected, NamesTheTurnAndMember) {
    try {
        (void)GetParam().messages.get<Conversation>();
        FAIL() << "accepted";
    } catch (const JsonShapeError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().detail), std::string::npos) << e.what();
    }
}

// A valid turn put before a faulty one, so that the expected path has index 1 and an index fixed
// at 0 would be noticed.
const json kUserTurn = {{"role", "user"}, {"content", "a"}};

// Indexes count from zero. A missing key is reported against the object that lacks it, as in
// `messages[0]`, while a bad role or content is reported at its own path, as in
// `messages[0].role`. For parts the path stops at the part, and the member follows separately:
// `messages[1].content[1]`: `text`. The role "system" is refused because system text belongs to
// the options, and both an empty conversation and an empty list of parts are errors.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConversationRejected,
    testing::Values(
        BadConversationCase{"NotAnArray", "ciao", "atteso un array"},
        BadConversationCase{"Empty", json::array(), "atteso almeno un messaggio"},
        BadConversationCase{"TurnNotAnObject", json::array({kUserTurn, "b"}), "`messages[1]`: tipo non valido"},
        BadConversationCase{"MissingRole", json::array({{{"content", "a"}}}), "`messages[0]`: manca la chiave obbligatoria `role`"},
        BadConversationCase{"UnknownRole", json::array({kUserTurn, {{"role", "system"}, {"content", "b"}}}),
                            R"(`messages[1].role`: valore non valido: "system", atteso "user" o "assistant")"},
        BadConversationCase{"FirstFromTheAssistant", json::array({{{"role", "assistant"}, {"content", "a"}}}),
                            "`messages[0].role`: il primo messaggio deve essere dell'utente"},
        BadConversationCase{"MissingContent", json::array({{{"role", "user"}}}), "`messages[0]`: manca la chiave obbligatoria `content`"},
        BadConversationCase{"ContentANumber", json::array({{{"role", "user"}, {"content", 3}}}),
                            "`messages[0].content`: tipo non valido: intero `3`"},
        BadConversationCase{"NoParts", json::array({{{"role", "user"}, {"content", json::array()}}}),
                            "`messages[0].content`: atteso almeno una parte"},
        BadConversationCase{"PartNotAnObject", json::array({{{"role", "user"}, {"content", json::array({"a"})}}}),
                            "`messages[0].content[0]`: tipo non valido"},
        BadConversationCase{"PartWithoutText", json::array({{{"role", "user"}, {"content", json::array({{{"cache", true}}})}}}),
                            "`messages[0].content[0]`: manca la chiave obbligatoria `text`"},
        BadConversationCase{"PartTextANumber",
                            json::array({kUserTurn, {{"role", "assistant"}, {"content", json::array({{{"text", "b"}}, {{"text", 5}}})}}}),
                            "`messages[1].content[1]`: `text`: tipo non valido"},
        BadConversationCase{"CacheNotABoolean",
                            json::array({{{"role", "user"}, {"content", json::array({{{"text", "a"}, {"cache", "sì"}}})}}}),
                            "`messages[0].content[0]`: `cache`: tipo non valido"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace folioray

namespace folioray {
namespace {

struct ChatCase {
    const char* name;
    json args;  // messages or prompt, and options
    std::string body;
};

void PrintTo(const ChatCase& c, std::ostream* os) { *os << c.name; }

// In this format the system text is a message with the role "system" ahead of the turns, not a key
// of its own, and each content is a plain string. Thinking and cache settings leave no trace in
// the body.
class ChatCompletionsBody : public testing::TestWithParam<ChatCase> {};

TEST_P(ChatCompletionsBody, PutsTheSystemFirstAndJoinsTheParts) {
    const json& args = GetParam().args;
    // A case may omit `prompt`, which then becomes an empty string, but it must have `options`:
    // at() throws when the key is missing.
    PromptInput input{.provider = "local", .model = "llama3", .prompt = args.value("prompt", ""),
                      .options = args.at("options").get<PromptOptions>(), .messages = {}, .endpoint = {}};
    // Set only when the case has messages, so that the other cases take the single-prompt path.
    if (args.contains("messages")) input.messages = args.at("messages").get<Conversation>();
    EXPECT_EQ(buildChatCompletionsBody(input), GetParam().body);
}

// Parts are joined with nothing between them: "Primo " and "blocco" give "Primo blocco", where the
// space comes from the first part. Every body asks for stream_options.include_usage, and the
// defaults 4096 and 1.0 are the same as in the other format.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatCompletionsBody,
    testing::Values(
        ChatCase{"SinglePromptWithDefaults", {{"prompt", "Ciao è"}, {"options", json::object()}},
                 R"({"max_tokens":4096,"messages":[{"content":"Ciao è","role":"user"}],"model":"llama3","stream":true,"stream_options":{"include_usage":true},"temperature":1.0})"},
        ChatCase{"SystemFirstThinkingAndCacheIgnored",
                 {{"prompt", "Q"},
                  {"options", {{"system", "Sii breve."}, {"maxTokens", 50}, {"temperature", 0.7}, {"cacheSystem", true},
                               {"thinking", {{"type", "budget"}, {"budgetTokens", 1024}}}}}},
                 R"({"max_tokens":50,"messages":[{"content":"Sii breve.","role":"system"},{"content":"Q","role":"user"}],"model":"llama3","stream":true,"stream_options":{"include_usage":true},"temperature":0.7})"},
        ChatCase{"BlankSystemIsLeftOut", {{"prompt", "Q"}, {"options", {{"system", "  \n"}}}},
                 R"({"max_tokens":4096,"messages":[{"content":"Q","role":"user"}],"model":"llama3","stream":true,"stream_options":{"include_usage":true},"temperature":1.0})"},
        ChatCase{"ConversationPartsBecomeText",
                 {{"options", json::object()},
                  {"messages",
                   {{{"role", "user"}, {"content", {{{"text", "Primo "}, {"cache", true}}, {{"text", "blocco"}}}}},
                    {{"role", "assistant"}, {"content", "Risposta"}},
                    {{"role", "user"}, {"content", "Ancora"}}}}},
                 R"({"max_tokens":4096,"messages":[{"content":"Primo blocco","role":"user"},{"content":"Risposta","role":"assistant"},{"content":"Ancora","role":"user"}],"model":"llama3","stream":true,"stream_options":{"include_usage":true},"temperature":1.0})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace folioray
