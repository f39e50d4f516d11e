// Providers other than Anthropic, the network settings and the debug log,
// end to end: the real keyring (testing/with_test_keyring.sh), real libcurl,
// loopback servers in the places of the provider and the proxy.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "commands/own_commands.hpp"
#include "commands/testing/messages_api_responses.hpp"
#include "core/http_client.hpp"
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
namespace fs = std::filesystem;

const std::string kKey = "sk-local-test-93be71";
const std::string kAnthropicKey = "sk-ant-test-4d2c88";
const std::string kProxyPassword = "pw-proxy-61aa0f";

const char* const kProxyVariables[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                                       "ALL_PROXY",   "all_proxy",   "NO_PROXY",   "no_proxy"};

std::string chunkEvent(const json& delta, const json& finish = nullptr) {
    return "data: " + json{{"object", "chat.completion.chunk"}, {"choices", {{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}}}}.dump() +
           "\n\n";
}

std::string usageEvent(int prompt, int completion) {
    return "data: " + json{{"choices", json::array()}, {"usage", {{"prompt_tokens", prompt}, {"completion_tokens", completion}}}}.dump() +
           "\n\n";
}

void streamChatAnswer(const ReceivedRequest&, ServerConnection& c) {
    c.send(testkit::sseResponseHead());
    c.sendChunk(chunkEvent({{"role", "assistant"}, {"content", ""}}));
    c.sendChunk(chunkEvent({{"reasoning_content", "Ci penso."}}));
    c.sendChunk(chunkEvent({{"content", "Ciao, "}}));
    c.sendChunk(chunkEvent({{"content", "è così"}}));
    c.sendChunk(chunkEvent(json::object(), "stop"));
    c.sendChunk(usageEvent(12, 7));
    c.sendChunk("data: [DONE]\n\n");
    c.endChunks();
}

LoopbackServer::Handler respond(int status, std::string body) {
    return [status, body = std::move(body)](const ReceivedRequest&, ServerConnection& c) {
        c.send(testkit::plainResponse(status, body));
    };
}

int closedPort() { return testkit::closedLoopbackPort(); }

// What one run sent on its channel.
struct Channel {
    std::vector<std::string> deltas;
    std::vector<std::string> thinking;
    std::optional<json> done;
    std::optional<std::string> error;
};

class Providers : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kProxyVariables) unsetenv(name);
        sharedHttpClient().configure({});
        anthropic_ = std::make_unique<LoopbackServer>(respond(500, "{}"));
        own_ = registerOwnCommands(registry_, sink_, sink_, pool_, OwnCommandsConfig{anthropic_->url("/v1/messages")});
    }
    void TearDown() override {
        own_.reset();
        sharedHttpClient().configure({});
        for (const char* name : kProxyVariables) unsetenv(name);
    }

    CommandResult call(const std::string& name, json args) { return testkit::callAndWait(registry_, name, std::move(args)); }

    void saveKey(const std::string& provider, const std::string& key, std::optional<std::string> baseUrl) {
        json args = {{"provider", provider}, {"key", key}};
        if (baseUrl) args["baseUrl"] = *baseUrl;
        const auto r = call("save_api_key", args);
        ASSERT_TRUE(r.ok()) << r.error();
    }

    static json endpoint(const std::string& baseUrl, bool keyRequired = true, const char* protocol = "openai-compatible") {
        return {{"protocol", protocol}, {"baseUrl", baseUrl}, {"keyRequired", keyRequired}};
    }

    void run(const std::string& id, unsigned channel, const std::string& provider, std::optional<json> where,
             json options = json::object()) {
        json args = {{"executionId", id}, {"provider", provider}, {"model", "llama3"}, {"prompt", "Ciao"},
                     {"options", std::move(options)}, {"onEvent", {{"__channel__", channel}}}};
        if (where) args["endpoint"] = *where;
        testkit::callCommand(registry_, "run_prompt", std::move(args), sink_.replyFor(id));
    }

    Channel finish(const std::string& id, unsigned channel) {
        EXPECT_TRUE(sink_.waitForReply(id)) << "no answer for " << id;
        Channel out;
        for (const auto& d : sink_.log()) {
            if (d.kind != Delivery::Kind::channel || d.name != "channel:" + std::to_string(channel)) continue;
            const std::string kind = d.payload.at("kind");
            if (kind == "delta") out.deltas.push_back(d.payload.at("text"));
            else if (kind == "thinking") out.thinking.push_back(d.payload.at("text"));
            else if (kind == "done") out.done = d.payload.at("stats");
            else if (kind == "error") out.error = d.payload.at("error");
        }
        return out;
    }

    void setNetwork(json proxy, int idle = 0, bool log = false, int connect = 15) {
        const auto r = call("set_network_settings", {{"proxy", std::move(proxy)}, {"connectTimeoutSeconds", connect},
                                                     {"idleTimeoutSeconds", idle}, {"debugLog", log}});
        ASSERT_TRUE(r.ok()) << r.error();
    }

    WorkerPool pool_;
    std::unique_ptr<LoopbackServer> anthropic_;  // the configured endpoint
    CommandRegistry registry_;
    testkit::RecordingEventSink sink_;
    std::unique_ptr<OwnCommands> own_;
};

