#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "commands/credential_store.hpp"
#include "core/result.hpp"

namespace folioray {

inline constexpr std::string_view kEmptyApiKeyMessage = "La chiave API è vuota";

inline constexpr std::string_view kEmptyProxyPasswordMessage = "La password del proxy è vuota";

// The credential commands. Each opens its entry, does one store operation
// (two for a save: the old entry goes first) and keeps nothing. Secrets are
// wiped before returning. They block on the store: call them from a worker.
//
// A key of a provider other than Anthropic is bound to `baseUrl`, the only
// address it will be sent to; Anthropic's goes to the configured endpoint
// and ignores it. The id "proxy" names the proxy's password, not a provider.
Result<void> saveApiKey(CredentialStore& store, std::string_view provider, SecretString key,
                        std::optional<std::string> baseUrl = std::nullopt);
Result<bool> hasApiKey(CredentialStore& store, std::string_view provider);
// Deleting a key that was never stored succeeds.
Result<void> deleteApiKey(CredentialStore& store, std::string_view provider);

Result<void> saveProxyPassword(CredentialStore& store, SecretString password);
Result<void> deleteProxyPassword(CredentialStore& store);
// Nothing when none is stored.
Result<std::optional<SecretString>> readProxyPassword(CredentialStore& store, std::stop_token stop);

}  // namespace folioray
