// The client against loopback servers: time-outs, proxies, stop and the
// debug log, with real libcurl.
#include "core/http_client.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/testing/loopback_server.hpp"

namespace folioray {
namespace {

using namespace std::chrono_literals;
using testkit::LoopbackServer;
using testkit::ReceivedRequest;
using testkit::ServerConnection;
namespace fs = std::filesystem;

const char* const kProxyVariables[] = {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                                       "ALL_PROXY",   "all_proxy",   "NO_PROXY",   "no_proxy"};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void answerOk(const ReceivedRequest&, ServerConnection& c) { c.send(testkit::plainResponse(200, "{\"ok\":true}")); }

class Client : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kProxyVariables) unsetenv(name);
        folder_ = fs::temp_directory_path() / ("folioray-http-" + std::to_string(getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        client_ = std::make_unique<HttpClient>(folder_);
    }
    void TearDown() override {
        for (const char* name : kProxyVariables) unsetenv(name);
        fs::remove_all(folder_);
    }

    HttpOutcome get(const std::string& url, std::string* body = nullptr, std::stop_token stop = {},
                    std::vector<SecretString> headers = {}) {
        HttpRequest request;
        request.url = url;
        request.headers = std::move(headers);
        std::string ignored;
        return client_->perform(request, collectBody(body ? *body : ignored, 1 << 20), stop);
    }

    void configure(ProxyMode mode, std::string proxyUrl = {}, std::chrono::seconds idle = 0s, bool log = false,
                   std::chrono::seconds connect = 15s) {
        client_->configure(NetworkSettings{mode, std::move(proxyUrl), connect, idle, log});
    }

    fs::path folder_;
    std::unique_ptr<HttpClient> client_;
};

TEST_F(Client, IdleLimitEndsASilentAnswerInAboutItsTime) {
    LoopbackServer server([](const ReceivedRequest&, ServerConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
        c.sendChunk("data: one\n\n");
        while (!c.stopping()) std::this_thread::sleep_for(20ms);
    });
    configure(ProxyMode::none, {}, 2s);
    const auto start = std::chrono::steady_clock::now();
    std::string body;
    const HttpOutcome outcome = get(server.url("/stream"), &body);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.end, HttpEnd::idleTimeout);
    EXPECT_EQ(outcome.plan.idle, 2s);
    EXPECT_EQ(body, "data: one\n\n");
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 5s);
}

TEST_F(Client, BytesThatKeepComingKeepTheTransferAlive) {
    LoopbackServer server([](const ReceivedRequest&, ServerConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        for (int i = 0; i < 6; ++i) {
            std::this_thread::sleep_for(500ms);
            c.sendChunk(".");
        }
        c.endChunks();
    });
    configure(ProxyMode::none, {}, 2s);
    std::string body;
    EXPECT_EQ(get(server.url("/slow"), &body).end, HttpEnd::completed);
    EXPECT_EQ(body, "......");
}

TEST_F(Client, StopEndsAWaitingTransferAtOnce) {
    LoopbackServer server([](const ReceivedRequest&, ServerConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        while (!c.stopping()) std::this_thread::sleep_for(20ms);
    });
    configure(ProxyMode::none, {}, 60s);
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get(server.url("/held"), nullptr, stop.get_token()).end, HttpEnd::stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    stopper.join();
}

// A listening socket whose backlog is full: a connection to it waits.
class Unanswered {
public:
    Unanswered() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 0);
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers_.push_back(c);
        }
    }
    ~Unanswered() {
        for (int c : fillers_) close(c);
        close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_;
    int port_;
    std::vector<int> fillers_;
};

TEST_F(Client, ConnectLimitEndsAConnectionThatIsNotAccepted) {
    Unanswered server;
    configure(ProxyMode::none, {}, 0s, false, 1s);
    const auto start = std::chrono::steady_clock::now();
    const HttpOutcome outcome = get("http://127.0.0.1:" + std::to_string(server.port()) + "/");
    EXPECT_EQ(outcome.end, HttpEnd::connectTimeout) << outcome.clientText;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

TEST_F(Client, ProxyUrlCarriesTheRequestWithTheStoredPassword) {
    setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);  // must not be used
    LoopbackServer proxy(answerOk);
    configure(ProxyMode::url, "http://ada@127.0.0.1:" + std::to_string(proxy.port()));
    client_->setProxyPasswordSource(std::make_shared<const ProxyPasswordSource>(
        [](std::stop_token) { return std::optional<SecretString>(SecretString(std::string("pw-segreta"))); }));
    const HttpOutcome outcome = get("http://api.folioray.invalid/v1/models");
    EXPECT_EQ(outcome.end, HttpEnd::completed) << outcome.clientText;
    EXPECT_TRUE(outcome.viaProxy);
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET http://api.folioray.invalid/v1/models HTTP/1.1");
    EXPECT_EQ(requests[0].header("proxy-authorization"), "Basic YWRhOnB3LXNlZ3JldGE=");  // ada:pw-segreta
}

