#include "commands/credential_commands.hpp"

#include "commands/unicode_text.hpp"

namespace folioray {

CommandResult saveApiKey(CredentialStore& store, std::string_view provider, SecretString key) {
    const std::string_view trimmed = trimUnicodeWhitespace(key.view());
    if (trimmed.empty()) return CommandResult::error(std::string(kEmptyApiKeyMessage));

    auto entry = store.open(kCredentialService, provider);
    if (!entry.ok()) return CommandResult::error(entry.error().message);
    auto stored = entry.value()->setSecret(trimmed);
    if (!stored.ok()) return CommandResult::error(stored.error().message);
    return CommandResult::ok();
}

CommandResult hasApiKey(CredentialStore& store, std::string_view provider) {
    auto entry = store.open(kCredentialService, provider);
    if (!entry.ok()) return CommandResult::error(entry.error().message);
    auto secret = entry.value()->secret();  // dropped (and wiped) at once
    if (secret.ok()) return CommandResult::ok(true);
    if (secret.error().isNoEntry()) return CommandResult::ok(false);
    return CommandResult::error(secret.error().message);
}

CommandResult deleteApiKey(CredentialStore& store, std::string_view provider) {
    auto entry = store.open(kCredentialService, provider);
    if (!entry.ok()) return CommandResult::error(entry.error().message);
    auto removed = entry.value()->remove();
    if (removed.ok() || removed.error().isNoEntry()) return CommandResult::ok();
    return CommandResult::error(removed.error().message);
}

}  // namespace folioray
