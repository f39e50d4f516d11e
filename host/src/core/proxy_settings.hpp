#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace folioray {

// The proxy for one request, decided from the environment by us rather than
// by libcurl, which skips upper-case HTTP_PROXY.
struct ProxySettings {
    std::string proxy;    // empty: connect directly
    std::string noProxy;  // hosts that bypass the proxy, as NO_PROXY lists them
};

using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// For an https URL: https_proxy, HTTPS_PROXY; for http: http_proxy,
// HTTP_PROXY; then all_proxy, ALL_PROXY. Lower case wins, empty values count
// as unset. no_proxy before NO_PROXY.
ProxySettings proxyFromEnvironment(std::string_view url, const EnvironmentReader& read);

// Reads the process environment.
std::optional<std::string> readProcessEnvironment(const char* name);

}  // namespace folioray