TEST_F(Providers, AnOpenAiCompatibleRunStreamsTextThinkingAndUsage) {
    LoopbackServer server(streamChatAnswer);
    saveKey("locale", kKey, server.url("/v1/"));
    run("r1", 1, "locale", endpoint(server.url("/v1")), {{"system", "Sii breve."}, {"maxTokens", 64},
                                                         {"thinking", {{"type", "adaptive"}}}});
    const Channel out = finish("r1", 1);
    ASSERT_FALSE(out.error) << *out.error;
    EXPECT_EQ(out.deltas, (std::vector<std::string>{"Ciao, ", "è così"}));
    EXPECT_EQ(out.thinking, std::vector<std::string>{"Ci penso."});
    ASSERT_TRUE(out.done);
    EXPECT_EQ(out.done->at("inputTokens"), 12);
    EXPECT_EQ(out.done->at("outputTokens"), 7);
    EXPECT_EQ(out.done->at("stopReason"), "end_turn");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "POST /v1/chat/completions HTTP/1.1");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer " + kKey);
    EXPECT_EQ(requests[0].header("x-api-key"), "");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[0].body,
              R"({"max_tokens":64,"messages":[{"content":"Sii breve.","role":"system"},{"content":"Ciao","role":"user"}],"model":"llama3","stream":true,"stream_options":{"include_usage":true},"temperature":1.0})");
    EXPECT_EQ(anthropic_->connectionCount(), 0);
}

