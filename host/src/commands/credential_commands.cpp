#include "commands/credential_commands.hpp"

#include "commands/unicode_text.hpp"

namespace folioray {

Result<void> saveApiKey(CredentialStore& store, std::string_view provider, SecretString key) {
    const std::string_view trimmed = trimUnicodeWhitespace(key.view());
    if (trimmed.empty()) return Error{std::string(kEmptyApiKeyMessage)};
    auto entry = store.open(kCredentialService, provider);
    if (!entry) return Error{entry.error()};
    return entry.value()->setSecret(trimmed);
}

Result<bool> hasApiKey(CredentialStore& store, std::string_view provider) {
    auto entry = store.open(kCredentialService, provider);
    if (!entry) return Error{entry.error()};
    auto secret = entry.value()->secret();  // dropped (and wiped) at once
    if (!secret) return Error{secret.error()};
    return secret.value().has_value();
}

Result<void> deleteApiKey(CredentialStore& store, std::string_view provider) {
    auto entry = store.open(kCredentialService, provider);
    if (!entry) return Error{entry.error()};
    auto removed = entry.value()->remove();
    if (!removed) return Error{removed.error()};
    return {};
}

}  // namespace folioray
