// run_prompt end to end: the real keyring (testing/with_test_keyring.sh),
// real libcurl, and a loopback server in the provider's place.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "commands/own_commands.hpp"
#include "commands/testing/messages_api_responses.hpp"
#include "core/testing/recording_event_sink.hpp"
#include "core/worker_pool.hpp"

namespace folioray {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testkit::Delivery;
using testkit::LoopbackServer;
using testkit::ReceivedRequest;
using testkit::ServerConnection;

const std::string kKey = "sk-ant-test-7f3a9c";

const char* const kProxyVariables[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                                       "ALL_PROXY",   "all_proxy",   "NO_PROXY",   "no_proxy"};

// What one execution delivered to the page.
struct RunOutcome {
    std::vector<std::string> deltas;
    std::vector<std::string> thinking;
    std::optional<json> done;
    std::optional<std::string> error;
    std::optional<CommandResult> reply;
    int terminalEvents = 0;
    bool deltaAfterTerminal = false;
    bool replyBeforeTerminal = false;
    int namedEvents = 0;  // of a run that reports on a channel: must stay 0
};

// The reports of run `id`: as named events, or on `channel` when it has one.
RunOutcome outcomeOf(const std::vector<Delivery>& log, const std::string& id, std::optional<unsigned> channel = {}) {
    const std::string channelName = channel ? "channel:" + std::to_string(*channel) : "";
    RunOutcome out;
    auto report = [&](const std::string& kind, const json& payload) {
        if (kind == "delta") {
            out.deltaAfterTerminal |= out.terminalEvents > 0;
            out.deltas.push_back(payload.at("text").get<std::string>());
        } else if (kind == "thinking") {
            out.deltaAfterTerminal |= out.terminalEvents > 0;
            out.thinking.push_back(payload.at("text").get<std::string>());
        } else if (kind == "done") {
            ++out.terminalEvents;
            out.done = channel ? payload.at("stats") : payload;
        } else if (kind == "error") {
            ++out.terminalEvents;
            out.error = payload.at("error").get<std::string>();
        } else {
            ADD_FAILURE() << "unknown report " << kind;
        }
    };
    for (const auto& d : log) {
        if (d.kind == Delivery::Kind::reply && d.name == id) {
            out.replyBeforeTerminal = out.terminalEvents == 0;
            out.reply = d.result;
        } else if (channel && d.kind == Delivery::Kind::channel && d.name == channelName) {
            report(d.payload.at("kind").get<std::string>(), d.payload);
        } else if (d.kind == Delivery::Kind::event) {
            for (const char* kind : {"delta", "done", "error"}) {
                if (d.name != std::string("prompt:") + kind + ":" + id) continue;
                if (channel) ++out.namedEvents;
                else report(kind, d.payload);
            }
        }
    }
    return out;
}

// Sends `bytes` as chunks of `size` bytes, so that cuts fall inside lines
// and characters.
bool sendInPieces(ServerConnection& c, const std::string& bytes, std::size_t size,
                  std::chrono::milliseconds pause = 0ms) {
    for (std::size_t i = 0; i < bytes.size(); i += size) {
        if (!c.sendChunk(bytes.substr(i, size))) return false;
        if (pause > 0ms) std::this_thread::sleep_for(pause);
    }
    return true;
}

std::string realAnswer() {
    return testkit::messageStartEvent(25) + testkit::sseEvent("content_block_start",
                                                              R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})") +
           testkit::sseEvent("ping", R"({"type": "ping"})") + testkit::textDeltaEvent("Ciao, è ") +
           testkit::textDeltaEvent("così € 🙂\n") + testkit::textDeltaEvent("fine") +
           testkit::sseEvent("content_block_stop", R"({"type":"content_block_stop","index":0})") +
           testkit::messageDeltaEvent(15, "end_turn") + testkit::sseEvent("message_stop", R"({"type":"message_stop"})");
}

const std::vector<std::string> kRealDeltas = {"Ciao, è ", "così € 🙂\n", "fine"};

void streamRealAnswer(const ReceivedRequest&, ServerConnection& c) {
    c.send(testkit::sseResponseHead());
    sendInPieces(c, realAnswer(), 7);
    c.endChunks();
}

int closedPort() { return testkit::closedLoopbackPort(); }

