#pragma once

#include <string_view>

#include "commands/credential_store.hpp"
#include "core/result.hpp"

namespace folioray {

inline constexpr std::string_view kEmptyApiKeyMessage = "La chiave API è vuota";

// The three credential commands. Each opens the provider's entry, does one
// store operation and keeps nothing. `key` is wiped before returning. They
// block on the store: call them from a worker.
Result<void> saveApiKey(CredentialStore& store, std::string_view provider, SecretString key);
Result<bool> hasApiKey(CredentialStore& store, std::string_view provider);
// Deleting a key that was never stored succeeds.
Result<void> deleteApiKey(CredentialStore& store, std::string_view provider);

}  // namespace folioray