TEST_F(Client, NoneGoesDirectEvenWhenTheEnvironmentNamesAProxy) {
    LoopbackServer proxy(answerOk);
    LoopbackServer target(answerOk);
    setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    configure(ProxyMode::none);
    EXPECT_EQ(get(target.url("/x")).end, HttpEnd::completed);
    EXPECT_EQ(proxy.connectionCount(), 0);
    EXPECT_EQ(target.requests().at(0).requestLine, "GET /x HTTP/1.1");

    configure(ProxyMode::system);
    const HttpOutcome viaEnvironment = get("http://api.folioray.invalid/y");
    EXPECT_EQ(viaEnvironment.end, HttpEnd::completed);
    EXPECT_EQ(proxy.requests().at(0).requestLine, "GET http://api.folioray.invalid/y HTTP/1.1");
}

TEST_F(Client, DebugLogRecordsEachRequestWithoutItsSecrets) {
    const std::string key = "sk-test-log-5f1e2d";
    LoopbackServer server([](const ReceivedRequest&, ServerConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
        c.sendChunk("event: message_start\ndata: {}\n\nevent: content_block_delta\ndata: {}\n\n");
        c.sendChunk("event: content_block_delta\ndata: {}\n\nevent: message_stop\ndata: {}\n\n");
        c.endChunks();
    });
    configure(ProxyMode::none, {}, 0s, /*log=*/true);
    std::vector<SecretString> headers;
    headers.emplace_back("x-api-key: " + key);
    headers.emplace_back("Authorization: Bearer " + key);
    EXPECT_EQ(get("http://user:" + key + "@127.0.0.1:" + std::to_string(server.port()) + "/v1/messages?beta=true",
                  nullptr, {}, std::move(headers))
                  .end,
              HttpEnd::completed);
    configure(ProxyMode::none, {}, 0s, /*log=*/false);
    get(server.url("/not-logged"));

    const std::string log = readFile(folder_ / "http.log");
    EXPECT_NE(log.find("GET http://127.0.0.1:" + std::to_string(server.port()) + "/v1/messages?beta=true status=200"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("events=message_start:1,content_block_delta:2,message_stop:1"), std::string::npos) << log;
    EXPECT_NE(log.find("first_byte="), std::string::npos);
    EXPECT_EQ(log.find(key), std::string::npos) << log;
    EXPECT_EQ(log.find("user"), std::string::npos) << log;
    EXPECT_EQ(log.find("not-logged"), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST(HttpLogFile, RotatesPastItsCapAndKeepsAtMostTwoFiles) {
    const fs::path folder = fs::temp_directory_path() / ("folioray-log-rotation-" + std::to_string(getpid()));
    fs::remove_all(folder);
    HttpLog log(folder);
    const std::string line(100 * 1024, 'x');
    for (int i = 0; i < 25; ++i) log.append(line + std::to_string(i));
    ASSERT_TRUE(fs::exists(folder / "http.log.1"));
    EXPECT_LE(fs::file_size(folder / "http.log"), HttpLog::kDefaultCap);
    EXPECT_LE(fs::file_size(folder / "http.log.1"), HttpLog::kDefaultCap);
    EXPECT_GT(fs::file_size(folder / "http.log.1"), HttpLog::kDefaultCap - line.size() - 8);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 2u);
    // The newest line is in the current file, the one before the cut in the old one.
    EXPECT_NE(readFile(folder / "http.log").find("x24\n"), std::string::npos);
    EXPECT_EQ(fs::status(folder / "http.log").permissions() & fs::perms::others_read, fs::perms::none);
    fs::remove_all(folder);
}

TEST(SseEventTallies, NameEachEventOnce) {
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::pair<std::string, unsigned>> counts;
    };
    const Case cases[] = {
        {{"event: ping\ndata: {}\n\nevent: ping\r\ndata: {}\r\n\r\n"}, {{"ping", 2}}},
        {{"data: {\"choices\":[]}\n\n", "data: {\"choices\":[]}\n\nda", "ta: [DONE]\n\n"}, {{"data", 2}, {"[DONE]", 1}}},
        {{"data: {\"error\":{\"message\":\"x\"}}\n\n"}, {{"error", 1}}},
        {{"data: a\ndata: b\n\n: comment\n\n"}, {{"data", 1}}},
    };
    for (const auto& c : cases) {
        SseEventTally tally;
        for (const auto& chunk : c.chunks) tally.feed(chunk);
        EXPECT_EQ(tally.counts(), c.counts) << c.chunks.front();
    }
}

}  // namespace
}  // namespace folioray
