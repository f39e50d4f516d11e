// list_models end to end: the real keyring (testing/with_test_keyring.sh),
// real libcurl, and a loopback server in the provider's place.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "commands/model_list.hpp"
#include "commands/own_commands.hpp"
#include "core/testing/loopback_server.hpp"
#include "core/testing/recording_event_sink.hpp"
#include "core/worker_pool.hpp"

namespace folioray {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testkit::LoopbackServer;
using testkit::ReceivedRequest;
using testkit::ServerConnection;

const std::string kKey = "sk-ant-test-models";

// The query's after_id, or "" for the first page.
std::string afterIdOf(const ReceivedRequest& r) {
    const auto at = r.requestLine.find("after_id=");
    if (at == std::string::npos) return "";
    const auto end = r.requestLine.find_first_of("& ", at);
    return r.requestLine.substr(at + 9, end - at - 9);
}

LoopbackServer::Handler respond(int status, std::string body) {
    return [=](const ReceivedRequest&, ServerConnection& c) { c.send(testkit::plainResponse(status, body)); };
}

// A provider whose list never ends: each page names a new cursor.
void endlessPages(const ReceivedRequest& r, ServerConnection& c) {
    const std::string next = afterIdOf(r) + "x";
    c.send(testkit::plainResponse(200, json{{"data", {{{"id", next}}}}, {"has_more", true}, {"last_id", next}}.dump()));
}

class ModelList : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"}) unsetenv(name);
    }
    void TearDown() override { own_.reset(); }

    void start(LoopbackServer::Handler handler, ShortCallLimits limits = {}) {
        server_ = std::make_unique<LoopbackServer>(std::move(handler));
        own_ = registerOwnCommands(registry_, sink_, sink_, pool_, OwnCommandsConfig{server_->url("/v1/messages"), {}, limits});
        const auto saved = testkit::callAndWait(registry_, "save_api_key", {{"provider", "anthropic"}, {"key", kKey}});
        ASSERT_TRUE(saved.ok()) << saved.error();
    }
    CommandResult listModels(const std::string& provider = "anthropic") {
        return testkit::callAndWait(registry_, "list_models", {{"provider", provider}});
    }

    WorkerPool pool_;
    std::unique_ptr<LoopbackServer> server_;
    CommandRegistry registry_;
    testkit::RecordingEventSink sink_;
    std::unique_ptr<OwnCommands> own_;
};

TEST_F(ModelList, FollowsEveryPageAndAnswersIdsAndNames) {
    start([](const ReceivedRequest& r, ServerConnection& c) {
        const std::string after = afterIdOf(r);
        json page;
        if (after.empty())
            page = {{"data", {{{"type", "model"}, {"id", "claude-opus-4-7"}, {"display_name", "Claude Opus 4.7"}},
                              {{"type", "model"}, {"id", "claude-sonnet-4-6"}, {"display_name", "Claude Sonnet 4.6"}}}},
                    {"has_more", true}, {"first_id", "claude-opus-4-7"}, {"last_id", "claude-sonnet-4-6"}};
        else
            page = {{"data", {{{"type", "model"}, {"id", "claude-haiku-4-5-20251001"}, {"display_name", "Claude Haiku 4.5"}}}},
                    {"has_more", false}, {"last_id", "claude-haiku-4-5-20251001"}};
        c.send(testkit::plainResponse(200, page.dump()));
    });
    const auto reply = listModels();
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value().json().dump(),
              R"([{"id":"claude-opus-4-7","name":"Claude Opus 4.7"},{"id":"claude-sonnet-4-6","name":"Claude Sonnet 4.6"},)"
              R"({"id":"claude-haiku-4-5-20251001","name":"Claude Haiku 4.5"}])");

    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "GET /v1/models?limit=1000 HTTP/1.1");
    EXPECT_EQ(requests[1].requestLine, "GET /v1/models?limit=1000&after_id=claude-sonnet-4-6 HTTP/1.1");
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("x-api-key"), kKey);
        EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
        EXPECT_TRUE(r.body.empty());
    }
}

TEST_F(ModelList, AListThatNeverEndsStopsAtThePageCap) {
    start(endlessPages);
    const auto reply = listModels();
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value().json().size(), kMaxModelPages);
    EXPECT_EQ(server_->requests().size(), kMaxModelPages);
}

