#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace folioray {

// The pieces of an absolute URL that the HTTP client decides on; nothing
// here resolves or normalises beyond what the comments say.
struct UrlParts {
    std::string scheme;  // lower case
    std::string user;    // percent-decoded; empty when the URL names none
    bool hasPassword = false;
    std::string host;    // lower case, without the brackets of an IPv6 literal
    std::string rest;    // ":port/path?query#fragment" as written
};

// ASCII letters in lower case, every other byte as it is.
std::string lowerAscii(std::string_view text);

// Nothing when `url` has no "scheme://host".
std::optional<UrlParts> parseUrl(std::string_view url);

// `url` without "user:password@"; anything that is not a URL comes back as
// it is.
std::string withoutCredentials(std::string_view url);

// A host on this machine or on a private network: localhost, 127/8, ::1,
// 10/8, 172.16/12, 192.168/16, 169.254/16, fc00::/7, fe80::/10, *.local.
bool isLocalHost(std::string_view host);

// Whether a NO_PROXY list (comma separated; "*", names matched with their
// subdomains, addresses exactly) sends `host` past the proxy.
bool bypassesProxy(std::string_view host, std::string_view noProxy);

}  // namespace folioray