class PromptRuns : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kProxyVariables) unsetenv(name);
    }
    void TearDown() override {
        own_.reset();
        for (const char* name : kProxyVariables) unsetenv(name);
    }

    void start(LoopbackServer::Handler handler) {
        server_ = std::make_unique<LoopbackServer>(std::move(handler));
        startCommands(server_->url("/v1/messages"));
    }
    void startCommands(const std::string& apiUrl) {
        own_ = registerOwnCommands(registry_, sink_, sink_, pool_, OwnCommandsConfig{apiUrl});
        saveKey(kKey);
    }
    void saveKey(const std::string& key) {
        const auto r = testkit::callAndWait(registry_, "save_api_key", {{"provider", "anthropic"}, {"key", key}});
        ASSERT_TRUE(r.ok()) << r.error();
    }

    void run(const std::string& id, const std::string& prompt = "Ciao", json options = json::object(),
             const std::string& provider = "anthropic", std::optional<unsigned> channel = {}) {
        json args = {{"executionId", id},
                     {"provider", provider},
                     {"model", "claude-test"},
                     {"prompt", prompt},
                     {"options", std::move(options)}};
        if (channel) args["onEvent"] = {{"__channel__", *channel}};
        testkit::callCommand(registry_, "run_prompt", std::move(args), sink_.replyFor(id));
    }
    void runOnChannel(const std::string& id, unsigned channel, const std::string& prompt = "Ciao") {
        run(id, prompt, json::object(), "anthropic", channel);
    }

    RunOutcome finish(const std::string& id, std::optional<unsigned> channel = {}) {
        EXPECT_TRUE(sink_.waitForReply(id)) << "no answer for " << id;
        const RunOutcome out = outcomeOf(sink_.log(), id, channel);
        EXPECT_EQ(out.terminalEvents, 1) << id;
        EXPECT_FALSE(out.deltaAfterTerminal) << id;
        EXPECT_FALSE(out.replyBeforeTerminal) << id;
        EXPECT_EQ(out.namedEvents, 0) << id;
        if (out.reply && out.error) {
            EXPECT_EQ(out.reply->error(), *out.error);
        }
        if (out.reply && out.done) {
            EXPECT_TRUE(out.reply->ok() && out.reply->value().json().is_null());
        }
        return out;
    }

    CommandResult countTokens(const std::string& prompt = "Ciao", json options = json::object(),
                              const std::string& provider = "anthropic") {
        return testkit::callAndWait(registry_, "count_tokens",
                                    {{"provider", provider}, {"model", "claude-test"}, {"prompt", prompt},
                                     {"options", std::move(options)}});
    }

    WorkerPool pool_;
    std::unique_ptr<LoopbackServer> server_;
    CommandRegistry registry_;
    testkit::RecordingEventSink sink_;
    std::unique_ptr<OwnCommands> own_;
};

TEST_F(PromptRuns, StreamsTheAnswerInOrderAndEndsWithStats) {
    start([](const ReceivedRequest& r, ServerConnection& c) {
        std::this_thread::sleep_for(300ms);  // counted in the duration
        streamRealAnswer(r, c);
    });
    run("run-1");
    const RunOutcome out = finish("run-1");
    EXPECT_EQ(out.deltas, kRealDeltas);
    ASSERT_TRUE(out.done);
    EXPECT_EQ(out.done->at("inputTokens"), 25);
    EXPECT_EQ(out.done->at("outputTokens"), 15);
    EXPECT_EQ(out.done->at("stopReason"), "end_turn");
    EXPECT_GE(out.done->at("durationMs").get<std::uint64_t>(), 300u);
    EXPECT_LT(out.done->at("durationMs").get<std::uint64_t>(), 30000u);
}

TEST_F(PromptRuns, SendsTheRequestTheProviderExpectsWithTheKeyOnlyInItsHeader) {
    start(streamRealAnswer);
    run("run-req", "Scrivi un haiku", {{"maxTokens", 100}, {"temperature", 0.5}, {"system", "  Sii breve.  "}});
    finish("run-req");

    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    const ReceivedRequest& r = requests[0];
    EXPECT_EQ(r.requestLine, "POST /v1/messages HTTP/1.1");
    EXPECT_EQ(r.body,
              R"({"max_tokens":100,"messages":[{"content":"Scrivi un haiku","role":"user"}],"model":"claude-test","stream":true,"system":"  Sii breve.  ","temperature":0.5})");
    EXPECT_EQ(r.header("x-api-key"), kKey);
    EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(r.header("accept"), "*/*");

    std::vector<std::string> ownHeaders;
    for (const auto& line : r.headerLines) {
        const std::string name = line.substr(0, line.find(':'));
        if (name == "x-api-key" || name == "anthropic-version" || name == "content-type") ownHeaders.push_back(name);
    }
    EXPECT_EQ(ownHeaders, (std::vector<std::string>{"x-api-key", "anthropic-version", "content-type"}));

    const std::size_t first = r.raw.find(kKey);
    EXPECT_EQ(r.raw.find(kKey, first + 1), std::string::npos) << "key sent more than once";
    EXPECT_EQ(r.raw.find("x-api-key: " + kKey + "\r\n"), first - std::string("x-api-key: ").size());
    for (const auto& d : sink_.log()) {
        EXPECT_EQ(d.payload.dump().find(kKey), std::string::npos) << d.name;
        if (d.result && !d.result->ok()) {
            EXPECT_EQ(d.result->error().find(kKey), std::string::npos);
        }
    }
}

