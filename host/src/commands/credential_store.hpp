#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/secret_string.hpp"
#include "core/result.hpp"

namespace folioray {

// The service under which every Folioray credential is filed.
inline constexpr std::string_view kCredentialService = "folioray";
// The user of the proxy's password: never a provider's.
inline constexpr std::string_view kProxyCredentialUser = "proxy";

// One (service, user) entry. Opening it does not touch the store; each call
// below is one store operation, which may block (on D-Bus, on an unlock
// prompt): call them from a worker. Errors are Italian, shown as they are.
class CredentialEntry {
public:
    virtual ~CredentialEntry() = default;

    // Stores `secret`, replacing an earlier one, with the address it may be
    // sent to when it has one.
    virtual Result<void> setSecret(std::string_view secret, std::optional<std::string_view> boundUrl) = 0;
    Result<void> setSecret(std::string_view secret) { return setSecret(secret, std::nullopt); }
    // Reads the secret; nothing when none is stored. A stop request abandons
    // a read that waits, for example, on an unlock prompt.
    virtual Result<std::optional<SecretString>> secret(std::stop_token stop = {}) = 0;
    // The address the stored secret was saved for; nothing when it was saved
    // without one or when no secret is stored.
    virtual Result<std::optional<std::string>> boundUrl(std::stop_token stop = {}) = 0;
    // Deletes the entry; false when there was none.
    virtual Result<bool> remove() = 0;
};

// The operating system's credential store. One implementation per platform,
// each in its own file, chosen by makePlatformCredentialStore().
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Fails only when the name cannot form an entry.
    virtual Result<std::unique_ptr<CredentialEntry>> open(std::string_view service, std::string_view user) = 0;
};

std::unique_ptr<CredentialStore> makePlatformCredentialStore();

}  // namespace folioray