TEST_F(Providers, AKeyIsSentOnlyToTheAddressItWasSavedFor) {
    LoopbackServer server(streamChatAnswer);
    const std::string binding = "La chiave di «locale» è stata salvata per un altro indirizzo: salvala di nuovo in Impostazioni.";
    struct Case {
        const char* name;
        std::optional<std::string> savedFor;
    };
    const Case cases[] = {{"another address", "http://127.0.0.1:1/v1"}, {"no address", std::nullopt}};
    unsigned channel = 10;
    for (const auto& c : cases) {
        saveKey("locale", kKey, c.savedFor);
        run(c.name, ++channel, "locale", endpoint(server.url("/v1")));
        EXPECT_EQ(finish(c.name, channel).error, binding) << c.name;
    }
    EXPECT_EQ(server.connectionCount(), 0);
    // Counts and model lists keep the same rule.
    const auto models = call("list_models", {{"provider", "locale"}, {"endpoint", endpoint(server.url("/v1"))}});
    EXPECT_EQ(models.error(), binding);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(Providers, TheAnthropicKeyGoesOnlyToTheConfiguredEndpoint) {
    own_.reset();
    anthropic_ = std::make_unique<LoopbackServer>([](const ReceivedRequest&, ServerConnection& c) {
        c.send(testkit::sseResponseHead());
        c.sendChunk(testkit::messageStartEvent(3) + testkit::textDeltaEvent("ok") + testkit::messageDeltaEvent(1, "end_turn"));
        c.endChunks();
    });
    own_ = registerOwnCommands(registry_, sink_, sink_, pool_, OwnCommandsConfig{anthropic_->url("/v1/messages")});
    LoopbackServer elsewhere(streamChatAnswer);
    saveKey("anthropic", kAnthropicKey, elsewhere.url("/v1"));
    run("a1", 20, "anthropic", endpoint(elsewhere.url("/v1"), false, "anthropic"));
    const Channel out = finish("a1", 20);
    EXPECT_EQ(out.deltas, std::vector<std::string>{"ok"});
    EXPECT_EQ(elsewhere.connectionCount(), 0);
    ASSERT_EQ(anthropic_->requests().size(), 1u);
    EXPECT_EQ(anthropic_->requests()[0].header("x-api-key"), kAnthropicKey);
}

TEST_F(Providers, AnEndpointThatNeedsNoKeyGetsNone) {
    LoopbackServer server(streamChatAnswer);
    saveKey("ollama", kKey, server.url("/v1"));
    run("n1", 30, "ollama", endpoint(server.url("/v1"), false));
    EXPECT_TRUE(finish("n1", 30).done);
    const auto r = server.requests().at(0);
    EXPECT_EQ(r.header("authorization"), "");
    EXPECT_EQ(r.raw.find(kKey), std::string::npos);
}

TEST_F(Providers, TheProxyIdIsNotAProvider) {
    LoopbackServer server(streamChatAnswer);
    EXPECT_EQ(call("save_api_key", {{"provider", "proxy"}, {"key", "x"}, {"baseUrl", server.url("/v1")}}).error(),
              "Il nome «proxy» è riservato: scegli un altro identificativo per il provider.");
    ASSERT_TRUE(call("save_proxy_password", {{"password", kProxyPassword}}).ok());
    run("p1", 31, "proxy", endpoint(server.url("/v1")));
    EXPECT_EQ(finish("p1", 31).error, "Il nome «proxy» è riservato: scegli un altro identificativo per il provider.");
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(Providers, StatusErrorsSpeakItalian) {
    const std::tuple<int, std::string, std::string> cases[] = {
        {401, R"({"error":{"message":"bad key"}})", "Chiave API non valida o scaduta. Controlla Impostazioni → API Keys."},
        {404, R"({"error":{"message":"model not found"}})", "Endpoint o modello non trovato (404)."},
        {429, R"({"error":{"message":"Rallenta"}})", "Rate limit raggiunto: Rallenta"},
        {503, "", "Errore server provider (503). Riprova fra qualche minuto."},
        {400, R"({"error":"model 'x' not found, try pulling it first"})", "HTTP 400: model 'x' not found, try pulling it first"},
    };
    unsigned channel = 40;
    for (const auto& [status, body, message] : cases) {
        LoopbackServer server(respond(status, body));
        saveKey("locale", kKey, server.url("/v1"));
        const std::string id = "s" + std::to_string(status);
        run(id, ++channel, "locale", endpoint(server.url("/v1")));
        EXPECT_EQ(finish(id, channel).error, message) << status;
    }
}

TEST_F(Providers, ALocalServerThatRefusesIsNamed) {
    const std::string base = "http://127.0.0.1:" + std::to_string(closedPort()) + "/v1";
    run("d1", 50, "locale", endpoint(base, false));
    EXPECT_EQ(finish("d1", 50).error, "Il server locale non risponde su " + base + ".");
    const auto models = call("list_models", {{"provider", "locale"}, {"endpoint", endpoint(base, false)}});
    EXPECT_EQ(models.error(), "Il server locale non risponde su " + base + ".");
}

TEST_F(Providers, StoppingARunClosesItsConnection) {
    std::atomic<bool> clientGone = false;
    LoopbackServer server([&](const ReceivedRequest&, ServerConnection& c) {
        c.send(testkit::sseResponseHead());
        for (int i = 0; i < 3000 && !c.stopping(); ++i) {
            if (!c.sendChunk(chunkEvent({{"content", "x"}}))) {
                clientGone = true;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    run("c1", 60, "locale", endpoint(server.url("/v1"), false));
    ASSERT_TRUE(sink_.waitForEvents("channel:60", 2, 20s));
    ASSERT_TRUE(call("cancel_prompt", {{"executionId", "c1"}}).ok());
    const auto reply = sink_.waitForReply("c1", 20s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error(), "Esecuzione interrotta.");
    for (int i = 0; i < 300 && !clientGone; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(clientGone);
}

TEST_F(Providers, TheIdleLimitEndsASilentRunWithItsMessage) {
    LoopbackServer server([](const ReceivedRequest&, ServerConnection& c) {
        c.send(testkit::sseResponseHead());
        c.sendChunk(chunkEvent({{"content", "inizio"}}));
        for (int i = 0; i < 3000 && !c.stopping(); ++i) std::this_thread::sleep_for(10ms);
    });
    setNetwork({{"mode", "none"}}, /*idle=*/2);
    const auto start = std::chrono::steady_clock::now();
    run("i1", 70, "locale", endpoint(server.url("/v1"), false));
    const Channel out = finish("i1", 70);
    EXPECT_EQ(out.deltas, std::vector<std::string>{"inizio"});
    EXPECT_EQ(out.error, "Nessun dato dal server per 2 secondi: trasferimento interrotto.");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 6s);
}

TEST_F(Providers, CountsAreNotOfferedAndModelsAreListedByTheirIds) {
    LoopbackServer server(respond(200, R"({"object":"list","data":[{"id":"llama3:8b","object":"model"},{"id":"qwen2.5","display_name":"Qwen"},{"object":"model"}]})"));
    saveKey("locale", kKey, server.url("/v1"));
    const auto count = call("count_tokens", {{"provider", "locale"}, {"model", "m"}, {"prompt", "Ciao"},
                                             {"options", json::object()}, {"endpoint", endpoint(server.url("/v1"))}});
    EXPECT_EQ(count.error(), "Conteggio dei token non disponibile per questo provider.");
    EXPECT_EQ(server.connectionCount(), 0);

    const auto models = call("list_models", {{"provider", "locale"}, {"endpoint", endpoint(server.url("/v1"))}});
    ASSERT_TRUE(models.ok()) << models.error();
    EXPECT_EQ(models.value().json(), (json{{{"id", "llama3:8b"}, {"name", "llama3:8b"}}, {{"id", "qwen2.5"}, {"name", "qwen2.5"}}}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].requestLine, "GET /v1/models HTTP/1.1");
    EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer " + kKey);
}

TEST_F(Providers, TheProxySettingCarriesRequestsAndNoneBypassesTheEnvironment) {
    LoopbackServer proxy(streamChatAnswer);
    ASSERT_TRUE(call("save_proxy_password", {{"password", kProxyPassword}}).ok());
    setNetwork({{"mode", "url"}, {"url", "http://ada@127.0.0.1:" + std::to_string(proxy.port())}});
    // Never resolved: only the proxy is contacted.
    run("x1", 80, "remoto", endpoint("http://llm.folioray.invalid/v1", false));
    EXPECT_TRUE(finish("x1", 80).done);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].requestLine, "POST http://llm.folioray.invalid/v1/chat/completions HTTP/1.1");
    EXPECT_EQ(proxy.requests()[0].header("proxy-authorization"), "Basic YWRhOnB3LXByb3h5LTYxYWEwZg==");

    LoopbackServer direct(streamChatAnswer);
    setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    setNetwork({{"mode", "none"}});
    run("x2", 81, "locale", endpoint(direct.url("/v1"), false));
    EXPECT_TRUE(finish("x2", 81).done);
    EXPECT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(direct.requests().size(), 1u);
}

TEST_F(Providers, BadNetworkSettingsAreRefusedAndKeepTheOldOnes) {
    setNetwork({{"mode", "none"}}, 5);
    const auto r = call("set_network_settings", {{"proxy", {{"mode", "url"}, {"url", "http://ada:segreto@proxy:1"}}},
                                                 {"connectTimeoutSeconds", 5}, {"idleTimeoutSeconds", 0}, {"debugLog", false}});
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("set_network_settings"), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find("segreto"), std::string::npos) << r.error();
    EXPECT_EQ(sharedHttpClient().settings().idleTimeout, 5s);
    EXPECT_EQ(sharedHttpClient().settings().proxyMode, ProxyMode::none);
}

std::string readAll(const fs::path& folder) {
    std::string all;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        all += s.str();
    }
    return all;
}

TEST_F(Providers, TheDebugLogNamesEachRequestAndNoSecret) {
    const auto folder = call("log_folder", json::object());
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(folder.value().json(), sharedHttpClient().logFolder().string());
    EXPECT_TRUE(folder.value().json().get<std::string>().ends_with("folioray/logs"));
    fs::remove_all(sharedHttpClient().logFolder());

    LoopbackServer server(streamChatAnswer);
    LoopbackServer proxy(streamChatAnswer);
    saveKey("locale", kKey, server.url("/v1"));
    saveKey("anthropic", kAnthropicKey, std::nullopt);
    ASSERT_TRUE(call("save_proxy_password", {{"password", kProxyPassword}}).ok());
    setNetwork({{"mode", "none"}}, 0, /*log=*/true);
    run("l1", 90, "locale", endpoint(server.url("/v1")));
    finish("l1", 90);
    run("l2", 91, "anthropic", std::nullopt);
    finish("l2", 91);
    setNetwork({{"mode", "url"}, {"url", "http://ada@127.0.0.1:" + std::to_string(proxy.port())}}, 0, true);
    run("l3", 92, "remoto", endpoint("http://llm.folioray.invalid/v1", false));
    finish("l3", 92);

    const std::string log = readAll(sharedHttpClient().logFolder());
    EXPECT_NE(log.find("POST " + server.url("/v1/chat/completions") + " status=200"), std::string::npos) << log;
    EXPECT_NE(log.find("events=data:6,[DONE]:1"), std::string::npos) << log;
    EXPECT_NE(log.find("POST " + anthropic_->url("/v1/messages")), std::string::npos) << log;
    EXPECT_NE(log.find("POST http://llm.folioray.invalid/v1/chat/completions status=200"), std::string::npos) << log;
    EXPECT_NE(log.find("proxy=yes"), std::string::npos) << log;
    for (const std::string& secret : {kKey, kAnthropicKey, kProxyPassword, std::string("YWRhOnB3LXByb3h5")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace folioray