TEST_F(PromptRuns, AnswerWithoutUsageEndsWithZeroCountsAndNoStopReason) {
    start([](const ReceivedRequest&, ServerConnection& c) {
        c.send(testkit::sseResponseHead());
        // The last line has no line feed: it is not a complete event.
        c.sendChunk(testkit::textDeltaEvent("solo") + "data: " + json{{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", "coda"}}}}.dump());
        c.endChunks();
    });
    run("run-bare");
    const RunOutcome out = finish("run-bare");
    EXPECT_EQ(out.deltas, std::vector<std::string>{"solo"});
    ASSERT_TRUE(out.done);
    EXPECT_EQ(*out.done, (json{{"inputTokens", 0}, {"outputTokens", 0}, {"durationMs", out.done->at("durationMs")},
                               {"stopReason", nullptr}}));
}

struct FailureCase {
    const char* name;
    LoopbackServer::Handler handler;
    std::vector<std::string> deltas;
    std::string error;
    bool errorIsPrefix = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// `expected` whole, or as the start of a text that goes on with the client's own words.
void expectErrorText(const std::string& actual, const std::string& expected, bool isPrefix) {
    if (isPrefix) {
        EXPECT_TRUE(actual.starts_with(expected)) << actual;
        EXPECT_GT(actual.size(), expected.size()) << "the client's own text is missing";
    } else {
        EXPECT_EQ(actual, expected);
    }
}

class PromptFailures : public PromptRuns, public ::testing::WithParamInterface<FailureCase> {
protected:
    void expectTheCasesError(const RunOutcome& out) {
        EXPECT_EQ(out.deltas, GetParam().deltas);
        ASSERT_TRUE(out.error) << "expected an error event";
        expectErrorText(*out.error, GetParam().error, GetParam().errorIsPrefix);
    }
};

TEST_P(PromptFailures, EndWithOneErrorEventCarryingTheItalianText) {
    start(GetParam().handler);
    run("run-fail");
    expectTheCasesError(finish("run-fail"));
}

TEST_P(PromptFailures, EndWithOneErrorMessageOnTheRunsChannel) {
    start(GetParam().handler);
    runOnChannel("run-fail", 5);
    expectTheCasesError(finish("run-fail", 5));
}

LoopbackServer::Handler respond(int status, std::string body) {
    return [=](const ReceivedRequest&, ServerConnection& c) { c.send(testkit::plainResponse(status, body)); };
}

LoopbackServer::Handler stream(std::string events, bool finish = true) {
    return [=](const ReceivedRequest&, ServerConnection& c) {
        c.send(testkit::sseResponseHead());
        sendInPieces(c, events, 5);
        if (finish) c.endChunks();
    };
}

const std::string k300 = std::string(100, 'x') + std::string(100, 'y') + std::string(100, 'z');

INSTANTIATE_TEST_SUITE_P(
    Cases, PromptFailures,
    testing::Values(
        FailureCase{"Unauthorized", respond(401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"),
                    {}, "Chiave API non valida o scaduta. Controlla Impostazioni → API Keys."},
        FailureCase{"RateLimited", respond(429, R"({"type":"error","error":{"type":"rate_limit_error","message":"Troppe richieste"}})"),
                    {}, "Rate limit raggiunto: Troppe richieste"},
        FailureCase{"ServerUnavailable", respond(503, "<html>down</html>"), {},
                    "Errore server provider (503). Riprova fra qualche minuto."},
        FailureCase{"TeapotWithLongText", respond(418, k300), {}, "HTTP 418: " + k300.substr(0, 200)},
        FailureCase{"BadRequestWithProviderMessage",
                    respond(400, R"({"type":"error","error":{"type":"invalid_request_error","message":"model: not found"}})"),
                    {}, "HTTP 400: model: not found"},
        FailureCase{"ErrorEventAfterDeltas",
                    stream(testkit::messageStartEvent(3) + testkit::textDeltaEvent("uno") + testkit::textDeltaEvent("due") +
                           testkit::sseEvent("error", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})") +
                           testkit::textDeltaEvent("mai")),
                    {"uno", "due"}, "Overloaded"},
        FailureCase{"ErrorEventWithoutMessage", stream(testkit::sseEvent("error", R"({"type":"error"})")), {},
                    "Errore sconosciuto dal provider"},
        FailureCase{"ConnectionCutMidStream",
                    stream(testkit::messageStartEvent(3) + testkit::textDeltaEvent("uno") + "event: content_block_delta\ndata: {\"ty",
                           /*finish=*/false),
                    {"uno"}, "Connessione interrotta: ", true},
        FailureCase{"ErrorBodyCutCountsAsEmpty",
                    [](const ReceivedRequest&, ServerConnection& c) {
                        c.send("HTTP/1.1 429 Too Many\r\nContent-Length: 500\r\n\r\n{\"error\":{\"message\":\"lento\"");
                    },
                    {}, "Rate limit raggiunto: riprova fra qualche secondo"},
        FailureCase{"ClosedWithoutAnswer", [](const ReceivedRequest&, ServerConnection&) {}, {}, "Connessione fallita: ",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PromptRuns, ProviderDifferingOnlyInCaseFailsBeforeAnyNetworkActivity) {
    start(streamRealAnswer);
    run("run-case", "Ciao", json::object(), "Anthropic");
    const RunOutcome out = finish("run-case");
    EXPECT_EQ(out.error, "Provider 'Anthropic' non supportato in Fase 4");
    EXPECT_EQ(server_->connectionCount(), 0);
}

TEST_F(PromptRuns, MissingKeyFailsWithoutContactingTheProvider) {
    start(streamRealAnswer);
    ASSERT_TRUE(testkit::callAndWait(registry_, "delete_api_key", {{"provider", "anthropic"}}).ok());
    run("run-nokey");
    EXPECT_EQ(finish("run-nokey").error, "Nessuna chiave API configurata per 'anthropic'");
    EXPECT_EQ(server_->connectionCount(), 0);
}

TEST_F(PromptRuns, UnreachableEndpointFailsToConnect) {
    startCommands("http://127.0.0.1:" + std::to_string(closedPort()) + "/v1/messages");
    run("run-down");
    const RunOutcome out = finish("run-down");
    ASSERT_TRUE(out.error);
    EXPECT_TRUE(out.error->starts_with("Connessione fallita: ")) << *out.error;
}

TEST_F(PromptRuns, KeyWithALineBreakIsNeverSent) {
    start(streamRealAnswer);
    saveKey("sk-ant-1\r\nX-Injected: yes");
    run("run-inject");
    const RunOutcome out = finish("run-inject");
    ASSERT_TRUE(out.error);
    EXPECT_TRUE(out.error->starts_with("Connessione fallita: ")) << *out.error;
    EXPECT_EQ(out.error->find("sk-ant-1"), std::string::npos);
    EXPECT_EQ(server_->connectionCount(), 0);
}

TEST_F(PromptRuns, EachRunReadsTheKeyStoredAtItsStart) {
    start(streamRealAnswer);
    run("run-a");
    finish("run-a");
    saveKey("sk-ant-nuova");
    run("run-b");
    finish("run-b");
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("x-api-key"), kKey);
    EXPECT_EQ(requests[1].header("x-api-key"), "sk-ant-nuova");
}

TEST_F(PromptRuns, DeltasReachThePageWhileTheAnswerIsStillComing) {
    std::atomic<bool> firstSeen = false;
    start([&](const ReceivedRequest&, ServerConnection& c) {
        c.send(testkit::sseResponseHead());
        c.sendChunk(testkit::messageStartEvent(4) + testkit::textDeltaEvent("primo"));
        // The rest only comes once the page has shown the first fragment.
        for (int i = 0; i < 3000 && !firstSeen; ++i) std::this_thread::sleep_for(10ms);
        for (int i = 0; i < 5; ++i) {
            c.sendChunk(testkit::textDeltaEvent("-" + std::to_string(i)));
            std::this_thread::sleep_for(40ms);
        }
        c.sendChunk(testkit::messageDeltaEvent(6, "end_turn"));
        c.endChunks();
    });
    run("run-drip");
    ASSERT_TRUE(sink_.waitForEvents("prompt:delta:run-drip", 1, 20s));
    firstSeen = true;
    const RunOutcome out = finish("run-drip");
    EXPECT_EQ(out.deltas, (std::vector<std::string>{"primo", "-0", "-1", "-2", "-3", "-4"}));
    EXPECT_EQ(out.done->at("outputTokens"), 6);
}

TEST_F(PromptRuns, ConcurrentRunsEachKeepTheirOwnOrder) {
    start([](const ReceivedRequest& r, ServerConnection& c) {
        const std::string tag = json::parse(r.body).at("messages").at(0).at("content");
        c.send(testkit::sseResponseHead());
        c.sendChunk(testkit::messageStartEvent(static_cast<unsigned>(tag.size())));
        for (int i = 0; i < 40; ++i) {
            c.sendChunk(testkit::textDeltaEvent(tag + std::to_string(i)));
            std::this_thread::sleep_for(2ms);
        }
        c.sendChunk(testkit::messageDeltaEvent(40, tag));
        c.endChunks();
    });
    const std::vector<std::string> tags = {"a", "bb", "ccc", "dddd"};
    for (const auto& tag : tags) run("run-" + tag, tag);
    for (const auto& tag : tags) {
        const RunOutcome out = finish("run-" + tag);
        std::vector<std::string> expected;
        for (int i = 0; i < 40; ++i) expected.push_back(tag + std::to_string(i));
        EXPECT_EQ(out.deltas, expected) << tag;
        ASSERT_TRUE(out.done) << tag;
        EXPECT_EQ(out.done->at("inputTokens"), tag.size());
        EXPECT_EQ(out.done->at("stopReason"), tag);
    }
    EXPECT_EQ(server_->connectionCount(), 4);
}

TEST_F(PromptRuns, DestroyingTheCommandsWhileRunsStreamEndsThemQuietly) {
    start([](const ReceivedRequest&, ServerConnection& c) {
        c.send(testkit::sseResponseHead());
        c.sendChunk(testkit::messageStartEvent(1));
        // Drips until the client goes away (bounded, so a fault cannot hang the suite).
        for (int i = 0; i < 3000 && !c.stopping(); ++i) {
            if (!c.sendChunk(testkit::textDeltaEvent("."))) return;
            std::this_thread::sleep_for(20ms);
        }
    });
    run("run-x");
    run("run-y");
    ASSERT_TRUE(sink_.waitForEvents("prompt:delta:run-x", 2, 20s));
    ASSERT_TRUE(sink_.waitForEvents("prompt:delta:run-y", 2, 20s));

    own_.reset();
    sink_.close();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sink_.lateDeliveries(), 0);
    for (const auto& d : sink_.log()) EXPECT_NE(d.kind, Delivery::Kind::reply) << d.name;

    // A call that still reaches the old handler is refused, not run.
    const auto late = testkit::callAndWait(registry_, "has_api_key", {{"provider", "anthropic"}});
    EXPECT_FALSE(late.ok());
}

// The page has gone away: every event send fails.
class UnreachablePageSink : public testkit::RecordingEventSink {
public:
    void emit(std::string, PageJson) override { throw std::runtime_error("no window"); }
};

TEST_F(PromptRuns, RunWhosePageIsGoneStillEnds) {
    server_ = std::make_unique<LoopbackServer>(streamRealAnswer);
    UnreachablePageSink page;
    CommandRegistry registry;
    auto own = registerOwnCommands(registry, page, page, pool_, OwnCommandsConfig{server_->url("/v1/messages")});
    ASSERT_TRUE(testkit::callAndWait(registry, "save_api_key", {{"provider", "anthropic"}, {"key", kKey}}).ok());
    testkit::callCommand(registry, "run_prompt",
                         {{"executionId", "gone"}, {"provider", "anthropic"}, {"model", "m"}, {"prompt", "p"},
                          {"options", json::object()}},
                         page.replyFor("gone"));
    const auto reply = page.waitForReply("gone");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok());
}

TEST_F(PromptRuns, BadOptionsAreRejectedBeforeAnyRun) {
    start(streamRealAnswer);
    run("run-bad", "Ciao", {{"maxTokens", -5}});
    const auto reply = sink_.waitForReply("run-bad", 5s);
    ASSERT_TRUE(reply);
    ASSERT_FALSE(reply->ok());
    EXPECT_NE(reply->error().find("maxTokens"), std::string::npos) << reply->error();
    EXPECT_EQ(outcomeOf(sink_.log(), "run-bad").terminalEvents, 0);
    EXPECT_EQ(server_->connectionCount(), 0);
}

const json kConversation = json::array(
    {{{"role", "user"}, {"content", json::array({{{"text", "Contesto lungo"}, {"cache", true}}, {{"text", "Domanda"}}})}},
     {{"role", "assistant"}, {"content", "Risposta"}},
     {{"role", "user"}, {"content", "E poi?"}}});
const std::string kConversationWire =
    R"("messages":[{"content":[{"cache_control":{"type":"ephemeral"},"text":"Contesto lungo","type":"text"},{"text":"Domanda","type":"text"}],"role":"user"},{"content":"Risposta","role":"assistant"},{"content":"E poi?","role":"user"}])";

TEST_F(PromptRuns, AConversationIsSentInsteadOfThePromptWithItsThinkingAndCachedSystem) {
    start(streamRealAnswer);
    testkit::callCommand(registry_, "run_prompt",
                         {{"executionId", "run-conv"}, {"provider", "anthropic"}, {"model", "claude-test"},
                          {"messages", kConversation},
                          {"options", {{"system", "Sii breve."}, {"cacheSystem", true}, {"thinking", {{"type", "adaptive"}, {"effort", "medium"}}}}}},
                         sink_.replyFor("run-conv"));
    EXPECT_EQ(finish("run-conv").deltas, kRealDeltas);
    ASSERT_EQ(server_->requests().size(), 1u);
    EXPECT_EQ(server_->requests()[0].body,
              R"({"max_tokens":4096,)" + kConversationWire +
                  R"(,"model":"claude-test","output_config":{"effort":"medium"},"stream":true,"system":[{"cache_control":{"type":"ephemeral"},"text":"Sii breve.","type":"text"}],"temperature":1.0,"thinking":{"type":"adaptive"}})");
}

TEST_F(PromptRuns, CountTokensOfAConversationPricesWhatTheRunSends) {
    start(respond(200, R"({"input_tokens": 7})"));
    const auto reply = testkit::callAndWait(
        registry_, "count_tokens",
        {{"provider", "anthropic"}, {"model", "claude-test"}, {"prompt", 42}, {"messages", kConversation},
         {"options", {{"maxTokens", 9000}, {"thinking", {{"type", "budget"}, {"budgetTokens", 4000}}}}}});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value().json().at("inputTokens"), 7);
    EXPECT_EQ(server_->requests().at(0).body,
              "{" + kConversationWire + R"(,"model":"claude-test","thinking":{"budget_tokens":4000,"type":"enabled"}})");
}

TEST_F(PromptRuns, AMisshapenConversationIsRejectedBeforeAnyNetworkActivity) {
    start(streamRealAnswer);
    const json bad = json::array({{{"role", "assistant"}, {"content", "Ciao"}}});
    testkit::callCommand(registry_, "run_prompt",
                         {{"executionId", "run-badconv"}, {"provider", "anthropic"}, {"model", "m"}, {"prompt", "p"},
                          {"messages", bad}, {"options", json::object()}},
                         sink_.replyFor("run-badconv"));
    const auto reply = sink_.waitForReply("run-badconv", 5s);
    ASSERT_TRUE(reply);
    ASSERT_FALSE(reply->ok());
    EXPECT_TRUE(reply->error().starts_with("argomento `messages` non valido per il comando `run_prompt`: `messages[0].role`"))
        << reply->error();
    const auto count = testkit::callAndWait(registry_, "count_tokens",
                                            {{"provider", "anthropic"}, {"model", "m"}, {"messages", "Ciao"}, {"options", json::object()}});
    EXPECT_TRUE(count.error().starts_with("argomento `messages` non valido per il comando `count_tokens`")) << count.error();
    EXPECT_EQ(server_->connectionCount(), 0);
}

TEST_F(PromptRuns, UpperCaseHttpProxyCarriesTheRequest) {
    start(streamRealAnswer);  // plays the proxy
    own_.reset();
    setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
    // Never resolved: only the proxy is contacted.
    startCommands("http://api.folioray.invalid/v1/messages");
    run("run-proxy");
    const RunOutcome out = finish("run-proxy");
    EXPECT_EQ(out.deltas, kRealDeltas);
    const auto requests = server_->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().requestLine, "POST http://api.folioray.invalid/v1/messages HTTP/1.1");
}

TEST_F(PromptRuns, NoProxyListedHostIsReachedDirectly) {
    setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(closedPort())).c_str(), 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    start(streamRealAnswer);
    run("run-direct");
    const RunOutcome out = finish("run-direct");
    EXPECT_EQ(out.deltas, kRealDeltas);
    EXPECT_EQ(server_->requests().at(0).requestLine, "POST /v1/messages HTTP/1.1");
}

