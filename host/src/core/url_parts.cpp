/*
 * Cuts URLs into pieces by their text alone and sorts hosts into local, proxied or not. split
 * finds where the authority and its user information lie; parseUrl and withoutCredentials both
 * work from its offsets, so they agree on what counts as credentials. isLocalHost and
 * bypassesProxy expect a bare host, as parseUrl leaves it in UrlParts::host, with no port or
 * brackets. The functions share no state and look nothing up on the network.
 */
#include "core/url_parts.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstdint>

namespace folioray {

namespace {

// -1 marks a character that is no hex digit; percentDecoded relies on it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' without two hex digits after it stays as written: "a%40b" becomes "a@b", while "5%zz" is
// unchanged.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

struct Split {
    std::size_t authorityStart;
    std::size_t authorityEnd;
    std::size_t at;  // npos: no user information
};

std::optional<Split> split(std::string_view url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
    for (char c : url.substr(0, schemeEnd))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
              c == '.'))
            return std::nullopt;
    const std::size_t start = schemeEnd + 3;
    // The authority is cut off before the '@' is looked for, so an '@' in the path or query is not
    // taken for the end of user information.
    std::size_t end = url.find_first_of("/?#", start);
    if (end == std::string_view::npos) end = url.size();
    // The last '@' ends the user information: a password may hold '@'.
    const auto at = url.substr(start, end - start).rfind('@');
    return Split{start, end, at == std::string_view::npos ? std::string_view::npos : start + at};
}

std::optional<std::array<std::uint8_t, 4>> ipv4(const std::string& host) {
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return std::nullopt;
    // inet_pton stores network byte order, so b[0] is the leftmost number on every machine.
    const auto* b = reinterpret_cast<const std::uint8_t*>(&address.s_addr);
    return std::array<std::uint8_t, 4>{b[0], b[1], b[2], b[3]};
}

std::optional<std::array<std::uint8_t, 16>> ipv6(const std::string& host) {
    in6_addr address{};
    if (inet_pton(AF_INET6, host.c_str(), &address) != 1) return std::nullopt;
    std::array<std::uint8_t, 16> out{};
    for (int i = 0; i < 16; ++i) out[i] = address.s6_addr[i];
    return out;
}

bool isLocalV4(const std::array<std::uint8_t, 4>& a) {
    // The mask keeps the top four bits of the second number: 31 & 0xF0 is 16 and matches
    // 172.16/12, 32 & 0xF0 is 32 and does not.
    return a[0] == 127 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168) ||
           (a[0] == 169 && a[1] == 254);
}

}  // namespace

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<UrlParts> parseUrl(std::string_view url) {
    const auto parts = split(url);
    if (!parts) return std::nullopt;
    UrlParts out;
    out.scheme = lowerAscii(url.substr(0, parts->authorityStart - 3));
    std::size_t hostStart = parts->authorityStart;
    if (parts->at != std::string_view::npos) {
        const std::string_view info = url.substr(parts->authorityStart, parts->at - parts->authorityStart);
        const auto colon = info.find(':');
        // Without a colon the whole text is the user. The password itself is not kept, only the
        // fact that there is one.
        out.user = percentDecoded(info.substr(0, colon));
        out.hasPassword = colon != std::string_view::npos;
        hostStart = parts->at + 1;
    }
    const std::string_view hostAndPort = url.substr(hostStart, parts->authorityEnd - hostStart);
    std::size_t hostLength = hostAndPort.size();
    if (hostAndPort.starts_with('[')) {
        // An IPv6 literal has colons of its own, so the bracket ends the host: "[::1]:80" gives
        // the host "::1" and leaves ":80" for rest.
        const auto close = hostAndPort.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        out.host = lowerAscii(hostAndPort.substr(1, close - 1));
        hostLength = close + 1;
    } else {
        // With no colon find returns npos, the largest value, so min keeps the full length.
        hostLength = std::min(hostLength, hostAndPort.find(':'));
        out.host = lowerAscii(hostAndPort.substr(0, hostLength));
    }
    if (out.host.empty()) return std::nullopt;
    out.rest = std::string(hostAndPort.substr(hostLength)) + std::string(url.substr(parts->authorityEnd));
    return out;
}

std::string withoutCredentials(std::string_view url) {
    const auto parts = split(url);
    if (!parts || parts->at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, parts->authorityStart)) + std::string(url.substr(parts->at + 1));
}

bool isLocalHost(std::string_view name) {
    std::string host = lowerAscii(name);
    while (host.ends_with('.')) host.pop_back();
    if (host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local")) return true;
    if (const auto v4 = ipv4(host)) return isLocalV4(*v4);
    if (const auto v6 = ipv6(host)) {
        const auto& b = *v6;
        bool loopback = b[15] == 1;
        for (int i = 0; i < 15; ++i) loopback = loopback && b[i] == 0;
        bool mapped = b[10] == 0xFF && b[11] == 0xFF;
        for (int i = 0; i < 10; ++i) mapped = mapped && b[i] == 0;
        if (mapped) return isLocalV4({b[12], b[13], b[14], b[15]});
        // The /7 mask lets both FC and FD through; the /10 mask checks the first byte and the top
        // two bits of the second.
        return loopback || (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
    }
    return false;
}

bool bypassesProxy(std::string_view name, std::string_view noProxy) {
    const std::string host = lowerAscii(name);
    std::size_t pos = 0;
    while (pos <= noProxy.size()) {
        auto end = noProxy.find(',', pos);
        if (end == std::string_view::npos) end = noProxy.size();
        std::string_view entry = noProxy.substr(pos, end - pos);
        pos = end + 1;
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
        while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
        // ".b.org" means the same as "b.org", so it matches the bare domain too.
        if (entry.starts_with('.')) entry.remove_prefix(1);
        if (entry.empty()) continue;
        if (entry == "*") return true;
        const std::string wanted = lowerAscii(entry);
        if (host == wanted) return true;
        // The dot before the match keeps whole labels together: "b.org" covers "x.b.org" but not
        // "ab.org".
        if (host.size() > wanted.size() && host.ends_with(wanted) && host[host.size() - wanted.size() - 1] == '.')
            return true;
    }
    return false;
}

}  // namespace folioray
