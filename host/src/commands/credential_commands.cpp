/*
 * Saves, looks up and deletes provider keys and the proxy password in the credential store. All
 * entries share one service name and differ by user name, so provider names pass through a check
 * that keeps them off the proxy's entry. Failures to open, read or delete an entry are passed on
 * with the store's own error.
 */
#include "commands/credential_commands.hpp"

#include "commands/provider_endpoint.hpp"
#include "commands/unicode_text.hpp"

namespace folioray {

namespace {

constexpr std::string_view kReservedProvider = "Il nome «proxy» è riservato: scegli un altro identificativo per il provider.";

// Without this check, a provider with the proxy's reserved name would read, overwrite or delete
// the proxy password.
Result<std::unique_ptr<CredentialEntry>> providerEntry(CredentialStore& store, std::string_view provider) {
    if (provider == kProxyCredentialUser) return Error{std::string(kReservedProvider)};
    return store.open(kCredentialService, provider);
}

}  // namespace

Result<void> saveApiKey(CredentialStore& store, std::string_view provider, SecretString key,
                        std::optional<std::string> baseUrl) {
    // The view points into key, which must stay alive until setSecret has returned. A key of
    // nothing but whitespace counts as empty.
    const std::string_view trimmed = trimUnicodeWhitespace(key.view());
    if (trimmed.empty()) return Error{std::string(kEmptyApiKeyMessage)};
    std::optional<std::string> bound;
    // For Anthropic a given address is not even validated, so a malformed one does not stop the
    // save.
    if (provider != kAnthropicProvider && baseUrl) {
        bound = providerBaseUrl(*baseUrl);
        if (!bound)
            return Error{"Indirizzo del provider non valido: atteso http:// o https://, senza credenziali, query o frammento"};
    }
    // Opened only after the key and address have passed, so a refused save leaves the stored entry
    // as it was.
    auto entry = providerEntry(store, provider);
    if (!entry) return Error{entry.error()};
    return entry.value()->setSecret(trimmed, bound);
}

Result<bool> hasApiKey(CredentialStore& store, std::string_view provider) {
    auto entry = providerEntry(store, provider);
    if (!entry) return Error{entry.error()};
    // Presence is found by reading the secret itself; a failed read is an error, not a "no".
    auto secret = entry.value()->secret();  // dropped (and wiped) at once
    if (!secret) return Error{secret.error()};
    return secret.value().has_value();
}

Result<void> deleteApiKey(CredentialStore& store, std::string_view provider) {
    auto entry = providerEntry(store, provider);
    if (!entry) return Error{entry.error()};
    // Whatever remove reports on success is dropped, so the caller learns only that the deletion
    // did not fail.
    auto removed = entry.value()->remove();
    if (!removed) return Error{removed.error()};
    return {};
}

Result<void> saveProxyPassword(CredentialStore& store, SecretString password) {
    // A password may hold spaces of its own: only an empty one is refused.
    if (password.empty()) return Error{std::string(kEmptyProxyPasswordMessage)};
    // Opened directly, because providerEntry refuses this very name.
    auto entry = store.open(kCredentialService, kProxyCredentialUser);
    if (!entry) return Error{entry.error()};
    return entry.value()->setSecret(password.view());
}

Result<void> deleteProxyPassword(CredentialStore& store) {
    auto entry = store.open(kCredentialService, kProxyCredentialUser);
    if (!entry) return Error{entry.error()};
    auto removed = entry.value()->remove();
    if (!removed) return Error{removed.error()};
    return {};
}

Result<std::optional<SecretString>> readProxyPassword(CredentialStore& store, std::stop_token stop) {
    auto entry = store.open(kCredentialService, kProxyCredentialUser);
    if (!entry) return Error{entry.error()};
    // An empty optional means that no password is stored, which is distinct from a failed read.
    // The stop token goes to the store's read, the step that may block.
    return entry.value()->secret(stop);
}

}  // namespace folioray