TEST_F(PromptRuns, RunWithAChannelReportsThereAndNowhereElse) {
    start(streamRealAnswer);
    runOnChannel("run-ch", 7);
    const RunOutcome out = finish("run-ch", 7);
    EXPECT_EQ(out.deltas, kRealDeltas);
    std::vector<std::string> messages;
    for (const auto& d : sink_.log())
        if (d.kind == Delivery::Kind::channel) messages.push_back(d.payload.dump());
    ASSERT_EQ(messages.size(), kRealDeltas.size() + 1);
    EXPECT_EQ(messages.front(), R"({"kind":"delta","text":"Ciao, è "})");
    const auto durationMs = out.done->at("durationMs").get<std::uint64_t>();
    EXPECT_EQ(messages.back(), R"({"kind":"done","stats":{"inputTokens":25,"outputTokens":15,"durationMs":)" +
                                   std::to_string(durationMs) + R"(,"stopReason":"end_turn"}})");
    for (const auto& d : sink_.log()) EXPECT_NE(d.kind, Delivery::Kind::event) << d.name;
}

TEST_F(PromptRuns, RunWithABadChannelIsRejectedBeforeAnyRun) {
    start(streamRealAnswer);
    testkit::callCommand(registry_, "run_prompt",
                         {{"executionId", "run-badch"}, {"provider", "anthropic"}, {"model", "m"}, {"prompt", "p"},
                          {"options", json::object()}, {"onEvent", "canale"}},
                         sink_.replyFor("run-badch"));
    const auto reply = sink_.waitForReply("run-badch", 5s);
    ASSERT_TRUE(reply);
    ASSERT_FALSE(reply->ok());
    EXPECT_NE(reply->error().find("onEvent"), std::string::npos) << reply->error();
    EXPECT_EQ(server_->connectionCount(), 0);
}

