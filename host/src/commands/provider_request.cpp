#include "commands/provider_request.hpp"

#include "commands/status_error_message.hpp"

namespace folioray {

namespace {

// A header value may not carry control characters: a line break would let
// the stored key add headers of its own.
bool isHeaderValue(std::string_view value) {
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

}  // namespace

void requireSupportedProvider(const std::string& provider) {
    if (provider != kSupportedProvider) throw RequestFailure("Provider '" + provider + "' non supportato in Fase 4");
}

SecretString readApiKey(CredentialStore& store, std::stop_token stop) {
    auto entry = store.open(kCredentialService, kSupportedProvider);
    if (!entry) throw RequestFailure(entry.error());
    auto secret = entry.value()->secret(stop);
    if (!secret) throw RequestFailure(secret.error());
    if (!secret.value())
        throw RequestFailure("Nessuna chiave API configurata per '" + std::string(kSupportedProvider) + "'");
    return std::move(*secret.value());
}

std::vector<SecretString> providerHeaders(const SecretString& key) {
    if (!isHeaderValue(key.view()))
        throw RequestFailure("Connessione fallita: la chiave API salvata contiene caratteri non ammessi in un'intestazione HTTP");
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

std::string shortCall(const HttpRequest& request, const std::stop_token& stop) {
    std::string answer;
    const HttpOutcome outcome = sharedHttpClient().perform(request, collectBody(answer, kErrorBodyLimit), stop);
    if (stop.stop_requested()) return {};
    if (!outcome.ok()) throw RequestFailure(transferFailureMessage(outcome));
    if (outcome.status < 200 || outcome.status > 299) throw RequestFailure(statusErrorMessage(outcome.status, answer));
    return answer;
}

}  // namespace folioray
