#include "core/proxy_settings.hpp"

#include <gtest/gtest.h>

#include <map>

namespace folioray {
namespace {

struct ProxyCase {
    const char* name;
    const char* url;
    std::map<std::string, std::string> env;
    std::string proxy;
    std::string noProxy;
};

void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class ProxyFromEnvironment : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyFromEnvironment, PicksTheVariableForTheScheme) {
    const auto& c = GetParam();
    const auto settings = proxyFromEnvironment(c.url, [&](const char* name) -> std::optional<std::string> {
        auto it = c.env.find(name);
        if (it == c.env.end()) return std::nullopt;
        return it->second;
    });
    EXPECT_EQ(settings.proxy, c.proxy);
    EXPECT_EQ(settings.noProxy, c.noProxy);
}

const char* kHttps = "https://api.anthropic.com/v1/messages";
const char* kHttp = "http://127.0.0.1:8080/v1/messages";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyFromEnvironment,
    testing::Values(
        ProxyCase{"NothingSet", kHttps, {}, "", ""},
        ProxyCase{"UpperHttpsProxy", kHttps, {{"HTTPS_PROXY", "http://p:3128"}}, "http://p:3128", ""},
        ProxyCase{"LowerWinsOverUpper", kHttps, {{"HTTPS_PROXY", "http://up:1"}, {"https_proxy", "http://low:2"}},
                  "http://low:2", ""},
        // libcurl on its own ignores this one.
        ProxyCase{"UpperHttpProxyForHttpUrl", kHttp, {{"HTTP_PROXY", "http://p:3128"}}, "http://p:3128", ""},
        ProxyCase{"HttpProxyNotUsedForHttps", kHttps, {{"HTTP_PROXY", "http://p:1"}, {"http_proxy", "http://p:2"}}, "", ""},
        ProxyCase{"HttpsProxyNotUsedForHttp", kHttp, {{"HTTPS_PROXY", "http://p:1"}}, "", ""},
        ProxyCase{"AllProxyFallback", kHttps, {{"ALL_PROXY", "socks5://s:1080"}}, "socks5://s:1080", ""},
        ProxyCase{"LowerAllProxyWins", kHttp, {{"ALL_PROXY", "http://a:1"}, {"all_proxy", "http://b:2"}}, "http://b:2", ""},
        ProxyCase{"SchemeProxyBeatsAllProxy", kHttps, {{"ALL_PROXY", "http://a:1"}, {"HTTPS_PROXY", "http://h:2"}},
                  "http://h:2", ""},
        ProxyCase{"EmptyValueCountsAsUnset", kHttps, {{"https_proxy", ""}, {"HTTPS_PROXY", "http://h:2"}}, "http://h:2", ""},
        ProxyCase{"UpperCaseScheme", "HTTPS://api.example/v1/messages", {{"HTTPS_PROXY", "http://h:2"}}, "http://h:2", ""},
        ProxyCase{"NoProxyPassedOn", kHttps, {{"HTTPS_PROXY", "http://h:2"}, {"NO_PROXY", "localhost,.corp"}},
                  "http://h:2", "localhost,.corp"},
        ProxyCase{"LowerNoProxyWins", kHttps, {{"NO_PROXY", "a"}, {"no_proxy", "b"}}, "", "b"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace folioray