std::string thinkingAnswer() {
    auto event = [](const json& data) { return testkit::sseEvent(data.at("type").get<std::string>(), data.dump()); };
    auto blockDelta = [&](int index, json delta) {
        return event({{"type", "content_block_delta"}, {"index", index}, {"delta", std::move(delta)}});
    };
    return event({{"type", "message_start"},
                  {"message", {{"usage", {{"input_tokens", 9}, {"cache_creation_input_tokens", 1500}, {"cache_read_input_tokens", 0}}}}}}) +
           event({{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "thinking"}, {"thinking", ""}}}}) +
           blockDelta(0, {{"type", "thinking_delta"}, {"thinking", "Prima "}}) +
           blockDelta(0, {{"type", "thinking_delta"}, {"thinking", "ci penso."}}) +
           blockDelta(0, {{"type", "signature_delta"}, {"signature", "EqQBCgIYAhIM"}}) +
           event({{"type", "content_block_stop"}, {"index", 0}}) +
           event({{"type", "content_block_start"}, {"index", 1}, {"content_block", {{"type", "text"}, {"text", ""}}}}) +
           blockDelta(1, {{"type", "text_delta"}, {"text", "Ecco."}}) +
           event({{"type", "message_delta"}, {"delta", {{"stop_reason", "end_turn"}}},
                  {"usage", {{"output_tokens", 20}, {"cache_read_input_tokens", 300}}}});
}

