#include "core/proxy_settings.hpp"

#include <cstdlib>
#include <initializer_list>

#include "core/url_parts.hpp"

namespace folioray {

namespace {

std::string firstSet(const EnvironmentReader& read, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (auto value = read(name); value && !value->empty()) return *value;
    }
    return {};
}

}  // namespace

ProxySettings proxyFromEnvironment(std::string_view url, const EnvironmentReader& read) {
    const auto schemeEnd = url.find("://");
    const std::string scheme = lowerAscii(url.substr(0, schemeEnd == std::string_view::npos ? 0 : schemeEnd));

    ProxySettings settings;
    if (scheme == "https") settings.proxy = firstSet(read, {"https_proxy", "HTTPS_PROXY"});
    else if (scheme == "http") settings.proxy = firstSet(read, {"http_proxy", "HTTP_PROXY"});
    if (settings.proxy.empty()) settings.proxy = firstSet(read, {"all_proxy", "ALL_PROXY"});
    settings.noProxy = firstSet(read, {"no_proxy", "NO_PROXY"});
    return settings;
}

std::optional<std::string> readProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace folioray
