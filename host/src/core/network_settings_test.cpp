#include "core/network_settings.hpp"

#include <gtest/gtest.h>

#include <map>

#include "core/url_parts.hpp"

namespace folioray {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct PlanCase {
    const char* name;
    NetworkSettings settings;
    TransferLimits limits;
    const char* url;
    std::map<std::string, std::string> env;
    TransferPlan plan;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

NetworkSettings proxied(ProxyMode mode, std::string url = {}) {
    NetworkSettings s;
    s.proxyMode = mode;
    s.proxyUrl = std::move(url);
    return s;
}

NetworkSettings timed(std::chrono::seconds connect, std::chrono::seconds idle) {
    NetworkSettings s;
    s.connectTimeout = connect;
    s.idleTimeout = idle;
    return s;
}

const std::map<std::string, std::string> kProxyEnv = {{"HTTPS_PROXY", "http://env-proxy:3128"},
                                                      {"NO_PROXY", "localhost"}};

class TransferPlans : public testing::TestWithParam<PlanCase> {};

TEST_P(TransferPlans, FollowTheSettingsAndTheRequestsOwnLimits) {
    const auto& c = GetParam();
    const TransferPlan plan = planTransfer(c.settings, c.limits, c.url, [&](const char* name) -> std::optional<std::string> {
        auto it = c.env.find(name);
        if (it == c.env.end()) return std::nullopt;
        return it->second;
    });
    EXPECT_EQ(plan.proxy, c.plan.proxy);
    EXPECT_EQ(plan.noProxy, c.plan.noProxy);
    EXPECT_EQ(plan.proxyUser, c.plan.proxyUser);
    EXPECT_EQ(plan.connect, c.plan.connect);
    EXPECT_EQ(plan.idle, c.plan.idle);
    EXPECT_EQ(plan.total, c.plan.total);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferPlans,
    testing::Values(
        PlanCase{"DefaultsUseTheEnvironment", {}, {}, "https://api.example", kProxyEnv,
                 {"http://env-proxy:3128", "localhost", "", 15s, 0s, 0ms}},
        PlanCase{"NoneIgnoresTheEnvironment", proxied(ProxyMode::none), {}, "https://api.example", kProxyEnv,
                 {"", "", "", 15s, 0s, 0ms}},
        PlanCase{"UrlGoesThroughItWithoutTheEnvironmentsExceptions",
                 proxied(ProxyMode::url, "http://corp:8080"), {}, "https://api.example", kProxyEnv,
                 {"http://corp:8080", "", "", 15s, 0s, 0ms}},
        PlanCase{"UrlUserIsTakenOutOfTheProxyAddress", proxied(ProxyMode::url, "http://mario%40rossi@corp:8080/"),
                 {}, "http://localhost:1234", {}, {"http://corp:8080/", "", "mario@rossi", 15s, 0s, 0ms}},
        PlanCase{"UserConnectLimitApplies", timed(3s, 0s), {}, "https://a", {}, {"", "", "", 3s, 0s, 0ms}},
        PlanCase{"ShortCallConnectCapsTheUsers", timed(30s, 0s), {.total = 20s, .connect = 10s, .idleWhenOff = {}},
                 "https://a", {}, {"", "", "", 10s, 0s, 20s}},
        PlanCase{"TotalBelowConnectCapsIt", timed(15s, 0s), {.total = 500ms, .connect = {}, .idleWhenOff = {}},
                 "https://a", {}, {"", "", "", 500ms, 0s, 500ms}},
        PlanCase{"UserIdleWins", timed(15s, 5s), {.total = {}, .connect = {}, .idleWhenOff = 60s}, "https://a", {},
                 {"", "", "", 15s, 5s, 0ms}},
        PlanCase{"RequestsOwnIdleWhileTheUsersIsOff", timed(15s, 0s),
                 {.total = {}, .connect = {}, .idleWhenOff = 60s}, "https://a", {}, {"", "", "", 15s, 60s, 0ms}},
        PlanCase{"RequestsCapShortensALongerUserIdle", timed(15s, 120s),
                 {.total = {}, .connect = {}, .idleWhenOff = 30s, .idleAtMost = 30s}, "https://a", {},
                 {"", "", "", 15s, 30s, 0ms}},
        PlanCase{"RequestsCapLeavesAShorterUserIdle", timed(15s, 10s),
                 {.total = {}, .connect = {}, .idleWhenOff = 30s, .idleAtMost = 30s}, "https://a", {},
                 {"", "", "", 15s, 10s, 0ms}},
        PlanCase{"RequestsCapAppliesWhileTheUsersIsOff", timed(15s, 0s),
                 {.total = {}, .connect = {}, .idleWhenOff = {}, .idleAtMost = 30s}, "https://a", {},
                 {"", "", "", 15s, 30s, 0ms}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SettingsCase {
    const char* name;
    const char* args;
    std::optional<NetworkSettings> read;  // nothing: refused
    const char* errorPart;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class PageSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(PageSettings, AreReadStrictly) {
    const auto& c = GetParam();
    NetworkSettings out;
    try {
        readNetworkSettings(json::parse(c.args), out);
        ASSERT_TRUE(c.read) << "accepted";
        EXPECT_EQ(out, *c.read);
    } catch (const JsonShapeError& e) {
        ASSERT_FALSE(c.read) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.errorPart), std::string::npos) << e.what();
    }
}

NetworkSettings full(ProxyMode mode, std::string url, int connect, int idle, bool log) {
    return NetworkSettings{mode, std::move(url), std::chrono::seconds(connect), std::chrono::seconds(idle), log};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageSettings,
    testing::Values(
        SettingsCase{"System", R"({"proxy":{"mode":"system"},"connectTimeoutSeconds":15,"idleTimeoutSeconds":0,"debugLog":false})",
                     full(ProxyMode::system, "", 15, 0, false), ""},
        SettingsCase{"UrlWithUser", R"({"proxy":{"mode":"url","url":"http://ada@proxy:3128"},"connectTimeoutSeconds":5,"idleTimeoutSeconds":30.0,"debugLog":true})",
                     full(ProxyMode::url, "http://ada@proxy:3128", 5, 30, true), ""},
        SettingsCase{"PasswordInTheUrl", R"({"proxy":{"mode":"url","url":"http://ada:segreto@proxy:3128"},"connectTimeoutSeconds":5,"idleTimeoutSeconds":0,"debugLog":false})",
                     std::nullopt, "password del proxy"},
        SettingsCase{"UrlMissing", R"({"proxy":{"mode":"url"},"connectTimeoutSeconds":5,"idleTimeoutSeconds":0,"debugLog":false})",
                     std::nullopt, "url"},
        SettingsCase{"NotAProxyAddress", R"({"proxy":{"mode":"url","url":"ftp://proxy"},"connectTimeoutSeconds":5,"idleTimeoutSeconds":0,"debugLog":false})",
                     std::nullopt, "proxy.url"},
        SettingsCase{"UnknownMode", R"({"proxy":{"mode":"auto"},"connectTimeoutSeconds":5,"idleTimeoutSeconds":0,"debugLog":false})",
                     std::nullopt, "proxy.mode"},
        SettingsCase{"ZeroConnect", R"({"proxy":{"mode":"none"},"connectTimeoutSeconds":0,"idleTimeoutSeconds":0,"debugLog":false})",
                     std::nullopt, "connectTimeoutSeconds"},
        SettingsCase{"FractionalIdle", R"({"proxy":{"mode":"none"},"connectTimeoutSeconds":5,"idleTimeoutSeconds":1.5,"debugLog":false})",
                     std::nullopt, "idleTimeoutSeconds"},
        SettingsCase{"NegativeIdle", R"({"proxy":{"mode":"none"},"connectTimeoutSeconds":5,"idleTimeoutSeconds":-1,"debugLog":false})",
                     std::nullopt, "idleTimeoutSeconds"},
        SettingsCase{"DebugLogMissing", R"({"proxy":{"mode":"none"},"connectTimeoutSeconds":5,"idleTimeoutSeconds":0})",
                     std::nullopt, "debugLog"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeoutMessages, SayTheLimitInSeconds) {
    EXPECT_EQ(idleTimeoutMessage(7s), "Nessun dato dal server per 7 secondi: trasferimento interrotto.");
    EXPECT_EQ(connectTimeoutMessage(15s), "Connessione non riuscita: il server non ha risposto entro 15 secondi.");
    EXPECT_EQ(connectTimeoutMessage(300ms), "Connessione non riuscita: il server non ha risposto entro 1 secondo.");
}

struct UrlCase {
    const char* url;
    const char* withoutCredentials;
    const char* user;
    bool hasPassword;
    const char* host;
};

TEST(UrlParts, CredentialsAreFoundAndTakenOut) {
    const UrlCase cases[] = {
        {"http://host:1/a?b=c", "http://host:1/a?b=c", "", false, "host"},
        {"https://ada:p%40ss@Host.Example/v1?key=1", "https://Host.Example/v1?key=1", "ada", true, "host.example"},
        {"http://a@b@proxy:3128", "http://proxy:3128", "a@b", false, "proxy"},
        {"http://u:p@[::1]:8080/x", "http://[::1]:8080/x", "u", true, "::1"},
        {"http://host/path@notuser", "http://host/path@notuser", "", false, "host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(withoutCredentials(c.url), c.withoutCredentials);
        const auto parts = parseUrl(c.url);
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->user, c.user);
        EXPECT_EQ(parts->hasPassword, c.hasPassword);
        EXPECT_EQ(parts->host, c.host);
    }
    EXPECT_FALSE(parseUrl("not a url"));
    EXPECT_FALSE(parseUrl("http://"));
}

TEST(UrlParts, LocalHostsAreThisMachineAndPrivateNetworks) {
    for (const char* host : {"localhost", "127.0.0.1", "127.8.9.1", "::1", "10.0.0.5", "172.16.0.1", "172.31.255.1",
                             "192.168.1.20", "fd00::1", "llama.local", "::ffff:192.168.0.1"})
        EXPECT_TRUE(isLocalHost(host)) << host;
    for (const char* host : {"api.openai.com", "8.8.8.8", "172.32.0.1", "192.169.0.1", "2001:db8::1", "localhost.com"})
        EXPECT_FALSE(isLocalHost(host)) << host;
}

TEST(UrlParts, NoProxyListsMatchNamesWithTheirSubdomains) {
    EXPECT_TRUE(bypassesProxy("localhost", "localhost,127.0.0.1"));
    EXPECT_TRUE(bypassesProxy("api.example.com", " .example.com"));
    EXPECT_TRUE(bypassesProxy("anything", "*"));
    EXPECT_FALSE(bypassesProxy("badexample.com", "example.com"));
    EXPECT_FALSE(bypassesProxy("api.example.com", ""));
}

}  // namespace
}  // namespace folioray