TEST_F(PromptRuns, ThinkingReachesTheChannelBeforeTheAnswerAndCacheCountsTheStats) {
    start(stream(thinkingAnswer()));
    runOnChannel("run-think", 4);
    const RunOutcome out = finish("run-think", 4);
    std::vector<std::string> messages;
    for (const auto& d : sink_.log())
        if (d.kind == Delivery::Kind::channel) messages.push_back(d.payload.dump());
    const auto durationMs = std::to_string(out.done->at("durationMs").get<std::uint64_t>());
    EXPECT_EQ(messages, (std::vector<std::string>{
                            R"({"kind":"thinking","text":"Prima "})",
                            R"({"kind":"thinking","text":"ci penso."})",
                            R"({"kind":"delta","text":"Ecco."})",
                            R"({"kind":"done","stats":{"inputTokens":9,"outputTokens":20,"durationMs":)" + durationMs +
                                R"(,"stopReason":"end_turn","cacheCreationInputTokens":1500,"cacheReadInputTokens":300}})",
                        }));
}

TEST_F(PromptRuns, NamedEventsOfAThinkingRunCarryOnlyTheAnswer) {
    start(stream(thinkingAnswer()));
    run("run-think-ev");
    const RunOutcome out = finish("run-think-ev");
    EXPECT_EQ(out.deltas, std::vector<std::string>{"Ecco."});
    EXPECT_TRUE(out.thinking.empty());
    EXPECT_EQ(out.done->at("cacheCreationInputTokens"), 1500);
    for (const auto& d : sink_.log()) EXPECT_EQ(d.name.find("thinking"), std::string::npos) << d.name;
}

