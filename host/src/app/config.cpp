#include "app/config.hpp"

#include <cstdlib>

namespace folioray {

namespace {

std::string fromEnv(const char* name, std::string_view fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

}  // namespace

Settings loadSettings() {
    return Settings{
        fromEnv("FOLIORAY_API_URL", kDefaultApiUrl),
        fromEnv("FOLIORAY_UPDATE_URL", kDefaultUpdateUrl),
        fromEnv("FOLIORAY_UPDATE_PUBKEY", kDefaultUpdatePubkey),
    };
}

}  // namespace folioray
