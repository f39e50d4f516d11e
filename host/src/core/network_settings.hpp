#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_read.hpp"
#include "core/proxy_settings.hpp"

namespace folioray {

enum class ProxyMode {
    system,  // the environment's rules (proxyFromEnvironment)
    none,    // direct, whatever the environment says
    url,     // through `proxyUrl`
};

// What the page sets for every transfer. The defaults hold until it does.
struct NetworkSettings {
    ProxyMode proxyMode = ProxyMode::system;
    std::string proxyUrl;  // ProxyMode::url only; may name a user, never a password
    std::chrono::seconds connectTimeout{15};
    std::chrono::seconds idleTimeout{0};  // 0: a silent server is waited for
    bool debugLog = false;

    bool operator==(const NetworkSettings&) const = default;
};

inline constexpr std::chrono::seconds kMaxConnectTimeout{600};
inline constexpr std::chrono::seconds kMaxIdleTimeout{86400};

// Reads {proxy: {mode, url?}, connectTimeoutSeconds, idleTimeoutSeconds,
// debugLog}; JsonShapeError names the member at fault. A proxy URL carrying
// a password is refused: the password belongs in the credential store.
void readNetworkSettings(const nlohmann::json& value, NetworkSettings& out);
void readNetworkSettings(const nlohmann::ordered_json& value, NetworkSettings& out);

template <class J>
void from_json(const J& value, NetworkSettings& out) {
    readNetworkSettings(value, out);
}

// What one request asks for beside the user's settings.
struct TransferLimits {
    std::optional<std::chrono::milliseconds> total;    // the whole transfer
    std::optional<std::chrono::milliseconds> connect;  // at most this, whatever the settings say
    std::chrono::seconds idleWhenOff{0};               // used while the user's idle limit is off
    std::optional<std::chrono::seconds> idleAtMost;    // caps the user's idle limit too
};

// How one transfer is made: decided here, applied by the client.
struct TransferPlan {
    std::string proxy;    // empty: direct
    std::string noProxy;  // hosts that bypass `proxy`
    std::string proxyUser;  // from the proxy URL; its password comes from the credential store
    std::chrono::milliseconds connect{0};
    std::chrono::seconds idle{0};         // 0: none
    std::chrono::milliseconds total{0};   // 0: none

    bool operator==(const TransferPlan&) const = default;
};

TransferPlan planTransfer(const NetworkSettings& settings, const TransferLimits& limits, std::string_view url,
                          const EnvironmentReader& environment);

// The Italian texts of the two time-outs.
std::string idleTimeoutMessage(std::chrono::seconds idle);
std::string connectTimeoutMessage(std::chrono::milliseconds connect);

}  // namespace folioray