TEST_F(PromptRuns, ARefusalEndsWithItsExplanationInTheStats) {
    const json refusal = {{"type", "message_delta"},
                          {"delta", {{"stop_reason", "refusal"},
                                     {"stop_details", {{"type", "refusal"}, {"category", "cyber"}, {"explanation", "Non posso aiutare con questo."}}}}},
                          {"usage", {{"output_tokens", 3}}}};
    start(stream(testkit::messageStartEvent(6) + testkit::textDeltaEvent("Dun") + testkit::sseEvent("message_delta", refusal.dump())));
    runOnChannel("run-refused", 2);
    const RunOutcome out = finish("run-refused", 2);
    EXPECT_EQ(out.deltas, std::vector<std::string>{"Dun"});
    ASSERT_TRUE(out.done);
    EXPECT_EQ(*out.done, (json{{"inputTokens", 6}, {"outputTokens", 3}, {"durationMs", out.done->at("durationMs")},
                               {"stopReason", "refusal"}, {"stopExplanation", "Non posso aiutare con questo."}}));
}

// Three runs stream side by side, each on its own channel; the middle one is
// stopped while all three are streaming.
TEST_F(PromptRuns, StoppingOneOfThreeChannelRunsLeavesTheOthersToFinish) {
    std::atomic<bool> release = false;
    start([&](const ReceivedRequest& r, ServerConnection& c) {
        const std::string tag = json::parse(r.body).at("messages").at(0).at("content");
        c.send(testkit::sseResponseHead());
        c.sendChunk(testkit::messageStartEvent(static_cast<unsigned>(tag.size())));
        int sent = 0;
        // Bounded, so that a fault cannot hang the suite.
        for (; sent < 3000 && !release && !c.stopping(); ++sent) {
            if (!c.sendChunk(testkit::textDeltaEvent(tag + std::to_string(sent)))) return;
            std::this_thread::sleep_for(10ms);
        }
        c.sendChunk(testkit::textDeltaEvent(tag + "-fine"));
        c.sendChunk(testkit::messageDeltaEvent(static_cast<unsigned>(sent), tag));
        c.endChunks();
    });
    const std::vector<std::pair<std::string, unsigned>> runs = {{"a", 1}, {"bb", 2}, {"ccc", 3}};
    for (const auto& [tag, channel] : runs) runOnChannel("run-" + tag, channel, tag);
    for (const auto& [tag, channel] : runs)
        ASSERT_TRUE(sink_.waitForEvents("channel:" + std::to_string(channel), 3, 20s)) << tag;

    ASSERT_TRUE(testkit::callAndWait(registry_, "cancel_prompt", {{"executionId", "run-bb"}}).ok());
    const std::size_t stoppedAt = outcomeOf(sink_.log(), "run-bb", 2).deltas.size();
    std::this_thread::sleep_for(100ms);  // the others keep streaming meanwhile
    release = true;

    for (const auto& [tag, channel] : {runs[0], runs[2]}) {
        const RunOutcome out = finish("run-" + tag, channel);
        ASSERT_TRUE(out.done) << tag;
        EXPECT_EQ(out.done->at("inputTokens"), tag.size());
        EXPECT_EQ(out.done->at("stopReason"), tag);
        ASSERT_GE(out.deltas.size(), 4u) << tag;
        for (std::size_t i = 0; i + 1 < out.deltas.size(); ++i) EXPECT_EQ(out.deltas[i], tag + std::to_string(i));
        EXPECT_EQ(out.deltas.back(), tag + "-fine");
        EXPECT_EQ(out.done->at("outputTokens"), out.deltas.size() - 1);
    }

    const auto stopped = sink_.waitForReply("run-bb", 20s);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->error(), "Esecuzione interrotta.");
    const RunOutcome out = outcomeOf(sink_.log(), "run-bb", 2);
    EXPECT_EQ(out.terminalEvents, 0);
    EXPECT_EQ(out.deltas.size(), stoppedAt) << "a report followed the stop";
    for (const auto& delta : out.deltas) EXPECT_TRUE(delta.starts_with("bb")) << delta;
    EXPECT_EQ(server_->connectionCount(), 3);
}

// Reads the request and never answers (bounded, so a fault cannot hang the suite).
void neverAnswer(const ReceivedRequest&, ServerConnection& c) {
    for (int i = 0; i < 3000 && !c.stopping(); ++i) std::this_thread::sleep_for(10ms);
}

