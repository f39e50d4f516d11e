#include "commands/provider_request.hpp"

#include "commands/status_error_message.hpp"

#include <nlohmann/json.hpp>

#include "core/url_parts.hpp"

namespace folioray {

namespace {

// A header value may not carry control characters: a line break would let
// the stored key add headers of its own.
bool isHeaderValue(std::string_view value) {
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

void requireHeaderValue(const SecretString& key) {
    if (!isHeaderValue(key.view()))
        throw RequestFailure("Connessione fallita: la chiave API salvata contiene caratteri non ammessi in un'intestazione HTTP");
}

// The key stored for `provider`, and the address it was saved for.
SecretString readApiKey(CredentialEntry& entry, std::string_view provider, std::stop_token stop) {
    auto secret = entry.secret(stop);
    if (!secret) throw RequestFailure(secret.error());
    if (!secret.value()) throw RequestFailure("Nessuna chiave API configurata per '" + std::string(provider) + "'");
    return std::move(*secret.value());
}

// An error that is a plain string (as some local servers send) read like
// the provider's error object.
std::string errorObjectBody(std::string_view body) {
    const auto parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
        const auto error = parsed.find("error");
        if (error != parsed.end() && error->is_string())
            return nlohmann::json{{"error", {{"message", *error}}}}.dump();
    }
    return std::string(body);
}

}  // namespace

void requireProviderId(std::string_view provider) {
    if (provider == kProxyCredentialUser)
        throw RequestFailure("Il nome «proxy» è riservato: scegli un altro identificativo per il provider.");
}

ProviderTarget resolveProvider(const std::string& provider, const std::optional<ProviderEndpoint>& endpoint,
                               const std::string& apiUrl, CredentialStore& store, std::stop_token stop) {
    ProviderTarget target;
    if (provider != kAnthropicProvider && !endpoint)
        throw RequestFailure("Provider '" + provider + "' non supportato in Fase 4");
    requireProviderId(provider);
    auto entry = store.open(kCredentialService, provider);
    if (!entry) throw RequestFailure(entry.error());
    if (provider == kAnthropicProvider) {
        target.url = apiUrl;
        target.key = readApiKey(*entry.value(), provider, stop);
        return target;
    }
    target.configured = false;
    target.protocol = endpoint->protocol;
    target.url = endpoint->protocol == ProviderProtocol::anthropic ? messagesUrl(*endpoint) : endpoint->baseUrl;
    if (!endpoint->keyRequired) return target;
    SecretString key = readApiKey(*entry.value(), provider, stop);
    if (stop.stop_requested()) return target;
    auto bound = entry.value()->boundUrl(stop);
    if (!bound) throw RequestFailure(bound.error());
    if (!bound.value() || *bound.value() != endpoint->baseUrl)
        throw RequestFailure("La chiave di «" + provider +
                             "» è stata salvata per un altro indirizzo: salvala di nuovo in Impostazioni.");
    target.key = std::move(key);
    return target;
}

std::vector<SecretString> requestHeaders(const ProviderTarget& target) {
    if (target.protocol == ProviderProtocol::anthropic) {
        if (target.key) return providerHeaders(*target.key);
        std::vector<SecretString> headers;
        headers.emplace_back(std::string(kAnthropicVersionHeader) + ": " + std::string(kAnthropicVersion));
        headers.emplace_back(std::string("content-type: application/json"));
        return headers;
    }
    std::vector<SecretString> headers;
    if (target.key) {
        requireHeaderValue(*target.key);
        std::string line;
        line.reserve(24 + target.key->view().size());  // no reallocation leaves a copy behind
        line.append("Authorization: Bearer ").append(target.key->view());
        headers.emplace_back(std::move(line));
    }
    headers.emplace_back(std::string("content-type: application/json"));
    return headers;
}

std::vector<SecretString> providerHeaders(const SecretString& key) {
    requireHeaderValue(key);
    // "name;" sends a header with an empty value; "name: " would drop it.
    std::string keyHeader;
    keyHeader.reserve(16 + key.view().size());  // no reallocation leaves a copy behind
    if (key.empty()) keyHeader.append("x-api-key;");
    else keyHeader.append("x-api-key: ").append(key.view());
    std::vector<SecretString> headers;
    headers.emplace_back(std::move(keyHeader));
    headers.emplace_back(std::string(kAnthropicVersionHeader) + ": " + std::string(kAnthropicVersion));
    headers.emplace_back(std::string("content-type: application/json"));
    return headers;
}

std::string transferFailureMessage(const HttpOutcome& outcome) {
    if (outcome.end == HttpEnd::idleTimeout) return idleTimeoutMessage(outcome.plan.idle);
    if (outcome.end == HttpEnd::connectTimeout) return connectTimeoutMessage(outcome.plan.connect);
    if (!outcome.answered) return "Connessione fallita: " + outcome.clientText;
    if (outcome.status >= 200 && outcome.status <= 299) return "Connessione interrotta: " + outcome.clientText;
    return statusErrorMessage(outcome.status, {});  // an unreadable body counts as empty
}

std::string transferFailureMessage(const ProviderTarget& target, const HttpOutcome& outcome) {
    if (!target.configured && outcome.end == HttpEnd::couldNotConnect && !outcome.viaProxy) {
        const std::string base = target.protocol == ProviderProtocol::anthropic
                                     ? target.url.substr(0, target.url.size() - std::string_view("/messages").size())
                                     : target.url;
        if (const auto parts = parseUrl(base); parts && isLocalHost(parts->host))
            return "Il server locale non risponde su " + base + ".";
    }
    return transferFailureMessage(outcome);
}

std::string statusFailureMessage(const ProviderTarget& target, long status, std::string_view body) {
    if (target.protocol == ProviderProtocol::openAiCompatible) return statusErrorMessage(status, errorObjectBody(body));
    return statusErrorMessage(status, body);
}

std::string shortCall(const ProviderTarget& target, const HttpRequest& request, const std::stop_token& stop) {
    std::string answer;
    const HttpOutcome outcome = sharedHttpClient().perform(request, collectBody(answer, kErrorBodyLimit), stop);
    if (stop.stop_requested()) return {};
    if (!outcome.ok()) throw RequestFailure(transferFailureMessage(target, outcome));
    if (outcome.status < 200 || outcome.status > 299)
        throw RequestFailure(statusFailureMessage(target, outcome.status, answer));
    return answer;
}

}  // namespace folioray
