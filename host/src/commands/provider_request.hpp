#pragma once

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "commands/credential_store.hpp"
#include "commands/provider_endpoint.hpp"
#include "core/http_client.hpp"
#include "core/secret_string.hpp"

namespace folioray {

// What every request to the provider shares, a run as much as a token
// count: the key, the headers and the Italian texts of a failed transfer.
// The helpers throw RequestFailure, which the command turns into its
// Italian answer.

inline constexpr std::string_view kSupportedProvider = kAnthropicProvider;
inline constexpr std::string_view kAnthropicVersion = "2023-06-01";
inline constexpr std::string_view kAnthropicVersionHeader = "anthropic-version";

// An error body is only read for its message or its first characters.
inline constexpr std::size_t kErrorBodyLimit = 1 << 20;

class RequestFailure {
public:
    explicit RequestFailure(std::string message) : message(std::move(message)) {}
    std::string message;
};

// Refuses a provider id that names no provider's key ("proxy").
void requireProviderId(std::string_view provider);

// Where one call goes and which key it carries, settled before any byte is
// sent.
struct ProviderTarget {
    ProviderProtocol protocol = ProviderProtocol::anthropic;
    std::string url;          // anthropic: the Messages endpoint; openai-compatible: the base URL
    bool configured = true;   // the Anthropic id, sent to the configured endpoint as always
    std::optional<SecretString> key;  // nothing: no key is sent
};

// The Anthropic id goes to `apiUrl` with its key, whatever `endpoint` says.
// Any other id needs an endpoint; its stored key is sent only to the
// address it was saved for, and none when the endpoint needs none.
ProviderTarget resolveProvider(const std::string& provider, const std::optional<ProviderEndpoint>& endpoint,
                               const std::string& apiUrl, CredentialStore& store, std::stop_token stop);

// The headers of a request to `target`: x-api-key, anthropic-version and
// content-type, or Authorization: Bearer and content-type. A key that cannot
// be a header value is refused rather than sent.
std::vector<SecretString> requestHeaders(const ProviderTarget& target);

// x-api-key, anthropic-version and content-type.
std::vector<SecretString> providerHeaders(const SecretString& key);

// The Italian message for a transfer that did not complete.
std::string transferFailureMessage(const HttpOutcome& outcome);
// The same for a call to `target`: a local server that refuses the
// connection is named.
std::string transferFailureMessage(const ProviderTarget& target, const HttpOutcome& outcome);
// The Italian message for an answer with a status outside 200–299.
std::string statusFailureMessage(const ProviderTarget& target, long status, std::string_view body);

// Sends `request` through the shared client and returns the answer's body;
// a failed transfer or a status outside 200–299 is a RequestFailure with the
// texts a run gets. A stop request returns at once with an empty body.
std::string shortCall(const ProviderTarget& target, const HttpRequest& request, const std::stop_token& stop);

}  // namespace folioray
