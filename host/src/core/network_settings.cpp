#include "core/network_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/url_parts.hpp"

namespace folioray {

namespace {

[[noreturn]] void failAt(std::string_view where, const std::string& detail) {
    throw JsonShapeError("`" + std::string(where) + "`: " + detail);
}

template <class J>
std::optional<long long> integral(const J& v) {
    if (v.is_number_unsigned()) return static_cast<long long>(std::min<std::uint64_t>(v.template get<std::uint64_t>(), 1ULL << 62));
    if (v.is_number_integer()) return v.template get<long long>();
    if (v.is_number_float()) {
        const double d = v.template get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return static_cast<long long>(d);
    }
    return std::nullopt;
}

template <class J>
std::chrono::seconds wholeSeconds(const J& value, std::string_view key, std::chrono::seconds least,
                                  std::chrono::seconds most) {
    const auto it = value.find(key);
    if (it == value.end() || it->is_null()) failAt(key, "manca la chiave obbligatoria");
    const auto n = integral(*it);
    if (!n) failAt(key, "tipo non valido: " + describeJson(*it) + ", atteso un numero intero di secondi");
    if (*n < least.count() || *n > most.count())
        failAt(key, "valore non valido: " + std::to_string(*n) + ", atteso da " + std::to_string(least.count()) +
                        " a " + std::to_string(most.count()) + " secondi");
    return std::chrono::seconds(*n);
}

bool isProxyScheme(std::string_view scheme) {
    for (std::string_view known : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"})
        if (scheme == known) return true;
    return false;
}

template <class J>
void readImpl(const J& value, NetworkSettings& out) {
    requireObject(value);
    NetworkSettings read;
    const auto proxy = value.find("proxy");
    if (proxy == value.end() || proxy->is_null()) failAt("proxy", "manca la chiave obbligatoria");
    if (!proxy->is_object()) failAt("proxy", "tipo non valido: " + describeJson(*proxy) + ", atteso un oggetto");
    std::string mode;
    try {
        mode = requiredMember<std::string>(*proxy, "mode");
    } catch (const JsonShapeError& e) {
        failAt("proxy", e.what());
    }
    if (mode == "system") read.proxyMode = ProxyMode::system;
    else if (mode == "none") read.proxyMode = ProxyMode::none;
    else if (mode == "url") read.proxyMode = ProxyMode::url;
    else failAt("proxy.mode", "valore non valido: \"" + mode + "\", atteso \"system\", \"none\" o \"url\"");
    if (read.proxyMode == ProxyMode::url) {
        try {
            read.proxyUrl = requiredMember<std::string>(*proxy, "url");
        } catch (const JsonShapeError& e) {
            failAt("proxy", e.what());
        }
        const auto parts = parseUrl(read.proxyUrl);
        if (!parts || !isProxyScheme(parts->scheme))
            failAt("proxy.url", "indirizzo del proxy non valido: atteso http://host:porta (o https, socks5)");
        if (parts->hasPassword)
            failAt("proxy.url", "la password del proxy non va scritta nell'indirizzo: salvala a parte in Impostazioni");
    }
    read.connectTimeout = wholeSeconds(value, "connectTimeoutSeconds", std::chrono::seconds(1), kMaxConnectTimeout);
    read.idleTimeout = wholeSeconds(value, "idleTimeoutSeconds", std::chrono::seconds(0), kMaxIdleTimeout);
    read.debugLog = requiredMember<bool>(value, "debugLog");
    out = std::move(read);
}

}  // namespace

void readNetworkSettings(const nlohmann::json& value, NetworkSettings& out) { readImpl(value, out); }
void readNetworkSettings(const nlohmann::ordered_json& value, NetworkSettings& out) { readImpl(value, out); }

TransferPlan planTransfer(const NetworkSettings& settings, const TransferLimits& limits, std::string_view url,
                          const EnvironmentReader& environment) {
    TransferPlan plan;
    switch (settings.proxyMode) {
    case ProxyMode::system: {
        ProxySettings found = proxyFromEnvironment(url, environment);
        plan.proxy = std::move(found.proxy);
        plan.noProxy = std::move(found.noProxy);
        break;
    }
    case ProxyMode::none: break;
    case ProxyMode::url:
        plan.proxy = withoutCredentials(settings.proxyUrl);
        if (const auto parts = parseUrl(settings.proxyUrl)) plan.proxyUser = parts->user;
        break;
    }
    plan.connect = settings.connectTimeout;
    if (limits.connect) plan.connect = std::min(plan.connect, *limits.connect);
    if (limits.total) {
        plan.total = *limits.total;
        plan.connect = std::min(plan.connect, *limits.total);
    }
    plan.idle = settings.idleTimeout.count() > 0 ? settings.idleTimeout : limits.idleWhenOff;
    if (limits.idleAtMost && (plan.idle.count() == 0 || plan.idle > *limits.idleAtMost)) plan.idle = *limits.idleAtMost;
    return plan;
}

std::string idleTimeoutMessage(std::chrono::seconds idle) {
    return "Nessun dato dal server per " + std::to_string(idle.count()) + (idle.count() == 1 ? " secondo" : " secondi") +
           ": trasferimento interrotto.";
}

std::string connectTimeoutMessage(std::chrono::milliseconds connect) {
    const auto seconds = std::max<long long>(1, (connect.count() + 999) / 1000);
    return "Connessione non riuscita: il server non ha risposto entro " + std::to_string(seconds) +
           (seconds == 1 ? " secondo." : " secondi.");
}

}  // namespace folioray