TEST_F(PromptRuns, CountTokensAsksForTheRunsBodyLessWhatShapesTheAnswer) {
    start(respond(200, R"({"input_tokens": 42})"));
    const auto reply = countTokens("Scrivi un haiku", {{"maxTokens", 100}, {"temperature", 0.5}, {"system", "Sii breve."}});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value().json().dump(), R"({"inputTokens":42})");

    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    const ReceivedRequest& r = requests[0];
    EXPECT_EQ(r.requestLine, "POST /v1/messages/count_tokens HTTP/1.1");
    EXPECT_EQ(r.body,
              R"({"messages":[{"content":"Scrivi un haiku","role":"user"}],"model":"claude-test","system":"Sii breve."})");
    EXPECT_EQ(r.header("x-api-key"), kKey);
    EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(r.raw.find(kKey), r.raw.rfind(kKey)) << "key sent more than once";
}

struct CountFailureCase {
    const char* name;
    LoopbackServer::Handler handler;
    std::string error;
    bool errorIsPrefix = false;
};

void PrintTo(const CountFailureCase& c, std::ostream* os) { *os << c.name; }

class CountTokensFailures : public PromptRuns, public ::testing::WithParamInterface<CountFailureCase> {};

TEST_P(CountTokensFailures, AnswerWithTheItalianText) {
    start(GetParam().handler);
    const auto reply = countTokens();
    ASSERT_FALSE(reply.ok()) << reply.value().json().dump();
    expectErrorText(reply.error(), GetParam().error, GetParam().errorIsPrefix);
    EXPECT_EQ(reply.error().find(kKey), std::string::npos);
}

const std::string kUnreadableCount = "Risposta del provider non leggibile: manca il numero di token in ingresso";

INSTANTIATE_TEST_SUITE_P(
    Cases, CountTokensFailures,
    testing::Values(
        CountFailureCase{"Unauthorized", respond(401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"),
                         "Chiave API non valida o scaduta. Controlla Impostazioni → API Keys."},
        CountFailureCase{"RateLimited", respond(429, R"({"type":"error","error":{"type":"rate_limit_error","message":"Troppe richieste"}})"),
                         "Rate limit raggiunto: Troppe richieste"},
        CountFailureCase{"BadRequestWithProviderMessage",
                         respond(400, R"({"type":"error","error":{"type":"invalid_request_error","message":"model: not found"}})"),
                         "HTTP 400: model: not found"},
        CountFailureCase{"BrokenBody", respond(200, R"({"input_tokens": 4)"), kUnreadableCount},
        CountFailureCase{"CountOfTheWrongType", respond(200, R"({"input_tokens": "4"})"), kUnreadableCount},
        CountFailureCase{"EmptyBody", respond(200, ""), kUnreadableCount},
        CountFailureCase{"CutBody",
                         [](const ReceivedRequest&, ServerConnection& c) {
                             c.send("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"input_tokens\": 4");
                         },
                         "Connessione interrotta: ", true},
        CountFailureCase{"ClosedWithoutAnswer", [](const ReceivedRequest&, ServerConnection&) {}, "Connessione fallita: ",
                         true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PromptRuns, CountTokensRefusesWhatARunRefusesWithoutContactingTheProvider) {
    start(respond(200, R"({"input_tokens": 1})"));
    EXPECT_EQ(countTokens("Ciao", json::object(), "openai").error(), "Provider 'openai' non supportato in Fase 4");
    EXPECT_NE(countTokens("Ciao", {{"temperature", "calda"}}).error().find("temperature"), std::string::npos);
    ASSERT_TRUE(testkit::callAndWait(registry_, "delete_api_key", {{"provider", "anthropic"}}).ok());
    EXPECT_EQ(countTokens().error(), "Nessuna chiave API configurata per 'anthropic'");
    EXPECT_EQ(server_->connectionCount(), 0);
}

TEST_F(PromptRuns, CountTokensGivesUpOnAProviderThatDoesNotAnswer) {
    server_ = std::make_unique<LoopbackServer>(neverAnswer);
    own_ = registerOwnCommands(registry_, sink_, sink_, pool_,
                               OwnCommandsConfig{server_->url("/v1/messages"), TokenCountLimits{.total = 300ms, .connect = 300ms}});
    saveKey(kKey);
    const auto reply = countTokens();
    ASSERT_FALSE(reply.ok());
    EXPECT_TRUE(reply.error().starts_with("Connessione fallita: ")) << reply.error();
}

TEST_F(PromptRuns, CountTokensGoesThroughTheRunsProxy) {
    start(respond(200, R"({"input_tokens": 5})"));
    own_.reset();
    setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
    startCommands("http://api.folioray.invalid/v1/messages");
    const auto reply = countTokens();
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value().json().at("inputTokens"), 5);
    EXPECT_EQ(server_->requests().back().requestLine, "POST http://api.folioray.invalid/v1/messages/count_tokens HTTP/1.1");
}

TEST_F(PromptRuns, DestroyingTheCommandsEndsAWaitingCountQuietly) {
    start(neverAnswer);
    testkit::callCommand(registry_, "count_tokens",
                         {{"provider", "anthropic"}, {"model", "m"}, {"prompt", "p"}, {"options", json::object()}},
                         sink_.replyFor("count"));
    for (int i = 0; i < 2000 && server_->requests().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(server_->requests().size(), 1u);
    own_.reset();  // returns once the count's transfer has been abandoned
    sink_.close();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sink_.lateDeliveries(), 0);
    EXPECT_TRUE(sink_.log().empty());
}

}  // namespace
}  // namespace folioray
