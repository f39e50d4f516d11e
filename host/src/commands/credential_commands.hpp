#pragma once

#include <string>
#include <string_view>

#include "commands/credential_store.hpp"
#include "shell/command_result.hpp"

namespace folioray {

inline constexpr std::string_view kEmptyApiKeyMessage = "La chiave API è vuota";

// The three credential commands. Each opens the provider's entry, does one
// store operation and keeps nothing. `key` is wiped before returning.
CommandResult saveApiKey(CredentialStore& store, std::string_view provider, SecretString key);
CommandResult hasApiKey(CredentialStore& store, std::string_view provider);
CommandResult deleteApiKey(CredentialStore& store, std::string_view provider);

}  // namespace folioray