TEST_F(ModelList, ACursorThatDoesNotMoveIsNotFollowedAgain) {
    start(respond(200, R"({"data":[{"id":"solo","display_name":"Solo"}],"has_more":true,"last_id":"solo"})"));
    const auto reply = listModels();
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply.value().json().size(), 2u);  // the provider's page, twice
    EXPECT_EQ(server_->requests().size(), 2u);
}

struct FailureCase {
    const char* name;
    LoopbackServer::Handler handler;
    std::string error;
    bool errorIsPrefix = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ModelListFailures : public ModelList, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ModelListFailures, AnswerWithTheItalianText) {
    start(GetParam().handler);
    const auto reply = listModels();
    ASSERT_FALSE(reply.ok()) << reply.value().json().dump();
    if (GetParam().errorIsPrefix) {
        EXPECT_TRUE(reply.error().starts_with(GetParam().error)) << reply.error();
        EXPECT_GT(reply.error().size(), GetParam().error.size());
    } else {
        EXPECT_EQ(reply.error(), GetParam().error);
    }
    EXPECT_EQ(reply.error().find(kKey), std::string::npos);
}

const std::string kUnreadable = "Risposta del provider non leggibile: manca l'elenco dei modelli";

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelListFailures,
    testing::Values(
        FailureCase{"Unauthorized", respond(401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"),
                    "Chiave API non valida o scaduta. Controlla Impostazioni → API Keys."},
        FailureCase{"RateLimited", respond(429, R"({"type":"error","error":{"type":"rate_limit_error","message":"Troppe richieste"}})"),
                    "Rate limit raggiunto: Troppe richieste"},
        FailureCase{"ServerUnavailable", respond(503, "<html>down</html>"),
                    "Errore server provider (503). Riprova fra qualche minuto."},
        FailureCase{"NotFound", respond(404, R"({"type":"error","error":{"type":"not_found_error","message":"Not found"}})"),
                    "Endpoint o modello non trovato (404)."},
        FailureCase{"UnreadableList", respond(200, R"({"models":[]})"), kUnreadable},
        FailureCase{"SecondPageFails",
                    [](const ReceivedRequest& r, ServerConnection& c) {
                        if (afterIdOf(r).empty())
                            c.send(testkit::plainResponse(200, R"({"data":[{"id":"a"}],"has_more":true,"last_id":"a"})"));
                        else
                            c.send(testkit::plainResponse(500, "{}"));
                    },
                    "Errore server provider (500). Riprova fra qualche minuto."},
        FailureCase{"CutBody",
                    [](const ReceivedRequest&, ServerConnection& c) {
                        c.send("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"data\":[");
                    },
                    "Connessione interrotta: ", true},
        FailureCase{"ClosedWithoutAnswer", [](const ReceivedRequest&, ServerConnection&) {}, "Connessione fallita: ", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelList, RefusesWhatARunRefusesWithoutContactingTheProvider) {
    start(respond(200, R"({"data":[]})"));
    EXPECT_EQ(listModels("openai").error(), "Provider 'openai' non supportato in Fase 4");
    EXPECT_EQ(testkit::callAndWait(registry_, "list_models", json::object()).error(),
              "argomento `provider` non valido per il comando `list_models`: manca la chiave obbligatoria `provider`");
    ASSERT_TRUE(testkit::callAndWait(registry_, "delete_api_key", {{"provider", "anthropic"}}).ok());
    EXPECT_EQ(listModels().error(), "Nessuna chiave API configurata per 'anthropic'");
    EXPECT_EQ(server_->connectionCount(), 0);
}

TEST_F(ModelList, GivesUpOnAProviderThatDoesNotAnswer) {
    start([](const ReceivedRequest&, ServerConnection& c) {
        for (int i = 0; i < 3000 && !c.stopping(); ++i) std::this_thread::sleep_for(10ms);
    }, ShortCallLimits{.total = 300ms, .connect = 300ms});
    const auto reply = listModels();
    ASSERT_FALSE(reply.ok());
    EXPECT_TRUE(reply.error().starts_with("Connessione fallita: ")) << reply.error();
}

// Slow pages share one time limit: the list as a whole gives up.
TEST_F(ModelList, TheTimeLimitHoldsForAllPagesTogether) {
    start([](const ReceivedRequest& r, ServerConnection& c) {
        std::this_thread::sleep_for(150ms);
        endlessPages(r, c);
    }, ShortCallLimits{.total = 400ms, .connect = 400ms});
    const auto started = std::chrono::steady_clock::now();
    const auto reply = listModels();
    ASSERT_FALSE(reply.ok());
    EXPECT_LT(server_->requests().size(), 5u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

}  // namespace
}  // namespace folioray
